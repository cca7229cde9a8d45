#ifndef PLATFORM_SYSYSTEM_H
#define PLATFORM_SYSYSTEM_H

// Runs command through /bin/sh -c in a process group of its own and waits
// for it at most timeoutSeconds (no limit when <= 0); a command still
// running then is killed with its whole process group. Returns the
// command's exit status (127 when the shell cannot be run), or -1 when it
// could not be started, was killed or died from a signal.
int sy_system(const char* command, int timeoutSeconds);

#endif

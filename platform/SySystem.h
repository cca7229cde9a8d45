#ifndef PLATFORM_SYSYSTEM_H
#define PLATFORM_SYSYSTEM_H

// Runs command through /bin/sh and waits for it at most timeoutSeconds;
// a command still running then is killed. Returns the command's exit
// status, or -1 when it could not be run or was killed.
int sy_system(const char* command, int timeoutSeconds);

#endif

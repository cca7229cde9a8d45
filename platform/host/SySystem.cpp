// Shell-command runner with a time limit.
#include "SySystem.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

long long monotonicMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepUs(long us) {
    struct timespec ts;
    ts.tv_sec = us / 1000000;
    ts.tv_nsec = (us % 1000000) * 1000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// A descriptor that becomes readable when the process ends, or -1 where the
// kernel (or an emulator) has none; then the wait polls.
int openProcessHandle(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Waits up to ms (forever when negative) for the process behind handle, or
// sleeps a growing pause when there is no handle.
void awaitExit(int handle, long long ms, long& pauseUs) {
    if (handle >= 0) {
        struct pollfd p = {handle, POLLIN, 0};
        int timeout = ms < 0 ? -1 : (ms > 1000 ? 1000 : static_cast<int>(ms));
        poll(&p, 1, timeout);
        return;
    }
    sleepUs(pauseUs);
    if (pauseUs < 50000) pauseUs *= 2;
}

// Spawned without copying the caller's address space (a large process
// would pay for a fork), in its own process group so that a timeout kills
// the whole command, with no signal blocked and SIGPIPE at its default.
pid_t spawnShell(const char* command) {
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return -1;
    sigset_t none, deflt;
    sigemptyset(&none);
    sigemptyset(&deflt);
    sigaddset(&deflt, SIGPIPE);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &deflt);
    char sh[] = "sh", c[] = "-c";
    char* argv[] = {sh, c, const_cast<char*>(command), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

}  // namespace

int sy_system(const char* command, int timeoutSeconds) {
    if (command == nullptr) return -1;
    pid_t pid = spawnShell(command);
    if (pid < 0) return -1;
    int handle = openProcessHandle(pid);

    const long long deadline = monotonicMs() + static_cast<long long>(timeoutSeconds) * 1000;
    long pauseUs = 100;
    int status = 0;
    int result = -1;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) result = WEXITSTATUS(status);
            break;
        }
        if (r < 0 && errno != EINTR) break;
        long long left = timeoutSeconds > 0 ? deadline - monotonicMs() : -1;
        if (timeoutSeconds > 0 && left <= 0) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        awaitExit(handle, left, pauseUs);
    }
    if (handle >= 0) close(handle);
    return result;
}

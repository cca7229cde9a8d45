/* Test-only preload library: logs the file-system operations that a process
 * and its children make below one folder, one line per operation, so that
 * the power-cut test can rebuild every state storage may hold after a cut.
 *
 *   SNS_FSTRACE_LOG    the log (appended to)
 *   SNS_FSTRACE_ROOT   host folder whose prefix is cut from every path
 *   SNS_FSTRACE_ONLY   only paths below this (a path below the root) are logged
 *
 * Lines, fields separated by tabs, paths below the root:
 *   mkdir P | rmdir P | create P | unlink P | fsync P | rename A B
 *   data P HEX      the whole content of file P after a change
 * Contents are read back from the file itself after each call that may have
 * changed them, so writes made inside the C library (stdio buffers) count
 * too. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* Looks up the next definition after this library in load order, with the same type as the
   wrapper. A wrapper that called its own name directly would call itself. */
#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

/* The log descriptor and the process that opened it. A forked child has another pid, so its first
   emit() opens the log anew. */
static int g_log = -1;
static pid_t g_logPid = 0;

static const char* env(const char* name) {
    const char* v = getenv(name);
    return v != NULL ? v : "";
}

/* Uses raw system calls, because the wrapped open and write would log the logging itself. errno is
   restored so that the program sees only the result of its own call. Without a log path nothing is
   recorded. */
static void emit(const char* line, size_t len) {
    int saved = errno;
    pid_t pid = (pid_t)syscall(SYS_getpid);
    if (g_log < 0 || g_logPid != pid) {
        const char* path = env("SNS_FSTRACE_LOG");
        if (path[0] == '\0') {
            errno = saved;
            return;
        }
        /* O_APPEND puts each line at the current end, so parent and child can share the log;
           O_CLOEXEC closes the descriptor when another program is executed. */
        g_log = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        g_logPid = pid;
    }
    if (g_log >= 0) syscall(SYS_write, g_log, line, len);
    errno = saved;
}

/* The device path of a host path, or NULL when it is not logged. */
static const char* devicePath(const char* host) {
    const char* root = env("SNS_FSTRACE_ROOT");
    const char* only = env("SNS_FSTRACE_ONLY");
    size_t n = strlen(root);
    /* With root "/tmp/r", "/tmp/r/mnt/a" gives "/mnt/a", while "/tmp/r2/a" fails the slash test.
       The result points into host and lives only as long as that buffer. */
    if (n == 0 || strncmp(host, root, n) != 0 || host[n] != '/') return NULL;
    const char* dev = host + n;
    size_t m = strlen(only);
    /* The match ends at a whole name: "/mnt/x" admits itself and "/mnt/x/a" but not "/mnt/x2". An
       empty filter admits every path below the root. */
    if (strncmp(dev, only, m) != 0 || (dev[m] != '/' && dev[m] != '\0')) return NULL;
    return dev;
}

/* Asks the kernel for the path behind a descriptor. Links are already resolved in it, so the root
   must be a resolved path to match. For an unlinked file the kernel appends " (deleted)", which
   CrashModel::apply() looks for. readlinkat writes no terminator, hence size - 1. */
static int fdPath(int fd, char* out, size_t size) {
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    long n = syscall(SYS_readlinkat, AT_FDCWD, link, out, size - 1);
    if (n <= 0) return -1;
    out[n] = '\0';
    return 0;
}

/* Absolute host path of (dirfd, path); no symlinks are resolved. */
static int absPath(int dirfd, const char* path, char* out, size_t size) {
    if (path == NULL) return -1;
    if (path[0] == '/') {
        snprintf(out, size, "%s", path);
        return 0;
    }
    char base[4096];
    if (dirfd == AT_FDCWD) {
        if (syscall(SYS_getcwd, base, sizeof(base)) <= 0) return -1;
    } else if (fdPath(dirfd, base, sizeof(base)) != 0) {
        return -1;
    }
    snprintf(out, size, "%s/%s", base, path);
    return 0;
}

static void logPaths(const char* op, const char* a, const char* b) {
    const char* da = devicePath(a);
    const char* db = b != NULL ? devicePath(b) : NULL;
    /* A rename is logged only when both of its ends are in the traced folder. */
    if (da == NULL || (b != NULL && db == NULL)) return;
    /* Holds two paths from 4096-byte buffers plus the operation and separators; a line that did
       not fit would be dropped, not cut short. */
    char line[8400];
    int n = b != NULL ? snprintf(line, sizeof(line), "%s\t%s\t%s\n", op, da, db)
                      : snprintf(line, sizeof(line), "%s\t%s\n", op, da);
    if (n > 0 && (size_t)n < sizeof(line)) emit(line, (size_t)n);
}

/* Logs the whole content of the regular file open as fd. */
static void logContent(int fd) {
    char host[4096];
    struct stat st;
    if (fd < 0 || fdPath(fd, host, sizeof(host)) != 0) return;
    const char* dev = devicePath(host);
    if (dev == NULL || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    /* A file open only for reading does not change. */
    int mode = fcntl(fd, F_GETFL);
    if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) return;
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    /* Opening the /proc link gives a descriptor with its own offset, so the program's file
       position does not move. It also works when fd is write-only or the file's name is already
       gone. */
    int rd = (int)syscall(SYS_openat, AT_FDCWD, link, O_RDONLY | O_CLOEXEC);
    if (rd < 0) return;
    /* Two digits per byte plus the prefix and some slack: a path of 20 characters and 100 bytes of
       content reserve 20 + 16 + 200 + 64 = 300. The loop still checks the space, as the file may
       grow after the fstat. */
    size_t cap = strlen(dev) + 16 + 2 * (size_t)st.st_size + 64;
    char* line = malloc(cap);
    if (line == NULL) {
        syscall(SYS_close, rd);
        return;
    }
    size_t len = (size_t)snprintf(line, cap, "data\t%s\t", dev);
    unsigned char buf[4096];
    long got;
    static const char hex[] = "0123456789abcdef";
    while ((got = syscall(SYS_read, rd, buf, sizeof(buf))) > 0) {
        for (long i = 0; i < got; ++i) {
            if (len + 3 >= cap) {
                cap *= 2;
                char* bigger = realloc(line, cap);
                if (bigger == NULL) break;
                line = bigger;
            }
            /* High half first: the byte 0x4b becomes "4b", the order in which unhex() reads it. */
            line[len++] = hex[buf[i] >> 4];
            line[len++] = hex[buf[i] & 15];
        }
    }
    syscall(SYS_close, rd);
    line[len++] = '\n';
    emit(line, len);
    free(line);
}

static int exists(const char* host) {
    struct stat st;
    return lstat(host, &st) == 0;
}

/* After an open of host (created: it did not exist before). */
static void afterOpen(const char* host, int fd, int created, int truncated) {
    if (fd < 0) return;
    /* The create line must come before the data line, because the model refuses data for a name it
       does not know. The empty content of a new file equals what the model starts it with, so it
       adds no state. */
    if (created) logPaths("create", host, NULL);
    if (created || truncated) logContent(fd);
}

static int openCommon(int dirfd, const char* path, int flags, mode_t mode, int (*real)(int, const char*, int, ...)) {
    char host[4096];
    int known = absPath(dirfd, path, host, sizeof(host)) == 0;
    /* Sampled before the real call, which may itself create the file. */
    int before = known && exists(host);
    int fd = real(dirfd, path, flags, mode);
    int saved = errno;
    /* Read-only opens leave no line. An existing file opened for writing with O_TRUNC gets a data
       line alone, showing it emptied. */
    if (known && (flags & (O_WRONLY | O_RDWR)))
        afterOpen(host, fd, !before && (flags & O_CREAT), (flags & O_TRUNC) != 0);
    errno = saved;
    return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = (mode_t)va_arg(ap, int);
        va_end(ap);
    }
    return openCommon(dirfd, path, flags, mode, REAL(openat));
}

/* The names ending in 64 are separate symbols, used by programs built for large files, so each
   needs its own wrapper to be recorded. */
int openat64(int dirfd, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = (mode_t)va_arg(ap, int);
        va_end(ap);
    }
    return openCommon(dirfd, path, flags, mode, REAL(openat64));
}

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = (mode_t)va_arg(ap, int);
        va_end(ap);
    }
    /* open(p) is openat(AT_FDCWD, p). */
    return openCommon(AT_FDCWD, path, flags, mode, REAL(openat));
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = (mode_t)va_arg(ap, int);
        va_end(ap);
    }
    return openCommon(AT_FDCWD, path, flags, mode, REAL(openat64));
}

int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

/* The stdio open is wrapped on its own, since glibc's fopen does not pass through the open
   wrappers. Mode "a" on a missing file logs a create and an empty content; "r+" can only open an
   existing file, so it logs nothing here. */
static FILE* fopenCommon(const char* path, const char* mode, FILE* (*real)(const char*, const char*)) {
    char host[4096];
    int known = absPath(AT_FDCWD, path, host, sizeof(host)) == 0;
    int before = known && exists(host);
    FILE* f = real(path, mode);
    int saved = errno;
    if (known && f != NULL && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+')))
        afterOpen(host, fileno(f), !before, strchr(mode, 'w') != NULL);
    errno = saved;
    return f;
}

FILE* fopen(const char* path, const char* mode) { return fopenCommon(path, mode, REAL(fopen)); }
FILE* fopen64(const char* path, const char* mode) { return fopenCommon(path, mode, REAL(fopen64)); }

/* Makes the call first, then logs the file as it stands afterwards. The macro returns, so it must
   be the last statement of a wrapper. A failed write merely logs the unchanged content again,
   which the model ignores. */
#define AFTER_FD(fd, call)          \
    do {                            \
        __typeof__(call) r_ = call; \
        int saved_ = errno;         \
        logContent(fd);             \
        errno = saved_;             \
        return r_;                  \
    } while (0)

ssize_t write(int fd, const void* buf, size_t n) { AFTER_FD(fd, REAL(write)(fd, buf, n)); }
ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) { AFTER_FD(fd, REAL(pwrite)(fd, buf, n, off)); }
ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t off) { AFTER_FD(fd, REAL(pwrite64)(fd, buf, n, off)); }
ssize_t writev(int fd, const struct iovec* iov, int cnt) { AFTER_FD(fd, REAL(writev)(fd, iov, cnt)); }
int ftruncate(int fd, off_t len) { AFTER_FD(fd, REAL(ftruncate)(fd, len)); }
int ftruncate64(int fd, off64_t len) { AFTER_FD(fd, REAL(ftruncate64)(fd, len)); }

/* The bytes may still sit in the stdio buffer; the file then reads back unchanged, and the new
   content shows up after a later flush or close. */
size_t fwrite(const void* buf, size_t size, size_t n, FILE* f) { AFTER_FD(fileno(f), REAL(fwrite)(buf, size, n, f)); }

int fflush(FILE* f) {
    int r = REAL(fflush)(f);
    int saved = errno;
    if (f != NULL) logContent(fileno(f));
    errno = saved;
    return r;
}

int fclose(FILE* f) {
    if (f != NULL) {
        /* Buffered bytes must reach the file while its descriptor is open; after the real fclose
           there is nothing left to read back through. */
        REAL(fflush)(f);
        logContent(fileno(f));
    }
    return REAL(fclose)(f);
}

/* A failed sync is not logged, so the model keeps the changes pending. Folder descriptors work
   too, and fdatasync is recorded as a plain fsync. */
static void logSync(int fd, int result) {
    char host[4096];
    if (result == 0 && fdPath(fd, host, sizeof(host)) == 0) logPaths("fsync", host, NULL);
}

int fsync(int fd) {
    int r = REAL(fsync)(fd);
    int saved = errno;
    logSync(fd, r);
    errno = saved;
    return r;
}

int fdatasync(int fd) {
    int r = REAL(fdatasync)(fd);
    int saved = errno;
    logSync(fd, r);
    errno = saved;
    return r;
}

/* The real call runs as an argument, so tmpl already holds the final name here. These calls make a
   new file or fail, hence created is fixed at 1. */
static int madeTemp(char* tmpl, int fd) {
    int saved = errno;
    if (fd >= 0) afterOpen(tmpl, fd, 1, 0);
    errno = saved;
    return fd;
}

int mkstemp(char* tmpl) { return madeTemp(tmpl, REAL(mkstemp)(tmpl)); }
int mkstemp64(char* tmpl) { return madeTemp(tmpl, REAL(mkstemp64)(tmpl)); }
int mkostemp(char* tmpl, int flags) { return madeTemp(tmpl, REAL(mkostemp)(tmpl, flags)); }
int mkostemp64(char* tmpl, int flags) { return madeTemp(tmpl, REAL(mkostemp64)(tmpl, flags)); }

/* Logs only calls that succeeded and restores errno, so wrappers can return their result straight
   afterwards. */
static void logAt(const char* op, int dirfd, const char* path, int result) {
    char host[4096];
    int saved = errno;
    if (result == 0 && absPath(dirfd, path, host, sizeof(host)) == 0) logPaths(op, host, NULL);
    errno = saved;
}

/* The real rename has run by the time the body starts. One line carries both names, which lets the
   model treat a rename within a folder as a single step. */
static int logRename(int fromfd, const char* from, int tofd, const char* to, int result) {
    char a[4096], b[4096];
    int saved = errno;
    if (result == 0 && absPath(fromfd, from, a, sizeof(a)) == 0 && absPath(tofd, to, b, sizeof(b)) == 0)
        logPaths("rename", a, b);
    errno = saved;
    return result;
}

int rename(const char* from, const char* to) { return logRename(AT_FDCWD, from, AT_FDCWD, to, REAL(rename)(from, to)); }
int renameat(int fromfd, const char* from, int tofd, const char* to) {
    return logRename(fromfd, from, tofd, to, REAL(renameat)(fromfd, from, tofd, to));
}
int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned int flags) {
    return logRename(fromfd, from, tofd, to, REAL(renameat2)(fromfd, from, tofd, to, flags));
}

int unlink(const char* path) {
    int r = REAL(unlink)(path);
    logAt("unlink", AT_FDCWD, path, r);
    return r;
}

int unlinkat(int dirfd, const char* path, int flags) {
    /* The path must be resolved before the name goes. */
    char host[4096];
    int known = absPath(dirfd, path, host, sizeof(host)) == 0;
    int r = REAL(unlinkat)(dirfd, path, flags);
    int saved = errno;
    /* unlinkat removes a folder only with AT_REMOVEDIR, so the flag decides which operation is
       logged. */
    if (known && r == 0) logPaths((flags & AT_REMOVEDIR) ? "rmdir" : "unlink", host, NULL);
    errno = saved;
    return r;
}

int rmdir(const char* path) {
    int r = REAL(rmdir)(path);
    logAt("rmdir", AT_FDCWD, path, r);
    return r;
}

int mkdir(const char* path, mode_t mode) {
    int r = REAL(mkdir)(path, mode);
    logAt("mkdir", AT_FDCWD, path, r);
    return r;
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
    int r = REAL(mkdirat)(dirfd, path, mode);
    /* Passing dirfd on makes a relative path resolve against the same folder the real call used. */
    logAt("mkdir", dirfd, path, r);
    return r;
}

#include "SafeFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace sensorctl {

namespace {

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A new file beside the target, of a name no other writer uses.
int createTemporary(const std::string& path, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folderOf(path) + "/." + baseOf(path) + "." + std::to_string(getpid()) + "." +
                    std::to_string(attempt) + ".tmp";
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool writeFileSafely(const std::string& path, const std::string& bytes, std::string& error) {
    std::string temporary;
    int fd = createTemporary(path, temporary);
    if (fd < 0) {
        error = "cannot create a file in " + folderOf(path) + ": " + strerror(errno);
        return false;
    }
    bool written = writeAll(fd, bytes);
    int cause = errno;
    if (written && fsync(fd) != 0) {
        written = false;
        cause = errno;
    }
    if (close(fd) != 0 && written) {
        written = false;
        cause = errno;
    }
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        if (written) cause = errno;
        unlink(temporary.c_str());
        error = "cannot write " + path + ": " + strerror(cause);
        return false;
    }
    int dir = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = dir >= 0 && fsync(dir) == 0;
    cause = errno;
    if (dir >= 0) close(dir);
    if (!synced) {
        error = "written, but its folder " + folderOf(path) + " could not be synced: " + strerror(cause);
        return false;
    }
    return true;
}

}  // namespace sensorctl

// File-system helpers shared by the host services.
#include "HostFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostfiles {

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string parentDir(const std::string& hostPath) {
    std::string::size_type slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return hostPath.substr(0, slash);
}

bool makeParentDirs(const std::string& hostPath, bool sync) {
    std::string dir = parentDir(hostPath);
    struct stat st;
    // Something other than a folder at that path makes the call fail here.
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Walk down from the top, creating each missing level.
    std::string::size_type pos = (dir[0] == '/') ? 1 : 0;
    for (;;) {
        // For "/a/b" the search starts after the leading slash, so the parts are "/a" and then
        // "/a/b".
        std::string::size_type slash = dir.find('/', pos);
        std::string part = dir.substr(0, slash);
        if (!part.empty()) {
            // EEXIST is no failure, since upper levels usually exist and another process may
            // create one meanwhile; the final stat checks the result.
            if (mkdir(part.c_str(), 0755) == 0) {
                if (sync) syncDir(parentDir(part));
            } else if (errno != EEXIST) {
                return false;
            }
        }
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void syncDir(const std::string& hostDir) {
    int fd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Flushing is best effort: callers get no word of a failure.
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

}  // namespace hostfiles

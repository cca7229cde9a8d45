// File-system helpers shared by the host services (host paths only).
#ifndef PLATFORM_HOST_HOSTFILES_H
#define PLATFORM_HOST_HOSTFILES_H

#include <string>

namespace hostfiles {

// Creates the missing folders above hostPath (not hostPath itself), each
// flushed into its parent folder when sync is set.
// True when the parent folder exists afterwards.
bool makeParentDirs(const std::string& hostPath, bool sync = true);

// The folder part of a path ("." when it has none).
std::string parentDir(const std::string& hostPath);

// fsync of a folder, so that a rename in it reaches storage.
void syncDir(const std::string& hostDir);

}  // namespace hostfiles

#endif

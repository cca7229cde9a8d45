// A file replaced whole or not at all, also across a power cut: the bytes
// go to a new file in the same folder, are synced, renamed over the old
// one, and the folder is synced so that the rename itself is on the disk.
#ifndef SENSORCTL_SAFEFILE_H
#define SENSORCTL_SAFEFILE_H

#include <string>

namespace sensorctl {

// False, with error saying what failed and the system's reason, when the
// file could not be written; the old file (if any) is then unchanged and
// no temporary file is left.
bool writeFileSafely(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace sensorctl

#endif

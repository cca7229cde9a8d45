// Replacement of a whole file that a power cut cannot tear, whatever the
// platform's MVFile does with a write: the content goes to a temporary file
// in the target's folder, reaches storage, and is renamed over the target,
// whose folder then reaches storage too.
#ifndef SENSOR_SENSORREPLACE_H
#define SENSOR_SENSORREPLACE_H

#include <string>

#include "DevicePath.h"
#include "MVFile.h"

// The folder of the scheme and version files.
#define SNS_CONFIG_DIR "/mnt/mtd/code/config_file"

class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();  // an uncommitted temporary file is removed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Opens the temporary file beside target (a device path) with mode
    // MVFile::modeWrite | MVFile::modeTruncate. In the configuration folder
    // its name is fixed, target + ".tmp", so that a cut leaves at most one
    // per file for init to remove; elsewhere (a folder anyone may write) it
    // is created exclusively under an unpredictable name.
    bool open(const char* target);
    MVFile& file() { return m_objFile; }
    // Brings the temporary file to storage, closes it, renames it over the
    // target and brings the folder to storage. False, after a report naming
    // target, when any step failed; the target then keeps its old content
    // (unless only the folder's flush failed) and the temporary file is gone.
    bool commit();

private:
    void discard();

    DeviceFile m_objFile;
    std::string m_strTarget;  // device paths
    std::string m_strTemp;
};

// Creates the configuration folder when it is missing (on storage, before
// any file goes into it) and removes what a replacement cut short left in
// it: "sensor<N>.cfg.tmp..." and "snsversion.cfg.tmp...".
void prepareConfigFolder();

#endif

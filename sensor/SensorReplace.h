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

// Writers of the configuration folder exclude each other while this is
// held: other threads of the process and other processes on the same
// folder wait (flock on the folder). Nested on one thread it is taken once.
// The innermost lock of the library: nothing else is taken while it is held.
// The same for a holder whose span is not one scope, in pairs.
void lockConfigFolder();
void unlockConfigFolder();

class ConfigFolderLock {
public:
    ConfigFolderLock();
    ~ConfigFolderLock();
    ConfigFolderLock(const ConfigFolderLock&) = delete;
    ConfigFolderLock& operator=(const ConfigFolderLock&) = delete;
};

class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();  // an uncommitted temporary file is removed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Opens the temporary file beside target (a device path). In the
    // configuration folder the folder's writers' lock is held from here to
    // the end of commit; a target that is a link is replaced where its
    // links end, and not at all when they go on past 8 or loop (reported,
    // nothing changed). A temporary file beside a target of the folder that
    // is no link has the fixed name target + ".tmp" (mode MVFile::modeWrite
    // | MVFile::modeTruncate), so that a cut leaves at most one per file for
    // init to remove. Elsewhere (a folder anyone may write, or where a link
    // leads) it is created exclusively under an unpredictable name, locked
    // while it is written and opened without truncation, and written only
    // when its name still leads to it; the copies that a cut left under such
    // names (held by no writer) go first.
    bool open(const char* target);
    MVFile& file() { return m_objFile; }
    // Brings the temporary file to storage, closes it, renames it over the
    // target and brings the folder to storage. False, after a report naming
    // target, when any step failed; the target then keeps its old content
    // (unless only the folder's flush failed) and the temporary file is gone.
    bool commit();

private:
    void discard();     // closes the temporary file and removes it
    void removeTemp();  // removes the closed temporary file
    void release();     // lets go of the folder's lock and of the copy's

    DeviceFile m_objFile;
    std::string m_strTarget;      // device path, for the reports
    std::string m_strHostTarget;  // host paths: the file replaced
    std::string m_strTemp;        // and its temporary file
    int m_nCopyFd = -1;           // holds the lock of an exclusively created copy
    int m_nFolderFd = -1;         // the locked folder of a fixed temporary file
    bool m_bFolderLocked = false;
};

// Creates the configuration folder when it is missing (on storage, before
// any file goes into it) and removes what a replacement cut short left in
// it, "sensor<N>.cfg.tmp..." and "snsversion.cfg.tmp...", and beside the
// targets of its linked files (copies made exclusively beside a linked
// target go at its next replacement); a linked file whose links
// go on past 8 or loop is reported and left alone. Under the folder's
// writers' lock.
void prepareConfigFolder();

#endif

// File access. Names are paths of the machine the program runs on (on the
// device, its own paths).
//
// Modes: modeRead (1) reads; modeWrite | modeTruncate (66) replaces the
// file; modeWrite alone writes in place from the start without truncating
// (the file is created when missing); modeRead may be added to a write mode.
//
// A replacement is atomic: the data go to a fresh temporary file in the same
// folder ("<name>.tmpXXXXXX", made by mkostemp, so nothing planted at that
// name is followed), and close() flushes it to storage, renames it over the
// target (a link planted at the target is replaced, not written through) and
// flushes the folder, so that the rename survives a power cut. Only close()
// commits: until then, and if the process dies, a write comes up short, or
// the object is destroyed or reopened without close(), the previous content
// of the file stays intact (a process that dies leaves its temporary file
// beside the target); after a failed write close() discards the temporary
// file and returns false.
//
// Missing folders above a file opened for writing are created (and flushed
// into their parents).
//
// Built with SNS_PLAIN_MVFILE (the library sensorplatform_plain), the host
// MVFile is as plain as a device's may be: a replacement truncates the file
// and writes it in place, folders are created without a flush, and nothing
// is ever flushed to storage. The library promises power-cut safety on its
// own; the power-cut tests prove it against this build.
#ifndef PLATFORM_MVFILE_H
#define PLATFORM_MVFILE_H

#include <stdio.h>
#include <string>

class MVFile {
public:
    enum {
        modeRead = 1,
        modeWrite = 2,
        modeTruncate = 64,
    };

    MVFile();
    ~MVFile();  // closes a file still open; an uncommitted replacement is dropped
    MVFile(const MVFile&) = delete;
    MVFile& operator=(const MVFile&) = delete;

    // Closes a file still open first (dropping an uncommitted replacement).
    bool open(const char* name, int mode = modeRead);
    // Byte counts; -1 when no file is open, or for a write on a file not
    // opened for writing or a read on one not opened for reading.
    int read(void* buffer, unsigned int n);
    int write(const void* buffer, unsigned int n);
    // Size of the open file in bytes (what was written so far for a
    // replacement); -1 when no file is open.
    long long getLength();
    // False when a replacement could not be committed or a write failed;
    // true when no file was open.
    bool close();
    // The open stream, null when none.
    FILE* getFileHandle();
    // Next line of the stream without its line end; "" at the end (and for
    // this file's own stream when it was not opened for reading).
    std::string ReadOneLine(FILE* stream);

private:
    FILE* m_pFile;
    int m_nMode;
    bool m_bWriteFailed;
    std::string m_strTarget;
    std::string m_strTemp;
};

#endif

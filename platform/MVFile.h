// File access. Names are device paths (see DeviceRoot.h).
//
// Modes: modeRead (1) reads; modeWrite | modeTruncate (66) replaces the
// file; modeWrite alone writes in place from the start without truncating
// (the file is created when missing); modeRead may be added to a write mode.
//
// A replacement is atomic: the data go to a fresh temporary file in the same
// folder ("<name>.tmpXXXXXX", made by mkstemp, so nothing planted at that
// name is followed), and close() flushes it to storage and renames it over
// the target (a link planted at the target is replaced, not written
// through). Until then, and if the process dies or a write comes up short,
// the previous content of the file stays intact; after a failed write
// close() discards the temporary file and returns false.
//
// Missing folders above a file opened for writing are created.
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
    ~MVFile();  // closes (and commits a replacement) when still open
    MVFile(const MVFile&) = delete;
    MVFile& operator=(const MVFile&) = delete;

    // Closes a file still open first.
    bool open(const char* name, int mode = modeRead);
    // Byte counts; -1 when no file is open (or write on a read-only file).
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
    // Next line of the stream without its line end; "" at the end.
    std::string ReadOneLine(FILE* stream);

private:
    FILE* m_pFile;
    int m_nMode;
    bool m_bWriteFailed;
    std::string m_strTarget;
    std::string m_strTemp;
};

#endif

// File access. Names are paths of the machine the program runs on (on the
// device, its own paths).
//
// Modes: modeRead (1) reads; modeWrite | modeTruncate (66) truncates the
// file and writes it in place; modeWrite alone writes in place from the
// start without truncating (the file is created when missing); modeRead
// may be added to a write mode.
//
// As plain as a device's MVFile may be: nothing is flushed to storage, a
// replacement is not atomic (a power cut or a writer that stops half way
// leaves a torn file), and a link at the name is written through. Missing
// folders above a file opened for writing are created (without a flush).
// The library promises that its files survive power cuts on its own; the
// power-cut tests prove it against this MVFile.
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
    ~MVFile();  // closes a file still open
    MVFile(const MVFile&) = delete;
    MVFile& operator=(const MVFile&) = delete;

    // Closes a file still open first.
    bool open(const char* name, int mode = modeRead);
    // Byte counts; -1 when no file is open, or for a write on a file not
    // opened for writing or a read on one not opened for reading.
    int read(void* buffer, unsigned int n);
    int write(const void* buffer, unsigned int n);
    // Size of the open file in bytes; -1 when no file is open.
    long long getLength();
    // False when a write failed or the data could not be handed to the
    // system; true when no file was open.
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
};

#endif

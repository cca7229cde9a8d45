// File access. Names are device paths (see DeviceRoot.h).
//
// An open for write and truncate replaces the file atomically: the data go
// to a temporary file in the same folder, and close() flushes it to storage
// and renames it over the target. Until then, and if the process dies or a
// write comes up short, the previous content of the file stays intact.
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

    bool open(const char* name, int mode = modeRead);
    int read(void* buffer, unsigned int n);
    int write(const void* buffer, unsigned int n);
    long long getLength();
    // Returns false when a replacement could not be committed.
    bool close();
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

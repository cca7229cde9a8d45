// File access as plain as a device's may be: a replacement truncates the
// file and writes it in place, and nothing is flushed to storage. The
// library's own replacement is what keeps its files whole.
#include "MVFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HostFiles.h"

MVFile::MVFile() : m_pFile(nullptr), m_nMode(0), m_bWriteFailed(false) {}

MVFile::~MVFile() { close(); }

bool MVFile::open(const char* name, int mode) {
    close();
    if (name == nullptr || name[0] == '\0') return false;
    const bool bRead = (mode & modeRead) != 0;
    const bool bWrite = (mode & modeWrite) != 0;
    const bool bTruncate = (mode & modeTruncate) != 0;
    if (!bRead && !bWrite) return false;

    m_bWriteFailed = false;
    m_nMode = mode;

    if (!bWrite) {
        m_pFile = fopen(name, "rb");
        return m_pFile != nullptr;
    }

    if (!hostfiles::makeParentDirs(name, false)) return false;

    if (bTruncate) {
        m_pFile = fopen(name, bRead ? "w+b" : "wb");
        return m_pFile != nullptr;
    }

    // Write without truncate: in place, created when missing.
    int fd = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    m_pFile = fdopen(fd, "r+b");
    if (m_pFile == nullptr) {
        ::close(fd);
        return false;
    }
    return true;
}

int MVFile::read(void* buffer, unsigned int n) {
    // A read on a write-only stream would set its error flag and so fail
    // the data written.
    if (m_pFile == nullptr || buffer == nullptr || (m_nMode & modeRead) == 0) return -1;
    return static_cast<int>(fread(buffer, 1, n, m_pFile));
}

int MVFile::write(const void* buffer, unsigned int n) {
    if (m_pFile == nullptr || buffer == nullptr || (m_nMode & modeWrite) == 0) return -1;
    size_t done = fwrite(buffer, 1, n, m_pFile);
    if (done != n) m_bWriteFailed = true;
    return static_cast<int>(done);
}

long long MVFile::getLength() {
    if (m_pFile == nullptr) return -1;
    if (m_nMode & modeWrite) fflush(m_pFile);
    struct stat st;
    if (fstat(fileno(m_pFile), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

bool MVFile::close() {
    if (m_pFile == nullptr) return true;
    FILE* file = m_pFile;
    m_pFile = nullptr;
    bool ok = true;
    if (m_nMode & modeWrite) {
        if (fflush(file) != 0 || ferror(file)) ok = false;
        if (m_bWriteFailed) ok = false;
    }
    if (fclose(file) != 0) ok = false;
    m_nMode = 0;
    m_bWriteFailed = false;
    return ok;
}

FILE* MVFile::getFileHandle() { return m_pFile; }

std::string MVFile::ReadOneLine(FILE* stream) {
    std::string line;
    if (stream == nullptr) return line;
    if (stream == m_pFile && (m_nMode & modeRead) == 0) return line;
    int c;
    while ((c = getc(stream)) != EOF) {
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line[line.size() - 1] == '\r') line.erase(line.size() - 1);
    return line;
}

// File access, with atomic replacement for write+truncate.
#include "MVFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HostFiles.h"

namespace {

#ifdef SNS_PLAIN_MVFILE
// As plain as a vendor's MVFile may be: a replacement truncates and writes
// the file in place, and nothing is ever flushed to storage.
const bool kPlain = true;
#else
const bool kPlain = false;
#endif

// Drops a replacement that close() never committed: its temporary file goes,
// the target keeps its previous content. Only close() commits, so a writer
// that bails out half way never leaves a torn file behind.
void discardReplacement(FILE*& file, std::string& temp, std::string& target) {
    if (file == nullptr || temp.empty()) return;
    fclose(file);
    file = nullptr;
    unlink(temp.c_str());
    temp.clear();
    target.clear();
}

}  // namespace

MVFile::MVFile() : m_pFile(nullptr), m_nMode(0), m_bWriteFailed(false) {}

MVFile::~MVFile() {
    discardReplacement(m_pFile, m_strTemp, m_strTarget);
    close();
}

bool MVFile::open(const char* name, int mode) {
    discardReplacement(m_pFile, m_strTemp, m_strTarget);
    close();
    if (name == nullptr || name[0] == '\0') return false;
    const bool bRead = (mode & modeRead) != 0;
    const bool bWrite = (mode & modeWrite) != 0;
    const bool bTruncate = (mode & modeTruncate) != 0;
    if (!bRead && !bWrite) return false;

    std::string target = name;
    m_bWriteFailed = false;
    m_nMode = mode;

    if (!bWrite) {
        m_pFile = fopen(target.c_str(), "rb");
        return m_pFile != nullptr;
    }

    if (!hostfiles::makeParentDirs(target, !kPlain)) return false;

    if (bTruncate && kPlain) {
        m_pFile = fopen(target.c_str(), bRead ? "w+b" : "wb");
        return m_pFile != nullptr;
    }

    if (bTruncate) {
        // Replacement: the data go to a fresh temporary file beside the
        // target; close() renames it over the target once it is on storage.
        std::string temp = target + ".tmpXXXXXX";
        int fd = mkostemp(&temp[0], O_CLOEXEC);
        if (fd < 0) return false;
        fchmod(fd, 0644);
        m_pFile = fdopen(fd, bRead ? "w+b" : "wb");
        if (m_pFile == nullptr) {
            ::close(fd);
            unlink(temp.c_str());
            return false;
        }
        m_strTarget = target;
        m_strTemp = temp;
        return true;
    }

    // Write without truncate: in place, created when missing.
    int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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
        if (ok && !kPlain && fsync(fileno(file)) != 0) ok = false;
        if (m_bWriteFailed) ok = false;
    }
    if (fclose(file) != 0) ok = false;

    if (!m_strTemp.empty()) {
        if (ok && rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) ok = false;
        if (ok)
            hostfiles::syncDir(hostfiles::parentDir(m_strTarget));
        else
            unlink(m_strTemp.c_str());  // the old content stays
    }
    m_strTemp.clear();
    m_strTarget.clear();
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

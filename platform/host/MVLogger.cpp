// Size-bounded, rotating log file.
#include "MVLogger.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "HostFiles.h"
#include "MVDeviceTime.h"

namespace {

// One lock for every logger of the process: records of several threads
// (and several loggers on the same file) neither interleave nor race the
// rotation.
std::mutex g_logMutex;

std::string oneLine(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s[s.size() - 1] == '\n' || s[s.size() - 1] == '\r')) s.erase(s.size() - 1);
    std::string out;
    out.reserve(s.size());
    for (std::string::size_type i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;  // "\r\n" is one line end
        out += (s[i] == '\n' || s[i] == '\r') ? ' ' : s[i];
    }
    return out;
}

std::string stamp() {
    MVDateTime t = MVDeviceTime::getCurrentTime();
    char buf[64];
    snprintf(buf, sizeof(buf), "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
             t.minute, t.second);
    return buf;
}

std::string rotated(const std::string& path, int i) {
    return i == 0 ? path : path + "." + std::to_string(i);
}

}  // namespace

MVLogger::MVLogger() : m_nMaxBytes(0), m_nFiles(0) {}

MVLogger::~MVLogger() {}

bool MVLogger::init(const char* path, int maxBytes, int files) {
    m_strPath.clear();
    if (path == nullptr || path[0] == '\0') return false;
    m_nMaxBytes = maxBytes > 0 ? maxBytes : 10240;
    m_nFiles = files > 0 ? files : 1;
    std::string host = path;
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (!hostfiles::makeParentDirs(host)) return false;
    m_strPath = host;
    return true;
}

void MVLogger::writeLog(const char* tag, const char* text) {
    if (m_strPath.empty()) return;
    std::string line = stamp();
    std::string t = oneLine(tag);
    std::string body = oneLine(text);
    if (!t.empty()) line += " " + t;
    if (!body.empty()) line += " " + body;
    // A record never exceeds one file.
    if (line.size() + 1 > static_cast<size_t>(m_nMaxBytes)) line.resize(m_nMaxBytes - 1);
    line += "\n";

    std::lock_guard<std::mutex> lock(g_logMutex);
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    struct stat st;
    if (stat(m_strPath.c_str(), &st) == 0 &&
        st.st_size + static_cast<off_t>(line.size()) > static_cast<off_t>(m_nMaxBytes)) {
        // Rotate: path.(n-2) -> path.(n-1), ..., path -> path.1.
        unlink(rotated(m_strPath, m_nFiles - 1).c_str());
        for (int i = m_nFiles - 2; i >= 0; --i) rename(rotated(m_strPath, i).c_str(), rotated(m_strPath, i + 1).c_str());
        // Should a rename have failed, the full file is emptied rather than
        // let grow past its bound.
        flags |= O_TRUNC;
    }
    int fd = ::open(m_strPath.c_str(), flags, 0644);
    if (fd < 0) {
        // The folder may have gone since init.
        if (!hostfiles::makeParentDirs(m_strPath)) return;
        fd = ::open(m_strPath.c_str(), flags, 0644);
        if (fd < 0) return;
    }
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}

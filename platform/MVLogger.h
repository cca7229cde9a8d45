// Size-bounded log file. init(path, maxBytes, files): at most maxBytes per
// file and that many files in rotation (path, path.1, ...). Each record is
// one line: time stamp, tag, text. Failures never reach the caller.
#ifndef PLATFORM_MVLOGGER_H
#define PLATFORM_MVLOGGER_H

#include <string>

class MVLogger {
public:
    MVLogger();
    ~MVLogger();
    bool init(const char* path, int maxBytes, int files);
    void writeLog(const char* tag, const char* text);

private:
    std::string m_strPath;  // host path
    int m_nMaxBytes;
    int m_nFiles;
};

#endif

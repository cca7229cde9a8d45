// Size-bounded log file. init(path, maxBytes, files): at most maxBytes per
// file and that many files in rotation (path, path.1, ..., path.<files-1>,
// newest first). A record that would take the current
// file past maxBytes first rotates the files (the oldest is dropped); no file
// ever grows past maxBytes, even when a rotation cannot rename a file.
//
// Each record is one line: "YYYY-MM-DD HH:MM:SS <tag> <text>\n", the time of
// MVDeviceTime; the text loses its trailing line ends and every other line
// end becomes a blank; an empty tag or text leaves out its blank and field;
// a record longer than one file is cut to fit.
//
// Missing folders above the log are created. One lock for the process keeps
// records of different threads and loggers whole. Failures never reach the
// caller: a logger that could not be set up writes nothing.
#ifndef PLATFORM_MVLOGGER_H
#define PLATFORM_MVLOGGER_H

#include <string>

class MVLogger {
public:
    MVLogger();
    ~MVLogger();
    // False when path is empty or its folder cannot be made. maxBytes <= 0
    // means 10240, files <= 0 means 1.
    bool init(const char* path, int maxBytes, int files);
    void writeLog(const char* tag, const char* text);

private:
    std::string m_strPath;  // host path
    int m_nMaxBytes;
    int m_nFiles;
};

#endif

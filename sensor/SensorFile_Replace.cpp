// Whole-file replacement through a temporary file, fsync and rename.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "DevicePath.h"
#include "SensorReplace.h"
#include "SensorReport.h"

namespace {

const char kFixedTempSuffix[] = ".tmp";
const char kUniqueTempSuffix[] = ".XXXXXX";

std::string folderOf(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool inConfigFolder(const std::string& devicePath) { return folderOf(devicePath) == SNS_CONFIG_DIR; }

// fsync of a folder, so that the names created, renamed or removed in it
// survive a power cut.
bool syncFolder(const std::string& devicePath) {
    int fd = ::open(snsHostPath(devicePath.c_str()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = 0 == fsync(fd);
    ::close(fd);
    return ok;
}

// Creates the missing folders of a device path, each flushed into its
// parent so that a power cut cannot take it (and all in it) away again.
void makeFolders(const std::string& devicePath) {
    for (std::string::size_type pos = devicePath.find('/', 1);; pos = devicePath.find('/', pos + 1)) {
        std::string strLevel = devicePath.substr(0, pos);
        if (0 == mkdir(snsHostPath(strLevel.c_str()).c_str(), 0755)) syncFolder(folderOf(strLevel));
        if (pos == std::string::npos) break;
    }
}

// A temporary file of a scheme or version file: "sensor<N>.cfg.tmp" or
// "snsversion.cfg.tmp", or a name a replacing platform made from those.
bool isLeftover(const char* name) {
    if (0 == strncmp(name, "snsversion.cfg.tmp", strlen("snsversion.cfg.tmp"))) return true;
    if (0 != strncmp(name, "sensor", 6)) return false;
    const char* p = name + 6;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') ++p;
    return 0 == strncmp(p, ".cfg.tmp", strlen(".cfg.tmp"));
}

}  // namespace

std::string snsHostPath(const char* devicePath) { return DevicePath(devicePath).c_str(); }

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
    if (m_strTemp.empty()) return;
    m_objFile.close();
    unlink(snsHostPath(m_strTemp.c_str()).c_str());
    m_strTemp.clear();
}

bool FileReplacement::open(const char* target) {
    discard();
    if (target == nullptr || target[0] == '\0') return false;
    m_strTarget = target;
#ifdef SNS_REPLACE_IN_PLACE
    // Control build: the target is truncated and written in place.
    return m_objFile.open(target, MVFile::modeWrite | MVFile::modeTruncate);
#endif
    if (inConfigFolder(m_strTarget)) {
        m_strTemp = m_strTarget + kFixedTempSuffix;
        // Whatever a cut left under that name goes; nothing is written
        // through it.
        unlink(snsHostPath(m_strTemp.c_str()).c_str());
    } else {
        makeFolders(folderOf(m_strTarget));
        // The template is mapped whole: a host path beyond PATH_MAX comes
        // out empty, which mkstemp refuses, instead of a bare suffix that
        // would name a file in the working folder.
        std::string strHost = snsHostPath((m_strTarget + kUniqueTempSuffix).c_str());
        std::vector<char> vecName(strHost.begin(), strHost.end());
        vecName.push_back('\0');
        int fd = mkstemp(vecName.data());
        if (fd < 0) return false;
        // The copy is as readable as a file the platform creates.
        fchmod(fd, 0644);
        ::close(fd);
        // The device path takes the suffix that mkstemp filled in.
        std::string strMade(vecName.data());
        m_strTemp = m_strTarget + strMade.substr(strMade.size() - strlen(kUniqueTempSuffix));
    }
    if (m_objFile.open(m_strTemp.c_str(), MVFile::modeWrite | MVFile::modeTruncate)) return true;
    // An exclusively created name goes again; a fixed one was not made.
    unlink(snsHostPath(m_strTemp.c_str()).c_str());
    m_strTemp.clear();
    return false;
}

bool FileReplacement::commit() {
#ifdef SNS_REPLACE_IN_PLACE
    return m_objFile.close();
#endif
    if (m_strTemp.empty()) return false;
    const char* szTarget = m_strTarget.c_str();
    FILE* pStream = m_objFile.getFileHandle();
    bool bSynced = pStream != nullptr && 0 == fflush(pStream) && 0 == fsync(fileno(pStream));
    SNS_ASSERT_TEXT(bSynced, "0 == fsync(fileno(file.getFileHandle()))", "file_name(%s)\n", szTarget);
    bool bClosed = m_objFile.close();
    SNS_ASSERT_TEXT(bClosed, "file.close()", "file_name(%s)\n", szTarget);
    if (!bSynced || !bClosed) {
        discard();
        return false;
    }
    bool bRenamed = 0 == rename(snsHostPath(m_strTemp.c_str()).c_str(), snsHostPath(szTarget).c_str());
    SNS_ASSERT_TEXT(bRenamed, "0 == rename(temp_name, file_name)", "file_name(%s)\n", szTarget);
    if (!bRenamed) {
        discard();
        return false;
    }
    m_strTemp.clear();
    // Until the folder is on storage a cut may still bring the old file back.
    bool bFolderSynced = syncFolder(folderOf(m_strTarget));
    SNS_ASSERT_TEXT(bFolderSynced, "0 == fsync(folder)", "file_name(%s)\n", szTarget);
    return bFolderSynced;
}

void prepareConfigFolder() {
    makeFolders(SNS_CONFIG_DIR);
    DIR* pDir = opendir(snsHostPath(SNS_CONFIG_DIR).c_str());
    if (pDir == nullptr) return;
    std::vector<std::string> vecLeftovers;
    while (struct dirent* pEntry = readdir(pDir)) {
        if (isLeftover(pEntry->d_name)) vecLeftovers.push_back(pEntry->d_name);
    }
    closedir(pDir);
    for (const std::string& strName : vecLeftovers) {
        std::string strPath = std::string(SNS_CONFIG_DIR) + "/" + strName;
        bool bRemoved = 0 == unlink(snsHostPath(strPath.c_str()).c_str());
        SNS_ASSERT_TEXT(bRemoved, "0 == unlink(file_name)", "file_name(%s)\n", strPath.c_str());
    }
}

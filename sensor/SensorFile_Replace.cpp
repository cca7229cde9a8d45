// Whole-file replacement through a temporary file, fsync and rename.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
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

// The camera's /tmp is a tmpfs: its files do not outlive the power, so a
// replacement there needs the rename only, never a flush to storage.
bool inMemoryFolder(const std::string& devicePath) {
    return devicePath.compare(0, 5, "/tmp/") == 0 && devicePath.find("/..") == std::string::npos;
}

// fsync of a folder (a host path), so that the names created, renamed or
// removed in it survive a power cut.
bool syncHostFolder(const std::string& hostPath) {
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = 0 == fsync(fd);
    ::close(fd);
    return ok;
}

bool syncFolder(const std::string& devicePath) { return syncHostFolder(snsHostPath(devicePath.c_str())); }

// Creates the missing folders of a device path, each flushed into its
// parent so that a power cut cannot take it (and all in it) away again.
void makeFolders(const std::string& devicePath) {
    for (std::string::size_type pos = devicePath.find('/', 1);; pos = devicePath.find('/', pos + 1)) {
        std::string strLevel = devicePath.substr(0, pos);
        if (0 == mkdir(snsHostPath(strLevel.c_str()).c_str(), 0755)) syncFolder(folderOf(strLevel));
        if (pos == std::string::npos) break;
    }
}

// The rest of a name after the stem of a scheme or version file,
// "sensor<N>" or "snsversion"; null for any other name. The file itself
// goes on ".cfg"; its temporary file on ".cfg.tmp", or a name a replacing
// platform made from that.
const char* afterFileStem(const char* name) {
    if (0 == strncmp(name, "snsversion", 10)) return name + 10;
    if (0 != strncmp(name, "sensor", 6)) return nullptr;
    const char* p = name + 6;
    if (*p < '0' || *p > '9') return nullptr;
    while (*p >= '0' && *p <= '9') ++p;
    return p;
}

const int kMaxLinkHops = 8;
const size_t kUniqueSuffixLength = sizeof(kUniqueTempSuffix) - 1;

// The file that a link names, followed to its end (host paths): a flash
// layout may link the configuration folder's files to another partition,
// and the new content belongs there. The links followed; 0 for a name that
// is no link. A chain that goes on past kMaxLinkHops, as a loop does, has
// no end that the library takes: reported, naming szTarget and the link
// reached, and -1.
int resolveLinks(std::string& path, const char* szTarget) {
    for (int i = 0;; ++i) {
        // readlink fails for anything but a link.
        char szLink[PATH_MAX];
        ssize_t n = readlink(path.c_str(), szLink, sizeof(szLink) - 1);
        if (n <= 0) return i;
        if (i == kMaxLinkHops) break;
        szLink[n] = '\0';
        path = szLink[0] == '/' ? std::string(szLink) : folderOf(path) + "/" + szLink;
    }
    SNS_ASSERT_TEXT(false, "links of file_name end within 8", "file_name(%s) links loop or go past 8 at (%s)\n",
                    szTarget, path.c_str());
    return -1;
}

// Writers of the configuration folder take turns, in this process and in
// others on the same folder: flock on the folder, taken by one thread of
// the process at a time and nested on that thread.
struct FolderLockState {
    std::recursive_mutex mutex;
    int fd = -1;
    int depth = 0;
};

FolderLockState& folderLockState() {
    static FolderLockState s_state;
    return s_state;
}

// Removes the copies of target (a host path) that a cut left: target
// followed by "." and six characters, a regular file that no writer holds
// (a writer keeps its copy locked until it has renamed it). In a folder
// with the sticky bit, as "/tmp" has, an unprivileged process can remove
// only its own user's. No stat call: the camera's C library has none that
// a current toolchain links to.
void removeLeftoverCopies(const std::string& hostTarget) {
    std::string::size_type nSlash = hostTarget.find_last_of('/');
    const char* szBase = hostTarget.c_str() + nSlash + 1;
    size_t nBase = strlen(szBase);
    DIR* pDir = opendir(folderOf(hostTarget).c_str());
    if (pDir == nullptr) return;
    // Entries removed while the folder is read are simply not seen again.
    while (struct dirent* pEntry = readdir(pDir)) {
        const char* szName = pEntry->d_name;
        bool bFile = pEntry->d_type == DT_REG || pEntry->d_type == DT_UNKNOWN;
        if (!bFile || strlen(szName) != nBase + kUniqueSuffixLength || 0 != strncmp(szName, szBase, nBase) ||
            szName[nBase] != '.') {
            continue;
        }
        // Neither a planted link nor a fifo is opened as a copy.
        int fd = openat(dirfd(pDir), szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (0 == flock(fd, LOCK_EX | LOCK_NB)) unlinkat(dirfd(pDir), szName, 0);
        ::close(fd);
    }
    closedir(pDir);
}

}  // namespace

ConfigFolderLock::ConfigFolderLock() { lockConfigFolder(); }

ConfigFolderLock::~ConfigFolderLock() { unlockConfigFolder(); }

void lockConfigFolder() {
    FolderLockState& s = folderLockState();
    s.mutex.lock();
    if (s.depth++ > 0) return;
    // The folder's levels are made only where it cannot be opened: a
    // start on an existing tree and every flush pass no mkdir.
    const std::string strFolder = snsHostPath(SNS_CONFIG_DIR);
    s.fd = ::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s.fd < 0) {
        makeFolders(SNS_CONFIG_DIR);
        s.fd = ::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    // Without the lock (a file system that has none) the writers go on as
    // one process would.
    while (s.fd >= 0 && 0 != flock(s.fd, LOCK_EX) && errno == EINTR) {
    }
}

void unlockConfigFolder() {
    FolderLockState& s = folderLockState();
    if (--s.depth == 0 && s.fd >= 0) {
        ::close(s.fd);
        s.fd = -1;
    }
    s.mutex.unlock();
}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
    if (!m_strTemp.empty()) {
        m_objFile.close();
        removeTemp();
    }
    release();
}

void FileReplacement::removeTemp() {
    unlink(m_strTemp.c_str());
    m_strTemp.clear();
}

void FileReplacement::release() {
    if (m_nCopyFd >= 0) {
        ::close(m_nCopyFd);
        m_nCopyFd = -1;
    }
    if (m_bFolderLocked) unlockConfigFolder();
    m_bFolderLocked = false;
    m_nFolderFd = -1;
}

bool FileReplacement::open(const char* target) {
    discard();
    if (target == nullptr || target[0] == '\0') return false;
    m_strTarget = target;
#ifdef SNS_REPLACE_IN_PLACE
    // Control build: the target is truncated and written in place.
    return m_objFile.open(target, MVFile::modeWrite | MVFile::modeTruncate);
#endif
    m_strHostTarget = snsHostPath(target);
    // Of a copy made exclusively: in a folder anyone may write, or where a
    // link leads.
    std::string strTemplate;
    if (inConfigFolder(m_strTarget)) {
        lockConfigFolder();
        m_bFolderLocked = true;
        // A scheme or version file that is a link is replaced where it
        // points, beside its target, so that the rename stays on one file
        // system and the link stays; through no link past the bound. Where
        // a link leads, others may write.
        int nLinks = resolveLinks(m_strHostTarget, target);
        if (nLinks < 0) {
            release();
            return false;
        }
        if (nLinks == 0) {
            m_strTemp = m_strHostTarget + kFixedTempSuffix;
            // The folder's lock is on the folder itself, which then goes
            // to storage through it.
            m_nFolderFd = folderLockState().fd;
            // Whatever a cut left under that name goes; nothing is written
            // through it.
            unlink(m_strTemp.c_str());
        } else {
            strTemplate = m_strHostTarget + kUniqueTempSuffix;
        }
    } else {
        makeFolders(folderOf(m_strTarget));
        // The template is mapped whole: a host path beyond PATH_MAX comes
        // out empty, which is refused, instead of a bare suffix that would
        // name a file in the working folder.
        strTemplate = snsHostPath((m_strTarget + kUniqueTempSuffix).c_str());
        if (strTemplate.size() <= kUniqueSuffixLength) return false;
    }
    if (m_strTemp.empty()) {
        removeLeftoverCopies(m_strHostTarget);
        std::vector<char> vecName(strTemplate.begin(), strTemplate.end());
        vecName.push_back('\0');
        int fd = mkstemp(vecName.data());
        if (fd < 0) {
            release();
            return false;
        }
        // The copy is as readable as a file the platform creates, and
        // locked while it is written, so that no start takes it for a
        // leftover.
        fchmod(fd, 0644);
        flock(fd, LOCK_EX);
        m_nCopyFd = fd;
        m_strTemp = vecName.data();
    }
    // A copy made exclusively is empty, and opened without truncation: its
    // name leads to it when the file it opens cannot be locked again (a
    // link that another user put there leads elsewhere; on a file system
    // without locks neither lock is had).
    bool bOpen = m_objFile.MVFile::open(m_strTemp.c_str(),
                                        m_nCopyFd >= 0 ? MVFile::modeWrite : MVFile::modeWrite | MVFile::modeTruncate);
    if (bOpen && m_nCopyFd >= 0) bOpen = 0 != flock(fileno(m_objFile.getFileHandle()), LOCK_EX | LOCK_NB);
    if (bOpen) return true;
    m_objFile.close();
    // An exclusively created name goes again; a fixed one was not made.
    removeTemp();
    release();
    return false;
}

bool FileReplacement::commit() {
#ifdef SNS_REPLACE_IN_PLACE
    return m_objFile.close();
#endif
    if (m_strTemp.empty()) return false;
    const char* szTarget = m_strTarget.c_str();
    const bool bInMemory = inMemoryFolder(m_strTarget);
    FILE* pStream = m_objFile.getFileHandle();
    // One report for a failed write, naming the call that failed; the file
    // is closed once whatever happened, and a close that fails after a
    // failed flush says nothing new.
    bool bOk = SNS_CHECK_TEXT(pStream != nullptr && 0 == fflush(pStream), "0 == fflush(file.getFileHandle())",
                              "file_name(%s)\n", szTarget) &&
               (bInMemory || SNS_CHECK_TEXT(0 == fsync(fileno(pStream)), "0 == fsync(fileno(file.getFileHandle()))",
                                            "file_name(%s)\n", szTarget));
    bool bClosed = m_objFile.close();
    if (bOk) bOk = SNS_CHECK_TEXT(bClosed, "file.close()", "file_name(%s)\n", szTarget);
    if (bOk) {
        bOk = SNS_CHECK_TEXT(0 == rename(m_strTemp.c_str(), m_strHostTarget.c_str()),
                             "0 == rename(temp_name, file_name)", "file_name(%s)\n", szTarget);
    }
    if (!bOk) {
        removeTemp();
        release();
        return false;
    }
    m_strTemp.clear();
    // Until the folder is on storage a cut may still bring the old file back.
    bool bFolderSynced =
        bInMemory || (m_nFolderFd >= 0 ? 0 == fsync(m_nFolderFd) : syncHostFolder(folderOf(m_strHostTarget)));
    release();
    SNS_ASSERT_TEXT(bFolderSynced, "0 == fsync(folder)", "file_name(%s)\n", szTarget);
    return bFolderSynced;
}

void prepareConfigFolder() {
    ConfigFolderLock objLock;
    DIR* pDir = opendir(snsHostPath(SNS_CONFIG_DIR).c_str());
    if (pDir == nullptr) return;
    // First what a replacement cut short left in the folder, then what one
    // left beside a linked file's target. Entries removed while the folder
    // is read are simply not seen again.
    for (int nPass = 0; nPass < 2; ++nPass) {
        rewinddir(pDir);
        while (struct dirent* pEntry = readdir(pDir)) {
            const char* szRest = afterFileStem(pEntry->d_name);
            bool bMine = szRest != nullptr && (nPass == 0 ? 0 == strncmp(szRest, ".cfg.tmp", strlen(".cfg.tmp"))
                                                          : 0 == strcmp(szRest, ".cfg"));
            if (!bMine) continue;
            std::string strPath = std::string(SNS_CONFIG_DIR "/") + pEntry->d_name;
            std::string strHost = snsHostPath(strPath.c_str());
            if (nPass == 0) {
                bool bRemoved = 0 == unlink(strHost.c_str());
                SNS_ASSERT_TEXT(bRemoved, "0 == unlink(file_name)", "file_name(%s)\n", strPath.c_str());
                continue;
            }
            // A chain without an end is reported and left as it is.
            std::string strTarget = strHost;
            if (resolveLinks(strTarget, strPath.c_str()) <= 0) continue;
            std::string strTemp = strTarget + kFixedTempSuffix;
            bool bRemoved = 0 == unlink(strTemp.c_str()) || errno == ENOENT;
            SNS_ASSERT_TEXT(bRemoved, "0 == unlink(file_name)", "file_name(%s)\n", strTemp.c_str());
        }
    }
    closedir(pDir);
}

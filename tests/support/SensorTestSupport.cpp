/*
 * Gives a test a private folder that plays the device's file system, and turns scheme tables into
 * bytes and back. SetUp creates the folder and hands it to DeviceRoot; the fixture's file helpers
 * put the same folder in front of a device path, so a test reaches its files without touching the
 * host's own. TearDown resets the clock and simulator before deleting the folder. FakeVideoModule
 * keeps its rates, refusals and notes under one mutex, so a test may inspect it while another
 * thread notifies.
 */
#include "SensorTestSupport.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "DevicePath.h"
#include "DeviceRoot.h"
#include "HostClock.h"
#include "SensorReport.h"
#include "iasim.h"

namespace {

// Deletes children before their directory, because rmdir refuses one that is not empty. lstat
// makes a symbolic link count as a plain entry, so the link is unlinked and its target is never
// entered.
void removeTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = opendir(path.c_str());
        if (dir) {
            while (struct dirent* e = readdir(dir)) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
                removeTree(path + "/" + e->d_name);
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// The search starts at 1 to skip the leading slash: "/a/b/c" creates "/a" and "/a/b" but not the
// last part. Results are ignored since a prefix that already exists makes mkdir fail harmlessly.
void makeParents(const std::string& path) {
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        mkdir(path.substr(0, pos).c_str(), 0755);
    }
}

// Merges into a target that already exists and overwrites files of the same name. A missing source
// copies nothing and reports nothing.
void copyTree(const std::string& from, const std::string& to) {
    struct stat st;
    if (stat(from.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        mkdir(to.c_str(), 0755);
        DIR* dir = opendir(from.c_str());
        if (!dir) return;
        while (struct dirent* e = readdir(dir)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            copyTree(from + "/" + e->d_name, to + "/" + e->d_name);
        }
        closedir(dir);
    } else {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
    }
}

}  // namespace

std::vector<std::string> listFolder(const std::string& hostDir) {
    std::vector<std::string> names;
    DIR* dir = opendir(hostDir.c_str());
    if (!dir) return names;
    while (struct dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    }
    closedir(dir);
    // readdir gives no fixed order, so sorting is what lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

void DeviceRootTest::SetUp() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sns-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(nullptr, mkdtemp(buf.data()));
    m_strRoot = buf.data();
    DeviceRoot::set(m_strRoot);
    snsReadDeviceRoot();
    iasim::reset();
    HostClock::reset();
    HostClock::setWaitMode(HostClock::WaitInstant);
    g_bShowWDRFalg = true;
    g_nDebugLevel = 1;
    g_bEnAssert = false;
    // Drops any pointers without freeing them; a fixture that fills the record has to release it
    // in its own TearDown.
    memset(&g_stSysConf, 0, sizeof(g_stSysConf));
}

void DeviceRootTest::TearDown() {
    HostClock::reset();
    iasim::reset();
    // The root stays empty when mkdtemp failed in SetUp, and then there is nothing to delete.
    if (!m_strRoot.empty()) removeTree(m_strRoot);
    // Keep pointing at the (now missing) folder: never at the real "/".
}

std::string DeviceRootTest::hostPath(const std::string& devicePath) const {
    return m_strRoot + devicePath;
}

void DeviceRootTest::writeFile(const std::string& devicePath, const std::string& bytes) {
    std::string path = hostPath(devicePath);
    makeParents(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An empty file also gives ""; fileExists tells the two apart.
std::string DeviceRootTest::readFile(const std::string& devicePath) const {
    std::ifstream in(hostPath(devicePath), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool DeviceRootTest::fileExists(const std::string& devicePath) const {
    return access(hostPath(devicePath).c_str(), F_OK) == 0;
}

void DeviceRootTest::removeFile(const std::string& devicePath) { unlink(hostPath(devicePath).c_str()); }

void DeviceRootTest::copySampleDevice() { copyTree(std::string(SNS_SOURCE_DIR) + "/device", m_strRoot); }

void DeviceRootTest::setDebugSign(const std::string& content) { writeFile("/mnt/mtd/sign/Debug.sign", content); }

void DeviceRootTest::clearDebugSign() { removeFile("/mnt/mtd/sign/Debug.sign"); }

// Writes 8 bytes per entry, key first, low byte first on any host: {34, 50} becomes 22 00 00 00 32
// 00 00 00 in hex.
std::string tableBytes(const std::vector<KeyVal>& table) {
    std::string out;
    for (const KeyVal& kv : table) {
        uint32_t words[2] = {kv.key, static_cast<uint32_t>(kv.value)};
        for (uint32_t w : words) {
            for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((w >> (8 * b)) & 0xff));
        }
    }
    return out;
}

std::vector<KeyVal> bytesToTable(const std::string& bytes) {
    std::vector<KeyVal> out;
    auto word = [&](size_t at) {
        uint32_t w = 0;
        // The step through unsigned char stops a byte of 0x80 or more from being sign-extended
        // over the higher bytes.
        for (int b = 0; b < 4; ++b) w |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + b])) << (8 * b);
        return w;
    };
    // A tail shorter than 8 bytes is ignored: 20 bytes give two entries.
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        out.push_back(KeyVal{word(at), static_cast<int32_t>(word(at + 4))});
    }
    return out;
}

void FakeVideoModule::getStreamParams(std::vector<AVStreamParam>& streams) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int fps : m_fps) streams.push_back(AVStreamParam(fps));
}

// The note is stored before the refusal is looked up, so refused notifications are recorded too.
int FakeVideoModule::notifyParam(int key, int value) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notes.emplace_back(key, value);
    auto it = m_refuse.find(key);
    return it == m_refuse.end() ? 0 : it->second;
}

void FakeVideoModule::setFrameRates(const std::vector<int>& fps) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fps = fps;
}

void FakeVideoModule::refuse(int key, int result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuse[key] = result;
}

std::vector<std::pair<int, int>> FakeVideoModule::notifications() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notes;
}

// Forgets the notes but keeps the refusals; refuse(key, 0) makes a key accepted again.
void FakeVideoModule::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notes.clear();
}

// The scheme keys fill indexes 0 to 4, so the caller's first key is at index 5. Tests that index a
// row directly depend on this.
std::vector<KeyVal> schemeTable(const std::vector<KeyVal>& rest, int enable, int startHour, int startMin,
                                int endHour, int endMin) {
    std::vector<KeyVal> t = {{KEY_SCHEME_ENABLE, enable},
                             {KEY_SCHEME_START_HOUR, startHour},
                             {KEY_SCHEME_START_MIN, startMin},
                             {KEY_SCHEME_END_HOUR, endHour},
                             {KEY_SCHEME_END_MIN, endMin}};
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
}

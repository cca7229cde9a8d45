#include "Session.h"

#include <stdlib.h>

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <system_error>

#include "DeviceFolder.h"
#include "DeviceRoot.h"
#include "GThread.h"
#include "HostClock.h"
#include "KeyNames.h"
#include "Output.h"
#include "SensorFile.h"
#include "SysConfig.h"
#include "iasim.h"

namespace fs = std::filesystem;

namespace sensorctl {

namespace {

const char kDefaultFolder[] = "./sensorctl-device";
// holdSensorThread picks its thread by this name alone; a thread named otherwise is not held.
const char kSensorThreadName[] = "SensorThread";

std::atomic<bool> g_bTrace(false);
// The counters are never reset here: they run on across sessions of one process.
std::atomic<unsigned long> g_nLibraryCalls(0);
std::atomic<unsigned long> g_nLibraryRefusals(0);
// Stays 0 until a first refusal; later successes leave it as it is.
std::atomic<int> g_nLastRefusal(0);
// While sensorctl itself asks for the style (to check or list values), its
// queries are neither traced nor counted: the trace shows what the command
// sends.
std::atomic<bool> g_bLookingOn(false);

// Counts whether or not the trace is on. Results 0, 5, 0 leave 3 calls, 1 refusal and 5 as the
// last refusal.
void traceCall(const iasim::Call& call) {
    if (g_bLookingOn.load()) return;
    g_nLibraryCalls.fetch_add(1);
    if (call.result != 0) {
        g_nLibraryRefusals.fetch_add(1);
        g_nLastRefusal.store(call.result);
    }
    if (g_bTrace.load()) outLine("trace: %s", iasim::describe(call).c_str());
}

// Wait observer: the library's sensor thread stays before its wait until
// it is asked to stop; every other wait goes on as the wait mode says.
void holdSensorThread(long long) {
    GThread* self = GThread::current();
    // The loop sleeps an hour at a time and starts over until a stop is requested; then the thread
    // goes on, so that uinit can end it.
    if (self == nullptr || self->name() != kSensorThreadName) return;
    while (!self->stopRequested()) self->sleepFor(3600LL * 1000000LL);
}

// Unset and empty variables both give "", so callers move on to their next choice in either case.
std::string envText(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

// The video module calls this, not the library: nothing is counted and g_bLookingOn plays no part.
// A key without a name prints as its hex number alone.
void traceNotification(int key, int value) {
    if (!g_bTrace.load()) return;
    const char* name = keyName(static_cast<u32>(key));
    outLine("trace: notifyParam(0x%x%s%s, %d) = 0", static_cast<unsigned>(key), name ? " " : "", name ? name : "",
            value);
}

// The folder of the running program (under an emulator, /proc/self/exe
// names the emulator: the sample tree is then found through --sample or
// $SENSORCTL_SAMPLE_TREE).
std::string programFolder() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so one byte is kept back for the one set below.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return "";
    buf[n] = '\0';
    return fs::path(buf).parent_path().string();
}

// The installed path is returned whether or not it exists; the user of the path has to check it,
// as seedDeviceFolder() does.
std::string sampleTreePath(const Options& options) {
    if (!options.sampleTree.empty()) return options.sampleTree;
    std::string env = envText("SENSORCTL_SAMPLE_TREE");
    if (!env.empty()) return env;
    // Installed: <prefix>/bin/sensorctl and <prefix>/share/sensorctl/device.
    std::string folder = programFolder();
    std::error_code ec;
    if (!folder.empty()) {
        fs::path installed = fs::path(folder) / SENSORCTL_SHARE_FROM_BIN / "device";
        // Folds ".." by text alone, without touching the disk: /usr/bin with ../share/sensorctl
        // gives /usr/share/sensorctl/device.
        return installed.lexically_normal().string();
    }
    return "";
}

std::string tempBase() {
    std::string tmp = envText("TMPDIR");
    return tmp.empty() ? "/tmp" : tmp;
}

void removeFolder(const std::string& folder) {
    std::error_code ec;
    // The overload with an error code reports failures there instead of throwing, which matters
    // because ~TempFolder comes through here.
    fs::remove_all(folder, ec);
}

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = tempBase() + "/" + prefix + ".XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated copy of the
    // pattern.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) m_strPath = buf.data();
}

void TempFolder::remove() {
    if (m_strPath.empty()) return;
    removeFolder(m_strPath);
    // With the path cleared, the destructor does nothing after an explicit remove().
    m_strPath.clear();
}

bool seedDeviceFolder(const std::string& sampleTree, const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(sampleTree, ec)) {
        failure("", "sample device tree '" + sampleTree + "' not found (name one with --sample or SENSORCTL_SAMPLE_TREE)");
        return false;
    }
    fs::create_directories(folder, ec);
    // Runs only when the folder could be made, so ec still holds the first failure for the report
    // below. Without an overwrite option, a file already present in the target is an error.
    if (!ec) fs::copy(sampleTree, folder, fs::copy_options::recursive, ec);
    if (ec) {
        failure("", "cannot copy the sample device tree '" + sampleTree + "' to '" + folder + "': " + ec.message());
        return false;
    }
    return true;
}

// Only the trace switch is set here; folder, clock and observers wait for open().
Session::Session(const Options& options)
    : m_options(options), m_video(options.frameRates, traceNotification), m_ops(*this), m_bOpen(false) {
    g_bTrace.store(options.trace);
}

Session::~Session() {
    // uinit comes before the observers are taken off, so the library calls it makes are still
    // traced and counted.
    close();
    HostClock::setWaitObserver(nullptr);
    iasim::setCallObserver(nullptr);
}

void Session::setTrace(bool on) { g_bTrace.store(on); }

bool Session::trace() const { return g_bTrace.load(); }

void Session::libraryCalls(unsigned long& calls, unsigned long& refusals, int& lastRefusal) {
    calls = g_nLibraryCalls.load();
    refusals = g_nLibraryRefusals.load();
    lastRefusal = g_nLastRefusal.load();
}

std::vector<KeyVal> Session::factoryTable() {
    std::vector<KeyVal> table;
    for (u32 key : m_tableKeys) {
        u32 value = 0;
        if (m_controller.getKeyValFromCache(static_cast<u32>(m_facts.schemeSum), key, value) != -1)
            table.push_back(KeyVal{key, static_cast<int32_t>(value)});
    }
    return table;
}

bool Session::readCatalog(DeviceCatalog& catalog, std::string& error) {
    if (!m_bOpen) {
        error = "the controller does not run";
        return false;
    }
    g_bLookingOn.store(true);
    bool ok = readDeviceCatalog(m_controller, m_facts.schemeSum, catalog, error);
    g_bLookingOn.store(false);
    return ok;
}

bool Session::readControls(const std::vector<u32>& keys, std::vector<Control>& controls, std::string& error) {
    if (!m_bOpen) {
        error = "the controller does not run";
        return false;
    }
    g_bLookingOn.store(true);
    bool ok = sensorops::readControls(m_controller, keys, controls, error);
    g_bLookingOn.store(false);
    return ok;
}

// Answers from the list made at open; the file is not read again.
bool Session::fileDamaged(int scheme) {
    for (int damaged : m_damagedSchemes)
        if (damaged == scheme) return true;
    return false;
}

// Has to run before init, which may write the version file and rebuild the schemes. Scheme 0's
// file stands for all of them.
void Session::lookAtFilesBeforeInit() {
    std::string why;
    std::error_code ec;
    m_bHadVersionFile = readFileBytes(DeviceRoot::hostPath(SNS_VERSION_FILE), m_strVersionBefore, why);
    m_bHadSchemeFiles = fs::exists(schemeFilePath(0), ec);
}

bool Session::schemeFilesHold(const std::vector<u32>& keys) {
    std::vector<KeyVal> table;
    for (u32 key : keys) table.push_back(KeyVal{key, 0});
    for (int i = 0; i < m_facts.schemeSum; ++i) {
        std::string bytes, why;
        std::vector<KeyVal> records;
        bool older = false;
        if (!readFileBytes(schemeFilePath(i), bytes, why) || !readSchemeRecords(bytes, table, records, why, &older) ||
            older)
            return false;
    }
    return true;
}

void Session::checkFilesAfterInit() {
    std::string versionPath = DeviceRoot::hostPath(SNS_VERSION_FILE), after, why;
    bool haveVersion = readFileBytes(versionPath, after, why) && after.size() >= 4;
    if (!haveVersion)
        warning("the version file " + versionPath + " could not be written (" +
                (why.empty() ? std::to_string(after.size()) + " bytes" : why) +
                "): the next start rebuilds every scheme from the factory defaults; check that the device folder is "
                "writable");
    else if (m_bHadSchemeFiles && (!m_bHadVersionFile || m_strVersionBefore.size() < 4 ||
                                   m_strVersionBefore.compare(0, 4, after, 0, 4) != 0))
        warning("the version file " + versionPath + " was " +
                (m_bHadVersionFile ? "damaged or of another format" : "missing") +
                ": the controller rebuilt every scheme from the factory defaults (the stored settings are gone)");
    // The scheme files, against the keys of the factory table. The keys are
    // read key by key from the controller; only where they leave a doubt (a
    // gap, a file that does not hold them exactly) does the catalog give
    // them, and the check its findings.
    std::vector<u32> keys;
    if (readTableKeys(m_controller, m_facts.schemeSum, keys) && schemeFilesHold(keys)) {
        m_tableKeys = keys;
        return;
    }
    DeviceCatalog catalog;
    std::string error;
    if (!readCatalog(catalog, error)) return;
    m_tableKeys.clear();
    for (const Control& c : catalog.controls) m_tableKeys.push_back(c.key);
    std::vector<KeyVal> table = factoryTable();
    for (int i = 0; i < m_facts.schemeSum; ++i) {
        std::string path = schemeFilePath(i), bytes, fault;
        std::vector<KeyVal> records;
        bool older = false;
        if (!readFileBytes(path, bytes, why))
            fault = "cannot be read: " + why;
        else if (readSchemeRecords(bytes, table, records, fault, &older)) {
            if (older) note("scheme " + std::to_string(i) + "'s file " + path + " " + kOlderOrderNote);
            continue;
        }
        m_damagedSchemes.push_back(i);
        warning("scheme " + std::to_string(i) + "'s file " + path + " is damaged (" + fault + "); scheme " +
                std::to_string(i) +
                " runs on what could be read. 'sensorctl reset' rebuilds every scheme file from the factory "
                "defaults (all stored settings are lost)");
    }
}

bool Session::prepareDeviceRoot() {
    DeviceFolder folder;
    FolderFault fault;
    std::string sample = sampleTreePath(m_options);
    if (!openDeviceFolder(m_options.root, m_options.create, kDefaultFolder, sample, "--sample or SENSORCTL_SAMPLE_TREE",
                          folder, fault)) {
        failure(fault.where, fault.message);
        return false;
    }
    if (folder.created) note("created the device folder " + folder.given + " from the sample device tree " + sample);
    return true;
}

bool Session::open() {
    if (m_bOpen) return true;
    if (!prepareDeviceRoot()) return false;
    // Nothing here needs the library's waits to take real time: the
    // sensor thread is held and the day runs on the virtual clock.
    HostClock::setWaitMode(HostClock::WaitInstant);
    if (m_options.hasTime) HostClock::setVirtualTime(m_options.hour, m_options.minute, 0);
    HostClock::setWaitObserver(holdSensorThread);
    iasim::setJournaling(false);
    iasim::setCallObserver(traceCall);
    m_controller.setVideoStreamModule(&m_video);
    lookAtFilesBeforeInit();
    std::string remark;
    ModuleConfigure module =
        deviceModule(m_options.hasDetail, m_options.detail, m_options.hasModuleId, m_options.moduleId, remark);
    if (!remark.empty()) note(remark);
    m_controller.init(module);
    m_facts = readSystemFacts();
    m_bOpen = true;
    checkFilesAfterInit();
    return true;
}

void Session::close() {
    // Makes a second call harmless, such as the destructor's after an explicit close().
    if (!m_bOpen) return;
    m_controller.uinit();
    m_bOpen = false;
}

}  // namespace sensorctl

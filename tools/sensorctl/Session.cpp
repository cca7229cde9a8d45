#include "Session.h"

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <list>
#include <system_error>

#include "DeviceRoot.h"
#include "GThread.h"
#include "HostClock.h"
#include "KeyNames.h"
#include "MachineInfo.h"
#include "Output.h"
#include "iasim.h"

namespace fs = std::filesystem;

namespace sensorctl {

namespace {

const char kMachineInfoFile[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
const char kModuleConfigFile[] = "/hd1/moduleConfig/moduleConfig.xml";
const char kDefaultFolder[] = "./sensorctl-device";
const char kSensorThreadName[] = "SensorThread";

std::atomic<bool> g_bTrace(false);
std::atomic<unsigned long> g_nLibraryCalls(0);

void traceCall(const iasim::Call& call) {
    g_nLibraryCalls.fetch_add(1);
    if (g_bTrace.load()) outLine("trace: %s", iasim::describe(call).c_str());
}

// Wait observer: the library's sensor thread stays before its wait until
// it is asked to stop; every other wait goes on as the wait mode says.
void holdSensorThread(long long) {
    GThread* self = GThread::current();
    if (self == nullptr || self->name() != kSensorThreadName) return;
    while (!self->stopRequested()) self->sleepFor(3600LL * 1000000LL);
}

std::string envText(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

void SimVideoModule::getStreamParams(std::vector<AVStreamParam>& streams) const {
    for (int fps : m_frameRates) streams.push_back(AVStreamParam(fps));
}

int SimVideoModule::notifyParam(int key, int value) const {
    if (g_bTrace.load()) {
        const char* name = keyName(static_cast<u32>(key));
        outLine("trace: notifyParam(0x%x%s%s, %d) = 0", static_cast<unsigned>(key), name ? " " : "", name ? name : "",
                value);
    }
    return 0;
}

std::string sampleTreePath(const Options& options) {
    if (!options.sampleTree.empty()) return options.sampleTree;
    std::string env = envText("SENSORCTL_SAMPLE_TREE");
    if (!env.empty()) return env;
    return SENSORCTL_SAMPLE_TREE;
}

std::string tempBase() {
    std::string tmp = envText("TMPDIR");
    return tmp.empty() ? "/tmp" : tmp;
}

void removeFolder(const std::string& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = tempBase() + "/" + prefix + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) m_strPath = buf.data();
}

void TempFolder::remove() {
    if (m_strPath.empty()) return;
    removeFolder(m_strPath);
    m_strPath.clear();
}

bool seedDeviceFolder(const std::string& sampleTree, const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(sampleTree, ec)) {
        failure("", "sample device tree '" + sampleTree + "' not found (name one with --sample or SENSORCTL_SAMPLE_TREE)");
        return false;
    }
    fs::create_directories(folder, ec);
    if (!ec) fs::copy(sampleTree, folder, fs::copy_options::recursive, ec);
    if (ec) {
        failure("", "cannot copy the sample device tree '" + sampleTree + "' to '" + folder + "': " + ec.message());
        return false;
    }
    return true;
}

Session::Session(const Options& options) : m_options(options), m_video(options.frameRates), m_bOpen(false) {
    g_bTrace.store(options.trace);
}

Session::~Session() {
    close();
    HostClock::setWaitObserver(nullptr);
    iasim::setCallObserver(nullptr);
}

void Session::setTrace(bool on) { g_bTrace.store(on); }

bool Session::trace() const { return g_bTrace.load(); }

unsigned long Session::libraryCalls() const { return g_nLibraryCalls.load(); }

bool Session::prepareDeviceRoot() {
    std::string root = m_options.root;
    if (root.empty()) root = envText("SENSOR_DEVICE_ROOT");
    if (root.empty()) root = kDefaultFolder;
    std::error_code ec;
    if (!fs::exists(root, ec)) {
        std::string sample = sampleTreePath(m_options);
        if (!seedDeviceFolder(sample, root)) return false;
        note("created the device folder " + root + " from the sample device tree " + sample);
    } else if (!fs::is_directory(root, ec)) {
        failure("--root", "'" + root + "' is not a folder");
        return false;
    }
    fs::path absolute = fs::absolute(root, ec);
    if (!ec) root = absolute.lexically_normal().string();
    if (root.size() > 1 && root.back() == '/') root.pop_back();
    DeviceRoot::set(root);
    return true;
}

// The device tree's first module for the machine's hardware model and
// code, with --detail and --module-id laid over it.
ModuleConfigure Session::moduleConfiguration() const {
    MachineInfo info;
    // The platform takes the paths of this machine.
    SystemInfoParser::parseMachineInfo(DeviceRoot::hostPath(kMachineInfoFile), info);
    std::list<ModuleConfigure> modules;
    bool parsed = ModuleConfigureParser::parse(DeviceRoot::hostPath(kModuleConfigFile), info.getHardwareModel(),
                                               info.getHardwareCode(), modules);
    ModuleConfigure module;
    if (!modules.empty()) {
        module = modules.front();
    } else if (!(m_options.hasDetail && m_options.hasModuleId)) {
        if (!parsed)
            note(std::string("cannot read ") + kModuleConfigFile + " of the device folder: module 0, empty texts");
        else
            note(std::string(kModuleConfigFile) + " lists no module for hardware model '" + info.getHardwareModel() +
                 "' code '" + info.getHardwareCode() + "': module 0, empty texts");
    }
    if (m_options.hasDetail) module.setDetail(m_options.detail);
    if (m_options.hasModuleId) module.setModuleId(m_options.moduleId);
    return module;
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
    m_controller.init(moduleConfiguration());
    m_bOpen = true;
    return true;
}

void Session::close() {
    if (!m_bOpen) return;
    m_controller.uinit();
    m_bOpen = false;
}

}  // namespace sensorctl

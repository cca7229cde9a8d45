#include "Device.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <list>
#include <system_error>

#include "HostHooks.h"
#include "Log.h"
#include "MachineInfo.h"
#include "SensorFile.h"

namespace fs = std::filesystem;

namespace sensord {

namespace {

const char kMachineInfoFile[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
const char kModuleConfigFile[] = "/hd1/moduleConfig/moduleConfig.xml";
const char kDefaultFolder[] = "./sensord-device";

std::string envText(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

void SimVideoModule::getStreamParams(std::vector<AVStreamParam>& streams) const {
    for (int fps : m_frameRates) streams.push_back(AVStreamParam(fps));
}

int SimVideoModule::notifyParam(int, int) const { return 0; }

Device::Device(const Options& options) : m_options(options), m_video(options.frameRates) {}

Device::~Device() { close(); }

bool Device::prepareRoot(std::string& error) {
    std::string root = m_options.root;
    if (root.empty()) root = envText("SENSOR_DEVICE_ROOT");
    if (root.empty()) root = kDefaultFolder;
    std::error_code ec;
    if (!fs::exists(root, ec)) {
        std::string sample = m_options.sampleTree.empty() ? SENSORD_SAMPLE_TREE : m_options.sampleTree;
        if (!fs::is_directory(sample, ec)) {
            error = "sample device tree '" + sample + "' not found (name one with --sample)";
            return false;
        }
        fs::create_directories(root, ec);
        if (!ec) fs::copy(sample, root, fs::copy_options::recursive, ec);
        if (ec) {
            error = "cannot copy the sample device tree to '" + root + "': " + ec.message();
            return false;
        }
        logLine("made the device folder " + root + " from " + sample);
    } else if (!fs::is_directory(root, ec)) {
        error = "'" + root + "' is not a folder";
        return false;
    }
    fs::path absolute = fs::absolute(root, ec);
    if (!ec) root = absolute.lexically_normal().string();
    if (root.size() > 1 && root.back() == '/') root.pop_back();
    DeviceRoot::set(root);
    m_strRoot = root;
    return true;
}

// The folder's first module for the machine's hardware model and code,
// with --detail and --module-id laid over it.
ModuleConfigure Device::moduleConfiguration() {
    MachineInfo info;
    SystemInfoParser::parseMachineInfo(kMachineInfoFile, info);
    std::list<ModuleConfigure> modules;
    ModuleConfigureParser::parse(kModuleConfigFile, info.getHardwareModel(), info.getHardwareCode(), modules);
    ModuleConfigure module;
    if (!modules.empty())
        module = modules.front();
    else if (!(m_options.hasDetail && m_options.hasModuleId))
        logLine(std::string(kModuleConfigFile) + " of the device folder names no module for '" +
                info.getHardwareModel() + "': module 0, empty texts");
    if (m_options.hasDetail) module.setDetail(m_options.detail);
    if (m_options.hasModuleId) module.setModuleId(m_options.moduleId);
    return module;
}

// The table's keys are the style's parameters; their order is the
// factory row's.
void Device::readTableKeys() {
    m_nTableSize = 0;
    std::vector<std::pair<int, u32>> placed;
    for (const Control& c : m_controls.all()) {
        u32 value = 0;
        int pos = c.hasValue ? m_controller.getKeyValFromCache(static_cast<u32>(schemeSum()), c.key, value) : -1;
        if (pos != -1) placed.push_back({pos, c.key});
        if (c.hasValue) ++m_nTableSize;
    }
    std::sort(placed.begin(), placed.end());
    m_keys.clear();
    for (const auto& p : placed)
        if (m_keys.empty() || m_keys.back() != p.second) m_keys.push_back(p.second);
}

bool Device::open(std::string& error) {
    if (m_bOpen) return true;
    if (!prepareRoot(error)) return false;
    m_controller.setVideoStreamModule(&m_video);
    m_controller.init(moduleConfiguration());
    m_bOpen = true;
    if (!m_controls.parse(m_controller.getUIStyleFile())) logLine("the UI style document does not parse: no controls");
    readTableKeys();
    return true;
}

void Device::close() {
    if (!m_bOpen) return;
    m_controller.uinit();
    m_bOpen = false;
}

int Device::schemeSum() const { return static_cast<int>(g_stSysConf.nSchemeSum); }

int Device::currentScheme() {
    int scheme = -1;
    m_controller.getParamScheme(scheme);
    return scheme;
}

int Device::mode() {
    int mode = -1;
    m_controller.getParamMode(mode);
    return mode;
}

bool Device::rowValue(int row, u32 key, int& value) {
    u32 v = 0;
    if (row < 0 || m_controller.getKeyValFromCache(static_cast<u32>(row), key, v) == -1) return false;
    value = static_cast<int>(v);
    return true;
}

Window Device::window(int row) {
    int v[5] = {0, 0, 0, 0, 0};
    for (u32 i = 0; i < 5; ++i) rowValue(row, KEY_SCHEME_ENABLE + i, v[i]);
    Window w;
    w.enabled = v[0] != 0;
    w.start = v[1] * 100 + v[2];
    w.end = v[3] * 100 + v[4];
    return w;
}

std::string Device::schemeFile(int scheme) const {
    char path[256];
    snprintf(path, sizeof(path), SNS_SCHEME_FILE_FMT, scheme);
    return path;
}

bool Device::readRowFile(int scheme, size_t count, std::vector<KeyVal>& out) {
    out.assign(count, KeyVal{0, 0});
    if (count == 0) return true;
    std::string path = schemeFile(scheme);
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    return keyValFromFile(name.data(), out.data(), static_cast<u32>(count)) == SNS_SUCCESS;
}

// The stored value of a key: the first record with it, as the library
// looks keys up.
static bool storedValue(const std::vector<KeyVal>& file, u32 key, int& value) {
    for (const KeyVal& kv : file)
        if (kv.key == key) return value = kv.value, true;
    return false;
}

std::vector<Unsaved> Device::unsaved() {
    std::vector<Unsaved> out;
    for (int scheme = 0; scheme < schemeSum(); ++scheme) {
        std::vector<KeyVal> file;
        if (!readRowFile(scheme, m_nTableSize, file)) file.clear();
        for (u32 key : m_keys) {
            int value = 0, stored = 0;
            if (!rowValue(scheme, key, value)) continue;
            bool known = storedValue(file, key, stored);
            if (known && stored == value) continue;
            out.push_back(Unsaved{scheme, key, value, known, stored});
        }
    }
    return out;
}

std::vector<u32> Device::unsavedKeys(int scheme) {
    std::vector<u32> out;
    for (const Unsaved& u : unsaved())
        if (u.scheme == scheme) out.push_back(u.key);
    return out;
}

}  // namespace sensord

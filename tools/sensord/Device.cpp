#include "Device.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ControlCatalog.h"
#include "DeviceFolder.h"
#include "HostHooks.h"
#include "Log.h"
#include "SensorFile.h"

namespace fs = std::filesystem;

namespace sensord {

namespace {

const char kDefaultFolder[] = "./sensord-device";

std::string envText(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

void SimVideoModule::getStreamParams(std::vector<AVStreamParam>& streams) const {
    for (int fps : m_frameRates) streams.push_back(AVStreamParam(fps));
}

int SimVideoModule::notifyParam(int, int) const {
    if (m_listener) m_listener();
    return 0;
}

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
    m_strRoot = sensorctl::useDeviceRoot(root);
    return true;
}

// The folder's first module for the machine's hardware model and code,
// with --detail and --module-id laid over it.
ModuleConfigure Device::moduleConfiguration() {
    sensorctl::DeviceModule found = sensorctl::readDeviceModule();
    ModuleConfigure module = found.module;
    if (!found.found && !(m_options.hasDetail && m_options.hasModuleId))
        logLine(std::string(sensorctl::kModuleConfigFile) + " of the device folder names no module for '" +
                found.hardwareModel + "': module 0, empty texts");
    if (m_options.hasDetail) module.setDetail(m_options.detail);
    if (m_options.hasModuleId) module.setModuleId(m_options.moduleId);
    return module;
}

// The table's keys are the catalog's, in the style's order, which is the
// tables' order.
void Device::readTableKeys() {
    sensorctl::DeviceCatalog catalog;
    std::string error;
    if (!readDeviceCatalog(m_controller, catalog, error)) logLine("the UI style gives no controls: " + error);
    m_controls = catalog.controls;
    m_tableKeys.clear();
    m_keys.clear();
    for (const sensorctl::Control& c : m_controls) {
        m_tableKeys.push_back(c.key);
        if (std::find(m_keys.begin(), m_keys.end(), c.key) == m_keys.end()) m_keys.push_back(c.key);
    }
}

// Called with the catalog's lock held.
bool Device::rebuildCatalog(std::string& error) {
    m_bValuesMoved.store(false);
    m_bStyleMoved.store(false);
    m_bCatalogBuilt = readDeviceCatalog(m_controller, m_catalog, m_strCatalogError);
    error = m_strCatalogError;
    return m_bCatalogBuilt;
}

bool Device::catalog(sensorctl::DeviceCatalog& out, std::string& error) {
    std::lock_guard<std::mutex> lock(m_catalogMutex);
    bool stale =
        !m_bCatalogBuilt || m_bValuesMoved.load() || m_bStyleMoved.load() || m_catalog.scheme != currentScheme();
    if (stale && !rebuildCatalog(error)) return false;
    out = m_catalog;
    return true;
}

bool Device::styleControls(std::vector<sensorctl::Control>& out, std::string& error) {
    std::lock_guard<std::mutex> lock(m_catalogMutex);
    if ((!m_bCatalogBuilt || m_bStyleMoved.load()) && !rebuildCatalog(error)) return false;
    out = m_catalog.controls;
    return true;
}

void Device::catalogChanged(bool styleToo) {
    m_bValuesMoved.store(true);
    if (styleToo) m_bStyleMoved.store(true);
}

const sensorctl::Control* Device::control(u32 key) const { return sensorctl::findControl(m_controls, key); }

std::string Device::label(u32 key) const {
    const sensorctl::Control* c = control(key);
    std::string name = c != nullptr && !c->label.empty() ? c->label : "key";
    return name + " (" + std::to_string(key) + ")";
}

bool Device::open(std::string& error) {
    if (m_bOpen) return true;
    if (!prepareRoot(error)) return false;
    m_controller.setVideoStreamModule(&m_video);
    m_controller.init(moduleConfiguration());
    m_bOpen = true;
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

void Device::unsavedIn(int scheme, std::vector<Unsaved>& out) {
    std::vector<KeyVal> table;
    for (u32 key : m_tableKeys) {
        int value = 0;
        if (rowValue(scheme, key, value)) table.push_back(KeyVal{key, value});
    }
    std::string bytes, fault;
    std::vector<KeyVal> records;
    bool sound = sensorctl::readFileBytes(sensorctl::schemeFilePath(scheme), bytes, fault) &&
                 sensorctl::readSchemeRecords(bytes, table, records, fault);
    std::vector<u32> seen;
    for (size_t i = 0; i < table.size(); ++i) {
        const KeyVal& kv = table[i];
        if (std::find(seen.begin(), seen.end(), kv.key) != seen.end()) continue;
        bool known = i < records.size() && records[i].key == kv.key;
        if (sound && records[i].value == kv.value) continue;
        seen.push_back(kv.key);
        out.push_back(Unsaved{scheme, kv.key, kv.value, known, known ? records[i].value : 0});
    }
}

std::vector<Unsaved> Device::unsaved() {
    std::vector<Unsaved> out;
    for (int scheme = 0; scheme < schemeSum(); ++scheme) unsavedIn(scheme, out);
    return out;
}

std::vector<u32> Device::unsavedKeys(int scheme) {
    std::vector<Unsaved> found;
    if (scheme >= 0 && scheme < schemeSum()) unsavedIn(scheme, found);
    std::vector<u32> out;
    for (const Unsaved& u : found) out.push_back(u.key);
    return out;
}

}  // namespace sensord

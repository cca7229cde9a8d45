/*
 * Runs the controller on a device folder and answers questions about its schemes, controls and
 * stored files. open() prepares the folder, starts the controller and gathers the facts and table
 * keys that the other methods rely on. Changes run inside a ChangeScope, which takes the change
 * lock and moves a generation number; the catalog cache compares that number to tell whether its
 * copy still holds. Unsaved values are found by comparing the controller's rows with the scheme
 * files.
 */
#include "Device.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "ControlCatalog.h"
#include "DeviceFolder.h"
#include "HostHooks.h"
#include "Journal.h"
#include "Log.h"
#include "SchemeFile.h"

namespace sensord {

namespace {

const char kDefaultFolder[] = "./sensord-device";

}  // namespace

Device::Device(const Options& options) : m_options(options), m_video(options.frameRates), m_ops(*this) {}

Device::~Device() { close(); }

bool Device::prepareRoot(std::string& error) {
    sensorops::DeviceFolder folder;
    sensorops::FolderFault fault;
    std::string sample = m_options.sampleTree.empty() ? SENSORD_SAMPLE_TREE : m_options.sampleTree;
    if (!sensorops::openDeviceFolder(m_options.root, m_options.create, kDefaultFolder, sample, "--sample", folder,
                                     fault)) {
        error = fault.where.empty() ? fault.message : fault.where + ": " + fault.message;
        return false;
    }
    if (folder.created) logLine("made the device folder " + folder.given + " from " + sample);
    m_strRoot = folder.root;
    return true;
}

// The table's keys are the catalog's, in the style's order, which is the
// tables' order.
void Device::readTableKeys() {
    // A style that cannot be read is only logged, so open() still succeeds, with whatever controls
    // the catalog holds.
    sensorops::DeviceCatalog catalog;
    std::string error;
    if (!readDeviceCatalog(m_controller, m_facts.schemeSum, catalog, error))
        logLine("the UI style gives no controls: " + error);
    m_controls = catalog.controls;
    m_tableKeys.clear();
    m_keys.clear();
    for (const sensorops::Control& c : m_controls) {
        // m_tableKeys keeps repeated keys because scheme records are matched by position; m_keys
        // holds each key once. Controls 5, 7, 5 give 5, 7, 5 in the first and 5, 7 in the second.
        m_tableKeys.push_back(c.key);
        if (std::find(m_keys.begin(), m_keys.end(), c.key) == m_keys.end()) m_keys.push_back(c.key);
    }
}

bool Device::catalog(sensorops::DeviceCatalog& out, std::string& error) { return readCatalog(out, error); }

int NotifiedVideo::notifyParam(int key, int value) const {
    // The base class handles the value first, so the listener runs after it; the result is the
    // base's alone.
    int result = sensorops::SimVideoModule::notifyParam(key, value);
    if (m_listener) m_listener();
    return result;
}

// The generation moves at both ends of a change, say from 8 to 9 and then to 10. A read that
// overlaps the change therefore sees either a nonzero count or a different number at its end.
void Device::changeBegins() {
    ++m_nChanging;
    ++m_nGeneration;
}

void Device::changeEnds() {
    ++m_nGeneration;
    --m_nChanging;
}

// The lock comes first, so a change still waiting for it does not count as running. A thread must
// not open a second scope inside its first: a store blocks on itself, and a nested change can
// block behind a waiting store that waits for the outer one.
ChangeScope::ChangeScope(Device& device, bool stores) : m_device(device), m_bStores(stores) {
    if (stores)
        device.changeLock().lock();
    else
        device.changeLock().lock_shared();
    device.changeBegins();
}

ChangeScope::~ChangeScope() {
    // The change is marked as ended while the lock is still held, so a store that was waiting
    // starts with this change already off the count.
    m_device.changeEnds();
    if (m_bStores)
        m_device.changeLock().unlock();
    else
        m_device.changeLock().unlock_shared();
}

// A catalog built while a change runs, or while the generation moved, is
// handed out but not kept: it may hold half of the change. Where only
// values or files moved, the kept catalog's values are read again instead
// of building it anew from the style.
bool Device::readCatalog(sensorops::DeviceCatalog& out, std::string& error) {
    std::lock_guard<std::mutex> lock(m_catalogMutex);
    // The generation is read before anything else, so that a change starting at any later point
    // shows up in the comparison at the end.
    unsigned long generation = m_nGeneration.load();
    bool quiet = m_nChanging.load() == 0;
    bool styleCurrent = m_bCatalogKept && !m_bCatalogStyleMoved.load() && m_catalog.scheme == currentScheme();
    if (quiet && styleCurrent && m_nCatalogGeneration == generation) {
        out = m_catalog;
        return true;
    }
    if (styleCurrent) {
        out = m_catalog;
        sensorops::refreshCatalogValues(m_controller, out);
    } else {
        // The flag is cleared before the style is read, so a style change during the read raises
        // it again and is not lost. If the read fails or its result cannot be kept, the flag is
        // put back for the next call.
        bool moved = m_bCatalogStyleMoved.exchange(false);
        if (!sensorops::readDeviceCatalog(m_controller, m_facts.schemeSum, out, error)) {
            if (moved) m_bCatalogStyleMoved.store(true);
            return false;
        }
        if (!(quiet && m_nChanging.load() == 0 && m_nGeneration.load() == generation) && moved)
            m_bCatalogStyleMoved.store(true);
    }
    // Checked again after reading: if the generation was 8 at the start and is 9 now, the caller
    // still gets out, but m_catalog and its number stay as they were.
    if (quiet && m_nChanging.load() == 0 && m_nGeneration.load() == generation) {
        m_catalog = out;
        m_nCatalogGeneration = generation;
        m_bCatalogKept = true;
    }
    return true;
}

// The list is shared and constant, so a caller can go on using the one it holds after a rebuild
// replaces it here. A failed read drops the kept list, which makes the next call try again even
// though the flag is already cleared.
std::shared_ptr<const std::vector<sensorops::Control>> Device::styleControls(std::string& error) {
    std::lock_guard<std::mutex> lock(m_catalogMutex);
    if (!m_styleControls || m_bStyleMoved.exchange(false)) {
        sensorops::DeviceCatalog catalog;
        if (!sensorops::readDeviceCatalog(m_controller, m_facts.schemeSum, catalog, error)) {
            m_styleControls.reset();
            return nullptr;
        }
        m_styleControls = std::make_shared<const std::vector<sensorops::Control>>(std::move(catalog.controls));
    }
    return m_styleControls;
}

void Device::catalogChanged(bool styleToo) {
    // Each cache clears its own flag, hence two. They go up before the generation moves, so a
    // reader that loads the new generation also sees that the style moved and does not merely
    // refresh values.
    if (styleToo) {
        m_bStyleMoved.store(true);
        m_bCatalogStyleMoved.store(true);
    }
    ++m_nGeneration;
}

const sensorops::Control* Device::control(u32 key) const { return sensorops::findControl(m_controls, key); }

// A key with no control, or whose control has an empty label, reads "key (12)".
std::string Device::label(u32 key) const {
    const sensorops::Control* c = control(key);
    std::string name = c != nullptr && !c->label.empty() ? c->label : "key";
    return name + " (" + std::to_string(key) + ")";
}

bool Device::open(std::string& error) {
    if (m_bOpen) return true;
    if (!prepareRoot(error)) return false;
    m_controller.setVideoStreamModule(&m_video);
    std::string remark;
    ModuleConfigure module = sensorops::deviceModule(m_options.hasDetail, m_options.detail, m_options.hasModuleId,
                                                     m_options.moduleId, remark);
    if (!remark.empty()) logLine(remark);
    // The order below matters: readTableKeys() needs the scheme count from m_facts, and
    // findDamagedSchemes() needs the table keys.
    m_controller.init(module);
    m_facts = sensorops::readSystemFacts();
    m_bOpen = true;
    readTableKeys();
    findDamagedSchemes();
    return true;
}

void Device::close() {
    // Makes a repeated close, such as the destructor's after an explicit one, do nothing, and
    // keeps uinit() from running without an init().
    if (!m_bOpen) return;
    m_controller.uinit();
    m_bOpen = false;
}

void Device::libraryCalls(unsigned long& calls, unsigned long& refusals, int& lastRefusal) {
    threadLibraryCalls(calls, refusals, lastRefusal);
}

void Device::lensMoved(const sensorops::Lens& lens) {
    if (m_lensListener) m_lensListener(lens);
}

bool Device::readControls(const std::vector<u32>& keys, std::vector<sensorops::Control>& controls, std::string& error) {
    sensorops::DeviceCatalog catalog;
    if (!readCatalog(catalog, error)) return false;
    controls.clear();
    // The result follows the catalog's order, not that of keys, and a key the catalog lacks is
    // left out without an error.
    for (const sensorops::Control& c : catalog.controls)
        if (std::find(keys.begin(), keys.end(), c.key) != keys.end()) controls.push_back(c);
    return true;
}

bool Device::fileDamaged(int scheme) {
    // Answers from the list findDamagedSchemes() made; the file is not read again.
    return std::find(m_damagedSchemes.begin(), m_damagedSchemes.end(), scheme) != m_damagedSchemes.end();
}

// The user schemes whose files init found unsound.
void Device::findDamagedSchemes() {
    m_damagedSchemes.clear();
    std::vector<KeyVal> table;
    for (u32 key : m_tableKeys) {
        int value = 0;
        // Row schemeSum() lies just past the user schemes: with 4 of them, numbered 0 to 3, it is
        // row 4. Its keys give the order against which each file's records are read.
        if (rowValue(schemeSum(), key, value)) table.push_back(KeyVal{key, value});
    }
    for (int scheme = 0; scheme < schemeSum(); ++scheme) {
        std::string bytes, fault;
        std::vector<KeyVal> records;
        bool older = false;
        if (sensorops::readFileBytes(sensorops::schemeFilePath(scheme), bytes, fault) &&
            sensorops::readSchemeRecords(bytes, table, records, fault, &older)) {
            if (older)
                logLine("scheme " + std::to_string(scheme) + "'s file " + sensorops::schemeFilePath(scheme) + " " +
                        sensorops::kOlderOrderNote);
            continue;
        }
        m_damagedSchemes.push_back(scheme);
        logLine("scheme " + std::to_string(scheme) + "'s file " + sensorops::schemeFilePath(scheme) + " is damaged (" +
                fault + ")");
    }
}

int Device::schemeSum() const { return m_facts.schemeSum; }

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
    // A negative row is refused before the cast would turn it into a huge index. On failure value
    // is left untouched.
    if (row < 0 || m_controller.getKeyValFromCache(static_cast<u32>(row), key, v) == -1) return false;
    value = static_cast<int>(v);
    return true;
}

std::string Device::schemeFile(int scheme) const {
    char path[SNS_SCHEME_PATH_MAX];
    snsSchemeFilePath(scheme, path);
    return path;
}

// Row i of the table is compared with record i of the file. A live 50 against a stored 40 is
// reported with both values; if the file cannot be read, every key is reported, marked as not
// known and with 0 as its stored value.
void Device::unsavedIn(int scheme, std::vector<Unsaved>& out) {
    std::vector<KeyVal> table;
    for (u32 key : m_tableKeys) {
        int value = 0;
        if (rowValue(scheme, key, value)) table.push_back(KeyVal{key, value});
    }
    std::string bytes, fault;
    std::vector<KeyVal> records;
    bool sound = sensorops::readFileBytes(sensorops::schemeFilePath(scheme), bytes, fault) &&
                 sensorops::readSchemeRecords(bytes, table, records, fault);
    std::vector<u32> seen;
    for (size_t i = 0; i < table.size(); ++i) {
        const KeyVal& kv = table[i];
        // A repeated key is reported once, by its first row that differs.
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

// Only that scheme's file is read.
std::vector<u32> Device::unsavedKeys(int scheme) {
    std::vector<Unsaved> found;
    // A scheme out of range gives an empty list, the same answer as one with nothing unsaved.
    if (scheme >= 0 && scheme < schemeSum()) unsavedIn(scheme, found);
    std::vector<u32> out;
    for (const Unsaved& u : found) out.push_back(u.key);
    return out;
}

}  // namespace sensord

/*
 * Reads a controller's style, current table and scheme file and joins them into a catalog.
 * readDeviceCatalog settles the scheme first, then lets buildCatalog call back into readValues
 * once the style's keys are known. refreshCatalogValues runs the same readValues over the keys of
 * controls already built and works out the dependent fields again. readTableKeys stands apart and
 * finds the table's order without the style.
 */
#include "DeviceCatalog.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "ControlRules.h"
#include "DeviceRoot.h"
#include "DynamicCommands.h"
#include "KeyNames.h"
#include "SchemeFile.h"

namespace sensorops {

namespace {

// The current table in the style's order, as far as the controller holds it.
std::vector<KeyVal> currentTable(ISensorController& ctl, int scheme, const std::vector<u32>& keys) {
    // A key for which the controller answers -1 is left out, so the table can be shorter than keys
    // but keeps their order.
    std::vector<KeyVal> table;
    for (u32 key : keys) {
        u32 value = 0;
        if (ctl.getKeyValFromCache(static_cast<u32>(scheme), key, value) != -1)
            table.push_back(KeyVal{key, static_cast<int32_t>(value)});
    }
    return table;
}

// The pointer leads into the table passed in and holds only while that table is alive and
// unchanged.
const KeyVal* findRecord(const std::vector<KeyVal>& table, u32 key) {
    for (const KeyVal& kv : table)
        if (kv.key == key) return &kv;
    return nullptr;
}

}  // namespace

std::string schemeFilePath(int scheme) {
    char path[SNS_SCHEME_PATH_MAX];
    snsSchemeFilePath(scheme, path);
    return DeviceRoot::hostPath(path);
}

bool readFileBytes(const std::string& path, std::string& bytes, std::string& error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = strerror(errno);
        return false;
    }
    bytes.clear();
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) bytes.append(buf, n);
    bool ok = !ferror(f);
    // The reason is taken before fclose, which may change errno. After a failed read, bytes still
    // holds what came before the failure.
    if (!ok) error = strerror(errno);
    fclose(f);
    return ok;
}

namespace {

// The current table for the keys, and the scheme's file's records.
void readValues(ISensorController& ctl, const std::vector<u32>& keys, DeviceCatalog& out, CatalogSource& s) {
    // The current table comes first because the scheme file's records are checked against its keys
    // and order. With the factory table or a negative scheme the function ends here, and hasStored
    // stays false.
    s.current = currentTable(ctl, out.scheme, keys);
    if (out.factory || out.scheme < 0) return;
    out.schemeFile = schemeFilePath(out.scheme);
    std::string bytes, why;
    if (!readFileBytes(out.schemeFile, bytes, why))
        out.fileFault = "cannot be read: " + why;
    else if (!readSchemeRecords(bytes, s.current, s.stored, why))
        out.fileFault = why;
    // Any fault withholds the stored values, even if some records were read. This needs fileFault
    // to be empty on entry, which both callers see to.
    s.hasStored = out.fileFault.empty();
}

}  // namespace

bool readDeviceCatalog(ISensorController& ctl, int schemeSum, DeviceCatalog& out, std::string& error) {
    out = DeviceCatalog();
    CatalogSource source;
    source.style = ctl.getUIStyleFile();
    source.dynamicCommands = queryDynamicCommands();
    // scheme and factory must be set before buildCatalog runs, because readValues, called from
    // within it, decides by them whether there is a file to read.
    ctl.getParamScheme(out.scheme);
    out.factory = out.scheme == schemeSum;
    // The first walk gives the keys; the values are read for them.
    auto values = [&](const std::vector<u32>& keys, CatalogSource& s) { readValues(ctl, keys, out, s); };
    return buildCatalog(source, values, out.controls, error);
}

bool readControls(ISensorController& ctl, const std::vector<u32>& keys, std::vector<Control>& out, std::string& error) {
    return buildControls(ctl.getUIStyleFile(), keys, out, error);
}

// The controller's answer is used as the key's position in the factory row. If keys turn up at 0,
// 1 and 3, entries becomes 4, position 2 was never found and the result is false. A position at or
// beyond the number of mapped keys also fails, since the map cannot fill a row that long. On
// failure keys is left empty, and a row where no key is found counts as failure.
bool readTableKeys(ISensorController& ctl, int schemeSum, std::vector<u32>& keys) {
    const std::vector<u32> mapped = mapKeys();
    // Position by position; a position past the map's count is a gap.
    std::vector<u32> at(mapped.size(), 0);
    std::vector<char> found(mapped.size(), 0);
    size_t entries = 0;
    keys.clear();
    for (u32 key : mapped) {
        u32 value = 0;
        int index = ctl.getKeyValFromCache(static_cast<u32>(schemeSum), key, value);
        if (index < 0) continue;
        size_t i = static_cast<size_t>(index);
        if (i >= at.size()) return false;
        at[i] = key;
        found[i] = 1;
        if (i + 1 > entries) entries = i + 1;
    }
    for (size_t i = 0; i < entries; ++i)
        if (!found[i]) return false;
    at.resize(entries);
    keys.swap(at);
    return !keys.empty();
}

// Takes scheme and factory from the catalog as they stand, so a change of scheme calls for
// readDeviceCatalog instead.
void refreshCatalogValues(ISensorController& ctl, DeviceCatalog& catalog) {
    std::vector<u32> keys;
    for (const Control& c : catalog.controls) keys.push_back(c.key);
    CatalogSource source;
    catalog.schemeFile.clear();
    catalog.fileFault.clear();
    readValues(ctl, keys, catalog, source);
    for (Control& c : catalog.controls) {
        const KeyVal* kv = findRecord(source.current, c.key);
        c.hasValue = kv != nullptr;
        c.value = kv != nullptr ? kv->value : 0;
        kv = source.hasStored ? findRecord(source.stored, c.key) : nullptr;
        c.hasStored = kv != nullptr;
        c.stored = kv != nullptr ? kv->value : 0;
        // Needs both values: 75 against a stored 50 is unsaved, while a control without a stored
        // value is not marked.
        c.unsaved = c.hasValue && c.hasStored && c.value != c.stored;
        c.outOfRange = c.hasValue && !valueAllowed(c, c.value);
        c.inactive.clear();
    }
    // Runs after the loop because a control's reason depends on the values of other controls,
    // which must all be fresh by then.
    markInactive(catalog.controls);
}

}  // namespace sensorops

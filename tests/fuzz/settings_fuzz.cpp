// sensorctl import's reading of a settings backup, a file from outside:
// the whole check against the sample device's controls.
//
// Input: the settings text itself. Read, it is refused with a reason, or
// every scheme's table it gives is one the check of a single table takes,
// in table order, and its text reads back to the same tables.
//
// Dictionary: settings.dict
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "ControllerAccess.h"
#include "DeviceCatalog.h"
#include "FuzzSupport.h"
#include "LocalOperations.h"
#include "SettingsFile.h"

namespace {

using namespace sensorops;

struct Device {
    std::vector<Control> controls;  // the table's, in table order
    int schemeSum = 0;
};

// The sample device's controls and scheme count, read once.
const Device& sampleDevice() {
    static const Device* device = [] {
        fuzz::sampleDeviceRoot();
        fuzz::resetSimulator();
        Device* d = new Device;
        ISensorController c;
        if (!c.init(fuzz::sampleModule())) abort();
        ISensorControllerTestAccess::thread(c)->stop();
        d->schemeSum = readSystemFacts().schemeSum;
        DeviceCatalog catalog;
        std::string error;
        if (!readDeviceCatalog(c, d->schemeSum, catalog, error)) {
            fprintf(stderr, "catalog: %s\n", error.c_str());
            abort();
        }
        const KeyVal* row = ISensorControllerTestAccess::row(c, 0);
        for (u32 i = 0; i < ISensorControllerTestAccess::keyValSum(c); ++i) {
            const Control* control = findControl(catalog.controls, row[i].key);
            if (control == nullptr) abort();
            d->controls.push_back(*control);
        }
        c.uinit();
        return d;
    }();
    return *device;
}

void fail(const char* what, const std::string& detail) {
    fprintf(stderr, "%s: %s\n", what, detail.c_str());
    abort();
}

}  // namespace

SNS_FUZZ_TARGET(settings) {
    const Device& device = sampleDevice();
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::vector<KeyVal>> schemes;
    Outcome o = readSettingsText(text, device.controls, device.schemeSum, schemes);
    if (!o.ok()) {
        if (o.reason.empty()) fail("a refusal without a reason", text);
        return 0;
    }
    if (static_cast<int>(schemes.size()) != device.schemeSum) fail("another scheme count", text);
    for (size_t s = 0; s < schemes.size(); ++s) {
        if (schemes[s].size() != device.controls.size()) fail("a table of another size", text);
        for (size_t i = 0; i < schemes[s].size(); ++i)
            if (schemes[s][i].key != device.controls[i].key) fail("a table out of order", text);
        Outcome one = checkSchemeTable(static_cast<int>(s), schemes[s], device.controls);
        if (!one.ok()) fail("a table the single check refuses", one.reason);
    }
    std::vector<std::vector<KeyVal>> again;
    Outcome back = readSettingsText(settingsText(schemes), device.controls, device.schemeSum, again);
    if (!back.ok()) fail("its own text refused", back.reason);
    for (size_t s = 0; s < schemes.size(); ++s)
        for (size_t i = 0; i < schemes[s].size(); ++i)
            if (again[s][i].value != schemes[s][i].value) fail("its own text reads otherwise", text);
    return 0;
}

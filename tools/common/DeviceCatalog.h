// The catalog of a running controller: its dynamic UI style, the current
// scheme's table and that scheme's file, read through the controller's
// public calls and the device's files. Read only: nothing is corrected,
// applied or written.
#ifndef SENSOR_TOOLS_DEVICECATALOG_H
#define SENSOR_TOOLS_DEVICECATALOG_H

#include <string>
#include <vector>

#include "ControlCatalog.h"
#include "ISensorController.h"

namespace sensorops {

struct DeviceCatalog {
    std::vector<Control> controls;
    int scheme = -1;         // the current scheme
    bool factory = false;    // the factory table is current: it has no file
    std::string schemeFile;  // host path of the current scheme's file ("" for the factory table)
    std::string fileFault;   // why the file gives no stored values ("" when it does or has none)
};

// Host path of scheme N's file.
std::string schemeFilePath(int scheme);

// Reads a whole file; false (and error with the system's reason) when it cannot.
bool readFileBytes(const std::string& path, std::string& bytes, std::string& error);

// Builds the catalog of the controller (after init). False, with error
// set, when the style does not parse.
// schemeSum names the factory table's row.
bool readDeviceCatalog(ISensorController& ctl, int schemeSum, DeviceCatalog& out, std::string& error);

// The controls of the keys only (buildControls), from the controller's
// style: what a check of values needs. False, with error set, when the
// style does not parse.
bool readControls(ISensorController& ctl, const std::vector<u32>& keys, std::vector<Control>& out, std::string& error);

// The factory table's keys in table order, read key by key from the
// controller without the style: each key of the key-command map at the
// position the factory row gives it. False when the keys found leave a
// gap (the row holds an entry that the map does not name): the catalog
// then gives them.
bool readTableKeys(ISensorController& ctl, int schemeSum, std::vector<u32>& keys);

// A catalog read again where only values or the scheme's file may have
// moved (its scheme and style still current): the values, the stored
// values and what follows from them (unsaved, out of range, inactive), as
// readDeviceCatalog gives them, without building the controls anew.
void refreshCatalogValues(ISensorController& ctl, DeviceCatalog& catalog);

}  // namespace sensorops

#endif

// The library's parameters as ONVIF imaging settings: one table from each
// settings field to its key and conversion, and what is read, offered and
// set through it. Ranges and choices are the dynamic style's at the
// moment of the call.
#ifndef SENSORD_ONVIF_IMAGINGMAP_H
#define SENSORD_ONVIF_IMAGINGMAP_H

#include <libxml/tree.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ControlCatalog.h"
#include "Soap.h"

namespace onvif {

enum class Conversion {
    Number,   // the key's value as is, its slider range
    Level,    // the slider's range as 0 to 1
    Metres,   // a value in cm as metres
    Shutter,  // a shutter menu ("1/60") as an exposure time in microseconds
    Mode,     // menu entries grouped under ONVIF mode names
};

// An ONVIF mode and the menu values it stands for. A value that ONVIF
// lacks is in the group of its nearest mode; a Set of that mode keeps it.
// The first value is the one a Set chooses otherwise.
struct ModeGroup {
    const char* name;
    std::vector<int> values;
};

struct Mapping {
    const char* setting;  // path below ImagingSettings20
    const char* option;   // path below ImagingOptions20
    u32 key;
    Conversion conversion;
    std::vector<ModeGroup> modes;
    bool needsWdr;      // only where the library offers WDR
    bool libraryFocus;  // read through the library's focus mode, not the table
};

const std::vector<Mapping>& imagingMap();

// What the table does not hold.
struct ImagingState {
    bool wdrOffered = true;
    bool hasFocusMode = false;
    int focusMode = 0;
};

// The content of GetImagingSettingsResponse/ImagingSettings and of
// GetOptionsResponse/ImagingOptions, in schema order.
std::string imagingSettingsXml(const std::vector<sensorops::Control>& controls, const ImagingState& state);
std::string imagingOptionsXml(const std::vector<sensorops::Control>& controls, const ImagingState& state);

// The values that a SetImagingSettings' ImagingSettings asks for, each
// checked against the style: false with the fault when any is refused.
// current reads a key's value now (a mode kept on a Set of its group);
// without it the controls' values are taken.
typedef std::function<bool(u32 key, int& value)> CurrentValue;
bool readImagingSettings(xmlNodePtr settings, const std::vector<sensorops::Control>& controls,
                         const ImagingState& state, std::vector<std::pair<u32, int>>& values, Fault& fault,
                         const CurrentValue& current = CurrentValue());

// A float as a SOAP client writes it ("1.5", "-2", "1e3"), in the C locale.
bool parseFloat(const std::string& text, double& out);

}  // namespace onvif

#endif

#include "SensordCamera.h"

#include <libxml/parser.h>
#include <stdlib.h>

#include <fstream>

#include "Device.h"
#include "DeviceFolder.h"
#include "ISensorController.h"
#include "Monitor.h"
#include "Operations.h"
#include "Options.h"

namespace onvif {

namespace {

const u32 kFocusModeKey = 1536;
const u32 kFocusNearKey = 1553;
const char kMachineInfo[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";

// Whether an element of the style carries this id: the buttons of a
// motorised lens are not parameters, so the catalog does not list them.
bool styleHasId(xmlNodePtr node, u32 id) {
    for (xmlNodePtr c = node; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        xmlChar* v = xmlGetProp(c, BAD_CAST "id");
        bool match = v != nullptr && static_cast<u32>(atoi(reinterpret_cast<const char*>(v))) == id;
        xmlFree(v);
        if (match || styleHasId(c->children, id)) return true;
    }
    return false;
}

std::string field(const std::string& text, const std::string& name) {
    size_t at = text.find("(" + name + "=");
    if (at == std::string::npos) return "";
    size_t start = at + name.size() + 2;
    size_t end = text.find(')', start);
    return end == std::string::npos ? "" : text.substr(start, end - start);
}

// Through the tools' operations layer, as the JSON API goes: the same
// reads, the same refusals (also those the library's handlers mask).
class SensordCamera : public Camera {
public:
    SensordCamera(sensord::Device& device, sensord::Monitor& monitor, const sensord::Options& options)
        : m_device(device), m_ops(device.operations()), m_monitor(monitor), m_frameRates(options.frameRates) {}

    bool controls(std::vector<sensorops::Control>& out, std::string& error) override {
        sensorops::DeviceCatalog catalog;
        sensorops::Outcome o = m_ops.catalog(catalog);
        if (!o.ok()) {
            error = o.reason;
            return false;
        }
        out = catalog.controls;
        return true;
    }

    int setValue(u32 key, int value) override {
        // A focus step leaves the library in manual focus without the
        // table knowing; the cache would skip the value that brings it back.
        int library = 0, held = 0;
        bool uncached = key == kFocusModeKey && focusMode(library) && library != value &&
                        m_device.rowValue(m_device.currentScheme(), key, held) && held == value;
        sensorops::Applied applied;
        sensorops::Outcome o = m_ops.set(key, value, !uncached, applied);
        if (o.ok()) return 0;
        return o.code != 0 ? o.code : -1;
    }

    // Not in the operations: the mode the library holds, not the table's.
    bool focusMode(int& mode) override { return m_device.controller().getFocusMode(mode); }
    bool wdrOffered() override { return g_bShowWDRFalg.load(); }

    bool motorisedLens() override {
        std::string style;
        if (!m_ops.style(style).ok()) return false;
        xmlDoc* doc = xmlReadMemory(style.data(), static_cast<int>(style.size()), "style.xml", nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (doc == nullptr) return false;
        bool found = styleHasId(xmlDocGetRootElement(doc), kFocusNearKey);
        xmlFreeDoc(doc);
        return found;
    }

    bool focusPosition(int& position) override {
        sensorops::Lens lens;
        if (!m_ops.lens(sensorops::Axis::Focus, lens).ok() || !lens.focusKnown) return false;
        position = lens.focus;
        return true;
    }
    bool setFocusPosition(int position) override {
        sensorops::Lens lens;
        return m_ops.lensMove(sensorops::Axis::Focus, position, lens).ok();
    }
    bool focusStep(bool far) override {
        sensorops::Lens lens;
        return m_ops.lensStep(far ? "focus-far" : "focus-near", lens).ok();
    }

    CameraInfo info() override {
        CameraInfo info;
        sensorops::DeviceModule module = sensorops::readDeviceModule();
        info.model = module.hardwareModel.empty() ? "camera" : module.hardwareModel;
        info.hardwareId = module.hardwareCode;
        std::string resolution = field(module.module.getParameters(), "resolution");
        int w = 0, h = 0;
        if (sscanf(resolution.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
            info.width = w;
            info.height = h;
        }
        std::ifstream in(m_device.root() + kMachineInfo);
        std::string line;
        while (std::getline(in, line))
            if (line.compare(0, 13, "serialNumber=") == 0) info.serialNumber = line.substr(13);
        sensorops::Status status;
        info.firmware =
            m_ops.status(status).ok() && status.haveVersion && !status.version.empty() ? status.version : "unknown";
        info.frameRates = m_frameRates;
        return info;
    }

    void changed() override { m_monitor.poke(); }

private:
    sensord::Device& m_device;
    sensorops::Operations& m_ops;
    sensord::Monitor& m_monitor;
    std::vector<int> m_frameRates;
};

}  // namespace

std::unique_ptr<Camera> makeSensordCamera(sensord::Device& device, sensord::Monitor& monitor,
                                          const sensord::Options& options) {
    return std::unique_ptr<Camera>(new SensordCamera(device, monitor, options));
}

}  // namespace onvif

/*
 * Implements the camera behind the ONVIF services on top of the device, its operations layer and
 * the monitor. Most calls run an operation and reduce its outcome to a bool, a code or a reason
 * text. The focus mode, the day/night mode and the store check go to the controller directly, and
 * table values to the device. A change is wrapped in asChange by the caller, who reports it
 * afterwards through changed, which wakes the monitor.
 */
#include "SensordCamera.h"

#include <libxml/parser.h>
#include <stdlib.h>

#include <fstream>

#include "Device.h"
#include "DeviceFolder.h"
#include "ISensorController.h"
#include "LocalOperations.h"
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
    // Walks the siblings and, through the recursion, their children, depth first; a null node ends
    // it with false. xmlGetProp returns a copy, which is freed before the result is acted on.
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
    // Skips the name with its bracket and equals sign: "(resolution=1920x1080)" gives "1920x1080".
    // A missing name or closing bracket gives an empty text.
    size_t start = at + name.size() + 2;
    size_t end = text.find(')', start);
    return end == std::string::npos ? "" : text.substr(start, end - start);
}

// Through the tools' operations layer, as the JSON API goes: the same
// reads, the same refusals (also those the library's handlers mask).
class SensordCamera : public Camera {
public:
    // Keeps references to the device, its operations and the monitor, so all of them must outlive
    // this object.
    SensordCamera(sensord::Device& device, sensord::Monitor& monitor, const sensord::Options& options)
        : m_device(device),
          m_ops(device.operations()),
          m_monitor(monitor),
          m_frameRates(options.frameRates),
          m_bDiscoverable(options.discovery) {}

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

    std::shared_ptr<const std::vector<sensorops::Control>> styleControls(std::string& error) override {
        return m_device.styleControls(error);
    }

    // The value in the current scheme's row, which need not be what the library holds; see
    // focusMode.
    bool value(u32 key, int& value) override { return m_device.rowValue(m_device.currentScheme(), key, value); }

    int setValue(u32 key, int value) override {
        // A focus step leaves the library in manual focus without the
        // table knowing; the cache would skip the value that brings it back.
        int library = 0, held = 0;
        // True only if the library's mode differs from the wanted one while the table already
        // holds it. Say the table holds 2, a step left the library at 1, and 2 is asked for: the
        // cache would see no change. The order matters, as focusMode fills library before it is
        // compared.
        bool uncached = key == kFocusModeKey && focusMode(library) && library != value &&
                        m_device.rowValue(m_device.currentScheme(), key, held) && held == value;
        // The Imaging service has checked the value against the style's
        // controls already: not a second time against a catalog.
        sensorops::SetFlags flags;
        flags.cache = !uncached;
        flags.force = true;
        std::vector<sensorops::Applied> applied;
        sensorops::Outcome o = m_ops.set(std::vector<KeyVal>{KeyVal{key, value}}, flags, applied);
        if (o.ok()) return 0;
        // A refusal without a code becomes -1, because the caller takes 0 for success and would
        // otherwise not undo.
        return o.code != 0 ? o.code : -1;
    }

    // Not in the operations: the mode the library holds, not the table's.
    bool focusMode(int& mode) override { return m_device.controller().getFocusMode(mode); }
    bool wdrOffered() override { return g_bShowWDRFalg.load(); }

    bool motorisedLens() override {
        std::string style;
        if (!m_ops.style(style).ok()) return false;
        // Parsed without network access and without messages from the parser. A style that cannot
        // be read or parsed counts as having no motorised lens.
        xmlDoc* doc = xmlReadMemory(style.data(), static_cast<int>(style.size()), "style.xml", nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (doc == nullptr) return false;
        bool found = styleHasId(xmlDocGetRootElement(doc), kFocusNearKey);
        xmlFreeDoc(doc);
        return found;
    }

    bool focusPosition(int& position) override {
        sensorops::Lens lens;
        // position is written only when the operation succeeded and the lens knows its focus, so
        // on false the caller's value stands.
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
        // Both numbers must be read and be above zero; "1920" alone gives a count of 1, and the
        // default size in CameraInfo stays.
        if (sscanf(resolution.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
            info.width = w;
            info.height = h;
        }
        std::ifstream in(m_device.root() + kMachineInfo);
        std::string line;
        // 13 is the length of "serialNumber=". A missing file gives no lines and leaves the number
        // unset; if the key comes twice, the last one counts.
        while (std::getline(in, line))
            if (line.compare(0, 13, "serialNumber=") == 0) info.serialNumber = line.substr(13);
        sensorops::Status status;
        info.firmware =
            m_ops.status(status).ok() && status.haveVersion && !status.version.empty() ? status.version : "unknown";
        info.frameRates = m_frameRates;
        return info;
    }

    void changed() override { m_monitor.poke(); }

    bool state(CameraState& out) override {
        sensorops::Status status;
        if (!m_ops.status(status).ok()) return false;
        out.scheme = status.scheme;
        out.schemeSum = status.schemeSum;
        out.mode = status.mode;
        int dn = -1;
        // The mode is taken only when the call succeeds; otherwise -1 stands for unknown and the
        // state is still good.
        out.dayNight = m_device.controller().getDNMode(dn) ? dn : -1;
        return true;
    }

    bool presets(std::vector<Preset>& out, int& current, std::string& error) override {
        sensorops::Status status;
        sensorops::Outcome o = m_ops.status(status);
        if (!o.ok()) {
            error = o.reason;
            return false;
        }
        out.clear();
        // Runs one past the stored schemes, because the index equal to schemeSum is the factory
        // table: with 4 schemes, 0 to 3 are stored ones and 4 is the factory's.
        for (int i = 0; i <= status.schemeSum; ++i) {
            Preset p;
            p.scheme = i;
            p.factory = i == status.schemeSum;
            // The list of windows may be shorter than the schemes, so the index is tested first.
            // Without a known and enabled window the text stays empty.
            if (!p.factory && i < static_cast<int>(status.windows.size()) && status.windows[i].known &&
                status.windows[i].enabled)
                p.window = sensorops::spanText(status.windows[i]);
            out.push_back(p);
        }
        current = status.scheme;
        return true;
    }

    bool choosePreset(int scheme, std::string& error) override {
        int mode = -1, now = -1;
        // Mode 0 is set before the scheme, and if that is refused the scheme is not touched. The
        // reason returned is that of the step which failed.
        sensorops::Outcome o = m_ops.setMode(0, mode);
        if (o.ok()) o = m_ops.setScheme(scheme, now);
        if (!o.ok()) error = o.reason;
        return o.ok();
    }
    bool discoverable() override { return m_bDiscoverable; }

    void asChange(bool stores, const std::function<void()>& body) override {
        // The scope lasts as long as the body and ends also when the body throws, which is how the
        // Imaging service carries its faults out of a change.
        sensord::ChangeScope scope(m_device, stores);
        body();
    }

    // As the JSON API's flush refuses, before anything is applied.
    bool canStore(std::string& why) override {
        int scheme = m_device.currentScheme();
        // Stored schemes run from 0 to schemeSum - 1; schemeSum itself is the factory table, as in
        // presets.
        if (scheme < 0 || scheme >= m_device.schemeSum()) {
            why = "the factory table is current: it has no file, nothing stored";
            return false;
        }
        int code = m_device.controller().paramCheck();
        // Only a refusal about the window stops the change here. Other codes pass, and store
        // reports what the flush makes of them.
        if (sensorops::isWindowRefusal(code)) {
            sensorops::Window w = sensorops::appliedWindow(m_device.controller());
            why = "scheme " + std::to_string(scheme) + ": " + sensorops::windowRefusal(code, "the window") +
                  sensorops::windowAdvice(w) + "; nothing stored";
            return false;
        }
        return true;
    }

    bool store(std::string& why) override {
        sensorops::Stored stored;
        sensorops::Outcome o = m_ops.flush(stored);
        // The flush can succeed on the factory table with nothing written. That is turned into a
        // failure, or the client would believe its settings were kept.
        if (o.ok() && stored.factory) {
            why = "the factory table is current: it has no file, nothing stored";
            return false;
        }
        if (!o.ok()) why = o.reason;
        return o.ok();
    }

private:
    sensord::Device& m_device;
    sensorops::Operations& m_ops;
    sensord::Monitor& m_monitor;
    std::vector<int> m_frameRates;
    bool m_bDiscoverable;
};

}  // namespace

// The caller owns the camera, and must keep device and monitor alive longer than it; of the
// options, the values needed are copied.
std::unique_ptr<Camera> makeSensordCamera(sensord::Device& device, sensord::Monitor& monitor,
                                          const sensord::Options& options) {
    return std::unique_ptr<Camera>(new SensordCamera(device, monitor, options));
}

}  // namespace onvif

// What the ONVIF services need of the camera, and nothing of how sensord
// reaches its controller: the one adapter behind it can be pointed
// elsewhere without touching the services.
#ifndef SENSORD_ONVIF_CAMERA_H
#define SENSORD_ONVIF_CAMERA_H

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ControlCatalog.h"

namespace onvif {

struct CameraInfo {
    std::string model;
    std::string serialNumber;
    std::string firmware;
    std::string hardwareId;
    int width = 1920;
    int height = 1080;
    std::vector<int> frameRates;  // one per video stream
};

// A scheme as the Imaging service offers it: an imaging preset.
struct Preset {
    int scheme = -1;       // 0 to schemes - 1, or the factory table's index
    bool factory = false;  // the factory defaults
    std::string window;    // "HH:MM-HH:MM"; "" without one
};

// What the camera holds now, for the Event service's properties.
struct CameraState {
    int scheme = -1;
    int schemeSum = 0;
    int mode = -1;      // 0 manual, 1 automatic
    int dayNight = -1;  // 0 day, 1 night, -1 unknown
};

// The stream and snapshots the camera serves, as its encoder makes them.
struct StreamInfo {
    std::string rtspUri;      // RTP unicast over RTSP
    std::string snapshotUri;  // a JPEG made when asked
    int width = 0, height = 0, fps = 0;
    int bitrateKbps = 0, govLength = 0;
    int sessionTimeoutSeconds = 0;
};
// host: the Host header the client reached the services with.
typedef std::function<bool(const std::string& host, StreamInfo& out)> StreamSource;

class Camera {
public:
    virtual ~Camera() = default;

    // The stream for a client that reached the services as host; false
    // while none is served.
    bool stream(const std::string& host, StreamInfo& out) const { return m_stream && m_stream(host, out); }
    void setStreamSource(StreamSource source) { m_stream = std::move(source); }

    // The controls of the dynamic style now, with the current scheme's values.
    virtual bool controls(std::vector<sensorops::Control>& out, std::string& error) = 0;
    // The controls as the style describes them, to check values against;
    // their values may be older (value() reads one now). Null with the
    // reason in error.
    virtual std::shared_ptr<const std::vector<sensorops::Control>> styleControls(std::string& error) {
        auto list = std::make_shared<std::vector<sensorops::Control>>();
        if (!controls(*list, error)) return nullptr;
        return list;
    }
    // One value of the current scheme now; false when its table lacks the key.
    virtual bool value(u32 key, int& value) {
        std::vector<sensorops::Control> list;
        std::string error;
        const sensorops::Control* c = controls(list, error) ? sensorops::findControl(list, key) : nullptr;
        if (c == nullptr || !c->hasValue) return false;
        value = c->value;
        return true;
    }
    // Applies one value to the current scheme; 0, or the library's refusal.
    virtual int setValue(u32 key, int value) = 0;
    // The focus mode the library holds (a focus step changes it without
    // the table knowing).
    virtual bool focusMode(int& mode) = 0;
    // WDR is offered at the streams' frame rates.
    virtual bool wdrOffered() = 0;
    // The module has a motorised lens (its style offers focus steps).
    virtual bool motorisedLens() = 0;
    virtual bool focusPosition(int& position) = 0;
    virtual bool setFocusPosition(int position) = 0;
    // One focus step, far or near.
    virtual bool focusStep(bool far) = 0;
    virtual CameraInfo info() = 0;
    // Every scheme then the factory table, and the scheme current now (-1
    // for none). False with the reason.
    virtual bool presets(std::vector<Preset>& out, int& current, std::string& error) {
        (void)out;
        (void)current;
        error = "this camera has no schemes";
        return false;
    }
    // Manual mode, so that the sensor thread keeps it, then the scheme.
    // False with the reason.
    virtual bool choosePreset(int scheme, std::string& error) {
        (void)scheme;
        error = "this camera has no schemes";
        return false;
    }
    // The scheme, mode and day/night state now; false when unknown.
    virtual bool state(CameraState& out) {
        (void)out;
        return false;
    }
    // WS-Discovery answers for the camera (Hello, Bye, Probe and Resolve).
    virtual bool discoverable() { return false; }
    // Something was changed: the page and its event stream catch up.
    virtual void changed() = 0;

    // Runs body as one change of the camera's state, ordered with the
    // camera's other changes and stores: beside other changes, or alone
    // when it stores (so that the store's check sees only its own).
    virtual void asChange(bool stores, const std::function<void()>& body) {
        (void)stores;
        body();
    }
    // Whether the current scheme can be stored now; false with the reason
    // in why (checked before anything is applied).
    virtual bool canStore(std::string& why) {
        why = "this camera cannot store its settings";
        return false;
    }
    // Stores the current scheme; false with the reason in why.
    virtual bool store(std::string& why) {
        why = "this camera cannot store its settings";
        return false;
    }

private:
    StreamSource m_stream;
};

}  // namespace onvif

#endif

// What the ONVIF services need of the camera, and nothing of how sensord
// reaches its controller: the one adapter behind it can be pointed
// elsewhere without touching the services.
#ifndef SENSORD_ONVIF_CAMERA_H
#define SENSORD_ONVIF_CAMERA_H

#include <string>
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

class Camera {
public:
    virtual ~Camera() = default;

    // The controls of the dynamic style now, with the current scheme's values.
    virtual bool controls(std::vector<sensorops::Control>& out, std::string& error) = 0;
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
    // Something was changed: the page and its event stream catch up.
    virtual void changed() = 0;
};

}  // namespace onvif

#endif

// The ONVIF services' camera on sensord's device: the one place that
// knows how sensord reaches its controller.
#ifndef SENSORD_ONVIF_SENSORDCAMERA_H
#define SENSORD_ONVIF_SENSORDCAMERA_H

#include <memory>

#include "Camera.h"

namespace sensord {
class Device;
class Monitor;
struct Options;
}  // namespace sensord

namespace onvif {

std::unique_ptr<Camera> makeSensordCamera(sensord::Device& device, sensord::Monitor& monitor,
                                          const sensord::Options& options);

}  // namespace onvif

#endif

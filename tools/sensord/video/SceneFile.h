// sensord's scene: a photograph (PNG) as linear light for the simulated
// image pipeline, or the pipeline's drawn scene without one.
#ifndef SENSORD_VIDEO_SCENEFILE_H
#define SENSORD_VIDEO_SCENEFILE_H

#include <string>

#include "Frame.h"

namespace sensord {

// The photograph at path; false with the reason when it cannot be read.
bool readScene(const std::string& path, iapipe::LinearFrame& scene, std::string& error);

// The photograph at path, or (empty path, or unreadable: said in note) the
// drawn scene.
iapipe::LinearFrame sceneOrDrawn(const std::string& path, std::string& note);

}  // namespace sensord

#endif

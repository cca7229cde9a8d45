// The live picture: a small test scene drawn from what the simulated
// image-algorithm library holds (brightness, contrast, saturation,
// sharpness, mirror and flip, day/night, WDR, zoom), so that a value that
// never reached the library does not show in it. Encoded as PNG with
// libpng.
#ifndef SENSORD_PICTURE_H
#define SENSORD_PICTURE_H

#include <stdint.h>

#include <string>

#include <nlohmann/json.hpp>

namespace sensord {

// The values a picture is drawn from, as the library received them.
struct SceneValues {
    int32_t brightness = 50, contrast = 50, saturation = 50, sharpness = 50;
    int32_t mirror = 0;  // 1 horizontal, 2 vertical, 3 both
    int32_t dayNightMode = 0, dayNightState = 0;
    int32_t wdr = 0;
    int32_t zoom = 16384;  // the zoom motor position
    bool monochrome() const { return dayNightMode == 2 || (dayNightMode != 1 && dayNightState == 1); }
};

// Read from the simulator now.
SceneValues sceneValues();
nlohmann::json sceneToJson(const SceneValues& v);

// The scene as a PNG file's bytes; false when libpng fails.
bool renderScene(const SceneValues& v, std::string& png);

}  // namespace sensord

#endif

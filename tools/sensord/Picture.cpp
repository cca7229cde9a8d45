/*
 * Draws a small test picture from the values held by the simulated image library and encodes it as
 * PNG. sceneValues takes a snapshot, which renderScene draws and sceneToJson reports, so both can
 * speak of the same moment. Each pixel is mapped back through mirror, flip and zoom to a point of
 * a scene defined by formulas, then coloured by adjust. Sharpening needs the neighbours' finished
 * colours and so runs as a second pass.
 */
#include "Picture.h"

#include <math.h>
#include <string.h>

#include <png.h>

#include <algorithm>
#include <vector>

#include "SensorTypes.h"
#include "ia_ioctrl.h"
#include "iasim.h"

namespace sensord {

namespace {

const int kWidth = 192;
const int kHeight = 108;

// Channels run from 0 to 255 but stay fractional until the last step, so rounding does not add up.
struct Rgb {
    float r, g, b;
};

// The scene before any setting: sky, ground, a sun, a house whose door is
// off centre (so mirror and flip show), and a row of colour bars.
Rgb sceneAt(float x, float y) {
    // x and y run from 0 to 1 from the top left. The first shape that matches wins, so the order
    // below is the drawing order, front to back.
    const Rgb bars[] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                        {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};
    if (y > 0.86f) return bars[std::min(7, static_cast<int>(x * 8))];
    // The factor 0.32 is about (108/192) squared, which makes the sun round on the wide picture;
    // its radius is 0.06 of the width.
    float sunX = x - 0.78f, sunY = y - 0.2f;
    if (sunX * sunX + sunY * sunY * 0.32f < 0.0036f) return {255, 226, 120};
    bool houseBody = x > 0.18f && x < 0.46f && y > 0.42f && y < 0.78f;
    bool roof = y > 0.24f && y <= 0.42f && fabsf(x - 0.32f) < (y - 0.24f) * 0.9f;
    bool door = x > 0.22f && x < 0.28f && y > 0.58f && y < 0.78f;
    // Must come before the house, whose area contains the door.
    if (door) return {90, 50, 20};
    if (houseBody) return {200, 190, 170};
    if (roof) return {170, 40, 30};
    if (y > 0.78f) return {60 + 40 * x, 130, 50};
    return {110 + 60 * y, 160 + 50 * y, 235};
}

float clamp255(float v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Zoom ratio from the motor position, as a factor of 1 to 16.
float zoomFactor(int32_t position) {
    const float wide = 16384, tele = 31424;
    // Positions outside the range count as its nearest end, so the factor never falls below 1 and
    // the view stays inside the scene. Halfway, at 23904, t is 0.5 and the factor 1 + 15 * 0.25 =
    // 4.75.
    float t = (static_cast<float>(position) - wide) / (tele - wide);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return 1 + 15 * t * t;
}

Rgb adjust(Rgb c, const SceneValues& v) {
    // 200 is the fixed point: darker channels rise (0 to 40), brighter ones fall (255 to 244).
    if (v.wdr != 0) {  // shadows lifted, highlights held
        c.r = 40 + c.r * 0.8f;
        c.g = 40 + c.g * 0.8f;
        c.b = 40 + c.b * 0.8f;
    }
    float luma = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    // 50 keeps the colours, 0 leaves only the luma; monochrome overrides the setting.
    float sat = v.monochrome() ? 0 : v.saturation / 50.0f;
    c = {luma + (c.r - luma) * sat, luma + (c.g - luma) * sat, luma + (c.b - luma) * sat};
    float contrast = v.contrast / 50.0f, offset = (v.brightness - 50) * 2.4f;
    // Contrast turns about 128, then brightness shifts. With contrast 75 and brightness 60, a
    // channel of 200 gives 72 * 1.5 + 128 + 24 = 260, held at 255.
    c.r = clamp255((c.r - 128) * contrast + 128 + offset);
    c.g = clamp255((c.g - 128) * contrast + 128 + offset);
    c.b = clamp255((c.b - 128) * contrast + 128 + offset);
    return c;
}

}  // namespace

SceneValues sceneValues() {
    SceneValues v;
    v.brightness = iasim::value(KEY_BRIGHTNESS);
    v.contrast = iasim::value(KEY_CONTRAST);
    v.saturation = iasim::value(KEY_SATURATION);
    v.sharpness = iasim::value(KEY_SHARPNESS);
    v.mirror = iasim::value(KEY_MIRROR);
    // The mode outranks the state in monochrome(): 2 is monochrome, 1 is colour, and other modes
    // follow the state.
    v.dayNightMode = iasim::value(KEY_DN_MODE);
    v.dayNightState = iasim::value(IA_CMD_DN_STATE);
    v.wdr = iasim::value(KEY_WDR_MODE);
    v.zoom = iasim::value(KEY_MZ_POSITION);
    return v;
}

nlohmann::json sceneToJson(const SceneValues& v) {
    return nlohmann::json{{"brightness", v.brightness},
                          {"contrast", v.contrast},
                          {"saturation", v.saturation},
                          {"sharpness", v.sharpness},
                          {"mirror", v.mirror},
                          {"dayNightMode", v.dayNightMode},
                          {"dayNightState", v.dayNightState},
                          {"monochrome", v.monochrome()},
                          {"wdr", v.wdr},
                          {"zoom", v.zoom}};
}

bool renderScene(const SceneValues& v, std::string& png) {
    std::vector<Rgb> plain(kWidth * kHeight);
    float zoom = zoomFactor(v.zoom);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Mirror turns the picture left to right, flip upside down.
            int sx = (v.mirror & 1) ? kWidth - 1 - x : x;
            int sy = (v.mirror & 2) ? kHeight - 1 - y : y;
            // Samples at pixel centres and shrinks the distance from the middle by the zoom, so
            // the centre stays put.
            float fx = 0.5f + ((sx + 0.5f) / kWidth - 0.5f) / zoom;
            float fy = 0.5f + ((sy + 0.5f) / kHeight - 0.5f) / zoom;
            plain[y * kWidth + x] = adjust(sceneAt(fx, fy), v);
        }
    }
    // Sharpness: the picture minus its blur, by how far it is from 50.
    float amount = (v.sharpness - 50) / 25.0f;
    std::vector<unsigned char> pixels(kWidth * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb& c = plain[y * kWidth + x];
            Rgb blur = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Neighbours beyond the border repeat the edge pixel, so there are always nine
                    // samples to divide by.
                    const Rgb& n = plain[std::min(kHeight - 1, std::max(0, y + dy)) * kWidth +
                                         std::min(kWidth - 1, std::max(0, x + dx))];
                    blur = {blur.r + n.r / 9, blur.g + n.g / 9, blur.b + n.b / 9};
                }
            unsigned char* p = &pixels[(y * kWidth + x) * 3];
            // At sharpness 50 the amount is 0 and the pixel stays; at 25 it is -1 and the pixel
            // becomes its blur. The result can leave 0 to 255, so it is clamped before the cast.
            p[0] = static_cast<unsigned char>(clamp255(c.r + (c.r - blur.r) * amount));
            p[1] = static_cast<unsigned char>(clamp255(c.g + (c.g - blur.g) * amount));
            p[2] = static_cast<unsigned char>(clamp255(c.b + (c.b - blur.b) * amount));
        }
    }
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no buffer, libpng only reports the size needed; the second call writes the bytes, and
    // size then holds the real length.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return false;
    png.assign(size, '\0');
    if (!png_image_write_to_memory(&image, &png[0], &size, 0, pixels.data(), 0, nullptr)) return false;
    png.resize(size);
    return true;
}

}  // namespace sensord

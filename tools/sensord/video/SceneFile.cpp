/*
 * Reads a PNG in libpng's two steps, header first and pixels second, and converts the sRGB bytes
 * to linear light. When there is no path or the read fails, sceneOrDrawn supplies a drawn 640 by
 * 360 scene and a note with the reason.
 */
#include "SceneFile.h"

#include <string.h>

#include <png.h>

#include <vector>

#include "Pipeline.h"

namespace sensord {

bool readScene(const std::string& path, iapipe::LinearFrame& scene, std::string& error) {
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return false;
    }
    // Set before PNG_IMAGE_SIZE, which depends on it; libpng converts grey or palette files to
    // three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    // A photograph of a few megapixels at most.
    if (image.width < 16 || image.height < 16 || image.width > 8192 || image.height > 8192) {
        png_image_free(&image);
        error = path + ": not a photograph's size";
        return false;
    }
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    scene = iapipe::linearFromSrgb(pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height));
    return true;
}

iapipe::LinearFrame sceneOrDrawn(const std::string& path, std::string& note) {
    iapipe::LinearFrame scene;
    std::string error;
    if (!path.empty() && readScene(path, scene, error)) return scene;
    // Reached only on fallback; a photograph that loads leaves note untouched.
    note = path.empty() ? "no photograph given: the drawn scene" : error + ": the drawn scene instead";
    return iapipe::drawnScene(640, 360);
}

}  // namespace sensord

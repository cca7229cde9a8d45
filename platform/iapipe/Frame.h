// The frames the simulated image pipeline takes and gives: the scene as
// linear light (what reaches the lens) and the picture as the encoder gets
// it (8-bit, display-encoded RGB).
#ifndef PLATFORM_IAPIPE_FRAME_H
#define PLATFORM_IAPIPE_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace iapipe {

// Linear light, red, green and blue interleaved, 1.0 the sensor's full well.
struct LinearFrame {
    int width = 0, height = 0;
    std::vector<float> rgb;

    LinearFrame() = default;
    LinearFrame(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0.0f) {}
    float* row(int y) { return &rgb[static_cast<size_t>(y) * width * 3]; }
    const float* row(int y) const { return &rgb[static_cast<size_t>(y) * width * 3]; }
};

// Display-encoded 8-bit RGB, interleaved, rows without padding.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    Frame() = default;
    Frame(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0) {}
    uint8_t* row(int y) { return &rgb[static_cast<size_t>(y) * width * 3]; }
    const uint8_t* row(int y) const { return &rgb[static_cast<size_t>(y) * width * 3]; }
};

// An sRGB-encoded 8-bit RGB image (a photograph's pixels) as linear light.
LinearFrame linearFromSrgb(const uint8_t* rgb, int width, int height);

// Mean of Rec. 709 luma (0..255) and of the chroma's distance from grey
// (0..255) of a frame: what a viewer of the picture measures.
struct FrameMeans {
    double luma = 0, chroma = 0;
};
FrameMeans measure(const Frame& frame, int x0, int y0, int x1, int y1);
FrameMeans measure(const Frame& frame);

}  // namespace iapipe

#endif

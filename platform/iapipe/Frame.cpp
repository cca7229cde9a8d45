/*
 * Converts 8-bit sRGB pixels into linear light for the pipeline, and measures the mean luma and
 * chroma of an 8-bit frame. The two jobs share no state.
 */
#include "Frame.h"

#include <math.h>
#include <stdlib.h>

namespace iapipe {

namespace {

float srgbToLinear(int v) {
    float c = static_cast<float>(v) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : powf((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

LinearFrame linearFromSrgb(const uint8_t* rgb, int width, int height) {
    float table[256];
    // Only 256 codes exist, so powf runs once per code, not once per sample.
    for (int i = 0; i < 256; ++i) table[i] = srgbToLinear(i);
    LinearFrame out(width, height);
    for (size_t i = 0; i < out.rgb.size(); ++i) out.rgb[i] = table[rgb[i]];
    return out;
}

// x1 and y1 are excluded. The rectangle is not clipped to the frame; an empty one leaves both
// means at zero.
FrameMeans measure(const Frame& frame, int x0, int y0, int x1, int y1) {
    FrameMeans m;
    double n = 0;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* p = frame.row(y) + x0 * 3;
        for (int x = x0; x < x1; ++x, p += 3) {
            double luma = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            m.luma += luma;
            m.chroma += (fabs(p[0] - luma) + fabs(p[1] - luma) + fabs(p[2] - luma)) / 3;
            n += 1;
        }
    }
    if (n > 0) {
        m.luma /= n;
        m.chroma /= n;
    }
    return m;
}

FrameMeans measure(const Frame& frame) { return measure(frame, 0, 0, frame.width, frame.height); }

}  // namespace iapipe

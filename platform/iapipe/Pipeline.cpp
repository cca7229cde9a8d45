/*
 * Renders successive pictures of one stored scene. Window stages choose the part of the scene to
 * show, readSensor samples it into m_sensor, and the later stages rework that buffer in place
 * until encodeTone writes m_out. Buffers, the last values and the noise history persist between
 * calls, so each picture can depend on the one before.
 */
#include "Pipeline.h"

#include <math.h>

#include <algorithm>
#include <utility>

namespace iapipe {

Pipeline::Pipeline(LinearFrame scene) : m_scene(std::move(scene)) {}

const Frame& Pipeline::render(const Received& r, int width, int height) {
    width = std::max(2, width);
    height = std::max(2, height);
    bool sameSize = m_out.width == width && m_out.height == height;
    // Freeze: the video holds its last picture.
    if (r.freeze != 0 && m_haveLast && sameSize) return m_out;
    if (!sameSize) {
        m_sensor = LinearFrame(width, height);
        m_scratch = LinearFrame(width, height);
        m_out = Frame(width, height);
        // Left empty on purpose: reduceNoise sees the size mismatch and allocates a history
        // without blending from it.
        m_previous = LinearFrame();
    }
    // A change of any value starts temporal noise reduction afresh, so
    // that a frame shows only the values it was made with.
    bool carryOver = m_haveLast && sameSize && m_last == r;
    ++m_frameNumber;

    Window window = wideWindow(m_scene.width, m_scene.height, width, height);
    zoomWindow(window, r);
    steadyWindow(window, r);
    // Runs after zoom and steadying because the room for a shift depends on the final window size.
    offsetWindow(window, r, m_scene.width, m_scene.height);
    mirrorWindow(window, r);
    readSensor(m_scene, window, m_sensor);
    defocus(m_sensor, r, m_scratch);
    infraredNight(m_sensor, r);
    // Metered after infraredNight, so that the exposure answers the night light and not the
    // daylight scene.
    m_exposure = chooseExposure(r, meter(m_sensor, r));
    expose(m_sensor, m_exposure, m_frameNumber);
    whiteBalance(m_sensor, whiteBalanceGains(m_sensor, r));
    reduceNoise(m_sensor, m_previous, carryOver, r, m_exposure.noise, m_scratch);
    wideDynamicRange(m_sensor, r);
    defog(m_sensor, r);
    saturate(m_sensor, r);
    encodeTone(m_sensor, r, m_out);
    sharpen(m_out, r);

    // A frozen call returns before this, so releasing the freeze with otherwise unchanged values
    // can carry the noise history on.
    m_last = r;
    m_haveLast = true;
    // The reference is to m_out, which the next unfrozen call overwrites.
    return m_out;
}

LinearFrame drawnScene(int width, int height) {
    LinearFrame f(width, height);
    for (int y = 0; y < height; ++y) {
        float v = (y + 0.5f) / height;
        float* p = f.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            float u = (x + 0.5f) / width;
            float r, g, b;
            if (v > 0.86f) {  // colour bars
                static const float bars[8][3] = {{0.8f, 0.8f, 0.8f},   {0.8f, 0.8f, 0.02f},  {0.02f, 0.8f, 0.8f},
                                                 {0.02f, 0.8f, 0.02f}, {0.8f, 0.02f, 0.8f},  {0.8f, 0.02f, 0.02f},
                                                 {0.02f, 0.02f, 0.8f}, {0.02f, 0.02f, 0.02f}};
                // At width 640, x = 320 gives u = 0.5008 and bar 4; the min keeps a product
                // rounded up to 8 inside the table.
                const float* c = bars[std::min(7, static_cast<int>(u * 8))];
                r = c[0], g = c[1], b = c[2];
            } else if (u > 0.18f && u < 0.46f && v > 0.42f && v < 0.78f) {  // a house, its door off centre
                bool door = u > 0.22f && u < 0.28f && v > 0.58f;
                r = door ? 0.1f : 0.55f, g = door ? 0.03f : 0.5f, b = door ? 0.01f : 0.4f;
            } else if (v > 0.78f) {  // grass
                r = 0.05f + 0.05f * u, g = 0.22f, b = 0.03f;
            } else {  // sky
                r = 0.15f + 0.2f * v, g = 0.35f + 0.2f * v, b = 0.8f;
            }
            p[0] = r, p[1] = g, p[2] = b;
        }
    }
    return f;
}

}  // namespace iapipe

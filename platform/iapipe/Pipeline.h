// The simulated image pipeline: a scene (linear light) in, the pictures a
// camera would give of it out, every stage driven by what the simulated
// image-algorithm library received. Knows no encoder and no network.
// Not thread-safe: one pipeline per stream, or a lock around it.
#ifndef PLATFORM_IAPIPE_PIPELINE_H
#define PLATFORM_IAPIPE_PIPELINE_H

#include <stdint.h>

#include "Frame.h"
#include "Received.h"
#include "Stages.h"

namespace iapipe {

class Pipeline {
public:
    explicit Pipeline(LinearFrame scene);

    // The next frame of the given size (at least 2x2) for these values.
    const Frame& render(const Received& r, int width, int height);
    // What the last frame was exposed with.
    const Exposure& lastExposure() const { return m_exposure; }
    const LinearFrame& scene() const { return m_scene; }

private:
    LinearFrame m_scene;
    LinearFrame m_sensor;    // this frame's light, then the processed frame
    LinearFrame m_previous;  // the last frame after noise reduction (temporal)
    LinearFrame m_scratch;   // a frame of the size to work in
    Frame m_out;
    Received m_last;
    bool m_haveLast = false;
    uint32_t m_frameNumber = 0;
    Exposure m_exposure;
};

// A scene of the given size drawn without a photograph: sky, ground, a
// house and colour bars (for tests and when no photograph is installed).
LinearFrame drawnScene(int width, int height);

}  // namespace iapipe

#endif

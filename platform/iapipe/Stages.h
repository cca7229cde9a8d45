// The stages of the simulated image pipeline, in the order a frame passes
// them (Pipeline.cpp). Each models one block of a camera's image signal
// processor and reads only what the simulated image-algorithm library
// received (Received). Linear light up to encodeTone, display-encoded after.
#ifndef PLATFORM_IAPIPE_STAGES_H
#define PLATFORM_IAPIPE_STAGES_H

#include <stdint.h>

#include "Frame.h"
#include "Received.h"

namespace iapipe {

// The part of the scene the sensor reads out, in scene pixels: its centre,
// its size and the direction of the readout.
struct Window {
    float centreX = 0, centreY = 0, width = 0, height = 0;
    bool mirrored = false, flipped = false;
};

// The lens at its widest: the largest part of the scene of the frame's
// shape, less the margin the image offset moves in.
Window wideWindow(int sceneWidth, int sceneHeight, int frameWidth, int frameHeight);
// Zoom: the optical ratio of the zoom motor's position (1x to 16x), twice
// that with digital zoom on; the window shrinks by it.
float zoomRatio(const Received& r);
void zoomWindow(Window& w, const Received& r);
// Anti-shake: electronic stabilisation keeps a margin of the picture to
// move it against the shake in; the window shrinks by up to a sixth at
// full strength.
void steadyWindow(Window& w, const Received& r);
// Image offset: the capture window moves within the sensor's margin.
void offsetWindow(Window& w, const Received& r, int sceneWidth, int sceneHeight);
// Mirror and flip: the sensor reads its rows and columns backwards.
void mirrorWindow(Window& w, const Received& r);

// The scene through the window onto the sensor's pixels (bilinear), lit by
// the scene's warm light: white balance has a cast to take away.
void readSensor(const LinearFrame& scene, const Window& w, LinearFrame& out);

// Focus: in manual focus the lens blurs the scene by the distance of the
// focus position from the scene's (5000, where the simulator's focus
// statistic peaks); the automatic and one-shot modes keep it sharp.
int defocusRadius(const Received& r, int frameWidth);
void defocus(LinearFrame& f, const Received& r, LinearFrame& scratch);

// Night: the infrared-cut filter is out and the infrared lamp (by its
// strengths) lights the scene: foliage and fabric bright, falling off to
// the corners; the colour is taken away later (saturate).
void infraredNight(LinearFrame& f, const Received& r);

// Exposure as the library chose it: shutter time and gain, the noise the
// sensor adds at that gain, and how much of the light above a knee
// highlight compensation keeps (strong lights, lamps and headlights, held
// down so that what is around them stays visible).
struct Exposure {
    float shutterSeconds = 0, gainDb = 0;
    float factor = 1;         // of the scene light onto the sensor's signal
    float noise = 0;          // standard deviation of the sensor's noise
    float highlightKeep = 1;  // share kept above the knee: 1 without compensation
};
// Metering: mean light of the frame; backlight compensation weighs its
// area (the centre, or the upper, lower, left or right third) by its
// strength so a subject against the light is exposed.
float meter(const LinearFrame& f, const Received& r);
// Automatic exposure (a target from brightness within the shutter and gain
// limits; shutter, gain or iris priority fix one of them) or the manual
// shutter and gain, with brightness as the processor's digital gain; and
// the highlight compensation by its strength.
Exposure chooseExposure(const Received& r, float metered);
// The sensor: light times exposure, clipped at full well, held above the
// knee, plus noise.
void expose(LinearFrame& f, const Exposure& e, uint32_t seed);

// White balance: grey world in automatic mode, presets for indoor, outdoor
// and sodium light, the red and blue gains in manual mode; white where a
// channel clipped.
struct WbGains {
    float red = 1, blue = 1;
};
WbGains whiteBalanceGains(const LinearFrame& f, const Received& r);
void whiteBalance(LinearFrame& f, const WbGains& g);

// Noise reduction: spatial (2D, towards the local mean) and temporal (3D,
// towards the last frame), each by its strength; in automatic mode the
// strength follows the noise the gain brings. history holds the last
// result (kept for the next frame), used when carryOver; scratch is a
// frame of f's size to work in.
void reduceNoise(LinearFrame& f, LinearFrame& history, bool carryOver, const Received& r, float noise,
                 LinearFrame& scratch);

// WDR: local tone mapping; each area's light is pulled towards mid-grey
// by the strength, lifting shadows and holding highlights.
void wideDynamicRange(LinearFrame& f, const Received& r);

// Defog: the haze's veil (the darkest channel's level) subtracted and the
// rest stretched, by the strength.
void defog(LinearFrame& f, const Received& r);

// Saturation: colour away from or towards grey; none at night.
void saturate(LinearFrame& f, const Received& r);

// Gamma and contrast: linear light to the display's encoding through the
// gamma curve chosen, contrast around mid-grey, to 8 bits.
void encodeTone(const LinearFrame& f, const Received& r, Frame& out);

// Sharpness: unsharp mask, the picture plus its difference from its blur.
void sharpen(Frame& f, const Received& r);

}  // namespace iapipe

#endif

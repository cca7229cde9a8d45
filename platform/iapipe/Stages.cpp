/*
 * Implements the steps between a linear scene and an encoded picture. The window functions shape a
 * rectangle in scene coordinates, and readSensor samples it into a frame that the light, exposure,
 * colour and noise stages change in place. Metering feeds chooseExposure, whose factor and noise
 * level then drive expose and reduceNoise. encodeTone leaves linear light for 8-bit values, and
 * sharpen works on those. The stages keep no state between frames except a constant noise pattern;
 * the noise history belongs to the caller.
 */
#include "Stages.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace iapipe {

namespace {

const float kLumaR = 0.2126f, kLumaG = 0.7152f, kLumaB = 0.0722f;

// NaN fails both comparisons and is returned unchanged.
float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

float luma(const float* p) { return kLumaR * p[0] + kLumaG * p[1] + kLumaB * p[2]; }

// Shutter times of the shutter indexes (the style's table).
const float kShutterSeconds[] = {1.0f,        1 / 2.0f,    1 / 4.0f,     1 / 8.0f,     1 / 15.0f,
                                 1 / 25.0f,   1 / 30.0f,   1 / 50.0f,    1 / 60.0f,    1 / 100.0f,
                                 1 / 120.0f,  1 / 250.0f,  1 / 500.0f,   1 / 1000.0f,  1 / 2000.0f,
                                 1 / 4000.0f, 1 / 8000.0f, 1 / 10000.0f, 1 / 100000.0f};
const int kShutterCount = sizeof(kShutterSeconds) / sizeof(kShutterSeconds[0]);

// Indexes outside the table take its nearest end: -1 gives 1 s, and 40 gives 1/100000 s.
float shutterSeconds(int32_t index) { return kShutterSeconds[std::min(kShutterCount - 1, std::max(0, index))]; }

// Gain 0..100 spans 0 to 36 dB.
float gainDbOf(int32_t gain) { return 0.36f * static_cast<float>(std::min(100, std::max(0, gain))); }
// Amplitude decibels: 20 dB is a factor of 10, and 7.2 dB about 2.29.
float dbToFactor(float db) { return powf(10.0f, db / 20.0f); }

// The exposure that gives the scene's light unchanged: 1/30 s at 7.2 dB
// (the fixed shutter and gain a library boots with).
const float kReferenceSeconds = 1 / 30.0f, kReferenceDb = 7.2f;
// Highlight compensation holds the light above this level down.
const float kHighlightKnee = 0.25f;
// The sensor's noise at 0 dB, growing with the gain's factor.
const float kNoiseAt0Db = 0.0015f;
// The scene's light: warm, as indoors.
const float kLightR = 1.10f, kLightG = 1.0f, kLightB = 0.80f;

// Horizontal running-sum box blur of radius r of in into out (same size),
// edges held.
void blurRows(const LinearFrame& in, LinearFrame& out, int r) {
    // The cost per pixel does not depend on r, because the sums slide along the row by adding one
    // pixel and dropping another. in and out must be different frames: pixels already passed are
    // read again when they leave the window.
    const int w = in.width;
    const float inv = 1.0f / static_cast<float>(2 * r + 1);
    for (int y = 0; y < in.height; ++y) {
        const float* p = in.row(y);
        float* o = out.row(y);
        auto at = [&](int x) { return p + std::min(w - 1, std::max(0, x)) * 3; };
        float s0 = 0, s1 = 0, s2 = 0;
        // Builds the window around x = 0, where the held edge makes the first pixel count r + 1
        // times.
        for (int k = -r; k <= r; ++k) {
            const float* q = at(k);
            s0 += q[0], s1 += q[1], s2 += q[2];
        }
        // Edges clamped, the inside without.
        const int inStart = std::min(w, r), inEnd = std::max(inStart, w - r - 1);
        // Writes the current mean first and only then slides the sums to x + 1.
        auto step = [&](int x, const float* add, const float* sub) {
            o[x * 3] = s0 * inv, o[x * 3 + 1] = s1 * inv, o[x * 3 + 2] = s2 * inv;
            s0 += add[0] - sub[0], s1 += add[1] - sub[1], s2 += add[2] - sub[2];
        };
        // Only the middle loop skips the clamp; its bounds keep x - r at 0 or more and x + r + 1
        // at w - 1 or less. When the row is narrower than the window, that loop is empty and the
        // clamped ones cover the row.
        int x = 0;
        for (; x < inStart; ++x) step(x, at(x + r + 1), at(x - r));
        for (; x < inEnd; ++x) step(x, p + (x + r + 1) * 3, p + (x - r) * 3);
        for (; x < w; ++x) step(x, at(x + r + 1), at(x - r));
    }
}

// Vertical running-sum box blur of radius r of in; each output row goes to
// emit(y, row of the blur).
template <typename Emit>
void blurColumns(const LinearFrame& in, int r, std::vector<float>& sums, Emit emit) {
    // Keeps one running sum per column and channel, and walks the image row by row so memory is
    // read in order. emit must not write into in, since rows already output are still needed for
    // subtraction.
    const int h = in.height;
    const size_t stride = static_cast<size_t>(in.width) * 3;
    sums.assign(stride, 0.0f);
    std::vector<float> out(stride);
    const float inv = 1.0f / static_cast<float>(2 * r + 1);
    auto rowOf = [&](int y) { return in.row(std::min(h - 1, std::max(0, y))); };
    for (int k = -r; k <= r; ++k) {
        const float* s = rowOf(k);
        for (size_t i = 0; i < stride; ++i) sums[i] += s[i];
    }
    for (int y = 0; y < h; ++y) {
        const float* add = rowOf(y + r + 1);
        const float* sub = rowOf(y - r);
        for (size_t i = 0; i < stride; ++i) {
            out[i] = sums[i] * inv;
            sums[i] += add[i] - sub[i];
        }
        // The row pointer refers to a buffer reused for the next y, so emit has to copy or use it
        // at once.
        emit(y, out.data());
    }
}

// Box blur of f in place, through scratch (of f's size).
void boxBlur(LinearFrame& f, int r, LinearFrame& scratch) {
    // Radius 0 leaves the frame untouched, which defocus relies on for sharp pictures and for its
    // second pass at radius 1.
    if (r <= 0 || f.width == 0 || f.height == 0) return;
    blurRows(f, scratch, r);
    std::vector<float> sums;
    const size_t stride = static_cast<size_t>(f.width) * 3;
    blurColumns(scratch, r, sums, [&](int y, const float* blur) { memcpy(f.row(y), blur, sizeof(float) * stride); });
}

// A unit-variance noise pattern the frames take their sensor noise from,
// each row at a place of its own that changes with every frame.
const int kNoiseBits = 16;
// Built once on first use, from a fixed seed, so the pattern is the same in every run. Values lie
// within about 2.45 either side of zero.
const std::vector<float>& noisePattern() {
    static const std::vector<float> pattern = [] {
        std::vector<float> p(1u << kNoiseBits);
        uint32_t state = 0x2545f491u;
        for (float& v : p) {
            // This xorshift generator would stay at zero for good if its state were ever zero, so
            // the seed must not be.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Triangular from two 16-bit uniforms: variance 1.
            v = static_cast<float>(static_cast<int32_t>(state & 0xffff) + static_cast<int32_t>(state >> 16) - 65535) *
                2.449f / 65536.0f;
        }
        return p;
    }();
    return pattern;
}

}  // namespace

// Finds the largest rectangle of the frame's shape that fits the scene, then takes 90% of it. A
// 1600x1200 scene and a 1920x1080 frame give 1600x900, hence a window of 1440x810. frameHeight
// must not be zero.
Window wideWindow(int sceneWidth, int sceneHeight, int frameWidth, int frameHeight) {
    Window w;
    float aspect = static_cast<float>(frameWidth) / static_cast<float>(frameHeight);
    float width = static_cast<float>(sceneWidth), height = width / aspect;
    if (height > sceneHeight) {
        height = static_cast<float>(sceneHeight);
        width = height * aspect;
    }
    const float kMargin = 0.9f;  // the offset's room
    // The tenth held back is 5% of the fitted size on each side, in step with the 0.05 limits in
    // offsetWindow.
    w.width = width * kMargin;
    w.height = height * kMargin;
    w.centreX = sceneWidth / 2.0f;
    w.centreY = sceneHeight / 2.0f;
    return w;
}

float zoomRatio(const Received& r) {
    const float wide = 16384, tele = 31424;
    // The square makes zoom gentle at the wide end. Position 23904 is halfway, so t = 0.5 and the
    // optical ratio is 4.75; digital zoom doubles that to 9.5. The tele end gives 16, or 32 with
    // digital zoom.
    float t = clampf((static_cast<float>(r.zoomPosition) - wide) / (tele - wide), 0, 1);
    float optical = 1 + 15 * t * t;
    return r.digitalZoom != 0 ? optical * 2 : optical;
}

void zoomWindow(Window& w, const Received& r) {
    float ratio = zoomRatio(r);
    w.width /= ratio;
    w.height /= ratio;
}

void steadyWindow(Window& w, const Received& r) {
    if (r.antiShakeSwitch == 0) return;
    // Stabilisation costs field of view: strength 50 gives a crop of 1.1, so a window 1440 wide
    // becomes about 1309.
    float crop = 1 + 0.2f * clampf(r.antiShakeStrength / 100.0f, 0, 1);
    w.width /= crop;
    w.height /= crop;
}

void offsetWindow(Window& w, const Received& r, int sceneWidth, int sceneHeight) {
    float roomX = (sceneWidth - w.width) / 2, roomY = (sceneHeight - w.height) / 2;
    float dx = clampf((r.offsetH - 50) / 50.0f, -1, 1), dy = clampf((r.offsetV - 50) / 50.0f, -1, 1);
    // At most the margin of the widest view, and never off the scene.
    float mx = std::min(roomX, sceneWidth * 0.05f), my = std::min(roomY, sceneHeight * 0.05f);
    // With a 1440 window in a 1600 scene both limits are 80, so offsetH 75 moves the centre by 40
    // scene pixels. Zooming in enlarges the room, but the 5% limit still holds.
    w.centreX += dx * mx;
    w.centreY += dy * my;
}

void mirrorWindow(Window& w, const Received& r) {
    // Only flags are set here; readSensor reverses the sampling order, so the window's place stays
    // the same.
    w.mirrored = (r.mirror & 1) != 0;
    w.flipped = (r.mirror & 2) != 0;
}

// Samples the window bilinearly. Column positions and fractions are the same for every row, so
// they are worked out once before the row loop.
void readSensor(const LinearFrame& scene, const Window& w, LinearFrame& out) {
    const int ow = out.width, oh = out.height;
    std::vector<int> cx(ow);
    std::vector<float> fx(ow);
    for (int x = 0; x < ow; ++x) {
        int sx = w.mirrored ? ow - 1 - x : x;
        // Maps pixel centres to pixel centres, hence the two halves. For a 1440 window centred at
        // 800 and a 1920 frame, x = 0 gives 79.875: column 79 with 0.875 of column 80.
        float s = w.centreX - w.width / 2 + (sx + 0.5f) * w.width / ow - 0.5f;
        // Stops just short of the last column, so that the interpolation normally has a neighbour
        // to its right; the min on i1 covers rounding.
        s = clampf(s, 0, static_cast<float>(scene.width - 1) - 0.001f);
        cx[x] = static_cast<int>(s);
        fx[x] = s - static_cast<float>(cx[x]);
    }
    const int lastX = scene.width - 1;
    for (int y = 0; y < oh; ++y) {
        int sy = w.flipped ? oh - 1 - y : y;
        float t = w.centreY - w.height / 2 + (sy + 0.5f) * w.height / oh - 0.5f;
        t = clampf(t, 0, static_cast<float>(scene.height - 1) - 0.001f);
        int y0 = static_cast<int>(t);
        float fy = t - static_cast<float>(y0);
        const float* r0 = scene.row(y0);
        const float* r1 = scene.row(std::min(scene.height - 1, y0 + 1));
        float* o = out.row(y);
        for (int x = 0; x < ow; ++x, o += 3) {
            int i0 = cx[x] * 3, i1 = std::min(lastX, cx[x] + 1) * 3;
            float a = fx[x];
            for (int c = 0; c < 3; ++c) {
                float top = r0[i0 + c] + (r0[i1 + c] - r0[i0 + c]) * a;
                float bottom = r1[i0 + c] + (r1[i1 + c] - r1[i0 + c]) * a;
                o[c] = top + (bottom - top) * fy;
            }
            // Tints the scene with its light source, which leaves whiteBalance a real cast to
            // remove.
            o[0] *= kLightR;
            o[1] *= kLightG;
            o[2] *= kLightB;
        }
    }
}

int defocusRadius(const Received& r, int frameWidth) {
    if (r.focusMode != 1) return 0;  // the autofocus holds the scene sharp
    float distance = fabsf(static_cast<float>(r.focusPosition) - 5000.0f);
    // Scaling by width keeps the blur alike at every picture size. Position 6000 gives radius 4 at
    // width 640 and 8 at 1280; at 640, anything less than 250 from focus truncates to 0.
    return static_cast<int>(distance / 250.0f * static_cast<float>(frameWidth) / 640.0f);
}

void defocus(LinearFrame& f, const Received& r, LinearFrame& scratch) {
    // The radius is split between the passes: 5 becomes 3 and 2, and 1 becomes a single pass.
    int radius = defocusRadius(r, f.width);
    // Two box passes: a blur disc with soft edges.
    boxBlur(f, (radius + 1) / 2, scratch);
    boxBlur(f, radius / 2, scratch);
}

void infraredNight(LinearFrame& f, const Received& r) {
    if (!r.night()) return;
    const bool manual = r.irMode == 1;
    float near = static_cast<float>(manual ? r.irManualNear : r.irAutoNear);
    float medium = static_cast<float>(manual ? r.irManualMedium : r.irAutoMedium);
    float far = static_cast<float>(manual ? r.irManualFar : r.irAutoFar);
    // Ambient light at night, and the lamp's by its strengths.
    const float ambient = 0.03f;
    // Three strengths of 50 sum to 150 and give 0.3; three of 100 give 0.6. With the lamp off,
    // only the ambient light remains.
    float lamp = r.irSwitch != 0 ? (near + medium + far) / 150.0f * 0.3f : 0.0f;
    const float cx = f.width / 2.0f, cy = f.height / 2.0f;
    const float norm = 1.0f / (cx * cx + cy * cy);
    for (int y = 0; y < f.height; ++y) {
        float* p = f.row(y);
        float dy2 = (y - cy) * (y - cy);
        for (int x = 0; x < f.width; ++x, p += 3) {
            // Squared distance from the centre, scaled to reach 1 in the corners. With a lamp of
            // 0.3 the light falls from 0.33 at the centre to 0.15 there.
            float d2 = ((x - cx) * (x - cx) + dy2) * norm;
            float light = ambient + lamp * (1.0f - 0.6f * d2);
            // Near infrared: red-reflecting things (leaves, skin, cloth) shine.
            float ir = (0.62f * p[0] + 0.30f * p[1] + 0.08f * p[2]) * light;
            // Equal channels make the frame colourless from here on, so meter and automatic white
            // balance work on grey.
            p[0] = p[1] = p[2] = ir;
        }
    }
}

// Samples every fourth pixel in both directions and returns a mean luma in linear light, before
// any exposure. A lower result makes chooseExposure brighten the picture.
float meter(const LinearFrame& f, const Received& r) {
    // The backlight area: the centre, or a third of the frame at one side.
    int x0 = f.width / 3, x1 = 2 * f.width / 3, y0 = f.height / 3, y1 = 2 * f.height / 3;
    switch (r.blcArea) {
    case 1: x0 = 0, x1 = f.width, y0 = 0, y1 = f.height / 3; break;
    case 2: x0 = 0, x1 = f.width, y0 = 2 * f.height / 3, y1 = f.height; break;
    case 3: x0 = 0, x1 = f.width / 3, y0 = 0, y1 = f.height; break;
    case 4: x0 = 2 * f.width / 3, x1 = f.width, y0 = 0, y1 = f.height; break;
    default: break;
    }
    double all = 0, centre = 0;
    int nAll = 0, nCentre = 0;
    for (int y = 0; y < f.height; y += 4) {
        const float* p = f.row(y);
        bool midRow = y >= y0 && y < y1;
        for (int x = 0; x < f.width; x += 4) {
            float l = luma(p + x * 3);
            all += l;
            ++nAll;
            if (midRow && x >= x0 && x < x1) {
                centre += l;
                ++nCentre;
            }
        }
    }
    float mean = nAll > 0 ? static_cast<float>(all / nAll) : 0;
    // A very small frame may have no sample inside the area; the plain mean then avoids a division
    // by zero.
    if (r.blcSwitch == 0 || nCentre == 0) return mean;
    float weight = clampf(r.blcStrength / 100.0f, 0, 1);
    // With a frame mean of 0.4, an area mean of 0.1 and strength 50 the result is 0.25, so the
    // automatic exposure asks for 1.6 times the light.
    return mean * (1 - weight) + static_cast<float>(centre / nCentre) * weight;
}

// Splits the wanted exposure into shutter time and gain as the mode demands, then turns them into
// the single factor that expose applies.
Exposure chooseExposure(const Received& r, float metered) {
    Exposure e;
    // Normalises the product of seconds and gain so that the reference exposure comes out as a
    // factor of 1.
    const float refFactor = 1.0f / (kReferenceSeconds * dbToFactor(kReferenceDb));
    float digital = 1.0f;
    if (r.exposeMode == 4) {
        e.shutterSeconds = shutterSeconds(r.fixShutter);
        e.gainDb = gainDbOf(r.fixGain);
        // Nothing is metered in manual mode, so brightness acts as a plain multiplier: 75 doubles
        // the picture, 25 halves it.
        digital = powf(2.0f, (r.brightness - 50) / 25.0f);
    } else {
        // Mid-grey at brightness 50, a stop per 25.
        float target = 0.18f * powf(2.0f, (r.brightness - 50) / 25.0f);
        // Metered light of 0.18 at brightness 50 needs about 0.0764; at 1/30 s that leaves a gain
        // of 2.29, or 7.2 dB. The floor on metered keeps a black frame from dividing by zero.
        float needed = target / std::max(metered, 1e-4f) / refFactor;  // seconds x gain factor
        float longest = shutterSeconds(r.maxShutter);
        float maxDb = gainDbOf(r.maxGain);
        if (r.exposeMode == 1) {  // shutter priority
            e.shutterSeconds = shutterSeconds(r.fixShutter);
            // Gain cannot go below 0 dB or above maxDb, so a fixed shutter that is too long
            // overexposes and one too short leaves the picture dark.
            e.gainDb = clampf(20.0f * log10f(needed / e.shutterSeconds), 0, maxDb);
        } else if (r.exposeMode == 2) {  // gain priority
            e.gainDb = gainDbOf(r.fixGain);
            e.shutterSeconds = clampf(needed / dbToFactor(e.gainDb), 1 / 100000.0f, longest);
        } else {  // automatic, and iris priority (the iris held by the position)
            float iris = r.exposeMode == 3 ? clampf(r.irisPosition / 50.0f, 0.05f, 2.0f) : 1.0f;
            // Position 25 halves the iris, so the need doubles while digital halves the result:
            // brightness holds until shutter or gain reaches its limit.
            needed /= iris;
            digital = iris;
            // The shutter is lengthened first, and gain makes up only what the longest allowed
            // time cannot, because gain raises the noise.
            e.shutterSeconds = clampf(needed, 1 / 100000.0f, longest);
            e.gainDb = clampf(20.0f * log10f(needed / e.shutterSeconds), 0, maxDb);
        }
    }
    // Strength 50 keeps 0.6 of the light above the knee, and strength 100 keeps 0.2.
    if (r.hlcSwitch != 0) e.highlightKeep = 1 - 0.8f * clampf(r.hlcStrength / 100.0f, 0, 1);
    float gain = dbToFactor(e.gainDb);
    e.factor = e.shutterSeconds * gain * refFactor * digital;
    // Handed on to reduceNoise as well, where it scales the automatic strengths.
    e.noise = kNoiseAt0Db * gain * digital;
    return e;
}

void expose(LinearFrame& f, const Exposure& e, uint32_t seed) {
    const std::vector<float>& noise = noisePattern();
    const uint32_t mask = (1u << kNoiseBits) - 1;
    const size_t stride = static_cast<size_t>(f.width) * 3;
    const float k = e.factor, sigma = e.noise, keep = e.highlightKeep;
    // The multiplication spreads consecutive frame numbers far apart, so that each frame starts
    // its rows elsewhere in the pattern and the noise does not stand still.
    uint32_t state = seed * 2654435761u + 0x9e3779b9u;
    for (int y = 0; y < f.height; ++y) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        float* p = f.row(y);
        uint32_t start = state & mask;
        for (size_t i = 0; i < stride; ++i) {
            float s = p[i] * k;
            s = s > 1.0f ? 1.0f : s;  // full well
            // With keep at 0.6, a value of 0.65 becomes 0.25 + 0.4 x 0.6 = 0.49; values at the
            // knee or below pass unchanged.
            if (s > kHighlightKnee) s = kHighlightKnee + (s - kHighlightKnee) * keep;
            // Noise is added after clipping, so results can fall below 0 or exceed 1 and the later
            // stages must accept that. The mask wraps the index, which needs a pattern length that
            // is a power of two.
            p[i] = s + noise[(start + i) & mask] * sigma;
        }
    }
}

// Green is the reference and is never scaled, so only gains for red and blue are returned.
WbGains whiteBalanceGains(const LinearFrame& f, const Received& r) {
    WbGains g;
    switch (r.wbMode) {
    // The exact inverse of the tint readSensor applies.
    case 1: g = {1 / kLightR, 1 / kLightB}; break;                 // indoor
    case 2: g = {1.0f, 1.0f}; break;                               // outdoor (daylight)
    case 3: g = {r.redGain / 128.0f, r.blueGain / 128.0f}; break;  // manual
    case 4: g = {0.75f, 1.6f}; break;                              // sodium lamp
    default: {  // automatic and locked: grey world over the pixels near grey
        // The statistics window of a camera's white balance: colours far
        // from every light's grey (a red saucer, brown wood) are left out.
        double sr = 0, sg = 0, sb = 0;
        for (int y = 0; y < f.height; y += 4) {
            const float* p = f.row(y);
            for (int x = 0; x < f.width; x += 4) {
                const float* q = p + x * 3;
                // Very dark or nearly clipped samples have unreliable colour ratios; skipping them
                // also keeps green away from zero in the division below.
                if (q[1] < 0.01f || q[1] > 0.95f) continue;
                float rg = q[0] / q[1], bg = q[2] / q[1];
                // A grey surface under the scene's light has ratios 1.10 and 0.80 and passes;
                // alone it would lead to gains of about 0.91 and 1.25.
                if (rg < 0.6f || rg > 1.6f || bg < 0.5f || bg > 1.3f) continue;
                sr += q[0];
                sg += q[1];
                sb += q[2];
            }
        }
        // When no sample qualified the sums are zero, and g keeps its initial values.
        if (sr > 0 && sb > 0)
            g = {clampf(static_cast<float>(sg / sr), 0.5f, 2), clampf(static_cast<float>(sg / sb), 0.5f, 2)};
    }
    }
    return g;
}

void whiteBalance(LinearFrame& f, const WbGains& g) {
    // White clip at the level where every channel still holds light: a
    // channel clipped at full well leaves white, not the others' cast.
    const float clip = std::min(1.0f, std::min(g.red, g.blue));
    // With gains 0.91 and 1.25 the clip is 0.91, so a full-well pixel of 1, 1, 1 ends as 0.91 in
    // all three channels instead of turning blue-green.
    for (size_t i = 0; i < f.rgb.size(); i += 3) {
        f.rgb[i] = std::min(clip, f.rgb[i] * g.red);
        f.rgb[i + 1] = std::min(clip, f.rgb[i + 1]);
        f.rgb[i + 2] = std::min(clip, f.rgb[i + 2] * g.blue);
    }
}

void reduceNoise(LinearFrame& f, LinearFrame& history, bool carryOver, const Received& r, float noise,
                 LinearFrame& scratch) {
    // Automatic strengths scale with the noise: full at the noise of 24 dB.
    float noiseShare = clampf(noise / (kNoiseAt0Db * 16.0f), 0, 1);
    // Manual strength ignores the noise: 50 always gives 0.5. Automatic 50 gives about 0.25 at 12
    // dB, where the gain factor is near 4 of the 16 that count as full.
    float s2 = r.nr2dSwitch == 0 ? 0 : r.nr2dMode == 1 ? r.nr2dManual / 100.0f : r.nr2dAuto / 50.0f * noiseShare;
    float s3 = r.nr3dSwitch == 0 ? 0 : r.nr3dMode == 1 ? r.nr3dManual / 100.0f : r.nr3dAuto / 50.0f * noiseShare;
    s2 = clampf(s2, 0, 1);
    s3 = clampf(s3, 0, 1) * 0.8f;  // never the last frame alone
    bool temporal = s3 > 0 && carryOver && history.width == f.width && history.height == f.height;
    // Must come before the history is reallocated: the new one is all zeros, and blending it in
    // would darken the picture.
    if (!temporal) s3 = 0;
    if (history.width != f.width || history.height != f.height) history = LinearFrame(f.width, f.height);
    const size_t stride = static_cast<size_t>(f.width) * 3;
    if (s2 > 0) {
        // The radius is 1 for weaker strengths and 2 from about 0.67; the vertical pass has to use
        // the same value.
        blurRows(f, scratch, 1 + static_cast<int>(s2 * 1.5f));
        std::vector<float> sums;
        // The blur is read from scratch, so f still holds the unblurred row here and can be
        // overwritten with the blend at once.
        blurColumns(scratch, 1 + static_cast<int>(s2 * 1.5f), sums, [&](int y, const float* blur) {
            float* p = f.row(y);
            float* h = history.row(y);
            for (size_t i = 0; i < stride; ++i) {
                float v = p[i] + (blur[i] - p[i]) * s2;
                v += (h[i] - v) * s3;
                p[i] = v;
                // The result, not the raw frame, is stored, so older frames fade out gradually. It
                // is stored even without temporal blending, to give the next frame a start.
                h[i] = v;
            }
        });
        return;
    }
    // Without spatial reduction this blends with the history only; at s3 = 0 it leaves the frame
    // as it is and refreshes the history.
    for (size_t i = 0; i < f.rgb.size(); ++i) {
        float v = f.rgb[i] + (history.rgb[i] - f.rgb[i]) * s3;
        f.rgb[i] = v;
        history.rgb[i] = v;
    }
}

void wideDynamicRange(LinearFrame& f, const Received& r) {
    if (r.wdrMode == 0 || f.width == 0 || f.height == 0) return;
    float strength = clampf(r.wdrStrength / 100.0f, 0, 1) * 0.8f;
    if (strength <= 0) return;
    // Areas of about 1/20 of the width; their gains interpolated.
    const int cell = std::max(4, f.width / 20);
    // Rounded up so that partial cells at the right and bottom are covered: 1920x1080 has cells of
    // 96 and a grid of 20 by 12.
    const int gw = (f.width + cell - 1) / cell, gh = (f.height + cell - 1) / cell;
    std::vector<float> gain(static_cast<size_t>(gw) * gh);
    for (int gy = 0; gy < gh; ++gy)
        for (int gx = 0; gx < gw; ++gx) {
            double sum = 0;
            int n = 0;
            for (int y = gy * cell; y < std::min(f.height, (gy + 1) * cell); y += 2)
                for (int x = gx * cell; x < std::min(f.width, (gx + 1) * cell); x += 2) {
                    sum += luma(f.row(y) + x * 3);
                    ++n;
                }
            // Noise can take a dark area's mean below zero.
            float local = std::max(1e-4f, static_cast<float>(sum / std::max(1, n)) + 0.005f);
            // An area at 0.18 keeps gain 1. At setting 50 the exponent is -0.4, so 0.02 is raised
            // about 2.4 times and 0.72 is lowered to about 0.57 of its value.
            gain[gy * gw + gx] = clampf(powf(local / 0.18f, -strength), 0.3f, 8.0f);
        }
    std::vector<int> gx0(f.width), gx1(f.width);
    std::vector<float> tx(f.width);
    for (int x = 0; x < f.width; ++x) {
        // Positions count from cell centres, so pixels outside the outermost centres take the
        // outer gain instead of extrapolating.
        float gxf = clampf((x + 0.5f) / cell - 0.5f, 0, static_cast<float>(gw - 1));
        gx0[x] = static_cast<int>(gxf);
        gx1[x] = std::min(gw - 1, gx0[x] + 1);
        tx[x] = gxf - gx0[x];
    }
    std::vector<float> rowGain(gw);
    for (int y = 0; y < f.height; ++y) {
        float gyf = clampf((y + 0.5f) / cell - 0.5f, 0, static_cast<float>(gh - 1));
        int gy0 = static_cast<int>(gyf), gy1 = std::min(gh - 1, gy0 + 1);
        float ty = gyf - gy0;
        // Interpolates vertically once per row, so each pixel needs only the horizontal step.
        for (int gx = 0; gx < gw; ++gx)
            rowGain[gx] = gain[gy0 * gw + gx] + (gain[gy1 * gw + gx] - gain[gy0 * gw + gx]) * ty;
        float* p = f.row(y);
        for (int x = 0; x < f.width; ++x, p += 3) {
            float g = rowGain[gx0[x]] + (rowGain[gx1[x]] - rowGain[gx0[x]]) * tx[x];
            // One gain for all three channels changes brightness without shifting the hue.
            p[0] *= g;
            p[1] *= g;
            p[2] *= g;
        }
    }
}

void defog(LinearFrame& f, const Received& r) {
    if (r.defogSwitch == 0) return;
    float strength = clampf(r.defogStrength / 100.0f, 0, 1);
    double sum = 0;
    int n = 0;
    for (int y = 0; y < f.height; y += 4) {
        const float* p = f.row(y);
        // Haze lifts even the darkest channel of a pixel, so the mean of the smallest channels
        // serves as the estimate of the veil.
        for (int x = 0; x < f.width; x += 4, ++n) sum += std::min(p[x * 3], std::min(p[x * 3 + 1], p[x * 3 + 2]));
    }
    float veil = n > 0 ? static_cast<float>(sum / n) * 0.8f * strength : 0;
    if (veil <= 0) return;
    // A mean of 0.2 at strength 50 gives a veil of 0.08 and a stretch of 1.087: 0.08 becomes black
    // and 1 stays 1. The cap limits the stretch to 10.
    float stretch = 1.0f / (1.0f - std::min(0.9f, veil));
    for (float& v : f.rgb) v = std::max(0.0f, (v - veil) * stretch);
}

void saturate(LinearFrame& f, const Received& r) {
    // Night forces grey here, which also removes any tint that fixed white balance gains gave the
    // infrared picture.
    float sat = r.night() ? 0.0f : clampf(r.saturation / 50.0f, 0, 2);
    for (size_t i = 0; i < f.rgb.size(); i += 3) {
        float* p = &f.rgb[i];
        float y = luma(p);
        // Moves each channel along its distance from the luma, which stays the same because the
        // weights sum to 1. Setting 50 changes nothing and 100 doubles the distance.
        p[0] = y + (p[0] - y) * sat;
        p[1] = y + (p[1] - y) * sat;
        p[2] = y + (p[2] - y) * sat;
    }
}

// out must already have the size of f, since its pixels are written without a check. The curve and
// contrast are computed once into a table instead of per sample.
void encodeTone(const LinearFrame& f, const Received& r, Frame& out) {
    const int kSize = 4096;
    // The extra entry holds the value for exactly 1.0, to which brighter light is also clamped.
    std::vector<uint8_t> lut(kSize + 1);
    {
        float contrast = clampf(r.contrast / 50.0f, 0, 2);
        for (int i = 0; i <= kSize; ++i) {
            float x = static_cast<float>(i) / kSize, e;
            switch (r.gamma) {
            case 0: e = x; break;  // linear
            case 2:
                e = powf(x, 1 / 2.2f);
                e = e * e * (3 - 2 * e);
                break;                             // high contrast: an S on top
            case 3: e = powf(x, 1 / 3.0f); break;  // bright: shadows lifted
            default: e = x <= 0.0031308f ? 12.92f * x : 1.055f * powf(x, 1 / 2.4f) - 0.055f;  // standard (sRGB)
            }
            // Contrast turns about the middle of the encoded range: setting 0 makes every pixel
            // 128, and 50 leaves the curve alone. Linear 0.18 on the standard curve then encodes
            // to 118.
            e = 0.5f + (e - 0.5f) * contrast;
            lut[i] = static_cast<uint8_t>(clampf(e, 0, 1) * 255.0f + 0.5f);
        }
    }
    const float* p = f.rgb.data();
    uint8_t* o = out.rgb.data();
    for (size_t i = 0, n = f.rgb.size(); i < n; ++i) {
        float v = p[i] * kSize;
        int idx = !(v > 0) ? 0 : v >= kSize ? kSize : static_cast<int>(v);  // NaN as black
        o[i] = lut[idx];
    }
}

void sharpen(Frame& f, const Received& r) {
    // Amount: none at 0, 0.6 at 50, 1.2 at 100; in 1/65536 of a ninth.
    const int amount = std::min(100, std::max(0, r.sharpness)) * 1200 / 100;  // thousandths
    if (amount == 0 || f.width < 3 || f.height < 3) return;
    // Fixed point with the ninth of the 3x3 mean folded in: sharpness 50 gives an amount of 600
    // and k = 4369. The product stays within an int up to sharpness 100.
    const int k = amount * 65536 / (9 * 1000);
    const int stride = f.width * 3;
    // Horizontal sums of three of the rows above, at and below y.
    std::vector<int> h0(stride), h1(stride), h2(stride);
    std::vector<uint8_t> here(stride);
    auto horizontal = [stride](const uint8_t* row, std::vector<int>& sums) {
        // The first and last pixels stand in for their missing outer neighbours by counting twice.
        for (int i = 0; i < 3; ++i) sums[i] = 2 * row[i] + row[i + 3];
        for (int i = 3; i < stride - 3; ++i) sums[i] = row[i - 3] + row[i] + row[i + 3];
        for (int i = stride - 3; i < stride; ++i) sums[i] = row[i - 3] + 2 * row[i];
    };
    horizontal(f.row(0), h0);
    // The first row also acts as the row above itself.
    h1 = h0;
    for (int y = 0; y < f.height; ++y) {
        uint8_t* row = f.row(y);
        // The row is overwritten below, so its original is kept for v and, on the last row, as the
        // missing row beneath.
        memcpy(here.data(), row, stride);
        horizontal(y + 1 < f.height ? f.row(y + 1) : here.data(), h2);
        const int* a = h0.data();
        const int* b = h1.data();
        const int* c = h2.data();
        for (int i = 0; i < stride; ++i) {
            int v = here[i];
            // A pixel of 110 among eight of 100 differs from its sums by 990 - 910 = 80; times
            // 4369 and shifted that is 5, so it becomes 115. Flat areas give 0 and stay unchanged.
            v += ((v * 9 - a[i] - b[i] - c[i]) * k) >> 16;
            row[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        // Moves the sums up one row without copying; the oldest buffer becomes h2 and is refilled.
        // The sums come from rows not yet sharpened, so the effect does not build up down the
        // picture.
        std::swap(h0, h1);
        std::swap(h1, h2);
    }
}

}  // namespace iapipe

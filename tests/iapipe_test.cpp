// The simulated image pipeline: each stage on a tiny scene, by the value
// that drives it and the effect measured on the picture.
#include <math.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Pipeline.h"
#include "ia_ioctrl.h"
#include "iasim.h"

namespace {

using iapipe::Frame;
using iapipe::Pipeline;
using iapipe::Received;

const int kW = 64, kH = 36;

double lumaAt(const Frame& f, int x, int y) {
    const uint8_t* p = f.row(y) + x * 3;
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

// What a viewer measures of a picture.
double meanLuma(const Frame& f) { return iapipe::measure(f).luma; }
double meanChroma(const Frame& f) { return iapipe::measure(f).chroma; }
double lumaSpread(const Frame& f) {
    double mean = meanLuma(f), sum = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) sum += (lumaAt(f, x, y) - mean) * (lumaAt(f, x, y) - mean);
    return sqrt(sum / (f.width * f.height));
}
// Mean absolute Laplacian of luma: fine detail, and noise.
double detail(const Frame& f) {
    double sum = 0;
    for (int y = 1; y + 1 < f.height; ++y)
        for (int x = 1; x + 1 < f.width; ++x)
            sum += fabs(4 * lumaAt(f, x, y) - lumaAt(f, x - 1, y) - lumaAt(f, x + 1, y) - lumaAt(f, x, y - 1) -
                        lumaAt(f, x, y + 1));
    return sum / ((f.width - 2) * (f.height - 2));
}
double channelMean(const Frame& f, int c) {
    double sum = 0;
    for (size_t i = c; i < f.rgb.size(); i += 3) sum += f.rgb[i];
    return sum / (f.rgb.size() / 3);
}
double redMinusBlue(const Frame& f) { return channelMean(f, 0) - channelMean(f, 2); }
// The mean luma of the darkest tenth of the pixels: the shadows.
double darkestTenth(const Frame& f) {
    std::vector<double> l;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) l.push_back(lumaAt(f, x, y));
    std::sort(l.begin(), l.end());
    double sum = 0;
    for (size_t i = 0; i < l.size() / 10; ++i) sum += l[i];
    return sum / (l.size() / 10);
}

double leftMinusRight(const Frame& f) {
    return iapipe::measure(f, 0, 0, f.width / 2, f.height).luma -
           iapipe::measure(f, f.width / 2, 0, f.width, f.height).luma;
}
double topMinusBottom(const Frame& f) {
    return iapipe::measure(f, 0, 0, f.width, f.height / 2).luma -
           iapipe::measure(f, 0, f.height / 2, f.width, f.height).luma;
}

struct Setting {
    int32_t Received::*field;
    int32_t value;
};

Frame renderWith(const std::vector<Setting>& settings, int frames = 1) {
    Received r;
    for (const Setting& s : settings) r.*s.field = s.value;
    Pipeline p(iapipe::drawnScene(kW * 2, kH * 2));
    Frame f;
    for (int i = 0; i < frames; ++i) f = p.render(r, kW, kH);
    return f;
}

// One row: the key and value(s) set over the defaults, against a baseline
// (the defaults unless given), and the measured effect's least change
// (negative: the measure must fall by at least that much).
struct StageCase {
    const char* stage;
    const char* key;
    std::vector<Setting> settings;
    std::function<double(const Frame&)> measure;
    double leastChange;
    std::vector<Setting> baseline;
};

const Setting kManualHighGain[] = {{&Received::exposeMode, 4}, {&Received::fixGain, 100}, {&Received::fixShutter, 13}};
std::vector<Setting> highGain(std::vector<Setting> more) {
    std::vector<Setting> s(std::begin(kManualHighGain), std::end(kManualHighGain));
    s.push_back({&Received::nr3dSwitch, 0});
    s.insert(s.end(), more.begin(), more.end());
    return s;
}

// How far the picture's content lies from the default picture's, in
// pixels (the shift that matches them best; positive: to the right or down).
double shiftFromDefault(const Frame& f, bool vertical) {
    Frame plain = renderWith({});
    double best = 1e30;
    int bestShift = 0;
    for (int s = -10; s <= 10; ++s) {
        double sum = 0;
        int n = 0;
        for (int y = 12; y < f.height - 12; ++y)
            for (int x = 12; x < f.width - 12; ++x) {
                double d = lumaAt(f, vertical ? x : x + s, vertical ? y + s : y) - lumaAt(plain, x, y);
                sum += d * d;
                ++n;
            }
        if (sum / n < best) best = sum / n, bestShift = s;
    }
    return -bestShift;
}
double shiftX(const Frame& f) { return shiftFromDefault(f, false); }
double shiftY(const Frame& f) { return shiftFromDefault(f, true); }

std::vector<StageCase> stageCases() {
    return {
        {"expose", "KEY_BRIGHTNESS 80", {{&Received::brightness, 80}}, meanLuma, 25, {}},
        {"expose", "KEY_BRIGHTNESS 20", {{&Received::brightness, 20}}, meanLuma, -25, {}},
        {"expose",
         "KEY_EXPOSE_MODE 4, KEY_FIX_SHUTTER 0 (1 s)",
         {{&Received::exposeMode, 4}, {&Received::fixShutter, 0}},
         meanLuma,
         60,
         {{&Received::exposeMode, 4}}},
        {"expose",
         "KEY_EXPOSE_MODE 4, KEY_FIX_GAIN 100 (noise)",
         highGain({{&Received::nr2dSwitch, 0}}),
         detail,
         10,
         {{&Received::exposeMode, 4},
          {&Received::fixShutter, 13},
          {&Received::fixGain, 0},
          {&Received::brightness, 100},
          {&Received::nr2dSwitch, 0},
          {&Received::nr3dSwitch, 0}}},
        {"expose",
         "KEY_MAX_SHUTTER 18, KEY_MAX_GAIN 0 (limits)",
         {{&Received::maxShutter, 18}, {&Received::maxGain, 0}},
         meanLuma,
         -40,
         {}},
        // The drawn scene's centre (the house against the sky) is brighter
        // than its whole: weighing it lowers the exposure.
        {"expose",
         "KEY_BLC_SWITCH 1, KEY_BLC_STRG 100",
         {{&Received::blcSwitch, 1}, {&Received::blcStrength, 100}},
         meanLuma,
         -3,
         {}},
        // The drawn scene's upper third, sky only, is darker than its
        // centre with the house's pale wall: weighing it exposes more.
        {"expose",
         "KEY_BLC_MODE 1 (upper), KEY_BLC_STRG 100",
         {{&Received::blcSwitch, 1}, {&Received::blcArea, 1}, {&Received::blcStrength, 100}},
         meanLuma,
         5,
         {{&Received::blcSwitch, 1}, {&Received::blcStrength, 100}}},
        // Exposed two stops over, most of the picture is held down.
        {"expose",
         "KEY_HLC_SWITCH 1, KEY_HLC_STRG 100",
         {{&Received::brightness, 100}, {&Received::hlcSwitch, 1}, {&Received::hlcStrength, 100}},
         meanLuma,
         -30,
         {{&Received::brightness, 100}}},
        {"steadyWindow",
         "KEY_ANTI_SHAKE_SWITCH 1, KEY_ANTI_SHAKE_STRG 100",
         {{&Received::antiShakeSwitch, 1}, {&Received::antiShakeStrength, 100}},
         lumaSpread,
         -2,
         {}},
        {"whiteBalance",
         "KEY_WB_MODE 3, KEY_R_GAIN 255",
         {{&Received::wbMode, 3}, {&Received::redGain, 255}},
         redMinusBlue,
         30,
         {{&Received::wbMode, 3}}},
        {"whiteBalance",
         "KEY_WB_MODE 3, KEY_B_GAIN 255",
         {{&Received::wbMode, 3}, {&Received::blueGain, 255}},
         redMinusBlue,
         -30,
         {{&Received::wbMode, 3}}},
        {"encodeTone", "KEY_CONTRAST 90", {{&Received::contrast, 90}}, lumaSpread, 8, {}},
        {"encodeTone", "KEY_CONTRAST 10", {{&Received::contrast, 10}}, lumaSpread, -15, {}},
        {"encodeTone", "KEY_GAMMA 0 (linear)", {{&Received::gamma, 0}}, meanLuma, -30, {}},
        {"encodeTone", "KEY_GAMMA 3 (bright)", {{&Received::gamma, 3}}, meanLuma, 8, {}},
        {"saturate", "KEY_SATURATION 0", {{&Received::saturation, 0}}, meanChroma, -10, {}},
        {"saturate", "KEY_SATURATION 100", {{&Received::saturation, 100}}, meanChroma, 10, {}},
        {"sharpen", "KEY_SHARPNESS 100", {{&Received::sharpness, 100}}, detail, 2, {{&Received::sharpness, 0}}},
        {"reduceNoise", "KEY_2D_NR_MODE 1, KEY_2D_NR_STRG_M 100 at high gain",
         highGain({{&Received::nr2dMode, 1}, {&Received::nr2dManual, 100}}), detail, -10,
         highGain({{&Received::nr2dSwitch, 0}})},
        {"reduceNoise", "KEY_2D_NR_MODE 0, KEY_2D_NR_STRG_A 100 at high gain", highGain({{&Received::nr2dAuto, 100}}),
         detail, -10, highGain({{&Received::nr2dSwitch, 0}})},
        {"wideDynamicRange",
         "KEY_WDR_MODE 1, KEY_WDR_STRG 100",
         {{&Received::wdrMode, 1}, {&Received::wdrStrength, 100}},
         darkestTenth,
         8,
         {}},
        {"defog",
         "KEY_DEFLG_SWITCH 1, KEY_DEFLG_STRG 100",
         {{&Received::defogSwitch, 1}, {&Received::defogStrength, 100}},
         darkestTenth,
         -3,
         {}},
        {"infraredNight", "KEY_DN_MODE 2", {{&Received::dayNightMode, 2}}, meanChroma, -10, {}},
        {"infraredNight", "IA_CMD_DN_STATE 1 in automatic mode", {{&Received::dayNightState, 1}}, meanChroma, -10, {}},
        {"infraredNight",
         "KEY_IR_SWITCH 0 at night",
         {{&Received::dayNightMode, 2}, {&Received::irSwitch, 0}},
         meanLuma,
         -10,
         {{&Received::dayNightMode, 2}}},
        {"mirrorWindow", "KEY_MIRROR 1", {{&Received::mirror, 1}}, leftMinusRight, -10, {}},
        {"mirrorWindow", "KEY_MIRROR 2", {{&Received::mirror, 2}}, topMinusBottom, -8, {}},
        {"zoomWindow", "KEY_MZ_POSITION 31424", {{&Received::zoomPosition, 31424}}, lumaSpread, -15, {}},
        {"offsetWindow", "KEY_CAP_OFF_ADJ_H_CUR 100", {{&Received::offsetH, 100}}, shiftX, 2, {}},
        {"offsetWindow", "KEY_CAP_OFF_ADJ_V_CUR 0", {{&Received::offsetV, 0}}, shiftY, -1.5, {}},
        {"defocus",
         "KEY_AUTO_FOCUS_MODE 1, KEY_MF_POSITION 0",
         {{&Received::focusMode, 1}, {&Received::focusPosition, 0}},
         detail,
         -3,
         {{&Received::focusMode, 1}}},
    };
}

}  // namespace

// Each stage's key moves what a viewer measures, in the stage's direction.
TEST(IapipeStages, EachKeyHasItsMeasuredEffect) {
    for (const StageCase& c : stageCases()) {
        double base = c.measure(renderWith(c.baseline, 2));
        double with = c.measure(renderWith(c.settings, 2));
        double change = with - base;
        if (c.leastChange > 0)
            EXPECT_GE(change, c.leastChange) << c.stage << ": " << c.key << " (from " << base << " to " << with << ")";
        else
            EXPECT_LE(change, c.leastChange) << c.stage << ": " << c.key << " (from " << base << " to " << with << ")";
    }
}

// The autofocus keeps the scene sharp wherever the focus position was
// set; only manual focus leaves the lens where it is put.
TEST(IapipeStages, OnlyManualFocusTakesTheFocusPosition) {
    Frame sharp = renderWith({});
    for (int32_t mode : {0, 2})
        EXPECT_EQ(sharp.rgb, renderWith({{&Received::focusMode, mode}, {&Received::focusPosition, 0}}).rgb)
            << "KEY_AUTO_FOCUS_MODE " << mode;
    EXPECT_NE(sharp.rgb, renderWith({{&Received::focusMode, 1}, {&Received::focusPosition, 0}}).rgb);
}

// A dark, noisy frame (night, a short fixed shutter) under WDR: noise takes
// an area's mean below zero, and the picture is still made, dark.
TEST(IapipeStages, WideDynamicRangeOnANoisyDarkFrame) {
    Frame f = renderWith({{&Received::exposeMode, 1},
                          {&Received::fixShutter, 15},
                          {&Received::dayNightMode, 2},
                          {&Received::wdrMode, 1},
                          {&Received::wdrStrength, 100}});
    EXPECT_LT(meanLuma(f), 40);
}

// Mirror turns the picture left to right: the left half becomes the right.
TEST(IapipeStages, MirrorSwapsTheHalves) {
    Frame plain = renderWith({{&Received::nr2dSwitch, 0}, {&Received::nr3dSwitch, 0}});
    Frame mirrored = renderWith({{&Received::mirror, 1}, {&Received::nr2dSwitch, 0}, {&Received::nr3dSwitch, 0}});
    double plainLeft = iapipe::measure(plain, 0, 0, kW / 2, kH).luma;
    double plainRight = iapipe::measure(plain, kW / 2, 0, kW, kH).luma;
    ASSERT_GT(fabs(plainLeft - plainRight), 5) << "the scene's halves must differ for the test to bite";
    EXPECT_NEAR(plainLeft, iapipe::measure(mirrored, kW / 2, 0, kW, kH).luma, 1.5);
    EXPECT_NEAR(plainRight, iapipe::measure(mirrored, 0, 0, kW / 2, kH).luma, 1.5);
}

// Automatic white balance takes the warm light's cast off a grey scene;
// the outdoor preset (daylight) leaves it; indoor takes it off too.
TEST(IapipeStages, AutomaticWhiteBalanceTakesTheLightsCastAway) {
    iapipe::LinearFrame grey(kW, kH);
    for (float& v : grey.rgb) v = 0.18f;
    struct Case {
        int32_t wbMode;
        double least, most;  // of red minus blue
    } cases[] = {{0, -1.5, 1.5}, {1, -1.5, 1.5}, {2, 10, 255}, {5, -1.5, 1.5}};
    for (const Case& c : cases) {
        Received r;
        r.wbMode = c.wbMode;
        Pipeline p(grey);
        double cast = redMinusBlue(p.render(r, kW, kH));
        EXPECT_GE(cast, c.least) << "KEY_WB_MODE " << c.wbMode;
        EXPECT_LE(cast, c.most) << "KEY_WB_MODE " << c.wbMode;
    }
}

// A strongly coloured half of the scene is left out of the statistics:
// the grey half stays grey instead of taking the colour's opposite.
TEST(IapipeStages, AutomaticWhiteBalanceLooksAtTheGreysOnly) {
    iapipe::LinearFrame scene(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float* p = scene.row(y) + x * 3;
            bool red = x < kW / 2;
            p[0] = red ? 0.5f : 0.18f;
            p[1] = red ? 0.08f : 0.18f;
            p[2] = red ? 0.06f : 0.18f;
        }
    Received r;
    r.sharpness = 0;
    Pipeline p(scene);
    const Frame& f = p.render(r, kW, kH);
    double red = 0, blue = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = kW / 2 + 2; x < kW; ++x) {
            red += f.row(y)[x * 3];
            blue += f.row(y)[x * 3 + 2];
        }
    EXPECT_NEAR(0, (red - blue) / (kH * (kW / 2 - 2)), 2.0) << "the grey half is grey";
}

// A white the sensor clipped stays white through the white balance's
// gains (the indoor preset lowers red, raises blue).
TEST(IapipeStages, ClippedWhiteStaysWhite) {
    iapipe::LinearFrame white(kW, kH);
    for (float& v : white.rgb) v = 0.95f;
    Received r;
    r.wbMode = 1;
    r.exposeMode = 4;
    r.fixShutter = 0;  // 1 s: far over full well
    Pipeline p(white);
    const Frame& f = p.render(r, kW, kH);
    EXPECT_NEAR(0, redMinusBlue(f), 1.5);
    EXPECT_GT(meanLuma(f), 200);
}

// Night leaves no colour at all, whatever the white balance.
TEST(IapipeStages, NightHasNoChroma) {
    Frame night = renderWith({{&Received::dayNightMode, 2}, {&Received::wbMode, 3}, {&Received::redGain, 255}});
    EXPECT_LT(meanChroma(night), 0.5);
}

// Freeze holds the last picture while the values change.
TEST(IapipeStages, FreezeHoldsTheLastPicture) {
    Pipeline p(iapipe::drawnScene(kW, kH));
    Received r;
    Frame before = p.render(r, kW, kH);
    r.freeze = 1;
    r.brightness = 90;
    EXPECT_EQ(before.rgb, p.render(r, kW, kH).rgb);
    r.freeze = 0;
    EXPECT_GT(meanLuma(p.render(r, kW, kH)), meanLuma(before) + 20);
}

// The pipeline reads what the simulated library holds: a value the
// library refused never shows.
TEST(IapipeReceived, ARefusedValueChangesNothing) {
    iasim::reset();
    int32_t bright = 90;
    iasim::failCommand(0x22, IA_CMD_OPT_SET);
    EXPECT_NE(0, ia_ioctrl(static_cast<ia_cmd_e>(0x22), IA_CMD_OPT_SET, &bright));
    EXPECT_EQ(50, iapipe::receivedNow().brightness);
    iasim::clearFailures();
    EXPECT_EQ(0, ia_ioctrl(static_cast<ia_cmd_e>(0x22), IA_CMD_OPT_SET, &bright));
    EXPECT_EQ(90, iapipe::receivedNow().brightness);
    iasim::reset();
}

// Every field is read from its own command, with the simulator's boot value
// as the default.
TEST(IapipeReceived, EachFieldComesFromItsCommand) {
    iasim::reset();
    Received boot = iapipe::receivedNow();
    EXPECT_TRUE(boot == Received()) << "the defaults are a freshly booted library's";
    for (int i = 0; i < iapipe::kReceivedKeyCount; ++i) {
        const iapipe::ReceivedKey& k = iapipe::kReceivedKeys[i];
        EXPECT_TRUE(iasim::knowsCommand(k.cmd)) << k.name;
        iasim::setValue(k.cmd, 7777);
        Received now = iapipe::receivedNow();
        EXPECT_EQ(7777, now.*k.field) << k.name;
        EXPECT_FALSE(now == boot) << k.name;
        iasim::reset();
    }
}

// The README's table names every key that drives a stage, with its stage.
TEST(IapipeReceived, TheReadmeTableListsEveryKey) {
    std::ifstream in(std::string(SNS_SOURCE_DIR) + "/platform/iapipe/README.md");
    std::stringstream text;
    text << in.rdbuf();
    for (int i = 0; i < iapipe::kReceivedKeyCount; ++i) {
        const iapipe::ReceivedKey& k = iapipe::kReceivedKeys[i];
        EXPECT_NE(std::string::npos, text.str().find(std::string("| `") + k.name + "` | `" + k.stage + "`"))
            << k.name << " -> " << k.stage;
    }
}

// The marks of items that have no effect now, tried on the simulated
// camera in both styles. The case walks states (the factory values, each
// choice of each menu changed alone, and the pairs of choices a rule
// names together) and in each moves every item of the style across its
// range: a marked item must change nothing the camera does (its day or
// night, the pictures it makes at several times of the day, the mirror
// the video shows), and an unmarked one must change something, so that a
// wrong mark and a missing one both show, by the item's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ControlRules.h"
#include "ControllerFixture.h"
#include "DeviceCatalog.h"
#include "LocalOperations.h"
#include "Pipeline.h"

namespace sensorops {
namespace {

const int kW = 48, kH = 27;
// Night under the default times, noon, and half hours after the default
// switches, which a change of an hour or a minute turns.
const int kMinutes[] = {3 * 60, 6 * 60 + 30, 12 * 60, 18 * 60 + 30, 19 * 60 + 30};

// The mirror the video module shows: the library tells it the mirror
// with the swap of directions applied.
class ShownMirror : public FakeVideoModule {
public:
    int notifyParam(int key, int value) const override {
        if (key == 0x950) m_mirror = value;
        return 0;
    }
    int mirror() const { return m_mirror; }
    void reset() { m_mirror = 0; }

private:
    mutable std::atomic<int> m_mirror{0};
};

// Outlives every controller of the cases.
ShownMirror g_shown;

// What the camera does at the times above: its day or night, the second
// picture of a fresh pipeline (temporal noise reduction at work) made from
// what the library holds, and the mirror the video module shows.
struct Behaviour {
    std::vector<int> nights;
    std::vector<const std::vector<uint8_t>*> pictures;
    int mirror = 0;
    bool operator==(const Behaviour& o) const {
        if (nights != o.nights || mirror != o.mirror || pictures.size() != o.pictures.size()) return false;
        for (size_t i = 0; i < pictures.size(); ++i)
            if (*pictures[i] != *o.pictures[i]) return false;
        return true;
    }
};

// The pictures of the values the library holds, each made once: the same
// values give the same picture.
class Pictures {
public:
    const std::vector<uint8_t>& of(const iapipe::Received& r) {
        std::vector<int32_t> key;
        for (int i = 0; i < iapipe::kReceivedKeyCount; ++i) key.push_back(r.*iapipe::kReceivedKeys[i].field);
        auto found = m_made.find(key);
        if (found != m_made.end()) return found->second;
        static const iapipe::LinearFrame scene = iapipe::drawnScene(kW * 2, kH * 2);
        iapipe::Pipeline pipeline(scene);
        pipeline.render(r, kW, kH);
        return m_made[key] = pipeline.render(r, kW, kH).rgb;
    }
    void forget() { m_made.clear(); }

private:
    std::map<std::vector<int32_t>, std::vector<uint8_t>> m_made;
};

Behaviour behaviourNow(Pictures& pictures) {
    Behaviour b;
    iapipe::Received r = iapipe::receivedNow();
    for (int minute : kMinutes) {
        int night = iasim::nightAt(minute);
        r.dayNightState = night;
        b.nights.push_back(night);
        b.pictures.push_back(&pictures.of(r));
    }
    b.mirror = g_shown.mirror();
    return b;
}

// Items whose effect the simulated camera does not model, with why. The
// simulator must show each acting nowhere, so that modelling one calls for
// its marks to be tried here.
const std::map<u32, const char*> kNotModelled = {
    {8000, "the scheme window chooses the scheme by the time of day; the case holds one scheme by hand"},
    {8001, "the scheme window"},
    {8002, "the scheme window"},
    {8003, "the scheme window"},
    {8004, "the scheme window"},
    {0x60, "the camera meters the whole picture, or the backlight area"},
    {0x50, "the lens has no iris of a type of its own; the iris position under iris priority stands for it"},
    {0x51, "the iris moves at once"},
    {0x53, "the lens has no iris of a type of its own"},
    {0x91, "the camera meters no light against the day/night thresholds; its day and night follow the times"},
    {0x92, "the camera meters no light against the day/night thresholds"},
    {0x93, "the camera switches day and night at once"},
    {0xb0, "the scene is neither indoors nor outdoors"},
    {0x601, "the autofocus holds the scene sharp at once, whatever its near limit"},
    {0x602, "the autofocus holds the scene sharp at once, whatever its sensitivity"},
    {0xa00, "the autofocus holds the scene sharp at once, after a day/night switch too"},
    {0x623, "the lens moves at once"},
    {0x980, "the sensor's window moves to the offset at once, without the direction, step and bounds"},
    {0x981, "the sensor's window moves to the offset at once"},
    {0x982, "the sensor's window moves to the offset without its bounds"},
    {0x983, "the sensor's window moves to the offset without its bounds"},
    {0x985, "the sensor's window moves to the offset without its bounds"},
    {0x986, "the sensor's window moves to the offset without its bounds"},
};

// Menus whose choices the walk leaves at the base's, with why.
const std::map<u32, const char*> kNotWalked = {
    // At the short ends the automatic exposure is held at its limits,
    // where brightness and the compensations change nothing: a matter of
    // values, as a strength at an end is, not of a mode.
    {0x31, "the max shutter chooses a time, not a mode"},
    // A frozen picture shows no change of any item; the case's fresh
    // pictures are never frozen, so it would show only the temporal noise
    // reduction held.
    {0x9d0, "a frozen picture shows no change of any item"},
};

// Values of the factory table that would hide an item's effect in every
// state the case walks, changed for the walk: the factory focus position
// is the scene's sharp one (focus mode then changes nothing), and the
// automatic and manual infrared strengths are equal (the infrared mode
// then chooses between the same strengths).
const std::vector<KeyVal> kContrasts = {
    {0x610, 0},
    {0xa3, 100},
    {0xa5, 100},
    {0xa7, 100},
};

// Values across a control's range: every choice of a menu, else the ends,
// the middle and the default.
std::vector<int32_t> valuesAcross(const Control& c) {
    std::vector<int32_t> v;
    if (!c.entries.empty()) {
        for (const MenuEntry& e : c.entries) v.push_back(e.value);
    } else if (c.hasRange) {
        v = {c.min, c.min + (c.max - c.min) / 2, c.max, c.defaultValue};
    } else {
        v = {c.defaultValue, c.defaultValue + 1};
    }
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// A walked state: the base, with up to two choices changed, and the
// items it tries (all when none are listed).
struct State {
    std::vector<KeyVal> changes;
    std::set<u32> items;
};

struct Style {
    const char* name;
    int deviceType;
};

const Style kStyles[] = {{"sample", 1}, {"dome", 4}};

void PrintTo(const Style& style, std::ostream* os) { *os << style.name << " style"; }

struct ControlRulesOnTheCamera : ControllerFixture, ::testing::WithParamInterface<Style> {
    void SetUp() override {
        ControllerFixture::SetUp();
        iasim::reset();
        useSampleDevice();
        const char* info = "/mnt/mtd/code/factory_setting/machineinfo.ini";
        std::string text = readFile(info);
        size_t at = text.find("deviceType=");
        ASSERT_NE(std::string::npos, at);
        text.replace(at, text.find('\n', at) - at, "deviceType=" + std::to_string(GetParam().deviceType));
        writeFile(info, text);
        g_shown.reset();
        c.setVideoStreamModule(&g_shown);
        ASSERT_TRUE(c.init(config()));
        ASSERT_TRUE(c.setParamMode(0));  // no scheme switch under the case
        schemeSum = readSystemFacts().schemeSum;
        ASSERT_TRUE(readDeviceCatalog(c, schemeSum, m_catalog, m_error)) << m_error;
        base = row(static_cast<u32>(schemeSum));
        for (const KeyVal& kv : kContrasts)
            for (KeyVal& b : base)
                if (b.key == kv.key) b.value = kv.value;
    }

    const Control& control(u32 key) {
        const Control* found = findControl(m_catalog.controls, key);
        EXPECT_NE(nullptr, found) << "the style has no item " << key;
        static const Control none;
        return found ? *found : none;
    }

    // The items of the style, each once, with a value in the table.
    std::vector<const Control*> items() {
        std::vector<const Control*> out;
        std::set<u32> seen;
        for (const Control& c : m_catalog.controls)
            if (c.hasValue && seen.insert(c.key).second) out.push_back(&c);
        return out;
    }

    // The base values, then the state's changes.
    void putIn(const State& s) {
        for (const KeyVal& kv : base)
            if (kv.key < 8000) {
                ASSERT_EQ(SNS_SUCCESS, c.setParameter(static_cast<int>(kv.key), kv.value, true)) << kv.key;
            }
        for (const KeyVal& kv : s.changes) {
            ASSERT_EQ(SNS_SUCCESS, c.setParameter(static_cast<int>(kv.key), kv.value, true)) << kv.key;
        }
    }

    // The choices of a menu other than the base's.
    std::vector<KeyVal> otherChoices(u32 key) {
        std::vector<KeyVal> out;
        const Control* item = findControl(m_catalog.controls, key);
        if (item == nullptr) return out;
        for (const MenuEntry& e : item->entries)
            if (e.value != baseValue(key)) out.push_back({key, e.value});
        return out;
    }

    // The base alone; each choice of each menu that differs from the
    // base's; and each two such choices of the menus that one rule names
    // together, for the items of such rules, so that every condition of a
    // rule shows alone and beside the others. (Beside other items two
    // changes may hold the exposure at a limit: at night without the lamp
    // brightness then changes nothing, a matter of the scene's light.)
    std::vector<State> states() {
        std::vector<State> out = {State{}};
        for (const Control* item : items()) {
            if (item->entries.empty() || item->key >= 8000 || kNotWalked.count(item->key) != 0) continue;
            for (const KeyVal& kv : otherChoices(item->key)) out.push_back({{kv}, {}});
        }
        std::map<std::pair<u32, u32>, std::set<u32>> together;
        for (const InactiveRule& rule : inactiveRules())
            for (size_t i = 0; i < rule.conditions.size(); ++i)
                for (size_t j = i + 1; j < rule.conditions.size(); ++j)
                    together[{rule.conditions[i].by, rule.conditions[j].by}].insert(rule.item);
        for (const auto& keys : together)
            for (const KeyVal& a : otherChoices(keys.first.first))
                for (const KeyVal& b : otherChoices(keys.first.second)) out.push_back({{a, b}, keys.second});
        return out;
    }

    int32_t baseValue(u32 key) {
        for (const KeyVal& kv : base)
            if (kv.key == key) return kv.value;
        return 0;
    }

    std::string describe(const State& s) {
        std::string t = "the base values";
        for (size_t i = 0; i < s.changes.size(); ++i)
            t += (i ? " and " : " with ") + control(s.changes[i].key).label + " " +
                 entryLabel(control(s.changes[i].key), s.changes[i].value);
        return t;
    }

    bool changedBy(const State& s, u32 key) {
        for (const KeyVal& kv : s.changes)
            if (kv.key == key) return true;
        return false;
    }

    // A mark in the system's wording, "Infrared light is Off", that is
    // true now: the named item holds the named choice.
    bool markIsTrue(const std::string& mark) {
        for (const Control& by : m_catalog.controls) {
            std::string prefix = by.label + " is ";
            if (by.hasValue && mark.compare(0, prefix.size(), prefix) == 0 &&
                mark.substr(prefix.size()) == entryLabel(by, by.value))
                return true;
        }
        return false;
    }

    // The marks of every item in the present state.
    std::map<u32, std::string> marksNow() {
        refreshCatalogValues(c, m_catalog);
        std::map<u32, std::string> marks;
        for (const Control& c : m_catalog.controls) marks.emplace(c.key, c.inactive);
        return marks;
    }

    // Whether any of the item's values behaves otherwise than its first;
    // the item is left at the value it had.
    bool acts(const Control& item, int32_t now) {
        std::vector<int32_t> values = valuesAcross(item);
        bool differ = false;
        Behaviour first;
        for (size_t i = 0; i < values.size() && !differ; ++i) {
            EXPECT_EQ(SNS_SUCCESS, c.setParameter(static_cast<int>(item.key), values[i], true)) << values[i];
            Behaviour b = behaviourNow(pictures);
            if (i == 0)
                first = b;
            else
                differ = !(b == first);
        }
        EXPECT_EQ(SNS_SUCCESS, c.setParameter(static_cast<int>(item.key), now, true));
        return differ;
    }

    int schemeSum = 0;
    std::vector<KeyVal> base;
    DeviceCatalog m_catalog;
    std::string m_error;
    Pictures pictures;
};

// In every walked state, each item of the style: marked, it changes
// nothing; unmarked, it changes something; not modelled, it changes
// nothing anywhere.
TEST_P(ControlRulesOnTheCamera, EveryItemActsExactlyWhereItIsNotMarked) {
#ifdef SNS_RULES_WALK_NATIVE_ONLY
    GTEST_SKIP() << "the walk's pictures take hours of emulated floating point here; it runs natively";
#endif
    std::vector<State> walk = states();
    ASSERT_GT(walk.size(), 30u);
    int marked = 0;
    for (const State& s : walk) {
        SCOPED_TRACE(describe(s));
        putIn(s);
        pictures.forget();
        std::map<u32, std::string> marks = marksNow();
        for (const Control* item : items()) {
            if (changedBy(s, item->key)) continue;  // its own states are the base's
            if (!s.items.empty() && s.items.count(item->key) == 0) continue;
            const std::string& mark = marks[item->key];
            bool acted = acts(*item, item->value);
            auto notModelled = kNotModelled.find(item->key);
            if (notModelled != kNotModelled.end()) {
                EXPECT_FALSE(acted) << item->label << " is listed as not modelled (" << notModelled->second
                                    << "), yet changes what the camera does";
            } else if (!mark.empty()) {
                ++marked;
                EXPECT_TRUE(markIsTrue(mark)) << item->label << ": " << mark;
                EXPECT_FALSE(acted) << item->label << " is marked (" << mark << ") yet changes what the camera does";
            } else {
                EXPECT_TRUE(acted) << item->label << " changes nothing the camera does, yet carries no mark";
            }
        }
    }
    EXPECT_GT(marked, 0);
}

// The reason a mark gives: the first condition that leaves the item
// without effect, in the system's wording.
TEST_P(ControlRulesOnTheCamera, AMarkNamesTheFirstConditionThatLeavesTheItemWithoutEffect) {
    struct Case {
        std::vector<KeyVal> changes;
        u32 item;
        std::string mark;
    };
    const Case cases[] = {
        {{}, 0xa2, ""},
        {{{0xa0, 0}}, 0xa2, "Infrared light is Off"},
        {{{0xa0, 0}}, 0xa1, "Infrared light is Off"},
        {{{0xa1, 1}}, 0xa2, "Infrared mode is Manual"},
        {{{0xa1, 1}, {0xa0, 0}}, 0xa2, "Infrared light is Off"},
        {{{0xa1, 1}, {0xa0, 0}, {0x90, 1}}, 0xa3, "Day/night mode is Day"},
        {{{0x90, 1}}, 0xa0, "Day/night mode is Day"},
        {{{0x90, 2}}, 0xa0, ""},
        {{{0x90, 2}}, 0x921, "Day/night mode is Night"},
        {{{0x90, 3}}, 0x921, ""},
        {{{0x900, 0}}, 0x901, "2D noise reduction is Off"},
        {{{0x900, 0}, {0x901, 1}}, 0x902, "2D noise reduction is Off"},
        {{{0x901, 1}}, 0x902, "2D mode is Manual"},
        {{{0x904, 0}}, 0x909, "3D noise reduction is Off"},
        {{{0x10, 4}}, 0x80, "Exposure mode is Manual"},
        {{{0x10, 4}, {0x80, 1}}, 0x82, "Exposure mode is Manual"},
        {{{0x80, 1}}, 0x82, ""},
        {{}, 0x951, "Mirror is Off"},
        {{{0x950, 1}}, 0x951, ""},
        {{{0x950, 3}}, 0x951, "Mirror is Both"},
    };
    for (const Case& t : cases) {
        State s{t.changes, {}};
        SCOPED_TRACE(describe(s));
        putIn(s);
        EXPECT_EQ(t.mark, marksNow()[t.item]) << control(t.item).label;
    }
}

// Every rule names items of both styles, each item once.
TEST_P(ControlRulesOnTheCamera, EachRuleNamesItemsOfTheStyleOnce) {
    std::set<u32> items;
    for (const InactiveRule& rule : inactiveRules()) {
        EXPECT_NE(nullptr, findControl(m_catalog.controls, rule.item)) << rule.item;
        EXPECT_FALSE(rule.conditions.empty()) << rule.item;
        for (const ActiveWhen& condition : rule.conditions)
            EXPECT_NE(nullptr, findControl(m_catalog.controls, condition.by)) << rule.item << " by " << condition.by;
        EXPECT_TRUE(items.insert(rule.item).second) << "a second rule for " << rule.item;
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, ControlRulesOnTheCamera, ::testing::ValuesIn(kStyles),
                         [](const ::testing::TestParamInfo<Style>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sensorops

// The rules that mark an item as having no effect now, tried on the
// simulated camera: in a rule's condition, moving the item across its range
// changes nothing the camera does (its day or night and the pictures it
// makes at several times of the day); out of the condition the same move
// changes something, so that each rule is shown to mark the right states.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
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

// What the camera does at the times above: its day or night, and the
// second picture of a fresh pipeline (temporal noise reduction at work)
// made from what the library holds.
struct Behaviour {
    std::vector<int> nights;
    std::vector<std::vector<uint8_t>> pictures;
    bool operator==(const Behaviour& o) const { return nights == o.nights && pictures == o.pictures; }
};

Behaviour behaviourNow() {
    static const iapipe::LinearFrame scene = iapipe::drawnScene(kW * 2, kH * 2);
    Behaviour b;
    for (int minute : kMinutes) {
        int night = iasim::nightAt(minute);
        iapipe::Received r = iapipe::receivedNow();
        r.dayNightState = night;
        iapipe::Pipeline pipeline(scene);
        pipeline.render(r, kW, kH);
        b.nights.push_back(night);
        b.pictures.push_back(pipeline.render(r, kW, kH).rgb);
    }
    return b;
}

// Items whose effect the simulated camera does not model: it neither
// meters light against the day/night thresholds (nor waits its delay)
// nor moves its iris at a speed. Their rules cannot be shown here; the
// simulator must show them acting nowhere, so that modelling one calls
// for its case.
const std::set<u32> kNotModelled = {0x51, 0x91, 0x92, 0x93};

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

std::string describeRule(const InactiveRule& rule) {
    std::ostringstream os;
    os << "item 0x" << std::hex << rule.item << " by 0x" << rule.by << std::dec << " active when {";
    for (size_t i = 0; i < rule.activeWhen.size(); ++i) os << (i ? " " : "") << rule.activeWhen[i];
    os << "}";
    return os.str();
}

struct Setting {
    u32 key;
    int32_t value;
};

bool isActiveValue(const InactiveRule& rule, int32_t v) {
    return std::find(rule.activeWhen.begin(), rule.activeWhen.end(), v) != rule.activeWhen.end();
}

struct ControlRulesOnTheCamera : ControllerFixture {
    void SetUp() override {
        ControllerFixture::SetUp();
        iasim::reset();
        useSampleDevice();
        ASSERT_TRUE(c.init(config()));
        ASSERT_TRUE(c.setParamMode(0));  // no scheme switch under the case
        schemeSum = readSystemFacts().schemeSum;
        ASSERT_TRUE(readDeviceCatalog(c, schemeSum, m_catalog, m_error)) << m_error;
        factory = row(static_cast<u32>(schemeSum));
    }

    const Control& control(u32 key) {
        const Control* found = findControl(m_catalog.controls, key);
        EXPECT_NE(nullptr, found) << "the sample style has no item " << key;
        static const Control none;
        return found ? *found : none;
    }

    // The factory values, the surrounding settings, then the controlling
    // item's value.
    void putInState(const std::vector<Setting>& around, u32 by, int32_t value) {
        for (const KeyVal& kv : factory)
            if (kv.key < 8000) {
                ASSERT_EQ(SNS_SUCCESS, c.setParameter(static_cast<int>(kv.key), kv.value, true));
            }
        for (const Setting& s : around) ASSERT_EQ(SNS_SUCCESS, c.setParameter(static_cast<int>(s.key), s.value, true));
        ASSERT_EQ(SNS_SUCCESS, c.setParameter(static_cast<int>(by), value, true));
    }

    // The states around a rule's: the factory values alone, and with each
    // other controlling item and each feature switch at each of its
    // choices, so that an item acting under some other setting shows.
    std::vector<std::vector<Setting>> surroundings(u32 by) {
        std::vector<std::vector<Setting>> out = {{}};
        std::set<u32> keys = {0xa0, 0x900, 0x904};  // infrared light, 2D and 3D noise reduction
        for (const InactiveRule& rule : inactiveRules()) keys.insert(rule.by);
        for (u32 key : keys) {
            if (key == by) continue;
            for (const MenuEntry& e : control(key).entries) out.push_back({{key, e.value}});
        }
        return out;
    }

    std::string describe(const std::vector<Setting>& around) {
        std::string t = "the factory values";
        for (const Setting& s : around) t += ", " + control(s.key).label + " " + entryLabel(control(s.key), s.value);
        return t;
    }

    // The page's mark for the item in the present state.
    std::string markNow(u32 item) {
        refreshCatalogValues(c, m_catalog);
        const Control* found = findControl(m_catalog.controls, item);
        return found ? found->inactive : "(missing)";
    }

    // How many of the item's values behave otherwise than its first.
    int differingValues(u32 item, const std::vector<int32_t>& values) {
        int differ = 0;
        Behaviour first;
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(SNS_SUCCESS, c.setParameter(static_cast<int>(item), values[i], true)) << values[i];
            Behaviour b = behaviourNow();
            if (i == 0)
                first = b;
            else if (!(b == first))
                ++differ;
        }
        return differ;
    }

    int schemeSum = 0;
    std::vector<KeyVal> factory;
    DeviceCatalog m_catalog;
    std::string m_error;
};

// Each rule against the simulated camera, the controlling item at every
// value it offers: where the item is marked, under every surrounding
// setting it changes nothing; where it is not, it acts under at least one.
TEST_F(ControlRulesOnTheCamera, AnItemMarkedWithoutEffectChangesNothingAndActsOtherwise) {
#ifdef SNS_RULES_WALK_NATIVE_ONLY
    GTEST_SKIP() << "the walk's pictures take hours of emulated floating point here; it runs natively";
#endif
    ASSERT_FALSE(inactiveRules().empty());
    for (const InactiveRule& rule : inactiveRules()) {
        SCOPED_TRACE(describeRule(rule));
        const Control& item = control(rule.item);
        const Control& by = control(rule.by);
        ASSERT_FALSE(by.entries.empty()) << "the controlling item is a choice";
        std::vector<int32_t> values = valuesAcross(item);
        ASSERT_GE(values.size(), 2u);
        bool modelled = kNotModelled.count(rule.item) == 0;
        for (const MenuEntry& state : by.entries) {
            bool active = isActiveValue(rule, state.value);
            bool acted = false;
            for (const std::vector<Setting>& around : surroundings(rule.by)) {
                SCOPED_TRACE(by.label + " " + state.label + " over " + describe(around));
                putInState(around, rule.by, state.value);
                EXPECT_EQ(active ? "" : by.label + " is " + state.label, markNow(rule.item));
                int differ = differingValues(rule.item, values);
                if (!active || !modelled) {
                    EXPECT_EQ(0, differ) << item.label << " changed what the camera does";
                }
                if (differ > 0) acted = true;
            }
            if (active && modelled) {
                EXPECT_TRUE(acted) << item.label << " acts nowhere with " << by.label << " " << state.label;
            }
        }
    }
}

// Every rule names items of the sample style, each item once.
TEST_F(ControlRulesOnTheCamera, EachRuleNamesItemsOfTheStyleOnce) {
    std::set<u32> items;
    for (const InactiveRule& rule : inactiveRules()) {
        SCOPED_TRACE(describeRule(rule));
        EXPECT_NE(nullptr, findControl(m_catalog.controls, rule.item));
        EXPECT_NE(nullptr, findControl(m_catalog.controls, rule.by));
        EXPECT_TRUE(items.insert(rule.item).second) << "a second rule for the item";
    }
}

}  // namespace
}  // namespace sensorops

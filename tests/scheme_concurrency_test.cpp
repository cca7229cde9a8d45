// Host threads apply and read values while the sensor thread switches
// schemes as a virtual clock runs through several days. Afterwards the
// library must hold exactly what the current scheme's row says, and each
// thread's last value must sit in the one row it was recorded to.
#include <atomic>
#include <set>
#include <thread>

#include "ControllerFixture.h"
#include "HostClock.h"

namespace {

const u32 kSchemes = 4;
const int kDays = 10;
const long long kPassesPerDay = 24 * 60;  // each pass is one virtual minute

// Keys owned by one host thread each (the last two by the table writer),
// and keys only the switches change.
const u32 kOwned[] = {KEY_BRIGHTNESS, KEY_CONTRAST, KEY_SATURATION, KEY_SHARPNESS, KEY_HLC_STRG};
const u32 kShared[] = {KEY_GAMMA, KEY_DN_MODE, KEY_BLC_STRG};

class SchemeConcurrencyTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        std::vector<KeyVal> rest;
        for (u32 key : kOwned) rest.push_back(KeyVal{key, 0});
        for (u32 key : kShared) rest.push_back(KeyVal{key, 0});
        setUpTables(kSchemes, schemeTable(rest));
        for (u32 r = 0; r <= kSchemes; ++r) {
            for (u32 key : kOwned) setValue(r, key, static_cast<int32_t>(r + 1));
            for (u32 key : kShared) setValue(r, key, static_cast<int32_t>(10 * (r + 1)));
        }
        setWindow(1, 1, 3, 0, 7, 0);
        setWindow(2, 1, 9, 0, 13, 0);
        setWindow(3, 1, 15, 0, 19, 0);
    }

    // The values a row may hold for an owned key: its first value, or one
    // the owning thread set (from base on).
    static bool plausible(int32_t v, int32_t base, int32_t latest) {
        return (v >= 1 && v <= static_cast<int32_t>(kSchemes + 1)) || (v >= base && v <= latest);
    }
};

TEST_F(SchemeConcurrencyTest, SwitchesWhileHostsApplyAndRead) {
    std::atomic<long long> passes(0);
    std::atomic<bool> done(false);
    std::atomic<int> failures(0);
    std::mutex seenMutex;
    std::set<int> seenSchemes;

    // A host thread does a few calls per pass, so that the sensor thread
    // is not starved of the table lock and passes and calls interleave.
    auto pace = [&](long n) {
        if (n % 2 != 0) return;
        long long p = passes.load();
        while (!done.load() && passes.load() == p) std::this_thread::yield();
    };

    HostClock::setVirtualTime(0, 0);
    HostClock::setWaitMode(HostClock::WaitAdvanceVirtual);
    // Each wait advances the clock by one second; make it a minute.
    HostClock::setWaitObserver([&](long long) {
        HostClock::advanceVirtual(59LL * 1000000);
        ++passes;
        std::lock_guard<std::mutex> lock(seenMutex);
        seenSchemes.insert(A::curScheme(c));
    });
    // As init does: one pass on this thread applies the first scheme whole.
    c.sensorThread();
    ASSERT_EQ(0, A::curScheme(c));
    seenSchemes.clear();

    const int kSetters = 3;
    std::vector<int32_t> last(sizeof(kOwned) / sizeof(kOwned[0]), 0);
    std::vector<std::thread> hosts;
    for (int t = 0; t < kSetters; ++t) {
        hosts.emplace_back([&, t] {
            const u32 key = kOwned[t];
            const int32_t base = 1000 * (t + 1);
            int32_t v = base;
            for (long n = 0; !done.load() && n < 1000000; ++n, ++v) {
                if (c.setParameter(static_cast<int>(key), v, true) != 0) ++failures;
                int got = -1;
                if (!c.getParameter(static_cast<int>(key), got) || !plausible(got, base, v)) ++failures;
                pace(n);
            }
            last[t] = v - 1;
        });
    }
    // The table form, owning two keys.
    hosts.emplace_back([&] {
        const int32_t base = 100000;
        int32_t v = base;
        for (long n = 0; !done.load() && n < 1000000; ++n, ++v) {
            KeyVal records[] = {{kOwned[3], v}, {kOwned[4], v}};
            if (c.setParameters(records, 2, true) != 0) ++failures;
            if (n % 1000 == 0) iasim::clearJournal();  // keep the journal small
            pace(n);
        }
        last[3] = last[4] = v - 1;
    });
    // A window editor: moves the end minute of the current scheme's window
    // by one, read by every pass.
    hosts.emplace_back([&] {
        for (long n = 0; !done.load(); ++n) {
            if (c.setParameter(static_cast<int>(KEY_SCHEME_END_MIN), static_cast<int>(n % 2), true) != 0) ++failures;
            pace(n);
        }
    });
    // A reader of the keys that only switches change.
    hosts.emplace_back([&] {
        for (long n = 0; !done.load(); ++n) {
            pace(n);
            for (u32 key : kShared) {
                int got = -1;
                if (!c.getParameter(static_cast<int>(key), got) || got % 10 != 0 || got < 10 || got > 40) ++failures;
            }
        }
    });

    ASSERT_TRUE(A::thread(c)->start());
    while (passes.load() < kDays * kPassesPerDay) std::this_thread::yield();
    EXPECT_TRUE(A::thread(c)->stop());
    done = true;
    for (std::thread& h : hosts) h.join();

    EXPECT_EQ(0, failures.load());
    EXPECT_EQ((std::set<int>{0, 1, 2, 3}), seenSchemes);
    EXPECT_EQ(0u, A::flags(c));
    int cur = A::curScheme(c);
    ASSERT_GE(cur, 0);
    ASSERT_LT(cur, static_cast<int>(kSchemes));

    // The current row is what the library holds.
    for (const KeyVal& kv : row(static_cast<u32>(cur))) {
        if (kv.key >= KEY_SCHEME_ENABLE && kv.key <= KEY_SCHEME_END_MIN) continue;
        EXPECT_EQ(kv.value, iasim::value(kv.key)) << "key " << kv.key << " scheme " << cur;
    }
    // Each thread's last value was recorded in exactly one user row; the
    // factory row and the windows never changed.
    for (size_t k = 0; k < last.size(); ++k) {
        int rowsHolding = 0;
        for (u32 r = 0; r < kSchemes; ++r) rowsHolding += value(r, kOwned[k]) == last[k] ? 1 : 0;
        EXPECT_EQ(1, rowsHolding) << "key " << kOwned[k] << " last " << last[k];
        EXPECT_EQ(static_cast<int32_t>(kSchemes + 1), value(kSchemes, kOwned[k]));
    }
    for (u32 r = 0; r < kSchemes; ++r) {
        for (u32 key : kShared) EXPECT_EQ(static_cast<int32_t>(10 * (r + 1)), value(r, key));
    }
    // Windows: only the end minute moved, by at most one.
    EXPECT_EQ((std::vector<KeyVal>{{8000, 1}, {8001, 9}, {8002, 0}, {8003, 13}}),
              std::vector<KeyVal>(A::row(c, 2), A::row(c, 2) + 4));
    for (u32 r = 0; r < kSchemes; ++r) {
        EXPECT_EQ(KEY_SCHEME_END_MIN, A::row(c, r)[4].key);
        EXPECT_TRUE(A::row(c, r)[4].value == 0 || A::row(c, r)[4].value == 1) << A::row(c, r)[4].value;
    }
}

}  // namespace

// The operations' flush and the check after it, where something happens
// between the library's store and the check: the host's catalog read, with
// which the check starts, runs the event at that exact point. The check
// judges the scheme read when the flush began, whatever is current by
// then, and a file that another process replaced after the store is said
// so, not taken for a failed write.
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "ApiJson.h"
#include "ControllerFixture.h"
#include "DeviceCatalog.h"
#include "LocalOperations.h"

namespace sensorops {
namespace {

// The host of a tool, but that the next catalog read first runs the event
// given (once).
class EventHost : public ControllerHost {
public:
    explicit EventHost(ISensorController& c) : m_c(c), m_facts(readSystemFacts()) {}
    ISensorController& controller() override { return m_c; }
    const SystemFacts& facts() const override { return m_facts; }
    bool readCatalog(DeviceCatalog& catalog, std::string& error) override {
        std::function<void()> event;
        event.swap(atNextRead);
        if (event) {
            event();
            ++eventsRun;
        }
        return readDeviceCatalog(m_c, m_facts.schemeSum, catalog, error);
    }
    bool readControls(const std::vector<u32>& keys, std::vector<Control>& controls, std::string& error) override {
        return sensorops::readControls(m_c, keys, controls, error);
    }
    void libraryCalls(unsigned long& calls, unsigned long& refusals, int& lastRefusal) override {
        calls = refusals = 0;
        lastRefusal = 0;
    }
    bool fileDamaged(int) override { return false; }
    void lensMoved(const Lens&) override {}

    std::function<void()> atNextRead;
    int eventsRun = 0;

private:
    ISensorController& m_c;
    SystemFacts m_facts;
};

class OperationsFlushTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        useSampleDevice();
        HostClock::setWaitMode(HostClock::WaitInstant);
        ASSERT_TRUE(c.init(config()));
        // Manual mode: no switch but the case's own comes in between.
        ASSERT_TRUE(c.setParamMode(0));
        // Both schemes hold a change that their files do not.
        ASSERT_TRUE(c.setParamScheme(1));
        ASSERT_EQ(SNS_SUCCESS, c.setParameter(KEY_BRIGHTNESS, 77, true));
        ASSERT_TRUE(c.setParamScheme(0));
        ASSERT_EQ(SNS_SUCCESS, c.setParameter(KEY_BRIGHTNESS, 61, true));
    }

    int current() {
        int scheme = -1;
        c.getParamScheme(scheme);
        return scheme;
    }

    // Scheme 0's file as another process's flush leaves it: its table, in
    // the same order, with its own brightness, put in place whole.
    std::string otherWritersBytes(int32_t brightness) {
        std::vector<KeyVal> table = row(0);
        setValueIn(table, KEY_BRIGHTNESS, brightness);
        return tableBytes(table);
    }
    void replaceWhole(const std::string& devicePath, const std::string& bytes) {
        writeFile(devicePath + ".other", bytes);
        ASSERT_EQ(0, rename(hostPath(devicePath + ".other").c_str(), hostPath(devicePath).c_str()));
    }

    std::string m_strFileBefore;  // scheme 0's file as the flush begins
};

enum class Holds { Row0, OtherWriters, Before, Damaged };

struct BetweenCase {
    const char* what;
    std::function<void()> event;  // between the store and the check
    bool ok;
    std::string text;  // storedText, or the refusal's reason; FILE0 stands for scheme 0's file
    int currentAfter;
    Holds file0;
};

std::string withFile(std::string text, const std::string& file) {
    const std::string mark = "FILE0";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + file.size()))
        text.replace(at, mark.size(), file);
    return text;
}

TEST_F(OperationsFlushTest, TheCheckJudgesWhatTheFlushStoredWhateverHappensBeforeIt) {
    const BetweenCase cases[] = {
        {"nothing", [] {}, true, "scheme 0 stored", 0, Holds::Row0},
        // Scheme 1's file does not hold its row: judged, it would fail.
        {"a switch to scheme 1", [this] { ASSERT_TRUE(c.setParamScheme(1)); }, true, "scheme 0 stored", 1, Holds::Row0},
        {"another process replaces the file", [this] { replaceWhole(schemeFile(0), otherWritersBytes(33)); }, true,
         "scheme 0 stored; another process has replaced its file FILE0 since", 0, Holds::OtherWriters},
        // The other process stores the table that the file held before.
        {"another process puts the old bytes back", [this] { replaceWhole(schemeFile(0), m_strFileBefore); }, true,
         "scheme 0 stored; another process has replaced its file FILE0 since", 0, Holds::Before},
        {"a switch, and another process replaces the file",
         [this] {
             ASSERT_TRUE(c.setParamScheme(1));
             replaceWhole(schemeFile(0), otherWritersBytes(34));
         },
         true, "scheme 0 stored; another process has replaced its file FILE0 since", 1, Holds::OtherWriters},
        // What no flush writes is still a failure.
        {"the file damaged", [this] { writeFile(schemeFile(0), "damaged"); }, false,
         "scheme 0's file FILE0 is damaged (7 bytes, 624 expected (78 records of 8 bytes)) after the flush: the "
         "write failed",
         0, Holds::Damaged},
    };
    const std::string before1 = readFile(schemeFile(1));
    for (const BetweenCase& bc : cases) {
        SCOPED_TRACE(bc.what);
        ASSERT_TRUE(c.setParamScheme(0));
        EventHost host(c);
        LocalOperations ops(host);
        const std::string row0 = tableBytes(row(0));
        m_strFileBefore = readFile(schemeFile(0));
        std::string other;
        host.atNextRead = [&] {
            bc.event();
            other = readFile(schemeFile(0));
        };
        Stored stored;
        Outcome o = ops.flush(stored);
        EXPECT_EQ(1, host.eventsRun) << "the check reads the catalog once, where it starts";
        EXPECT_EQ(bc.currentAfter, current());
        const std::string file0 = hostPath(schemeFile(0));
        if (bc.ok) {
            EXPECT_TRUE(o.ok()) << o.reason;
            EXPECT_EQ(0, stored.scheme);
            EXPECT_EQ(file0, stored.file);
            EXPECT_EQ(withFile(bc.text, file0), storedText(stored));
        } else {
            EXPECT_EQ(Fault::Failed, o.fault);
            EXPECT_EQ(withFile(bc.text, file0), o.reason);
        }
        const std::string held = readFile(schemeFile(0));
        switch (bc.file0) {
        case Holds::Row0: EXPECT_EQ(row0, held); break;
        case Holds::OtherWriters:
            EXPECT_EQ(other, held);
            EXPECT_NE(row0, held);
            break;
        case Holds::Before: EXPECT_EQ(m_strFileBefore, held); break;
        case Holds::Damaged: EXPECT_EQ("damaged", held); break;
        }
        EXPECT_EQ(before1, readFile(schemeFile(1))) << "scheme 1 was not stored";
    }
}

// sensord answers a flush in the shape its HTTP client reads back.
TEST(StoredJson, FlushAnswersReadBackAsTheyWereWritten) {
    Stored replaced;
    replaced.scheme = 2;
    replaced.file = "/mnt/mtd/code/config_file/sensor2.cfg";
    replaced.replacedSince = true;
    Stored plain = replaced;
    plain.replacedSince = false;
    for (const Stored& s : {replaced, plain}) {
        Stored back;
        storedFromJson(nlohmann::json::parse(storedToJson(s).dump()), back);
        EXPECT_EQ(s.scheme, back.scheme);
        EXPECT_EQ(s.file, back.file);
        EXPECT_EQ(s.replacedSince, back.replacedSince);
        EXPECT_EQ(storedText(s), storedText(back));
    }
    EXPECT_EQ((nlohmann::json{{"scheme", 2}, {"file", replaced.file}, {"replacedSince", true}}),
              storedToJson(replaced));
    EXPECT_EQ((nlohmann::json{{"scheme", 2}, {"file", replaced.file}}), storedToJson(plain));
    EXPECT_EQ("scheme 2 stored; another process has replaced its file /mnt/mtd/code/config_file/sensor2.cfg since",
              storedText(replaced));
    EXPECT_EQ("scheme 2 stored", storedText(plain));
}

}  // namespace
}  // namespace sensorops

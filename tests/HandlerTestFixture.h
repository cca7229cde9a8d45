// Fixture of the feature-handler tests: a controller with its key-command
// map and scheme tables, a video module, and one ordered log of what
// reaches the video module and the simulated image-algorithm library.
#ifndef TESTS_HANDLERTESTFIXTURE_H
#define TESTS_HANDLERTESTFIXTURE_H

#include <stdio.h>

#include <string>
#include <vector>

#include "SensorTestSupport.h"
#include "iasim.h"

typedef std::vector<std::string> Events;

inline std::string hexKey(uint32_t key) {
    char buf[16];
    snprintf(buf, sizeof(buf), "0x%x", key);
    return buf;
}

// A notification as the video module received it.
inline std::string V(uint32_t key, int value) { return "video " + hexKey(key) + " " + std::to_string(value); }

// A call of ia_ioctrl: command, option, the words passed in and its result.
inline std::string IA(uint32_t cmd, const std::vector<int32_t>& words, int result = 0,
                      uint32_t opt = 0 /* IA_CMD_OPT_SET */) {
    std::string s = "ia " + hexKey(cmd) + " opt" + std::to_string(opt) + " {";
    for (size_t i = 0; i < words.size(); ++i) s += (i ? " " : "") + std::to_string(words[i]);
    return s + "} = " + std::to_string(result);
}

// How often text occurs in out.
inline int occurrences(const std::string& out, const std::string& text) {
    int n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) ++n;
    return n;
}

// Records each notification in the shared log too, so that its order
// against the library calls is visible.
class OrderedVideoModule : public FakeVideoModule {
public:
    explicit OrderedVideoModule(Events* log) : m_pLog(log) {}
    int notifyParam(int key, int value) const override {
        int nRet = FakeVideoModule::notifyParam(key, value);
        m_pLog->push_back(V(static_cast<uint32_t>(key), value));
        return nRet;
    }

private:
    Events* m_pLog;
};

class HandlerTest : public DeviceRootTest {
protected:
    HandlerTest() : m_objVideo(&m_vecEvents) {}

    void SetUp() override {
        DeviceRootTest::SetUp();
        g_stSysConf.nSchemeSum = 2;
        ISensorControllerTestAccess::buildKeyCmdMap(m_objCtl);
        m_objCtl.setVideoStreamModule(&m_objVideo);
        iasim::setCallObserver([this](const iasim::Call& call) {
            m_vecEvents.push_back(IA(call.cmd, call.in, call.result, call.opt));
        });
    }

    void TearDown() override {
        iasim::setCallObserver(nullptr);
        ISensorControllerTestAccess::releaseSchemeTables(m_objCtl);
        delete[] ISensorControllerTestAccess::keyCmdMap(m_objCtl);
        DeviceRootTest::TearDown();
    }

    // Every row (both schemes and the factory row) starts as this table
    // after the scheme keys; scheme 0 is current.
    void useTable(const std::vector<KeyVal>& rest) {
        ISensorControllerTestAccess::setupSchemeTables(m_objCtl, schemeTable(rest));
        ISensorControllerTestAccess::setCurScheme(m_objCtl, 0);
    }

    KeyVal* find(u32 row, u32 key) {
        KeyVal* pRow = ISensorControllerTestAccess::row(m_objCtl, row);
        for (u32 i = 0; i < ISensorControllerTestAccess::keyValSum(m_objCtl); ++i) {
            if (pRow[i].key == key) return &pRow[i];
        }
        return nullptr;
    }
    int32_t stored(u32 row, u32 key) {
        KeyVal* p = find(row, key);
        EXPECT_NE(nullptr, p) << "key " << hexKey(key) << " not in row " << row;
        return p ? p->value : -12345;
    }
    void store(u32 row, u32 key, int32_t value) {
        KeyVal* p = find(row, key);
        ASSERT_NE(nullptr, p) << "key " << hexKey(key) << " not in row " << row;
        p->value = value;
    }

    // What reached the video module and the library since the last clear.
    Events events() const { return m_vecEvents; }
    void clearEvents() { m_vecEvents.clear(); }

    Events m_vecEvents;
    OrderedVideoModule m_objVideo;
    ISensorController m_objCtl;
};

#endif

// Shared fixtures and helpers of the tests.
#ifndef TESTS_SENSORTESTSUPPORT_H
#define TESTS_SENSORTESTSUPPORT_H

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ControllerAccess.h"
#include "ISensorController.h"
#include "SensorTypes.h"
#include "VideoStreamModule.h"

// Every case gets its own device root in a fresh temporary folder, a
// simulator at its defaults, instant waits on the real clock, the WDR
// display flag true and g_stSysConf zero-filled.
class DeviceRootTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& root() const { return m_strRoot; }
    std::string hostPath(const std::string& devicePath) const;
    void writeFile(const std::string& devicePath, const std::string& bytes);
    std::string readFile(const std::string& devicePath) const;  // "" when missing
    bool fileExists(const std::string& devicePath) const;
    void removeFile(const std::string& devicePath);
    // Copies the sample device tree (device/ of the source tree) into the root.
    void copySampleDevice();
    // Writes the debug switch file ("/mnt/mtd/sign/Debug.sign").
    void setDebugSign(const std::string& content);
    void clearDebugSign();

private:
    std::string m_strRoot;
};

// Bytes of a table as written to a scheme file.
std::string tableBytes(const std::vector<KeyVal>& table);
std::vector<KeyVal> bytesToTable(const std::string& bytes);

// Names in a host folder, sorted ("." and ".." left out; none when missing).
std::vector<std::string> listFolder(const std::string& hostDir);

// Runs fn with standard output captured; returns what it printed.
template <typename Fn>
std::string captureStdout(Fn fn) {
    fflush(stdout);
    ::testing::internal::CaptureStdout();
    fn();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// Video module that records every notification and can refuse them.
class FakeVideoModule : public VideoStreamModule {
public:
    void getStreamParams(std::vector<AVStreamParam>& streams) const override;
    int notifyParam(int key, int value) const override;

    void setFrameRates(const std::vector<int>& fps);
    // Notifications of key answer result (0 accepts).
    void refuse(int key, int result);
    std::vector<std::pair<int, int>> notifications() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_fps;
    std::map<int, int> m_refuse;
    mutable std::vector<std::pair<int, int>> m_notes;
};

// A small factory table: the five scheme keys then the given keys.
std::vector<KeyVal> schemeTable(const std::vector<KeyVal>& rest, int enable = 0, int startHour = 0,
                                int startMin = 0, int endHour = 0, int endMin = 0);

#endif

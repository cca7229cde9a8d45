// The library's device paths: the mapping below SENSOR_DEVICE_ROOT, the
// pass-through with the root "/", and the shell-safe form of the clean-up
// command for any root.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "DevicePath.h"
#include "DeviceRoot.h"
#include "SensorTestSupport.h"
#include "SySystem.h"

namespace {

const char* const kCleanUpGlob = "/mnt/mtd/code/config*/sensor*";

class DevicePathTest : public DeviceRootTest {
protected:
    void TearDown() override {
        DeviceRoot::set(root());
        DeviceRootTest::TearDown();
    }
    // The clean-up command as the library runs it, from the folder base.
    int cleanUpFrom(const std::string& base) {
        std::string cmd = "cd '" + base + "' && rm -rf " + deviceShellPath(kCleanUpGlob);
        return sy_system(cmd.c_str(), 30);
    }
};

bool hostExists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }

}  // namespace

TEST_F(DevicePathTest, MapsDevicePathsBelowTheRoot) {
    struct Case {
        const char* root;
        const char* devicePath;
        const char* hostPath;
        const char* shellPath;
    };
    const Case cases[] = {
        {"/srv/dev/", "/mnt/mtd/code/config_file/sensor0.cfg", "/srv/dev/mnt/mtd/code/config_file/sensor0.cfg",
         "'/srv/dev'/mnt/mtd/code/config_file/sensor0.cfg"},
        {"/srv/dev", kCleanUpGlob, "/srv/dev/mnt/mtd/code/config*/sensor*", "'/srv/dev'/mnt/mtd/code/config*/sensor*"},
        {"/srv/dev", "tmp/x", "/srv/dev/tmp/x", "'/srv/dev'/tmp/x"},
        {"/a'b c", "/tmp/x", "/a'b c/tmp/x", "'/a'\\''b c'/tmp/x"},
        // A relative root never reads as an option of the command.
        {"-rf x/", "/tmp/x", "-rf x/tmp/x", "'./-rf x'/tmp/x"},
        {"/", kCleanUpGlob, kCleanUpGlob, kCleanUpGlob},
        {"///", "/tmp/x", "/tmp/x", "/tmp/x"},
        {"", "/hd1/moduleConfig/moduleConfig.xml", "/hd1/moduleConfig/moduleConfig.xml",
         "/hd1/moduleConfig/moduleConfig.xml"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.root);
        setenv("SENSOR_DEVICE_ROOT", tc.root, 1);
        EXPECT_STREQ(tc.hostPath, DevicePath(tc.devicePath).c_str());
        EXPECT_EQ(tc.shellPath, deviceShellPath(tc.devicePath));
    }
    unsetenv("SENSOR_DEVICE_ROOT");
    EXPECT_STREQ("/tmp/merge_style.xml", DevicePath("/tmp/merge_style.xml").c_str());
    EXPECT_EQ(kCleanUpGlob, deviceShellPath(kCleanUpGlob));
}

// On the camera nothing is built: the device path itself goes to the platform.
TEST_F(DevicePathTest, RootSlashOrUnsetPassesThePathThrough) {
    const char* const devicePath = "/mnt/mtd/sign/Debug.sign";
    for (const char* r : {"/", ""}) {
        setenv("SENSOR_DEVICE_ROOT", r, 1);
        EXPECT_EQ(devicePath, DevicePath(devicePath).c_str()) << r;
    }
    unsetenv("SENSOR_DEVICE_ROOT");
    EXPECT_EQ(devicePath, DevicePath(devicePath).c_str());
}

TEST_F(DevicePathTest, HostPathBeyondPathMaxIsEmpty) {
    setenv("SENSOR_DEVICE_ROOT", ("/" + std::string(PATH_MAX, 'r')).c_str(), 1);
    EXPECT_STREQ("", DevicePath("/tmp/x").c_str());
}

TEST_F(DevicePathTest, AccessTestsTheHostPath) {
    writeFile("/mnt/mtd/sign/Debug.sign", "1\n");
    EXPECT_EQ(0, deviceAccess("/mnt/mtd/sign/Debug.sign", F_OK));
    EXPECT_EQ(-1, deviceAccess("/mnt/mtd/sign/missing", F_OK));
    EXPECT_EQ(-1, deviceAccess(nullptr, F_OK));
}

// The host hook that tests and tools use sets what the library reads.
TEST_F(DevicePathTest, HostHookSetsTheLibrarysRoot) {
    DeviceRoot::set("/chosen/");
    EXPECT_EQ("/chosen", DeviceRoot::get());
    EXPECT_STREQ("/chosen/tmp/x", DevicePath("/tmp/x").c_str());
    EXPECT_EQ("/chosen/tmp/x", DeviceRoot::hostPath("/tmp/x"));
    DeviceRoot::set("");
    EXPECT_EQ("/", DeviceRoot::get());
    EXPECT_STREQ("/tmp/x", DevicePath("/tmp/x").c_str());
}

// The clean-up command below a relative root whose name starts with "-"
// removes the scheme files there.
TEST_F(DevicePathTest, RelativeRootStartingWithADashStillCleansUp) {
    writeFile("/-r/mnt/mtd/code/config_file/sensor0.cfg", "x");
    writeFile("/-r/mnt/mtd/code/config_file/snsversion.cfg", "x");
    DeviceRoot::set("-r");
    EXPECT_EQ(0, cleanUpFrom(root()));
    DeviceRoot::set(root());
    EXPECT_FALSE(fileExists("/-r/mnt/mtd/code/config_file/sensor0.cfg"));
    EXPECT_TRUE(fileExists("/-r/mnt/mtd/code/config_file/snsversion.cfg"));
}

// A root folder whose name carries a quote, blanks, "$", ";" and command
// substitutions: the clean-up command removes the scheme files below it and
// nothing else, and runs nothing that the name spells.
TEST_F(DevicePathTest, HostileRootNameCannotChangeTheCleanUpCommand) {
    const std::string base = root();
    const std::string name = "/r'o ot$(touch pwned1);touch pwned2 `touch pwned3` $HOME";
    const std::string hostile = base + name;
    ASSERT_EQ(0, mkdir(hostile.c_str(), 0755));

    const char* doomed[] = {"/mnt/mtd/code/config_file/sensor0.cfg", "/mnt/mtd/code/config_file/sensor1.cfg",
                            "/mnt/mtd/code/config_old/sensor7.cfg"};
    const char* kept[] = {"/mnt/mtd/code/config_file/snsversion.cfg", "/mnt/mtd/code/factory_setting/sensor0.cfg"};
    for (const char* p : doomed) writeFile(name + p, "x");
    for (const char* p : kept) writeFile(name + p, "x");
    // The same layout beside the root: a split root name would reach it.
    writeFile("/r'o/mnt/mtd/code/config_file/sensor0.cfg", "x");
    writeFile("/mnt/mtd/code/config_file/sensor0.cfg", "x");

    DeviceRoot::set(hostile);
    EXPECT_EQ(0, cleanUpFrom(base));
    DeviceRoot::set(base);

    for (const char* p : doomed) EXPECT_FALSE(hostExists(hostile + p)) << p;
    for (const char* p : kept) EXPECT_TRUE(hostExists(hostile + p)) << p;
    EXPECT_TRUE(fileExists("/r'o/mnt/mtd/code/config_file/sensor0.cfg"));
    EXPECT_TRUE(fileExists("/mnt/mtd/code/config_file/sensor0.cfg"));
    for (const char* p : {"/pwned1", "/pwned2", "/pwned3"}) EXPECT_FALSE(fileExists(p)) << p;
}

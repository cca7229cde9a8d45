// The library's device paths: the mapping below SENSOR_DEVICE_ROOT, the
// pass-through with the root "/", the root read when init starts and not
// where a path is mapped, and the shell-safe form of the clean-up command
// for any root.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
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
        snsReadDeviceRoot();
        DeviceRootTest::TearDown();
    }
    // SENSOR_DEVICE_ROOT set and read again, as init reads it.
    static void useRoot(const char* r) {
        setenv("SENSOR_DEVICE_ROOT", r, 1);
        snsReadDeviceRoot();
    }
    static void useNoRoot() {
        unsetenv("SENSOR_DEVICE_ROOT");
        snsReadDeviceRoot();
    }
    static void useHostRoot(const std::string& r) {
        DeviceRoot::set(r);
        snsReadDeviceRoot();
    }
    // The clean-up command as the library runs it, from the folder base.
    int cleanUpFrom(const std::string& base) {
        std::string cmd = "cd '" + base + "' && rm -rf " + deviceShellPath(kCleanUpGlob);
        return sy_system(cmd.c_str(), 30);
    }
};

bool hostExists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }

std::string mapped(const char* devicePath) { return snsHostPath(devicePath); }

// The very pointer that the platform gets for a device path.
const char* passedOn(const char* devicePath) {
    return withHostPath(devicePath,
                        [devicePath](const char* szHost) { return szHost == devicePath ? devicePath : "copy"; });
}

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
        useRoot(tc.root);
        EXPECT_EQ(tc.hostPath, mapped(tc.devicePath));
        EXPECT_EQ(tc.shellPath, deviceShellPath(tc.devicePath));
    }
    useNoRoot();
    EXPECT_EQ("/tmp/merge_style.xml", mapped("/tmp/merge_style.xml"));
    EXPECT_EQ(kCleanUpGlob, deviceShellPath(kCleanUpGlob));
}

// On the camera nothing is built: the device path itself goes to the platform.
TEST_F(DevicePathTest, RootSlashOrUnsetPassesThePathThrough) {
    const char* const devicePath = "/mnt/mtd/sign/Debug.sign";
    for (const char* r : {"/", ""}) {
        useRoot(r);
        EXPECT_EQ(devicePath, passedOn(devicePath)) << r;
    }
    useNoRoot();
    EXPECT_EQ(devicePath, passedOn(devicePath));
}

TEST_F(DevicePathTest, HostPathBeyondPathMaxIsEmpty) {
    useRoot(("/" + std::string(PATH_MAX, 'r')).c_str());
    EXPECT_EQ("", mapped("/tmp/x"));
    // The longest root that still fits.
    const std::string strFits = "/" + std::string(PATH_MAX - 1 - strlen("/tmp/x") - 1, 'r');
    useRoot(strFits.c_str());
    EXPECT_EQ(strFits + "/tmp/x", mapped("/tmp/x"));
}

// Once read, the root stays until it is read again: a host thread that
// changes the environment meanwhile changes nothing the library does.
TEST_F(DevicePathTest, RootIsReadOnceNotAtEveryMapping) {
    useRoot("/first");
    setenv("SENSOR_DEVICE_ROOT", "/second", 1);
    EXPECT_EQ("/first/tmp/x", mapped("/tmp/x"));
    unsetenv("SENSOR_DEVICE_ROOT");
    EXPECT_EQ("/first/tmp/x", mapped("/tmp/x"));
    EXPECT_EQ("'/first'/tmp/x", deviceShellPath("/tmp/x"));
    snsReadDeviceRoot();
    EXPECT_EQ("/tmp/x", mapped("/tmp/x"));
}

TEST_F(DevicePathTest, AccessTestsTheHostPath) {
    writeFile("/mnt/mtd/sign/Debug.sign", "1\n");
    EXPECT_EQ(0, deviceAccess("/mnt/mtd/sign/Debug.sign", F_OK));
    EXPECT_EQ(-1, deviceAccess("/mnt/mtd/sign/missing", F_OK));
    EXPECT_EQ(-1, deviceAccess(nullptr, F_OK));
}

// The host hook that tests and tools use sets what the library reads.
TEST_F(DevicePathTest, HostHookSetsTheLibrarysRoot) {
    useHostRoot("/chosen/");
    EXPECT_EQ("/chosen", DeviceRoot::get());
    EXPECT_EQ("/chosen/tmp/x", mapped("/tmp/x"));
    EXPECT_EQ("/chosen/tmp/x", DeviceRoot::hostPath("/tmp/x"));
    useHostRoot("");
    EXPECT_EQ("/", DeviceRoot::get());
    EXPECT_EQ("/tmp/x", mapped("/tmp/x"));
}

// The clean-up command below a relative root whose name starts with "-"
// removes the scheme files there.
TEST_F(DevicePathTest, RelativeRootStartingWithADashStillCleansUp) {
    writeFile("/-r/mnt/mtd/code/config_file/sensor0.cfg", "x");
    writeFile("/-r/mnt/mtd/code/config_file/snsversion.cfg", "x");
    useHostRoot("-r");
    EXPECT_EQ(0, cleanUpFrom(root()));
    useHostRoot(root());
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

    useHostRoot(hostile);
    EXPECT_EQ(0, cleanUpFrom(base));
    useHostRoot(base);

    for (const char* p : doomed) EXPECT_FALSE(hostExists(hostile + p)) << p;
    for (const char* p : kept) EXPECT_TRUE(hostExists(hostile + p)) << p;
    EXPECT_TRUE(fileExists("/r'o/mnt/mtd/code/config_file/sensor0.cfg"));
    EXPECT_TRUE(fileExists("/mnt/mtd/code/config_file/sensor0.cfg"));
    for (const char* p : {"/pwned1", "/pwned2", "/pwned3"}) EXPECT_FALSE(fileExists(p)) << p;
}

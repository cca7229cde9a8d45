// Scheme, version and text files: byte formats, short, long and missing
// files, and the reports of every failure.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>

#include "ControllerFixture.h"
#include "DevicePath.h"
#include "SensorFile.h"
#include "StyleTestUtil.h"

namespace {

const char kScheme0[] = "/mnt/mtd/code/config_file/sensor0.cfg";

std::vector<KeyVal> sampleTable(u32 n) {
    std::vector<KeyVal> t;
    for (u32 i = 0; i < n; ++i) t.push_back({0x1000u + i * 7u, static_cast<int32_t>(i) * -3 + 1000000 * static_cast<int32_t>(i % 3)});
    return t;
}

class FilesTest : public DeviceRootTest {
protected:
    std::string m_strName = kScheme0;
    char* name() { return &m_strName[0]; }
};

TEST_F(FilesTest, TableIsWrittenAsLittleEndianRecordsAndReadBackBitForBit) {
    std::vector<KeyVal> table = sampleTable(100);
    table[3] = {0xfffffffeu, -2};
    std::string out = captureStdout([&] { EXPECT_EQ(SNS_SUCCESS, keyValToFile(name(), table.data(), 100)); });
    EXPECT_EQ("", out);
    std::string bytes = readFile(kScheme0);
    ASSERT_EQ(800u, bytes.size());
    EXPECT_EQ(tableBytes(table), bytes);
    EXPECT_EQ(std::string("\xfe\xff\xff\xff\xfe\xff\xff\xff", 8), bytes.substr(24, 8));

    std::vector<KeyVal> back(100, KeyVal{0, 0});
    EXPECT_EQ(SNS_SUCCESS, keyValFromFile(name(), back.data(), 100));
    EXPECT_EQ(0, memcmp(table.data(), back.data(), 800));
}

TEST_F(FilesTest, LongerFileGivesItsLeadingRecordsWithoutReport) {
    std::vector<KeyVal> table = sampleTable(12);
    writeFile(kScheme0, tableBytes(table) + "trailing");
    std::vector<KeyVal> back(10, KeyVal{1, 1});
    std::string out = captureStdout([&] { EXPECT_EQ(SNS_SUCCESS, keyValFromFile(name(), back.data(), 10)); });
    EXPECT_EQ("", out);
    EXPECT_EQ(tableBytes(std::vector<KeyVal>(table.begin(), table.begin() + 10)), tableBytes(back));
}

TEST_F(FilesTest, ShortFileReplacesTheTableStartReportsAndFails) {
    std::vector<KeyVal> file = sampleTable(3);
    writeFile(kScheme0, tableBytes(file).substr(0, 20));
    std::vector<KeyVal> back(10, KeyVal{0xaaaa, 0x5555});
    int nRet = 0;
    std::string out = captureStdout([&] { nRet = keyValFromFile(name(), back.data(), 10); });
    EXPECT_EQ(-1, nRet);  // the table is not what the file should hold
    EXPECT_EQ(file[0].key, back[0].key);
    EXPECT_EQ(file[0].value, back[0].value);
    EXPECT_EQ(file[1].key, back[1].key);
    EXPECT_EQ(file[1].value, back[1].value);
    EXPECT_EQ(file[2].key, back[2].key);
    EXPECT_EQ(0x5555, back[2].value);
    for (int i = 3; i < 10; ++i) EXPECT_EQ(0xaaaau, back[i].key);

    EXPECT_TRUE(
        printedChecksAre(out, {{"SensorFile.cpp", "keyValFromFile", "nSize == sizeof(KeyVal)*p_nKeyValNum",
                                "file_name(/mnt/mtd/code/config_file/sensor0.cfg) nSize(20) sizeof(KeyVal) = 8, "
                                "p_nKeyValNum(10)\n"}}));
}

TEST_F(FilesTest, MissingFileReportsOpenAndSizeAndFails) {
    std::vector<KeyVal> back(4, KeyVal{9, 9});
    int nRet = 0;
    std::string out = captureStdout([&] { nRet = keyValFromFile(name(), back.data(), 4); });
    EXPECT_EQ(-1, nRet);
    EXPECT_TRUE(
        printedChecksAre(out, {{"SensorFile.cpp", "keyValFromFile", "file.open(file_name)",
                                "file_name(/mnt/mtd/code/config_file/sensor0.cfg)\n"},
                               {"SensorFile.cpp", "keyValFromFile", "nSize == sizeof(KeyVal)*p_nKeyValNum",
                                "file_name(/mnt/mtd/code/config_file/sensor0.cfg) nSize(-1) sizeof(KeyVal) = 8, "
                                "p_nKeyValNum(4)\n"}}));
    for (const KeyVal& kv : back) EXPECT_EQ(9u, kv.key);
}

TEST_F(FilesTest, UnwritableTableReportsAndFailsAndKeepsTheOldFile) {
    std::vector<KeyVal> old = sampleTable(2);
    writeFile(kScheme0, tableBytes(old));
    // A folder in the way of the config folder: nothing can be created.
    m_strName = "/mnt/mtd/code/config_file/sensor0.cfg/sensor1.cfg";
    std::vector<KeyVal> table = sampleTable(5);
    int nRet = 0;
    std::string out = captureStdout([&] { nRet = keyValToFile(name(), table.data(), 5); });
    EXPECT_EQ(-1, nRet);
    EXPECT_TRUE(printedChecksAre(out, {{"SensorFile.cpp", "keyValToFile",
                                        "file.open(file_name, MVFile::modeWrite | MVFile::modeTruncate)",
                                        "file_name(/mnt/mtd/code/config_file/sensor0.cfg/sensor1.cfg)\n"},
                                       {"SensorFile.cpp", "keyValToFile", "nSize == sizeof(KeyVal)*p_nKeyValSum",
                                        "nSize(-1) sizeof(KeyVal) = 8, p_nKeyValNum(5)\n"}}));
    EXPECT_EQ(tableBytes(old), readFile(kScheme0));
}

TEST_F(FilesTest, TableThatCannotReplaceItsFileReportsAndFails) {
    // A folder where the file should be: the written copy cannot take its place.
    ASSERT_EQ(0, mkdir(hostPath("/mnt").c_str(), 0755));
    ASSERT_EQ(0, mkdir(hostPath("/mnt/mtd").c_str(), 0755));
    ASSERT_EQ(0, mkdir(hostPath("/mnt/mtd/code").c_str(), 0755));
    ASSERT_EQ(0, mkdir(hostPath("/mnt/mtd/code/config_file").c_str(), 0755));
    ASSERT_EQ(0, mkdir(hostPath(kScheme0).c_str(), 0755));
    ASSERT_EQ(0, mkdir(hostPath(std::string(kScheme0) + "/keep").c_str(), 0755));
    std::vector<KeyVal> table = sampleTable(5);
    int nRet = 0;
    std::string out = captureStdout([&] { nRet = keyValToFile(name(), table.data(), 5); });
    EXPECT_EQ(-1, nRet);
    EXPECT_TRUE(printedChecksAre(out, {{"SensorFile.cpp", "commit", "0 == rename(temp_name, file_name)",
                                        "file_name(/mnt/mtd/code/config_file/sensor0.cfg)\n"}}));
}

TEST_F(FilesTest, RewriteReplacesTheWholeFile) {
    std::vector<KeyVal> big = sampleTable(20);
    std::vector<KeyVal> small = sampleTable(3);
    EXPECT_EQ(SNS_SUCCESS, keyValToFile(name(), big.data(), 20));
    EXPECT_EQ(SNS_SUCCESS, keyValToFile(name(), small.data(), 3));
    EXPECT_EQ(tableBytes(small), readFile(kScheme0));
}

TEST_F(FilesTest, VersionFileIsFourLittleEndianBytes) {
    EXPECT_EQ(0, setVersion(8));
    EXPECT_EQ(std::string("\x08\x00\x00\x00", 4), readFile(SNS_VERSION_FILE));
    EXPECT_EQ(0, setVersion(0x01020304));
    EXPECT_EQ(std::string("\x04\x03\x02\x01", 4), readFile(SNS_VERSION_FILE));
    u32 v = 0;
    EXPECT_EQ(0, getVersion(&v));
    EXPECT_EQ(0x01020304u, v);
}

TEST_F(FilesTest, VersionReadOfMissingShortAndLongFiles) {
    struct Case {
        const char* what;
        bool present;
        std::string bytes;
        int result;
        u32 version;
    };
    const Case cases[] = {
        {"missing", false, "", -1, 77},
        {"empty", true, "", -1, 77},
        {"three bytes", true, std::string("\x08\x00\x00", 3), -1, 77},
        {"four bytes", true, std::string("\x08\x00\x00\x00", 4), 0, 8},
        {"six bytes", true, std::string("\x07\x00\x00\x00\x09\x09", 6), 0, 7},
    };
    for (const Case& c : cases) {
        removeFile(SNS_VERSION_FILE);
        if (c.present) writeFile(SNS_VERSION_FILE, c.bytes);
        u32 v = 77;
        std::string out = captureStdout([&] { EXPECT_EQ(c.result, getVersion(&v)) << c.what; });
        EXPECT_EQ(c.version, v) << c.what;
        EXPECT_EQ("", out) << c.what;
    }
}

TEST_F(FilesTest, VersionWriteFailureIsAFailure) {
    // A folder in the place of the version file.
    writeFile(std::string(SNS_VERSION_FILE) + "/x", "x");
    std::string out = captureStdout([&] { EXPECT_EQ(-1, setVersion(8)); });
    EXPECT_EQ(std::vector<std::string>{"0 == rename(temp_name, file_name)"}, printedConditions(out));
}

TEST_F(FilesTest, LoadFromFileReadsExactlyTheLengthAndNeverReports) {
    writeFile("/hd1/a.txt", "abcdef");
    char buf[8];
    memset(buf, 'x', sizeof(buf));
    std::string out = captureStdout([&] {
        EXPECT_EQ(4, loadFromFile("/hd1/a.txt", buf, 4));
        EXPECT_EQ(-1, loadFromFile("/hd1/missing.txt", buf, 4));
        EXPECT_EQ(-1, loadFromFile("/hd1/a.txt", buf + 4, -1));
    });
    EXPECT_EQ(std::string("abcdxxxx", 8), std::string(buf, 8));
    EXPECT_EQ("", out);

    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(-1, loadFromFile("/hd1/a.txt", buf, 8));  // the file is shorter
    EXPECT_EQ(std::string("abcdefxx", 8), std::string(buf, 8));
}

TEST_F(FilesTest, LoadTraceAtDebugLevelSix) {
    setDebugSign("6\n");
    writeFile("/hd1/a.txt", "ab");
    char buf[2];
    std::string out = captureStdout([&] { loadFromFile("/hd1/a.txt", buf, 2); });
    EXPECT_NE(std::string::npos, out.find("\x1b[0m\x1b[37m[sensor dbg] file:SensorFile.cpp fun:loadFromFile line:"))
        << out;
    EXPECT_NE(std::string::npos, out.find("\nopen file:/hd1/a.txt\n\x1b[0m")) << out;
}

TEST_F(FilesTest, FileLengthAndItsMissingFileReport) {
    writeFile("/hd1/a.txt", "abcdef");
    std::string out = captureStdout([&] { EXPECT_EQ(6, getFileLen("/hd1/a.txt")); });
    EXPECT_EQ("", out);
    out = captureStdout([&] { EXPECT_GT(0, getFileLen("/hd1/missing.txt")); });
    EXPECT_TRUE(printedChecksAre(out, {{"SensorFile.cpp", "getFileLen", "file.open(file_name)",
                                        "file_name(/hd1/missing.txt)"}}));
}

TEST_F(FilesTest, SaveToFileWritesAndCounts) {
    char szName[] = "/hd1/out/b.txt";
    char data[] = "hello";
    EXPECT_EQ(5, saveToFile(szName, data, 5));
    EXPECT_EQ("hello", readFile("/hd1/out/b.txt"));
    EXPECT_EQ(2, saveToFile(szName, data, 2));
    EXPECT_EQ("he", readFile("/hd1/out/b.txt"));
}

TEST_F(FilesTest, SaveToFileThatCannotOpenReportsBoth) {
    writeFile("/hd1/file", "x");
    char szName[] = "/hd1/file/b.txt";
    char data[] = "hello";
    int nRet = 0;
    std::string out = captureStdout([&] { nRet = saveToFile(szName, data, 5); });
    EXPECT_GT(0, nRet);
    EXPECT_TRUE(printedChecksAre(
        out, {{"SensorFile.cpp", "saveToFile", "file.open(file_name, MVFile::modeWrite | MVFile::modeTruncate)",
               "file_name(/hd1/file/b.txt)\n"},
              {"SensorFile.cpp", "saveToFile", "file_len == (nSize=file.write(data, file_len))", "file_len(5)\n"}}));
}

// A device root that puts the host path of a file outside "/mnt/mtd/code"
// beyond PATH_MAX: the file is not saved, and its temporary file is not
// made anywhere else either (such as in the working folder).
TEST_F(FilesTest, SaveToFileBeyondPathMaxMakesNoFileElsewhere) {
    const std::string strWork = root() + "/work";
    ASSERT_EQ(0, mkdir(strWork.c_str(), 0755));
    char szOldWork[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(szOldWork, sizeof(szOldWork)));
    ASSERT_EQ(0, chdir(strWork.c_str()));
    ASSERT_EQ(0, setenv("SENSOR_DEVICE_ROOT", ("/" + std::string(PATH_MAX, 'r')).c_str(), 1));
    snsReadDeviceRoot();
    char szName[] = "/tmp/merge_style.xml";
    char data[] = "hello";
    int nRet = 0;
    captureStdout([&] { nRet = saveToFile(szName, data, 5); });
    setenv("SENSOR_DEVICE_ROOT", root().c_str(), 1);
    snsReadDeviceRoot();
    EXPECT_EQ(0, chdir(szOldWork));
    EXPECT_EQ(-1, nRet);
    EXPECT_EQ(std::vector<std::string>{}, listFolder(strWork));
}

TEST_F(FilesTest, WriteReplacesAPlantedLinkInsteadOfWritingThroughIt) {
    writeFile("/hd1/victim.txt", "precious");
    writeFile("/mnt/mtd/code/config_file/.keep", "");
    ASSERT_EQ(0, symlink(hostPath("/hd1/victim.txt").c_str(), hostPath(kScheme0).c_str()));
    std::vector<KeyVal> table = sampleTable(2);
    EXPECT_EQ(SNS_SUCCESS, keyValToFile(name(), table.data(), 2));
    EXPECT_EQ("precious", readFile("/hd1/victim.txt"));
    EXPECT_EQ(tableBytes(table), readFile(kScheme0));
}

}  // namespace

// Scheme, version and text files: byte formats, short, long and missing
// files, and the reports of every failure.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string.h>

#include "ControllerFixture.h"
#include "DevicePath.h"
#include "SensorFile.h"
#include "SensorReplace.h"
#include "SensorTable.h"
#include "StyleTestUtil.h"

// A flash that is full once the data leave the stream's buffer: while set,
// fflush of any file stream but the standard ones fails with ENOSPC.
static bool g_bFlushFails = false;

// Defined in the test program itself, so the dynamic linker binds calls of fflush here ahead of
// the C library's. dlsym with RTLD_NEXT finds the next definition after this one, and the static
// keeps that pointer after the first call. Calling fflush by name in here would recurse without
// end.
extern "C" int fflush(FILE* stream) {
    static int (*real)(FILE*) = reinterpret_cast<int (*)(FILE*)>(dlsym(RTLD_NEXT, "fflush"));
    // A null stream, which asks for a flush of all open output streams, goes to the real function
    // even while the flag is set. So do stdout and stderr, since the reports that the tests
    // compare are printed to stdout during the simulated failure.
    if (g_bFlushFails && stream != nullptr && stream != stdout && stream != stderr) {
        errno = ENOSPC;
        return EOF;
    }
    return real(stream);
}

namespace {

// The path as the device code sees it: it is passed on as it stands and appears so in the reports.
// Direct system calls in these tests need hostPath to reach the same file under the test's root.
const char kScheme0[] = "/mnt/mtd/code/config_file/sensor0.cfg";

// Keys rise by 7 and so differ from one another; values mix signs and sizes. Record 1 is 0x1007
// with 999997, record 2 is 0x100e with 1999994, record 3 is 0x1015 with -9. A shorter table is the
// exact beginning of a longer one, so comparisons of length matter as much as comparisons of
// content.
std::vector<KeyVal> sampleTable(u32 n) {
    std::vector<KeyVal> t;
    for (u32 i = 0; i < n; ++i) t.push_back({0x1000u + i * 7u, static_cast<int32_t>(i) * -3 + 1000000 * static_cast<int32_t>(i % 3)});
    return t;
}

// Holds the scheme name in a writable string, because the table functions are handed a char
// pointer and not a const one. A test that needs another path assigns m_strName before it calls
// name().
class FilesTest : public DeviceRootTest {
protected:
    std::string m_strName = kScheme0;
    // Ask for the pointer anew at each use: assigning a longer path to m_strName can move its
    // buffer and leave an earlier pointer dangling.
    char* name() { return &m_strName[0]; }
};

TEST_F(FilesTest, TableIsWrittenAsLittleEndianRecordsAndReadBackBitForBit) {
    std::vector<KeyVal> table = sampleTable(100);
    // Key and value get the same 32 bits, one read as unsigned and one as signed, so a conversion
    // that treats large keys or negative values differently would show.
    table[3] = {0xfffffffeu, -2};
    std::string out = captureStdout([&] { EXPECT_EQ(SNS_SUCCESS, keyValToFile(name(), table.data(), 100)); });
    EXPECT_EQ("", out);
    std::string bytes = readFile(kScheme0);
    ASSERT_EQ(800u, bytes.size());
    EXPECT_EQ(tableBytes(table), bytes);
    // Record 3 starts at byte 3 * 8 = 24. Its key 0xfffffffe and its value -2 are both stored as
    // fe ff ff ff, lowest byte first.
    EXPECT_EQ(std::string("\xfe\xff\xff\xff\xfe\xff\xff\xff", 8), bytes.substr(24, 8));

    std::vector<KeyVal> back(100, KeyVal{0, 0});
    EXPECT_EQ(SNS_SUCCESS, keyValFromFile(name(), back.data(), 100));
    EXPECT_EQ(0, memcmp(table.data(), back.data(), 800));
}

TEST_F(FilesTest, LongerFileGivesItsLeadingRecordsWithoutReport) {
    std::vector<KeyVal> table = sampleTable(12);
    // Twelve records and the eight letters make 104 bytes, of which a read of ten records takes
    // the first 80. What follows is neither an error nor worth a report.
    writeFile(kScheme0, tableBytes(table) + "trailing");
    std::vector<KeyVal> back(10, KeyVal{1, 1});
    std::string out = captureStdout([&] { EXPECT_EQ(SNS_SUCCESS, keyValFromFile(name(), back.data(), 10)); });
    EXPECT_EQ("", out);
    EXPECT_EQ(tableBytes(std::vector<KeyVal>(table.begin(), table.begin() + 10)), tableBytes(back));
}

TEST_F(FilesTest, ShortFileReplacesTheTableStartReportsAndFails) {
    std::vector<KeyVal> file = sampleTable(3);
    // Twenty bytes are two whole records and the key of a third, so the cut falls in the middle of
    // a record.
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
    // The read stops after the third key, which leaves the value beside it at its old 0x5555. A
    // caller must not use the table after a failure, since it is part new and part old.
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
    // A failed open does not end the function: the size check still runs, with nSize at -1, and
    // makes the second report. The caller's table stays as it was.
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
    // This makes sensor0.cfg a regular file, so a path that leads through it as if it were a
    // folder cannot be opened for writing. The old table must survive the attempt.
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
    // mkdir makes one level at a time, so the folders are built from the top down.
    ASSERT_EQ(0, mkdir(hostPath("/mnt/mtd").c_str(), 0755));
    ASSERT_EQ(0, mkdir(hostPath("/mnt/mtd/code").c_str(), 0755));
    ASSERT_EQ(0, mkdir(hostPath("/mnt/mtd/code/config_file").c_str(), 0755));
    ASSERT_EQ(0, mkdir(hostPath(kScheme0).c_str(), 0755));
    // With an entry inside, the folder could not be cleared away by rmdir either, so the name
    // stays blocked.
    ASSERT_EQ(0, mkdir(hostPath(std::string(kScheme0) + "/keep").c_str(), 0755));
    std::vector<KeyVal> table = sampleTable(5);
    int nRet = 0;
    std::string out = captureStdout([&] { nRet = keyValToFile(name(), table.data(), 5); });
    EXPECT_EQ(-1, nRet);
    // Opening and writing succeed because they work on a temporary file; the failure first shows
    // at the rename, hence a single report, and from commit instead of keyValToFile.
    EXPECT_TRUE(printedChecksAre(out, {{"SensorFile.cpp", "commit", "0 == rename(temp_name, file_name)",
                                        "file_name(/mnt/mtd/code/config_file/sensor0.cfg)\n"}}));
}

// The flash fills while the table is flushed: one report, naming the flush,
// and the old table stays.
TEST_F(FilesTest, FailedFlushMakesOneReportNamingIt) {
    std::vector<KeyVal> old = sampleTable(2);
    writeFile(kScheme0, tableBytes(old));
    std::vector<KeyVal> table = sampleTable(5);
    int nRet = 0;
    // The flag acts on the whole process, so it is raised just around the call under test and
    // lowered before the files are examined.
    g_bFlushFails = true;
    std::string out = captureStdout([&] { nRet = keyValToFile(name(), table.data(), 5); });
    g_bFlushFails = false;
    EXPECT_EQ(-1, nRet);
    EXPECT_TRUE(printedChecksAre(out, {{"SensorFile.cpp", "commit", "0 == fflush(file.getFileHandle())",
                                        "file_name(/mnt/mtd/code/config_file/sensor0.cfg)\n"}}));
    EXPECT_EQ(tableBytes(old), readFile(kScheme0));
    // The listing shows that the temporary file is removed after the failed flush; a leftover
    // would appear beside sensor0.cfg.
    EXPECT_EQ((std::vector<std::string>{"sensor0.cfg"}), listFolder(hostPath("/mnt/mtd/code/config_file")));
}

// The same keys in another order are the same table; other keys are not.
TEST(OrderLikeTableTest, SameKeysAreReorderedOthersLeftAsRead) {
    // The values are all 0 because the order is taken from the keys alone. Key 3 stands twice, so
    // equal keys must be matched by count too.
    const std::vector<KeyVal> order = {{1, 0}, {2, 0}, {3, 0}, {3, 0}, {4, 0}};
    // Where keys repeat, their rows keep the order in which they were read: 30 stays ahead of 31
    // in each reordered case. The last case has no unknown key, but holds 1 twice and 3 once
    // against 1 once and 3 twice, so it is another table and must not be touched.
    const struct {
        std::vector<KeyVal> row;
        bool same;
        std::vector<KeyVal> after;
    } cases[] = {
        {{{1, 10}, {2, 20}, {3, 30}, {3, 31}, {4, 40}}, true, {{1, 10}, {2, 20}, {3, 30}, {3, 31}, {4, 40}}},
        {{{3, 30}, {4, 40}, {3, 31}, {1, 10}, {2, 20}}, true, {{1, 10}, {2, 20}, {3, 30}, {3, 31}, {4, 40}}},
        {{{1, 10}, {4, 40}, {3, 30}, {2, 20}, {3, 31}}, true, {{1, 10}, {2, 20}, {3, 30}, {3, 31}, {4, 40}}},
        {{{1, 10}, {2, 20}, {3, 30}, {5, 50}, {4, 40}}, false, {{1, 10}, {2, 20}, {3, 30}, {5, 50}, {4, 40}}},
        {{{4, 40}, {3, 30}, {2, 20}, {1, 10}, {1, 11}}, false, {{4, 40}, {3, 30}, {2, 20}, {1, 10}, {1, 11}}},
    };
    for (const auto& tc : cases) {
        // The function reorders in place, so it works on a copy and the case stays intact.
        std::vector<KeyVal> row = tc.row;
        EXPECT_EQ(tc.same, orderLikeTable(row.data(), order.data(), 5)) << tableBytes(tc.row).size();
        EXPECT_EQ(tableBytes(tc.after), tableBytes(row));
    }
}

// The small table equals the first 24 bytes of the big one's 160. If the second write did not
// shorten the file, its start would still look right, and the comparison of the whole file is what
// catches the 136 stale bytes.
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
    // Four different bytes make a swapped order visible in any position, which the value 8 with
    // its three zero bytes cannot do.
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
        // The value expected in the caller's variable after the call. It is preset to 77, which
        // must still be there when the read fails, so a short file may not leave a half-filled
        // version behind.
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
        // Each case starts without a version file, so the missing case cannot see a file from
        // elsewhere and the others see just their own bytes.
        removeFile(SNS_VERSION_FILE);
        if (c.present) writeFile(SNS_VERSION_FILE, c.bytes);
        u32 v = 77;
        std::string out = captureStdout([&] { EXPECT_EQ(c.result, getVersion(&v)) << c.what; });
        EXPECT_EQ(c.version, v) << c.what;
        // Failed version reads print nothing, unlike failed table reads, so a caller learns of
        // them from the result alone.
        EXPECT_EQ("", out) << c.what;
    }
}

TEST_F(FilesTest, VersionWriteFailureIsAFailure) {
    // A folder in the place of the version file.
    writeFile(std::string(SNS_VERSION_FILE) + "/x", "x");
    // The path is a folder by now, so the written temporary file cannot be renamed onto it. Unlike
    // a failed read, this is reported as well as returned.
    std::string out = captureStdout([&] { EXPECT_EQ(-1, setVersion(8)); });
    EXPECT_EQ(std::vector<std::string>{"0 == rename(temp_name, file_name)"}, printedConditions(out));
}

TEST_F(FilesTest, LoadFromFileReadsExactlyTheLengthAndNeverReports) {
    writeFile("/hd1/a.txt", "abcdef");
    char buf[8];
    // The fill shows how far each call writes. No terminating null is added: after four bytes are
    // loaded, buf[4] is still 'x'.
    memset(buf, 'x', sizeof(buf));
    std::string out = captureStdout([&] {
        EXPECT_EQ(4, loadFromFile("/hd1/a.txt", buf, 4));
        EXPECT_EQ(-1, loadFromFile("/hd1/missing.txt", buf, 4));
        // A negative length is refused. The pointer is set four bytes on, so anything written by
        // this call would show in the second half of the buffer.
        EXPECT_EQ(-1, loadFromFile("/hd1/a.txt", buf + 4, -1));
    });
    EXPECT_EQ(std::string("abcdxxxx", 8), std::string(buf, 8));
    EXPECT_EQ("", out);

    memset(buf, 'x', sizeof(buf));
    // Six of the eight bytes exist. They are copied all the same, but the result is -1 and not 6,
    // so a caller cannot learn from it how much arrived.
    EXPECT_EQ(-1, loadFromFile("/hd1/a.txt", buf, 8));  // the file is shorter
    EXPECT_EQ(std::string("abcdefxx", 8), std::string(buf, 8));
}

TEST_F(FilesTest, LoadTraceAtDebugLevelSix) {
    setDebugSign("6\n");
    writeFile("/hd1/a.txt", "ab");
    char buf[2];
    std::string out = captureStdout([&] { loadFromFile("/hd1/a.txt", buf, 2); });
    // The search text stops at "line:", so the test does not depend on where the trace stands in
    // the source.
    EXPECT_NE(std::string::npos, out.find("\x1b[0m\x1b[37m[sensor dbg] file:SensorFile.cpp fun:loadFromFile line:"))
        << out;
    EXPECT_NE(std::string::npos, out.find("\nopen file:/hd1/a.txt\n\x1b[0m")) << out;
}

TEST_F(FilesTest, FileLengthAndItsMissingFileReport) {
    writeFile("/hd1/a.txt", "abcdef");
    std::string out = captureStdout([&] { EXPECT_EQ(6, getFileLen("/hd1/a.txt")); });
    EXPECT_EQ("", out);
    // The check asks for a negative length and does not fix which one, so callers should test for
    // below zero.
    out = captureStdout([&] { EXPECT_GT(0, getFileLen("/hd1/missing.txt")); });
    EXPECT_TRUE(printedChecksAre(out, {{"SensorFile.cpp", "getFileLen", "file.open(file_name)",
                                        "file_name(/hd1/missing.txt)"}}));
}

TEST_F(FilesTest, SaveToFileWritesAndCounts) {
    char szName[] = "/hd1/out/b.txt";
    char data[] = "hello";
    // No line of this test makes /hd1/out; the file has to turn up there regardless.
    EXPECT_EQ(5, saveToFile(szName, data, 5));
    EXPECT_EQ("hello", readFile("/hd1/out/b.txt"));
    // The length counts, not the terminating null of data. The second save leaves "he" and not
    // "hello", so the old content is replaced and not just overwritten at its start.
    EXPECT_EQ(2, saveToFile(szName, data, 2));
    EXPECT_EQ("he", readFile("/hd1/out/b.txt"));
}

TEST_F(FilesTest, SaveToFileThatCannotOpenReportsBoth) {
    // /hd1/file is a regular file and cannot serve as a folder, so the open fails. The write is
    // then still attempted and counted, which gives the second report.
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
    // From here on, a file made under a relative name would land in this empty folder, where the
    // listing at the end can find it.
    ASSERT_EQ(0, chdir(strWork.c_str()));
    // One slash and PATH_MAX letters are already too long before the file's own name is added.
    ASSERT_EQ(0, setenv("SENSOR_DEVICE_ROOT", ("/" + std::string(PATH_MAX, 'r')).c_str(), 1));
    snsReadDeviceRoot();
    char szName[] = "/tmp/merge_style.xml";
    char data[] = "hello";
    int nRet = 0;
    captureStdout([&] { nRet = saveToFile(szName, data, 5); });
    // The root and the working folder belong to the whole process, so both are put back before the
    // results are checked; later tests in the same run depend on them.
    setenv("SENSOR_DEVICE_ROOT", root().c_str(), 1);
    snsReadDeviceRoot();
    EXPECT_EQ(0, chdir(szOldWork));
    EXPECT_EQ(-1, nRet);
    EXPECT_EQ(std::vector<std::string>{}, listFolder(strWork));
}

// A flash layout that links the configuration folder's files to another
// partition: the new table and version replace the files the links name,
// the links stay, and no temporary file is left in either folder.
TEST_F(FilesTest, LinkedSchemeAndVersionFilesAreReplacedAtTheirTargets) {
    writeFile("/mnt/data/sensor0.cfg", tableBytes(sampleTable(3)));
    writeFile("/mnt/data/version", std::string("\x07\0\0\0", 4));
    // The configuration folder has to exist before links can be made in it, as symlink does not
    // create parents.
    writeFile("/mnt/mtd/code/config_file/.keep", "");
    // One link absolute, one relative to the configuration folder.
    ASSERT_EQ(0, symlink(hostPath("/mnt/data/sensor0.cfg").c_str(), hostPath(kScheme0).c_str()));
    // A relative link is resolved from the folder that holds it, not from the working folder:
    // three steps up from config_file lead to /mnt, and from there to data/version.
    ASSERT_EQ(0, symlink("../../../data/version", hostPath(SNS_VERSION_FILE).c_str()));
    std::vector<KeyVal> table = sampleTable(5);
    std::string out = captureStdout([&] {
        EXPECT_EQ(SNS_SUCCESS, keyValToFile(name(), table.data(), 5));
        EXPECT_EQ(0, setVersion(8));
    });
    EXPECT_EQ("", out);
    EXPECT_EQ(tableBytes(table), readFile("/mnt/data/sensor0.cfg"));
    EXPECT_EQ(std::string("\x08\0\0\0", 4), readFile("/mnt/data/version"));
    struct stat st;
    // lstat looks at the link itself; stat would follow it and could not tell whether the link had
    // been replaced by a file.
    ASSERT_EQ(0, lstat(hostPath(kScheme0).c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(0, lstat(hostPath(SNS_VERSION_FILE).c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ((std::vector<std::string>{"sensor0.cfg", "version"}), listFolder(hostPath("/mnt/data")));
    EXPECT_EQ((std::vector<std::string>{".keep", "sensor0.cfg", "snsversion.cfg"}),
              listFolder(hostPath("/mnt/mtd/code/config_file")));

    // What a cut leaves beside a link's target goes at the next start.
    writeFile("/mnt/data/sensor0.cfg.tmp", "half");
    // The leftover lies in /mnt/data and not in the configuration folder, so the clean-up has to
    // follow the link to come upon it.
    prepareConfigFolder();
    EXPECT_EQ((std::vector<std::string>{"sensor0.cfg", "version"}), listFolder(hostPath("/mnt/data")));
}

// Two processes on one device folder flush the same scheme over and over,
// while a third reads it: every flush succeeds, and the file is always
// one of the two tables, whole.
TEST_F(FilesTest, TwoWritersOfOneSchemeTakeTurns) {
    const int kRounds = 200;
    const std::vector<KeyVal> vecTables[2] = {sampleTable(40), sampleTable(41)};
    // The file must be there before the reader starts, or a first read without a file would count
    // as a bad one.
    ASSERT_EQ(SNS_SUCCESS, keyValToFile(name(), const_cast<KeyVal*>(vecTables[0].data()), 40));
    const std::string strBytes[2] = {tableBytes(vecTables[0]), tableBytes(vecTables[1])};
    // A child inherits unwritten stdio buffers and could print their text a second time, so they
    // are emptied before the fork.
    fflush(nullptr);
    pid_t pidWriters[2];
    for (int w = 0; w < 2; ++w) {
        pidWriters[w] = fork();
        ASSERT_LE(0, pidWriters[w]);
        if (pidWriters[w] == 0) {
            // A writer stuck on a lock is ended by SIGALRM after 120 seconds. The parent then sees
            // a child that did not exit normally, instead of polling without end.
            alarm(120);
            int nFailed = 0;
            std::vector<KeyVal> vecMine = vecTables[w];
            captureStdout([&] {
                for (int i = 0; i < kRounds; ++i) {
                    if (SNS_SUCCESS != keyValToFile(name(), vecMine.data(), static_cast<u32>(vecMine.size())))
                        ++nFailed;
                }
            });
            // _exit ends the child without returning into the test framework or running the
            // parent's exit handlers, so the remaining tests are not run twice.
            _exit(nFailed == 0 ? 0 : 1);
        }
    }
    // The reader: until both writers are done.
    int nBad = 0;
    long nReads = 0;
    std::string strSeen;
    for (int nDone = 0; nDone < 2;) {
        std::string strNow = readFile(kScheme0);
        if (strNow != strBytes[0] && strNow != strBytes[1]) {
            ++nBad;
            strSeen = strNow;
        }
        ++nReads;
        // The count starts afresh in each pass, because writers already collected are counted
        // again by their zeroed entry.
        nDone = 0;
        for (int w = 0; w < 2; ++w) {
            int status = 0;
            // Zero marks a collected writer. It must not reach waitpid, for which a pid of 0 means
            // any child of the process group.
            if (pidWriters[w] == 0) {
                ++nDone;
            } else if (waitpid(pidWriters[w], &status, WNOHANG) == pidWriters[w]) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << w << " failed flushes";
                pidWriters[w] = 0;
                ++nDone;
            }
        }
    }
    EXPECT_EQ(0, nBad) << "of " << nReads << " reads; last bad one " << strSeen.size() << " bytes";
    EXPECT_TRUE(readFile(kScheme0) == strBytes[0] || readFile(kScheme0) == strBytes[1]);
    EXPECT_EQ((std::vector<std::string>{"sensor0.cfg"}), listFolder(hostPath("/mnt/mtd/code/config_file")));
}

// The inspection copy in a folder anyone may write: what cuts left of it
// goes before the next one is made, but only this user's regular files
// that no writer holds.
TEST_F(FilesTest, LeftoverInspectionCopiesGoAtTheNextCopy) {
    writeFile("/tmp/merge_style.xml.a1B2c3", "left by a cut");
    writeFile("/tmp/merge_style.xml.Zz9Yy8", "being written");
    writeFile("/tmp/merge_style.xml.old", "not a copy's name");
    writeFile("/tmp/other.xml.q1w2e3", "another file's");
    writeFile("/hd1/victim.txt", "precious");
    ASSERT_EQ(0, symlink(hostPath("/hd1/victim.txt").c_str(), hostPath("/tmp/merge_style.xml.l1n2k3").c_str()));
    // A writer in another process holds its copy.
    int fd = open(hostPath("/tmp/merge_style.xml.Zz9Yy8").c_str(), O_RDONLY | O_CLOEXEC);
    // Opened before the fork, so parent and child share one open file description and the lock the
    // child takes on it.
    ASSERT_LE(0, fd);
    fflush(nullptr);
    int nHeld[2], nDone[2];  // child to parent: held; parent to child: done
    ASSERT_EQ(0, pipe(nHeld));
    ASSERT_EQ(0, pipe(nDone));
    pid_t pid = fork();
    ASSERT_LE(0, pid);
    if (pid == 0) {
        // If the parent leaves early on a failed ASSERT, the child's read would not end by itself,
        // as the child also holds the pipe's write end. The alarm ends it.
        alarm(120);
        // An flock belongs to the open file description, so an attempt through a separate open of
        // the same file conflicts with it, whichever process makes it.
        flock(fd, LOCK_EX);
        char c = 'x';
        if (write(nHeld[1], &c, 1) != 1) _exit(1);
        if (read(nDone[0], &c, 1) != 1) _exit(1);
        _exit(0);
    }
    char c = 0;
    // Waits until the child has its lock. Without this the save could run first and find the copy
    // unheld.
    ASSERT_EQ(1, read(nHeld[0], &c, 1));
    char szName[] = "/tmp/merge_style.xml";
    char data[] = "<style/>";
    EXPECT_EQ(8, saveToFile(szName, data, 8));
    ASSERT_EQ(1, write(nDone[1], &c, 1));
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
    for (int i = 0; i < 2; ++i) {
        close(nHeld[i]);
        close(nDone[i]);
    }
    // Of the planted entries just the a1B2c3 file is gone. The held copy, the link, the name with
    // another ending and the other file's copy remain, beside the newly saved file.
    EXPECT_EQ((std::vector<std::string>{"merge_style.xml", "merge_style.xml.Zz9Yy8", "merge_style.xml.l1n2k3",
                                        "merge_style.xml.old", "other.xml.q1w2e3"}),
              listFolder(hostPath("/tmp")));
    EXPECT_EQ("precious", readFile("/hd1/victim.txt"));
}

}  // namespace

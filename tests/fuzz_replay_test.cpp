// Every fuzz target's seed corpus and committed regression inputs (each a
// crash the fuzzer once found, minimised) run through the target's own
// entry. Each target runs in a child process of its own: the targets keep
// a controller and a device root for the process, as under the fuzzer.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#define SNS_FUZZ_ENTRY(name) extern "C" int snsFuzz_##name(const uint8_t* data, size_t size);
SNS_FUZZ_ENTRY(text)
SNS_FUZZ_ENTRY(sysconf)
SNS_FUZZ_ENTRY(merge)
SNS_FUZZ_ENTRY(dnastyle)
SNS_FUZZ_ENTRY(fctdata)
SNS_FUZZ_ENTRY(schemefile)
#ifdef SNS_FUZZ_BUILT_HTTPANSWER
SNS_FUZZ_ENTRY(httpanswer)
#endif
#ifdef SNS_FUZZ_BUILT_SOAP
SNS_FUZZ_ENTRY(soap)
#endif
#ifdef SNS_FUZZ_BUILT_SETTINGS
SNS_FUZZ_ENTRY(settings)
#endif
#undef SNS_FUZZ_ENTRY

namespace {

namespace fs = std::filesystem;

struct Target {
    const char* name;
    int (*entry)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"text", snsFuzz_text},
    {"sysconf", snsFuzz_sysconf},
    {"merge", snsFuzz_merge},
    {"dnastyle", snsFuzz_dnastyle},
    {"fctdata", snsFuzz_fctdata},
    {"schemefile", snsFuzz_schemefile},
#ifdef SNS_FUZZ_BUILT_HTTPANSWER
    {"httpanswer", snsFuzz_httpanswer},
#endif
#ifdef SNS_FUZZ_BUILT_SOAP
    {"soap", snsFuzz_soap},
#endif
#ifdef SNS_FUZZ_BUILT_SETTINGS
    {"settings", snsFuzz_settings},
#endif
};

// The inputs of a folder, in name order; none when it is missing.
std::vector<fs::path> inputsIn(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs in the child: every input once, the name of each on standard error
// first, so that a crash shows which one it was. The library's own output
// goes nowhere.
void replay(const Target& target, const std::vector<fs::path>& files) {
    if (freopen("/dev/null", "w", stdout) == nullptr) exit(3);
    for (const fs::path& file : files) {
        fprintf(stderr, "input %s\n", file.c_str());
        std::string bytes = bytesOf(file);
        target.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    fprintf(stderr, "replayed %zu inputs\n", files.size());
    exit(0);
}

class FuzzReplayTest : public testing::TestWithParam<Target> {};

TEST_P(FuzzReplayTest, CorpusAndRegressionsRunClean) {
    const Target& target = GetParam();
    std::vector<fs::path> files = inputsIn(fs::path(SNS_FUZZ_DIR) / "corpus" / target.name);
    ASSERT_FALSE(files.empty()) << "no seed corpus for " << target.name;
    std::vector<fs::path> regressions = inputsIn(fs::path(SNS_FUZZ_DIR) / "regressions" / target.name);
    files.insert(files.end(), regressions.begin(), regressions.end());
    EXPECT_EXIT(replay(target, files), testing::ExitedWithCode(0),
                "replayed " + std::to_string(files.size()) + " inputs");
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplayTest, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

// A target file without its entry in the table above would never be
// replayed; only those that need code this build lacks are left out.
TEST(FuzzReplayTargetsTest, EveryTargetFileIsReplayed) {
    std::set<std::string> files;
    for (const fs::path& file : inputsIn(SNS_FUZZ_DIR)) {
        std::string name = file.filename().string();
        const std::string suffix = "_fuzz.cpp";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            files.insert(name.substr(0, name.size() - suffix.size()));
        }
    }
    std::set<std::string> table;
    for (const Target& t : kTargets) table.insert(t.name);
    std::istringstream leftOut(SNS_FUZZ_LEFT_OUT);
    for (std::string name; leftOut >> name;) files.erase(name);
    EXPECT_EQ(files, table);
}

}  // namespace

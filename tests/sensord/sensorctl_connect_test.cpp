// sensorctl --connect end to end: separate runs of sensorctl against one
// sensord on an ephemeral port and a temporary device folder behave as
// commands on the camera; the daemon's journal and the scheme files are
// the evidence. Every run of sensorctl has a deadline.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "SensorTestSupport.h"
#include "SensordProcess.h"

using nlohmann::json;

extern char** environ;

namespace {

const char kScheme0[] = "/mnt/mtd/code/config_file/sensor0.cfg";
const int kRunMs = 30000;
const char kToken[] = "connect-test-token-0123456789";

struct Outcome {
    int status = -1;  // -1: killed at the deadline
    std::string out;
    std::string err;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs the program with standard input from the text and the environment
// plus extra ("NAME=VALUE"), SENSORD_TOKEN left out unless extra gives it.
Outcome spawnWithDeadline(const std::vector<std::string>& argv, const std::string& input,
                          const std::vector<std::string>& extra) {
    Outcome o;
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return o;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).compare(0, 14, "SENSORD_TOKEN=") != 0) env.push_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> cargv, cenv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const std::string& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return o;
    }
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) o.err = "(input not written)";
    close(in[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunMs);
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    bool late = false;
    while (open > 0) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) {
            late = true;
            break;
        }
        if (poll(fds, 2, left) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof(buf));
            if (n > 0) {
                (i == 0 ? o.out : o.err).append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (struct pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    if (late) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = late ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return o;
}

// A loopback port that nothing listens on: bound, then let go.
int unusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

class SensorctlConnectTest : public SensordTest {
protected:
    void startDaemon(const std::vector<std::string>& extra = {}) {
        ASSERT_TRUE(launchDaemon(extra));
        m_address = "--connect=127.0.0.1:" + std::to_string(m_daemon->port());
    }

    // sensorctl --connect=<the daemon> with the arguments.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "",
                const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv{SENSORCTL_BINARY, m_address};
        argv.insert(argv.end(), args.begin(), args.end());
        return spawnWithDeadline(argv, input, env);
    }

    std::string m_address;
};

// Separate runs share the daemon's state as commands on the camera do: a
// value set in one run is read in the next, stays off flash until a
// flush in a third, which then stores exactly the table.
TEST_F(SensorctlConnectTest, SeparateRunsShareTheDaemonsState) {
    startDaemon();
    const std::string before = readFile(kScheme0);
    size_t mark = journalSize();

    Outcome set = run({"set", "brightness=70"});
    ASSERT_EQ(0, set.status) << set.err;
    EXPECT_EQ("KEY_BRIGHTNESS = 70\n", set.out);
    EXPECT_EQ("", set.err);
    EXPECT_EQ(1u, journalSince(mark, "ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 70) = 0").size());

    Outcome get = run({"get", "brightness"});
    ASSERT_EQ(0, get.status) << get.err;
    EXPECT_EQ("KEY_BRIGHTNESS = 70\n", get.out);
    EXPECT_EQ(before, readFile(kScheme0)) << "a set alone must not reach the file";

    Outcome listed = run({"list", "--format", "json"});
    ASSERT_EQ(0, listed.status) << listed.err;
    json doc = json::parse(listed.out, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << listed.out;
    EXPECT_EQ(0, doc["scheme"]);
    EXPECT_EQ(hostPath(kScheme0), doc["scheme_file"]);
    json brightness;
    for (const json& c : doc["controls"])
        if (c["key"] == KEY_BRIGHTNESS) brightness = c;
    EXPECT_EQ(70, brightness["value"]);
    EXPECT_EQ(json({"unsaved"}), brightness["flags"]);

    Outcome flush = run({"flush"});
    ASSERT_EQ(0, flush.status) << flush.err;
    EXPECT_EQ("scheme 0 stored\n", flush.out);
    std::vector<KeyVal> expected = bytesToTable(before);
    for (KeyVal& kv : expected)
        if (kv.key == KEY_BRIGHTNESS) kv.value = 70;
    EXPECT_EQ(tableBytes(expected), readFile(kScheme0));

    // Undo after a later change returns to what the flush stored.
    ASSERT_EQ(0, run({"set", "brightness=20"}).status);
    Outcome undo = run({"restore-last"});
    EXPECT_EQ("scheme 0 as last flushed\n", undo.out) << undo.err;
    EXPECT_EQ("KEY_BRIGHTNESS = 70\n", run({"get", "brightness"}).out);
}

// The daemon's status reads as a local run's where the data is the same.
TEST_F(SensorctlConnectTest, StatusShowsTheDaemonsController) {
    startDaemon();
    Outcome status = run({"status"});
    ASSERT_EQ(0, status.status) << status.err;
    EXPECT_TRUE(contains(status.out, "\nsensor type    3\n")) << status.out;
    EXPECT_TRUE(contains(status.out, "\nmode           1 (automatic)\n")) << status.out;
    EXPECT_TRUE(contains(status.out, "\n  scheme 0  enabled   00:00-24:00  (current)\n")) << status.out;
}

// Scheme and mode chosen in one run hold in the next; the lens too.
TEST_F(SensorctlConnectTest, SchemeModeAndLensHoldBetweenRuns) {
    startDaemon();
    EXPECT_EQ("mode 0 (manual)\n", run({"mode", "0"}).out);
    EXPECT_EQ("scheme 2\n", run({"scheme", "2"}).out);
    EXPECT_EQ("scheme 2\n", run({"scheme"}).out);
    EXPECT_EQ("mode 0 (manual)\n", run({"mode"}).out);
    EXPECT_EQ("scheme 4 (factory table)\n", run({"scheme", "4"}).out);
    Outcome far = run({"scheme", "5"});
    EXPECT_EQ(2, far.status);
    EXPECT_TRUE(contains(far.err, "scheme 5 out of range 0 to 4")) << far.err;

    // A key outside the table: the library's answer, said as a local run says it.
    EXPECT_EQ("KEY_AUTO_FOCUS_ONCE = 0 (not in the scheme table: the image-algorithm library's value)\n",
              run({"get", "0x603"}).out);

    EXPECT_EQ(0, run({"zoom", "100"}).status);
    EXPECT_EQ("zoom position 100, ratio 1.000x\n", run({"zoom"}).out);
}

// What the daemon refuses ends the run with exit status 1 and the
// daemon's one-line reason; nothing is applied or stored.
TEST_F(SensorctlConnectTest, RefusalsEndTheRunWithTheReason) {
    startDaemon();
    const std::string before = readFile(kScheme0);
    struct Case {
        const char* what;
        std::vector<std::string> setup;  // a run before, which must succeed
        std::vector<std::string> args;
        std::vector<const char*> reasons;
        long lines;  // of standard error
    } cases[] = {
        {"out of range, checked here",
         {},
         {"set", "brightness=170"},
         {"sensorctl: set: brightness=170 is out of range: KEY_BRIGHTNESS takes 0 to 100 (--force sends it all the "
          "same)\n",
          "sensorctl: note: nothing was applied\n"},
         2},
        {"a window across midnight",
         {"set", "--force", "scheme_start_hour=23", "scheme_end_hour=1"},
         {"flush"},
         {"sensorctl: flush: HTTP 422: the window does not start before it ends (507); a window cannot cross midnight"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.setup.empty()) {
            ASSERT_EQ(0, run(c.setup).status);
        }
        size_t mark = journalSize();
        Outcome o = run(c.args);
        EXPECT_EQ(1, o.status);
        for (const char* reason : c.reasons) EXPECT_TRUE(contains(o.err, reason)) << o.err;
        EXPECT_EQ(c.lines, std::count(o.err.begin(), o.err.end(), '\n')) << o.err;
        EXPECT_TRUE(journalSince(mark, ", set,").empty()) << journalSince(mark, ", set,")[0];
        EXPECT_EQ(before, readFile(kScheme0));
    }
}

// With nothing listening the run ends at once with exit status 1.
TEST_F(SensorctlConnectTest, NoDaemonListening) {
    m_address = "--connect=127.0.0.1:" + std::to_string(unusedPort());
    Outcome o = run({"get", "brightness"});
    EXPECT_EQ(1, o.status);
    EXPECT_EQ("", o.out);
    EXPECT_TRUE(contains(o.err, "sensorctl: get: sensord at 127.0.0.1:")) << o.err;
    EXPECT_TRUE(contains(o.err, ": connection refused (is sensord running there?)\n")) << o.err;
}

// Commands and options that need a controller on this machine are
// refused before anything runs, naming --connect.
TEST_F(SensorctlConnectTest, LocalOnlyCommandsAreRefused) {
    startDaemon();
    size_t mark = journalSize();
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"day"}, "sensorctl: day: cannot run with --connect: it runs the sensor thread"},
        {{"demo"}, "sensorctl: demo: cannot run with --connect: "},
        {{"keys"}, "sensorctl: keys: cannot run with --connect: "},
        {{"set", "brightness=60", "--", "all"}, "sensorctl: all: cannot run with --connect: "},
        {{"set", "--no-cache", "brightness=60"}, "sensorctl: set: --no-cache cannot run with --connect"},
    };
    for (const Case& c : cases) {
        Outcome o = run(c.args);
        EXPECT_EQ(2, o.status) << c.message;
        EXPECT_TRUE(contains(o.err, c.message)) << o.err;
        EXPECT_EQ(1, std::count(o.err.begin(), o.err.end(), '\n')) << o.err;
    }
    // An option for a local controller, and the address as a word of its own.
    const struct {
        std::vector<std::string> argv;
        const char* message;
    } options[] = {
        {{SENSORCTL_BINARY, "--root", root(), m_address, "status"}, "sensorctl: --root: has no use with --connect"},
        {{SENSORCTL_BINARY, "--connect", "127.0.0.1:8080", "status"},
         "sensorctl: --connect: takes its value only as --connect=127.0.0.1:8080\n"},
    };
    for (const auto& c : options) {
        Outcome o = spawnWithDeadline(c.argv, "", {});
        EXPECT_EQ(2, o.status);
        EXPECT_TRUE(contains(o.err, c.message)) << o.err;
    }
    // The shell runs its lines against the daemon; trace is refused there.
    Outcome shell = run({"shell"}, "set brightness=65\ntrace on\nget brightness\n");
    EXPECT_EQ(2, shell.status);
    EXPECT_EQ("KEY_BRIGHTNESS = 65\nKEY_BRIGHTNESS = 65\n", shell.out);
    EXPECT_TRUE(contains(shell.err, "sensorctl: trace: cannot run with --connect")) << shell.err;
    EXPECT_EQ(1u, journalSince(mark, "KEY_BRIGHTNESS, set, 65").size());
    EXPECT_TRUE(journalSince(mark, "KEY_BRIGHTNESS, set, 60").empty()) << "a refused chain runs nothing";
}

// Every command of sensorctl runs the same through a controller of its own
// and through sensord, or is refused with --connect saying why: one table
// of command lines, run in order as one shell both ways (a shell keeps one
// controller, as the daemon does), each on a fresh copy of the sample
// device at the same time of day; standard output compared, sensord's
// address and clock (which only a connected status shows) and the device
// folders' paths aside.
TEST_F(SensorctlConnectTest, EveryCommandRunsTheSameLocallyAndConnected) {
    startDaemon({"--time", "12:00"});
    const std::string local = root() + "/local-device";
    const std::string sample = std::string(SENSORCTL_SAMPLE_TREE) + "/hd1/moduleConfig/sensorConfig";
    const std::vector<std::string> bothWays = {
        "status",
        "list",
        "list --menus",
        "list --format json",
        "get brightness,contrast 0x603",
        "set brightness=70 contrast=40",
        "set brightness=70",
        "get brightness",
        "flush",
        "set brightness=20",
        "restore-last",
        "restore brightness",
        "mode 0",
        "mode",
        "scheme 2",
        "scheme",
        "scheme 4",
        "flush",
        "restore-last",
        "scheme 0",
        "focus-far",
        "focus-near",
        "iris-up",
        "iris-down",
        "zoom-in",
        "zoom-out",
        "zoom 20480",
        "zoom",
        "focus 7000",
        "focus",
        "style",
        "export -",
        "copy-scheme 1 2",
        "export " + root() + "/settings.json",
        "import " + root() + "/settings.json",
        "reset",
        "status",
        "merge " + sample + "/style/Style.xml " + sample + "/styleDiversity/StyleDiversity.xml (max_scheme=2)",
        "help get",
    };
    const std::vector<std::string> refused = {"keys", "all", "day", "demo"};

    // Every command of the program's help is in one of the lists (the
    // shell runs the rest).
    Outcome help = spawnWithDeadline({SENSORCTL_BINARY, "--help"}, "", {});
    ASSERT_EQ(0, help.status);
    std::string commands = help.out.substr(help.out.find("\nCommands:\n"));
    commands = commands.substr(0, commands.find("\n\n", 1));
    for (size_t at = commands.find("\n  "); at != std::string::npos; at = commands.find("\n  ", at + 1)) {
        std::string name = commands.substr(at + 3, commands.find(' ', at + 3) - at - 3);
        // watch, which follows a daemon only, has its own test.
        bool covered =
            name == "shell" || name == "watch" || std::find(refused.begin(), refused.end(), name) != refused.end();
        for (const std::string& line : bothWays) covered = covered || line.compare(0, line.find(' '), name) == 0;
        EXPECT_TRUE(covered) << "'" << name << "' is in neither list";
    }

    auto normalized = [&](const std::string& text) {
        std::string out;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
            start = end == std::string::npos ? text.size() : end + 1;
            if (line.compare(0, 15, "sensord        ") == 0 || line.compare(0, 15, "clock          ") == 0) continue;
            for (const std::string& folder : {local, root()})
                for (size_t at = line.find(folder); at != std::string::npos; at = line.find(folder))
                    line.replace(at, folder.size(), "<root>");
            out += line;
        }
        return out;
    };
    std::string input;
    for (const std::string& line : bothWays) input += line + "\n";
    Outcome mine =
        spawnWithDeadline({SENSORCTL_BINARY, "-q", "--time", "12:00", "--root", local, "--create", "shell"}, input, {});
    Outcome theirs = run({"shell"}, input);
    EXPECT_EQ(0, mine.status) << mine.err;
    EXPECT_EQ(0, theirs.status) << theirs.err;
    EXPECT_TRUE(contains(mine.out, "scheme 0 stored\n")) << mine.out;
    EXPECT_TRUE(contains(mine.out, "every scheme back to the factory defaults\n")) << mine.out;
    EXPECT_EQ(normalized(mine.out), normalized(theirs.out));
    for (const std::string& name : refused) {
        Outcome o = run({name});
        EXPECT_EQ(2, o.status) << name;
        EXPECT_TRUE(contains(o.err, "sensorctl: " + name + ": cannot run with --connect: ")) << o.err;
    }
}

// The check of a value is the operations layer's: the same input gets the
// same refusal from a local run, a run through sensord and the JSON API
// (which carries it as a "refusal" object beside its own wording), and
// --force (or "force": true) sends it through all three alike.
TEST_F(SensorctlConnectTest, SetIsCheckedAlikeLocallyConnectedAndThroughTheApi) {
    startDaemon({"--time", "12:00"});
    const std::string local = root() + "/local-device";
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after "set"
        json values;                    // the same through the API
        bool force;
        const char* check;  // the refusal's, or "" when accepted
        u32 key;
        int value;
        const char* allowed;
        const char* err;  // both runs' standard error
        const char* out;  // both runs' standard output
    } cases[] = {
        {"above the range",
         {"brightness=170"},
         {{"34", 170}},
         false,
         "out-of-range",
         KEY_BRIGHTNESS,
         170,
         "0 to 100",
         "sensorctl: set: brightness=170 is out of range: KEY_BRIGHTNESS takes 0 to 100 (--force sends it all the "
         "same)\nsensorctl: note: nothing was applied\n",
         ""},
        {"below the range, second of two",
         {"contrast=40", "brightness=-1"},
         {{"2321", 40}, {"34", -1}},
         false,
         "out-of-range",
         KEY_BRIGHTNESS,
         -1,
         "0 to 100",
         "sensorctl: set: brightness=-1 is out of range: KEY_BRIGHTNESS takes 0 to 100 (--force sends it all the "
         "same)\nsensorctl: note: nothing was applied\n",
         ""},
        {"not a choice",
         {"exposure=9"},
         {{"16", 9}},
         false,
         "not-a-choice",
         KEY_EXPOSE_MODE,
         9,
         "0 (Auto), 1 (Shutter priority), 2 (Gain priority), 3 (Iris priority), 4 (Manual)",
         "sensorctl: set: exposure=9 is not one of the choices: KEY_EXPOSE_MODE takes 0 (Auto), 1 (Shutter "
         "priority), 2 (Gain priority), 3 (Iris priority), 4 (Manual) (--force sends it all the same)\n"
         "sensorctl: note: nothing was applied\n",
         ""},
        {"forced",
         {"--force", "brightness=170"},
         {{"34", 170}},
         true,
         "",
         KEY_BRIGHTNESS,
         170,
         "",
         "",
         "KEY_BRIGHTNESS = 170\n"},
    };
    ASSERT_EQ(0, spawnWithDeadline({SENSORCTL_BINARY, "-q", "--root", local, "--create", "status"}, "", {}).status);
    auto hostFile = [](const std::string& path) {
        std::string bytes;
        FILE* f = fopen(path.c_str(), "rb");
        if (f == nullptr) return bytes;
        char buf[4096];
        size_t n = 0;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0) bytes.append(buf, n);
        fclose(f);
        return bytes;
    };
    httplib::Client api("127.0.0.1", m_daemon->port());
    api.set_read_timeout(20, 0);
    auto session = api.Get("/api/session");
    ASSERT_TRUE(session);
    const std::string token = json::parse(session->body)["token"];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<std::string> mineArgv{SENSORCTL_BINARY, "-q", "--root", local};
        mineArgv.insert(mineArgv.end(), args.begin(), args.end());
        const std::string localBefore = hostFile(local + kScheme0);
        size_t mark = journalSize();
        Outcome mine = spawnWithDeadline(mineArgv, "", {});
        Outcome theirs = run(args);
        // An accepted set warns locally, once, of what the run's end loses.
        std::string localErr = mine.err;
        if (!*c.check) {
            EXPECT_EQ(1, std::count(mine.err.begin(), mine.err.end(), '\n')) << mine.err;
            EXPECT_TRUE(contains(mine.err, "has changes that no flush stored")) << mine.err;
            localErr.clear();
        }
        EXPECT_EQ(c.err, localErr);
        EXPECT_EQ(c.err, theirs.err);
        EXPECT_EQ(c.out, mine.out);
        EXPECT_EQ(c.out, theirs.out);
        EXPECT_EQ(*c.check ? 1 : 0, mine.status);
        EXPECT_EQ(*c.check ? 1 : 0, theirs.status);

        json body{{"values", c.values}};
        if (c.force) body["force"] = true;
        auto r = api.Post("/api/params", {{"X-Sensord-Token", token}}, body.dump(), "application/json");
        ASSERT_TRUE(r);
        json answer = json::parse(r->body, nullptr, false);
        if (*c.check) {
            EXPECT_EQ(422, r->status) << r->body;
            EXPECT_EQ((json{{"check", c.check}, {"key", c.key}, {"value", c.value}, {"allowed", c.allowed}}),
                      answer["refusal"])
                << r->body;
            EXPECT_TRUE(journalSince(mark, ", set,").empty()) << "a refused set sends nothing";
        } else {
            EXPECT_EQ(200, r->status) << r->body;
            EXPECT_EQ(c.value, answer["values"][std::to_string(c.key)]) << r->body;
            // The API's set after the connected run's is already applied.
            EXPECT_EQ(1u, journalSince(mark, "ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 170) = 0").size());
            EXPECT_TRUE(answer["applied"]["34"]["alreadyApplied"]) << r->body;
        }
        EXPECT_EQ(localBefore, hostFile(local + kScheme0));
    }
}

// Where the table and the image-algorithm library differ, get says both,
// alike locally (one shell) and connected (one run a line, the daemon
// keeping what its library holds); v4l2-ctl's forms keep the table's
// value on standard output and say both in a note. Where they agree the
// line is as it always was.
TEST_F(SensorctlConnectTest, GetSaysBothWhereTheTableAndThePipelineDiffer) {
    startDaemon({"--time", "12:00"});
    const std::string local = root() + "/local-device";
    const std::string notApplied = "not applied to the pipeline yet: the next set sends it";
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string out;
        std::string err;
    } cases[] = {
        {"a plain set",
         {"set brightness=70", "get brightness", "get --v4l2 brightness", "get --concise brightness"},
         "KEY_BRIGHTNESS = 70\nKEY_BRIGHTNESS = 70\nbrightness: 70\n70\n",
         ""},
        {"a zoom step",
         {"zoom-in", "get zoom_position", "get --v4l2 mz_position", "get --concise mz_position", "zoom-out",
          "get zoom_position"},
         "zoom position 16640, ratio 1.032x\nKEY_MZ_POSITION = 16384 (in the table; the lens is at 16640)\n"
         "mz_position: 16384\n16384\nzoom position 16384, ratio 1.000x\nKEY_MZ_POSITION = 16384\n",
         "sensorctl: note: mz_position: the table holds 16384; the lens is at 16640\n"
         "sensorctl: note: mz_position: the table holds 16384; the lens is at 16640\n"},
        {"a focus step, then the position set",
         {"focus-far", "get focus_position", "set focus_position=5016", "get focus_position"},
         "focus position 5016\nKEY_MF_POSITION = 5000 (in the table; the lens is at 5016)\nKEY_MF_POSITION = 5016\n"
         "KEY_MF_POSITION = 5016\n",
         ""},
        {"a set on the factory table",
         {"mode 0", "scheme 4", "set brightness=70", "get brightness", "get --v4l2 brightness", "set brightness=50",
          "get brightness"},
         "mode 0 (manual)\nscheme 4 (factory table)\n"
         "KEY_BRIGHTNESS = 70 (sent; the factory table keeps 50: choose a user scheme to keep a value)\n"
         "KEY_BRIGHTNESS = 50 (in the table; " +
             notApplied +
             ")\nbrightness: 50\n"
             "KEY_BRIGHTNESS = 50 (sent; the factory table keeps 50: choose a user scheme to keep a value)\n"
             "KEY_BRIGHTNESS = 50\n",
         "sensorctl: note: brightness: the table holds 50; " + notApplied + "\n"},
    };
    auto split = [](const std::string& line) {
        std::vector<std::string> words;
        for (size_t start = 0; start <= line.size();) {
            size_t space = line.find(' ', start);
            if (space == std::string::npos) space = line.size();
            words.push_back(line.substr(start, space - start));
            start = space + 1;
        }
        return words;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string script;
        for (const std::string& line : c.lines) script += line + "\n";
        Outcome mine = spawnWithDeadline({SENSORCTL_BINARY, "-q", "--root", local, "--create", "shell"}, script, {});
        EXPECT_EQ(0, mine.status) << mine.err;
        EXPECT_EQ(c.out, mine.out);
        // Less the shell's warning at its end of what no flush stored.
        std::string mineErr;
        for (size_t start = 0; start < mine.err.size();) {
            size_t end = mine.err.find('\n', start);
            std::string line = mine.err.substr(start, end - start + 1);
            start = end == std::string::npos ? mine.err.size() : end + 1;
            if (!contains(line, "has changes that no flush stored") && !contains(line, "created the device folder"))
                mineErr += line;
        }
        EXPECT_EQ(c.err, mineErr);
        std::string out, err;
        for (const std::string& line : c.lines) {
            Outcome theirs = run(split(line));
            EXPECT_EQ(0, theirs.status) << line << ": " << theirs.err;
            out += theirs.out;
            err += theirs.err;
        }
        EXPECT_EQ(c.out, out);
        EXPECT_EQ(c.err, err);
    }

    // v4l2-ctl's spellings of the options, and the API's fields.
    ASSERT_EQ(0, run({"scheme", "0"}).status);
    ASSERT_EQ(0, run({"zoom-in"}).status);
    Outcome v4l2 = run({"-C", "mz_position,brightness"});
    EXPECT_EQ(0, v4l2.status);
    EXPECT_EQ("mz_position: 16384\nbrightness: 70\n", v4l2.out);
    EXPECT_EQ("sensorctl: note: mz_position: the table holds 16384; the lens is at 16640\n", v4l2.err);
    Outcome concise = run({"-k", "-C", "mz_position"});
    EXPECT_EQ("16384\n", concise.out);
    EXPECT_EQ("sensorctl: note: mz_position: the table holds 16384; the lens is at 16640\n", concise.err);
    Outcome silent = run({"--silent", "-C", "mz_position"});
    EXPECT_EQ("", silent.out + silent.err);
    EXPECT_EQ(0, silent.status);
    httplib::Client api("127.0.0.1", m_daemon->port());
    api.set_read_timeout(20, 0);
    auto zoom = api.Get("/api/params/" + std::to_string(KEY_MZ_POSITION));
    ASSERT_TRUE(zoom);
    EXPECT_EQ((json{{"key", KEY_MZ_POSITION},
                    {"value", 16384},
                    {"inTable", true},
                    {"notApplied", true},
                    {"pipeline", 16640}}),
              json::parse(zoom->body, nullptr, false));
    auto brightness = api.Get("/api/params/34");
    ASSERT_TRUE(brightness);
    EXPECT_EQ((json{{"key", 34}, {"value", 70}, {"inTable", true}, {"notApplied", false}}),
              json::parse(brightness->body, nullptr, false));
}

// A daemon with a given token hands it to no one: it comes from
// SENSORD_TOKEN or --token, and is never printed.
TEST_F(SensorctlConnectTest, GivenTokenComesFromTheUser) {
    startDaemon({"--token", kToken});
    Outcome none = run({"get", "brightness"});
    EXPECT_EQ(1, none.status);
    EXPECT_TRUE(contains(none.err, "needs its access token: give --token TOKEN or set SENSORD_TOKEN")) << none.err;
    Outcome wrong = run({"get", "brightness"}, "", {"SENSORD_TOKEN=wrong-token-wrong-token"});
    EXPECT_EQ(1, wrong.status);
    EXPECT_TRUE(contains(wrong.err, "HTTP 403: missing or wrong X-Sensord-Token header")) << wrong.err;
    Outcome env = run({"set", "brightness=61"}, "", {std::string("SENSORD_TOKEN=") + kToken});
    EXPECT_EQ(0, env.status) << env.err;
    Outcome given = run({"--token", kToken, "get", "brightness"});
    EXPECT_EQ(0, given.status) << given.err;
    EXPECT_EQ("KEY_BRIGHTNESS = 61\n", given.out);
    for (const Outcome* o : {&none, &wrong, &env, &given}) EXPECT_FALSE(contains(o->out + o->err, kToken));
}

// export, import and copy-scheme through sensord: the daemon's schemes
// leave as one file and come back byte for byte; a file with one bad value
// sends nothing and stores nothing.
TEST_F(SensorctlConnectTest, SettingsLeaveAndComeBackThroughTheDaemon) {
    startDaemon({"--time", "12:00"});
    ASSERT_EQ(0, run({"mode", "0", "--", "scheme", "2", "--", "set", "contrast=12", "--", "flush", "--", "scheme", "0",
                      "--", "mode", "1"})
                     .status);
    const std::string file = root() + "/settings.json";
    std::vector<std::string> before;
    for (int i = 0; i < 4; ++i)
        before.push_back(readFile("/mnt/mtd/code/config_file/sensor" + std::to_string(i) + ".cfg"));
    Outcome exp = run({"export", file});
    ASSERT_EQ(0, exp.status) << exp.err;
    EXPECT_EQ("4 schemes exported to " + file + "\n", exp.out);

    ASSERT_EQ(0, run({"copy-scheme", "0", "2"}).status);
    ASSERT_NE(before[2], readFile("/mnt/mtd/code/config_file/sensor2.cfg"));
    json doc = json::parse(readFile("/settings.json"));
    doc["schemes"][3]["values"]["KEY_BRIGHTNESS"] = 101;
    const std::string bad = root() + "/bad.json";
    {
        FILE* f = fopen(bad.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(doc.dump().c_str(), f);
        fclose(f);
    }
    const std::string copied = readFile("/mnt/mtd/code/config_file/sensor2.cfg");
    size_t mark = journalSize();
    Outcome refused = run({"import", bad});
    EXPECT_EQ(2, refused.status);
    EXPECT_EQ("sensorctl: import: " + bad +
                  ": scheme 3: KEY_BRIGHTNESS=101 is out of range: KEY_BRIGHTNESS takes 0 to 100; nothing was "
                  "imported\n",
              refused.err);
    EXPECT_TRUE(journalSince(mark, ", set,").empty()) << journalSince(mark, ", set,")[0];
    EXPECT_EQ(copied, readFile("/mnt/mtd/code/config_file/sensor2.cfg"));

    Outcome imp = run({"import", file});
    ASSERT_EQ(0, imp.status) << imp.err;
    EXPECT_EQ("scheme 0 stored\nscheme 1 stored\nscheme 2 stored\nscheme 3 stored\n4 schemes imported from " + file +
                  "\n",
              imp.out);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(before[static_cast<size_t>(i)],
                  readFile("/mnt/mtd/code/config_file/sensor" + std::to_string(i) + ".cfg"))
            << "scheme " << i;
    EXPECT_EQ("mode 1 (automatic)\n", run({"mode"}).out);
    EXPECT_EQ("scheme 0\n", run({"scheme"}).out);
}

}  // namespace

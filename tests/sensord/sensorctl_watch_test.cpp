// sensorctl --connect watch against a running sensord on loopback: a watch
// runs beside changes made through the daemon's API and prints exactly
// those of its keys, ends at its count, its timeout, Ctrl-C or the
// daemon's end with the status its help gives. Every run of sensorctl has
// a deadline, and a watchdog fails a test that does not end.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "SensorTestSupport.h"
#include "SensordProcess.h"

using nlohmann::json;

extern char** environ;

namespace {

typedef std::chrono::steady_clock Steady;

const int kRunMs = 30000;
const char kNote[] = "sensorctl: note: watching ";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Aborts the test program when a test has not ended within its time.
class Watchdog {
public:
    Watchdog(const std::string& what, int seconds)
        : m_thread([this, what, seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_cond.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_bDone; })) {
                  fprintf(stderr, "watchdog: %s did not end within %d s\n", what.c_str(), seconds);
                  abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bDone = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bDone = false;
    std::thread m_thread;
};

// A sensorctl running beside the test: its output collected as it comes,
// its end awaited with a deadline (killed past it).
class CtlRun {
public:
    explicit CtlRun(const std::vector<std::string>& argv) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        std::vector<char*> cargv, cenv;
        for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
        cargv.push_back(nullptr);
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).compare(0, 14, "SENSORD_TOKEN=") != 0) cenv.push_back(*e);
        cenv.push_back(nullptr);
        if (posix_spawn(&m_pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        close(err[1]);
        m_reader = std::thread([this, out, err] { read(out[0], err[0]); });
    }
    ~CtlRun() {
        if (m_pid > 0) finish(0);
        if (m_reader.joinable()) m_reader.join();
    }

    // Waits until standard error holds the text.
    bool waitForErr(const std::string& text, int ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            return contains(m_strErr, text) || m_bClosed;
        }) && contains(m_strErr, text);
    }
    bool waitForOut(const std::string& text, int ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            return contains(m_strOut, text) || m_bClosed;
        }) && contains(m_strOut, text);
    }
    bool running() {
        if (m_pid <= 0) return false;
        int raw = 0;
        pid_t r = waitpid(m_pid, &raw, WNOHANG);
        if (r != m_pid) return true;
        m_nStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        m_pid = -1;
        return false;
    }
    void signal(int sig) {
        if (m_pid > 0) kill(m_pid, sig);
    }
    // The exit status within ms (-1: it was killed at the deadline), and
    // how long it took from now.
    int finish(int ms, long* tookMs = nullptr) {
        Steady::time_point start = Steady::now();
        int status = m_nStatus;
        while (m_pid > 0) {
            int raw = 0;
            pid_t r = waitpid(m_pid, &raw, WNOHANG);
            if (r == m_pid) {
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                m_pid = -1;
            } else if (Steady::now() - start > std::chrono::milliseconds(ms)) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &raw, 0);
                m_pid = -1;
            } else {
                usleep(5000);
            }
        }
        if (tookMs != nullptr)
            *tookMs =
                static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count());
        if (m_reader.joinable()) m_reader.join();
        return status;
    }
    std::string out() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_strOut;
    }
    std::string err() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_strErr;
    }

private:
    void read(int out, int err) {
        struct pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
        int open = 2;
        Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(kRunMs);
        while (open > 0 && Steady::now() < deadline) {
            if (poll(fds, 2, 100) < 0) break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buf[4096];
                ssize_t n = ::read(fds[i].fd, buf, sizeof(buf));
                std::lock_guard<std::mutex> lock(m_mutex);
                if (n > 0) {
                    (i == 0 ? m_strOut : m_strErr).append(buf, static_cast<size_t>(n));
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
                m_cond.notify_all();
            }
        }
        for (struct pollfd& f : fds)
            if (f.fd >= 0) close(f.fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosed = true;
        m_cond.notify_all();
    }

    pid_t m_pid = -1;
    int m_nStatus = -1;  // once running() saw the end
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::string m_strOut, m_strErr;
    bool m_bClosed = false;
};

class SensorctlWatchTest : public SensordTest {
protected:
    void startDaemon() {
        ASSERT_TRUE(launchDaemon({}));
        m_address = "127.0.0.1:" + std::to_string(m_daemon->port());
        m_api.reset(new httplib::Client("127.0.0.1", m_daemon->port()));
        m_api->set_read_timeout(20, 0);
        auto session = m_api->Get("/api/session");
        ASSERT_TRUE(session);
        m_token = json::parse(session->body)["token"];
    }

    // sensorctl --connect=<the daemon> with the arguments, running.
    std::unique_ptr<CtlRun> watch(const std::vector<std::string>& args) {
        std::vector<std::string> argv{SENSORCTL_BINARY, "--connect=" + m_address};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::unique_ptr<CtlRun>(new CtlRun(argv));
    }

    // Sets values through the API, as the page does.
    void setThroughApi(const json& values) {
        auto r = m_api->Post("/api/params", {{"X-Sensord-Token", m_token}}, json{{"values", values}}.dump(),
                             "application/json");
        ASSERT_TRUE(r);
        ASSERT_EQ(200, r->status) << r->body;
    }

    // A lens operation through the API, as the page's buttons make it:
    // {"step": "zoom-in"}, {"zoom": 20000}.
    void moveThroughApi(const json& body) {
        auto r = m_api->Post("/api/lens", {{"X-Sensord-Token", m_token}}, body.dump(), "application/json");
        ASSERT_TRUE(r);
        ASSERT_EQ(200, r->status) << r->body;
    }

    // Another client's command, to its end.
    void otherClient(const std::vector<std::string>& args) {
        std::unique_ptr<CtlRun> other = watch(args);
        EXPECT_EQ(0, other->finish(20000)) << other->err();
    }

    std::string m_address;
    std::string m_token;
    std::unique_ptr<httplib::Client> m_api;
};

// Two changes of the watched key through the API, a change of another key
// between them: exactly the two lines, in each of get's forms, and status
// 0 at the count.
TEST_F(SensorctlWatchTest, CountChangesOfItsKeysInGetsForms) {
    Watchdog watchdog("the watches of two changes", 120);
    startDaemon();
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"watch", "--count", "2", "brightness"}, "KEY_BRIGHTNESS = 61\nKEY_BRIGHTNESS = 62\n"},
        {{"watch", "--v4l2", "--count=2", "KEY_BRIGHTNESS"}, "brightness: 63\nbrightness: 64\n"},
        {{"watch", "--concise", "--count", "2", "34"}, "65\n66\n"},
        {{"--silent", "watch", "--count", "2", "brightness"}, ""},
    };
    int value = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::unique_ptr<CtlRun> w = watch(c.args);
        // --silent says nothing, so its start cannot be seen: changes come
        // until it has had two (bounded in number).
        bool silent = c.args[0] == "--silent";
        if (silent) {
            for (int i = 0; i < 200 && w->running(); ++i) {
                setThroughApi({{"34", ++value}});
                usleep(50 * 1000);
            }
        } else {
            ASSERT_TRUE(w->waitForErr(kNote, 20000)) << w->err();
            setThroughApi({{"34", ++value}});
            setThroughApi({{"2353", value}});  // contrast: not watched
            setThroughApi({{"34", ++value}});
        }
        EXPECT_EQ(0, w->finish(20000)) << w->err();
        EXPECT_EQ(c.out, w->out());
        EXPECT_EQ(silent ? "" : std::string(kNote) + "KEY_BRIGHTNESS on sensord at " + m_address + " (Ctrl-C ends)\n",
                  w->err());
    }
}

// Without a key every control's change is printed, as its values event
// names it; a value set again unchanged is no change.
TEST_F(SensorctlWatchTest, EveryControlWithoutAKey) {
    Watchdog watchdog("the watch of every control", 60);
    startDaemon();
    std::unique_ptr<CtlRun> w = watch({"watch", "--count", "3"});
    ASSERT_TRUE(w->waitForErr(kNote, 20000)) << w->err();
    setThroughApi({{"34", 70}});
    setThroughApi({{"34", 70}});
    setThroughApi({{"2353", 41}, {"34", 71}});
    EXPECT_EQ(0, w->finish(20000)) << w->err();
    EXPECT_EQ("KEY_BRIGHTNESS = 70\nKEY_BRIGHTNESS = 71\nKEY_CONTRAST = 41\n", w->out());
    EXPECT_EQ(std::string(kNote) + "every control on sensord at " + m_address + " (Ctrl-C ends)\n", w->err());
}

// A lens move (a step through the API, a position typed by another
// client) moves the lens and not the table: a watch of a lens key prints
// it as get says it, the table's value beside where the lens is, or the
// plain line once the lens stands where the table says; v4l2-ctl's forms
// keep the table's value and say both in a note. Without a key the lens
// keys are watched too. Each line counts.
TEST_F(SensorctlWatchTest, LensMovesAreSaidAsGetSaysThem) {
    Watchdog watchdog("the watches of lens moves", 150);
    startDaemon();
    const std::string noteOf = "sensorctl: note: ";
    auto step = [this](const char* name) { return [this, name] { moveThroughApi({{"step", name}}); }; };
    auto other = [this](std::vector<std::string> args) { return [this, args] { otherClient(args); }; };
    auto set = [this](json values) { return [this, values] { setThroughApi(values); }; };
    auto restore = [this](u32 key) {
        return [this, key] {
            auto r = m_api->Post("/api/restore", {{"X-Sensord-Token", m_token}}, json{{"key", key}}.dump(),
                                 "application/json");
            ASSERT_TRUE(r);
            ASSERT_EQ(200, r->status) << r->body;
        };
    };
    const std::string zoomPosition = std::to_string(KEY_MZ_POSITION);
    const std::string modeDiffers = "KEY_AUTO_FOCUS_MODE = 0 (in the table; the image-algorithm library has 1)\n";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::function<void()>> actions;
        std::string out;
        std::string err;  // after the note of the start
    } cases[] = {
        {{"watch", "--count", "1", "mz_position"},
         {step("zoom-in")},
         "KEY_MZ_POSITION = 16384 (in the table; the lens is at 16640)\n",
         ""},
        {{"watch", "--v4l2", "--count", "1", "zoom_position"},
         {other({"zoom", "20000"})},
         "mz_position: 16384\n",
         noteOf + "mz_position: the table holds 16384; the lens is at 20000\n"},
        {{"watch", "--concise", "--count=1", "focus_position"},
         {step("focus-far")},
         "5000\n",
         noteOf + "mf_position: the table holds 5000; the lens is at 5016\n"},
        {{"watch", "--count", "1", "KEY_MZ_POSITION"}, {other({"zoom", "16384"})}, "KEY_MZ_POSITION = 16384\n", ""},
        // The focus mode as the move reports it: the focus step set 1.
        {{"watch", "--count", "1", "auto_focus_mode"}, {step("lens-reset")}, modeDiffers, ""},
        // A restore sends the table's value back without a lens event: the
        // same move after it is a line again.
        {{"watch", "--count", "2", "mz_position"},
         {other({"zoom", "18000"}), restore(KEY_MZ_POSITION), other({"zoom", "18000"})},
         "KEY_MZ_POSITION = 16384 (in the table; the lens is at 18000)\n"
         "KEY_MZ_POSITION = 16384 (in the table; the lens is at 18000)\n",
         ""},
        // A position typed into the table is the table's change; a move
        // after it is said beside the new value.
        {{"watch", "--count", "2", "mz_position"},
         {set({{zoomPosition, 20000}}), step("zoom-in")},
         "KEY_MZ_POSITION = 20000\nKEY_MZ_POSITION = 20000 (in the table; the lens is at 20256)\n",
         ""},
        {{"watch", "--count", "3"},
         {step("focus-near"), set({{"34", 61}})},
         "KEY_MF_POSITION = 5000 (in the table; the lens is at 4984)\n" + modeDiffers + "KEY_BRIGHTNESS = 61\n",
         ""},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        SCOPED_TRACE(what);
        std::unique_ptr<CtlRun> w = watch(c.args);
        ASSERT_TRUE(w->waitForErr(kNote, 20000)) << w->err();
        for (const std::function<void()>& action : c.actions) action();
        EXPECT_EQ(0, w->finish(20000)) << w->err();
        EXPECT_EQ(c.out, w->out());
        std::string err = w->err();
        err.erase(0, err.find('\n') + 1);  // the note of its start
        EXPECT_EQ(c.err, err);
    }

    // --silent says nothing and still counts: lens moves come until it
    // ends (bounded in number).
    std::unique_ptr<CtlRun> silent = watch({"--silent", "watch", "--count", "1", "mz_position"});
    for (int i = 0; i < 200 && silent->running(); ++i) {
        moveThroughApi({{"step", i % 2 == 0 ? "zoom-in" : "zoom-out"}});
        usleep(50 * 1000);
    }
    EXPECT_EQ(0, silent->finish(20000)) << silent->err();
    EXPECT_EQ("", silent->out() + silent->err());
}

// A watch of a key that is not the lens's never counts a lens move: the
// set after it is its line, and a move alone lets its timeout pass.
TEST_F(SensorctlWatchTest, LensMovesAreNoChangesOfOtherKeys) {
    Watchdog watchdog("the watches of other keys beside lens moves", 90);
    startDaemon();
    std::unique_ptr<CtlRun> w = watch({"watch", "--count", "1", "brightness"});
    ASSERT_TRUE(w->waitForErr(kNote, 20000)) << w->err();
    moveThroughApi({{"step", "zoom-in"}});
    moveThroughApi({{"zoom", 20000}});
    moveThroughApi({{"step", "focus-far"}});
    setThroughApi({{"34", 72}});
    EXPECT_EQ(0, w->finish(20000)) << w->err();
    EXPECT_EQ("KEY_BRIGHTNESS = 72\n", w->out());

    std::unique_ptr<CtlRun> timed = watch({"watch", "--timeout", "2", "brightness"});
    ASSERT_TRUE(timed->waitForErr(kNote, 20000)) << timed->err();
    moveThroughApi({{"step", "zoom-out"}});
    otherClient({"focus", "4000"});
    EXPECT_EQ(3, timed->finish(20000)) << timed->err();
    EXPECT_EQ("", timed->out());
    EXPECT_TRUE(contains(timed->err(), "sensorctl: note: no change within 2 s\n")) << timed->err();
}

// A scheme switch changes the values in force: a switch by hand through
// the API, and in automatic mode the sensor thread's own switch back
// (scheme 0's window holds the whole day), are changes like any other.
TEST_F(SensorctlWatchTest, SchemeSwitchesAreChanges) {
    Watchdog watchdog("the watch of scheme switches", 60);
    startDaemon();
    std::unique_ptr<CtlRun> w = watch({"watch", "--count", "2", "scheme_enable"});
    ASSERT_TRUE(w->waitForErr(kNote, 20000)) << w->err();
    auto r = m_api->Post("/api/scheme", {{"X-Sensord-Token", m_token}}, "{\"scheme\":1}", "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(200, r->status) << r->body;
    EXPECT_EQ(0, w->finish(20000)) << w->err();
    EXPECT_EQ("KEY_SCHEME_ENABLE = 0\nKEY_SCHEME_ENABLE = 1\n", w->out());
}

// --timeout ends the watch at its time: status 3 and the note when the
// changes asked for did not come, 0 when a change came and no count was
// asked for. Never much later than the timeout.
TEST_F(SensorctlWatchTest, TimeoutEndsTheWatchWithItsStatus) {
    Watchdog watchdog("the watches with a timeout", 90);
    startDaemon();
    struct Case {
        std::vector<std::string> args;
        int changes;
        int status;
        std::string note;
    } cases[] = {
        {{"watch", "--timeout", "1", "brightness"}, 0, 3, "sensorctl: note: no change within 1 s\n"},
        {{"watch", "--timeout", "2", "--count", "2", "brightness"},
         1,
         3,
         "sensorctl: note: 1 of 2 changes within 2 s\n"},
        {{"watch", "--timeout", "2", "brightness"}, 1, 0, ""},
        {{"--silent", "watch", "--timeout", "1", "brightness"}, 0, 3, ""},
    };
    int value = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2] + " " + c.args[3]);
        std::unique_ptr<CtlRun> w = watch(c.args);
        bool silent = c.args[0] == "--silent";
        if (!silent) {
            ASSERT_TRUE(w->waitForErr(kNote, 20000)) << w->err();
        }
        std::string out;
        for (int i = 0; i < c.changes; ++i) {
            setThroughApi({{"34", ++value}});
            out += "KEY_BRIGHTNESS = " + std::to_string(value) + "\n";
        }
        long took = 0;
        EXPECT_EQ(c.status, w->finish(10000, &took)) << w->err();
        EXPECT_LT(took, 5000) << "the watch must end at its timeout";
        EXPECT_EQ(out, w->out());
        std::string err = w->err();
        if (!silent) err.erase(0, err.find('\n') + 1);  // the note of its start
        EXPECT_EQ(c.note, err);
    }
}

// The daemon's end ends the watch, said on standard error, status 1:
// stopped by a signal (its stream ends), or killed (the connection breaks).
TEST_F(SensorctlWatchTest, DaemonsEndEndsTheWatch) {
    Watchdog watchdog("the watch of a daemon that stops", 90);
    struct Case {
        int signal;
        std::string error;
    } cases[] = {
        {SIGTERM, "stopped: its change stream ended"},
        {SIGKILL, "went away: the connection closed before the stream's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        startDaemon();
        std::unique_ptr<CtlRun> w = watch({"watch", "brightness"});
        ASSERT_TRUE(w->waitForErr(kNote, 20000)) << w->err();
        setThroughApi({{"34", 40 + c.signal}});
        ASSERT_TRUE(w->waitForOut("\n", 20000));
        m_daemon->stop(c.signal);
        EXPECT_EQ(1, w->finish(20000)) << w->err();
        EXPECT_EQ("KEY_BRIGHTNESS = " + std::to_string(40 + c.signal) + "\n", w->out());
        std::string err = w->err();
        EXPECT_TRUE(contains(err, "\nsensorctl: watch: sensord at " + m_address + " " + c.error + "\n")) << err;
    }
}

// Ctrl-C ends a watch cleanly: what came is printed, no error, status 130
// (143 for SIGTERM), as a program ended by the signal reports.
TEST_F(SensorctlWatchTest, CtrlCEndsTheWatchCleanly) {
    Watchdog watchdog("the watch ended by Ctrl-C", 60);
    startDaemon();
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        std::unique_ptr<CtlRun> w = watch({"watch", "brightness"});
        ASSERT_TRUE(w->waitForErr(kNote, 20000)) << w->err();
        setThroughApi({{"34", 20 + sig}});
        ASSERT_TRUE(w->waitForOut("\n", 20000));
        w->signal(sig);
        EXPECT_EQ(128 + sig, w->finish(20000)) << w->err();
        EXPECT_EQ("KEY_BRIGHTNESS = " + std::to_string(20 + sig) + "\n", w->out());
        std::string err = w->err();
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    }
}

// A watch of a key the table does not hold (its changes are not on the
// stream), a bad count and a run of its own are refused, each naming
// what is wrong; a local run names --connect.
TEST_F(SensorctlWatchTest, WhatCannotBeWatchedIsRefused) {
    Watchdog watchdog("the refused watches", 60);
    startDaemon();
    struct Case {
        bool connect;
        std::vector<std::string> args;
        int status;
        std::string err;  // a part of it
    } cases[] = {
        {true,
         {"watch", "--count", "0", "brightness"},
         2,
         "sensorctl: watch: --count wants a whole number from 1, not '0'\n"},
        {true,
         {"watch", "--timeout", "soon"},
         2,
         "sensorctl: watch: --timeout wants whole seconds from 1, not 'soon'\n"},
        {true, {"watch", "bogus_key"}, 2, "sensorctl: watch: "},
        {true,
         {"watch", "brightness", "zoom_in"},
         1,
         "sensorctl: watch: KEY_ZOOM_IN is not in the scheme table: sensord's change stream does not carry it "
         "('sensorctl get' reads it)\n"},
        {false, {"watch", "brightness"}, 2, "sensorctl: watch: needs --connect: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> argv{SENSORCTL_BINARY};
        if (c.connect)
            argv.push_back("--connect=" + m_address);
        else
            argv.insert(argv.end(), {"--root", root()});
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CtlRun r(argv);
        EXPECT_EQ(c.status, r.finish(20000)) << r.err();
        EXPECT_TRUE(contains(r.err(), c.err)) << r.err();
        EXPECT_EQ("", r.out());
    }
    CtlRun local({SENSORCTL_BINARY, "--root", root(), "watch"});
    local.finish(20000);
    EXPECT_TRUE(contains(local.err(), "'sensorctl --connect watch' follows a running sensord")) << local.err();
}

// A server on loopback that hands out a token and then answers the change
// stream with its head alone: a daemon that hangs.
class StalledStream {
public:
    StalledStream() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(m_fd, 4) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_nPort = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~StalledStream() {
        m_bStop.store(true);
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) close(m_fd);
    }
    int port() const { return m_nPort; }

private:
    static bool readable(int fd, int ms) {
        struct pollfd p = {fd, POLLIN, 0};
        return poll(&p, 1, ms) > 0;
    }
    void serve() {
        while (!m_bStop.load()) {
            if (!readable(m_fd, 50)) continue;
            int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string request;
            char buf[4096];
            for (int i = 0; i < 100 && request.find("\r\n\r\n") == std::string::npos; ++i) {
                if (!readable(c, 50)) continue;
                ssize_t n = recv(c, buf, sizeof(buf), 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            std::string answer;
            if (request.compare(0, 17, "GET /api/session ") == 0) {
                std::string body = "{\"token\":\"t\",\"tokenHeader\":\"X-Sensord-Token\"}";
                answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body;
            } else {
                answer = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
            }
            send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            // The stream's connection stays open, silent, until the client
            // goes (at most 20 s).
            for (int i = 0; i < 400 && !m_bStop.load() && request.compare(0, 16, "GET /api/events ") == 0; ++i)
                if (readable(c, 50) && recv(c, buf, sizeof(buf), 0) <= 0) break;
            close(c);
        }
    }

    int m_fd = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

// A daemon whose stream stalls ends the watch within the bound on silence
// (its clock would come every second), said on standard error.
TEST(SensorctlWatchStall, StalledStreamEndsTheWatch) {
    Watchdog watchdog("the watch of a stalled stream", 60);
    StalledStream server;
    ASSERT_NE(0, server.port());
    std::string address = "127.0.0.1:" + std::to_string(server.port());
    CtlRun w({SENSORCTL_BINARY, "--connect=" + address, "watch"});
    long took = 0;
    EXPECT_EQ(1, w.finish(20000, &took)) << w.err();
    EXPECT_LT(took, 15000);
    EXPECT_EQ(std::string(kNote) + "every control on sensord at " + address +
                  " (Ctrl-C ends)\nsensorctl: watch: sensord at " + address +
                  " sent nothing for 5 s (its clock comes every second): the change stream stalled\n",
              w.err());
    EXPECT_EQ("", w.out());
}

}  // namespace

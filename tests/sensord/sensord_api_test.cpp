// sensord end to end: the daemon on an ephemeral port and a temporary
// device folder, driven over HTTP; the simulator's journal (--journal) and
// the scheme files are the evidence.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "SensorTestSupport.h"
#include "SensordProcess.h"

using nlohmann::json;

namespace {

// Paths as the device names them. readFile, writeFile and the daemon's own answers use this form,
// while direct std::filesystem calls need hostPath first to reach the temporary device folder.
const char kScheme0[] = "/mnt/mtd/code/config_file/sensor0.cfg";
const char kScheme2[] = "/mnt/mtd/code/config_file/sensor2.cfg";
const char kTokenHeader[] = "X-Sensord-Token";

// Status 0 means that no HTTP response arrived. Text keeps the raw body for failure messages and
// for answers that are not JSON, where body holds a discarded value instead of an object.
struct Answer {
    int status = 0;
    json body;
    std::string text;
};

class SensordApiTest : public SensordTest {
protected:
    // The client goes before the base class cleans up, so it does not outlive the daemon it talks
    // to.
    void TearDown() override {
        m_client.reset();
        SensordTest::TearDown();
    }

    // Can be called again after stopDaemon, for a restart on the same device folder. The ASSERT
    // macros need a void function and leave just this one, so a failed start is recorded but does
    // not by itself end the calling test.
    void startDaemon(const std::vector<std::string>& extra = {}, int uid = -1) {
        ASSERT_TRUE(launchDaemon(extra, uid));
        // The port is known once the daemon has been launched and can differ at the next launch,
        // so each start builds a new client.
        m_client.reset(new httplib::Client("127.0.0.1", m_daemon->port()));
        m_client->set_read_timeout(20, 0);
        Answer session = get("/api/session");
        ASSERT_EQ(200, session.status) << session.text;
        // A daemon started with --token hands none out. m_token then keeps its former value, which
        // is empty on a first start, and the test has to pass the header itself.
        if (session.body.contains("token")) m_token = session.body["token"];
    }

    // Stops the daemon with the signal; its exit status.
    int stopDaemon(int sig = SIGTERM) {
        // From here until the next startDaemon there is no client, so get and post must not be
        // called. m_daemon stays, and its stderrText can still be read after the stop.
        m_client.reset();
        int status = m_daemon->stop(sig);
        return status;
    }

    // Turns a failed transfer into status 0 and parses without exceptions: for an HTML or XML body
    // json::parse gives a discarded value, for which is_object() is false, and the test goes on to
    // compare the status.
    static Answer answer(const httplib::Result& r) {
        Answer a;
        if (!r) return a;
        a.status = r->status;
        a.text = r->body;
        a.body = json::parse(r->body, nullptr, false);
        return a;
    }

    httplib::Headers withToken(httplib::Headers h = {}) {
        h.emplace(kTokenHeader, m_token);
        return h;
    }

    Answer get(const std::string& path, const httplib::Headers& h = {}) {
        return answer(m_client->Get(path.c_str(), h));
    }

    // Sends exactly the headers it is given, so a case can leave the token out or send a wrong
    // one. The overload below adds the right token and is the one for requests meant to pass.
    Answer post(const std::string& path, const std::string& body, httplib::Headers h,
                const char* type = "application/json") {
        return answer(m_client->Post(path.c_str(), h, body, type));
    }
    Answer post(const std::string& path, const json& body = json::object()) {
        return post(path, body.dump(), withToken());
    }

    // The status of a request whose answer may be an endless stream: only
    // the head is read.
    int streamStatus(const std::string& path, const httplib::Headers& h = {}) {
        // Returning false from the response handler makes httplib cancel the transfer, so the
        // Result reports an error even for a 200. The status is therefore caught in the handler;
        // it stays 0 if no head arrives.
        int status = 0;
        m_client->Get(
            path.c_str(), h,
            [&](const httplib::Response& r) {
                status = r.status;
                return false;
            },
            [](const char*, size_t) { return false; });
        return status;
    }

    // The current table as the API lists it, in table order.
    std::vector<KeyVal> listedTable() {
        // The order matters to the flush test, which turns this list into bytes and compares them
        // with the scheme file.
        Answer params = get("/api/params");
        std::vector<KeyVal> table;
        for (const json& p : params.body["params"]) table.push_back(KeyVal{p["key"], p["value"]});
        return table;
    }

    // Rewrites the first five records of a scheme file: enable flag, start hour, start minute, end
    // hour, end minute. {1, 8, 0, 18, 0} gives an enabled window from 08:00 to 18:00. The file
    // must exist already, so a daemon has to have run once, and the change is made while it is
    // stopped.
    void setWindow(const char* file, const int values[5]) {
        std::vector<KeyVal> table = bytesToTable(readFile(file));
        ASSERT_GE(table.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            // The records are found by position, so their keys are checked first. A mismatch
            // returns before writeFile, which leaves the file as it was.
            ASSERT_EQ(KEY_SCHEME_ENABLE + i, table[i].key);
            table[i].value = values[i];
        }
        writeFile(file, tableBytes(table));
    }

    // Asks the daemon anew on each call, so the result is its present state. A key that is not
    // listed gives a null value; indexing that yields null again, and the caller's comparison
    // fails instead of throwing.
    json param(u32 key) {
        Answer params = get("/api/params");
        for (const json& p : params.body["params"])
            if (p["key"] == key) return p;
        return json();
    }

    // Null while no daemon is running: set by startDaemon, cleared by stopDaemon and TearDown.
    std::unique_ptr<httplib::Client> m_client;
    std::string m_token;
};

// Every request of the table is answered with its status and a one-line
// reason; the refused ones send nothing to the image-algorithm library and
// write nothing.
TEST_F(SensordApiTest, RequestsGetTheirStatusAndRefusalsChangeNothing) {
    startDaemon();
    const std::string port = std::to_string(m_daemon->port());
    struct Case {
        const char* what;
        const char* path;
        std::string body;
        int token;  // 0 none, 1 right, 2 wrong
        std::string host;
        std::string origin;
        const char* type;
        int status;
        std::string reason;   // part of the one-line reason, "" for none
        const char* applied;  // journal text the request must add, or null: nothing set
    };
    const std::string big(70 * 1024, ' ');
    const Case cases[] = {
        {"a value", "/api/params", R"({"values":{"34":60}})", 1, "", "", "application/json", 200, "",
         "ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 60) = 0"},
        {"two values", "/api/params", R"({"values":{"2337":40,"2353":45}})", 1, "", "", "application/json", 200, "",
         "KEY_CONTRAST, set, 45"},
        {"no token", "/api/params", R"({"values":{"34":61}})", 0, "", "", "application/json", 403,
         "missing or wrong X-Sensord-Token header", nullptr},
        {"wrong token", "/api/params", R"({"values":{"34":61}})", 2, "", "", "application/json", 403,
         "missing or wrong X-Sensord-Token header", nullptr},
        {"rebinding host", "/api/params", R"({"values":{"34":61}})", 1, "camera.example:" + port, "",
         "application/json", 403, "Host header 'camera.example:" + port + "' does not name this server", nullptr},
        {"other port", "/api/params", R"({"values":{"34":61}})", 1, "127.0.0.1:1", "", "application/json", 403,
         "does not name this server", nullptr},
        {"foreign origin", "/api/params", R"({"values":{"34":61}})", 1, "", "http://evil.example", "application/json",
         403, "requests from other origins are refused", nullptr},
        {"form body", "/api/params", "values=61", 1, "", "", "application/x-www-form-urlencoded", 415,
         "the body must be application/json", nullptr},
        {"malformed JSON", "/api/params", R"({"values":{"34":61})", 1, "", "", "application/json", 400,
         "malformed JSON", nullptr},
        {"not an object", "/api/params", "[61]", 1, "", "", "application/json", 400, "must be a JSON object", nullptr},
        {"unknown field", "/api/params", R"({"values":{"34":61},"cache":false})", 1, "", "", "application/json", 400,
         "unknown field 'cache'", nullptr},
        {"force not a boolean", "/api/params", R"({"values":{"34":101},"force":1})", 1, "", "", "application/json", 400,
         "'force' must be true or false", nullptr},
        {"no values", "/api/params", R"({"values":{}})", 1, "", "", "application/json", 400, "'values' must be",
         nullptr},
        {"unknown key", "/api/params", R"({"values":{"99999":1}})", 1, "", "", "application/json", 422,
         "unknown parameter '99999'", nullptr},
        {"key by name", "/api/params", R"({"values":{"brightness":61}})", 1, "", "", "application/json", 422,
         "unknown parameter 'brightness'", nullptr},
        {"text value", "/api/params", R"({"values":{"34":"61"}})", 1, "", "", "application/json", 400,
         "the value of 34 must be an integer", nullptr},
        {"fraction", "/api/params", R"({"values":{"34":61.5}})", 1, "", "", "application/json", 400,
         "must be an integer", nullptr},
        {"boolean", "/api/params", R"({"values":{"34":true}})", 1, "", "", "application/json", 400,
         "must be an integer", nullptr},
        {"above the range", "/api/params", R"({"values":{"34":101}})", 1, "", "", "application/json", 422,
         "Brightness: 101 is not allowed (0 to 100)", nullptr},
        {"not a choice", "/api/params", R"({"values":{"16":7}})", 1, "", "", "application/json", 422,
         "Exposure mode: 7 is not allowed", nullptr},
        {"beyond 32 bits", "/api/params", R"({"values":{"34":4294967356}})", 1, "", "", "application/json", 422,
         "does not fit 32 bits", nullptr},
        {"one bad of two", "/api/params", R"({"values":{"2321":62,"34":-1}})", 1, "", "", "application/json", 422,
         "Brightness: -1 is not allowed", nullptr},
        {"body above 64 KiB", "/api/params", big, 1, "", "", "application/json", 413, "larger than 64 KiB", nullptr},
        {"scheme out of range", "/api/scheme", R"({"scheme":5})", 1, "", "", "application/json", 422,
         "scheme 5 is not 0 to 4", nullptr},
        {"scheme as text", "/api/scheme", R"({"scheme":"1"})", 1, "", "", "application/json", 400,
         "'scheme' must be an integer", nullptr},
        {"mode 2", "/api/mode", R"({"mode":2})", 1, "", "", "application/json", 422,
         "mode must be 0 (manual) or 1 (automatic)", nullptr},
        {"unknown lens step", "/api/lens", R"({"step":"warp"})", 1, "", "", "application/json", 422,
         "unknown lens step", nullptr},
        {"lens step", "/api/lens", R"({"step":"zoom-in"})", 1, "", "", "application/json", 200, "",
         "ia_ioctrl(0x621 KEY_ZOOM_IN, set, 1) = 0"},
        {"deep nesting", "/api/params", std::string(20000, '[') + std::string(20000, ']'), 1, "", "",
         "application/json", 400, "the body must be a JSON object", nullptr},
        {"unclosed nesting", "/api/params", std::string(60000, '['), 1, "", "", "application/json", 400,
         "malformed JSON", nullptr},
        {"restore unknown key", "/api/restore", R"({"key":99999})", 1, "", "", "application/json", 422,
         "unknown parameter '99999'", nullptr},
        {"zoom and focus at once", "/api/lens", R"({"zoom":16384,"focus":10})", 1, "", "", "application/json", 400,
         "one of 'step', 'zoom' or 'focus'", nullptr},
        {"negative focus", "/api/lens", R"({"focus":-1})", 1, "", "", "application/json", 422,
         "focus position must be 0 or more", nullptr},
        {"zoom below 32 bits", "/api/lens", R"({"zoom":-2147483649})", 1, "", "", "application/json", 422,
         "the position does not fit 32 bits", nullptr},
        {"focus far below 32 bits", "/api/lens", R"({"focus":-4294967196})", 1, "", "", "application/json", 422,
         "the position does not fit 32 bits", nullptr},
        {"zoom above 32 bits", "/api/lens", R"({"zoom":2147483648})", 1, "", "", "application/json", 422,
         "'zoom' is too large", nullptr},
        {"flush without token", "/api/flush", "{}", 0, "", "", "application/json", 403, "X-Sensord-Token", nullptr},
        {"reset without token", "/api/reset", "{}", 0, "", "", "application/json", 403, "X-Sensord-Token", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fileBefore = readFile(kScheme0);
        const size_t journalBefore = journalSize();
        httplib::Headers h;
        if (c.token == 1) h.emplace(kTokenHeader, m_token);
        if (c.token == 2) h.emplace(kTokenHeader, std::string(m_token.size(), 'x'));
        if (!c.host.empty()) h.emplace("Host", c.host);
        if (!c.origin.empty()) h.emplace("Origin", c.origin);
        Answer a = post(c.path, c.body, h, c.type);
        EXPECT_EQ(c.status, a.status) << a.text;
        if (!c.reason.empty()) {
            ASSERT_TRUE(a.body.is_object() && a.body.contains("error")) << a.text;
            std::string reason = a.body["error"];
            EXPECT_NE(std::string::npos, reason.find(c.reason)) << reason;
            EXPECT_EQ(std::string::npos, reason.find('\n')) << reason;
        }
        if (c.applied != nullptr) {
            EXPECT_EQ(1u, journalSince(journalBefore, c.applied).size()) << c.applied;
        } else {
            EXPECT_TRUE(journalSince(journalBefore, ", set,").empty()) << journalSince(journalBefore, ", set,")[0];
        }
        EXPECT_EQ(fileBefore, readFile(kScheme0));
    }
    // The daemon is still up and answers.
    EXPECT_EQ(200, get("/api/status").status);
    EXPECT_EQ(60, param(KEY_BRIGHTNESS)["value"]);
}

// The bound on bodies holds for what a body unpacks to: a compressed
// body is refused before it is read (64 KiB of gzip unpack to 64 MiB).
TEST_F(SensordApiTest, CompressedBodiesAreRefused) {
    startDaemon();
    // The JSON is valid and its value in range, so the compression is what gets it refused. The
    // blanks bring it above 1 MiB unpacked, yet the answer is 415 and not the 413 of an oversized
    // body.
    const std::string body = R"({"values":{"34":61}})" + std::string(1024 * 1024, ' ');
    const size_t journalBefore = journalSize();
    // The switch stays on in the client until it is turned off, so it is cleared right after the
    // one request.
    m_client->set_compress(true);
    Answer a = post("/api/params", body, withToken());
    m_client->set_compress(false);
    EXPECT_EQ(415, a.status) << a.text;
    EXPECT_EQ("compressed bodies are not accepted", a.body.value("error", "")) << a.text;
    EXPECT_TRUE(journalSince(journalBefore, ", set,").empty());
    // 50 is the brightness of a fresh device folder; the other tests rely on it as well.
    EXPECT_EQ(50, param(KEY_BRIGHTNESS)["value"]);
}

// The connections all go to the same address and just the Host header changes, as it would when a
// foreign name resolves to this machine.
TEST_F(SensordApiTest, ReadsNeedAHostOfThisServer) {
    startDaemon();
    EXPECT_EQ(200, get("/api/status").status);
    EXPECT_EQ(200, get("/").status);
    EXPECT_EQ(403, get("/api/status", {{"Host", "rebind.example:" + std::to_string(m_daemon->port())}}).status);
    EXPECT_EQ(403, get("/", {{"Host", "rebind.example:" + std::to_string(m_daemon->port())}}).status);
    EXPECT_EQ(200, get("/api/status", {{"Host", "localhost:" + std::to_string(m_daemon->port())}}).status);
    // A name that merely starts like a loopback address can be pointed
    // here by its DNS server: it gets neither the token nor the page.
    for (const char* name : {"127.rebind.example", "127.0.0.1.rebind.example"}) {
        httplib::Headers h{{"Host", std::string(name) + ":" + std::to_string(m_daemon->port())}};
        EXPECT_EQ(403, get("/api/session", h).status) << name;
        EXPECT_EQ(403, get("/", h).status) << name;
    }
    // A literal loopback address is accepted even though it is not the one the client connected
    // to; what counts is that it is a numeric address and not a name.
    EXPECT_EQ(200, get("/api/status", {{"Host", "127.0.0.2:" + std::to_string(m_daemon->port())}}).status);
    Answer missing = get("/no-such-page");
    EXPECT_EQ(404, missing.status);
    // Only the methods served are answered.
    EXPECT_EQ(404, answer(m_client->Delete("/api/params", withToken())).status);
}

// Store writes exactly the current table: the old file with the changed
// record only.
TEST_F(SensordApiTest, FlushStoresTheCurrentTableByteForByte) {
    startDaemon();
    const std::string before = readFile(kScheme0);
    // nlohmann turns a brace list of pairs that start with a string into an object, so this body
    // is {"values":{"34":60}}.
    ASSERT_EQ(200, post("/api/params", json{{"values", {{"34", 60}}}}).status);
    EXPECT_EQ(before, readFile(kScheme0)) << "a set alone must not reach the file";
    EXPECT_EQ(json({"unsaved"}), param(KEY_BRIGHTNESS)["flags"]);

    Answer flushed = post("/api/flush");
    ASSERT_EQ(200, flushed.status) << flushed.text;
    EXPECT_EQ(kScheme0, flushed.body["file"]);
    std::vector<KeyVal> expected = bytesToTable(before);
    for (KeyVal& kv : expected)
        if (kv.key == KEY_BRIGHTNESS) kv.value = 60;
    // Two checks on the same file: against the old bytes with one value exchanged, which shows
    // that nothing else moved, and against the table the API lists, which also ties the listed
    // order to the stored one.
    EXPECT_EQ(tableBytes(expected), readFile(kScheme0));
    EXPECT_EQ(tableBytes(listedTable()), readFile(kScheme0));
    EXPECT_EQ(json::array(), param(KEY_BRIGHTNESS)["flags"]);
}

TEST_F(SensordApiTest, FlushRefusesAWindowAcrossMidnightAndWritesNothing) {
    startDaemon();
    const std::string before = readFile(kScheme0);
    // Hours 23 and 1 make a window that runs past midnight. The set itself is accepted with 200;
    // the window is judged at the flush.
    ASSERT_EQ(200, post("/api/params", json{{"values", {{"8001", 23}, {"8003", 1}}}}).status);
    Answer refused = post("/api/flush");
    EXPECT_EQ(422, refused.status);
    EXPECT_NE(std::string::npos, refused.body["error"].get<std::string>().find("(507)")) << refused.text;
    EXPECT_EQ(before, readFile(kScheme0));
}

// The platform reads the machine information and the module configuration
// of the device folder, not of this machine: module 3 is the sample's
// module for its hardware model.
TEST_F(SensordApiTest, ModuleComesFromTheDeviceFolder) {
    startDaemon();
    EXPECT_EQ(3, get("/api/status").body["sensorType"]);
    EXPECT_EQ(std::string::npos, m_daemon->stderrText().find("lists no module")) << m_daemon->stderrText();
}

TEST_F(SensordApiTest, SchemeModeUndoAndReset) {
    startDaemon();
    EXPECT_EQ(1, get("/api/status").body["mode"]);
    // From mode 1, automatic, to 0, manual, before the test picks schemes by hand.
    ASSERT_EQ(200, post("/api/mode", json{{"mode", 0}}).status);
    EXPECT_EQ(0, get("/api/status").body["mode"]);

    // The factory table has no file: Store and Undo say so.
    ASSERT_EQ(200, post("/api/scheme", json{{"scheme", 4}}).status);
    EXPECT_EQ(true, get("/api/status").body["factory"]);
    Answer flush = post("/api/flush");
    EXPECT_EQ(409, flush.status);
    EXPECT_EQ(409, post("/api/restore-last").status);
    // Back to scheme 0, which has a file, because the undo and the reset below need a stored table
    // to return to.
    ASSERT_EQ(200, post("/api/scheme", json{{"scheme", 0}}).status);
    EXPECT_EQ(0, get("/api/status").body["scheme"]);

    // Undo brings the stored value back and sends it.
    ASSERT_EQ(200, post("/api/params", json{{"values", {{"34", 70}}}}).status);
    // Taken after the set of 70, so the one match for 50 below can come only from the undo.
    size_t mark = journalSize();
    ASSERT_EQ(200, post("/api/restore-last").status);
    EXPECT_EQ(50, param(KEY_BRIGHTNESS)["value"]);
    EXPECT_EQ(1u, journalSince(mark, "KEY_BRIGHTNESS, set, 50").size());

    // Reset returns a stored change to the factory value, in the file too.
    ASSERT_EQ(200, post("/api/params", json{{"values", {{"34", 80}}}}).status);
    // The 80 has to be in the file before the reset. Without this flush the file would still hold
    // 50, and the check after the reset would prove nothing.
    ASSERT_EQ(200, post("/api/flush").status);
    ASSERT_EQ(200, post("/api/reset").status);
    EXPECT_EQ(50, param(KEY_BRIGHTNESS)["value"]);
    for (const KeyVal& kv : bytesToTable(readFile(kScheme0)))
        if (kv.key == KEY_BRIGHTNESS) {
            EXPECT_EQ(50, kv.value);
        }
}

TEST_F(SensordApiTest, ResetOnAFolderThatCannotBeWrittenFails) {
    // Root writes anywhere: the daemon runs as an unprivileged user here.
    const int uid = geteuid() == 0 ? 65534 : -1;
    if (uid >= 0) {
        SensordProcess probe;
        int status = probe.runToEnd({"--help"}, uid);
        if (status != 0)
            GTEST_SKIP() << "the unprivileged user cannot run the built program from here (" << status << ")";
    }
    startDaemon();
    ASSERT_EQ(200, post("/api/params", json{{"values", {{"34", 80}}}}).status);
    ASSERT_EQ(200, post("/api/flush").status);
    stopDaemon();
    const std::string folder = hostPath("/mnt/mtd/code/config_file");
    if (uid >= 0) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root()))
            if (entry.path().string().rfind(folder, 0) != 0 && chown(entry.path().c_str(), uid, uid) != 0)
                FAIL() << "chown " << entry.path();
        ASSERT_EQ(0, chown(root().c_str(), uid, uid));
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::permissions(entry.path(), std::filesystem::perms(0444));
    std::filesystem::permissions(folder, std::filesystem::perms(0555));
    const std::string stored = readFile(kScheme0);

    startDaemon({}, uid);
    // A flush that cannot write names the file, not a window.
    ASSERT_EQ(200, post("/api/params", json{{"values", {{"34", 81}}}}).status);
    Answer flush = post("/api/flush");
    EXPECT_EQ(500, flush.status) << flush.text;
    // The file and the system's reason, as the reset gives them.
    EXPECT_EQ("scheme 0: its file " + hostPath(kScheme0) +
                  " could not be written: Permission denied (-1); nothing "
                  "stored",
              flush.body.value("error", ""))
        << flush.text;
    ASSERT_EQ(200, post("/api/restore-last").status);
    Answer reset = post("/api/reset");
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    EXPECT_EQ(500, reset.status) << reset.text;
    EXPECT_EQ(0u, reset.body.value("error", "")
                      .find("the reset failed: scheme 0's file " + hostPath(kScheme0) +
                            " was not replaced: Permission denied; check that the device "
                            "folder can be written\n"))
        << reset.text;
    EXPECT_EQ(stored, readFile(kScheme0));
    EXPECT_EQ(80, param(KEY_BRIGHTNESS)["value"]);
}

// What the page needs to be honest: the scheme that the sensor thread
// picks, the unsaved changes of every scheme, a value that reached the
// library on the factory table, which keeps its default.
TEST_F(SensordApiTest, StatusAndSetsSayWhereValuesAreHeld) {
    startDaemon();
    json status = get("/api/status").body;
    EXPECT_EQ(1, status["mode"]);
    EXPECT_EQ(0, status["threadScheme"]);
    EXPECT_EQ(json::array({0, 0, 0, 0}), status["unsavedPerScheme"]);

    ASSERT_EQ(200, post("/api/mode", json{{"mode", 0}}).status);
    ASSERT_EQ(200, post("/api/scheme", json{{"scheme", 2}}).status);
    ASSERT_EQ(200, post("/api/params", json{{"values", {{"34", 70}}}}).status);
    ASSERT_EQ(200, post("/api/scheme", json{{"scheme", 0}}).status);
    status = get("/api/status").body;
    EXPECT_EQ(json::array({0, 0, 1, 0}), status["unsavedPerScheme"]);
    EXPECT_EQ(1, status["unsavedOtherSchemes"]);

    ASSERT_EQ(200, post("/api/scheme", json{{"scheme", 4}}).status);
    size_t mark = journalSize();
    Answer set = post("/api/params", json{{"values", {{"34", 20}}}});
    ASSERT_EQ(200, set.status) << set.text;
    EXPECT_EQ(1u, journalSince(mark, "KEY_BRIGHTNESS, set, 20) = 0").size());
    EXPECT_EQ(20, set.body["values"]["34"]);
    EXPECT_EQ(json({{"held", 20}, {"inTable", false}, {"alreadyApplied", false}, {"sent", true}, {"factoryValue", 50}}),
              set.body["applied"]["34"]);
}

// The picture is drawn from the simulated library's values, not the
// table's: a set that reaches the library changes both.
TEST_F(SensordApiTest, PictureComesFromWhatTheLibraryReceived) {
    startDaemon();
    httplib::Result first = m_client->Get("/api/picture");
    ASSERT_TRUE(first);
    EXPECT_EQ(200, first->status);
    EXPECT_EQ("image/png", first->get_header_value("Content-Type"));
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), first->body.substr(0, 8));
    EXPECT_EQ(50, get("/api/scene").body["brightness"]);
    ASSERT_EQ(200, post("/api/params", json{{"values", {{"34", 80}, {"2384", 3}}}}).status);
    json scene = get("/api/scene").body;
    EXPECT_EQ(80, scene["brightness"]);
    EXPECT_EQ(3, scene["mirror"]);
    httplib::Result second = m_client->Get("/api/picture");
    ASSERT_TRUE(second);
    EXPECT_NE(first->body, second->body);
}

TEST_F(SensordApiTest, ServesTheDynamicStyleAndLens) {
    startDaemon();
    httplib::Result style = m_client->Get("/api/style");
    ASSERT_TRUE(style);
    EXPECT_EQ(200, style->status);
    EXPECT_EQ(0u, style->get_header_value("Content-Type").find("application/xml"));
    EXPECT_NE(std::string::npos, style->body.find("<tab key=\"image\""));
    Answer lens = post("/api/lens", json{{"step", "zoom-in"}});
    ASSERT_EQ(200, lens.status);
    EXPECT_EQ(16384 + 256, lens.body["zoom"]["position"]);
    EXPECT_EQ(1032, lens.body["zoom"]["ratio"]);
    lens = post("/api/lens", json{{"step", "focus-near"}});
    ASSERT_EQ(200, lens.status);
    EXPECT_EQ(1, lens.body["focusMode"]) << "a focus step reads back the focus mode it set";
    lens = post("/api/lens", json{{"focus", 4000}});
    ASSERT_EQ(200, lens.status) << lens.text;
    EXPECT_EQ(4000, lens.body["focus"]);
    EXPECT_EQ(200, get("/api/lens").status);
}

// One value as the controller's get reads it: the table's, or for a key
// the table does not hold, the image-algorithm library's answer.
TEST_F(SensordApiTest, ReadsOneValueFromTheTableOrTheLibrary) {
    startDaemon();
    ASSERT_EQ(200, post("/api/params", json{{"values", {{"34", 64}}}}).status);
    EXPECT_EQ(json({{"key", 34}, {"value", 64}, {"inTable", true}, {"notApplied", false}}), get("/api/params/34").body);
    size_t mark = journalSize();
    Answer outside = get("/api/params/1539");  // the one-shot focus, no table entry
    EXPECT_EQ(200, outside.status) << outside.text;
    EXPECT_EQ(false, outside.body["inTable"]);
    EXPECT_EQ(1u, journalSince(mark, "ia_ioctrl(0x603 KEY_AUTO_FOCUS_ONCE, get").size());
    EXPECT_TRUE(journalSince(mark, ", set,").empty());
    EXPECT_EQ(404, get("/api/params/12345678901").status);
    EXPECT_EQ(404, get("/api/params/brightness").status);
    EXPECT_EQ(403, get("/api/params/34", {{"Host", "camera.example:" + std::to_string(m_daemon->port())}}).status);
}

// Restore sends a key's value from the scheme table again (after the
// image-algorithm library lost it); the table stays as it is.
TEST_F(SensordApiTest, RestoreSendsTheTablesValueAgain) {
    startDaemon();
    ASSERT_EQ(200, post("/api/params", json{{"values", {{"34", 75}}}}).status);
    // Marked after the set, because the set writes the same journal line and the count would
    // otherwise be 2.
    size_t mark = journalSize();
    Answer restored = post("/api/restore", json{{"key", 34}});
    ASSERT_EQ(200, restored.status) << restored.text;
    EXPECT_EQ(75, restored.body["values"]["34"]);
    EXPECT_EQ(1u, journalSince(mark, "ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 75) = 0").size());
}

// A reader of the event stream until the wanted event arrives or the
// deadline passes.
std::string readEvents(int port, const std::string& since, const std::string& wanted, int timeoutMs,
                       const httplib::Headers& headers = {}) {
    // A client of its own, so that stopping it or changing its timeout leaves the fixture's client
    // alone.
    httplib::Client client("127.0.0.1", port);
    // One second more than the deadline, 21 s for 20000 ms, so on a silent stream the watchdog
    // acts before the read timeout does.
    client.set_read_timeout(timeoutMs / 1000 + 1, 0);
    std::string text;
    std::atomic<bool> done(false);
    // The receiver below runs only when data arrives, so it cannot notice the deadline on a quiet
    // stream. This thread does so from outside: stop() breaks the blocked request off.
    std::thread watchdog([&] {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        client.stop();
    });
    // The search covers the whole text so far, because an event can be split between two chunks.
    // Returning false ends the request.
    client.Get(("/api/events?since=" + since).c_str(), headers, [&](const char* data, size_t n) {
        text.append(data, n);
        return text.find(wanted) == std::string::npos;
    });
    // Must come before the join, or the join would wait out the rest of the deadline even though
    // the event has arrived. The text is returned in either case, so callers look for the event
    // again.
    done.store(true);
    watchdog.join();
    return text;
}

TEST_F(SensordApiTest, EventStreamCarriesValuesSetByAnyone) {
    startDaemon();
    // The event number is taken before the set. The stream is opened after it and still has to
    // deliver what happened in between.
    std::string since = std::to_string(get("/api/status").body["eventId"].get<unsigned long long>());
    ASSERT_EQ(200, post("/api/params", json{{"values", {{"34", 64}}}}).status);
    // Reading ends with the chunk that brings the value, so the unsaved event checked below has to
    // be in the text by then.
    std::string events = readEvents(m_daemon->port(), since, "\"34\":64", 20000);
    EXPECT_NE(std::string::npos, events.find("event: values\ndata: {\"scheme\":0,\"values\":{\"34\":64}}")) << events;
    EXPECT_NE(std::string::npos, events.find("event: unsaved\ndata: {\"keys\":[34],\"scheme\":0}")) << events;
}

// What the library holds apart from the table: an iris step puts the
// pipeline in iris priority while the table keeps Auto; another client's
// restore brings it back, and the stream says so both times.
TEST_F(SensordApiTest, PipelineValuesAndTheirEventsFollowTheLibrary) {
    startDaemon();
    json start = get("/api/pipeline").body["values"];
    EXPECT_EQ(8u, start.size()) << start.dump();
    EXPECT_EQ(0, start["16"]);
    EXPECT_EQ(50, start["34"]);
    std::string since = std::to_string(get("/api/status").body["eventId"].get<unsigned long long>());
    ASSERT_EQ(200, post("/api/lens", json{{"step", "iris-up"}}).status);
    EXPECT_EQ(3, get("/api/pipeline").body["values"]["16"]);
    EXPECT_EQ(0, get("/api/params/16").body["value"]);
    std::string events = readEvents(m_daemon->port(), since, "event: pipeline", 20000);
    EXPECT_NE(std::string::npos, events.find("event: pipeline\ndata: {\"values\":{\"16\":3}}")) << events;
    since = std::to_string(get("/api/status").body["eventId"].get<unsigned long long>());
    ASSERT_EQ(200, post("/api/restore", json{{"key", 16}}).status);
    EXPECT_EQ(0, get("/api/pipeline").body["values"]["16"]);
    events = readEvents(m_daemon->port(), since, "event: pipeline", 20000);
    EXPECT_NE(std::string::npos, events.find("event: pipeline\ndata: {\"values\":{\"16\":0}}")) << events;
}

// Each control's default is what Restore defaults gives the current
// scheme: scheme 0 enabled, though the style's value is 0.
TEST_F(SensordApiTest, ParamsGiveTheDefaultOfTheCurrentScheme) {
    startDaemon();
    for (int scheme : {0, 1}) {
        SCOPED_TRACE("scheme " + std::to_string(scheme));
        ASSERT_EQ(200, post("/api/mode", json{{"mode", 0}}).status);
        ASSERT_EQ(200, post("/api/scheme", json{{"scheme", scheme}}).status);
        json params = get("/api/params").body["params"];
        int checked = 0;
        for (const json& p : params) {
            int expected = p["key"] == 8000 ? (scheme == 0 ? 1 : 0) : p["default"].get<int>();
            EXPECT_EQ(expected, p["schemeDefault"]) << p.dump();
            ++checked;
        }
        EXPECT_GT(checked, 50);
    }
}

// Scheme 2 with the window 08:00-18:00: on the virtual clock the sensor
// thread switches to it at 08:00 and back at 18:00, when night falls.
TEST_F(SensordApiTest, EventStreamDeliversSwitchesOnTheVirtualClock) {
    // Scheme files as a first run leaves them, scheme 2 given its window.
    startDaemon();
    // The daemon has to be down while setWindow edits the files; the next start then reads the new
    // windows.
    ASSERT_EQ(0, stopDaemon());
    // Scheme 0 is the fallback outside every window, its own window off
    // (the first enabled window that holds the time wins).
    const int off[5] = {0, 0, 0, 24, 0}, window[5] = {1, 8, 0, 18, 0};
    setWindow(kScheme0, off);
    setWindow(kScheme2, window);

    // At speed 60 a virtual minute lasts a second, so 08:00 comes about one second after the
    // start, well inside the 30 s deadline.
    startDaemon({"--time", "07:59", "--speed", "60"});
    EXPECT_EQ(0, get("/api/status").body["scheme"]);
    // Reading from event 0 also delivers a switch that happened before this reader connected.
    std::string morning =
        readEvents(m_daemon->port(), "0", "event: scheme\ndata: {\"previous\":0,\"scheme\":2}", 30000);
    EXPECT_NE(std::string::npos, morning.find("event: scheme\ndata: {\"previous\":0,\"scheme\":2}")) << morning;
    ASSERT_EQ(0, stopDaemon());

    startDaemon({"--time", "17:59", "--speed", "60"});
    // 17:59 lies inside the window, so the daemon starts in scheme 2 without waiting for a switch.
    EXPECT_EQ(2, get("/api/status").body["scheme"]);
    EXPECT_EQ(0, get("/api/status").body["dayNight"]);
    // The switch and nightfall come at the same minute, in either order.
    std::string evening =
        readEvents(m_daemon->port(), "0", "event: scheme\ndata: {\"previous\":2,\"scheme\":0}", 30000);
    EXPECT_NE(std::string::npos, evening.find("event: scheme\ndata: {\"previous\":2,\"scheme\":0}")) << evening;
    // A second read from the beginning, because the first one may have ended at the scheme event
    // before nightfall was sent.
    std::string night = readEvents(m_daemon->port(), "0", "event: daynight\ndata: {\"state\":1}", 30000);
    EXPECT_NE(std::string::npos, night.find("event: daynight\ndata: {\"state\":1}")) << night;
    EXPECT_EQ(1, get("/api/status").body["dayNight"]);
}

// With day/night in automatic mode the night-from time decides: at 19:00
// under 18:00-06:00 it is night, and moving the start to 20:00 makes it
// day. The page must not mark the item as having no effect.
TEST_F(SensordApiTest, NightFromTimeActsInAutomaticDayNight) {
    startDaemon({"--time", "19:00"});
    json item = param(KEY_DTN_H);
    ASSERT_TRUE(item.is_object());
    EXPECT_EQ(18, item["value"]);
    EXPECT_FALSE(item.contains("inactive")) << item.dump();
    EXPECT_EQ(0, param(KEY_DN_MODE)["value"]) << "automatic day/night";
    auto nightNow = [&](int want) {
        for (int i = 0; i < 100; ++i) {
            if (get("/api/status").body["dayNight"] == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    EXPECT_TRUE(nightNow(1));
    Answer set = post("/api/params", json{{"values", {{std::to_string(KEY_DTN_H), 20}}}});
    ASSERT_EQ(200, set.status) << set.text;
    EXPECT_TRUE(nightNow(0)) << "night from 20:00: day at 19:00";
}

// Nobody asking: the daemon sends nothing to the image-algorithm library
// (the day/night state is asked for when something may have moved it,
// not on every look).
TEST_F(SensordApiTest, IdleDaemonCallsNothing) {
    startDaemon();
    ASSERT_EQ(200, get("/api/status").status);
    // The monitor's first pass gives the simulated sensor its light.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Counted after the settling time, so the calls of the start and of the first pass are left
    // out.
    const size_t before = journalSize();
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    std::vector<std::string> calls = journalSince(before, "ia_ioctrl");
    EXPECT_TRUE(calls.empty()) << calls.size() << " calls, the first: " << calls[0];
}

TEST_F(SensordApiTest, StopSaysWhatWasNotFlushedAndWritesNothing) {
    startDaemon();
    ASSERT_EQ(200, post("/api/params", json{{"values", {{"34", 70}}}}).status);
    // Read after the set and before the stop, so the comparison at the end covers what the daemon
    // writes while stopping.
    const std::string before = readFile(kScheme0);
    EXPECT_EQ(0, stopDaemon(SIGINT));
    std::string err = m_daemon->stderrText();
    EXPECT_NE(std::string::npos, err.find("sensord: stopping on SIGINT")) << err;
    EXPECT_NE(std::string::npos, err.find("sensord: not flushed, lost now: 1 value(s)\n"
                                          "sensord:   scheme 0: Brightness (34) = 70, stored 50\n"))
        << err;
    EXPECT_EQ(before, readFile(kScheme0));
}

TEST_F(SensordApiTest, StopAfterStoreHasNothingToReport) {
    startDaemon();
    ASSERT_EQ(200, post("/api/params", json{{"values", {{"34", 70}}}}).status);
    ASSERT_EQ(200, post("/api/flush").status);
    EXPECT_EQ(0, stopDaemon(SIGTERM));
    // The counterpart of the test above: the same change, but flushed, so the report has no lost
    // value to list.
    EXPECT_NE(std::string::npos, m_daemon->stderrText().find("sensord: every scheme is stored; nothing lost"));
}

// A token given on the command line is never handed out and guards reads.
TEST_F(SensordApiTest, GivenTokenGuardsReadsToo) {
    const std::string token = "a-long-secret-token-0123";
    // Since no token is handed out, m_token stays empty. A plain get sends no header, and the
    // requests meant to pass carry the token explicitly.
    startDaemon({"--token", token});
    EXPECT_FALSE(get("/api/session").body.contains("token"));
    EXPECT_EQ(true, get("/api/session").body["tokenRequired"]);
    EXPECT_EQ(403, get("/api/status").status);
    // Asked through streamStatus, because an accepted event stream does not end and get would wait
    // for its body.
    EXPECT_EQ(403, streamStatus("/api/events"));
    EXPECT_EQ(200, streamStatus("/api/events", {{kTokenHeader, token}}));
    EXPECT_EQ(200, get("/api/status", {{kTokenHeader, token}}).status);
    EXPECT_EQ(200, get("/").status) << "the page itself holds no secret";
}

// A second daemon on the port of a running one must not share it: the
// kernel would hand each connection to either of them.
// A folder without a device tree is refused before the daemon serves,
// naming what it lacks, and nothing is written into it; --create makes
// one in an empty folder.
TEST_F(SensordApiTest, FolderWithoutADeviceTreeIsRefused) {
    namespace fs = std::filesystem;
    const std::string empty = root() + "/empty";
    ASSERT_TRUE(fs::create_directories(empty));
    auto isEmptyDir = [](const std::string& folder) { return fs::is_empty(folder); };
    SensordProcess refused;
    EXPECT_EQ(1, refused.runToEnd({"-q", "--root", empty, "--listen", "127.0.0.1:0"}));
    EXPECT_NE(std::string::npos,
              refused.stderrText().find(
                  "sensord: --root: '" + empty +
                  "' holds no device tree: /hd1/moduleConfig/moduleConfig.xml and "
                  "/mnt/mtd/code/factory_setting/machineinfo.ini are missing; nothing was written (--create makes a "
                  "device tree there from the sample device tree)"))
        << refused.stderrText();
    EXPECT_TRUE(isEmptyDir(empty)) << "nothing written";

    SensordProcess made;
    ASSERT_TRUE(made.start({"-q", "--root", empty, "--create", "--listen", "127.0.0.1:0"})) << made.stderrText();
    EXPECT_EQ(0, made.stop(SIGTERM));
    EXPECT_FALSE(isEmptyDir(empty));
}

// A second daemon on the port of a running one must not share it: the
// kernel would hand each connection to either of them.
TEST_F(SensordApiTest, APortInUseIsRefused) {
    startDaemon();
    const std::string port = std::to_string(m_daemon->port());
    SensordProcess second;
    // The second daemon has its own device folder, so the port is the one thing the two share.
    // Status 1 stands for a failure while starting, in contrast to 2 for refused options in the
    // next test.
    EXPECT_EQ(1, second.runToEnd({"-q", "--root", root() + "/second", "--listen", "127.0.0.1:" + port}));
    EXPECT_NE(std::string::npos,
              second.stderrText().find("sensord: cannot listen on 127.0.0.1:" + port + ": Address already in use"))
        << second.stderrText();
}

TEST_F(SensordApiTest, OptionsRefusedAtStart) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // 127.example merely begins like a loopback address and counts as reaching other machines.
    // Messages that end in a newline are matched to the end of their line, the others by their
    // beginning.
    const Case cases[] = {
        {{"--listen", "0.0.0.0:0"}, "sensord: --listen 0.0.0.0 reaches other machines: it needs --token\n"},
        {{"--listen", "127.example:0"}, "sensord: --listen 127.example reaches other machines: it needs --token\n"},
        {{"--listen", "0.0.0.0:0", "--token", "short"}, "sensord: --token: at least 16 printable characters"},
        {{"--time", "25:00"}, "sensord: --time: '25:00' is not a time HH:MM (00:00 to 23:59)\n"},
        {{"--speed", "0"}, "sensord: --speed: '0' is not a number 1 to 3600\n"},
        {{"--listen", "nowhere"}, "sensord: --listen: 'nowhere' is not ADDR:PORT"},
        {{"--bogus"}, "sensord: unknown argument '--bogus'"},
    };
    for (const Case& c : cases) {
        // runToEnd waits for the process to exit, so the cases must be ones the daemon refuses; an
        // accepted set of options would leave it serving.
        SensordProcess p;
        std::vector<std::string> args{"--root", root()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(2, p.runToEnd(args)) << c.message;
        EXPECT_NE(std::string::npos, p.stderrText().find(c.message)) << p.stderrText();
    }
}

// A scheme's table as the controller holds it, in table order, whichever
// scheme is current; the factory table last; no other.
TEST_F(SensordApiTest, SchemeTablesAreServedAsHeld) {
    startDaemon();
    ASSERT_EQ(200, post("/api/mode", json{{"mode", 0}}).status);
    ASSERT_EQ(200, post("/api/scheme", json{{"scheme", 2}}).status);
    ASSERT_EQ(200, post("/api/params", json{{"values", {{"34", 61}}}}).status);
    ASSERT_EQ(200, post("/api/scheme", json{{"scheme", 0}}).status);
    Answer two = get("/api/schemes/2");
    ASSERT_EQ(200, two.status) << two.text;
    EXPECT_EQ(2, two.body["scheme"]);
    const json& table = two.body["table"];
    ASSERT_GE(table.size(), 6u);
    EXPECT_EQ(json::array({8000, 0}), table[0]);
    EXPECT_EQ(json::array({34, 61}), table[5]) << "held, not yet stored";
    Answer factory = get("/api/schemes/4");
    ASSERT_EQ(200, factory.status);
    EXPECT_EQ(table.size(), factory.body["table"].size());
    EXPECT_EQ(json::array({34, 50}), factory.body["table"][5]);
    EXPECT_EQ(422, get("/api/schemes/5").status);
    EXPECT_EQ(404, get("/api/schemes/1234567890").status);
}

// The help lists the routes from the table the server serves, and the
// README lists the same; a route the API lacks answers 404.
TEST_F(SensordApiTest, HelpAndReadmeListTheRoutes) {
    std::string help;
    FILE* p = popen((std::string(SENSORD_BINARY) + " --help").c_str(), "r");
    ASSERT_NE(nullptr, p);
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) help.append(buf, n);
    ASSERT_EQ(0, pclose(p));
    size_t api = help.find("\nThe API");
    ASSERT_NE(std::string::npos, api) << help;
    const std::string routes = help.substr(help.find('\n', api + 1) + 1);
    std::ifstream readme(SNS_SOURCE_DIR "/README.md");
    std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("```text\n" + routes + "```\n")) << routes;
    startDaemon();
    for (size_t at = 0; at < routes.size(); at = routes.find('\n', at) + 1) {
        std::string method = routes.substr(at + 2, 4), path = routes.substr(at + 8, routes.find(' ', at + 8) - at - 8);
        if (path == "/api/events" || path == "/api/live.mjpg") continue;  // streams: they do not end
        if (path == "/api/params/KEY") path = "/api/params/34";
        if (path == "/api/schemes/N") path = "/api/schemes/0";
        Answer a = method == "GET " ? get(path) : post(path, json::object());
        EXPECT_NE(404, a.status) << method << path;
        EXPECT_NE(0, a.status) << method << path;
    }
    EXPECT_EQ(404, get("/api/nothing").status);
}

}  // namespace

// The ONVIF units on their own: logins against a clock of the test's,
// the replay cache, SOAP reading, the mapping table and the services with
// a camera that records what reaches it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "Authenticator.h"
#include "FocusMover.h"
#include "Hashes.h"
#include "ImagingMap.h"
#include "ReplayCache.h"
#include "Services.h"
#include "Soap.h"

using namespace onvif;
using sensorops::Control;
using sensorops::ControlType;

namespace {

// All times in these tests are offsets from this fixed instant, so no result depends on when the
// suite runs. It is two hours after the 10:00:00Z value 1798192800 used in the parsing table
// below.
const time_t kNow = 1798200000;  // 2026-12-25T12:00:00Z

// Formats through gmtime_r, so the text is UTC whatever the time zone of the host, as the literal
// Z claims. The result is 20 characters long and fits the buffer with its terminator.
std::string stamp(time_t t) {
    char buf[32];
    struct tm tm;
    gmtime_r(&t, &tm);
    strftime(buf, sizeof(buf), "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Builds the WS-Security digest login a correct client would send. The nonce travels as Base64,
// but the raw bytes go into the hash. The same password, time and nonce give an identical token,
// that is, the same login again, so a test that wants a new login must pass another nonce or
// another time. The user name is not part of the digest, which lets tests overwrite it afterwards
// and keep a matching password.
UsernameToken token(const std::string& password, time_t created, const std::string& nonce = "0123456789abcdef") {
    UsernameToken t;
    t.present = true;
    t.username = "op";
    t.created = stamp(created);
    t.nonce = base64Encode(nonce);
    t.passwordType = kPasswordDigestType;
    // Base64 of SHA-1 over nonce, Created text and password, in this order. The hash covers the
    // text of t.created as it is sent, so created has to be set before this line.
    t.password = base64Encode(sha1(nonce + t.created + password));
    return t;
}

// Gives each test an Authenticator with one account and a window of 300 seconds. The clock it gets
// reads the member now at every call, so a test moves time by assigning to now and never has to
// sleep.
struct Logins : ::testing::Test {
    time_t now = kNow;
    Credentials users;
    std::unique_ptr<Authenticator> auth;
    void SetUp() override {
        users.add("op", "pw");
        auth.reset(new Authenticator(
            users, [this] { return now; }, 300));
    }
    // Checks a SOAP login alone, with an empty HTTP login beside it. The flag changes says whether
    // the request would alter the camera, which decides how a repeated login is treated. The
    // reason text is dropped; tests that need it call auth directly.
    Authenticator::Result check(const UsernameToken& t, bool changes = false) {
        std::string why;
        return auth->check(t, HttpLogin{}, changes, why);
    }
};

// The accepted forms all name the same instant: 11:30 at +01:30 and 08:00 at -02:00 are both 10:00
// UTC, and a fraction of a second is cut off. Refused are a time without a zone, a dot without
// digits, month 13, a space in place of the T, an offset without its colon and empty text.
TEST(OnvifTime, CreatedInTheFormsClientsSend) {
    struct Case {
        const char* text;
        bool ok;
        time_t value;
    } cases[] = {
        {"2026-12-25T10:00:00Z", true, 1798192800},
        {"2026-12-25T10:00:00.123Z", true, 1798192800},
        {"2026-12-25T10:00:00+00:00", true, 1798192800},
        {"2026-12-25T11:30:00+01:30", true, 1798192800},
        {"2026-12-25T08:00:00-02:00", true, 1798192800},
        {"2026-12-25T10:00:00", false, 0},
        {"2026-12-25T10:00:00.Z", false, 0},
        {"2026-13-25T10:00:00Z", false, 0},
        {"2026-12-25 10:00:00Z", false, 0},
        {"2026-12-25T10:00:00+0100", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        time_t t = 0;
        EXPECT_EQ(c.ok, Authenticator::parseUtc(c.text, t)) << c.text;
        // The parsed value is compared only on success; for refused text the test asks nothing of
        // what t holds.
        if (c.ok) {
            EXPECT_EQ(c.value, t) << c.text;
        }
    }
}

// Both ends of the window are inclusive: 300 seconds early or late is accepted, 301 is refused.
// Each token has a nonce of its own, so no refusal here can come from the replay check.
TEST_F(Logins, DigestWithinTheWindowOfTheHostClock) {
    EXPECT_EQ(Authenticator::Result::Accepted, check(token("pw", kNow)));
    EXPECT_EQ(Authenticator::Result::Accepted, check(token("pw", kNow - 300, "a")));
    EXPECT_EQ(Authenticator::Result::Accepted, check(token("pw", kNow + 300, "b")));
    EXPECT_EQ(Authenticator::Result::Refused, check(token("pw", kNow - 301, "c")));
    EXPECT_EQ(Authenticator::Result::Refused, check(token("pw", kNow + 301, "d")));
    EXPECT_EQ(Authenticator::Result::Refused, check(token("wrong", kNow, "e")));
    // The password is the right one, sent as plain text. What gets it refused is its type, not its
    // value.
    UsernameToken plain = token("pw", kNow, "f");
    plain.passwordType = kPasswordTextType;
    plain.password = "pw";
    EXPECT_EQ(Authenticator::Result::Refused, check(plain));
    // The digest still matches the password pw, as it does not cover the name. Only the unknown
    // user is left as a reason to refuse.
    UsernameToken stranger = token("pw", kNow, "g");
    stranger.username = "nobody";
    EXPECT_EQ(Authenticator::Result::Refused, check(stranger));
}

// A login is (user, nonce, time): what the password digest signs. It
// serves at most one change; within the grace of its first use reads may
// repeat it (libonvif sends one nonce and one time for a read and the
// change after it).
TEST_F(Logins, ALoginServesOneChangeAndReadsRepeatItBriefly) {
    // The steps share one Authenticator and run in order, so each row depends on the earlier rows
    // with its nonce. For n3 a read opens the login, a change at the same second is still taken, a
    // second change is refused, and a read one second later passes. The grace ends between 2 and 3
    // seconds after the first use, as the n1 rows show.
    typedef Authenticator::Result R;
    struct Step {
        const char* what;
        int after;  // seconds after the login's first use
        const char* nonce;
        bool changes;
        R result;
    } steps[] = {
        {"a read", 0, "n1", false, R::Accepted},
        {"the same read in the same millisecond (libonvif)", 0, "n1", false, R::Accepted},
        {"another read within the grace", 2, "n1", false, R::Accepted},
        {"a read after the grace", 3, "n1", false, R::Refused},
        {"the read's login on a change after the grace", 3, "n1", true, R::Refused},
        {"a change", 0, "n2", true, R::Accepted},
        {"the change again (a body with a space appended)", 0, "n2", true, R::Refused},
        {"a read on the change's login within the grace", 1, "n2", false, R::Accepted},
        {"a read", 0, "n3", false, R::Accepted},
        {"a change on its login at once (libonvif)", 0, "n3", true, R::Accepted},
        {"a second change on it", 1, "n3", true, R::Refused},
        {"a read on it still", 1, "n3", false, R::Accepted},
    };
    for (const Step& st : steps) {
        // Only the clock moves. The token is built from kNow every time, so rows with the same
        // nonce send exactly the same login, and 3 seconds is far inside the 300 second window: a
        // refusal can only be about reuse.
        now = kNow + st.after;
        std::string why;
        EXPECT_EQ(st.result, auth->check(token("pw", kNow, st.nonce), HttpLogin{}, st.changes, why))
            << st.what << ": " << why;
        // The reason must name the replay, otherwise a login refused for a wrong digest or time
        // would pass this test unnoticed.
        if (st.result == R::Refused) {
            EXPECT_NE(std::string::npos, why.find("replay")) << st.what << ": " << why;
        }
    }
    // The same nonce at another time, or from another user, is another login.
    users.add("second", "pw2");
    auth.reset(new Authenticator(
        users, [this] { return now; }, 300));
    // The loop above left the clock one second past kNow; the logins below are counted from kNow
    // again.
    now = kNow;
    // The tokens a and b differ only in Created, by one second. The third has the nonce and time
    // of the first but another user and that user's password. All three are accepted as changes,
    // so none of the three parts may be dropped from the key a login is remembered by.
    UsernameToken a = token("pw", kNow, "same");
    UsernameToken b = token("pw", kNow + 1, "same");
    UsernameToken c = token("pw2", kNow, "same");
    c.username = "second";
    EXPECT_EQ(R::Accepted, check(a, true));
    EXPECT_EQ(R::Accepted, check(b, true));
    EXPECT_EQ(R::Accepted, check(c, true));
    EXPECT_EQ(R::Refused, check(a, true));
    // The clock is now kNow + 302 and b was created at kNow + 1, so b is 301 seconds old, one more
    // than the window allows. A login has to be remembered only for as long as its time would
    // still be accepted.
    now += 302;  // the window has passed: the time is refused, not remembered
    EXPECT_EQ(R::Refused, check(b, false));
}

// Full: new logins are refused until old ones expire; no live one is
// forgotten.
TEST_F(Logins, AFullCacheRefusesNewLoginsAndForgetsNone) {
    // The last argument limits the cache to three remembered logins, small enough to fill by hand.
    auth.reset(new Authenticator(
        users, [this] { return now; }, 300, 3));
    typedef Authenticator::Result R;
    for (const char* n : {"a", "b", "c"}) EXPECT_EQ(R::Accepted, check(token("pw", kNow, n), true)) << n;
    std::string why;
    // Full is a result of its own, apart from Refused: the login is correct but there is no room
    // to remember it, and accepting it unremembered would let it be used again.
    EXPECT_EQ(R::Full, auth->check(token("pw", kNow, "d"), HttpLogin{}, true, why));
    EXPECT_NE(std::string::npos, why.find("too many logins")) << why;
    // The refused fourth login must not have pushed out an older one. If one had been forgotten,
    // its repeat would be accepted here as new.
    for (const char* n : {"a", "b", "c"}) EXPECT_EQ(R::Refused, check(token("pw", kNow, n), true)) << n;
    // Logins created at kNow are valid up to kNow + 300, so one second later their places are
    // free. The new token is stamped with the moved clock, or its own time would be refused.
    now = kNow + 301;  // the first three expire
    EXPECT_EQ(R::Accepted, check(token("pw", now, "d"), true));
    // By default sized for the window: 32 logins a second over 600 s.
    Authenticator sized(
        users, [this] { return now; }, 300);
    // The window reaches 300 seconds back and 300 ahead, 600 in all, and 32 times 600 is 19200
    // logins. All of them are used at one clock reading, so none expires while the cache fills,
    // and the next one finds it full. The assertion stops at the first failure instead of
    // reporting thousands.
    for (int i = 0; i < 19200; ++i)
        ASSERT_EQ(R::Accepted, sized.check(token("pw", now, "n" + std::to_string(i)), HttpLogin{}, true, why))
            << i << ": " << why;
    EXPECT_EQ(R::Full, sized.check(token("pw", now, "one more"), HttpLogin{}, true, why));
}

// Cuts the quoted nonce out of a WWW-Authenticate value. The 7 is the length of the searched text
// up to and including its opening quote. The challenge must carry a quoted nonce, as there is no
// check for one that lacks it.
std::string nonceOf(const std::string& challenge) {
    size_t at = challenge.find("nonce=\"") + 7;
    return challenge.substr(at, challenge.find('"', at) - at);
}

// Computes the HTTP Digest answer with qop=auth for the user op, the realm sensord and the method
// POST. The uri goes into both the header and the hash, so a header for another address is
// consistent in itself and can be refused only by comparing it with the address of the request.
std::string digestHeader(const std::string& n, const std::string& uri, const std::string& pw, const std::string& nc,
                         const std::string& cnonce = "cn") {
    // The first hash covers user, realm and password, the second method and uri. The response then
    // joins them with nonce, count, cnonce and qop; any other order gives a digest that does not
    // match.
    std::string ha1 = md5Hex("op:sensord:" + pw), ha2 = md5Hex("POST:" + uri);
    std::string response = md5Hex(ha1 + ":" + n + ":" + nc + ":" + cnonce + ":auth:" + ha2);
    return "Digest username=\"op\", realm=\"sensord\", nonce=\"" + n + "\", uri=\"" + uri + "\", qop=auth, nc=" + nc +
           ", cnonce=\"" + cnonce + "\", response=\"" + response + "\"";
}

TEST_F(Logins, HttpDigestOnNoncesOfOurOwnCountingUp) {
    std::string nonce = nonceOf(auth->challenge(false));
    // Each challenge is a series of its own, even within one second.
    EXPECT_NE(nonce, nonceOf(auth->challenge(false)));
    const std::string path = "/onvif/imaging_service";
    typedef Authenticator::Result R;
    // The rows run in order against one nonce, so the count reached so far carries over from row
    // to row. The count is hexadecimal and may skip: 0000000a is 10 and follows 2. The rows with a
    // wrong password or another address use counts higher than any accepted so far, so the count
    // is not what refuses them. The forged nonce differs in its first character and has a digest
    // computed over the altered text, which leaves the nonce itself as the reason.
    struct Case {
        const char* what;
        std::string nonce, uri, password, nc, cnonce;
        bool changes;
        R result;
    } cases[] = {
        {"nc 1", nonce, path, "pw", "00000001", "cn", true, R::Accepted},
        {"nc 1 again on a change", nonce, path, "pw", "00000001", "cn", true, R::Refused},
        {"nc 1 again on a read, at once", nonce, path, "pw", "00000001", "cn", false, R::Accepted},
        {"nc 1 again on a read after the grace", nonce, path, "pw", "00000001", "cn", false, R::Refused},
        {"nc 2", nonce, path, "pw", "00000002", "cn", true, R::Accepted},
        {"nc going back", nonce, path, "pw", "00000001", "cn", false, R::Refused},
        {"nc 2 with another cnonce", nonce, path, "pw", "00000002", "other", false, R::Refused},
        {"nc 10, skipping some", nonce, path, "pw", "0000000a", "cn", true, R::Accepted},
        {"a wrong password", nonce, path, "bad", "0000000b", "cn", false, R::Refused},
        {"another address", nonce, "/other", "pw", "0000000c", "cn", false, R::Refused},
        {"nc not hex", nonce, path, "pw", "0000000z", "cn", false, R::Refused},
        {"a forged nonce", "1" + nonce.substr(1), path, "pw", "00000001", "cn", false, R::Refused},
    };
    // An empty SOAP token, so that the HTTP login alone decides.
    UsernameToken none;
    for (const Case& c : cases) {
        std::string why;
        // The clock is chosen by the wording of the row: a description containing "after the
        // grace" runs at kNow + 3, the others at kNow. Rewording that row would silently change
        // what it tests.
        now = std::string(c.what).find("after the grace") != std::string::npos ? kNow + 3 : kNow;
        // The request itself always goes to path; c.uri is only what the header claims.
        HttpLogin login{"POST", path, digestHeader(c.nonce, c.uri, c.password, c.nc, c.cnonce)};
        EXPECT_EQ(c.result, auth->check(none, login, c.changes, why)) << c.what << ": " << why;
    }
    // The nonce was issued at kNow and is now 301 seconds old. Password, address and a count of
    // hexadecimal 100 are all good, so its age is the only thing left to object to. The answer is
    // Stale and not Refused, so the caller can tell an aged nonce from a bad login.
    now = kNow + 301;
    std::string why;
    EXPECT_EQ(R::Stale,
              auth->check(none, HttpLogin{"POST", path, digestHeader(nonce, path, "pw", "00000100")}, false, why));
}

TEST(OnvifReplayCache, KeepsEveryLiveLoginAndCountsSeries) {
    typedef ReplayCache::Use U;
    // Room for two logins and a grace of 2 seconds. The calls below pass the key, the current
    // time, the time the entry expires and whether the use is a change. Time is an argument, so
    // the sequence needs no clock.
    ReplayCache cache(2, 2);
    EXPECT_EQ(U::First, cache.use("a", 100, 200, true));
    // This replay names a later expiry, 250, but does not prolong the entry: at 201 the login
    // counts as expired by its first expiry of 200.
    EXPECT_EQ(U::Replay, cache.use("a", 150, 250, true));
    EXPECT_EQ(U::First, cache.use("a", 201, 300, true));  // expired, then seen anew
    EXPECT_EQ(U::First, cache.use("b", 201, 400, false));
    // The login was first used by a read at 201. At 203 it is still within the grace, so it can
    // serve its one change; the next line finds that change spent.
    EXPECT_EQ(U::Repeat, cache.use("b", 203, 400, true));
    EXPECT_EQ(U::Replay, cache.use("b", 203, 400, true));
    EXPECT_EQ(U::Repeat, cache.use("b", 203, 400, false));
    // The grace runs from the first use at 201 and is not renewed by the repeats at 203. At 204
    // three seconds have passed, so even a read is a replay.
    EXPECT_EQ(U::Replay, cache.use("b", 204, 400, false));
    EXPECT_EQ(U::Full, cache.use("c", 204, 500, true));  // full: nothing live is dropped
    EXPECT_EQ(2u, cache.size());
    EXPECT_EQ(U::Replay, cache.use("a", 204, 300, true));
    // The entry for "a" expired at 300 and gives up its place, while "b" stays until 400.
    EXPECT_EQ(U::First, cache.use("c", 301, 500, true));  // "a" expired
    // Room for a single series. A series keeps one entry however far it counts, so "s" moves from
    // 1 to 2 in a full cache, while a second series "t" finds no place.
    ReplayCache series(1, 2);
    EXPECT_EQ(U::First, series.useCounted("s", 1, "x", 100, 200, true));
    EXPECT_EQ(U::First, series.useCounted("s", 2, "x", 100, 200, true));  // counting up takes no room
    // A count below the highest one seen is a replay even for a read and even at the same second.
    EXPECT_EQ(U::Replay, series.useCounted("s", 1, "x", 100, 200, false));
    EXPECT_EQ(U::Full, series.useCounted("t", 1, "x", 100, 200, false));
}

// Each body breaks one rule and must get the status for that rule. A document type is forbidden
// outright, so its external entity is never a matter of resolving. The SOAP 1.1 namespace is a
// version mismatch, not a malformed message. An empty Body, an undefined entity and an unclosed
// element are malformed, and a header marked mustUnderstand that the reader does not know has a
// status of its own.
TEST(OnvifSoap, RequestsAreReadSafely) {
    struct Case {
        const char* body;
        Request::Status status;
    } cases[] = {
        {"<e:Envelope xmlns:e='http://www.w3.org/2003/05/soap-envelope'><e:Body><x/></e:Body></e:Envelope>",
         Request::Status::Ok},
        {"<!DOCTYPE e [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><e:Envelope "
         "xmlns:e='http://www.w3.org/2003/05/soap-envelope'><e:Body><x>&x;</x></e:Body></e:Envelope>",
         Request::Status::Forbidden},
        {"<e:Envelope xmlns:e='http://schemas.xmlsoap.org/soap/envelope/'><e:Body><x/></e:Body></e:Envelope>",
         Request::Status::VersionMismatch},
        {"<e:Envelope xmlns:e='http://www.w3.org/2003/05/soap-envelope'><e:Body/></e:Envelope>",
         Request::Status::Malformed},
        {"<e:Envelope xmlns:e='http://www.w3.org/2003/05/soap-envelope'><e:Body><x>&bogus;</x></e:Body></e:Envelope>",
         Request::Status::Malformed},
        {"<e:Envelope xmlns:e='http://www.w3.org/2003/05/soap-envelope'><e:Body><x></e:Body></e:Envelope>",
         Request::Status::Malformed},
        {"<e:Envelope xmlns:e='http://www.w3.org/2003/05/soap-envelope'><e:Header><h e:mustUnderstand='true'/>"
         "</e:Header><e:Body><x/></e:Body></e:Envelope>",
         Request::Status::MustUnderstand},
    };
    for (const Case& c : cases) {
        // A new Request for each body, so nothing parsed earlier can influence the next status.
        Request r;
        std::string why;
        EXPECT_EQ(c.status, r.parse(c.body, why)) << c.body << ": " << why;
    }
}

TEST(OnvifSoap, FaultsDeclareEveryPrefixTheyUse) {
    // The reason text contains angle brackets on purpose: it can quote what a client sent, and
    // unescaped it would break the XML of the fault.
    std::string xml = faultEnvelope(invalidArg("ter:SettingsInvalid", "Brightness: 150 <too much>"));
    EXPECT_NE(std::string::npos, xml.find("xmlns:ter=\"http://www.onvif.org/ver10/error\""));
    // The subcodes are nested, the general one outside and the specific one inside it, which is
    // how SOAP 1.2 lets a client read as much detail as it understands.
    EXPECT_NE(std::string::npos, xml.find("<env:Value>env:Sender</env:Value><env:Subcode><env:Value>ter:InvalidArgVal"
                                          "</env:Value><env:Subcode><env:Value>ter:SettingsInvalid</env:Value>"));
    EXPECT_NE(std::string::npos, xml.find("150 &lt;too much&gt;"));
    // A bad argument is the sender's mistake and maps to 400; an operation that is not supported
    // maps to 500.
    EXPECT_EQ(400, invalidArg("ter:X", "").httpStatus());
    EXPECT_EQ(500, actionNotSupported("").httpStatus());
}

// A camera of the test's: controls as a small style gives them, and every
// value that reaches it.
struct FakeCamera : Camera {
    // What controls() hands out. A successful setValue updates it, so later reads see the new
    // value.
    std::vector<Control> list;
    // Successful sets in the order they arrived. A refused set is not recorded here.
    std::vector<std::pair<u32, int>> applied;
    // Maps a key to the one value setValue turns down for it; other values of the same key go
    // through. With 2353 mapped to 70, 70 fails and both 71 and 50 succeed.
    std::map<u32, int> refuse;  // key -> library result
    // The mode focusMode() reports. It is held apart from the value of control 1536 in the list,
    // so a test can let the two disagree.
    int focus = 0;
    bool wdr = true;

    static Control slider(u32 key, const char* label, int min, int max, int value) {
        Control c;
        c.key = key;
        c.label = label;
        c.hasRange = true;
        c.min = min;
        c.max = max;
        c.hasValue = true;
        c.value = value;
        return c;
    }
    // Takes the range from the first and last entries, so the entries must not be empty and must
    // be sorted by value.
    static Control menu(u32 key, const char* label, std::vector<sensorops::MenuEntry> entries, int value) {
        Control c;
        c.key = key;
        c.label = label;
        c.type = ControlType::Menu;
        c.entries = entries;
        c.hasRange = true;
        c.min = entries.front().value;
        c.max = entries.back().value;
        c.hasValue = true;
        c.value = value;
        return c;
    }
    FakeCamera() {
        // The starting values matter to the tests: exposure on shutter priority and day/night on
        // schedule are modes ONVIF has no name for. There is no Sharpness and no iris control,
        // which the refusal tests rely on. The exposure mode must stay at index 2, where the
        // options test edits its entries.
        list = {slider(34, "Brightness", 0, 100, 50),
                slider(2353, "Contrast", 0, 100, 50),
                menu(16, "Exposure mode", {{0, "Auto"}, {1, "Shutter priority"}, {4, "Manual"}}, 1),
                menu(49, "Max shutter", {{5, "1/25"}, {8, "1/60"}, {11, "1/250"}}, 8),
                menu(144, "Day/night mode", {{0, "Auto"}, {1, "Day"}, {2, "Night"}, {3, "Schedule"}}, 3),
                menu(2368, "WDR", {{0, "Off"}, {1, "On"}}, 0),
                slider(2369, "WDR strength", 0, 100, 50),
                menu(1536, "Focus mode", {{0, "Auto"}, {1, "Manual"}, {2, "One-shot"}}, 0),
                slider(1537, "Near focus limit", 10, 1000, 100),
                menu(2400, "Defog", {{0, "Off"}, {1, "On"}}, 0),
                slider(2401, "Defog strength", 0, 200, 50)};
    }
    bool controls(std::vector<Control>& out, std::string&) override {
        out = list;
        return true;
    }
    int setValue(u32 key, int value) override {
        // Noted before the refusal check, so refused sets are also tested for running inside a
        // change.
        setsInChange.push_back(inChange);
        auto r = refuse.find(key);
        if (r != refuse.end() && r->second == value) return -1;
        applied.push_back({key, value});
        // Keeps the list in step with what was applied, so a later request starts from the
        // camera's present values.
        for (Control& c : list)
            if (c.key == key) c.value = value;
        return 0;
    }
    bool focusMode(int& mode) override {
        mode = focus;
        return true;
    }
    bool wdrOffered() override { return wdr; }
    // No motorised lens here, and the focus calls below fail to match; LensCamera overrides them
    // for the tests that move focus.
    bool motorisedLens() override { return false; }
    bool focusPosition(int&) override { return false; }
    bool setFocusPosition(int) override { return false; }
    bool focusStep(bool) override { return false; }
    CameraInfo info() override { return CameraInfo(); }
    void changed() override {}

    // Changes and stores as they are bracketed: "change{", "store{", "}".
    std::vector<std::string> brackets;
    // True only while asChange runs its body. setValue and the lens methods look at it to tell
    // whether they were called inside a change.
    bool inChange = false;
    std::vector<bool> setsInChange;
    std::string cannotStore;  // canStore's refusal, "" to allow
    int stores = 0;
    // Records the opening bracket, runs the body at once on the calling thread and records the
    // closing one. A set or a store made by the body therefore lands between the two, and the
    // tests compare the whole sequence.
    void asChange(bool storesToo, const std::function<void()>& body) override {
        brackets.push_back(storesToo ? "store{" : "change{");
        inChange = true;
        // The destructor closes the bracket when asChange is left, also if the body throws, so
        // inChange cannot stay true and make later sets look bracketed.
        struct End {
            FakeCamera* c;
            ~End() {
                c->inChange = false;
                c->brackets.push_back("}");
            }
        } end{this};
        body();
    }
    bool canStore(std::string& why) override {
        why = cannotStore;
        return cannotStore.empty();
    }
    // Leaves its mark among the brackets, which shows whether the store happened before the change
    // was closed.
    bool store(std::string&) override {
        brackets.push_back("stored");
        ++stores;
        return true;
    }
};

// Opens a Set request up to the point where the settings go. It declares the prefixes e, i and t,
// so the fragments in the tests must write their fields with t.
const char kSetOpen[] =
    "<e:Envelope xmlns:e='http://www.w3.org/2003/05/soap-envelope' xmlns:i='http://www.onvif.org/ver20/imaging/wsdl' "
    "xmlns:t='http://www.onvif.org/ver10/schema'><e:Body><i:SetImagingSettings><i:VideoSourceToken>video_source_0"
    "</i:VideoSourceToken><i:ImagingSettings>";
const char kSetClose[] = "</i:ImagingSettings></i:SetImagingSettings></e:Body></e:Envelope>";

// Tests the mapping between ONVIF fields and camera keys without HTTP or logins. Nothing is
// applied to the camera: read() only returns the values a request asks for.
struct ImagingSet : ::testing::Test {
    FakeCamera camera;
    // Reads a Set through the table: the values it asks for, or the fault.
    bool read(const std::string& settings, std::vector<std::pair<u32, int>>& values, Fault& fault) {
        Request r;
        std::string why;
        // The fragment has to be sound SOAP first, so that a false result from the table is about
        // the setting and not about the XML.
        EXPECT_EQ(Request::Status::Ok, r.parse(kSetOpen + settings + kSetClose, why)) << why;
        // Built from the camera on each call, so a test that changes camera.wdr or camera.focus
        // sees the effect in its next read.
        ImagingState state;
        state.wdrOffered = camera.wdr;
        state.hasFocusMode = true;
        state.focusMode = camera.focus;
        return readImagingSettings(firstChild(r.operation(), kNsImaging, "ImagingSettings"), camera.list, state, values,
                                   fault);
    }
};

TEST_F(ImagingSet, ValuesThroughTheTable) {
    // Expected values are key and value pairs in the order they are to be applied. 72.5 rounds to
    // 73. Of the shutter entries 1/250 (4000) and 1/60 (16667), 5000 microseconds is nearer to the
    // first, so entry 11 is chosen. A near limit of 2.5 becomes 250, a factor of 100, and a defog
    // level of 0.25 on a range up to 200 becomes 50.
    struct Case {
        const char* settings;
        std::vector<std::pair<u32, int>> values;
    } cases[] = {
        {"<t:Brightness>72.5</t:Brightness>", {{34, 73}}},
        {"<t:Brightness>+1e1</t:Brightness>", {{34, 10}}},
        // Modes ONVIF lacks are kept on a Set of their nearest mode.
        {"<t:IrCutFilter>AUTO</t:IrCutFilter>", {{144, 3}}},
        {"<t:IrCutFilter>ON</t:IrCutFilter>", {{144, 1}}},
        {"<t:Exposure><t:Mode>AUTO</t:Mode></t:Exposure>", {{16, 1}}},
        {"<t:Exposure><t:Mode>MANUAL</t:Mode></t:Exposure>", {{16, 4}}},
        // The shutter entry nearest to the time in microseconds.
        {"<t:Exposure><t:Mode>AUTO</t:Mode><t:MaxExposureTime>16666.67</t:MaxExposureTime></t:Exposure>",
         {{16, 1}, {49, 8}}},
        {"<t:Exposure><t:Mode>AUTO</t:Mode><t:MaxExposureTime>5000</t:MaxExposureTime></t:Exposure>",
         {{16, 1}, {49, 11}}},
        {"<t:Focus><t:AutoFocusMode>MANUAL</t:AutoFocusMode><t:NearLimit>2.5</t:NearLimit></t:Focus>",
         {{1536, 1}, {1537, 250}}},
        {"<t:Extension><t:Extension><t:Extension><t:Defogging><t:Mode>ON</t:Mode><t:Level>0.25</t:Level>"
         "</t:Defogging></t:Extension></t:Extension></t:Extension>",
         {{2400, 1}, {2401, 50}}},
        {"<t:Extension/>", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<u32, int>> values;
        Fault fault;
        // An empty Extension succeeds with no values: a request that asks for nothing is not a
        // fault.
        EXPECT_TRUE(read(c.settings, values, fault)) << c.settings << ": " << fault.reason;
        EXPECT_EQ(c.values, values) << c.settings;
    }
}

TEST_F(ImagingSet, RefusedFields) {
    // Out of range after conversion are 101, a near limit of 0.05 (5, below the minimum 10) and a
    // defog level of 1.01 (202, above 200). An exposure of 100 microseconds is far shorter than
    // the shortest entry, 4000, and is refused instead of being moved to the nearest one. Numbers
    // with a comma, infinite, empty or too large for an int are refused, and mode names are
    // case-sensitive.
    const char* cases[] = {
        "<t:Brightness>101</t:Brightness>",
        "<t:Brightness>1,5</t:Brightness>",
        "<t:Brightness>inf</t:Brightness>",
        "<t:Brightness>3e10</t:Brightness>",
        "<t:Brightness></t:Brightness>",
        "<t:IrCutFilter>on</t:IrCutFilter>",
        "<t:Exposure><t:Mode>AUTO</t:Mode><t:MaxExposureTime>100</t:MaxExposureTime></t:Exposure>",
        "<t:Focus><t:AutoFocusMode>AUTO</t:AutoFocusMode><t:NearLimit>0.05</t:NearLimit></t:Focus>",
        "<t:Extension><t:Extension><t:Extension><t:Defogging><t:Mode>ON</t:Mode><t:Level>1.01</t:Level>"
        "</t:Defogging></t:Extension></t:Extension></t:Extension>",
        "<t:Sharpness>5</t:Sharpness>",  // not in this camera's style
        "<t:Exposure><t:Mode>AUTO</t:Mode><t:Iris>1</t:Iris></t:Exposure>",
    };
    for (const char* c : cases) {
        std::vector<std::pair<u32, int>> values;
        Fault fault;
        EXPECT_FALSE(read(c, values, fault)) << c;
        EXPECT_EQ("env:Sender", fault.code) << c;
        // The subcodes are listed from the outer, general one to the inner one.
        EXPECT_EQ((std::vector<std::string>{"ter:InvalidArgVal", "ter:SettingsInvalid"}), fault.subcodes) << c;
    }
    // The control list still holds both WDR controls. What the camera offers has the last word, so
    // the field is refused in a Set and left out of both the options and the settings.
    camera.wdr = false;
    std::vector<std::pair<u32, int>> values;
    Fault fault;
    EXPECT_FALSE(read("<t:WideDynamicRange><t:Mode>ON</t:Mode></t:WideDynamicRange>", values, fault));
    std::string offered = imagingOptionsXml(camera.list, ImagingState{false, true, 0});
    EXPECT_EQ(std::string::npos, offered.find("WideDynamicRange"));
    EXPECT_EQ(std::string::npos, imagingSettingsXml(camera.list, ImagingState{false, true, 0}).find("WideDynamic"));
}

TEST_F(ImagingSet, SettingsAndOptionsInSchemaOrder) {
    camera.focus = 2;  // one-shot: the library's mode, not the table's
    // Each value runs through the table in reverse: 1/60 second gives 16666.66667 microseconds,
    // the near limit 100 gives 1, and defog 50 of 200 gives 0.25, while the WDR level keeps its
    // scale of 0 to 100. Shutter priority and schedule are both shown as AUTO. The comparison
    // covers the whole text, because the schema fixes the order of the elements.
    std::string xml = imagingSettingsXml(camera.list, ImagingState{true, true, 2});
    EXPECT_EQ(
        "<tt:Brightness>50</tt:Brightness><tt:Contrast>50</tt:Contrast><tt:Exposure><tt:Mode>AUTO</tt:Mode>"
        "<tt:MaxExposureTime>16666.66667</tt:MaxExposureTime></tt:Exposure><tt:Focus><tt:AutoFocusMode>MANUAL"
        "</tt:AutoFocusMode><tt:NearLimit>1</tt:NearLimit></tt:Focus><tt:IrCutFilter>AUTO</tt:IrCutFilter>"
        "<tt:WideDynamicRange><tt:Mode>OFF</tt:Mode><tt:Level>50</tt:Level></tt:WideDynamicRange>"
        "<tt:Extension><tt:Extension><tt:Extension><tt:Defogging><tt:Mode>OFF</tt:Mode><tt:Level>0.25"
        "</tt:Level></tt:Defogging></tt:Extension></tt:Extension></tt:Extension>",
        xml);
    // Three exposure entries give only two modes, since Auto and Shutter priority both become AUTO
    // and it is listed once. The time range comes from the menu entries: 1/250 is the minimum of
    // 4000 and 1/25 the maximum of 40000.
    std::string options = imagingOptionsXml(camera.list, ImagingState{true, true, 2});
    EXPECT_NE(std::string::npos, options.find("<tt:Exposure><tt:Mode>AUTO</tt:Mode><tt:Mode>MANUAL</tt:Mode>"
                                              "<tt:MaxExposureTime><tt:Min>4000</tt:Min><tt:Max>40000</tt:Max>"));
    EXPECT_NE(std::string::npos, options.find("<tt:IrCutFilterModes>ON</tt:IrCutFilterModes><tt:IrCutFilterModes>"
                                              "OFF</tt:IrCutFilterModes><tt:IrCutFilterModes>AUTO"));
    EXPECT_NE(std::string::npos, options.find("<tt:NearLimit><tt:Min>0.1</tt:Min><tt:Max>10</tt:Max></tt:NearLimit>"));
    // A mode group whose entries the style withdrew is not offered.
    camera.list[2].entries = {{4, "Manual"}};
    options = imagingOptionsXml(camera.list, ImagingState{true, true, 2});
    EXPECT_NE(std::string::npos, options.find("<tt:Exposure><tt:Mode>MANUAL</tt:Mode><tt:MaxExposureTime>"));
}

// Drives the services as the HTTP layer does, one request to one answer, with no socket. The
// services work on the fixture's camera, so a test reads from it what a request did. The member
// now is their clock and also stamps the logins.
struct ServicesTest : ::testing::Test {
    FakeCamera camera;
    Credentials users;
    std::unique_ptr<Services> services;
    time_t now = kNow;
    void SetUp() override {
        users.add("op", "pw");
        services.reset(new Services(camera, users, [this] { return now; }));
    }
    // Sends no Authorization header, so a request is logged in only if its body carries a SOAP
    // login. The Host header names the local machine, as the services may look at it.
    HttpAnswer post(const std::string& path, const std::string& body) {
        HttpRequest r;
        r.method = "POST";
        r.target = path;
        r.headers = {{"Host", "127.0.0.1:8080"}};
        r.body = body;
        return services->handle(r);
    }
    // Writes a token as a SOAP header. The user name is always op, whatever t.username says. It is
    // static because the focus test uses it without this fixture.
    static std::string security(const UsernameToken& t) {
        return "<e:Header><s:Security xmlns:s='" + std::string(kNsWsse) + "' xmlns:u='" + kNsWsu +
               "'><s:UsernameToken><s:Username>op</s:Username><s:Password Type='" + kPasswordDigestType + "'>" +
               t.password + "</s:Password><s:Nonce>" + t.nonce + "</s:Nonce><u:Created>" + t.created +
               "</u:Created></s:UsernameToken></s:Security></e:Header>";
    }
    // A whole request with a login of that nonce, now.
    std::string withLogin(const std::string& request, const std::string& nonce) {
        // Replacing zero characters inserts the header just before the body. The request must
        // spell its body tag with the prefix e and no attributes, or the position is not found.
        std::string body = request;
        return body.replace(body.find("<e:Body>"), 0, security(token("pw", now, nonce)));
    }
    // Text in operationTail lands after ImagingSettings but still inside the operation, where
    // ForcePersistence belongs. This is why the closing tags are written out here and kSetClose is
    // not used.
    std::string withToken(const std::string& settings, const std::string& nonce,
                          const std::string& operationTail = "") {
        return withLogin(kSetOpen + settings + "</i:ImagingSettings>" + operationTail +
                             "</i:SetImagingSettings></e:Body></e:Envelope>",
                         nonce);
    }
};

TEST_F(ServicesTest, ALibraryRefusalUndoesWhatWasApplied) {
    // The camera turns down contrast 70 only. Brightness comes first in the request, so it has
    // already been applied when the refusal arrives and must be taken back.
    camera.refuse[2353] = 70;
    HttpAnswer a =
        post("/onvif/imaging_service", withToken("<t:Brightness>60</t:Brightness><t:Contrast>70</t:Contrast>", "n1"));
    EXPECT_EQ(400, a.status);
    EXPECT_NE(std::string::npos, a.body.find("ter:SettingsInvalid")) << a.body;
    // The refused key is set back too (a handler may have recorded it), then what came before it.
    EXPECT_EQ((std::vector<std::pair<u32, int>>{{34, 60}, {2353, 50}, {34, 50}}), camera.applied);
    camera.applied.clear();
    // The same request with a contrast the camera takes, under a new nonce, since the first login
    // has been spent on a change. No undo follows a success.
    a = post("/onvif/imaging_service", withToken("<t:Brightness>60</t:Brightness><t:Contrast>71</t:Contrast>", "n2"));
    EXPECT_EQ(200, a.status) << a.body;
    EXPECT_EQ((std::vector<std::pair<u32, int>>{{34, 60}, {2353, 71}}), camera.applied);
}

TEST_F(ServicesTest, OnlyTheClockAndTheServicesWithoutLogin) {
    const char* open =
        "<e:Envelope xmlns:e='http://www.w3.org/2003/05/soap-envelope'><e:Body>"
        "<GetSystemDateAndTime xmlns='http://www.onvif.org/ver10/device/wsdl'/></e:Body></e:Envelope>";
    HttpAnswer a = post("/onvif/device_service", open);
    EXPECT_EQ(200, a.status);
    // The year comes from the test's clock, which shows that the answer uses the clock handed to
    // the services and not the host's.
    EXPECT_NE(std::string::npos, a.body.find("<tt:Year>2026</tt:Year>"));
    // A Set without a login gets a challenge, and the check comes before the work: the camera must
    // not have been touched.
    a = post("/onvif/imaging_service", std::string(kSetOpen) + "<t:Brightness>60</t:Brightness>" + kSetClose);
    EXPECT_EQ(401, a.status);
    ASSERT_EQ(1u, a.headers.size());
    EXPECT_EQ("WWW-Authenticate", a.headers[0].first);
    EXPECT_TRUE(camera.applied.empty());
    // The clock's operation at the imaging address is not served there.
    a = post("/onvif/imaging_service", open);
    EXPECT_EQ(500, a.status);
    EXPECT_NE(std::string::npos, a.body.find("ter:ActionNotSupported"));
}

const char kEnvelope[] = "<e:Envelope xmlns:e='http://www.w3.org/2003/05/soap-envelope'><e:Body>";
const char kEnvelopeEnd[] = "</e:Body></e:Envelope>";

// Puts an operation into an envelope and gives it the namespace as its default, so its children
// without a prefix inherit it. The content starts with the bare operation name, without the
// opening bracket. The name ends at the first space, slash or closing bracket, and one of these
// must be present: "GetCapabilities/>" is cut after the s.
std::string operation(const char* ns, const std::string& content) {
    return std::string(kEnvelope) + "<" + content.substr(0, content.find_first_of(" />")) + " xmlns='" + ns + "'" +
           content.substr(content.find_first_of(" />")) + kEnvelopeEnd;
}

const std::string kGetSettings =
    operation(kNsImaging,
              "GetImagingSettings><VideoSourceToken>video_source_0</VideoSourceToken></GetImagingSettings>");

// Every Set runs as one change of the camera; with ForcePersistence it
// runs as a store: checked before anything is applied, stored after.
TEST_F(ServicesTest, SetsRunAsChangesAndForcePersistenceStores) {
    // Each row gives the brackets the camera must have seen. A refusal by canStore falls inside
    // the store bracket but before any set, hence two brackets and no sets, and it answers 500
    // with the camera's own reason. A ForcePersistence that cannot be read is the sender's
    // mistake: it answers 400 and no bracket is opened.
    struct Case {
        const char* what;
        std::string tail;  // after ImagingSettings
        std::string cannotStore;
        int status;
        std::vector<std::string> brackets;
        size_t sets;
        const char* says;
    } cases[] = {
        {"no ForcePersistence", "", "", 200, {"change{", "}"}, 1, nullptr},
        {"false", "<i:ForcePersistence>false</i:ForcePersistence>", "", 200, {"change{", "}"}, 1, nullptr},
        {"true", "<i:ForcePersistence>true</i:ForcePersistence>", "", 200, {"store{", "stored", "}"}, 1, nullptr},
        {"true, factory table current",
         "<i:ForcePersistence>true</i:ForcePersistence>",
         "the factory table is current",
         500,
         {"store{", "}"},
         0,
         "the factory table is current"},
        {"1, a window refused",
         "<i:ForcePersistence>1</i:ForcePersistence>",
         "the window does not start before it ends (507)",
         500,
         {"store{", "}"},
         0,
         "(507); nothing applied"},
        {"neither true nor false", "<i:ForcePersistence>yes</i:ForcePersistence>", "", 400, {}, 0, "ForcePersistence"},
    };
    // Makes each request differ in brightness (60, 61 and so on) and in nonce, so none is refused
    // as a replay and each asks for a value the camera does not already have.
    int n = 0;
    for (const Case& c : cases) {
        // The camera is shared by all rows, so its records are emptied before each of them.
        camera.brackets.clear();
        camera.applied.clear();
        camera.setsInChange.clear();
        camera.cannotStore = c.cannotStore;
        HttpAnswer a =
            post("/onvif/imaging_service", withToken("<t:Brightness>" + std::to_string(60 + n) + "</t:Brightness>",
                                                     "p" + std::to_string(n), c.tail));
        ++n;
        EXPECT_EQ(c.status, a.status) << c.what << ": " << a.body;
        EXPECT_EQ(c.brackets, camera.brackets) << c.what;
        EXPECT_EQ(c.sets, camera.applied.size()) << c.what;
        for (bool inside : camera.setsInChange) EXPECT_TRUE(inside) << c.what;
        if (c.says != nullptr) {
            EXPECT_NE(std::string::npos, a.body.find(c.says)) << c.what << ": " << a.body;
        }
    }
}

// A captured login opens nothing else: not the same request again, not
// another operation; libonvif's repeated reads are taken.
TEST_F(ServicesTest, CapturedLoginsAreRefused) {
    std::string set = withToken("<t:Brightness>77</t:Brightness>", "captured");
    EXPECT_EQ(200, post("/onvif/imaging_service", set).status);
    // The added space changes the bytes of the request but not its login. A check that compared
    // whole requests would let it through.
    HttpAnswer a = post("/onvif/imaging_service", set + " ");
    EXPECT_EQ(400, a.status);
    EXPECT_NE(std::string::npos, a.body.find("replay")) << a.body;
    std::string get = withLogin(kGetSettings, "read");
    EXPECT_EQ(200, post("/onvif/imaging_service", get).status);
    EXPECT_EQ(200, post("/onvif/imaging_service", get).status);  // the same millisecond
    // The read's login, captured and sent later on a Set.
    std::string reused = withToken("<t:Brightness>78</t:Brightness>", "read");
    now += 3;
    a = post("/onvif/imaging_service", reused);
    EXPECT_EQ(400, a.status) << a.body;
    // Only the first Set ever reached the camera.
    EXPECT_EQ((std::vector<std::pair<u32, int>>{{34, 77}}), camera.applied);
}

TEST_F(ServicesTest, PreAuthenticationOperationsOfEveryService) {
    // All rows are sent without a login. The clock, the service list and the capabilities answer
    // 200, because a client needs them before it can log in; device information and profiles
    // answer 401.
    struct Case {
        const char* path;
        const char* ns;
        const char* content;
        int status;
    } cases[] = {
        {"/onvif/device_service", kNsDevice, "GetSystemDateAndTime/>", 200},
        {"/onvif/device_service", kNsDevice, "GetServices><IncludeCapability>true</IncludeCapability></GetServices>",
         200},
        {"/onvif/device_service", kNsDevice, "GetCapabilities/>", 200},
        {"/onvif/device_service", kNsDevice, "GetServiceCapabilities/>", 200},
        {"/onvif/media_service", kNsMedia, "GetServiceCapabilities/>", 200},
        {"/onvif/imaging_service", kNsImaging, "GetServiceCapabilities/>", 200},
        {"/onvif/device_service", kNsDevice, "GetDeviceInformation/>", 401},
        {"/onvif/media_service", kNsMedia, "GetProfiles/>", 401},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status, post(c.path, operation(c.ns, c.content)).status) << c.content;
}

// validUtf8 returns the text with invalid bytes replaced, so text that comes back unchanged was
// valid.
bool wellFormedUtf8(const std::string& text) { return validUtf8(text) == text; }

TEST_F(ServicesTest, FaultsAreValidUtf8AndSoap11SendersAreToldToUpgrade) {
    // Four ways of being invalid: bytes that never occur in UTF-8, a lead byte without its
    // continuation, an encoded surrogate, and an overlong form of the slash. They sit in names and
    // namespaces, which a fault may quote back.
    const std::string bad[] = {
        std::string(kEnvelope) + "<x\xff\xfe>" + kEnvelopeEnd,
        std::string(kEnvelope) + "<GetFoo xmlns='urn:\xc3\x28'/>" + kEnvelopeEnd,
        std::string(kEnvelope) + "<Get\xed\xa0\x80 xmlns='urn:x'/>" + kEnvelopeEnd,
        std::string("<e:Envelope xmlns:e='http://www.w3.org/2003/05/soap-envelope'><e:Body><\xc0\xaf/>") + kEnvelopeEnd,
    };
    for (const std::string& body : bad) {
        HttpAnswer a = post("/onvif/device_service", body);
        EXPECT_NE(200, a.status);
        EXPECT_TRUE(wellFormedUtf8(a.body)) << a.body;
        Request r;
        std::string why;
        // The fault must itself be readable SOAP 1.2, or the client could not learn what went
        // wrong.
        EXPECT_EQ(Request::Status::Ok, r.parse(a.body, why)) << why << "\n" << a.body;
    }
    // Each invalid byte becomes U+FFFD (ef bf bd), and valid text around it stays: the parenthesis
    // after the broken lead byte survives. The literals are split because a b directly after a hex
    // escape would be read as another of its digits.
    EXPECT_EQ(
        "a\xef\xbf\xbd"
        "b\xc3\xa9\xef\xbf\xbd(",
        validUtf8("a\xff"
                  "b\xc3\xa9\xc3\x28"));

    // The request has no login, yet the answer is a version fault and not a 401: the envelope
    // version is checked first. The fault is written in SOAP 1.1 with its media type, since that
    // is what this sender can read.
    HttpAnswer a = post("/onvif/imaging_service",
                        "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body>"
                        "<GetImagingSettings xmlns='http://www.onvif.org/ver20/imaging/wsdl'/></s:Body></s:Envelope>");
    EXPECT_EQ(500, a.status);
    EXPECT_EQ("text/xml; charset=utf-8", a.contentType);
    EXPECT_NE(std::string::npos, a.body.find("<faultcode>s11:VersionMismatch</faultcode>")) << a.body;
    EXPECT_NE(std::string::npos, a.body.find("<env:Upgrade xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">"
                                             "<env:SupportedEnvelope qname=\"env:Envelope\"/></env:Upgrade>"))
        << a.body;
    // The HTTP layer's refusals, as the fault each sender reads.
    HttpAnswer r = Services::refusal(415, "the body must be application/soap+xml (SOAP 1.2)", true);
    EXPECT_EQ(415, r.status);
    EXPECT_NE(std::string::npos, r.body.find("s11:VersionMismatch")) << r.body;
    // With the last argument false the refusal is written as a SOAP 1.2 fault, with the status
    // passed in.
    r = Services::refusal(403, "Host header 'evil' does not name this server", false);
    EXPECT_EQ(403, r.status);
    EXPECT_NE(std::string::npos, r.body.find("<env:Value>env:Sender</env:Value><env:Subcode><env:Value>"
                                             "ter:NotAuthorized</env:Value>"))
        << r.body;
    // The media type is compared without regard to case, and parameters such as the charset are
    // ignored.
    EXPECT_TRUE(Services::soap11Type("TEXT/XML; charset=utf-8"));
    EXPECT_FALSE(Services::soap11Type("application/soap+xml"));
}

// A lens of the test's: focus steps of 16, the time of each on the test's
// clock, and whether each came inside a change.
struct LensCamera : FakeCamera {
    // Guards position, stepTimes and stepsOutside, which the mover's thread writes while the test
    // thread looks on.
    std::mutex mutex;
    std::vector<long long> stepTimes;
    // Set by the test before a move starts; without it steps are stamped 0. It is called with the
    // lens mutex held, so a test whose clock takes a lock of its own must not hold that lock while
    // it calls the lens.
    std::function<long long()> clock;
    int position = 5000;
    int stepsOutside = 0;
    LensCamera() { list.push_back(slider(1552, "Focus position", 0, 10000, 5000)); }
    bool motorisedLens() override { return true; }
    bool focusPosition(int& p) override {
        std::lock_guard<std::mutex> lock(mutex);
        p = position;
        return true;
    }
    // Takes the position in any case but reports success only inside a change, so an absolute move
    // outside one shows up as a failed request.
    bool setFocusPosition(int p) override {
        std::lock_guard<std::mutex> lock(mutex);
        position = p;
        return inChange;
    }
    // Moves by 16 and stops at the ends of the range: from 8 a step towards near goes to 0, not to
    // -8.
    bool focusStep(bool far) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (!inChange) ++stepsOutside;
        stepTimes.push_back(clock ? clock() : 0);
        position = far ? std::min(10000, position + 16) : std::max(0, position - 16);
        return true;
    }
    size_t steps() {
        std::lock_guard<std::mutex> lock(mutex);
        return stepTimes.size();
    }
};

// The time between steps is the period divided by the size of the speed: 100 ms at 1, 200 at 0.5,
// 2000 at 0.05. The sign gives the direction. The last row starts at 72, not a multiple of 16, and
// takes five steps over 56, 40, 24 and 8 to 0, the last one cut short by the end of the range.
TEST(OnvifFocus, ContinuousMovesAtARateProportionalToSpeedWithinTheRange) {
    struct Case {
        double speed;
        int from;
        long long interval;  // ms between steps: one a period (100 ms) at speed 1
        size_t steps;        // to the end of the range
    } cases[] = {
        {1, 10000 - 16 * 5, 100, 5}, {0.5, 10000 - 16 * 5, 200, 5}, {0.05, 10000 - 16 * 3, 2000, 3},
        {-0.25, 16 * 4, 400, 4},     {-1, 16 * 4 + 8, 100, 5},
    };
    for (const Case& c : cases) {
        LensCamera camera;
        camera.position = c.from;
        // Atomic because the mover's thread advances it from the wait hook while other threads may
        // read it.
        std::atomic<long long> clock{1000};
        camera.clock = [&] { return clock.load(); };
        // The wait hook does not sleep; it adds the time to the test's clock. A move of several
        // seconds is therefore over at once, and its step times are exact.
        FocusMover::Clock hooks{[&] { return clock.load(); },
                                [&](int ms, const std::function<bool()>&) { clock += ms; }};
        {
            // The mover lives in this inner block, so it is gone before the step times are read
            // below without the lens mutex.
            FocusMover mover(camera, 100, hooks);
            mover.start(c.speed, 0, 10000);
            // Real time is used only as a limit, about 30 seconds of polling, so a move that never
            // ends fails the test and does not hang it.
            for (int i = 0; i < 30000 && mover.moving(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_FALSE(mover.moving()) << c.speed << ": the move did not end at the range's end";
        }
        std::vector<long long> expected;
        // The first step comes at once, at 1000, and the others at fixed intervals: for speed 0.5
        // these are 1000, 1200, 1400, 1600 and 1800.
        for (size_t i = 0; i < c.steps; ++i) expected.push_back(1000 + static_cast<long long>(i) * c.interval);
        EXPECT_EQ(expected, camera.stepTimes) << c.speed;
        EXPECT_EQ(c.speed > 0 ? 10000 : 0, camera.position) << c.speed;
        EXPECT_EQ(0, camera.stepsOutside) << c.speed;
    }
}

TEST(OnvifFocus, StopEndsTheMoveAndEachStepIsAChange) {
    LensCamera camera;
    // The mover's thread takes one period of the test's clock for each
    // period the test allows, and no more until it is stopped.
    std::mutex mutex;
    std::condition_variable wake;
    // How many more periods the mover's thread may pass. At 0 it is held in the wait hook, so the
    // test decides exactly how far the move gets. Like clock, it is guarded by mutex.
    int allowed = 0;
    long long clock = 0;
    camera.clock = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return clock;
    };
    FocusMover::Clock hooks{camera.clock, [&](int ms, const std::function<bool()>& stopping) {
                                std::unique_lock<std::mutex> lock(mutex);
                                // The short timed waits let the thread notice stopping() although
                                // nothing signals wake for it. The number of rounds bounds the
                                // wait if the test neither allows a period nor stops the move.
                                for (int i = 0; i < 30000 && allowed == 0 && !stopping(); ++i)
                                    wake.wait_for(lock, std::chrono::milliseconds(1));
                                ASSERT_TRUE(allowed > 0 || stopping()) << "the test's watchdog";
                                // A wait ended by a stop leaves the allowance alone; one ended by
                                // an allowed period uses it up.
                                if (allowed > 0) --allowed;
                                clock += ms;
                            }};
    Credentials users;
    users.add("op", "pw");
    time_t now = kNow;
    Services services(
        camera, users, [&] { return now; }, hooks);
    // Sends a Move through the whole service, login included. Each call needs its own nonce, so
    // that no request is taken for a repeat of the one before.
    auto move = [&](const std::string& focus, const std::string& nonce) {
        HttpRequest r;
        r.method = "POST";
        r.target = "/onvif/imaging_service";
        r.headers = {{"Host", "127.0.0.1:8080"}};
        std::string body = operation(kNsImaging, "Move><VideoSourceToken>video_source_0</VideoSourceToken><Focus>" +
                                                     focus + "</Focus></Move>");
        r.body = body.replace(body.find("<e:Body>"), 0, ServicesTest::security(token("pw", now, nonce)));
        return services.handle(r);
    };
    const std::string tt = " xmlns:tt='http://www.onvif.org/ver10/schema'";
    EXPECT_EQ(200, move("<tt:Continuous" + tt + "><tt:Speed>0.5</tt:Speed></tt:Continuous>", "m1").status);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Six periods take the clock from 0 to 600. At one step every second period that allows
        // steps at 0, 200, 400 and 600, and then the thread waits for the stop.
        allowed = 6;
    }
    wake.notify_all();
    // The fourth step must have been made before the stop is sent, or the expected list of times
    // would depend on thread timing.
    for (int i = 0; i < 30000 && camera.steps() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A continuous move at speed 0 is the stop.
    EXPECT_EQ(200, move("<tt:Continuous" + tt + "><tt:Speed>0</tt:Speed></tt:Continuous>", "m2").status);
    // Speed 0.5: a step every second period, the first at once; nothing
    // after the stop, each step inside a change.
    EXPECT_EQ((std::vector<long long>{0, 200, 400, 600}), camera.stepTimes);
    // Four steps of 16 from the starting position 5000 make 5064.
    EXPECT_EQ(5000 + 4 * 16, camera.position);
    EXPECT_EQ(0, camera.stepsOutside);
    // Every position was set inside a change (setFocusPosition refuses otherwise).
    EXPECT_EQ(200, move("<tt:Absolute" + tt + "><tt:Position>1234</tt:Position></tt:Absolute>", "m3").status);
    EXPECT_EQ(1234, camera.position);
}

}  // namespace

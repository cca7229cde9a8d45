// The ONVIF units on their own: logins against a clock of the test's,
// the replay cache, SOAP reading, the mapping table and the services with
// a camera that records what reaches it.
#include <gtest/gtest.h>

#include <map>

#include "Authenticator.h"
#include "Hashes.h"
#include "ImagingMap.h"
#include "ReplayCache.h"
#include "Services.h"
#include "Soap.h"

using namespace onvif;
using sensorops::Control;
using sensorops::ControlType;

namespace {

const time_t kNow = 1798200000;  // 2026-12-25T12:00:00Z

std::string stamp(time_t t) {
    char buf[32];
    struct tm tm;
    gmtime_r(&t, &tm);
    strftime(buf, sizeof(buf), "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

UsernameToken token(const std::string& password, time_t created, const std::string& nonce = "0123456789abcdef") {
    UsernameToken t;
    t.present = true;
    t.username = "op";
    t.created = stamp(created);
    t.nonce = base64Encode(nonce);
    t.passwordType = kPasswordDigestType;
    t.password = base64Encode(sha1(nonce + t.created + password));
    return t;
}

struct Logins : ::testing::Test {
    time_t now = kNow;
    Credentials users;
    std::unique_ptr<Authenticator> auth;
    void SetUp() override {
        users.add("op", "pw");
        auth.reset(new Authenticator(
            users, [this] { return now; }, 300));
    }
    Authenticator::Result check(const UsernameToken& t, const std::string& body = "<b/>") {
        std::string why;
        return auth->check(t, HttpLogin{}, body, why);
    }
};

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
        if (c.ok) {
            EXPECT_EQ(c.value, t) << c.text;
        }
    }
}

TEST_F(Logins, DigestWithinTheWindowOfTheHostClock) {
    EXPECT_EQ(Authenticator::Result::Accepted, check(token("pw", kNow)));
    EXPECT_EQ(Authenticator::Result::Accepted, check(token("pw", kNow - 300, "a")));
    EXPECT_EQ(Authenticator::Result::Accepted, check(token("pw", kNow + 300, "b")));
    EXPECT_EQ(Authenticator::Result::Refused, check(token("pw", kNow - 301, "c")));
    EXPECT_EQ(Authenticator::Result::Refused, check(token("pw", kNow + 301, "d")));
    EXPECT_EQ(Authenticator::Result::Refused, check(token("wrong", kNow, "e")));
    UsernameToken plain = token("pw", kNow, "f");
    plain.passwordType = kPasswordTextType;
    plain.password = "pw";
    EXPECT_EQ(Authenticator::Result::Refused, check(plain));
    UsernameToken stranger = token("pw", kNow, "g");
    stranger.username = "nobody";
    EXPECT_EQ(Authenticator::Result::Refused, check(stranger));
}

TEST_F(Logins, ReplayIsTheSameDigestWithTheSameBody) {
    UsernameToken t = token("pw", kNow);
    EXPECT_EQ(Authenticator::Result::Accepted, check(t, "<GetImagingSettings/>"));
    // Same nonce and time, another request: a client's reseeded random
    // numbers, not a replay.
    EXPECT_EQ(Authenticator::Result::Accepted, check(t, "<GetOptions/>"));
    EXPECT_EQ(Authenticator::Result::Refused, check(t, "<GetImagingSettings/>"));
    now += 301;  // the window has passed: the time is refused, not remembered
    EXPECT_EQ(Authenticator::Result::Refused, check(t, "<GetOptions/>"));
}

TEST_F(Logins, HttpDigestOnNoncesOfOurOwn) {
    std::string challenge = auth->challenge(false);
    size_t at = challenge.find("nonce=\"") + 7;
    std::string nonce = challenge.substr(at, challenge.find('"', at) - at);
    auto header = [&](const std::string& n, const std::string& uri, const std::string& pw, const std::string& nc) {
        std::string ha1 = md5Hex("op:sensord:" + pw), ha2 = md5Hex("POST:" + uri);
        std::string response = md5Hex(ha1 + ":" + n + ":" + nc + ":cn:auth:" + ha2);
        return "Digest username=\"op\", realm=\"sensord\", nonce=\"" + n + "\", uri=\"" + uri +
               "\", qop=auth, nc=" + nc + ", cnonce=\"cn\", response=\"" + response + "\"";
    };
    std::string why;
    UsernameToken none;
    const std::string path = "/onvif/imaging_service";
    EXPECT_EQ(Authenticator::Result::Accepted,
              auth->check(none, HttpLogin{"POST", path, header(nonce, path, "pw", "00000001")}, "<a/>", why));
    EXPECT_EQ(Authenticator::Result::Refused,
              auth->check(none, HttpLogin{"POST", path, header(nonce, path, "pw", "00000001")}, "<a/>", why));
    EXPECT_EQ(Authenticator::Result::Accepted,
              auth->check(none, HttpLogin{"POST", path, header(nonce, path, "pw", "00000002")}, "<a/>", why));
    EXPECT_EQ(Authenticator::Result::Refused,
              auth->check(none, HttpLogin{"POST", path, header(nonce, path, "bad", "00000003")}, "<a/>", why));
    EXPECT_EQ(Authenticator::Result::Refused,
              auth->check(none, HttpLogin{"POST", path, header(nonce, "/other", "pw", "00000004")}, "<a/>", why));
    std::string forged = "1" + nonce.substr(1);
    EXPECT_EQ(Authenticator::Result::Refused,
              auth->check(none, HttpLogin{"POST", path, header(forged, path, "pw", "00000005")}, "<a/>", why));
    now += 301;
    EXPECT_EQ(Authenticator::Result::Stale,
              auth->check(none, HttpLogin{"POST", path, header(nonce, path, "pw", "00000006")}, "<a/>", why));
}

TEST(OnvifReplayCache, ForgetsExpiredKeysAndMakesRoomWhenFull) {
    ReplayCache cache(2);
    EXPECT_TRUE(cache.firstUse("a", 100, 200));
    EXPECT_FALSE(cache.firstUse("a", 150, 250));
    EXPECT_TRUE(cache.firstUse("a", 201, 300));  // expired, then seen anew
    EXPECT_TRUE(cache.firstUse("b", 201, 400));
    EXPECT_TRUE(cache.firstUse("c", 201, 500));  // full: "a", the first to expire, goes
    EXPECT_EQ(2u, cache.size());
    EXPECT_FALSE(cache.firstUse("b", 202, 400));
    EXPECT_TRUE(cache.firstUse("a", 202, 300));
}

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
        Request r;
        std::string why;
        EXPECT_EQ(c.status, r.parse(c.body, why)) << c.body << ": " << why;
    }
}

TEST(OnvifSoap, FaultsDeclareEveryPrefixTheyUse) {
    std::string xml = faultEnvelope(invalidArg("ter:SettingsInvalid", "Brightness: 150 <too much>"));
    EXPECT_NE(std::string::npos, xml.find("xmlns:ter=\"http://www.onvif.org/ver10/error\""));
    EXPECT_NE(std::string::npos, xml.find("<env:Value>env:Sender</env:Value><env:Subcode><env:Value>ter:InvalidArgVal"
                                          "</env:Value><env:Subcode><env:Value>ter:SettingsInvalid</env:Value>"));
    EXPECT_NE(std::string::npos, xml.find("150 &lt;too much&gt;"));
    EXPECT_EQ(400, invalidArg("ter:X", "").httpStatus());
    EXPECT_EQ(500, actionNotSupported("").httpStatus());
}

// A camera of the test's: controls as a small style gives them, and every
// value that reaches it.
struct FakeCamera : Camera {
    std::vector<Control> list;
    std::vector<std::pair<u32, int>> applied;
    std::map<u32, int> refuse;  // key -> library result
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
        auto r = refuse.find(key);
        if (r != refuse.end() && r->second == value) return -1;
        applied.push_back({key, value});
        for (Control& c : list)
            if (c.key == key) c.value = value;
        return 0;
    }
    bool focusMode(int& mode) override {
        mode = focus;
        return true;
    }
    bool wdrOffered() override { return wdr; }
    bool motorisedLens() override { return false; }
    bool focusPosition(int&) override { return false; }
    bool setFocusPosition(int) override { return false; }
    bool focusStep(bool) override { return false; }
    CameraInfo info() override { return CameraInfo(); }
    void changed() override {}
};

const char kSetOpen[] =
    "<e:Envelope xmlns:e='http://www.w3.org/2003/05/soap-envelope' xmlns:i='http://www.onvif.org/ver20/imaging/wsdl' "
    "xmlns:t='http://www.onvif.org/ver10/schema'><e:Body><i:SetImagingSettings><i:VideoSourceToken>video_source_0"
    "</i:VideoSourceToken><i:ImagingSettings>";
const char kSetClose[] = "</i:ImagingSettings></i:SetImagingSettings></e:Body></e:Envelope>";

struct ImagingSet : ::testing::Test {
    FakeCamera camera;
    // Reads a Set through the table: the values it asks for, or the fault.
    bool read(const std::string& settings, std::vector<std::pair<u32, int>>& values, Fault& fault) {
        Request r;
        std::string why;
        EXPECT_EQ(Request::Status::Ok, r.parse(kSetOpen + settings + kSetClose, why)) << why;
        ImagingState state;
        state.wdrOffered = camera.wdr;
        state.hasFocusMode = true;
        state.focusMode = camera.focus;
        return readImagingSettings(firstChild(r.operation(), kNsImaging, "ImagingSettings"), camera.list, state, values,
                                   fault);
    }
};

TEST_F(ImagingSet, ValuesThroughTheTable) {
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
        EXPECT_TRUE(read(c.settings, values, fault)) << c.settings << ": " << fault.reason;
        EXPECT_EQ(c.values, values) << c.settings;
    }
}

TEST_F(ImagingSet, RefusedFields) {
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
        EXPECT_EQ((std::vector<std::string>{"ter:InvalidArgVal", "ter:SettingsInvalid"}), fault.subcodes) << c;
    }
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
    std::string xml = imagingSettingsXml(camera.list, ImagingState{true, true, 2});
    EXPECT_EQ(
        "<tt:Brightness>50</tt:Brightness><tt:Contrast>50</tt:Contrast><tt:Exposure><tt:Mode>AUTO</tt:Mode>"
        "<tt:MaxExposureTime>16666.66667</tt:MaxExposureTime></tt:Exposure><tt:Focus><tt:AutoFocusMode>MANUAL"
        "</tt:AutoFocusMode><tt:NearLimit>1</tt:NearLimit></tt:Focus><tt:IrCutFilter>AUTO</tt:IrCutFilter>"
        "<tt:WideDynamicRange><tt:Mode>OFF</tt:Mode><tt:Level>50</tt:Level></tt:WideDynamicRange>"
        "<tt:Extension><tt:Extension><tt:Extension><tt:Defogging><tt:Mode>OFF</tt:Mode><tt:Level>0.25"
        "</tt:Level></tt:Defogging></tt:Extension></tt:Extension></tt:Extension>",
        xml);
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

struct ServicesTest : ::testing::Test {
    FakeCamera camera;
    Credentials users;
    std::unique_ptr<Services> services;
    time_t now = kNow;
    void SetUp() override {
        users.add("op", "pw");
        services.reset(new Services(camera, users, [this] { return now; }));
    }
    HttpAnswer post(const std::string& path, const std::string& body) {
        HttpRequest r;
        r.method = "POST";
        r.target = path;
        r.headers = {{"Host", "127.0.0.1:8080"}};
        r.body = body;
        return services->handle(r);
    }
    std::string withToken(const std::string& settings, const std::string& nonce) {
        UsernameToken t = token("pw", now, nonce);
        std::string header = "<e:Header><s:Security xmlns:s='" + std::string(kNsWsse) + "' xmlns:u='" + kNsWsu +
                             "'><s:UsernameToken><s:Username>op</s:Username><s:Password Type='" + kPasswordDigestType +
                             "'>" + t.password + "</s:Password><s:Nonce>" + t.nonce + "</s:Nonce><u:Created>" +
                             t.created + "</u:Created></s:UsernameToken></s:Security></e:Header>";
        std::string body = kSetOpen + settings + kSetClose;
        return body.replace(body.find("<e:Body>"), 0, header);
    }
};

TEST_F(ServicesTest, ALibraryRefusalUndoesWhatWasApplied) {
    camera.refuse[2353] = 70;
    HttpAnswer a =
        post("/onvif/imaging_service", withToken("<t:Brightness>60</t:Brightness><t:Contrast>70</t:Contrast>", "n1"));
    EXPECT_EQ(400, a.status);
    EXPECT_NE(std::string::npos, a.body.find("ter:SettingsInvalid")) << a.body;
    // The refused key is set back too (a handler may have recorded it), then what came before it.
    EXPECT_EQ((std::vector<std::pair<u32, int>>{{34, 60}, {2353, 50}, {34, 50}}), camera.applied);
    camera.applied.clear();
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
    EXPECT_NE(std::string::npos, a.body.find("<tt:Year>2026</tt:Year>"));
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

}  // namespace

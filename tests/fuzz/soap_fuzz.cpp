// sensord's ONVIF services: the request dispatcher, its SOAP reading and
// its logins, with a camera that records every change that reaches it.
//
// Input: a byte, then the request's body.
//   bits 0-1  the address: device, media, imaging, or another one
//   bits 2-3  the login: none, a valid WS-Security token, a valid HTTP
//             digest, a WS-Security token with a wrong password
//   bit 4     the camera has a motorised lens
//   bit 5     GET instead of POST
//   bit 6     a query after the address
// In the body, "$SEC" becomes the WS-Security header element of the login
// (nothing without one), so a token sits wherever the body puts it.
//
// Without a valid login nothing may reach the camera but reads: a change
// recorded then is a fault (the process aborts).
//
// Dictionary: soap.dict
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Hashes.h"
#include "Services.h"
#include "Soap.h"

namespace {

using sensorops::Control;
using sensorops::ControlType;

const time_t kNow = 1798200000;  // 2026-12-25T12:00:00Z
const char kUser[] = "op";
const char kPassword[] = "pw";

// The style's controls of the imaging table; every change recorded. The
// focus mover's thread calls it too.
class RecordingCamera : public onvif::Camera {
public:
    explicit RecordingCamera(bool motorised) : m_bMotorised(motorised) {
        m_list = {slider(34, "Brightness", 0, 100, 50),
                  slider(2353, "Contrast", 0, 100, 50),
                  slider(2354, "Saturation", 0, 100, 50),
                  slider(2355, "Sharpness", 0, 100, 50),
                  menu(16, "Exposure mode", {{0, "Auto"}, {1, "Shutter priority"}, {4, "Manual"}}, 1),
                  menu(49, "Max shutter", {{5, "1/25"}, {8, "1/60"}, {11, "1/250"}}, 8),
                  menu(144, "Day/night mode", {{0, "Auto"}, {1, "Day"}, {2, "Night"}, {3, "Schedule"}}, 3),
                  menu(2368, "WDR", {{0, "Off"}, {1, "On"}}, 0),
                  slider(2369, "WDR strength", 0, 100, 50),
                  menu(1536, "Focus mode", {{0, "Auto"}, {1, "Manual"}, {2, "One-shot"}}, 0),
                  slider(1537, "Near focus limit", 10, 1000, 100),
                  menu(2400, "Defog", {{0, "Off"}, {1, "On"}}, 0),
                  slider(2401, "Defog strength", 0, 200, 50)};
        // A motorised lens offers its focus position with its range.
        if (motorised) m_list.push_back(slider(1552, "Focus position", 0, 1000, 500));
    }

    size_t changes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nChanges;
    }

    bool controls(std::vector<Control>& out, std::string&) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        out = m_list;
        return true;
    }
    int setValue(u32 key, int value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nChanges;
        for (Control& c : m_list) {
            if (c.key != key) continue;
            if (value < c.min || value > c.max) return -1;  // as the library refuses it
            c.value = value;
        }
        return 0;
    }
    bool focusMode(int& mode) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        mode = m_nFocusMode;
        return true;
    }
    bool wdrOffered() override { return true; }
    bool motorisedLens() override { return m_bMotorised; }
    bool focusPosition(int& position) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        position = m_nFocus;
        return m_bMotorised;
    }
    bool setFocusPosition(int position) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nChanges;
        if (!m_bMotorised || position < 0 || position > 1000) return false;
        m_nFocus = position;
        return true;
    }
    bool focusStep(bool far) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nChanges;
        if (!m_bMotorised) return false;
        m_nFocus = far ? std::min(1000, m_nFocus + 10) : std::max(0, m_nFocus - 10);
        m_nFocusMode = 1;
        return true;
    }
    onvif::CameraInfo info() override {
        onvif::CameraInfo i;
        i.model = "fuzz";
        i.serialNumber = "0";
        i.firmware = "1";
        i.hardwareId = "h";
        i.frameRates = {25, 25};
        return i;
    }
    void changed() override {}

private:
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
        Control c = slider(key, label, entries.front().value, entries.back().value, value);
        c.type = ControlType::Menu;
        c.entries = entries;
        return c;
    }

    std::mutex m_mutex;
    std::vector<Control> m_list;
    bool m_bMotorised;
    int m_nFocus = 500;
    int m_nFocusMode = 0;
    size_t m_nChanges = 0;
};

std::string stamp(time_t t) {
    char buf[32];
    struct tm tm;
    gmtime_r(&t, &tm);
    strftime(buf, sizeof(buf), "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// A WS-Security header element with a fresh nonce.
std::string securityElement(const std::string& password) {
    static unsigned long counter = 0;
    std::string nonce = "fuzz-nonce-" + std::to_string(++counter);
    std::string created = stamp(kNow);
    std::string digest = onvif::base64Encode(onvif::sha1(nonce + created + password));
    return std::string("<wsse:Security xmlns:wsse=\"") + onvif::kNsWsse + "\" xmlns:wsu=\"" + onvif::kNsWsu +
           "\"><wsse:UsernameToken><wsse:Username>" + kUser + "</wsse:Username><wsse:Password Type=\"" +
           onvif::kPasswordDigestType + "\">" + digest + "</wsse:Password><wsse:Nonce>" + onvif::base64Encode(nonce) +
           "</wsse:Nonce><wsu:Created>" + created + "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

// A value of a Digest challenge ("" when absent).
std::string challengeValue(const std::string& challenge, const std::string& name) {
    size_t at = challenge.find(name + "=\"");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    return challenge.substr(at, challenge.find('"', at) - at);
}

// The Authorization header answering the services' own challenge.
std::string digestLogin(onvif::Services& services, const onvif::HttpRequest& request) {
    onvif::HttpRequest ask;
    ask.method = "POST";
    ask.target = request.target;
    ask.headers = {{"Host", "127.0.0.1:8080"}};
    onvif::HttpAnswer challenge = services.handle(ask);
    std::string nonce;
    for (const auto& h : challenge.headers)
        if (h.first == "WWW-Authenticate") nonce = challengeValue(h.second, "nonce");
    std::string realm = onvif::Authenticator::kRealm;
    std::string ha1 = onvif::md5Hex(std::string(kUser) + ":" + realm + ":" + kPassword);
    std::string ha2 = onvif::md5Hex(request.method + ":" + request.target);
    std::string response = onvif::md5Hex(ha1 + ":" + nonce + ":00000001:fuzzcnonce:auth:" + ha2);
    return std::string("Digest username=\"") + kUser + "\", realm=\"" + realm + "\", nonce=\"" + nonce + "\", uri=\"" +
           request.target +
           "\", algorithm=MD5, qop=auth, nc=00000001, cnonce=\"fuzzcnonce\", "
           "response=\"" +
           response + "\"";
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

SNS_FUZZ_TARGET(soap) {
    static const char* const kPaths[] = {onvif::kDevicePath, onvif::kMediaPath, onvif::kImagingPath,
                                         "/onvif/events_service"};
    enum Login { None, Token, Digest, WrongPassword };
    fuzz::Input in(data, size);
    uint8_t flags = in.byte();
    Login login = static_cast<Login>((flags >> 2) & 3);
    std::string body = in.rest();
    bool withToken = body.find("$SEC") != std::string::npos;

    RecordingCamera camera((flags & 0x10) != 0);
    onvif::Credentials users;
    users.add(kUser, kPassword);
    onvif::Services services(camera, users, [] { return kNow; });

    onvif::HttpRequest request;
    request.method = (flags & 0x20) != 0 ? "GET" : "POST";
    request.target = std::string(kPaths[flags & 3]) + ((flags & 0x40) != 0 ? "?fuzz=1" : "");
    request.headers = {{"Host", "127.0.0.1:8080"}, {"Content-Type", "application/soap+xml; charset=utf-8"}};
    replaceAll(body, "$SEC",
               login == Token           ? securityElement(kPassword)
               : login == WrongPassword ? securityElement("not-the-password")
                                        : std::string());
    request.body = body;
    if (login == Digest) request.headers.push_back({"Authorization", digestLogin(services, request)});

    onvif::HttpAnswer answer = services.handle(request);
    services.shutdown();
    if (answer.status < 200 || answer.status > 599) {
        fprintf(stderr, "an answer with status %d\n", answer.status);
        abort();
    }
    bool loggedIn = (login == Token && withToken) || login == Digest;
    if (!loggedIn && camera.changes() != 0) {
        fprintf(stderr, "%zu changes reached the camera without a login (status %d)\n", camera.changes(),
                answer.status);
        abort();
    }
    return 0;
}

/*
 * Carries out each operation as an HTTP request to a running daemon and turns the JSON answer back
 * into the caller's structures. The methods go through fetch or post into call, which first runs
 * open so that the access token is known, then folds transport errors, HTTP statuses and unusable
 * JSON into one Reply. A method therefore tests the reply's outcome before it reads the body. The
 * token, its header name and the open flag are shared by all requests, and the clock text is
 * renewed whenever a status is read.
 */
#include "HttpOperations.h"

#include <stdlib.h>

#include "ApiJson.h"
#include "KeyNames.h"

using nlohmann::json;

namespace sensorops {

namespace {

// Long enough for a flush or a reset on a slow flash, short enough that a
// daemon that stopped answering does not hold the user.
const int kConnectSeconds = 3;
const int kReadSeconds = 20;

bool isLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.compare(0, 4, "127.") == 0;
}

// "HOST:PORT", checked by the options.
std::string hostOf(const std::string& address) { return address.substr(0, address.rfind(':')); }
// The last colon splits the address, so an IPv6 host keeps its own colons: "::1:8080" gives the
// host "::1" and the port 8080.
int portOf(const std::string& address) { return atoi(address.c_str() + address.rfind(':') + 1); }

Outcome unreadable(const std::string& what) {
    return Outcome::refusal(Fault::Failed, "sensord's answer is unreadable: " + what);
}

}  // namespace

// A token passed in wins over SENSORD_TOKEN. If both are empty the member stays empty, and open
// then decides whether the daemon's own token may be used.
HttpOperations::HttpOperations(const std::string& address, const std::string& token)
    : m_strAddress(address),
      m_strHost(hostOf(address)),
      m_strToken(token),
      m_client(hostOf(address), portOf(address), kConnectSeconds, kReadSeconds) {
    if (m_strToken.empty()) {
        const char* env = getenv("SENSORD_TOKEN");
        if (env != nullptr) m_strToken = env;
    }
}

// Runs before each request but does its work once. A failed attempt leaves m_bOpen false, so the
// next operation tries again.
Outcome HttpOperations::open() {
    if (m_bOpen) return Outcome();
    // call runs open itself, so without the flag the session request would recurse without end. It
    // is cleared straight afterwards so that a failure further down does not count as open.
    m_bOpen = true;  // the session's own request
    Reply session = fetch("/api/session");
    m_bOpen = false;
    if (!session.outcome.ok())
        return Outcome::refusal(session.outcome.fault, "sensord at " + m_strAddress + ": " + session.outcome.reason);
    std::string header = textField(session.body, "tokenHeader");
    // The default header name stays when the daemon names none.
    if (!header.empty()) m_strTokenHeader = header;
    // The daemon hands its token out on loopback only, as to its page.
    std::string token = textField(session.body, "token");
    if (m_strToken.empty() && isLoopback(m_strHost)) m_strToken = token;
    if (m_strToken.empty())
        return Outcome::refusal(Fault::Unreachable, "sensord at " + m_strAddress +
                                                        " needs its access token: give --token TOKEN or set "
                                                        "SENSORD_TOKEN");
    m_bOpen = true;
    return Outcome();
}

HttpOperations::Reply HttpOperations::call(const char* method, const std::string& path, const json* body,
                                           bool wantJson) {
    Reply reply;
    reply.outcome = open();
    if (!reply.outcome.ok()) return reply;
    HttpHeaders headers;
    // The token can be empty here only for the session request, since open refuses to finish
    // without one.
    if (!m_strToken.empty()) headers.emplace_back(m_strTokenHeader, m_strToken);
    HttpAnswer a = m_client.request(method, path, headers, body != nullptr ? body->dump() : std::string());
    if (!a.reached) {
        reply.outcome = Outcome::refusal(Fault::Unreachable, a.error);
        return reply;
    }
    reply.text = a.body;
    // The 16 characters are the bare media type, so "application/json; charset=utf-8" matches too.
    // The false argument makes parse return a discarded value instead of throwing.
    if (a.contentType.compare(0, 16, "application/json") == 0) reply.body = json::parse(a.body, nullptr, false);
    // A discarded value becomes null, so the object tests below have one kind of absent JSON to
    // deal with.
    if (reply.body.is_discarded()) reply.body = json();
    Fault fault = faultOfStatus(a.status);
    if (fault != Fault::None) {
        std::string error = reply.body.is_object() ? textField(reply.body, "error") : std::string();
        reply.outcome = Outcome::refusal(fault, "HTTP " + std::to_string(a.status) + ": " +
                                                    (error.empty() ? std::string("no reason given") : error));
        // Hands on the daemon's structured refusal, which set uses to tell a refused value from
        // another failure.
        if (reply.body.is_object()) reply.outcome.value = refusalFromJson(reply.body.value("refusal", json()));
        return reply;
    }
    // Tested last, so that an HTTP error is reported with its status even when its body is not
    // JSON.
    if (wantJson && !reply.body.is_object())
        reply.outcome = Outcome::refusal(Fault::Failed, "the answer is not a JSON object (is it sensord there?)");
    return reply;
}

// Opens the session first so that a token just learnt goes into the header. On failure the headers
// are left as they were.
Outcome HttpOperations::authorise(HttpHeaders& headers) {
    Outcome reached = open();
    if (reached.ok() && !m_strToken.empty()) headers.emplace_back(m_strTokenHeader, m_strToken);
    return reached;
}

Outcome HttpOperations::status(Status& out) {
    Reply r = fetch("/api/status");
    if (!r.outcome.ok()) return r.outcome;
    std::string error;
    if (!statusFromJson(r.body, out, error)) return unreadable(error);
    if (!clockFromJson(r.body, m_strClock, error)) return unreadable("the status' clock: " + error);
    return Outcome();
}

// Asks for the whole status and copies four fields, which renews the clock text as well. The
// fields are copied even when the request failed, so the caller must look at the outcome before
// using them.
Outcome HttpOperations::current(Current& out) {
    Status s;
    Outcome o = status(s);
    out.scheme = s.scheme;
    out.schemeSum = s.schemeSum;
    out.mode = s.mode;
    out.threadScheme = s.threadScheme;
    return o;
}

Outcome HttpOperations::catalog(DeviceCatalog& out) {
    Reply r = fetch("/api/params");
    if (!r.outcome.ok()) return r.outcome;
    std::string error;
    if (!catalogFromJson(r.body, out, error)) return Outcome::refusal(Fault::Failed, error);
    return Outcome();
}

// open is called separately so that a daemon out of reach is reported without a key. Only a
// failure of the key's own request gets the key's name in front.
Outcome HttpOperations::get(u32 key, Value& out) {
    Outcome reached = open();
    if (!reached.ok()) return reached;
    Reply r = fetch("/api/params/" + std::to_string(key));
    if (!r.outcome.ok()) return Outcome::refusal(r.outcome.fault, keyLabel(key) + ": " + r.outcome.reason);
    if (!valueFromJson(r.body, out)) return unreadable("no 'value'");
    return Outcome();
}

// Sends all the values in one request. The applied callback therefore runs only after the daemon
// has answered for the whole list, once per value in the order given.
Outcome HttpOperations::set(const std::vector<KeyVal>& values, const SetFlags& flags, std::vector<Applied>& out) {
    out.clear();
    if (!flags.cache)
        return Outcome::refusal(Fault::BadRequest,
                                "--no-cache cannot run with --connect: sensord records every value it applies");
    Outcome reached = open();
    if (!reached.ok()) return reached;
    json body = json::object();
    // JSON member names are text, so key 5 travels as "5". A key given twice keeps its last value:
    // 5=1 and 5=2 send only {"5": 2}, and both passes of the loop below then read the same entry.
    for (const KeyVal& kv : values) body[std::to_string(kv.key)] = kv.value;
    json request{{"values", body}};
    if (flags.force) request["force"] = true;
    Reply r = post("/api/params", request);
    if (!r.outcome.ok()) {
        // The daemon's check names the value it refused as this one does.
        if (r.outcome.value.check != ValueCheck::None) return r.outcome;
        // With one value the failure can be pinned on its key; with several no key is named.
        std::string what =
            values.size() == 1 ? keyLabel(values[0].key) + "=" + std::to_string(values[0].value) + ": " : std::string();
        return Outcome::refusal(r.outcome.fault, what + r.outcome.reason);
    }
    for (const KeyVal& kv : values) {
        Applied a;
        std::string what = keyLabel(kv.key) + "=" + std::to_string(kv.value);
        // Read by type: an answer of another shape is refused, never thrown.
        if (!appliedOfKey(r.body, kv.key, a)) return unreadable("no 'applied' for " + what);
        out.push_back(a);
        // The entry is already stored, so size() - 1 is its index in values, starting at 0.
        if (flags.applied) flags.applied(out.size() - 1, a);
    }
    return Outcome();
}

// A conflict is not an error here: it is how the daemon says that the current scheme is the
// factory table, and it becomes a success with the factory flag set.
Outcome HttpOperations::flush(Stored& out) {
    Reply r = post("/api/flush", json::object());
    if (r.outcome.fault == Fault::Conflict) {
        out.factory = true;
        return Outcome();
    }
    if (!r.outcome.ok()) return r.outcome;
    storedFromJson(r.body, out);
    return Outcome();
}

Outcome HttpOperations::reset(int& scheme) {
    Reply r = post("/api/reset", json::object());
    if (!r.outcome.ok()) return r.outcome;
    scheme = intField(r.body, "scheme");
    return Outcome();
}

Outcome HttpOperations::restore(u32 key, int32_t& value) {
    Reply r = post("/api/restore", json{{"key", key}});
    if (!r.outcome.ok()) return r.outcome;
    // The answer lists values under their decimal key, the same form that set sends.
    value = intField(objectField(r.body, "values"), std::to_string(key).c_str(), 0);
    return Outcome();
}

Outcome HttpOperations::restoreLast(Stored& out) {
    Reply r = post("/api/restore-last", json::object());
    if (r.outcome.fault == Fault::Conflict) {
        out.factory = true;
        return Outcome();
    }
    if (!r.outcome.ok()) return r.outcome;
    out.scheme = intField(r.body, "scheme");
    return Outcome();
}

// The upper limit belongs to the daemon, so its state is fetched before the check. With a
// schemeSum of 4, the numbers 0 to 4 pass and 5 is refused without a second request.
Outcome HttpOperations::setScheme(int scheme, int& now) {
    Current s;
    Outcome known = current(s);
    if (!known.ok()) return known;
    // Checked here, with the words of a local run.
    if (scheme < 0 || scheme > s.schemeSum)
        return Outcome::refusal(Fault::Invalid, "scheme " + std::to_string(scheme) + " out of range 0 to " +
                                                    std::to_string(s.schemeSum) + " (" + std::to_string(s.schemeSum) +
                                                    " is the factory table)");
    Reply r = post("/api/scheme", json{{"scheme", scheme}});
    if (!r.outcome.ok()) return r.outcome;
    now = intField(r.body, "scheme");
    return Outcome();
}

// The mode is not checked on this side; a refusal by the daemon is passed on as it came.
Outcome HttpOperations::setMode(int mode, int& current) {
    Reply r = post("/api/mode", json{{"mode", mode}});
    if (!r.outcome.ok()) return r.outcome;
    current = intField(r.body, "mode");
    return Outcome();
}

// The axis is not sent: the same request serves for zoom, focus or both.
Outcome HttpOperations::lens(Axis, Lens& out) {
    Reply r = fetch("/api/lens");
    if (!r.outcome.ok()) return r.outcome;
    if (!lensFromJson(r.body, out)) return unreadable("no 'zoom' or 'focus'");
    return Outcome();
}

Outcome HttpOperations::lensStep(const std::string& step, Lens& out) {
    Reply r = post("/api/lens", json{{"step", step}});
    if (!r.outcome.ok()) return r.outcome;
    if (!lensFromJson(r.body, out)) return unreadable("no 'zoom' or 'focus'");
    return Outcome();
}

// Any axis but Zoom is sent as "focus", so the caller must pass one of the two.
Outcome HttpOperations::lensMove(Axis axis, int position, Lens& out) {
    Reply r = post("/api/lens", json{{axis == Axis::Zoom ? "zoom" : "focus", position}});
    if (!r.outcome.ok()) return r.outcome;
    if (!lensFromJson(r.body, out)) return unreadable("no 'zoom' or 'focus'");
    return Outcome();
}

Outcome HttpOperations::schemeTable(int scheme, std::vector<KeyVal>& out) {
    // Emptied first, so that a refusal before the fetch leaves no rows of an earlier call behind.
    out.clear();
    Current s;
    Outcome known = current(s);
    if (!known.ok()) return known;
    if (scheme < 0 || scheme > s.schemeSum)
        return Outcome::refusal(Fault::Invalid, "scheme " + std::to_string(scheme) + " out of range 0 to " +
                                                    std::to_string(s.schemeSum) + " (" + std::to_string(s.schemeSum) +
                                                    " is the factory table)");
    Reply r = fetch("/api/schemes/" + std::to_string(scheme));
    if (!r.outcome.ok()) return r.outcome;
    if (!tableFromJson(r.body, out)) return unreadable("no 'table' of [KEY, VALUE] pairs");
    return Outcome();
}

Outcome HttpOperations::style(std::string& text) {
    // The JSON check is turned off because the answer's text is handed over unparsed.
    Reply r = fetch("/api/style", false);
    if (!r.outcome.ok()) return r.outcome;
    text = r.text;
    return Outcome();
}

}  // namespace sensorops

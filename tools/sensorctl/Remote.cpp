/*
 * Talks HTTP to one daemon for the commands run with --connect. makeRemote hands out an
 * HttpRemote, which keeps one client, the token and the name of the header that carries it. open
 * comes first: it asks /api/session for the header name and, on loopback, for the token, and later
 * requests send both. Every request ends in answer, which turns a broken connection, a non-2xx
 * status or an unexpected body into a Reply with its reason.
 */
#include "Remote.h"

#include <stdlib.h>

#include <httplib.h>

#include "Output.h"

using nlohmann::json;

namespace sensorctl {

namespace {

// Long enough for a flush or a reset on a slow flash, short enough that a
// daemon that stopped answering does not hold the user.
const time_t kConnectSeconds = 3;
const time_t kReadSeconds = 20;

bool isLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.compare(0, 4, "127.") == 0;
}

std::string errorText(httplib::Error e) {
    switch (e) {
    case httplib::Error::Connection: return "connection refused (is sensord running there?)";
    case httplib::Error::ConnectionTimeout: return "no connection within " + std::to_string(kConnectSeconds) + " s";
    case httplib::Error::Read:
        return "no answer within " + std::to_string(kReadSeconds) + " s, or the connection broke";
    case httplib::Error::Write: return "the request could not be sent";
    default: return httplib::to_string(e);
    }
}

class HttpRemote : public Remote {
public:
    explicit HttpRemote(const Options& options);

    const std::string& address() const override { return m_strAddress; }
    bool open(const char* command) override;
    Reply get(const std::string& path) override;
    Reply getText(const std::string& path) override;
    Reply post(const std::string& path, const json& body) override;

private:
    Reply answer(const httplib::Result& r, bool json);
    httplib::Headers tokenHeaders() const;

    std::string m_strAddress;
    std::string m_strHost;
    int m_nPort = 0;
    std::string m_strToken;  // never printed
    std::string m_strTokenHeader = "X-Sensord-Token";
    // Declared after m_strHost and m_nPort: members are initialised in declaration order, and the
    // client is built from both.
    httplib::Client m_client;
    bool m_bOpen = false;
};

// "HOST:PORT", checked by the options.
std::string hostOf(const std::string& address) { return address.substr(0, address.rfind(':')); }
// Both helpers split at the last colon, so colons inside the host stay with it: "::1:8080" gives
// "::1" and 8080.
int portOf(const std::string& address) { return atoi(address.c_str() + address.rfind(':') + 1); }

HttpRemote::HttpRemote(const Options& options)
    : m_strAddress(options.address),
      m_strHost(hostOf(options.address)),
      m_nPort(portOf(options.address)),
      m_strToken(options.token),
      m_client(m_strHost, m_nPort) {
    // The option wins over the environment; open takes a token from the session only if both left
    // this empty.
    if (m_strToken.empty()) {
        const char* env = getenv("SENSORD_TOKEN");
        if (env != nullptr) m_strToken = env;
    }
    m_client.set_connection_timeout(kConnectSeconds, 0);
    m_client.set_read_timeout(kReadSeconds, 0);
    m_client.set_write_timeout(kReadSeconds, 0);
    m_client.set_keep_alive(true);
}

bool HttpRemote::open(const char* command) {
    // A failed attempt leaves m_bOpen false, so the next call tries again; after a success the
    // session is not asked for again.
    if (m_bOpen) return true;
    Reply session = get("/api/session");
    if (!session.ok) {
        failure(command, "sensord at " + m_strAddress + ": " + session.reason);
        return false;
    }
    auto header = session.body.find("tokenHeader");
    if (header != session.body.end() && header->is_string()) m_strTokenHeader = *header;
    // The daemon hands its token out on loopback only, as to its page.
    auto token = session.body.find("token");
    if (m_strToken.empty() && isLoopback(m_strHost) && token != session.body.end() && token->is_string())
        m_strToken = *token;
    if (m_strToken.empty()) {
        failure(command,
                "sensord at " + m_strAddress + " needs its access token: give --token TOKEN or set SENSORD_TOKEN");
        return false;
    }
    m_bOpen = true;
    return true;
}

Reply HttpRemote::answer(const httplib::Result& r, bool wantJson) {
    Reply reply;
    if (!r) {
        reply.reason = errorText(r.error());
        return reply;
    }
    // Filled in before the checks below, so a caller can still tell a 409 from other refusals when
    // ok is false.
    reply.status = r->status;
    reply.text = r->body;
    // Only the first 16 characters count, so "application/json; charset=utf-8" is JSON too.
    bool isJson = r->get_header_value("Content-Type").compare(0, 16, "application/json") == 0;
    // With exceptions off, a malformed body parses to a discarded value; the next line makes it
    // null, which the object checks below reject.
    if (isJson) reply.body = json::parse(r->body, nullptr, false);
    if (reply.body.is_discarded()) reply.body = json();
    if (r->status < 200 || r->status > 299) {
        // The server's "error" text comes first, then the HTTP reason phrase, then a fixed text: a
        // 404 with {"error":"no such key"} reads "HTTP 404: no such key".
        auto error = reply.body.is_object() ? reply.body.find("error") : reply.body.end();
        reply.reason = std::string("HTTP ") + std::to_string(r->status) + ": " +
                       (reply.body.is_object() && error != reply.body.end() && error->is_string()
                            ? error->get<std::string>()
                            : (r->reason.empty() ? std::string("no reason given") : r->reason));
        return reply;
    }
    if (wantJson && !reply.body.is_object()) {
        reply.reason = "the answer is not a JSON object (is it sensord there?)";
        return reply;
    }
    reply.ok = true;
    return reply;
}

httplib::Headers HttpRemote::tokenHeaders() const {
    httplib::Headers h;
    if (!m_strToken.empty()) h.emplace(m_strTokenHeader, m_strToken);
    return h;
}

Reply HttpRemote::get(const std::string& path) { return answer(m_client.Get(path, tokenHeaders()), true); }

Reply HttpRemote::getText(const std::string& path) { return answer(m_client.Get(path, tokenHeaders()), false); }

Reply HttpRemote::post(const std::string& path, const json& body) {
    return answer(m_client.Post(path, tokenHeaders(), body.dump(), "application/json"), true);
}

}  // namespace

std::unique_ptr<Remote> makeRemote(const Options& options) { return std::unique_ptr<Remote>(new HttpRemote(options)); }

}  // namespace sensorctl

#include "Guard.h"

#include <arpa/inet.h>
#include <string.h>
#include <strings.h>

#include <random>

#include "HttpServer.h"
#include "Options.h"

namespace sensord {

const char Guard::kTokenHeader[] = "X-Sensord-Token";

namespace {

std::string freshToken() {
    std::random_device random;
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 32; ++i) token += hex[random() & 15];
    return token;
}

bool isIpLiteral(const std::string& host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

bool isWildcard(const std::string& host) { return host == "0.0.0.0" || host == "::" || host.empty(); }

const int kHttpPort = 80;

// "name", "name:port", "[v6]" or "[v6]:port" into its parts; without a
// port, portLeftOut (http's default, as clients send it). False when
// malformed.
bool splitHostHeader(const std::string& value, int portLeftOut, std::string& name, int& port) {
    std::string rest;
    if (!value.empty() && value[0] == '[') {
        size_t close = value.find(']');
        if (close == std::string::npos || close < 2) return false;
        name = value.substr(1, close - 1);
        unsigned char buf[16];
        if (inet_pton(AF_INET6, name.c_str(), buf) != 1) return false;
        rest = value.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return false;
    } else {
        size_t colon = value.find(':');
        name = value.substr(0, colon);
        if (colon != std::string::npos) rest = value.substr(colon);
        if (name.find_first_of("[]") != std::string::npos) return false;
    }
    if (name.empty()) return false;
    if (rest.empty()) {
        port = portLeftOut;
        return true;
    }
    std::string digits = rest.substr(1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(digits);
    return true;
}

// Printable ASCII only: anything else in a name is no name of this server.
bool plainText(const std::string& text) {
    for (unsigned char ch : text)
        if (ch < 0x20 || ch > 0x7e) return false;
    return true;
}

bool changesState(const std::string& method) { return method != "GET" && method != "HEAD"; }

// The server would unpack a compressed body past the bound on bodies.
bool refusesCompressedBody(const http::Request& req, std::string& why) {
    std::string encoding = req.header("Content-Encoding");
    if (encoding.empty() || encoding == "identity") return false;
    why = "compressed bodies are not accepted";
    return true;
}

// The type of a Content-Type, compared without case; parameters may follow.
bool isMediaType(const std::string& value, const char* type) {
    size_t n = strlen(type);
    if (value.size() < n || strncasecmp(value.c_str(), type, n) != 0) return false;
    return value.size() == n || value[n] == ';' || value[n] == ' ' || value[n] == '\t';
}

bool isApi(const std::string& path) { return path.compare(0, 5, "/api/") == 0; }

// The ONVIF services: their clients log in through SOAP or HTTP digest,
// not with the page's token.
bool isOnvif(const std::string& path) { return path.compare(0, 7, "/onvif/") == 0; }

}  // namespace

Guard::Guard(const std::string& listenHost, int port, const std::string& token)
    : m_strListenHost(listenHost),
      m_nPort(port),
      m_strToken(token.empty() ? freshToken() : token),
      m_bTokenGiven(!token.empty()) {}

bool Guard::hostAllowed(const std::string& name, int port) const {
    if (port != m_nPort) return false;
    if (isLoopbackHost(m_strListenHost)) return isLoopbackHost(name);
    // Served beyond this machine: only addresses, never a name that some
    // DNS server could point here.
    if (!isIpLiteral(name) && name != "localhost") return false;
    return isWildcard(m_strListenHost) || name == m_strListenHost || isLoopbackHost(name);
}

bool Guard::tokenMatches(const std::string& offered) const {
    // Compared in constant time.
    unsigned char diff = offered.size() == m_strToken.size() ? 0 : 1;
    for (size_t i = 0; i < offered.size() && i < m_strToken.size(); ++i)
        diff |= static_cast<unsigned char>(offered[i] ^ m_strToken[i]);
    return diff == 0;
}

int Guard::check(const http::Request& req, std::string& why) const {
    std::string host = req.header("Host"), name;
    int port = 0;
    bool plain = plainText(host);
    // Some ONVIF clients leave the port out of Host whatever it is; the
    // name is still checked.
    int portLeftOut = isOnvif(req.path) ? m_nPort : kHttpPort;
    if (req.headerCount("Host") != 1 || !plain || !splitHostHeader(host, portLeftOut, name, port) ||
        !hostAllowed(name, port)) {
        why = "Host header '" + (plain ? host : std::string("?")) + "' does not name this server";
        return 403;
    }
    // The page's own origin names this server as its Host does, the
    // default port left out or not.
    std::string origin = req.header("Origin"), originName;
    int originPort = 0;
    bool sameOrigin = origin.compare(0, 7, "http://") == 0 && plainText(origin) &&
                      splitHostHeader(origin.substr(7), kHttpPort, originName, originPort) && originName == name &&
                      originPort == port;
    if (!origin.empty() && !sameOrigin) {
        why = "requests from other origins are refused";
        return 403;
    }
    if (isOnvif(req.path)) return checkOnvif(req, why);
    bool needsToken = changesState(req.method) || (m_bTokenGiven && isApi(req.path) && req.path != "/api/session");
    if (needsToken && !tokenMatches(req.header(kTokenHeader))) {
        why = std::string("missing or wrong ") + kTokenHeader + " header";
        return 403;
    }
    if (changesState(req.method)) {
        std::string length = req.header("Content-Length");
        bool hasBody = req.hasHeader("Transfer-Encoding") || length.find_first_not_of('0') != std::string::npos;
        std::string type = req.header("Content-Type");
        if (hasBody && !isMediaType(type, "application/json")) {
            why = "the body must be application/json";
            return 415;
        }
        if (refusesCompressedBody(req, why)) return 415;
    }
    return 0;
}

int Guard::checkOnvif(const http::Request& req, std::string& why) const {
    std::string type = req.header("Content-Type");
    if (changesState(req.method) && !isMediaType(type, "application/soap+xml")) {
        why = "the body must be application/soap+xml (SOAP 1.2)";
        return 415;
    }
    return refusesCompressedBody(req, why) ? 415 : 0;
}

}  // namespace sensord

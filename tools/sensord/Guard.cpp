#include "Guard.h"

#include <arpa/inet.h>

#include <random>

#include <httplib.h>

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

// "name:port" or "[v6]:port" into its parts; false when malformed.
bool splitHostHeader(const std::string& value, std::string& name, int& port) {
    size_t colon = value.rfind(':');
    if (colon == std::string::npos || colon + 1 >= value.size()) return false;
    name = value.substr(0, colon);
    if (!name.empty() && name.front() == '[') {
        if (name.size() < 3 || name.back() != ']') return false;
        name = name.substr(1, name.size() - 2);
    }
    std::string digits = value.substr(colon + 1);
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(digits);
    return !name.empty();
}

bool changesState(const std::string& method) { return method != "GET" && method != "HEAD"; }

bool isApi(const std::string& path) { return path.compare(0, 5, "/api/") == 0; }

// The ONVIF services: their clients log in through SOAP or HTTP digest,
// not with the page's token.
bool isOnvif(const std::string& path) { return path.compare(0, 7, "/onvif/") == 0; }

bool oneLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

}  // namespace

Guard::Guard(const std::string& listenHost, int port, const std::string& token)
    : m_strListenHost(listenHost),
      m_nPort(port),
      m_strToken(token.empty() ? freshToken() : token),
      m_bTokenGiven(!token.empty()) {}

bool Guard::hostAllowed(const std::string& value, bool portOptional) const {
    std::string name;
    int port = 0;
    if (portOptional && value.find(':') == std::string::npos) {
        name = value;
        port = m_nPort;
    } else if (!splitHostHeader(value, name, port)) {
        return false;
    }
    if (name.empty() || port != m_nPort) return false;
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

int Guard::check(const httplib::Request& req, std::string& why) const {
    std::string host = req.get_header_value("Host");
    // Some ONVIF clients leave the port out of Host; the name is still checked.
    if (req.get_header_value_count("Host") != 1 || !hostAllowed(host, isOnvif(req.path))) {
        why = "Host header '" + (oneLine(host) ? host : std::string("?")) + "' does not name this server";
        return 403;
    }
    std::string origin = req.get_header_value("Origin");
    if (!origin.empty() && origin != "http://" + host) {
        why = "requests from other origins are refused";
        return 403;
    }
    if (isOnvif(req.path)) return checkOnvif(req, why);
    bool needsToken = changesState(req.method) || (m_bTokenGiven && isApi(req.path) && req.path != "/api/session");
    if (needsToken && !tokenMatches(req.get_header_value(kTokenHeader))) {
        why = std::string("missing or wrong ") + kTokenHeader + " header";
        return 403;
    }
    if (changesState(req.method)) {
        bool hasBody = req.has_header("Transfer-Encoding") || req.get_header_value<uint64_t>("Content-Length") > 0;
        std::string type = req.get_header_value("Content-Type");
        if (hasBody && type.compare(0, 16, "application/json") != 0) {
            why = "the body must be application/json";
            return 415;
        }
        // The server would unpack it past the bound on bodies.
        std::string encoding = req.get_header_value("Content-Encoding");
        if (!encoding.empty() && encoding != "identity") {
            why = "compressed bodies are not accepted";
            return 415;
        }
    }
    return 0;
}

int Guard::checkOnvif(const httplib::Request& req, std::string& why) const {
    std::string type = req.get_header_value("Content-Type");
    if (changesState(req.method) && type.compare(0, 20, "application/soap+xml") != 0) {
        why = "the body must be application/soap+xml (SOAP 1.2)";
        return 415;
    }
    std::string encoding = req.get_header_value("Content-Encoding");
    if (!encoding.empty() && encoding != "identity") {
        why = "compressed bodies are not accepted";
        return 415;
    }
    return 0;
}

}  // namespace sensord

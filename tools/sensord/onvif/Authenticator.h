// The two logins ONVIF clients use: a WS-Security UsernameToken with a
// password digest in the SOAP header, and HTTP digest. Timestamps are
// checked against the host's UTC clock (the hook given), never against a
// scheme clock; every accepted login is kept against replay.
#ifndef SENSORD_ONVIF_AUTHENTICATOR_H
#define SENSORD_ONVIF_AUTHENTICATOR_H

#include <time.h>

#include <functional>
#include <string>

#include "Credentials.h"
#include "ReplayCache.h"
#include "Soap.h"

namespace onvif {

// What the HTTP side hands over for HTTP digest.
struct HttpLogin {
    std::string method;
    std::string target;         // the request target as sent ("/onvif/device_service")
    std::string authorization;  // the Authorization header, "" when absent
};

class Authenticator {
public:
    enum class Result {
        Accepted,
        Missing,  // no login offered
        Refused,  // a login offered and not accepted (why says why)
        Stale,    // an HTTP digest nonce of ours that has expired: ask again
    };

    Authenticator(const Credentials& credentials, std::function<time_t()> now, int windowSeconds = 300);

    bool hasUsers() const { return !m_credentials.empty(); }
    Result check(const UsernameToken& token, const HttpLogin& http, const std::string& body, std::string& why);
    // The WWW-Authenticate value of a 401 answer.
    std::string challenge(bool stale) const;

    // "2026-12-25T10:00:00Z", with or without fractions of a second, "Z" or
    // a "+hh:mm"/"-hh:mm" offset; false when malformed.
    static bool parseUtc(const std::string& text, time_t& out);

    static const char kRealm[];

private:
    Result checkToken(const UsernameToken& token, const std::string& body, std::string& why);
    Result checkHttp(const HttpLogin& http, const std::string& body, std::string& why);
    std::string nonceFor(time_t issued) const;

    Credentials m_credentials;
    std::function<time_t()> m_now;
    int m_nWindow;
    std::string m_strSecret;  // signs our HTTP digest nonces
    ReplayCache m_replays;
};

}  // namespace onvif

#endif

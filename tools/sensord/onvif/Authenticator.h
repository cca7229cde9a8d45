// The two logins ONVIF clients use: a WS-Security UsernameToken with a
// password digest in the SOAP header, and HTTP digest. Timestamps are
// checked against the host's UTC clock (the hook given), never against a
// scheme clock. A login is used once: it authorises at most one request
// that changes state, and reads may repeat it within a short grace of its
// first use; every accepted login is kept until its time is no longer
// accepted.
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
        Full,     // a sound login, but no room to keep it: try again later
    };

    // capacity: the logins kept at most (0: kLoginsPerSecond over the
    // time a login is accepted, a window either side of its time).
    Authenticator(const Credentials& credentials, std::function<time_t()> now, int windowSeconds = 300,
                  size_t capacity = 0);

    bool hasUsers() const { return !m_credentials.empty(); }
    // changes: the request changes the camera's state.
    Result check(const UsernameToken& token, const HttpLogin& http, bool changes, std::string& why);
    // The WWW-Authenticate value of a 401 answer.
    std::string challenge(bool stale) const;

    // "2026-12-25T10:00:00Z", with or without fractions of a second, "Z" or
    // a "+hh:mm"/"-hh:mm" offset; false when malformed.
    static bool parseUtc(const std::string& text, time_t& out);

    static const char kRealm[];
    // Logins a second the cache is sized for, over the time a login lives.
    static const size_t kLoginsPerSecond = 32;

private:
    Result checkToken(const UsernameToken& token, bool changes, std::string& why);
    Result checkHttp(const HttpLogin& http, bool changes, std::string& why);
    Result used(ReplayCache::Use use, std::string& why) const;
    std::string nonceFor(time_t issued, const std::string& salt) const;

    Credentials m_credentials;
    std::function<time_t()> m_now;
    int m_nWindow;
    std::string m_strSecret;  // signs our HTTP digest nonces
    ReplayCache m_replays;
};

}  // namespace onvif

#endif

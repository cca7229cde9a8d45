// What a request must show before it is served, as on a device's web
// interface: a Host header that names this server (no DNS rebinding), the
// access token for anything that changes state (and for every API read
// when the token was given on the command line), no foreign Origin, and
// uncompressed JSON bodies only; the ONVIF services need no token but
// uncompressed SOAP 1.2 bodies.
#ifndef SENSORD_GUARD_H
#define SENSORD_GUARD_H

#include <string>

namespace sensord {

namespace http {
struct Request;
}

class Guard {
public:
    // listenHost and port as bound; token empty: a fresh one is made and
    // handed to pages (loopback only).
    Guard(const std::string& listenHost, int port, const std::string& token);

    const std::string& token() const { return m_strToken; }
    // True when the token came from the command line: pages must ask the
    // user for it, and API reads need it too.
    bool tokenGiven() const { return m_bTokenGiven; }

    // 0 when the request may go on; otherwise the HTTP status, with the
    // one-line reason in why.
    int check(const http::Request& req, std::string& why) const;

    static const char kTokenHeader[];

private:
    bool hostAllowed(const std::string& name, int port) const;
    int checkOnvif(const http::Request& req, std::string& why) const;
    bool tokenMatches(const std::string& offered) const;

    std::string m_strListenHost;
    int m_nPort;
    std::string m_strToken;
    bool m_bTokenGiven;
};

}  // namespace sensord

#endif

// The Guard's reading of Host and Origin as clients send them: the
// default port left out, IPv6 literals in brackets, bytes that are not
// text.
#include <gtest/gtest.h>

#include "Guard.h"
#include "HttpServer.h"

namespace {

using sensord::Guard;
using sensord::http::Request;

// One row: listen and port build the Guard, host and origin become the request's headers, and
// status is what check must return, 0 for a request let through and 403 for a refused one.
struct Case {
    const char* what;
    const char* listen;
    int port;
    std::string host;
    // An empty origin sends no Origin header at all, whereas an empty host still goes out as a
    // Host header with an empty value.
    std::string origin;
    int status;
    const char* why;  // part of the reason, or ""
};

TEST(SensordGuardTest, HostAndOriginAsClientsSendThem) {
    const Case cases[] = {
        {"port given", "127.0.0.1", 8080, "127.0.0.1:8080", "", 0, ""},
        {"default port left out", "127.0.0.1", 80, "127.0.0.1", "", 0, ""},
        {"default port given", "127.0.0.1", 80, "127.0.0.1:80", "", 0, ""},
        {"no port for another port", "127.0.0.1", 8080, "127.0.0.1", "", 403, "does not name this server"},
        {"localhost, default port", "127.0.0.1", 80, "localhost", "", 0, ""},
        {"IPv6 in brackets", "::1", 8080, "[::1]:8080", "", 0, ""},
        {"IPv6 in brackets, default port", "::1", 80, "[::1]", "", 0, ""},
        {"IPv6 without brackets", "::1", 8080, "::1:8080", "", 403, "does not name this server"},
        {"brackets around a name", "::1", 8080, "[localhost]:8080", "", 403, "does not name this server"},
        {"unclosed bracket", "::1", 8080, "[::1:8080", "", 403, "does not name this server"},
        {"empty port", "127.0.0.1", 80, "127.0.0.1:", "", 403, "does not name this server"},
        {"empty Host", "127.0.0.1", 80, "", "", 403, "does not name this server"},
        {"not text", "127.0.0.1", 80, "\xff\xfe", "", 403, "Host header '?' does not name this server"},
        {"UTF-8 name", "127.0.0.1", 80, "caf\xc3\xa9:80", "", 403, "Host header '?'"},
        {"origin without the default port", "127.0.0.1", 80, "127.0.0.1:80", "http://127.0.0.1", 0, ""},
        {"origin of the page", "127.0.0.1", 8080, "127.0.0.1:8080", "http://127.0.0.1:8080", 0, ""},
        {"origin of another port", "127.0.0.1", 8080, "127.0.0.1:8080", "http://127.0.0.1:8081", 403, "other origins"},
        {"origin of another name", "127.0.0.1", 80, "127.0.0.1", "http://localhost", 403, "other origins"},
        {"origin by https", "127.0.0.1", 80, "127.0.0.1", "https://127.0.0.1", 403, "other origins"},
        {"origin in brackets", "::1", 8080, "[::1]:8080", "http://[::1]:8080", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Guard for each row, because the address and port it compares Host and Origin
        // with are given at construction.
        Guard guard(c.listen, c.port, "");
        Request req;
        req.method = "GET";
        req.path = "/api/session";
        req.headers.push_back({"Host", c.host});
        if (!c.origin.empty()) req.headers.push_back({"Origin", c.origin});
        std::string why;
        EXPECT_EQ(c.status, guard.check(req, why)) << why;
        // Searching for an empty string succeeds at position 0, so rows that name no reason pass
        // here whatever why holds; the others need their words somewhere in it.
        EXPECT_NE(std::string::npos, why.find(c.why)) << why;
    }
}

TEST(SensordGuardTest, OneHostOnly) {
    Guard guard("127.0.0.1", 80, "");
    Request req;
    req.method = "GET";
    req.path = "/";
    // The table above accepts this same value at port 80 when it comes once, so the 403 is for the
    // repetition. The names differ in case, so both spellings have to count as Host.
    req.headers = {{"Host", "127.0.0.1"}, {"host", "127.0.0.1"}};
    std::string why;
    EXPECT_EQ(403, guard.check(req, why));
}

// Media types are compared without case, their parameters aside.
TEST(SensordGuardTest, MediaTypesWithoutCase) {
    // The path decides which media type is wanted: SOAP for the ONVIF service, JSON for the
    // parameters. The rows ending in "xmlx" and "jsonp" would slip through a comparison of
    // prefixes only.
    struct TypeCase {
        const char* path;
        const char* type;
        int status;
    } cases[] = {
        {"/onvif/device_service", "application/soap+xml; charset=utf-8", 0},
        {"/onvif/device_service", "APPLICATION/SOAP+XML; Charset=UTF-8", 0},
        {"/onvif/device_service", "Application/Soap+Xml", 0},
        {"/onvif/device_service", "application/soap+xmlx", 415},
        {"/onvif/device_service", "text/xml", 415},
        {"/api/params", "application/json", 0},
        {"/api/params", "Application/JSON; charset=utf-8", 0},
        {"/api/params", "application/jsonp", 415},
        {"/api/params", "text/plain", 415},
    };
    // One Guard serves all the rows; its third argument is the token that each request has to
    // carry.
    Guard guard("127.0.0.1", 8080, "secret");
    for (const TypeCase& c : cases) {
        Request req;
        req.method = "POST";
        req.path = c.path;
        // Host, length and token are right in each row, so a status other than 0 can only come
        // from the pairing of path and type. No body is filled in: the check goes by the headers.
        req.headers = {{"Host", "127.0.0.1:8080"},
                       {"Content-Length", "2"},
                       {"Content-Type", c.type},
                       {Guard::kTokenHeader, "secret"}};
        std::string why;
        EXPECT_EQ(c.status, guard.check(req, why)) << c.path << " " << c.type << ": " << why;
    }
}

}  // namespace

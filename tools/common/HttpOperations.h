// The operations against a running sensord, through its JSON API.
#ifndef TOOLS_COMMON_HTTPOPERATIONS_H
#define TOOLS_COMMON_HTTPOPERATIONS_H

#include <string>

#include <nlohmann/json.hpp>

#include "HttpClient.h"
#include "Operations.h"

namespace sensorops {

class HttpOperations : public Operations {
public:
    // address "HOST:PORT"; token "" for the daemon's own on loopback, else
    // $SENSORD_TOKEN.
    HttpOperations(const std::string& address, const std::string& token);

    const std::string& address() const { return m_strAddress; }
    // The daemon's clock as its status gives it: "07:55 (virtual, 60x)".
    const std::string& clock() const { return m_strClock; }

    Outcome status(Status& out) override;
    Outcome current(Current& out) override;
    Outcome catalog(DeviceCatalog& out) override;
    Outcome get(u32 key, Value& out) override;
    using Operations::set;
    Outcome set(const std::vector<KeyVal>& values, const SetFlags& flags, std::vector<Applied>& out) override;
    Outcome flush(Stored& out) override;
    Outcome reset(int& scheme) override;
    Outcome restore(u32 key, int32_t& value) override;
    Outcome restoreLast(Stored& out) override;
    Outcome setScheme(int scheme, int& current) override;
    Outcome setMode(int mode, int& current) override;
    Outcome lens(Axis axis, Lens& out) override;
    Outcome lensStep(const std::string& step, Lens& out) override;
    Outcome lensMove(Axis axis, int position, Lens& out) override;
    Outcome style(std::string& text) override;
    Outcome schemeTable(int scheme, std::vector<KeyVal>& out) override;

private:
    struct Reply {
        Outcome outcome;
        nlohmann::json body;
        std::string text;
    };
    // Reaches the daemon and learns its token (first use only).
    Outcome open();
    Reply call(const char* method, const std::string& path, const nlohmann::json* body, bool wantJson = true);
    Reply fetch(const std::string& path, bool wantJson = true) { return call("GET", path, nullptr, wantJson); }
    Reply post(const std::string& path, const nlohmann::json& body) { return call("POST", path, &body); }

    std::string m_strAddress;
    std::string m_strHost;
    std::string m_strToken;  // never printed
    std::string m_strTokenHeader = "X-Sensord-Token";
    std::string m_strClock;
    HttpClient m_client;
    bool m_bOpen = false;
};

}  // namespace sensorops

#endif

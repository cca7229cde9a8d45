// The client side of --connect: one sensord's JSON API, with its access
// token and timeouts, so that no command hangs on a daemon that does not
// answer. Made over cpp-httplib where sensorctl is built with it.
#ifndef SENSORCTL_REMOTE_H
#define SENSORCTL_REMOTE_H

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Options.h"

namespace sensorctl {

struct Reply {
    bool ok = false;      // a 2xx answer with the body expected
    int status = 0;       // HTTP status, 0 when no answer came
    nlohmann::json body;  // the JSON body (null for text answers)
    std::string text;     // the body as sent
    std::string reason;   // why it is not ok: the server's one-line error, or the connection's
};

class Remote {
public:
    virtual ~Remote() = default;

    virtual const std::string& address() const = 0;
    // Reaches the daemon and learns its token (first use only); false
    // after the command's one-line report.
    virtual bool open(const char* command) = 0;

    virtual Reply get(const std::string& path) = 0;
    // A text answer (the UI style).
    virtual Reply getText(const std::string& path) = 0;
    virtual Reply post(const std::string& path, const nlohmann::json& body) = 0;
};

// A client for options.address; null when this sensorctl was built
// without cpp-httplib.
std::unique_ptr<Remote> makeRemote(const Options& options);

}  // namespace sensorctl

#endif

// sensord's JSON API as a table of routes: each a method, a path, the body
// fields it takes, whether it changes the controller's state, and a named
// handler. The handlers see sensord's own request and answer, not the HTTP
// library's; the server (Api.cpp) reads and checks the body, maps refusals
// to status codes and tells the monitor about changes.
#ifndef SENSORD_ROUTES_H
#define SENSORD_ROUTES_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Operations.h"

namespace sensord {

class Clock;
class Device;
class EventHub;
class Guard;

// What the handlers work with.
struct Services {
    Device& device;
    sensorops::Operations& ops;
    Clock& clock;
    EventHub& hub;
    const Guard& guard;
};

struct ApiRequest {
    std::vector<std::string> matches;  // the path's parts in parentheses
    nlohmann::json body;               // an object of the route's fields only ({} without a body)
};

struct ApiAnswer {
    nlohmann::json body = nlohmann::json::object();
    std::string text;  // a text answer instead, of this type
    std::string textType;
};

// A refusal with its status and one-line reason, raised by a handler or a
// reader of the request; a refusal of the operations becomes one through
// refuse().
struct Refusal {
    int status;
    std::string reason;
    nlohmann::json refusal = nullptr;  // the check's refusal of a value, where one caused it
};
[[noreturn]] void refuse(const sensorops::Outcome& outcome);

typedef void (*Handler)(Services& services, const ApiRequest& request, ApiAnswer& answer);

struct Route {
    const char* method;
    const char* path;                 // as shown: "/api/params/KEY"
    const char* pattern;              // as matched: "/api/params/(\\d+)"
    std::vector<const char*> fields;  // the body's fields (POST)
    bool changesState;
    Handler handler;
    const char* summary;
};

// Every route of the API but the event stream, which the server serves
// itself (it holds the connection).
const std::vector<Route>& apiRoutes();

// Whether the route stores the state (the flush, the reset): it runs
// alone among the routes that change it, so that its check sees only its
// own store.
bool storesState(const Route& route);

// The routes for the help: "  GET  /api/status  ..." lines, the event stream among them.
std::string routesHelp();

}  // namespace sensord

#endif

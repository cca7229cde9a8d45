// sensord's change stream read by a client: the events of GET /api/events
// (server-sent events: "id:", "event:", "data:" lines, a blank line ends
// each) as they come, for as long as the wait allows.
#ifndef TOOLS_COMMON_CHANGESTREAM_H
#define TOOLS_COMMON_CHANGESTREAM_H

#include <functional>
#include <string>
#include <vector>

#include "HttpClient.h"
#include "Operations.h"

namespace sensorops {

class HttpOperations;

struct ChangeEvent {
    unsigned long long id = 0;
    std::string name;  // "values", "scheme", "lens", "clock", ...
    std::string data;  // one line of JSON
};

// Splits the stream's text into events, whatever the pieces it arrives
// in. An event larger than 1 MiB ends the reading: no answer of sensord's
// is, and a stream without blank lines must not grow without bound.
class EventReader {
public:
    // Appends the events the text completes; false once the stream is
    // unreadable.
    bool feed(const std::string& text, std::vector<ChangeEvent>& out);

private:
    void line(const std::string& text, std::vector<ChangeEvent>& out);

    std::string m_pending;  // an incomplete line
    ChangeEvent m_event;
    bool m_bHasData = false;
    size_t m_nEventSize = 0;
    bool m_bBroken = false;
};

// Follows the daemon's changes from the moment the stream starts:
// started is told once it has, take of each event (false: no more).
// Returns how it ended; why says what ended it (the refusal, the break,
// the stall) where the end is not the caller's own.
StreamEnd followChanges(HttpOperations& ops, const StreamWait& wait, const std::function<void()>& started,
                        const std::function<bool(const ChangeEvent&)>& take, Outcome& why);

}  // namespace sensorops

#endif

// The server's open connections, for the two ways of ending one that
// libmicrohttpd lacks: a deadline for a request's head counted from its
// first byte (libmicrohttpd restarts its idle timer with every header
// line, so a head sent a line at a time never ends), and room kept below
// the connection limit by ending the oldest unfinished requests first, so
// that a new client always finds a place.
//
// Connections are known by their socket and grouped by the event loop
// that holds them (each loop has its own share of the limit). The table
// ends a connection by the hook given, under its own lock: a socket is
// ended only while it is still open, never after its number was reused.
#ifndef SENSORD_CONNECTIONS_H
#define SENSORD_CONNECTIONS_H

#include <stdint.h>

#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace sensord {
namespace http {

class Connections {
public:
    typedef long long Ms;
    typedef std::thread::id Group;
    typedef std::function<void(int fd)> End;
    // The bytes a socket has received so far (0 when unknown).
    typedef std::function<uint64_t(int fd)> BytesIn;

    // headMs: the longest a request's head may take from its first byte;
    // share: the connections one loop may hold; room: what each loop
    // keeps free of its share.
    Connections(Ms headMs, unsigned share, unsigned room, End end, BytesIn bytesIn);

    // A connection accepted by the loop of group; the oldest unfinished
    // requests of that loop (then its oldest kept-alive connections) are
    // ended while it holds more than its share less the room.
    void opened(int fd, Group group, Ms now);
    // The request line is in: the head has begun, if it had not.
    void headBegun(int fd, Ms now);
    // The head is in whole: its deadline no longer runs.
    void headDone(int fd);
    // The answer is queued: the connection is not ended for room.
    void answering(int fd);
    // The request has ended; the connection waits for the next one.
    void requestDone(int fd, Ms now);
    void closed(int fd);
    // Heads begun since the last look (a byte arrived on a waiting
    // connection) start their deadline now; heads past it are ended.
    void sweep(Ms now);

    // For the tests and the figures.
    struct Counts {
        size_t open = 0;
        unsigned long long endedForRoom = 0;
        unsigned long long endedLate = 0;
    };
    Counts counts();

    // The bytes received on a TCP socket, from the kernel's own count.
    static uint64_t tcpBytesIn(int fd);

private:
    enum class State {
        Waiting,    // no byte of a request yet (new or kept alive)
        Head,       // the head is arriving: its deadline runs
        Body,       // the head is in, the body arriving or the route running
        Answering,  // the answer is going out (an event stream stays here)
    };
    struct Entry {
        Group group;
        State state = State::Waiting;
        Ms since = 0;         // when the state began
        uint64_t mark = 0;    // bytes received when the connection began waiting
        bool ending = false;  // ended by us, its close not seen yet
        bool kept = false;    // waiting after a request: kept alive
    };

    void makeRoom(Group group, int newcomer);
    void endLocked(int fd, Entry& e);

    Ms m_nHeadMs;
    unsigned m_nKeep;  // connections one loop holds at most
    End m_end;
    BytesIn m_bytesIn;
    std::mutex m_mutex;
    std::map<int, Entry> m_entries;
    std::map<Group, unsigned> m_live;  // entries not ending, per group
    Counts m_counts;
};

}  // namespace http
}  // namespace sensord

#endif

// sensord's HTTP server: requests and answers of sensord's own, served by
// libmicrohttpd. One event loop per server thread holds every connection,
// so that idle, slow or kept-alive clients cost a socket and a bounded
// amount of memory each, never a thread; a request is handed to its
// route only once it has arrived whole, within the bounds below.
#ifndef SENSORD_HTTPSERVER_H
#define SENSORD_HTTPSERVER_H

#include <stddef.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct MHD_Daemon;

namespace sensord {
namespace http {

class Connections;

typedef std::vector<std::pair<std::string, std::string>> Fields;

struct Request {
    std::string method;  // "GET", "POST", ...; HEAD is routed as GET
    std::string path;    // decoded, without the query
    std::string target;  // the request line's target as sent (path and query, undecoded)
    int localPort = 0;   // the port the server listens on
    Fields headers;      // as sent, in order
    Fields query;        // decoded
    std::string body;
    std::vector<std::string> matches;  // the route's captures, [0] the whole path

    // The first header of that name (any case), or "".
    std::string header(const std::string& name) const;
    size_t headerCount(const std::string& name) const;
    bool hasHeader(const std::string& name) const { return headerCount(name) > 0; }
    std::string queryValue(const std::string& name) const;
};

// An endless answer (an event stream): the server asks for more whenever
// the client can take it, and sleeps between wakes.
class Stream {
public:
    virtual ~Stream() = default;
    // Called once before next(): wake may be called from any thread, at
    // any time, whenever next() may have something new.
    virtual void attach(std::function<void()> wake) = 0;
    // Appends what is ready to text (nothing: wait for a wake); false once
    // the stream has ended.
    virtual bool next(std::string& text) = 0;
};

struct Answer {
    int status = 0;  // 0: not answered yet
    std::string type;
    std::string body;
    Fields headers;
    std::shared_ptr<Stream> stream;  // set: the body is this stream, chunked

    void setContent(const std::string& text, const std::string& contentType) {
        body = text;
        type = contentType;
    }
};

struct Limits {
    size_t maxBody = 64 * 1024;           // Content-Length or chunked, alike
    unsigned maxConnections = 2048;       // every open connection, idle or not
    unsigned idleSeconds = 10;            // a connection that sends nothing for this long is closed
    size_t connectionMemory = 32 * 1024;  // request line and headers of one connection
    unsigned threads = 4;                 // event loops; a route runs on its connection's loop
    int backlog = 256;                    // connections waiting for accept
    unsigned headSeconds = 10;            // a request's head from its first byte to its end
    unsigned room = 0;                    // connections each loop keeps free (0: an eighth of its share)
    unsigned sweepMs = 200;               // how often heads are looked at
    std::function<long long()> clockMs;   // the heads' clock (none: the monotonic clock)
};

class Server {
public:
    typedef std::function<void(const Request&, Answer&)> Handler;
    // Why a request is refused by the server itself ("" keeps the text
    // below), to put in the answer's body; the request as far as it was read.
    typedef std::function<void(const Request&, Answer&, const std::string& reason)> ErrorBody;

    explicit Server(const Limits& limits = Limits());
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The path must match pattern whole (ECMAScript).
    void route(const std::string& method, const std::string& pattern, Handler handler);
    void Get(const std::string& pattern, Handler handler) { route("GET", pattern, std::move(handler)); }
    void Post(const std::string& pattern, Handler handler) { route("POST", pattern, std::move(handler)); }
    // GET of the files of a folder ("/" is index.html).
    void serveFiles(const std::string& folder);
    // Seen with the headers, before the body is read: an answer with a
    // status ends the request there.
    void setGate(Handler gate) { m_gate = std::move(gate); }
    void setErrorBody(ErrorBody errorBody) { m_errorBody = std::move(errorBody); }
    void setDefaultHeaders(const Fields& headers) { m_defaultHeaders = headers; }

    // Binds and listens; port 0 takes a free one. False with the reason.
    bool bind(const std::string& host, int port, std::string& error);
    int port() const { return m_nPort; }
    // Starts the event loops on the bound socket; false with the reason.
    bool start(std::string& error);
    // Closes every connection and stops (after streams were ended).
    void stop();

    // Entry points of the event loops (internal).
    struct Exchange;
    struct StreamState;
    void answerRequest(Exchange& x, Answer& answer);
    void dispatch(Exchange& x, Answer& answer);
    void refuse(const Request& req, Answer& answer, int status, const std::string& reason);
    void compress(const Request& req, Answer& answer);
    bool serveFile(const Request& req, Answer& answer);
    const Limits& limits() const { return m_limits; }
    const Handler& gate() const { return m_gate; }
    Connections* connections() const { return m_connections.get(); }
    long long nowMs() const;

private:
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };

    Limits m_limits;
    std::vector<Route> m_routes;
    std::string m_strFiles;
    Handler m_gate;
    ErrorBody m_errorBody;
    Fields m_defaultHeaders;
    int m_nListen = -1;
    int m_nPort = 0;
    MHD_Daemon* m_pDaemon = nullptr;
    std::unique_ptr<Connections> m_connections;
    std::thread m_sweeper;
    std::mutex m_sweepMutex;
    std::condition_variable m_sweepWake;
    bool m_bSweepStop = false;

public:
    // The stream answers, so that a stop can end them: libmicrohttpd
    // aborts the process when it is stopped with a connection suspended.
    void keepStream(const std::shared_ptr<StreamState>& state);
    bool stopping() const { return m_bStopping.load(); }
    std::atomic<int> m_nParked{0};  // stream connections suspended now

private:
    void endStreams();
    std::mutex m_streamsMutex;
    std::vector<std::weak_ptr<StreamState>> m_streams;
    std::atomic<bool> m_bStopping{false};
};

}  // namespace http
}  // namespace sensord

#endif

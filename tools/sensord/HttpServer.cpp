#include "HttpServer.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include <microhttpd.h>

#include "Compression.h"
#include "Connections.h"

namespace sensord {
namespace http {

namespace {

// Room for the files, pipes and the journal besides the connections.
const rlim_t kSpareFiles = 64;
// What of a chunked body past the bound is read (and dropped) to answer
// 413 at its end; beyond it the connection is closed.
const size_t kMaxDropped = 1024 * 1024;

bool sameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Repeated names are kept as separate entries, which headerCount() relies on. An argument without
// a value, as in "?a", is stored with an empty one.
MHD_Result collect(void* cls, enum MHD_ValueKind, const char* key, const char* value) {
    static_cast<Fields*>(cls)->emplace_back(key != nullptr ? key : "", value != nullptr ? value : "");
    return MHD_YES;
}

// Content-Length as a number; false when it is not one.
bool readLength(const std::string& text, unsigned long long& length) {
    // Nineteen digits are at most 9999999999999999999, which fits 64 bits, so stoull() cannot
    // throw for overflow.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    length = std::stoull(text);
    return true;
}

bool sendsBody(const std::string& method) { return method == "POST" || method == "PUT" || method == "PATCH"; }

const char* fileType(const std::string& path) {
    static const struct {
        const char* ending;
        const char* type;
    } kTypes[] = {{".html", "text/html; charset=utf-8"},
                  {".css", "text/css; charset=utf-8"},
                  {".js", "text/javascript; charset=utf-8"},
                  {".json", "application/json"},
                  {".svg", "image/svg+xml"},
                  {".png", "image/png"},
                  {".ico", "image/x-icon"},
                  {".txt", "text/plain; charset=utf-8"}};
    // The ending is compared with its case: "a.PNG" falls through to the general binary type.
    for (const auto& t : kTypes) {
        size_t n = strlen(t.ending);
        if (path.size() >= n && path.compare(path.size() - n, n, t.ending) == 0) return t.type;
    }
    return "application/octet-stream";
}

// Path segments of plain names only: no "..", no hidden files.
bool plainFilePath(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    size_t at = 1;
    // "/css/app.css" is checked as "css" and "app.css". The loop also runs when at equals the
    // size, so the empty segment after the last slash of "/a/" is seen and refused.
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(at, end - at);
        if (segment.empty() || segment[0] == '.') return false;
        if (segment.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") !=
            std::string::npos)
            return false;
        at = end + 1;
    }
    return true;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // A directory can be opened for reading, so the type is checked here before anything is read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buf[8192];
    ssize_t n = 0;
    while (ok && (n = read(fd, buf, sizeof(buf))) != 0) {
        // A read interrupted by a signal is simply repeated. After a real error bytes may hold
        // part of the file, so callers use it only on true.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            ok = false;
        else
            bytes.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}

// Enough descriptors for every connection allowed; fewer connections
// when the hard limit does not allow them.
unsigned fitConnections(unsigned wanted) {
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return wanted;
    // For 1000 connections 1064 descriptors are needed. With a hard limit of 512 the soft limit
    // rises to 512 and 448 connections are allowed; with one of 100 the fixed 16 is used.
    rlim_t need = static_cast<rlim_t>(wanted) + kSpareFiles;
    if (rl.rlim_cur < need) {
        rl.rlim_cur = rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= need ? need : rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
        // Read back because setrlimit() may have failed; the count below rests on the limit really
        // in force.
        getrlimit(RLIMIT_NOFILE, &rl);
    }
    if (rl.rlim_cur >= need) return wanted;
    return rl.rlim_cur > 2 * kSpareFiles ? static_cast<unsigned>(rl.rlim_cur - kSpareFiles) : 16;
}

int socketOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info != nullptr ? info->connect_fd : -1;
}

}  // namespace

// Gives the first header of that name, in any case of letters. An absent header and an empty one
// both give ""; headerCount() tells them apart.
std::string Request::header(const std::string& name) const {
    for (const auto& h : headers)
        if (sameName(h.first, name)) return h.second;
    return "";
}

size_t Request::headerCount(const std::string& name) const {
    size_t n = 0;
    for (const auto& h : headers)
        if (sameName(h.first, name)) ++n;
    return n;
}

std::string Request::queryValue(const std::string& name) const {
    for (const auto& q : query)
        if (q.first == name) return q.second;
    return "";
}

// One request on its way in.
struct Server::Exchange {
    Request req;
    bool started = false;   // the headers have been seen
    bool answered = false;  // queued before the body was read whole
    bool tooLarge = false;  // a chunked body past the bound: dropped
    size_t dropped = 0;
    MHD_Connection* connection = nullptr;
    int fd = -1;
};

// One stream answer. The loop asks for more while the client takes it;
// with nothing to send the connection is suspended, and a wake resumes
// it. The mutex makes "nothing yet, suspend" and a wake exclusive, so no
// wake is lost between them.
struct Server::StreamState {
    std::mutex mutex;
    Server* server = nullptr;
    MHD_Connection* connection = nullptr;
    std::shared_ptr<Stream> stream;
    std::string pending;
    bool ended = false;
    bool suspended = false;
    bool wakePending = false;
    bool closed = false;
    bool parked = false;  // suspended and not yet read again
};

namespace {

struct Callbacks {
    static MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                const char* version, const char* data, size_t* size, void** context);
    static MHD_Result takeRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                  const char* version, const char* data, size_t* size, void** context);
    static void* onTarget(void*, const char* target, MHD_Connection*);
    static void onCompleted(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode);
    static void onConnection(void*, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code);
    static ssize_t readStream(void* cls, uint64_t, char* buf, size_t max);
    static void freeStream(void* cls);
};

// The weak pointer lets a wake outlive its connection: once the state is gone, the call does
// nothing.
void wakeStream(const std::weak_ptr<Server::StreamState>& weak) {
    std::shared_ptr<Server::StreamState> s = weak.lock();
    if (!s) return;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->closed) return;
    if (s->suspended) {
        // Cleared before the resume, so a second wake does not resume the same connection twice.
        s->suspended = false;
        MHD_resume_connection(s->connection);
    } else {
        s->wakePending = true;
    }
}

}  // namespace

ssize_t Callbacks::readStream(void* cls, uint64_t, char* buf, size_t max) {
    auto* holder = static_cast<std::shared_ptr<Server::StreamState>*>(cls);
    Server::StreamState& s = **holder;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.parked) {
        s.parked = false;
        --s.server->m_nParked;
    }
    // The server stops: every stream ends now.
    if (s.server->stopping()) return MHD_CONTENT_READER_END_OF_STREAM;
    while (s.pending.empty() && !s.ended) {
        s.wakePending = false;
        if (!s.stream->next(s.pending)) s.ended = true;
        if (!s.pending.empty() || s.ended) break;
        if (s.wakePending) continue;
        s.suspended = true;
        s.parked = true;
        ++s.server->m_nParked;
        MHD_suspend_connection(s.connection);
        return 0;
    }
    if (s.pending.empty()) return MHD_CONTENT_READER_END_OF_STREAM;
    size_t n = std::min(max, s.pending.size());
    memcpy(buf, s.pending.data(), n);
    s.pending.erase(0, n);
    return static_cast<ssize_t>(n);
}

void Callbacks::freeStream(void* cls) {
    auto* holder = static_cast<std::shared_ptr<Server::StreamState>*>(cls);
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard<std::mutex> lock((*holder)->mutex);
        (*holder)->closed = true;
        if ((*holder)->parked) {
            (*holder)->parked = false;
            --(*holder)->server->m_nParked;
        }
        stream.swap((*holder)->stream);
    }
    stream.reset();  // ends the stream's own bookkeeping, outside the lock
    delete holder;
}

// What the library calls: nothing may be thrown back into it. A request
// that fails unexpectedly has its connection closed.
MHD_Result Callbacks::onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                const char* version, const char* data, size_t* size, void** context) {
    try {
        return takeRequest(cls, connection, url, method, version, data, size, context);
    } catch (...) {
        return MHD_NO;
    }
}

MHD_Result Callbacks::takeRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                  const char*, const char* data, size_t* size, void** context) {
    Server& server = *static_cast<Server*>(cls);
    auto* x = static_cast<Server::Exchange*>(*context);
    if (x == nullptr) *context = x = new Server::Exchange;
    if (!x->started) {
        // The headers are in: the bounds and the gate decide before any
        // byte of the body is read.
        x->started = true;
        x->connection = connection;
        x->fd = socketOf(connection);
        server.connections()->headDone(x->fd);
        x->req.localPort = server.port();
        if (x->req.target.empty()) x->req.target = url;
        x->req.method = method;
        x->req.path = url;
        MHD_get_connection_values(connection, MHD_HEADER_KIND, collect, &x->req.headers);
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collect, &x->req.query);
        Answer answer;
        unsigned long long length = 0;
        std::string lengthText = x->req.header("Content-Length");
        size_t encodings = x->req.headerCount("Transfer-Encoding");
        if (encodings > 1 || (encodings == 1 && !sameName(x->req.header("Transfer-Encoding"), "chunked")))
            server.refuse(x->req, answer, 400, "the only transfer coding taken is chunked");
        else if (encodings == 1 && !lengthText.empty())
            server.refuse(x->req, answer, 400, "a chunked body with a Content-Length");
        else if (!lengthText.empty() && readLength(lengthText, length) && length > server.limits().maxBody)
            server.refuse(x->req, answer, 413, "");
        else if (lengthText.empty() && encodings == 0 && sendsBody(x->req.method))
            server.refuse(x->req, answer, 411, "");
        if (answer.status == 0 && server.gate()) server.gate()(x->req, answer);
        if (answer.status != 0) {
            x->answered = true;
            server.answerRequest(*x, answer);
        }
        return MHD_YES;
    }
    if (*size > 0) {
        size_t n = *size;
        *size = 0;
        if (x->answered) return MHD_YES;
        if (!x->tooLarge && x->req.body.size() + n > server.limits().maxBody) {
            // A chunked body past the bound: nothing more is kept. The
            // answer can go out only once the body has ended; a body that
            // goes on much further gets the connection closed instead.
            x->tooLarge = true;
            std::string().swap(x->req.body);
        }
        if (x->tooLarge) {
            x->dropped += n;
            return x->dropped > kMaxDropped ? MHD_NO : MHD_YES;
        }
        x->req.body.append(data, n);
        return MHD_YES;
    }
    if (x->answered) return MHD_YES;
    Answer answer;
    if (x->tooLarge)
        server.refuse(x->req, answer, 413, "");
    else
        server.dispatch(*x, answer);
    x->answered = true;
    server.answerRequest(*x, answer);
    return MHD_YES;
}

// The target as the client sent it, before it is decoded (a digest login
// signs it so).
void* Callbacks::onTarget(void* cls, const char* target, MHD_Connection* connection) {
    Server& server = *static_cast<Server*>(cls);
    server.connections()->headBegun(socketOf(connection), server.nowMs());
    auto* x = new Server::Exchange;
    x->req.target = target != nullptr ? target : "";
    return x;
}

void Callbacks::onCompleted(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode) {
    Server& server = *static_cast<Server*>(cls);
    server.connections()->requestDone(socketOf(connection), server.nowMs());
    delete static_cast<Server::Exchange*>(*context);
    *context = nullptr;
}

// Every answer goes out as soon as it is written, not after the client's
// delayed acknowledgement. The table of connections learns of each; its
// close is told before libmicrohttpd closes the socket.
void Callbacks::onConnection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    Server& server = *static_cast<Server*>(cls);
    int fd = socketOf(connection);
    if (fd < 0) return;
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        server.connections()->closed(fd);
        return;
    }
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    // Each event loop accepts on its own thread and holds its own share.
    server.connections()->opened(fd, std::this_thread::get_id(), server.nowMs());
}

Server::Server(const Limits& limits) : m_limits(limits) {}

long long Server::nowMs() const {
    if (m_limits.clockMs) return m_limits.clockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Server::~Server() {
    // The threads have to end before the socket they accept on is closed.
    stop();
    if (m_nListen >= 0) close(m_nListen);
}

void Server::route(const std::string& method, const std::string& pattern, Handler handler) {
    // The pattern is compiled here, so a malformed one throws at registration. Worker threads read
    // the list without a lock, so routes have to be added before start().
    m_routes.push_back(Route{method, std::regex(pattern), std::move(handler)});
}

void Server::serveFiles(const std::string& folder) { m_strFiles = folder; }

void Server::refuse(const Request& req, Answer& answer, int status, const std::string& reason) {
    answer = Answer();
    answer.status = status;
    if (m_errorBody) m_errorBody(req, answer, reason);
    if (answer.body.empty()) answer.setContent(reason.empty() ? "refused\n" : reason + "\n", "text/plain");
}

bool Server::serveFile(const Request& req, Answer& answer) {
    if (m_strFiles.empty()) return false;
    std::string path = req.path == "/" ? std::string("/index.html") : req.path;
    std::string bytes;
    // An unacceptable path and a file that cannot be read look the same to dispatch(), which
    // answers 404 to both.
    if (!plainFilePath(path) || !readWholeFile(m_strFiles + path, bytes)) return false;
    answer.status = 200;
    answer.setContent(bytes, fileType(path));
    return true;
}

void Server::dispatch(Exchange& x, Answer& answer) {
    Request& req = x.req;
    const std::string method = req.method == "HEAD" ? "GET" : req.method;
    try {
        for (const Route& r : m_routes) {
            std::smatch m;
            if (r.method != method || !std::regex_match(req.path, m, r.pattern)) continue;
            for (const auto& part : m) req.matches.push_back(part.str());
            r.handler(req, answer);
            if (answer.status == 0) answer.status = 200;
            return;
        }
        if (method == "GET" && serveFile(req, answer)) return;
        refuse(req, answer, 404, "");
    } catch (const std::exception& e) {
        refuse(req, answer, 500, std::string("internal error: ") + e.what());
    } catch (...) {
        refuse(req, answer, 500, "internal error: unknown");
    }
}

void Server::answerRequest(Exchange& x, Answer& answer) {
    MHD_Response* response = nullptr;
    if (answer.stream) {
        auto* holder = new std::shared_ptr<StreamState>(std::make_shared<StreamState>());
        (*holder)->server = this;
        (*holder)->connection = x.connection;
        keepStream(*holder);
        (*holder)->stream = answer.stream;
        std::weak_ptr<StreamState> weak = *holder;
        answer.stream->attach([weak] { wakeStream(weak); });
        response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, &Callbacks::readStream, holder,
                                                     &Callbacks::freeStream);
        if (response == nullptr) {
            Callbacks::freeStream(holder);
            return;
        }
    } else {
        compress(x.req, answer);
        response = MHD_create_response_from_buffer(answer.body.size(), const_cast<char*>(answer.body.data()),
                                                   MHD_RESPMEM_MUST_COPY);
        if (response == nullptr) return;
    }
    for (const auto& h : m_defaultHeaders) MHD_add_response_header(response, h.first.c_str(), h.second.c_str());
    if (!answer.type.empty()) MHD_add_response_header(response, "Content-Type", answer.type.c_str());
    for (const auto& h : answer.headers) MHD_add_response_header(response, h.first.c_str(), h.second.c_str());
    m_connections->answering(x.fd);
    MHD_queue_response(x.connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
}

// The page's files and the API's text in gzip where the client takes it.
// ONVIF's answers stay as they are: its clients are not all ready for it.
void Server::compress(const Request& req, Answer& answer) {
    const size_t kWorthIt = 1024;
    if (answer.body.size() < kWorthIt || !compressibleType(answer.type) || req.path.compare(0, 7, "/onvif/") == 0)
        return;
    answer.headers.push_back({"Vary", "Accept-Encoding"});
    std::string packed;
    if (!acceptsGzip(req.header("Accept-Encoding")) || !gzipText(answer.body, packed) ||
        packed.size() >= answer.body.size())
        return;
    answer.body.swap(packed);
    answer.headers.push_back({"Content-Encoding", "gzip"});
}

bool Server::bind(const std::string& host, int port, std::string& error) {
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    struct addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    // An empty host becomes a null one, which with AI_PASSIVE means every local address.
    int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        error = gai_strerror(rc);
        return false;
    }
    int fd = -1;
    // A name may resolve to several addresses; the first that can be bound and listened on is
    // used. error holds the last failure, and stays empty if only socket() failed.
    for (struct addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        // Not SO_REUSEPORT: a second daemon on this port is refused instead
        // of being handed half the connections.
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, m_limits.backlog) != 0) {
            error = strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        if (error.empty()) error = "address unusable";
        return false;
    }
    struct sockaddr_storage addr;
    socklen_t len = sizeof(addr);
    // Asked back from the system, so that port 0 yields the port really chosen.
    getsockname(fd, reinterpret_cast<struct sockaddr*>(&addr), &len);
    m_nPort = addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<struct sockaddr_in6*>(&addr)->sin6_port)
                                         : ntohs(reinterpret_cast<struct sockaddr_in*>(&addr)->sin_port);
    m_nListen = fd;
    return true;
}

bool Server::start(std::string& error) {
    if (m_nListen < 0) {
        error = "not bound";
        return false;
    }
    unsigned connections = fitConnections(m_limits.maxConnections);
    // Each connection's memory is one block of this size: taken from mmap,
    // it goes back to the system when the connection closes, where the
    // heap would keep what a thousand connections once held.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(m_limits.connectionMemory));
    // libmicrohttpd gives each loop an equal share of the limit.
    unsigned loops = m_limits.threads > 1 ? m_limits.threads : 1;
    unsigned share = connections / loops;
    unsigned room = m_limits.room != 0 ? m_limits.room : std::max(1u, share / 8);
    m_connections.reset(new Connections(
        static_cast<long long>(m_limits.headSeconds) * 1000, share, room, [](int fd) { shutdown(fd, SHUT_RDWR); },
        &Connections::tcpBytesIn));
    m_pDaemon =
        MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr,
                         nullptr, &Callbacks::onRequest, this, MHD_OPTION_LISTEN_SOCKET,
                         static_cast<MHD_socket>(m_nListen), MHD_OPTION_THREAD_POOL_SIZE, m_limits.threads,
                         MHD_OPTION_CONNECTION_LIMIT, connections, MHD_OPTION_CONNECTION_TIMEOUT, m_limits.idleSeconds,
                         MHD_OPTION_CONNECTION_MEMORY_LIMIT, m_limits.connectionMemory, MHD_OPTION_URI_LOG_CALLBACK,
                         &Callbacks::onTarget, this, MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::onCompleted, this,
                         MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::onConnection, this, MHD_OPTION_END);
    if (m_pDaemon == nullptr) {
        error = "the HTTP server did not start";
        return false;
    }
    m_bSweepStop = false;
    m_sweeper = std::thread([this] {
        std::unique_lock<std::mutex> lock(m_sweepMutex);
        while (
            !m_sweepWake.wait_for(lock, std::chrono::milliseconds(m_limits.sweepMs), [this] { return m_bSweepStop; }))
            m_connections->sweep(nowMs());
    });
    return true;
}

void Server::stop() {
    if (m_sweeper.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_sweepMutex);
            m_bSweepStop = true;
        }
        m_sweepWake.notify_all();
        m_sweeper.join();
    }
    if (m_pDaemon == nullptr) return;
    endStreams();
    // The listening socket stays ours: taken back before the stop.
    MHD_quiesce_daemon(m_pDaemon);
    MHD_stop_daemon(m_pDaemon);
    m_pDaemon = nullptr;
}

void Server::keepStream(const std::shared_ptr<StreamState>& state) {
    std::lock_guard<std::mutex> lock(m_streamsMutex);
    // Ended streams make room first.
    m_streams.erase(std::remove_if(m_streams.begin(), m_streams.end(),
                                   [](const std::weak_ptr<StreamState>& w) { return w.expired(); }),
                    m_streams.end());
    m_streams.push_back(state);
}

// Wakes every suspended stream, which then ends, and waits (bounded) for
// the event loops to have taken each one back.
void Server::endStreams() {
    m_bStopping.store(true);
    std::vector<std::weak_ptr<StreamState>> streams;
    {
        std::lock_guard<std::mutex> lock(m_streamsMutex);
        streams = m_streams;
    }
    for (const auto& w : streams) wakeStream(w);
    for (int i = 0; i < 5000 && m_nParked.load() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace http
}  // namespace sensord

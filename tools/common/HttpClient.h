// A plain HTTP/1.1 client for sensord's API: one request per connection,
// with a deadline for the connection and one for the answer, so that no
// command hangs on a daemon that does not answer. It speaks no TLS, and so
// links no TLS library: sensord serves plain HTTP.
#ifndef TOOLS_COMMON_HTTPCLIENT_H
#define TOOLS_COMMON_HTTPCLIENT_H

#include <stddef.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sensorops {

struct HttpAnswer {
    bool reached = false;  // an answer came
    int status = 0;
    std::string contentType;
    std::string body;
    std::string error;  // why no answer came
};

typedef std::vector<std::pair<std::string, std::string>> HttpHeaders;

// Milliseconds of the monotonic clock (std::chrono::steady_clock), the
// clock of every deadline below.
long long steadyMs();

// How long a streamed answer is read: it ends at the first of these.
struct StreamWait {
    int idleSeconds = 10;    // nothing came for this long: the stream stalled
    long long untilMs = -1;  // steadyMs() at which reading stops; -1: never
    int cancelFd = -1;       // readable (a signal's pipe): reading stops
};

enum class StreamEnd {
    Refused,    // no stream: no connection, no answer, or an answer other than 2xx
    Ended,      // the server ended the body
    Broke,      // the connection broke, or the body is malformed
    Stalled,    // nothing came for idleSeconds
    Deadline,   // untilMs passed
    Cancelled,  // cancelFd became readable
    Stopped,    // the sink asked for no more
};

// Where a streamed answer's body goes as it arrives.
class StreamSink {
public:
    virtual ~StreamSink() = default;
    // The head of a 2xx answer came: the stream has begun.
    virtual void started(const HttpAnswer&) {}
    // The body's next bytes (chunks decoded); false: read no more.
    virtual bool take(const std::string& bytes) = 0;
};

class HttpClient {
public:
    HttpClient(const std::string& host, int port, int connectSeconds, int readSeconds)
        : m_strHost(host), m_nPort(port), m_nConnectSeconds(connectSeconds), m_nReadSeconds(readSeconds) {}

    HttpAnswer request(const std::string& method, const std::string& path, const HttpHeaders& headers,
                       const std::string& body = "", const std::string& contentType = "");

    // A GET whose body is a stream that may last for days: the head within
    // the read deadline, then the body handed to the sink as it comes,
    // until the first end of the wait. head holds the head (for a refusal
    // the whole answer) and, unless the sink stopped, why it ended.
    StreamEnd stream(const std::string& path, const HttpHeaders& headers, const StreamWait& wait, StreamSink& sink,
                     HttpAnswer& head);

    // No request waits past this steadyMs() (-1: each its own deadlines).
    void limitTo(long long untilMs) { m_nUntilMs = untilMs; }

private:
    int connectSocket(long long deadline, std::string& error);
    std::string hostHeader() const;
    std::string requestText(const std::string& method, const std::string& path, const HttpHeaders& headers,
                            const std::string& body, const std::string& contentType) const;
    long long limited(long long deadline) const;

    std::string m_strHost;
    int m_nPort;
    int m_nConnectSeconds;
    int m_nReadSeconds;
    long long m_nUntilMs = -1;
};

// How far the bytes read so far hold an answer.
enum class AnswerState {
    Complete,  // answer holds it
    Partial,   // more bytes are needed
    Broken,    // no answer can follow (error says why)
};

// Reads an answer as its bytes arrive: interim 1xx answers skipped, the
// status line, the headers, then the body by Content-Length, by chunks
// or, once the connection has ended, to the end. Each call is given the
// connection's bytes so far (the earlier ones as their prefix); what was
// read stays read.
class AnswerReader {
public:
    AnswerState read(const std::string& bytes, bool closed);
    const HttpAnswer& answer() const { return m_answer; }
    // Once the head is read: the body comes in chunks, or by its length
    // (length set), or to the connection's end.
    bool chunked() const { return m_part == Part::Chunks; }
    bool byLength(size_t& length) const {
        length = m_nLength;
        return m_part == Part::Length;
    }

private:
    AnswerState readHead(const std::string& bytes, bool closed);
    AnswerState readChunks(const std::string& bytes, bool closed);
    AnswerState readTrailers(const std::string& bytes, bool closed);
    AnswerState broken(const std::string& why);

    HttpAnswer m_answer;
    AnswerState m_state = AnswerState::Partial;
    enum class Part { Head, Length, Chunks, Trailers, ToEnd } m_part = Part::Head;
    size_t m_nPos = 0;     // where reading goes on
    size_t m_nLength = 0;  // the body's length (Part::Length)
};

// Decodes a chunked body as its bytes arrive, keeping only what is not
// decoded yet: a stream that runs for days holds one chunk line at most.
class ChunkDecoder {
public:
    // Appends the decoded bytes of the input to out. Complete: the last
    // chunk and the trailers came; Broken: error() says why.
    AnswerState feed(const std::string& input, std::string& out);
    const std::string& error() const { return m_strError; }

private:
    AnswerState broken(const std::string& why);

    std::string m_buf;
    enum class Part { Size, Data, DataEnd, Trailers, Done } m_part = Part::Size;
    size_t m_nLeft = 0;  // of the chunk's data
    std::string m_strError;
};

// The whole of a connection's bytes; false with error set when they are no answer.
bool parseHttpAnswer(const std::string& bytes, HttpAnswer& answer);

}  // namespace sensorops

#endif

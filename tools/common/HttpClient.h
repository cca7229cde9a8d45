// A plain HTTP/1.1 client for sensord's API: one request per connection,
// with a deadline for the connection and one for the answer, so that no
// command hangs on a daemon that does not answer. It speaks no TLS, and so
// links no TLS library: sensord serves plain HTTP.
#ifndef TOOLS_COMMON_HTTPCLIENT_H
#define TOOLS_COMMON_HTTPCLIENT_H

#include <stddef.h>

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

class HttpClient {
public:
    HttpClient(const std::string& host, int port, int connectSeconds, int readSeconds)
        : m_strHost(host), m_nPort(port), m_nConnectSeconds(connectSeconds), m_nReadSeconds(readSeconds) {}

    HttpAnswer request(const std::string& method, const std::string& path, const HttpHeaders& headers,
                       const std::string& body = "", const std::string& contentType = "");

private:
    int connectSocket(std::string& error);
    std::string hostHeader() const;

    std::string m_strHost;
    int m_nPort;
    int m_nConnectSeconds;
    int m_nReadSeconds;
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

// The whole of a connection's bytes; false with error set when they are no answer.
bool parseHttpAnswer(const std::string& bytes, HttpAnswer& answer);

}  // namespace sensorops

#endif

// A plain HTTP/1.1 client for sensord's API: one request per connection,
// with a deadline for the connection and one for the answer, so that no
// command hangs on a daemon that does not answer. It speaks no TLS, and so
// links no TLS library: sensord serves plain HTTP.
#ifndef TOOLS_COMMON_HTTPCLIENT_H
#define TOOLS_COMMON_HTTPCLIENT_H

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

// Reads an answer's bytes (status line, headers, body by Content-Length,
// chunks, or to the end); false with error set when they are no answer.
bool parseHttpAnswer(const std::string& bytes, HttpAnswer& answer);

}  // namespace sensorops

#endif

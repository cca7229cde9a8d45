/*
 * Carries out one HTTP exchange over a non-blocking socket and takes the answer apart. request
 * connects through connectSocket, sends everything, collects bytes until the peer closes and hands
 * them to parseHttpAnswer. As it asks for "Connection: close", the end of the stream ends the
 * answer, and the announced body length is checked only afterwards. connectSocket fills in its
 * error text before it tries to connect, so error has a meaning only while reached is false.
 */
#include "HttpClient.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace sensorops {

namespace {

// The largest answer read (the UI style is the largest, about 100 KiB).
const size_t kMaxAnswer = 16 * 1024 * 1024;

// The monotonic clock does not jump when the system time is set, so deadlines built on it hold.
// The values serve only for comparison with each other.
long long nowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits until the socket is ready for the events or the deadline passes.
bool waitFor(int fd, short events, long long deadline) {
    while (true) {
        // The time left is worked out anew in each round, so a poll interrupted by a signal does
        // not lengthen the wait.
        long long left = deadline - nowMs();
        if (left <= 0) return false;
        struct pollfd p = {fd, events, 0};
        int n = poll(&p, 1, static_cast<int>(left));
        // poll also returns a positive count for an error or a hang-up, so true means only that
        // the next socket call will tell what happened.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

// Joins the chunks from pos on, and succeeds only on reaching the chunk of size 0. For
// "5\r\nhello\r\n0\r\n\r\n" the size 5 is read, pos goes to 3, "hello" is appended, pos goes to
// 10, and the "0" there ends the loop. What follows the last chunk is ignored.
bool dechunk(const std::string& bytes, size_t pos, std::string& body) {
    body.clear();
    while (true) {
        size_t eol = bytes.find("\r\n", pos);
        if (eol == std::string::npos) return false;
        char* end = nullptr;
        std::string sizeText = bytes.substr(pos, eol - pos);
        unsigned long size = strtoul(sizeText.c_str(), &end, 16);
        // strtoul stops at the first character that is no hex digit, so an extension after ";" is
        // skipped; a line with no digits at all fails here.
        if (end == sizeText.c_str()) return false;
        pos = eol + 2;
        if (size == 0) return true;
        if (bytes.size() < pos + size + 2) return false;
        body.append(bytes, pos, size);
        pos += size + 2;
    }
}

}  // namespace

bool parseHttpAnswer(const std::string& bytes, HttpAnswer& answer) {
    size_t headEnd = bytes.find("\r\n\r\n");
    if (bytes.compare(0, 5, "HTTP/") != 0 || headEnd == std::string::npos) {
        answer.error = "the answer is not HTTP (is it sensord there?)";
        return false;
    }
    size_t space = bytes.find(' ');
    // In "HTTP/1.1 200 OK" the first space is at 8, and atoi reads 200 from 9 on. Without a space
    // in the head the status stays 0 and is turned down at the end.
    answer.status = space < headEnd ? atoi(bytes.c_str() + space + 1) : 0;
    long long length = -1;
    bool chunked = false;
    size_t pos = bytes.find("\r\n") + 2;
    while (pos < headEnd) {
        // The last header line ends at headEnd itself, so this search always finds an end, and pos
        // then passes headEnd and stops the loop.
        size_t eol = bytes.find("\r\n", pos);
        std::string line = bytes.substr(pos, eol - pos);
        pos = eol + 2;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = lower(trimmed(line.substr(0, colon))), value = trimmed(line.substr(colon + 1));
        if (name == "content-type") answer.contentType = value;
        if (name == "content-length") length = atoll(value.c_str());
        if (name == "transfer-encoding" && lower(value).find("chunked") != std::string::npos) chunked = true;
    }
    size_t bodyStart = headEnd + 4;
    // Chunked coding goes before Content-Length, as HTTP requires. With neither, the body is all
    // that came until the connection closed.
    if (chunked) {
        if (!dechunk(bytes, bodyStart, answer.body)) {
            answer.error = "the answer broke off";
            return false;
        }
    } else if (length >= 0) {
        if (bytes.size() - bodyStart < static_cast<size_t>(length)) {
            answer.error = "the answer broke off";
            return false;
        }
        // Bytes beyond the announced length are dropped.
        answer.body = bytes.substr(bodyStart, static_cast<size_t>(length));
    } else {
        answer.body = bytes.substr(bodyStart);
    }
    // Any status from 100 up counts as reached, a 404 or 500 too; judging the status is left to
    // the caller.
    answer.reached = answer.status >= 100;
    if (!answer.reached) answer.error = "the answer has no status";
    return answer.reached;
}

std::string HttpClient::hostHeader() const {
    // A colon in the host marks an IPv6 address, which needs brackets to set it apart from the
    // port: "::1" with port 8080 gives "[::1]:8080".
    std::string host = m_strHost.find(':') != std::string::npos ? "[" + m_strHost + "]" : m_strHost;
    return host + ":" + std::to_string(m_nPort);
}

// Tries the resolved addresses in turn and returns the first connected descriptor, which the
// caller must close, or -1 with error set.
int HttpClient::connectSocket(std::string& error) {
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    if (getaddrinfo(m_strHost.c_str(), std::to_string(m_nPort).c_str(), &hints, &found) != 0 || found == nullptr) {
        error = "the address " + m_strHost + " cannot be resolved";
        return -1;
    }
    error = "connection refused (is sensord running there?)";
    int fd = -1;
    for (struct addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int rc = connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            // Each address gets the full connect time, so a name with two silent addresses and a
            // limit of 3 s can take 6 s.
            if (!waitFor(fd, POLLOUT, nowMs() + m_nConnectSeconds * 1000LL)) {
                error = "no connection within " + std::to_string(m_nConnectSeconds) + " s";
                close(fd);
                fd = -1;
                continue;
            }
            int soError = 0;
            socklen_t len = sizeof(soError);
            // A socket becomes writable after a failed connect as well; only SO_ERROR tells the
            // two apart.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            rc = soError == 0 ? 0 : -1;
        }
        if (rc != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

HttpAnswer HttpClient::request(const std::string& method, const std::string& path, const HttpHeaders& headers,
                               const std::string& body, const std::string& contentType) {
    HttpAnswer answer;
    int fd = connectSocket(answer.error);
    if (fd < 0) return answer;
    std::string request =
        method + " " + path + " HTTP/1.1\r\nHost: " + hostHeader() + "\r\nConnection: close\r\nAccept: */*\r\n";
    for (const auto& h : headers) request += h.first + ": " + h.second + "\r\n";
    if (method != "GET")
        request += "Content-Type: " + (contentType.empty() ? std::string("application/json") : contentType) +
                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    // Sending and receiving share this one deadline, which starts once the connection stands.
    long long deadline = nowMs() + m_nReadSeconds * 1000LL;
    size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL makes a connection closed by the peer an error here instead of a SIGPIPE
        // that would end the process.
        ssize_t n =
            waitFor(fd, POLLOUT, deadline) ? send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL) : -1;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            close(fd);
            answer.error = "the request could not be sent";
            return answer;
        }
        sent += static_cast<size_t>(n);
    }
    std::string bytes;
    char buf[16384];
    while (true) {
        if (!waitFor(fd, POLLIN, deadline)) {
            close(fd);
            answer.error = "no answer within " + std::to_string(m_nReadSeconds) + " s, or the connection broke";
            return answer;
        }
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            close(fd);
            answer.error = "no answer within " + std::to_string(m_nReadSeconds) + " s, or the connection broke";
            return answer;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > kMaxAnswer) {
            close(fd);
            answer.error = "the answer is larger than " + std::to_string(kMaxAnswer >> 20) + " MiB";
            return answer;
        }
    }
    close(fd);
    parseHttpAnswer(bytes, answer);
    return answer;
}

}  // namespace sensorops

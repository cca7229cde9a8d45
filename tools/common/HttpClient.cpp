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

#include <algorithm>
#include <chrono>

namespace sensorops {

long long steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

// The largest answer read (the UI style is the largest, about 100 KiB).
const size_t kMaxAnswer = 16 * 1024 * 1024;

long long nowMs() { return steadyMs(); }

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

// The longest head (status line and headers) or chunk line taken.
const size_t kMaxHead = 64 * 1024;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A chunk's size line (an extension after ';' ignored): hex digits only,
// no more than an answer may hold, so no sum with it can wrap.
bool readChunkSize(const std::string& line, size_t& size) {
    std::string digits = trimmed(line.substr(0, line.find(';')));
    if (digits.empty()) return false;
    size = 0;
    for (char c : digits) {
        int d = hexDigit(c);
        if (d < 0 || size > kMaxAnswer) return false;
        size = size * 16 + static_cast<size_t>(d);
    }
    return size <= kMaxAnswer;
}

// Content-Length: decimal digits only, no more than an answer may hold.
bool readLength(const std::string& text, size_t& length) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    length = static_cast<size_t>(strtoul(text.c_str(), nullptr, 10));
    return true;
}

// "HTTP/1.1 200 OK": the status, three digits; 0 when the line is no status line.
int readStatus(const std::string& line) {
    if (line.size() < 12 || line.compare(0, 5, "HTTP/") != 0) return 0;
    size_t space = line.find(' ');
    if (space == std::string::npos || line.size() < space + 4) return 0;
    int status = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        status = status * 10 + (line[i] - '0');
    }
    if (line.size() > space + 4 && line[space + 4] != ' ') return 0;
    return status >= 100 ? status : 0;
}

// What a prefix of the status line may still become.
bool mayBeHttp(const std::string& bytes, size_t pos) {
    static const char kStart[] = "HTTP/";
    size_t n = std::min(bytes.size() - pos, sizeof(kStart) - 1);
    return bytes.compare(pos, n, kStart, n) == 0;
}

const char kBrokeOff[] = "the answer broke off";
const char kNotHttp[] = "the answer is not HTTP (is it sensord there?)";

}  // namespace

AnswerState AnswerReader::broken(const std::string& why) {
    m_answer.reached = false;
    m_answer.error = why;
    return m_state = AnswerState::Broken;
}

AnswerState AnswerReader::read(const std::string& bytes, bool closed) {
    if (m_state != AnswerState::Partial) return m_state;
    AnswerState state = AnswerState::Partial;
    if (m_part == Part::Head) state = readHead(bytes, closed);
    if (state != AnswerState::Partial || m_part == Part::Head) return state;
    if (m_part == Part::Length) {
        if (bytes.size() - m_nPos >= m_nLength) {
            m_answer.body.assign(bytes, m_nPos, m_nLength);
            m_answer.reached = true;
            return m_state = AnswerState::Complete;
        }
        return closed ? broken(kBrokeOff) : AnswerState::Partial;
    }
    if (m_part == Part::Chunks) state = readChunks(bytes, closed);
    if (state == AnswerState::Partial && m_part == Part::Trailers) state = readTrailers(bytes, closed);
    if (m_part == Part::ToEnd && closed) {
        m_answer.body.assign(bytes, m_nPos, std::string::npos);
        m_answer.reached = true;
        return m_state = AnswerState::Complete;
    }
    return state;
}

AnswerState AnswerReader::readHead(const std::string& bytes, bool closed) {
    while (true) {
        if (!mayBeHttp(bytes, m_nPos)) return broken(kNotHttp);
        size_t headEnd = bytes.find("\r\n\r\n", m_nPos);
        if ((headEnd == std::string::npos ? bytes.size() : headEnd) - m_nPos > kMaxHead)
            return broken("the answer's head is larger than 64 KiB");
        if (headEnd == std::string::npos) {
            return closed ? broken(bytes.size() > m_nPos ? kBrokeOff : kNotHttp) : AnswerState::Partial;
        }
        size_t eol = bytes.find("\r\n", m_nPos);
        int status = readStatus(bytes.substr(m_nPos, eol - m_nPos));
        if (status == 0) return broken("the answer's status line is malformed");
        size_t bodyStart = headEnd + 4;
        if (status == 101) return broken("the answer switches to another protocol");
        if (status < 200) {
            // An interim answer (100 Continue): the answer follows it.
            m_nPos = bodyStart;
            continue;
        }
        m_answer.status = status;
        bool chunked = false, haveLength = false;
        size_t length = 0;
        for (size_t pos = eol + 2; pos < headEnd;) {
            size_t end = bytes.find("\r\n", pos);
            std::string line = bytes.substr(pos, end - pos);
            pos = end + 2;
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = lower(trimmed(line.substr(0, colon))), value = trimmed(line.substr(colon + 1));
            if (name == "content-type") m_answer.contentType = value;
            if (name == "transfer-encoding" && lower(value).find("chunked") != std::string::npos) chunked = true;
            if (name == "content-length") {
                size_t n = 0;
                if (!readLength(value, n) || n > kMaxAnswer)
                    return broken("the answer's length is not a number up to " + std::to_string(kMaxAnswer >> 20) +
                                  " MiB");
                if (haveLength && n != length) return broken("the answer has two lengths");
                haveLength = true;
                length = n;
            }
        }
        m_nPos = bodyStart;
        if (status == 204 || status == 304) {
            m_answer.reached = true;
            return m_state = AnswerState::Complete;
        }
        m_part = chunked ? Part::Chunks : haveLength ? Part::Length : Part::ToEnd;
        m_nLength = length;
        return AnswerState::Partial;
    }
}

AnswerState AnswerReader::readChunks(const std::string& bytes, bool closed) {
    while (true) {
        size_t eol = bytes.find("\r\n", m_nPos);
        if ((eol == std::string::npos ? bytes.size() : eol) - m_nPos > kMaxHead)
            return broken("the answer's chunks are malformed");
        if (eol == std::string::npos) {
            return closed ? broken(kBrokeOff) : AnswerState::Partial;
        }
        size_t size = 0;
        if (!readChunkSize(bytes.substr(m_nPos, eol - m_nPos), size))
            return broken("the answer's chunks are malformed");
        size_t data = eol + 2, left = bytes.size() - data;
        if (size == 0) {
            m_nPos = data;
            m_part = Part::Trailers;
            return AnswerState::Partial;
        }
        // Compared with what is left, never summed with a position.
        if (left < size || left - size < 2) return closed ? broken(kBrokeOff) : AnswerState::Partial;
        if (bytes.compare(data + size, 2, "\r\n") != 0) return broken("the answer's chunks are malformed");
        m_answer.body.append(bytes, data, size);
        m_nPos = data + size + 2;
    }
}

// Trailer lines after the last chunk, up to an empty line.
AnswerState AnswerReader::readTrailers(const std::string& bytes, bool closed) {
    while (true) {
        size_t eol = bytes.find("\r\n", m_nPos);
        if ((eol == std::string::npos ? bytes.size() : eol) - m_nPos > kMaxHead)
            return broken("the answer's trailers are malformed");
        if (eol == std::string::npos) {
            return closed ? broken(kBrokeOff) : AnswerState::Partial;
        }
        bool last = eol == m_nPos;
        m_nPos = eol + 2;
        if (last) {
            m_answer.reached = true;
            return m_state = AnswerState::Complete;
        }
    }
}

bool parseHttpAnswer(const std::string& bytes, HttpAnswer& answer) {
    AnswerReader reader;
    bool complete = reader.read(bytes, true) == AnswerState::Complete;
    answer = reader.answer();
    return complete;
}

AnswerState ChunkDecoder::broken(const std::string& why) {
    m_strError = why;
    m_buf.clear();
    m_part = Part::Done;
    return AnswerState::Broken;
}

AnswerState ChunkDecoder::feed(const std::string& input, std::string& out) {
    if (m_part == Part::Done) return m_strError.empty() ? AnswerState::Complete : AnswerState::Broken;
    m_buf += input;
    size_t pos = 0;
    AnswerState state = AnswerState::Partial;
    while (state == AnswerState::Partial) {
        if (m_part == Part::Data) {
            size_t n = std::min(m_nLeft, m_buf.size() - pos);
            out.append(m_buf, pos, n);
            pos += n;
            m_nLeft -= n;
            if (m_nLeft > 0) break;
            m_part = Part::DataEnd;
        }
        if (m_part == Part::DataEnd) {
            if (m_buf.size() - pos < 2) break;
            if (m_buf.compare(pos, 2, "\r\n") != 0) return broken("the answer's chunks are malformed");
            pos += 2;
            m_part = Part::Size;
        }
        size_t eol = m_buf.find("\r\n", pos);
        if ((eol == std::string::npos ? m_buf.size() : eol) - pos > kMaxHead)
            return broken("the answer's chunks are malformed");
        if (eol == std::string::npos) break;
        std::string line = m_buf.substr(pos, eol - pos);
        pos = eol + 2;
        if (m_part == Part::Trailers) {
            if (line.empty()) {
                m_part = Part::Done;
                state = AnswerState::Complete;
            }
            continue;
        }
        size_t size = 0;
        if (!readChunkSize(line, size)) return broken("the answer's chunks are malformed");
        m_part = size == 0 ? Part::Trailers : Part::Data;
        m_nLeft = size;
    }
    m_buf.erase(0, pos);
    return state;
}

std::string HttpClient::hostHeader() const {
    // A colon in the host marks an IPv6 address, which needs brackets to set it apart from the
    // port: "::1" with port 8080 gives "[::1]:8080".
    std::string host = m_strHost.find(':') != std::string::npos ? "[" + m_strHost + "]" : m_strHost;
    return host + ":" + std::to_string(m_nPort);
}

long long HttpClient::limited(long long deadline) const {
    return m_nUntilMs >= 0 ? std::min(deadline, m_nUntilMs) : deadline;
}

int HttpClient::connectSocket(long long deadline, std::string& error) {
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
            if (!waitFor(fd, POLLOUT, deadline)) {
                error = "no connection within " + std::to_string(m_nConnectSeconds) + " s";
                close(fd);
                fd = -1;
                continue;
            }
            int soError = 0;
            socklen_t len = sizeof(soError);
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

std::string HttpClient::requestText(const std::string& method, const std::string& path, const HttpHeaders& headers,
                                    const std::string& body, const std::string& contentType) const {
    std::string request =
        method + " " + path + " HTTP/1.1\r\nHost: " + hostHeader() + "\r\nConnection: close\r\nAccept: */*\r\n";
    for (const auto& h : headers) request += h.first + ": " + h.second + "\r\n";
    if (method != "GET")
        request += "Content-Type: " + (contentType.empty() ? std::string("application/json") : contentType) +
                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return request + "\r\n" + body;
}

namespace {

bool sendAll(int fd, const std::string& request, long long deadline) {
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n =
            waitFor(fd, POLLOUT, deadline) ? send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL) : -1;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

HttpAnswer HttpClient::request(const std::string& method, const std::string& path, const HttpHeaders& headers,
                               const std::string& body, const std::string& contentType) {
    HttpAnswer answer;
    int fd = connectSocket(limited(nowMs() + m_nConnectSeconds * 1000LL), answer.error);
    if (fd < 0) return answer;
    long long deadline = limited(nowMs() + m_nReadSeconds * 1000LL);
    if (!sendAll(fd, requestText(method, path, headers, body, contentType), deadline)) {
        close(fd);
        answer.error = "the request could not be sent";
        return answer;
    }
    std::string bytes;
    AnswerReader reader;
    char buf[16384];
    AnswerState state = AnswerState::Partial;
    while (state == AnswerState::Partial) {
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
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > kMaxAnswer) {
            close(fd);
            answer.error = "the answer is larger than " + std::to_string(kMaxAnswer >> 20) + " MiB";
            return answer;
        }
        // Complete at its length or its last chunk, whether or not the
        // server closes the connection.
        state = reader.read(bytes, n == 0);
    }
    close(fd);
    return reader.answer();
}

namespace {

// What a wait on a stream's socket saw.
enum class Ready { Data, Cancelled, Timeout, Failed };

Ready waitStream(int fd, int cancelFd, long long deadline) {
    while (true) {
        long long left = deadline - nowMs();
        if (left <= 0) return Ready::Timeout;
        struct pollfd p[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        int n = poll(p, cancelFd >= 0 ? 2 : 1, static_cast<int>(std::min(left, 60000LL)));
        if (n < 0 && errno == EINTR) continue;  // a signal that cancels writes to the pipe
        if (n < 0) return Ready::Failed;
        if (cancelFd >= 0 && p[1].revents != 0) return Ready::Cancelled;
        if (n > 0) return Ready::Data;
    }
}

// The end of the head of the final answer (after interim ones) in bytes,
// read by the reader; npos while it has not come.
size_t finalHeadEnd(AnswerReader& reader, const std::string& bytes, AnswerState& state) {
    size_t from = 0;
    while (true) {
        size_t end = bytes.find("\r\n\r\n", from);
        if (end == std::string::npos) {
            state = reader.read(bytes, false);
            return std::string::npos;
        }
        state = reader.read(bytes.substr(0, end + 4), false);
        if (state != AnswerState::Partial || reader.answer().status != 0) return end + 4;
        from = end + 4;
    }
}

}  // namespace

StreamEnd HttpClient::stream(const std::string& path, const HttpHeaders& headers, const StreamWait& wait,
                             StreamSink& sink, HttpAnswer& head) {
    head = HttpAnswer();
    auto within = [&](long long deadline) {
        deadline = limited(deadline);
        return wait.untilMs >= 0 ? std::min(deadline, wait.untilMs) : deadline;
    };
    auto pastUntil = [&] { return wait.untilMs >= 0 && nowMs() >= wait.untilMs; };
    int fd = connectSocket(within(nowMs() + m_nConnectSeconds * 1000LL), head.error);
    if (fd < 0) return pastUntil() ? StreamEnd::Deadline : StreamEnd::Refused;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    long long headDeadline = within(nowMs() + m_nReadSeconds * 1000LL);
    if (!sendAll(fd, requestText("GET", path, headers, "", ""), headDeadline)) {
        head.error = "the request could not be sent";
        return pastUntil() ? StreamEnd::Deadline : StreamEnd::Refused;
    }
    const std::string noAnswer = "no answer within " + std::to_string(m_nReadSeconds) + " s, or the connection broke";
    std::string bytes;
    AnswerReader reader;
    AnswerState state = AnswerState::Partial;
    size_t headEnd = std::string::npos;
    char buf[16384];
    // The head; an answer other than 2xx is read whole, as a refusal.
    while (true) {
        Ready ready = waitStream(fd, wait.cancelFd, headDeadline);
        if (ready == Ready::Cancelled) return StreamEnd::Cancelled;
        if (ready != Ready::Data) {
            head.error = noAnswer;
            return pastUntil() ? StreamEnd::Deadline : StreamEnd::Refused;
        }
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            head.error = noAnswer;
            return StreamEnd::Refused;
        }
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > kMaxAnswer) {
            head.error = "the answer is larger than " + std::to_string(kMaxAnswer >> 20) + " MiB";
            return StreamEnd::Refused;
        }
        if (headEnd == std::string::npos) headEnd = finalHeadEnd(reader, bytes, state);
        if (headEnd != std::string::npos && state == AnswerState::Partial && reader.answer().status / 100 != 2)
            state = reader.read(bytes, n == 0);
        if (state == AnswerState::Broken) {
            head = reader.answer();
            return StreamEnd::Refused;
        }
        if (headEnd == std::string::npos || (state == AnswerState::Partial && reader.answer().status / 100 != 2)) {
            if (n == 0) {
                head.error = "the answer broke off";
                return StreamEnd::Refused;
            }
            continue;
        }
        break;
    }
    head = reader.answer();
    if (head.status / 100 != 2) return StreamEnd::Refused;
    head.reached = true;
    head.body.clear();
    sink.started(head);
    if (state == AnswerState::Complete && !reader.chunked()) return StreamEnd::Ended;  // 204: no body
    bool chunked = reader.chunked();
    size_t length = 0;
    bool byLength = reader.byLength(length);
    ChunkDecoder chunks;
    std::string input = bytes.substr(headEnd), body;
    bytes.clear();
    long long lastByte = nowMs();
    while (true) {
        body.clear();
        AnswerState bodyState = AnswerState::Partial;
        if (chunked) {
            bodyState = chunks.feed(input, body);
        } else {
            body = byLength ? input.substr(0, length) : input;
            if (byLength) length -= body.size();
            if (byLength && length == 0) bodyState = AnswerState::Complete;
        }
        // What came before a fault is handed over all the same.
        if (!body.empty() && !sink.take(body)) return StreamEnd::Stopped;
        if (bodyState == AnswerState::Broken) {
            head.error = chunks.error();
            return StreamEnd::Broke;
        }
        if (bodyState == AnswerState::Complete) return StreamEnd::Ended;
        long long idleDeadline = lastByte + wait.idleSeconds * 1000LL;
        long long deadline = wait.untilMs >= 0 ? std::min(idleDeadline, wait.untilMs) : idleDeadline;
        Ready ready = waitStream(fd, wait.cancelFd, deadline);
        if (ready == Ready::Cancelled) return StreamEnd::Cancelled;
        if (ready == Ready::Timeout && pastUntil()) return StreamEnd::Deadline;
        if (ready == Ready::Timeout) {
            head.error = "nothing came for " + std::to_string(wait.idleSeconds) + " s";
            return StreamEnd::Stalled;
        }
        ssize_t n = ready == Ready::Data ? recv(fd, buf, sizeof(buf), 0) : -1;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            input.clear();
            continue;
        }
        if (n <= 0) {
            if (n == 0 && !chunked && !byLength) return StreamEnd::Ended;
            head.error = n == 0 ? "the connection closed before the stream's end" : "the connection broke";
            return StreamEnd::Broke;
        }
        lastByte = nowMs();
        input.assign(buf, static_cast<size_t>(n));
    }
}

}  // namespace sensorops

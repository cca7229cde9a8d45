/*
 * Announces the camera on one network interface and answers discovery requests that arrive there.
 * start opens a multicast socket and a wake pipe, sends Hello and starts a thread; run waits on
 * both descriptors and hands each datagram to receiveOne, which filters it, builds the answer and
 * asks the gate before sending. stop wakes and joins the thread, then sends Bye. The message
 * counter needs no lock between these steps because Hello goes out before the thread exists and
 * Bye after it has ended.
 */
#include "DiscoveryResponder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <libxml/parser.h>
#include <net/if.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace onvif {

const char DiscoveryResponder::kGroup[] = "239.255.255.250";

namespace {

// A steady clock, so that setting the system time does not disturb the gate's refill of answers
// per second.
long long monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The index of the interface that holds addr, or 0.
unsigned interfaceHolding(in_addr addr) {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    unsigned index = 0;
    // An interface can have an entry without an address, hence the null test. The loop stops at
    // the first index found, and the list is freed on both outcomes.
    for (struct ifaddrs* i = list; i != nullptr && index == 0; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if (reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == addr.s_addr)
            index = if_nametoindex(i->ifa_name);
    }
    freeifaddrs(list);
    return index;
}

// Answers go only to a host's own unicast address, never to a group or
// the broadcast address that a forged source would name.
bool unicastSource(const sockaddr_in& from) {
    uint32_t a = ntohl(from.sin_addr.s_addr);
    return from.sin_port != 0 && a != 0 && a != 0xffffffffu && !IN_MULTICAST(a);
}

std::string systemError(const std::string& what) { return what + ": " + strerror(errno); }

}  // namespace

// Destroying a std::thread that is still joinable would terminate the process, so the thread is
// joined first.
DiscoveryResponder::~DiscoveryResponder() { stop(); }

bool DiscoveryResponder::start(const std::string& address, const DiscoveryTarget& target, std::string& error) {
    in_addr local;
    if (inet_pton(AF_INET, address.c_str(), &local) != 1) {
        error = "discovery needs an IPv4 listen address to name its interface, not '" + address + "'";
        return false;
    }
    m_nInterface = interfaceHolding(local);
    if (m_nInterface == 0) {
        error = "discovery: no interface of this host holds " + address;
        return false;
    }
    xmlInitParser();  // before the thread parses anything
    m_target = target;
    // The start time in seconds gives a later start a higher instance number as long as the wall
    // clock moves forward, which tells clients that the message numbers belong to a new run.
    m_nInstance = static_cast<unsigned long>(time(nullptr));
    m_nSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_nSocket < 0) {
        error = systemError("discovery socket");
        return false;
    }
    // A TTL of 1 keeps the announcements on the local link. SO_REUSEADDR lets other discovery
    // programs on this host bind the same group and port.
    int on = 1, ttl = 1;
    sockaddr_in bindAddr;
    memset(&bindAddr, 0, sizeof(bindAddr));
    bindAddr.sin_family = AF_INET;
    bindAddr.sin_port = htons(kPort);
    inet_pton(AF_INET, kGroup, &bindAddr.sin_addr);
    ip_mreqn group;
    memset(&group, 0, sizeof(group));
    group.imr_multiaddr = bindAddr.sin_addr;
    group.imr_address = local;
    group.imr_ifindex = static_cast<int>(m_nInterface);
    // Bound to the group: unicast datagrams to the port never reach it.
    if (setsockopt(m_nSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
        bind(m_nSocket, reinterpret_cast<sockaddr*>(&bindAddr), sizeof(bindAddr)) != 0 ||
        setsockopt(m_nSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof(group)) != 0 ||
        setsockopt(m_nSocket, IPPROTO_IP, IP_MULTICAST_IF, &group, sizeof(group)) != 0 ||
        setsockopt(m_nSocket, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl)) != 0 ||
        setsockopt(m_nSocket, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on)) != 0 || pipe2(m_wake, O_CLOEXEC) != 0) {
        // The text is built before stop(), whose close calls could overwrite errno. The thread is
        // not running yet, so stop() just closes the descriptors and sends no Bye.
        error = systemError("discovery on " + address);
        stop();
        return false;
    }
    announce(helloMessage(m_target, newMessageId(), nextSequence()));
    m_thread = std::thread([this] { run(); });
    return true;
}

void DiscoveryResponder::stop() {
    // Joinable means that start succeeded and Hello was sent, so Bye goes out exactly in that
    // case. It must come before the loop below closes the socket. Resetting the descriptors to -1
    // makes a second call harmless.
    if (m_thread.joinable()) {
        char c = 0;
        if (write(m_wake[1], &c, 1) < 0) {
            // The thread also ends when the pipe closes below.
        }
        m_thread.join();
        announce(byeMessage(m_target, newMessageId(), nextSequence()));
    }
    for (int* fd : {&m_nSocket, &m_wake[0], &m_wake[1]})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

AppSequence DiscoveryResponder::nextSequence() {
    AppSequence seq;
    seq.instanceId = m_nInstance;
    seq.messageNumber = ++m_nMessages;
    return seq;
}

// Goes out through the interface chosen with IP_MULTICAST_IF. The result is ignored: an
// announcement that fails to go out stops neither start nor stop.
void DiscoveryResponder::announce(const std::string& message) {
    sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    inet_pton(AF_INET, kGroup, &to.sin_addr);
    sendto(m_nSocket, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

void DiscoveryResponder::run() {
    pollfd fds[2] = {{m_nSocket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe is looked at first, so a steady flow of datagrams cannot delay stop. Any
        // event on it ends the thread; the byte itself is not read.
        if (fds[1].revents != 0) return;
        if (fds[0].revents & POLLIN) receiveOne();
    }
}

void DiscoveryResponder::receiveOne() {
    std::vector<char> buffer(kMaxDiscoveryDatagram + 1);
    char control[CMSG_SPACE(sizeof(in_pktinfo))];
    sockaddr_in from;
    iovec iov = {buffer.data(), buffer.size()};
    msghdr msg;
    memset(&msg, 0, sizeof(msg));
    msg.msg_name = &from;
    msg.msg_namelen = sizeof(from);
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    // With MSG_TRUNC the return value is the datagram's real length, which can exceed the buffer.
    // MSG_DONTWAIT matters because Linux can report a datagram as readable and then discard it for
    // a bad checksum; a blocking call would hang here and stop() would wait in join.
    ssize_t n = recvmsg(m_nSocket, &msg, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0) return;
    // Stays 0 if the kernel gives no packet info, and then the datagram is dropped, since start
    // refuses an interface index of 0.
    unsigned arrivedOn = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
            arrivedOn = static_cast<unsigned>(reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_ifindex);
    DiscoveryRequest request;
    // The order matters: the length test must come before the string is made from n bytes. A
    // datagram of 20000 bytes would otherwise be read past the 16385 in the buffer.
    if (static_cast<size_t>(n) > kMaxDiscoveryDatagram || (msg.msg_flags & MSG_TRUNC) != 0 ||
        arrivedOn != m_nInterface || !unicastSource(from) ||
        !readDiscoveryRequest(std::string(buffer.data(), static_cast<size_t>(n)), m_target, request) ||
        !request.matches) {
        ++m_nDropped;
        return;
    }
    std::string messageId = newMessageId();
    AppSequence seq;
    seq.instanceId = m_nInstance;
    // The number is only tried out here, because the gate needs the finished answer's size. With
    // m_nMessages at 7 the answer carries 8; if the gate refuses, the counter stays at 7 and the
    // next message uses 8, leaving no gap.
    seq.messageNumber = m_nMessages + 1;
    std::string answer = request.kind == DiscoveryRequest::Kind::Probe
                             ? probeMatchesMessage(m_target, request.messageId, messageId, seq)
                             : resolveMatchesMessage(m_target, request.messageId, messageId, seq);
    if (!m_gate.admit(request.messageId, answer.size(), monotonicMs())) {
        ++m_nDropped;
        return;
    }
    // From here the number counts as used, even if sendto fails; m_nAnswered grows just for
    // answers handed over in full.
    ++m_nMessages;
    if (sendto(m_nSocket, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof(from)) ==
        static_cast<ssize_t>(answer.size()))
        ++m_nAnswered;
}

}  // namespace onvif

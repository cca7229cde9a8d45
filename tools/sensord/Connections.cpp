/*
 * Tracks each open socket through the stages of a request and picks the ones to end. A connection
 * goes from Waiting to Head, Body and Answering, then back to Waiting when its request is done. A
 * periodic sweep ends late heads, while a new connection makes room in its own group. One mutex
 * guards the table, and m_live counts the entries of a group not yet marked as ending.
 */
#include "Connections.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <linux/tcp.h>

#include <stddef.h>

namespace sensord {
namespace http {

// With a share of 100 and a room of 10 a loop keeps 90. A room as large as the share gives 1, as
// the unsigned subtraction would otherwise wrap or leave 0.
Connections::Connections(Ms headMs, unsigned share, unsigned room, End end, BytesIn bytesIn)
    : m_nHeadMs(headMs),
      m_nKeep(share > room ? share - room : 1),
      m_end(std::move(end)),
      m_bytesIn(std::move(bytesIn)) {}

// A result of 0 never exceeds a mark, so for such a socket sweep() sees no first byte and only
// headBegun() starts the deadline.
uint64_t Connections::tcpBytesIn(int fd) {
    struct tcp_info info {};
    socklen_t len = sizeof(info);
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return 0;
    // An older kernel's record ends before the count.
    if (len < offsetof(struct tcp_info, tcpi_bytes_received) + sizeof(info.tcpi_bytes_received)) return 0;
    return info.tcpi_bytes_received;
}

void Connections::opened(int fd, Group group, Ms now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry e;
    e.group = group;
    e.since = now;
    auto it = m_entries.find(fd);
    if (it != m_entries.end()) {
        // Its close was never seen: it is gone.
        if (!it->second.ending) --m_live[it->second.group];
        m_entries.erase(it);
    }
    m_entries[fd] = e;
    ++m_live[group];
    // The newcomer is counted before room is made, so the group is within its limit with the
    // newcomer included.
    makeRoom(group, fd);
}

// Acts only on a waiting connection: if sweep() has already moved it to Head, the earlier start
// stands and the deadline is not extended.
void Connections::headBegun(int fd, Ms now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(fd);
    if (it == m_entries.end() || it->second.state != State::Waiting) return;
    it->second.state = State::Head;
    it->second.since = now;
}

void Connections::headDone(int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(fd);
    if (it != m_entries.end() && (it->second.state == State::Waiting || it->second.state == State::Head))
        it->second.state = State::Body;
}

void Connections::answering(int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(fd);
    if (it != m_entries.end()) it->second.state = State::Answering;
}

void Connections::requestDone(int fd, Ms now) {
    // What has arrived by now belongs to the past; sweep() takes only growth beyond this mark as
    // the start of the next head.
    uint64_t mark = m_bytesIn(fd);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(fd);
    if (it == m_entries.end()) return;
    it->second.state = State::Waiting;
    it->second.since = now;
    it->second.mark = mark;
    it->second.kept = true;
}

void Connections::closed(int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(fd);
    if (it == m_entries.end()) return;
    if (!it->second.ending) --m_live[it->second.group];
    m_entries.erase(it);
}

void Connections::sweep(Ms now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& fe : m_entries) {
        Entry& e = fe.second;
        if (e.ending) continue;
        // A new connection has mark 0, so its first byte counts; a kept one with mark 500 moves on
        // at 501. The deadline then runs from this sweep, not from the byte's arrival.
        if (e.state == State::Waiting && m_bytesIn(fe.first) > e.mark) {
            e.state = State::Head;
            e.since = now;
        }
        if (e.state == State::Head && now - e.since >= m_nHeadMs) {
            ++m_counts.endedLate;
            endLocked(fe.first, e);
        }
    }
}

Connections::Counts Connections::counts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    Counts c = m_counts;
    c.open = m_entries.size();
    return c;
}

// The oldest unfinished request of the group goes first; connections kept
// alive between requests only when no request is unfinished; answers
// going out and the newcomer never.
void Connections::makeRoom(Group group, int newcomer) {
    // With a limit of 2, a kept connection since 100, a head since 300 and a newcomer, the head is
    // ended although it is younger. A new connection that has sent nothing counts as unfinished,
    // not as kept.
    while (m_live[group] > m_nKeep) {
        int victim = -1;
        bool victimKept = true;
        Ms victimSince = 0;
        for (auto& fe : m_entries) {
            const Entry& e = fe.second;
            if (fe.first == newcomer || e.group != group || e.ending || e.state == State::Answering) continue;
            bool kept = e.state == State::Waiting && e.kept;
            bool better = victim < 0 || (victimKept && !kept) || (kept == victimKept && e.since < victimSince);
            if (!better) continue;
            victim = fe.first;
            victimKept = kept;
            victimSince = e.since;
        }
        // When the others are all answering or ending, the group stays above its limit.
        if (victim < 0) return;
        ++m_counts.endedForRoom;
        endLocked(victim, m_entries[victim]);
    }
}

// The entry stays until closed() removes it, so callers may go on iterating; the ending flag stops
// closed() from lowering m_live a second time. The hook runs under m_mutex and must not call back
// into this table.
void Connections::endLocked(int fd, Entry& e) {
    e.ending = true;
    --m_live[e.group];
    m_end(fd);
}

}  // namespace http
}  // namespace sensord

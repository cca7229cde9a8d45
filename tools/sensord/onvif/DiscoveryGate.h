// What keeps the discovery responder from being turned into an amplifier:
// one answer per message, a bounded number of answers a second, none
// larger than one datagram of the link. Times come from the caller, so
// the rules are the same whatever the machine's speed.
#ifndef SENSORD_ONVIF_DISCOVERYGATE_H
#define SENSORD_ONVIF_DISCOVERYGATE_H

#include <stddef.h>

#include <deque>
#include <string>

namespace onvif {

class DiscoveryGate {
public:
    // Answers at most `perSecond` a second, after a burst of as many.
    explicit DiscoveryGate(unsigned perSecond = kAnswersPerSecond);

    // True when an answer of `size` bytes to the message `messageId` may
    // go out at `nowMs` (a monotonic clock in milliseconds); the answer is
    // then counted.
    bool admit(const std::string& messageId, size_t size, long long nowMs);

    static constexpr unsigned kAnswersPerSecond = 10;
    static constexpr size_t kRememberedMessages = 256;
    // One UDP payload in a 1,500-byte Ethernet frame: never fragmented.
    static constexpr size_t kMaxAnswer = 1472;

private:
    bool seen(const std::string& messageId) const;

    unsigned m_nPerSecond;
    double m_fTokens;
    long long m_nLastMs = -1;
    std::deque<std::string> m_recent;
};

}  // namespace onvif

#endif

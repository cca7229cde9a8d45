// WS-Discovery on one interface: Hello when it starts, Bye when it stops,
// and an answer to a matching Probe or Resolve sent only to the unicast
// address it came from, through the gate's bounds.
#ifndef SENSORD_ONVIF_DISCOVERYRESPONDER_H
#define SENSORD_ONVIF_DISCOVERYRESPONDER_H

#include <netinet/in.h>

#include <atomic>
#include <string>
#include <thread>

#include "DiscoveryGate.h"
#include "DiscoveryMessages.h"

namespace onvif {

class DiscoveryResponder {
public:
    DiscoveryResponder() = default;
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Joins the discovery group on the interface that holds `address` (an
    // IPv4 address of this host) and says Hello. False with the reason.
    bool start(const std::string& address, const DiscoveryTarget& target, std::string& error);
    // Says Bye and ends the thread; nothing is answered afterwards.
    void stop();

    // What came and went, for the log.
    unsigned long answered() const { return m_nAnswered.load(); }
    unsigned long dropped() const { return m_nDropped.load(); }

    static const int kPort = 3702;
    static const char kGroup[];

private:
    void run();
    void receiveOne();
    void announce(const std::string& message);
    AppSequence nextSequence();

    int m_nSocket = -1;
    int m_wake[2] = {-1, -1};
    unsigned m_nInterface = 0;
    DiscoveryTarget m_target;
    DiscoveryGate m_gate;
    unsigned long m_nInstance = 0;
    unsigned long m_nMessages = 0;
    std::thread m_thread;
    std::atomic<unsigned long> m_nAnswered{0};
    std::atomic<unsigned long> m_nDropped{0};
};

}  // namespace onvif

#endif

// WS-Discovery (the 2005/04 version that ONVIF names) as messages: a
// datagram read into a Probe or a Resolve and matched against this
// camera, and the Hello, Bye and match answers written. Knows nothing of
// sockets, clocks or the rest of sensord.
#ifndef SENSORD_ONVIF_DISCOVERYMESSAGES_H
#define SENSORD_ONVIF_DISCOVERYMESSAGES_H

#include <string>
#include <vector>

namespace onvif {

extern const char kNsDiscovery[];
extern const char kNsAddressing2004[];
extern const char kNsNetwork[];

// What the camera says of itself.
struct DiscoveryTarget {
    std::string endpoint;             // "urn:uuid:...", the same at every start
    std::vector<std::string> scopes;  // "onvif://www.onvif.org/..."
    std::string xaddrs;               // the device service's address
    unsigned metadataVersion = 1;
};

// The header every announcement and answer carries: the start's instance
// and a number that grows with each message sent.
struct AppSequence {
    unsigned long instanceId = 0;
    unsigned long messageNumber = 0;
};

struct DiscoveryRequest {
    enum class Kind { Probe, Resolve };
    Kind kind = Kind::Probe;
    std::string messageId;
    bool matches = false;  // the camera is what it asks for
};

// Datagrams past this are dropped unread.
const size_t kMaxDiscoveryDatagram = 16384;

// Reads a datagram: false for anything but a well-formed SOAP 1.2 Probe or
// Resolve with a MessageID (no answer is owed to it).
bool readDiscoveryRequest(const std::string& datagram, const DiscoveryTarget& target, DiscoveryRequest& out);

// A scope of the camera answers a scope asked for by the default rule:
// the same scheme and authority, the asked-for path segments first.
bool scopeMatches(const std::string& asked, const std::string& own);

std::string newMessageId();  // "urn:uuid:" and a random version-4 UUID
// The endpoint's UUID from what tells the device apart (its serial number).
std::string endpointFor(const std::string& identity);

std::string helloMessage(const DiscoveryTarget& target, const std::string& messageId, const AppSequence& seq);
std::string byeMessage(const DiscoveryTarget& target, const std::string& messageId, const AppSequence& seq);
std::string probeMatchesMessage(const DiscoveryTarget& target, const std::string& relatesTo,
                                const std::string& messageId, const AppSequence& seq);
std::string resolveMatchesMessage(const DiscoveryTarget& target, const std::string& relatesTo,
                                  const std::string& messageId, const AppSequence& seq);

}  // namespace onvif

#endif

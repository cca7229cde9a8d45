/*
 * Decides whether a WS-Discovery datagram asks for this camera, and writes the XML the camera
 * sends. readDiscoveryRequest checks size, document type, envelope, headers and message id in
 * turn, then compares types and scopes for a Probe or the endpoint address for a Resolve. The four
 * message functions share header and envelopeOf, and all but Bye share description. Nothing is
 * remembered between calls: message ids and sequence numbers come in from the caller, who must
 * keep the numbers growing.
 */
#include "DiscoveryMessages.h"

#include <libxml/parser.h>
#include <string.h>

#include <memory>
#include <sstream>

#include "Hashes.h"
#include "Soap.h"

namespace onvif {

// A const array at namespace scope has internal linkage by default; the extern declarations in the
// header make these three visible to other sources.
const char kNsDiscovery[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
const char kNsAddressing2004[] = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
const char kNsNetwork[] = "http://www.onvif.org/ver10/network/wsdl";

namespace {

const char kMatchRfc2396[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery/rfc2396";
const char kMatchStrcmp0[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery/strcmp0";
const char kActionPrefix[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery/";
const char kToDiscovery[] = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
const char kToAnonymous[] = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
// The prefixes are plain text inside an element, so no XML parser would notice a missing binding:
// envelopeOf must declare dn and tds. typesMatch tests for the same two types, so a new type has
// to be added in both places.
const char kTypes[] = "dn:NetworkVideoTransmitter tds:Device";
// The id is echoed in RelatesTo, so its length adds to the size of the answer, which DiscoveryGate
// limits.
const size_t kMaxMessageId = 256;

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Splits at any run of whitespace, so line breaks and indentation in a list do no harm: " a\n  b "
// gives "a" and "b". Blank text gives an empty list, which the match functions below treat as no
// restriction.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Compares the namespace URI, not the prefix, since a sender may choose any prefix. A node without
// a namespace does not match.
bool hasNamespace(xmlNodePtr node, const char* ns) {
    return node->ns != nullptr && node->ns->href != nullptr &&
           strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0;
}

// A header nobody here understands but marked as needing it: not ours.
bool headersUnderstood(xmlNodePtr header) {
    for (xmlNodePtr h = firstElement(header); h != nullptr; h = h->next) {
        if (h->type != XML_ELEMENT_NODE) continue;
        if (hasNamespace(h, kNsAddressing2004) || hasNamespace(h, kNsDiscovery)) continue;
        if (mustUnderstand(h)) return false;
    }
    return true;
}

// Every type asked for is one of the camera's, each QName resolved in the
// element's own namespace scope.
bool typesMatch(xmlNodePtr types) {
    // A Probe without Types asks for any device. With several types listed, each must match, so
    // one foreign type is enough to say no.
    if (types == nullptr) return true;
    for (const std::string& qname : words(textOf(types))) {
        size_t colon = qname.find(':');
        std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
        std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
        // A null prefix makes libxml2 look up the default namespace, which is what an unprefixed
        // name belongs to. In "dn:NetworkVideoTransmitter" the colon is at 2, so the prefix is
        // "dn"; if the message never declared it, the result is no match.
        xmlNsPtr ns = xmlSearchNs(types->doc, types, prefix.empty() ? nullptr : BAD_CAST prefix.c_str());
        if (ns == nullptr || ns->href == nullptr) return false;
        const char* href = reinterpret_cast<const char*>(ns->href);
        bool ours = (strcmp(href, kNsNetwork) == 0 && local == "NetworkVideoTransmitter") ||
                    (strcmp(href, kNsDevice) == 0 && local == "Device");
        if (!ours) return false;
    }
    return true;
}

// Each scope asked for must be met by at least one of the camera's own. Without MatchBy the
// rfc2396 rule of scopeMatches applies, strcmp0 compares whole strings, and any other rule matches
// nothing.
bool scopesMatch(xmlNodePtr scopes, const std::vector<std::string>& own) {
    if (scopes == nullptr) return true;
    std::string rule = attributeOf(scopes, "MatchBy");
    bool exact = rule == kMatchStrcmp0;
    if (!rule.empty() && rule != kMatchRfc2396 && !exact) return false;
    for (const std::string& asked : words(textOf(scopes))) {
        bool found = false;
        for (const std::string& mine : own)
            if (exact ? asked == mine : scopeMatches(asked, mine)) found = true;
        if (!found) return false;
    }
    return true;
}

// Handles ASCII letters by range rather than with tolower, so the result does not depend on the
// process locale.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

struct UriParts {
    std::string schemeAndAuthority;
    std::vector<std::string> segments;
};

UriParts splitUri(const std::string& uri) {
    UriParts p;
    size_t sep = uri.find("://");
    size_t pathStart = sep == std::string::npos ? uri.find('/') : uri.find('/', sep + 3);
    if (pathStart == std::string::npos) pathStart = uri.size();
    p.schemeAndAuthority = lower(uri.substr(0, pathStart));
    std::string path = uri.substr(pathStart);
    size_t b = 0;
    while (b < path.size()) {
        size_t e = path.find('/', b);
        if (e == std::string::npos) e = path.size();
        if (e > b) p.segments.push_back(path.substr(b, e - b));
        b = e + 1;
    }
    return p;
}

// An empty relatesTo leaves the element out, as for Hello and Bye, which answer no message. action
// is the bare name and is appended to the discovery namespace to form the full Action URI.
std::string header(const std::string& messageId, const std::string& relatesTo, const char* to, const char* action,
                   const AppSequence& seq) {
    std::string out = "<env:Header>" + element("wsa:MessageID", messageId);
    if (!relatesTo.empty()) out += element("wsa:RelatesTo", relatesTo);
    out += element("wsa:To", to) + element("wsa:Action", std::string(kActionPrefix) + action);
    out += "<d:AppSequence InstanceId=\"" + std::to_string(seq.instanceId) + "\" MessageNumber=\"" +
           std::to_string(seq.messageNumber) + "\"/></env:Header>";
    return out;
}

std::string envelopeOf(const std::string& headerXml, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\""
           " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
           " xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
           " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""
           " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">" +
           headerXml + "<env:Body>" + body + "</env:Body></env:Envelope>\n";
}

std::string endpointReference(const DiscoveryTarget& t) {
    return "<wsa:EndpointReference>" + element("wsa:Address", t.endpoint) + "</wsa:EndpointReference>";
}

// The separator is a space, so a scope that contains whitespace would be read as two.
std::string scopesText(const DiscoveryTarget& t) {
    std::string out;
    for (const std::string& s : t.scopes) out += (out.empty() ? "" : " ") + s;
    return out;
}

// Endpoint, types, scopes, addresses and metadata version: what Hello and
// both matches carry.
std::string description(const DiscoveryTarget& t) {
    return endpointReference(t) + element("d:Types", kTypes) + element("d:Scopes", scopesText(t)) +
           element("d:XAddrs", t.xaddrs) + element("d:MetadataVersion", std::to_string(t.metadataVersion));
}

// Sixteen bytes give 32 hex digits, and a dash goes in before digits 8, 12, 16 and 20.
std::string uuidText(const std::string& raw) {
    std::string digits = hexText(raw.substr(0, 16)), out = "urn:uuid:";
    // 8-4-4-4-12
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
        out += digits[i];
    }
    return out;
}

// Resizing first cuts a longer hash and guarantees that bytes 6 and 8 exist. The high half of byte
// 6 becomes the version and the top two bits of byte 8 become 10, the UUID variant: for version 4,
// 0xab turns into 0x4b, and 0xff in byte 8 into 0xbf.
std::string withVersion(std::string raw, unsigned version) {
    raw.resize(16, '\0');
    raw[6] = static_cast<char>((raw[6] & 0x0f) | (version << 4));
    raw[8] = static_cast<char>((raw[8] & 0x3f) | 0x80);
    return raw;
}

}  // namespace

// Compares whole segments, not characters: ".../type" matches the camera's ".../type/video", but
// ".../ty" does not. The length test also keeps the index into o.segments in range.
bool scopeMatches(const std::string& asked, const std::string& own) {
    UriParts a = splitUri(asked), o = splitUri(own);
    if (a.schemeAndAuthority != o.schemeAndAuthority || a.segments.size() > o.segments.size()) return false;
    for (size_t i = 0; i < a.segments.size(); ++i)
        if (a.segments[i] != o.segments[i]) return false;
    return true;
}

// True means a valid request, not that the camera should answer; that is in out.matches. On false,
// out may already be partly filled and must not be used.
bool readDiscoveryRequest(const std::string& datagram, const DiscoveryTarget& target, DiscoveryRequest& out) {
    if (datagram.empty() || datagram.size() > kMaxDiscoveryDatagram) return false;
    // No document type declaration: with one come entity definitions.
    if (datagram.find("<!DOCTYPE") != std::string::npos || datagram.find("<!ENTITY") != std::string::npos) return false;
    // The size limit above makes the cast to int lossless. XML_PARSE_NONET keeps libxml2 from
    // fetching anything over the network. The intSubset test after parsing also catches a document
    // type in an encoding such as UTF-16, where the byte search above finds nothing.
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(datagram.data(), static_cast<int>(datagram.size()),
                                                       "datagram.xml", nullptr,
                                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc || doc->intSubset != nullptr) return false;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!isNamed(root, kNsEnvelope, "Envelope")) return false;
    xmlNodePtr head = firstChild(root, kNsEnvelope, "Header");
    xmlNodePtr body = firstChild(root, kNsEnvelope, "Body");
    if (head == nullptr || body == nullptr || !headersUnderstood(head)) return false;
    out.messageId = textOf(firstChild(head, kNsAddressing2004, "MessageID"));
    if (out.messageId.empty() || out.messageId.size() > kMaxMessageId) return false;
    xmlNodePtr op = firstElement(body);
    if (isNamed(op, kNsDiscovery, "Probe")) {
        out.kind = DiscoveryRequest::Kind::Probe;
        out.matches = typesMatch(firstChild(op, kNsDiscovery, "Types")) &&
                      scopesMatch(firstChild(op, kNsDiscovery, "Scopes"), target.scopes);
        return true;
    }
    if (isNamed(op, kNsDiscovery, "Resolve")) {
        out.kind = DiscoveryRequest::Kind::Resolve;
        xmlNodePtr epr = firstChild(op, kNsAddressing2004, "EndpointReference");
        out.matches = textOf(firstChild(epr, kNsAddressing2004, "Address")) == target.endpoint;
        return true;
    }
    // Any other body ends here, including the Hello and Bye that other devices send to the same
    // group.
    return false;
}

std::string newMessageId() { return uuidText(withVersion(randomBytes(16), 4)); }

// The hash makes the UUID depend on identity alone, so it survives restarts. Changing the fixed
// text in front would give each device a new endpoint. SHA-1 yields 20 bytes, of which withVersion
// keeps the first 16.
std::string endpointFor(const std::string& identity) {
    return uuidText(withVersion(sha1("sensord endpoint\n" + identity), 5));
}

std::string helloMessage(const DiscoveryTarget& target, const std::string& messageId, const AppSequence& seq) {
    return envelopeOf(header(messageId, "", kToDiscovery, "Hello", seq),
                      "<d:Hello>" + description(target) + "</d:Hello>");
}

// Bye names just the endpoint, which is enough for a listener to forget the device.
std::string byeMessage(const DiscoveryTarget& target, const std::string& messageId, const AppSequence& seq) {
    return envelopeOf(header(messageId, "", kToDiscovery, "Bye", seq),
                      "<d:Bye>" + endpointReference(target) + "</d:Bye>");
}

// relatesTo must be the MessageID of the Probe, by which the client pairs the answer with its
// question; messageId is the answer's own.
std::string probeMatchesMessage(const DiscoveryTarget& target, const std::string& relatesTo,
                                const std::string& messageId, const AppSequence& seq) {
    return envelopeOf(header(messageId, relatesTo, kToAnonymous, "ProbeMatches", seq),
                      "<d:ProbeMatches><d:ProbeMatch>" + description(target) + "</d:ProbeMatch></d:ProbeMatches>");
}

std::string resolveMatchesMessage(const DiscoveryTarget& target, const std::string& relatesTo,
                                  const std::string& messageId, const AppSequence& seq) {
    return envelopeOf(header(messageId, relatesTo, kToAnonymous, "ResolveMatches", seq),
                      "<d:ResolveMatches><d:ResolveMatch>" + description(target) +
                          "</d:ResolveMatch></d:ResolveMatches>");
}

}  // namespace onvif

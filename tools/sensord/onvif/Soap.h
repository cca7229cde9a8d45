// SOAP 1.2 envelopes: a request read with libxml2 (namespace-aware, no
// network, no DTD, no entity expansion) and answers written in the order
// the schemas give. Knows nothing of HTTP or of the services.
#ifndef SENSORD_ONVIF_SOAP_H
#define SENSORD_ONVIF_SOAP_H

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

namespace onvif {

extern const char kNsEnvelope[];
extern const char kNsEnvelope11[];
extern const char kNsDevice[];
extern const char kNsMedia[];
extern const char kNsImaging[];
extern const char kNsEvents[];
extern const char kNsNotification[];
extern const char kNsSchema[];
extern const char kNsError[];
extern const char kNsWsse[];
extern const char kNsWsu[];
extern const char kPasswordDigestType[];
extern const char kPasswordTextType[];

// A fault as the services raise it: env:Sender or env:Receiver, the
// ter: subcodes (outermost first) and the reason text.
struct Fault {
    std::string code;                   // "env:Sender"
    std::vector<std::string> subcodes;  // {"ter:InvalidArgVal", "ter:SettingsInvalid"}
    std::string reason;
    int httpStatus() const;  // 400 for the sender's faults, 500 otherwise
};

Fault senderFault(const std::string& subcode, const std::string& detail, const std::string& reason);
Fault invalidArg(const std::string& detail, const std::string& reason);  // ter:InvalidArgVal + detail
Fault actionNotSupported(const std::string& reason);                     // env:Receiver, ter:ActionNotSupported

// The WS-Security UsernameToken of a request's header, as sent.
struct UsernameToken {
    bool present = false;
    std::string username;
    std::string password;
    std::string passwordType;  // the Type attribute; "" when absent
    std::string nonce;         // base64 text
    std::string created;
};

class Request {
public:
    enum class Status { Ok, Malformed, Forbidden, VersionMismatch, MustUnderstand };

    // Reads a request body. Not Ok: why says what was wrong.
    Status parse(const std::string& body, std::string& why);

    // The Body's first element: the operation.
    xmlNodePtr operation() const { return m_operation; }
    std::string operationNamespace() const;
    std::string operationName() const;
    const UsernameToken& token() const { return m_token; }
    // The document is a SOAP 1.1 envelope (parse() said VersionMismatch).
    bool soap11() const { return m_bSoap11; }

private:
    struct DocFree {
        void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
    };
    std::unique_ptr<xmlDoc, DocFree> m_doc;
    xmlNodePtr m_operation = nullptr;
    UsernameToken m_token;
    bool m_bSoap11 = false;
};

// Element helpers for the operations' arguments.
// An element of that name, in namespace ns (any namespace when null).
bool isNamed(xmlNodePtr node, const char* ns, const char* name);
xmlNodePtr firstElement(xmlNodePtr node);  // the first element child
// A header marked as needing to be understood (SOAP 1.2's mustUnderstand).
bool mustUnderstand(xmlNodePtr header);
xmlNodePtr firstChild(xmlNodePtr node, const char* ns, const char* name);
std::vector<xmlNodePtr> children(xmlNodePtr node, const char* ns, const char* name);
std::string textOf(xmlNodePtr node);  // whitespace trimmed
std::string attributeOf(xmlNodePtr node, const char* name);

// Answers.
// Escaped XML 1.0 text, valid UTF-8 whatever the bytes given.
std::string escapeXml(const std::string& text);
// One element: <tag>escaped text</tag>.
std::string element(const std::string& tag, const std::string& text);
// A float as the schemas write it, in the C locale ("12.5", "-3", "16666.67").
std::string floatText(double value);
// The whole envelope around a body's content.
std::string envelope(const std::string& bodyContent);
std::string faultEnvelope(const Fault& fault);
// The fault for a SOAP 1.1 sender: 1.1-shaped, with the Upgrade header
// that names the envelope this device takes.
std::string faultEnvelope11(const Fault& fault);
// Text as valid UTF-8: each byte of a malformed sequence becomes U+FFFD.
std::string validUtf8(const std::string& text);

extern const char kSoapContentType[];
extern const char kSoap11ContentType[];

}  // namespace onvif

#endif

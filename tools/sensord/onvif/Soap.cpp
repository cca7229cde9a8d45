/*
 * Reads a SOAP request into a libxml2 tree and writes answers and faults by joining strings.
 * Request::parse() checks the message from the outside in, then leaves the operation's node and
 * the login token for its caller. The node helpers look elements up by namespace and accept a null
 * node, so lookups can be nested without a test at each level. Nodes belong to the Request's
 * document and end with it. On the way out element() and the fault writers escape their text,
 * while envelope() inserts its content as it is.
 */
#include "Soap.h"

#include <libxml/parser.h>
#include <stdio.h>
#include <string.h>

#include <mutex>

namespace onvif {

// These URIs are compared byte for byte with those in a request, so a changed character makes its
// elements unknown. kEnvelopeOpen spells several of them out again; both places must agree.
const char kNsEnvelope[] = "http://www.w3.org/2003/05/soap-envelope";
const char kNsEnvelope11[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kNsDevice[] = "http://www.onvif.org/ver10/device/wsdl";
const char kNsMedia[] = "http://www.onvif.org/ver10/media/wsdl";
const char kNsImaging[] = "http://www.onvif.org/ver20/imaging/wsdl";
const char kNsEvents[] = "http://www.onvif.org/ver10/events/wsdl";
const char kNsNotification[] = "http://docs.oasis-open.org/wsn/b-2";
const char kNsSchema[] = "http://www.onvif.org/ver10/schema";
const char kNsError[] = "http://www.onvif.org/ver10/error";
const char kNsWsse[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const char kNsWsu[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
const char kPasswordDigestType[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
const char kPasswordTextType[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText";
const char kSoapContentType[] = "application/soap+xml; charset=utf-8";
const char kSoap11ContentType[] = "text/xml; charset=utf-8";

namespace {

// Headers in this namespace are let through by parse() even when marked mustUnderstand.
const char kNsAddressing[] = "http://www.w3.org/2005/08/addressing";

// Every declaration an answer may need, on the envelope, so that no
// prefix of a fault or an answer is undeclared.
const char kEnvelopeOpen[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\""
    " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
    " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
    " xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\""
    " xmlns:tt=\"http://www.onvif.org/ver10/schema\""
    " xmlns:ter=\"http://www.onvif.org/ver10/error\">"
    "<env:Body>";
const char kEnvelopeClose[] = "</env:Body></env:Envelope>\n";

// libxml2's global state must be set up before threads parse at the same time. call_once also
// holds back a second caller until the first has finished.
void initParserOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

// The prefix plays no part, only the namespace URI it stands for. An element without a namespace
// matches only when ns is null.
bool isNamed(xmlNodePtr node, const char* ns, const char* name) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE) return false;
    if (strcmp(reinterpret_cast<const char*>(node->name), name) != 0) return false;
    if (ns == nullptr) return true;
    return node->ns != nullptr && node->ns->href != nullptr &&
           strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0;
}

// Skips the text nodes that line breaks and indentation leave between elements, and comments too.
xmlNodePtr firstElement(xmlNodePtr node) {
    for (xmlNodePtr c = node != nullptr ? node->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return c;
    return nullptr;
}

// The attribute counts only in the SOAP 1.2 namespace; one without a prefix is not found. Absent,
// or any value but "true" and "1", means no.
bool mustUnderstand(xmlNodePtr header) {
    xmlChar* v = xmlGetNsProp(header, BAD_CAST "mustUnderstand", BAD_CAST kNsEnvelope);
    if (v == nullptr) return false;
    bool on =
        strcmp(reinterpret_cast<const char*>(v), "true") == 0 || strcmp(reinterpret_cast<const char*>(v), "1") == 0;
    // xmlGetNsProp() returns a copy that the caller must free.
    xmlFree(v);
    return on;
}

// VersionMismatch and MustUnderstand faults give 500 as well, as SOAP 1.2's HTTP binding has it.
int Fault::httpStatus() const { return code == "env:Sender" ? 400 : 500; }

// An empty detail leaves the fault with a single subcode, so no empty Subcode element is written.
Fault senderFault(const std::string& subcode, const std::string& detail, const std::string& reason) {
    Fault f{"env:Sender", {subcode}, reason};
    if (!detail.empty()) f.subcodes.push_back(detail);
    return f;
}

Fault invalidArg(const std::string& detail, const std::string& reason) {
    return senderFault("ter:InvalidArgVal", detail, reason);
}

// Blames the receiver, so httpStatus() makes it a 500 although the client chose the operation.
Fault actionNotSupported(const std::string& reason) {
    return Fault{"env:Receiver", {"ter:ActionNotSupported"}, reason};
}

// Fills the members as it goes and does not clear them first, so each message needs a fresh
// Request. After a MustUnderstand result the operation, and perhaps the token, are already set;
// callers must go by the status.
Request::Status Request::parse(const std::string& body, std::string& why) {
    initParserOnce();
    // SOAP forbids a document type declaration; with one, entity
    // definitions (a bomb, a local file) would come with it.
    if (body.find("<!DOCTYPE") != std::string::npos || body.find("<!ENTITY") != std::string::npos) {
        // The search runs over the raw bytes before the parser sees them, so it also refuses a
        // message that has these words only in a comment or a CDATA section.
        why = "a SOAP message must not have a document type declaration";
        return Status::Forbidden;
    }
    // The context and the document are freed separately: this pointer covers the context on every
    // return, m_doc the tree.
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!ctxt) {
        why = "out of memory";
        return Status::Malformed;
    }
    // NOERROR and NOWARNING keep libxml2 from printing to stderr; the message is taken from the
    // context below. Entity substitution would need XML_PARSE_NOENT, which is left out on purpose
    // of the rule above.
    xmlDoc* doc = xmlCtxtReadMemory(ctxt.get(), body.data(), static_cast<int>(body.size()), "request.xml", nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Ownership is taken before any check, so that each early return still frees the tree.
    m_doc.reset(doc);
    if (doc == nullptr || !ctxt->wellFormed) {
        const xmlError* e = xmlCtxtGetLastError(ctxt.get());
        why = "malformed XML";
        if (e != nullptr && e->message != nullptr) {
            // The text belongs to the context, so it is copied. libxml2 ends its messages with a
            // newline, which would otherwise land in the middle of the reason.
            std::string msg = e->message;
            while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
            why += ": " + msg + " (line " + std::to_string(e->line) + ")";
        }
        return Status::Malformed;
    }
    // The byte search misses a declaration in an encoding such as UTF-16, where other bytes stand
    // between the letters; the parsed tree shows it.
    if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
        why = "a SOAP message must not have a document type declaration";
        return Status::Forbidden;
    }
    xmlNodePtr root = xmlDocGetRootElement(doc);
    // Tested before the 1.2 check, so that an older client is told what to send, and serve() can
    // answer it in the 1.1 shape.
    if (isNamed(root, kNsEnvelope11, "Envelope")) {
        m_bSoap11 = true;
        why = "SOAP 1.1 is not served: send a SOAP 1.2 envelope";
        return Status::VersionMismatch;
    }
    if (!isNamed(root, kNsEnvelope, "Envelope")) {
        why = "the document is not a SOAP 1.2 envelope";
        return Status::VersionMismatch;
    }
    // The Header is optional: when it is null, firstElement() returns null and the loop below does
    // not run.
    xmlNodePtr header = firstChild(root, kNsEnvelope, "Header");
    xmlNodePtr bodyNode = firstChild(root, kNsEnvelope, "Body");
    if (bodyNode == nullptr) {
        why = "the envelope has no Body";
        return Status::Malformed;
    }
    // Only the Body's first element counts; any that follow are not looked at.
    m_operation = firstElement(bodyNode);
    if (m_operation == nullptr) {
        why = "the Body holds no operation";
        return Status::Malformed;
    }
    for (xmlNodePtr h = firstElement(header); h != nullptr; h = h->next) {
        if (h->type != XML_ELEMENT_NODE) continue;
        if (isNamed(h, kNsWsse, "Security")) {
            xmlNodePtr t = firstChild(h, kNsWsse, "UsernameToken");
            // present stays false without a UsernameToken, so serve() can still answer with an
            // HTTP digest challenge.
            if (t == nullptr) continue;
            m_token.present = true;
            // A missing child reads as "", the same as an empty one. Created is looked up in the
            // wsu namespace, the other fields in wsse.
            m_token.username = textOf(firstChild(t, kNsWsse, "Username"));
            xmlNodePtr pw = firstChild(t, kNsWsse, "Password");
            m_token.password = textOf(pw);
            m_token.passwordType = attributeOf(pw, "Type");
            m_token.nonce = textOf(firstChild(t, kNsWsse, "Nonce"));
            m_token.created = textOf(firstChild(t, kNsWsu, "Created"));
            continue;
        }
        bool addressing = h->ns != nullptr && h->ns->href != nullptr &&
                          strcmp(reinterpret_cast<const char*>(h->ns->href), kNsAddressing) == 0;
        // Security headers never get here, since the branch above handles them. Any other header
        // that is neither addressing nor marked is ignored.
        if (!addressing && mustUnderstand(h)) {
            why = std::string("header '") + reinterpret_cast<const char*>(h->name) + "' is not understood";
            return Status::MustUnderstand;
        }
    }
    return Status::Ok;
}

// An operation without a namespace gives "", which matches no row of the operation table.
std::string Request::operationNamespace() const {
    return m_operation != nullptr && m_operation->ns != nullptr && m_operation->ns->href != nullptr
               ? reinterpret_cast<const char*>(m_operation->ns->href)
               : "";
}

std::string Request::operationName() const {
    return m_operation != nullptr ? reinterpret_cast<const char*>(m_operation->name) : "";
}

// Looks at direct children only, so a deeper element of the same name is not found.
xmlNodePtr firstChild(xmlNodePtr node, const char* ns, const char* name) {
    for (xmlNodePtr c = node != nullptr ? node->children : nullptr; c != nullptr; c = c->next)
        if (isNamed(c, ns, name)) return c;
    return nullptr;
}

// Keeps document order; no match, or a null node, gives an empty vector.
std::vector<xmlNodePtr> children(xmlNodePtr node, const char* ns, const char* name) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr c = node != nullptr ? node->children : nullptr; c != nullptr; c = c->next)
        if (isNamed(c, ns, name)) out.push_back(c);
    return out;
}

// Joins the text of all descendants and trims XML's four whitespace characters, so "\n  12.5 "
// gives "12.5". Missing, empty and blank elements all give "".
std::string textOf(xmlNodePtr node) {
    if (node == nullptr) return "";
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

// An absent attribute and an empty one both give "".
std::string attributeOf(xmlNodePtr node, const char* name) {
    if (node == nullptr) return "";
    xmlChar* v = xmlGetProp(node, BAD_CAST name);
    std::string text = v != nullptr ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return text;
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i] of a character
// XML 1.0 allows beyond ASCII, or 0.
size_t utf8Sequence(const std::string& text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length. Bytes 0x80 to 0xc1 give 0: they are continuation bytes, or
    // leads that could only start an overlong form.
    size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    // The length is checked against the text's end here, before the loop reads the bytes that
    // follow.
    if (c > 0xf4 || n == 0 || i + n > text.size()) return 0;
    // The mask keeps the lead's payload: 0x1f, 0x0f or 0x07 for 2, 3 or 4 bytes. For c3 a9 that is
    // 3, and the loop makes (3 << 6) | 0x29 = 0xe9.
    unsigned long cp = c & (0x3f >> (n - 1));
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(text[i + k]);
        if ((d & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3f);
    }
    // Refuses overlong forms: e0 80 80 decodes to 0, which needs no three bytes.
    bool shortest = (n == 2 && cp >= 0x80) || (n == 3 && cp >= 0x800) || (n == 4 && cp >= 0x10000);
    // The lead byte alone does not rule these out: ed a0 80 decodes to the surrogate 0xd800, and
    // f4 90 80 80 to 0x110000, past the last code point.
    bool allowed = cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff) && cp != 0xfffe && cp != 0xffff;
    return shortest && allowed ? n : 0;
}

}  // namespace

std::string validUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out += text[i++];
            continue;
        }
        size_t n = utf8Sequence(text, i);
        if (n == 0) {
            // Steps on by a single byte, so reading resumes at the next one: a text that ends in
            // the cut-off sequence e2 82 gets two replacement characters.
            out += "\xef\xbf\xbd";
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

// Repairs the UTF-8 first, so bytes from 0x80 up can be copied unchanged. A single pass over the
// input means that the ampersands it writes are not escaped again.
std::string escapeXml(const std::string& raw) {
    std::string out;
    std::string text = validUtf8(raw);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Control characters have no place in XML 1.0 text.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r')
                out += '?';
            else
                out += c;
        }
    }
    return out;
}

// Only the text is escaped. The tag is written as given, so its prefix must be one that
// kEnvelopeOpen declares.
std::string element(const std::string& tag, const std::string& text) {
    return "<" + tag + ">" + escapeXml(text) + "</" + tag + ">";
}

std::string floatText(double value) {
    // %g is locale-bound for the decimal point; the daemon never sets a
    // locale, so the C locale's '.' holds.
    char buf[64];
    // Ten significant digits hide binary rounding: 0.1 + 0.2 gives "0.3", and 12.0 gives "12".
    // From 1e10 up the exponent form appears, as in "1e+10".
    snprintf(buf, sizeof(buf), "%.10g", value);
    return buf;
}

// The content must already be escaped XML, as element() makes it.
std::string envelope(const std::string& bodyContent) { return kEnvelopeOpen + bodyContent + kEnvelopeClose; }

// Other codes only change their prefix: "env:VersionMismatch" becomes "s11:VersionMismatch". The
// subcodes are left out.
std::string faultEnvelope11(const Fault& fault) {
    // SOAP 1.1 names the sides Client and Server.
    std::string code = fault.code == "env:Sender"     ? "Client"
                       : fault.code == "env:Receiver" ? "Server"
                                                      : fault.code.substr(fault.code.find(':') + 1);
    // envelope() cannot be used, since its root is a SOAP 1.2 one; for the same reason the Upgrade
    // header declares the env prefix itself.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<s11:Envelope xmlns:s11=\"http://schemas.xmlsoap.org/soap/envelope/\"><s11:Header>"
           "<env:Upgrade xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">"
           "<env:SupportedEnvelope qname=\"env:Envelope\"/></env:Upgrade></s11:Header><s11:Body><s11:Fault>"
           "<faultcode>s11:" +
           code + "</faultcode><faultstring>" + escapeXml(fault.reason) +
           "</faultstring></s11:Fault></s11:Body></s11:Envelope>\n";
}

std::string faultEnvelope(const Fault& fault) {
    std::string code = "<env:Code><env:Value>" + fault.code + "</env:Value>";
    std::string close = "</env:Code>";
    for (const std::string& sub : fault.subcodes) {
        code += "<env:Subcode><env:Value>" + sub + "</env:Value>";
        // Each subcode nests inside the one before, so its end tag goes in front of those
        // collected so far. Two subcodes give two Subcode ends, then the Code end.
        close = "</env:Subcode>" + close;
    }
    // The reason must be escaped because it can quote the request, such as the name of an unknown
    // operation. Codes and subcodes are written as they are.
    return envelope("<env:Fault>" + code + close + "<env:Reason><env:Text xml:lang=\"en\">" + escapeXml(fault.reason) +
                    "</env:Text></env:Reason></env:Fault>");
}

}  // namespace onvif

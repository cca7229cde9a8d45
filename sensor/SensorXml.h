// XML helpers shared by the style code (private to the library).
#ifndef SENSOR_SENSORXML_H
#define SENSOR_SENSORXML_H

#include <limits.h>
#include <stdlib.h>

#include <string>

#include <tinyxml.h>

// A document that parses a text held in memory. A null or empty text, or
// any parse error, is a failure and leaves the document empty: a half
// parsed style is not worked on. A document made to keep what parsed
// (the style merge's) holds every element read before the error.
class SnsXmlDocument : public TiXmlDocument {
public:
    enum OnError { clearOnError, keepOnError };
    // No row and column tracking: the library reports no parse position,
    // and tracking rescans the text at every node.
    explicit SnsXmlDocument(OnError onError = clearOnError) : m_eOnError(onError) { SetTabSize(0); }

    // The parser steps over a whole multi-byte sequence at its lead byte,
    // past the terminating zero when the text ends inside one; it stops on
    // the zeros that follow. A sequence is at most 4 bytes.
    static const size_t kParsePadding = 4;

    // The text as parsed: a copy followed by kParsePadding zero bytes
    // (and the terminating one).
    static std::string parseableText(const char* text) {
        std::string strText(text ? text : "");
        strText.append(kParsePadding, '\0');
        return strText;
    }

    bool LoadMem(const char* text, TiXmlEncoding encoding) {
        Clear();
        Parse(parseableText(text).c_str(), 0, encoding);
        if (!Error()) return true;
        if (m_eOnError == clearOnError) Clear();
        return false;
    }

    // The same for a text the caller hands over: it is parsed where it
    // lies, with the padding appended to it.
    bool LoadOwned(std::string& text, TiXmlEncoding encoding) {
        Clear();
        text.append(kParsePadding, '\0');
        Parse(text.c_str(), 0, encoding);
        if (!Error()) return true;
        if (m_eOnError == clearOnError) Clear();
        return false;
    }

    std::string toText() const {
        TiXmlPrinter printer;
        Accept(&printer);
        return printer.Str();
    }

    // The same document without indentation or line breaks: the form kept
    // for parsing again, which then has no white space to skip.
    std::string toCompactText() const {
        TiXmlPrinter printer;
        printer.SetStreamPrinting();
        Accept(&printer);
        return printer.Str();
    }

private:
    OnError m_eOnError;
};

// Leading decimal integer of a text read like atoi (blanks, sign, digits;
// 0 without digits), saturated to the int range instead of overflowing.
inline int snsLeadingInt(const char* text) {
    if (text == nullptr) return 0;
    long long n = strtoll(text, nullptr, 10);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

#endif

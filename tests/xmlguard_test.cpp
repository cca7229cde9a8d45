// The parse guard of the style documents: a text that ends inside a
// multi-byte sequence is parsed without reading past its end, and every
// well-formed document parses as it did without the guard.
//
// The parser is not built with the sanitizers, so its reads are made
// visible another way: the text ends just before a page without access
// rights, and a read past its end is a crash.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "SensorXml.h"
#include "StyleTestUtil.h"

namespace {

// Bytes whose last byte (with its terminating zero) lies just before a
// page mapped without access.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::string& bytes) {
        m_nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        m_nSize = ((bytes.size() + m_nPage) / m_nPage + 1) * m_nPage;
        void* p = mmap(nullptr, m_nSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(MAP_FAILED, p);
        m_pBase = static_cast<char*>(p);
        char* pGuard = m_pBase + m_nSize - m_nPage;
        EXPECT_EQ(0, mprotect(pGuard, m_nPage, PROT_NONE));
        m_pText = pGuard - bytes.size();
        memcpy(m_pText, bytes.data(), bytes.size());
    }
    ~GuardedBytes() { munmap(m_pBase, m_nSize); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    const char* text() const { return m_pText; }

private:
    size_t m_nPage = 0;
    size_t m_nSize = 0;
    char* m_pBase = nullptr;
    char* m_pText = nullptr;
};

// Texts that end inside a multi-byte sequence, or with a lead byte whose
// sequence would cover the end.
const char* const kCutTexts[] = {
    "<a b=\"x\xE7",                                 // attribute value
    "<a b=\"x\xE7\"",                               // the sequence swallows the closing quote
    "<a b='\xE7",                                   // single quotes
    "<a>\xE7",                                      // element text
    "<a>\xE7<",                                     // text before a tag
    "<a>x\xF0>",                                    // four-byte lead byte
    "<a>&\xE7",                                     // entity
    "<a>\xC3",                                      // two-byte lead byte
    "<s><p id=\"34\" value=\"1\" name=\"\xE4\xBA",  // a CJK name cut short
};

std::string withZero(const char* text) { return std::string(text, strlen(text) + 1); }

void rawParse(const char* text) {
    TiXmlDocument doc;
    doc.Parse(text, nullptr, TIXML_ENCODING_UTF8);
}

TEST(XmlGuardDeathTest, WithoutTheGuardTheParserReadsPastTheEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* text : kCutTexts) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        GuardedBytes bytes(withZero(text));
        EXPECT_DEATH(rawParse(bytes.text()), "");
    }
}

TEST(XmlGuardTest, GuardedParseStaysInsideTheText) {
    for (const char* text : kCutTexts) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        GuardedBytes bytes(withZero(text));
        SnsXmlDocument doc;
        EXPECT_FALSE(doc.LoadMem(bytes.text(), TIXML_ENCODING_UTF8));
        EXPECT_EQ(nullptr, doc.RootElement());
    }
}

// What the guard parses, placed before the guard page with its
// terminating zero: the padding is enough for the longest sequence.
TEST(XmlGuardTest, PaddingCoversTheLongestSequence) {
    for (const char* text : kCutTexts) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        std::string parsed = SnsXmlDocument::parseableText(text);
        EXPECT_EQ(std::string(text), parsed.c_str());
        GuardedBytes bytes(parsed + '\0');
        rawParse(bytes.text());
    }
}

TEST(XmlGuardTest, WellFormedDocumentsParseAsBefore) {
    const std::string docs[] = {
        "<s><p id=\"34\" value=\"50\" name=\"\xE4\xBA\xAE\xE5\xBA\xA6\"><i index=\"0\">\xF0\x9F\x93\xB7</i></p></s>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s a='&amp;&#x4E2D;'>\xC3\xA9<!-- \xE7\x9B\xB8 --></s>\n",
        "\xEF\xBB\xBF<s/>",
        sampleDeviceFile(kSampleStyle),
        sampleDeviceFile(kSampleDomeDiversity),
    };
    for (const std::string& text : docs) {
        ASSERT_FALSE(text.empty());
        TiXmlDocument plain;
        plain.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        ASSERT_FALSE(plain.Error()) << text.substr(0, 80);
        TiXmlPrinter printer;
        plain.Accept(&printer);
        SnsXmlDocument guarded;
        EXPECT_TRUE(guarded.LoadMem(text.c_str(), TIXML_ENCODING_UTF8));
        EXPECT_EQ(printer.Str(), guarded.toText());
    }
}

}  // namespace

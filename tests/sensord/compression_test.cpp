// gzip for the clients that ask for it: the Accept-Encoding forms clients
// send, and a compressed text that inflates to itself.
#include <gtest/gtest.h>
#include <zlib.h>

#include "Compression.h"

using namespace sensord::http;

namespace {

// Checks when a response may be gzipped and that the packed bytes are right. The first two tests
// run tables through acceptsGzip, which judges the request's header, and compressibleType, which
// judges the response's type; the last sends a text through gzipText and back through zlib.
TEST(Compression, TakesGzipOnlyWhereTheClientAccepts) {
    struct Case {
        const char* header;
        bool gzip;
    } cases[] = {
        {"gzip, deflate, br", true},  // browsers
        {"GZIP", true},
        {"deflate;q=1.0, gzip;q=0.5", true},
        {"*", true},
        {"br, *;q=0.1", true},
        {"", false},
        {"identity", false},
        {"deflate", false},
        {"gzip;q=0", false},
        {"gzip;q=0.0, *", false},  // refused by name, whatever the rest says
        {"x-gzip-not", false},
    };
    for (const Case& c : cases) EXPECT_EQ(acceptsGzip(c.header), c.gzip) << "'" << c.header << "'";
}

// The type is matched with or without parameters after it. SVG is taken while PNG and JPEG are
// not, so the "image/" prefix alone cannot decide.
TEST(Compression, TextTypesOnly) {
    for (const char* t : {"text/html; charset=utf-8", "text/javascript; charset=utf-8", "application/json",
                          "application/xml; charset=utf-8", "image/svg+xml"})
        EXPECT_TRUE(compressibleType(t)) << t;
    for (const char* t : {"image/png", "image/jpeg", "multipart/x-mixed-replace; boundary=frame", ""})
        EXPECT_FALSE(compressibleType(t)) << t;
}

TEST(Compression, GzipInflatesToTheText) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "{\"key\": " + std::to_string(i % 97) + "},";
    std::string packed;
    ASSERT_TRUE(gzipText(text, packed));
    // The numbers repeat every 97 items, so a working compressor easily gets below a quarter.
    ASSERT_LT(packed.size(), text.size() / 4);
    ASSERT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);  // the gzip magic
    ASSERT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib expect a gzip wrapper instead of its own.
    ASSERT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    // The spare 16 bytes let a result that is too long show up in the comparison.
    std::string back(text.size() + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(&packed[0]);
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(&back[0]);
    z.avail_out = static_cast<uInt>(back.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    back.resize(z.total_out);
    inflateEnd(&z);
    EXPECT_EQ(back, text);
}

}  // namespace

/*
 * Decides whether an answer may go out in gzip and makes the gzip bytes. One test reads what the
 * client accepts, the other looks at the content type, and the compressor turns a whole text into
 * one gzip member in memory. The functions share no changing state, so calls on different threads
 * do not affect each other.
 */
#include "Compression.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <zlib.h>

#include <sstream>

namespace sensord {
namespace http {

namespace {

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

}  // namespace

// An entry naming gzip outranks "*" wherever it stands: "gzip;q=0, *" sets both gzipRefused and
// any, and gives false, while "*;q=0.5" alone gives true. An empty header has no items and gives
// false.
bool acceptsGzip(const std::string& acceptEncoding) {
    std::stringstream in(acceptEncoding);
    std::string item;
    bool any = false, gzip = false, gzipRefused = false;
    while (std::getline(in, item, ',')) {
        std::string coding = trimmed(item.substr(0, item.find(';')));
        double weight = 1.0;
        size_t q = item.find(";");
        if (q != std::string::npos) {
            std::string param = trimmed(item.substr(q + 1));
            if (strncasecmp(param.c_str(), "q=", 2) == 0) weight = atof(param.c_str() + 2);
        }
        if (strcasecmp(coding.c_str(), "gzip") == 0) {
            gzip = weight > 0;
            gzipRefused = weight <= 0;
        } else if (coding == "*") {
            any = weight > 0;
        }
    }
    return gzip || (any && !gzipRefused);
}

bool compressibleType(const std::string& contentType) {
    static const char* const kTypes[] = {"text/", "application/json", "application/xml", "image/svg+xml"};
    // Only the start is compared, so "application/json; charset=utf-8" matches too.
    for (const char* t : kTypes)
        if (strncasecmp(contentType.c_str(), t, strlen(t)) == 0) return true;
    return false;
}

bool gzipText(const std::string& text, std::string& out) {
    z_stream z{};
    // 15 + 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // With room for the worst case, the single Z_FINISH call below can complete; total_out then
    // cuts the buffer to the bytes written.
    out.resize(deflateBound(&z, static_cast<uLong>(text.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

}  // namespace http
}  // namespace sensord

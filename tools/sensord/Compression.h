// Answers in gzip for the clients that take it: the page's files and the
// API's text, which a camera's slow link carries many times over.
#ifndef SENSORD_COMPRESSION_H
#define SENSORD_COMPRESSION_H

#include <string>

namespace sensord {
namespace http {

// The request's Accept-Encoding takes gzip (by name or "*", with a
// weight above 0).
bool acceptsGzip(const std::string& acceptEncoding);

// Text worth compressing: HTML, CSS, JavaScript, JSON, XML, SVG.
bool compressibleType(const std::string& contentType);

// The gzip member of text; false when zlib fails.
bool gzipText(const std::string& text, std::string& out);

}  // namespace http
}  // namespace sensord

#endif

// The digests and encodings that ONVIF's two login schemes are built on,
// through nettle.
#ifndef SENSORD_ONVIF_HASHES_H
#define SENSORD_ONVIF_HASHES_H

#include <string>

namespace onvif {

std::string sha1(const std::string& data);    // 20 raw bytes
std::string md5Hex(const std::string& data);  // 32 lower-case hex digits
std::string hmacSha1Hex(const std::string& key, const std::string& data);
std::string hexText(const std::string& raw);  // two lower-case hex digits a byte
std::string base64Encode(const std::string& raw);
// False when text is not valid base64.
bool base64Decode(const std::string& text, std::string& raw);
// Equal in constant time for strings of the same length.
bool sameSecret(const std::string& a, const std::string& b);
// n bytes from the system's random source.
std::string randomBytes(size_t n);

}  // namespace onvif

#endif

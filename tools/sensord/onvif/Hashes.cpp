/*
 * Wraps nettle's digests, keyed digest and base64 in functions that take and return std::string,
 * and adds a comparison and a random source. Strings serve as byte buffers with explicit lengths,
 * so zero bytes inside them are kept. Each call sets up its own context, so no state is shared
 * between calls.
 */
#include "Hashes.h"

#include <nettle/base64.h>
#include <nettle/hmac.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>

#include <random>

namespace onvif {

namespace {

std::string hex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // High half first: byte 0x3f becomes "3f".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

std::string sha1(const std::string& data) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, data.size(), bytesOf(data));
    unsigned char out[SHA1_DIGEST_SIZE];
    sha1_digest(&ctx, sizeof(out), out);
    return std::string(reinterpret_cast<char*>(out), sizeof(out));
}

std::string md5Hex(const std::string& data) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, data.size(), bytesOf(data));
    unsigned char out[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof(out), out);
    return hex(out, sizeof(out));
}

std::string hmacSha1Hex(const std::string& key, const std::string& data) {
    hmac_sha1_ctx ctx;
    hmac_sha1_set_key(&ctx, key.size(), bytesOf(key));
    hmac_sha1_update(&ctx, data.size(), bytesOf(data));
    unsigned char out[SHA1_DIGEST_SIZE];
    hmac_sha1_digest(&ctx, sizeof(out), out);
    return hex(out, sizeof(out));
}

std::string hexText(const std::string& raw) { return hex(bytesOf(raw), raw.size()); }

std::string base64Encode(const std::string& raw) {
    // Each started group of three bytes takes four characters, padding included: 5 bytes give 8.
    std::string out(BASE64_ENCODE_RAW_LENGTH(raw.size()), '\0');
    base64_encode_raw(reinterpret_cast<char*>(&out[0]), raw.size(), bytesOf(raw));
    return out;
}

bool base64Decode(const std::string& text, std::string& raw) {
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    // The extra byte keeps the buffer non-empty for empty text; n then receives the number of
    // bytes really decoded.
    std::string out(BASE64_DECODE_LENGTH(text.size()) + 1, '\0');
    size_t n = out.size();
    if (!base64_decode_update(&ctx, &n, reinterpret_cast<uint8_t*>(&out[0]), text.size(), text.data()) ||
        !base64_decode_final(&ctx))
        return false;
    // Reached only after the final check has accepted the ending, so raw keeps its old content on
    // failure.
    raw.assign(out, 0, n);
    return true;
}

bool sameSecret(const std::string& a, const std::string& b) {
    // A length mismatch already counts as a difference, so "ab" and "abc" differ although the loop
    // finds nothing in their common part. The loop has no early exit, which would tell where the
    // first difference lies.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string randomBytes(size_t n) {
    std::random_device random;
    std::string out;
    while (out.size() < n) {
        unsigned int word = random();
        // Takes four bytes from a word, lowest first; for n = 6 the second word gives two bytes
        // and the rest of it is dropped.
        for (int i = 0; i < 4 && out.size() < n; ++i) out += static_cast<char>((word >> (8 * i)) & 0xff);
    }
    return out;
}

}  // namespace onvif

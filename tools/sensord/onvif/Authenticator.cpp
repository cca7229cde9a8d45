/*
 * Decides whether a request's login is accepted, from a WS-Security token if there is one and
 * otherwise from an HTTP digest. Both paths rule out malformed or outdated input, then compare
 * digests, and only then enter the login in the one replay cache, so a wrong password takes no
 * room there. HTTP nonces are not stored when handed out: the challenge signs a time and a salt
 * with a secret drawn at construction, and the check recomputes that signature. A nonce from an
 * earlier run is therefore not recognised.
 */
#include "Authenticator.h"

#include <stdio.h>
#include <stdlib.h>

#include <map>

#include "Hashes.h"

namespace onvif {

const char Authenticator::kRealm[] = "sensord";

namespace {

// name=value pairs of a Digest header; values quoted or bare.
std::map<std::string, std::string> digestFields(const std::string& header) {
    // The scheme word is skipped up to the first space; a header without one gives an empty map. A
    // name given twice keeps its last value.
    std::map<std::string, std::string> out;
    size_t i = header.find(' ');
    if (i == std::string::npos) return out;
    while (i < header.size()) {
        while (i < header.size() && (header[i] == ' ' || header[i] == ',')) ++i;
        size_t eq = header.find('=', i);
        if (eq == std::string::npos) break;
        std::string name = header.substr(i, eq - i);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        i = eq + 1;
        std::string value;
        if (i < header.size() && header[i] == '"') {
            ++i;
            while (i < header.size() && header[i] != '"') {
                // A backslash is dropped and the character after it taken as it is, so an escaped
                // quote does not end the value.
                if (header[i] == '\\' && i + 1 < header.size()) ++i;
                value += header[i++];
            }
            // Steps over the closing quote. If it was missing, i is now past the end and the outer
            // loop stops.
            ++i;
        } else {
            size_t end = header.find(',', i);
            if (end == std::string::npos) end = header.size();
            value = header.substr(i, end - i);
            while (!value.empty() && value.back() == ' ') value.pop_back();
            i = end;
        }
        for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        out[name] = value;
    }
    return out;
}

// The prefix must be in lower case, since only the text is folded.
bool startsWithNoCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i] != '\0'; ++i)
        if (i >= text.size() || tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

// With capacity 0 and a window of 300 s the cache holds 32 * 2 * 300 = 19200 logins. The factor 2
// is needed because a token dated 300 s ahead stays acceptable for 600 s.
Authenticator::Authenticator(const Credentials& credentials, std::function<time_t()> now, int windowSeconds,
                             size_t capacity)
    : m_credentials(credentials),
      m_now(now),
      m_nWindow(windowSeconds),
      m_strSecret(randomBytes(32)),
      m_replays(capacity != 0 ? capacity : kLoginsPerSecond * 2 * static_cast<size_t>(windowSeconds)) {}

Authenticator::Result Authenticator::used(ReplayCache::Use use, std::string& why) const {
    switch (use) {
    case ReplayCache::Use::First:
    case ReplayCache::Use::Repeat: return Result::Accepted;
    case ReplayCache::Use::Replay:
        why = "this login was used before (replay): each request needs a fresh one";
        return Result::Refused;
    case ReplayCache::Use::Full:
        why = "too many logins within " + std::to_string(2 * m_nWindow) + " s (" +
              std::to_string(m_replays.capacity()) + " kept): try again later";
        return Result::Full;
    }
    // Reached only by a value outside the enumeration, which is refused.
    return Result::Refused;
}

bool Authenticator::parseUtc(const std::string& text, time_t& out) {
    int y, mo, d, h, mi, s, n = 0;
    // n is the number of characters read. A one-digit month, as in "2026-1-05T10:00:00", stops at
    // 18 and is refused, and the code below can rely on the rest starting at 19.
    if (sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &n) != 6 || n != 19) return false;
    // Second 60 is let through for leap seconds; timegm carries it into the next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || y < 1970) return false;
    size_t i = 19;
    if (i < text.size() && text[i] == '.') {
        ++i;
        size_t digits = 0;
        while (i < text.size() && isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
        // Digits of a fraction are read but dropped, so 10:00:00.9 counts as 10:00:00; a dot
        // without digits is malformed.
        if (digits == 0) return false;
    }
    long offset = 0;
    std::string zone = text.substr(i);
    if (zone == "Z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' && isdigit(zone[1]) &&
               isdigit(zone[2]) && isdigit(zone[4]) && isdigit(zone[5])) {
        int oh = (zone[1] - '0') * 10 + (zone[2] - '0'), om = (zone[4] - '0') * 10 + (zone[5] - '0');
        if (oh > 14 || om > 59) return false;
        // The offset is how far the written time is ahead of UTC, so it is subtracted below:
        // 12:00:00+02:00 gives 7200 and ends as 10:00:00 UTC.
        offset = (oh * 3600L + om * 60L) * (zone[0] == '-' ? -1 : 1);
    } else {
        return false;
    }
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // timegm reads the fields as UTC whatever the host's time zone; mktime would shift them. out
    // is written on success only.
    out = timegm(&t) - offset;
    return true;
}

Authenticator::Result Authenticator::check(const UsernameToken& token, const HttpLogin& http, bool changes,
                                           std::string& why) {
    // A token that is present settles the matter: if it fails, the HTTP header is not tried.
    if (token.present) return checkToken(token, changes, why);
    if (startsWithNoCase(http.authorization, "digest ")) return checkHttp(http, changes, why);
    if (!http.authorization.empty()) {
        why = "only HTTP digest or a WS-Security password digest is accepted";
        return Result::Refused;
    }
    why = "this operation needs a login";
    return Result::Missing;
}

Authenticator::Result Authenticator::checkToken(const UsernameToken& token, bool changes, std::string& why) {
    if (token.passwordType != kPasswordDigestType) {
        // A password in the clear would cross the network readable.
        why = "the password must be sent as a digest (PasswordDigest)";
        return Result::Refused;
    }
    time_t created = 0;
    if (!parseUtc(token.created, created)) {
        why = "the token's Created time is missing or malformed";
        return Result::Refused;
    }
    time_t now = m_now();
    // Both limits are inclusive: with a window of 300 s, a token 300 s off passes and one 301 s
    // off does not.
    if (created > now + m_nWindow || created < now - m_nWindow) {
        why = "the token's Created time is more than " + std::to_string(m_nWindow) +
              " s away from the device's UTC time (GetSystemDateAndTime gives it)";
        return Result::Refused;
    }
    std::string nonce;
    if (token.nonce.empty() || !base64Decode(token.nonce, nonce)) {
        why = "the token's Nonce is missing or not base64";
        return Result::Refused;
    }
    const Credential* c = m_credentials.find(token.username);
    // The hash takes the nonce's decoded bytes but the Created text exactly as sent, not the
    // parsed time.
    std::string expected = base64Encode(sha1(nonce + token.created + (c != nullptr ? c->password : "")));
    // The null test is essential: an unknown user is hashed with an empty password, and a client
    // could send that same digest. Both failures give the same reason, so the answer does not tell
    // which part was wrong.
    if (c == nullptr || !sameSecret(expected, token.password)) {
        why = "wrong user name or password";
        return Result::Refused;
    }
    // The password digest signs the user, nonce and time only: those are the login.
    std::string login = "wsse\n" + token.username + "\n" + nonce + "\n" + token.created;
    // The expiry is the last second at which the time check above still accepts this token:
    // created at 1000 with a window of 300 gives 1300.
    return used(m_replays.use(login, now, created + m_nWindow, changes), why);
}

// "issued.salt-signature": the time in hex, a salt of its own (so that
// each challenge counts its own series), signed with this run's secret.
std::string Authenticator::nonceFor(time_t issued, const std::string& salt) const {
    char stamp[32];
    // At most 16 digits for 64 bits, the limit checkHttp sets on the part before the dot; 1000
    // becomes "3e8".
    snprintf(stamp, sizeof(stamp), "%llx", static_cast<unsigned long long>(issued));
    std::string head = std::string(stamp) + "." + salt;
    return head + "-" + hmacSha1Hex(m_strSecret, head);
}

std::string Authenticator::challenge(bool stale) const {
    static const char hex[] = "0123456789abcdef";
    std::string salt;
    for (unsigned char c : randomBytes(8)) {
        // Two digits a byte, so 8 random bytes make 16 characters; the byte 0xa5 gives "a5".
        salt += hex[c >> 4];
        salt += hex[c & 15];
    }
    // stale=true tells the client that only the nonce was outdated, so it can retry without asking
    // the user for the password again.
    return std::string("Digest realm=\"") + kRealm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" +
           nonceFor(m_now(), salt) + "\"" + (stale ? ", stale=true" : "");
}

Authenticator::Result Authenticator::checkHttp(const HttpLogin& http, bool changes, std::string& why) {
    std::map<std::string, std::string> f = digestFields(http.authorization);
    // Ours: the time it was handed out and a salt, in hex, signed with this
    // run's secret.
    std::string nonce = f["nonce"];
    size_t dot = nonce.find('.'), dash = nonce.find('-');
    // Each search must stop exactly at the separator, which proves that only lower-case hex stands
    // before it. The salt may have up to 32 digits, since dash - dot counts the dot too.
    bool stamped = dot != std::string::npos && dot > 0 && dot <= 16 && dash != std::string::npos && dash > dot &&
                   dash - dot <= 33 && nonce.find_first_not_of("0123456789abcdef") == dot &&
                   nonce.find_first_not_of("0123456789abcdef", dot + 1) == dash;
    time_t issued = stamped ? static_cast<time_t>(strtoull(nonce.substr(0, dot).c_str(), nullptr, 16)) : 0;
    // The time read from the nonce counts only once the whole nonce, rebuilt from that time and
    // salt, matches.
    if (!stamped || !sameSecret(nonce, nonceFor(issued, nonce.substr(dot + 1, dash - dot - 1)))) {
        why = "the digest's nonce is not one of this device";
        return Result::Refused;
    }
    time_t now = m_now();
    // Stale comes back before the password is looked at and leaves why untouched. One second ahead
    // is tolerated.
    if (issued > now + 1 || issued < now - m_nWindow) return Result::Stale;
    // The uri enters the hash below, so tying it to the request's target keeps a digest made for
    // one address from serving another.
    if (f["realm"] != kRealm || f["uri"] != http.target) {
        why = "the digest names another realm or address";
        return Result::Refused;
    }
    std::string algorithm = f.count("algorithm") != 0 ? f["algorithm"] : "MD5";
    if (algorithm != "MD5" || (f.count("qop") != 0 && f["qop"] != "auth")) {
        why = "the digest must use MD5 with qop auth";
        return Result::Refused;
    }
    // The count of this nonce's uses, in hex: each login counts higher.
    unsigned long long count = 0;
    if (f.count("qop") != 0) {
        const std::string& nc = f["nc"];
        // Sixteen hex digits are the most that fit 64 bits, so the conversion cannot overflow;
        // "0000000a" gives 10.
        if (nc.empty() || nc.size() > 16 || nc.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            why = "the digest's nc must be a count in hex";
            return Result::Refused;
        }
        count = strtoull(nc.c_str(), nullptr, 16);
    }
    const Credential* c = m_credentials.find(f["username"]);
    std::string ha1 = md5Hex(f["username"] + ":" + kRealm + ":" + (c != nullptr ? c->password : ""));
    std::string ha2 = md5Hex(http.method + ":" + f["uri"]);
    // nc is hashed as the text sent, leading zeros included, not as the parsed number. Without qop
    // the shorter form applies, which has neither nc nor cnonce.
    std::string expected = f.count("qop") != 0
                               ? md5Hex(ha1 + ":" + nonce + ":" + f["nc"] + ":" + f["cnonce"] + ":auth:" + ha2)
                               : md5Hex(ha1 + ":" + nonce + ":" + ha2);
    if (c == nullptr || !sameSecret(expected, f["response"])) {
        why = "wrong user name or password";
        return Result::Refused;
    }
    // The prefix keeps these entries apart from the tokens' in the same cache. The expiry matches
    // the stale test: after issued + m_nWindow the nonce is turned away before it gets here.
    ReplayCache::Use use = m_replays.useCounted("http\n" + nonce, count, f["cnonce"], now, issued + m_nWindow, changes);
    // Handled here because the reason in used() asks for a fresh login, while an HTTP client can
    // go on with the same nonce and a higher count.
    if (use == ReplayCache::Use::Replay) {
        why = "this login was used before (replay): each request needs a higher nc";
        return Result::Refused;
    }
    return used(use, why);
}

}  // namespace onvif

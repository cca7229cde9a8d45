// The key-command map: every parameter key, the command id it is sent
// with and the handler that applies it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ISensorController.h"
#include "SensorKeyCmd.h"
#include "SensorReport.h"
#include "SensorTable.h"

// Expands a constant row table into a heap array that lookups scan by key. The global pointer and
// the controller's member share that one array, which the controller owns and frees in uinit. A
// build must come before any lookup that is to succeed, since a null map finds nothing.
SNS_API keycmd* g_pKeyCmdMap = nullptr;
// Before the first build this is only a minimum capacity; afterwards it is the entry count that
// bounds the search.
SNS_API u32 g_nKeyCmdNum = 100;

namespace {

// The rows as position-independent data: no pointer in a row, so the
// table takes no relocation and no writable page; the names are one run
// of strings in row order and the handlers a short list.
#define SNS_HANDLERS(X) \
    X(doIaCmd) X(doIaCmd_User) X(doHwdr) X(doDIS) X(doMirror) X(doBeaway) X(doDNThr) X(doDNTime) X(doImageAdjust)

#define SNS_HANDLER_INDEX(handler) kHandler_##handler,
enum HandlerIndex : uint8_t { SNS_HANDLERS(SNS_HANDLER_INDEX) kNoHandler };
#undef SNS_HANDLER_INDEX

#define SNS_HANDLER_MEMBER(handler) &ISensorController::handler,
const SnsHandler kHandlers[] = {SNS_HANDLERS(SNS_HANDLER_MEMBER)};
#undef SNS_HANDLER_MEMBER

// The names without the prefix that each of them has; the scheme rows'
// "NULL" last, without it.
constexpr char kHandlerPrefix[] = "&ISensorController::";
#define SNS_HANDLER_NAME(handler) #handler "\0"
constexpr char kHandlerNames[] = SNS_HANDLERS(SNS_HANDLER_NAME) "NULL";
#undef SNS_HANDLER_NAME

// Whether every name of a run, with the prefix, fits its field with its NUL.
template <size_t N>
constexpr bool namesFit(const char (&names)[N], size_t nPrefix, size_t nField) {
    size_t nLength = 0;
    for (size_t i = 0; i + 1 < N; ++i) {
        if (names[i] != '\0') {
            ++nLength;
        } else {
            nLength = 0;
        }
        if (nPrefix + nLength >= nField) return false;
    }
    return true;
}
static_assert(namesFit(kHandlerNames, sizeof(kHandlerPrefix) - 1, sizeof(keycmd::handler_name)), "a long handler");

// The rows, a word each: the key in the low bits (a scheme key as its
// distance from KEY_SCHEME_ENABLE) and the handler above them. A row is
// sent with its own key as the command unless kOtherCmds names another, a
// scheme row with none (0).
constexpr u32 kRowKeyBits = 12;
static_assert(kNoHandler < (1u << (16 - kRowKeyBits)), "more handlers than the bits of a row");

constexpr uint16_t rowWord(u32 key, HandlerIndex h) {
    const u32 nLow = h == kNoHandler ? key - KEY_SCHEME_ENABLE : key;
    return nLow < (1u << kRowKeyBits) ? static_cast<uint16_t>(nLow | static_cast<u32>(h) << kRowKeyBits)
                                      : throw "a key past the bits of a row";
}

#define SNS_KEY_CMD(name, key, cmd, handler) rowWord(name, kHandler_##handler),
#define SNS_SCHEME_KEY(name, key) rowWord(name, kNoHandler),
constexpr uint16_t kRows[SNS_KEY_CMD_MAP_SIZE] = {
#include "SensorKeys.def"
};

HandlerIndex rowHandler(uint16_t nRow) { return static_cast<HandlerIndex>(nRow >> kRowKeyBits); }

u32 rowKey(uint16_t nRow) {
    const u32 nLow = nRow & ((1u << kRowKeyBits) - 1);
    return rowHandler(nRow) == kNoHandler ? KEY_SCHEME_ENABLE + nLow : nLow;
}

struct OtherCmd {
    uint8_t row;
    uint16_t cmd;
};

constexpr bool isOtherCmd(const SnsKeyCmd& row) { return row.ia_cmd != 0 && row.ia_cmd != row.key; }

constexpr size_t otherCmdNum() {
    size_t n = 0;
    for (const SnsKeyCmd& row : kSnsKeyCmds) n += isOtherCmd(row) ? 1 : 0;
    return n;
}

struct OtherCmds {
    OtherCmd a[otherCmdNum()];
};

constexpr OtherCmds otherCmds() {
    OtherCmds o{};
    size_t n = 0;
    for (size_t i = 0; i < SNS_KEY_CMD_MAP_SIZE; ++i) {
        if (isOtherCmd(kSnsKeyCmds[i]))
            o.a[n++] = OtherCmd{static_cast<uint8_t>(i), static_cast<uint16_t>(kSnsKeyCmds[i].ia_cmd)};
    }
    return o;
}

constexpr OtherCmds kOtherCmds = otherCmds();

// The rows by key, made when the library is built: each slot holds a row's
// index, probed from the key's own slot on.
struct KeySlots {
    uint8_t aRow[SNS_KEY_SLOT_NUM];
};

constexpr KeySlots keySlots() {
    static_assert(SNS_KEY_CMD_MAP_SIZE < SNS_KEY_SLOT_NUM, "more rows than slots");
    KeySlots s{};
    for (uint8_t& nRow : s.aRow) nRow = SNS_KEY_SLOT_EMPTY;
    for (u32 i = 0; i < SNS_KEY_CMD_MAP_SIZE; ++i) {
        u32 h = snsKeySlot(kSnsKeyCmds[i].key);
        while (s.aRow[h] != SNS_KEY_SLOT_EMPTY) h = (h + 1) % SNS_KEY_SLOT_NUM;
        s.aRow[h] = static_cast<uint8_t>(i);
    }
    return s;
}

constexpr KeySlots kKeySlots = keySlots();

#define SNS_KEY_CMD(name, key, cmd, handler) #name "\0"
#define SNS_SCHEME_KEY(name, key) #name "\0"
constexpr char kKeyNamesWritten[] =
#include "SensorKeys.def"
    ;

// Every key's name begins with it; the run keeps the rest of each name.
constexpr char kKeyPrefix[] = "KEY_";
constexpr size_t kKeyPrefixLength = sizeof(kKeyPrefix) - 1;

struct KeyNames {
    char text[sizeof(kKeyNamesWritten) - kKeyPrefixLength * SNS_KEY_CMD_MAP_SIZE];
};

constexpr bool everyNameHasThePrefix() {
    for (size_t i = 0; i + 1 < sizeof(kKeyNamesWritten);) {
        for (size_t k = 0; k < kKeyPrefixLength; ++k)
            if (kKeyNamesWritten[i + k] != kKeyPrefix[k]) return false;
        while (kKeyNamesWritten[i] != '\0') ++i;
        ++i;
    }
    return true;
}
static_assert(everyNameHasThePrefix(), "a key of SensorKeys.def is not named KEY_...");
static_assert(namesFit(kKeyNamesWritten, 0, sizeof(keycmd::key_name)), "a key's name is too long for the map");

constexpr KeyNames keyNamesWithoutPrefix() {
    KeyNames names{};
    size_t j = 0;
    for (size_t i = 0; i + 1 < sizeof(kKeyNamesWritten);) {
        i += kKeyPrefixLength;
        do names.text[j++] = kKeyNamesWritten[i];
        while (kKeyNamesWritten[i++] != '\0');
    }
    return names;
}

constexpr KeyNames kKeyNames = keyNamesWithoutPrefix();

// The name that follows p in a run of names.
const char* nextName(const char* p) { return p + strlen(p) + 1; }

// Where each handler's name begins in the run.
struct HandlerNameStarts {
    uint8_t a[kNoHandler + 1];
};

constexpr HandlerNameStarts handlerNameStarts() {
    HandlerNameStarts starts{};
    size_t n = 0;
    for (size_t i = 0; i + 1 < sizeof(kHandlerNames) && n < kNoHandler; ++i) {
        if (kHandlerNames[i] == '\0') starts.a[++n] = static_cast<uint8_t>(i + 1);
    }
    return starts;
}

constexpr HandlerNameStarts kHandlerNameStarts = handlerNameStarts();
static_assert(sizeof(kHandlerNames) < 256, "handler names past a byte's offsets");

const char* handlerName(HandlerIndex h) { return kHandlerNames + kHandlerNameStarts.a[h]; }

// The prefix, then the name (both known to fit).
void copyName(char* dst, const char* prefix, const char* src) {
    size_t n = strlen(prefix);
    memcpy(dst, prefix, n);
    strcpy(dst + n, src);
}

}  // namespace

void ISensorController::buildKeyCmdMap() {
    u32 nCapacity = g_nKeyCmdNum < SNS_KEY_CMD_MAP_SIZE ? SNS_KEY_CMD_MAP_SIZE : g_nKeyCmdNum;
    keycmd* pMap = new keycmd[nCapacity];
    memset(static_cast<void*>(pMap), 0, sizeof(keycmd) * nCapacity);
    m_pKeyCmdMap = pMap;
    g_pKeyCmdMap = pMap;
    const char* pName = kKeyNames.text;
    for (u32 i = 0; i < SNS_KEY_CMD_MAP_SIZE; ++i, pName = nextName(pName)) {
        const HandlerIndex h = rowHandler(kRows[i]);
        pMap[i].key = rowKey(kRows[i]);
        copyName(pMap[i].key_name, kKeyPrefix, pName);
        if (h != kNoHandler) {
            pMap[i].ia_cmd = pMap[i].key;
            pMap[i].handler = kHandlers[h];
        }
        copyName(pMap[i].handler_name, h != kNoHandler ? kHandlerPrefix : "", handlerName(h));
    }
    for (const OtherCmd& o : kOtherCmds.a) pMap[o.row].ia_cmd = o.cmd;
    g_nKeyCmdNum = SNS_KEY_CMD_MAP_SIZE;
}

const keycmd* ISensorController::keyCmdEntry(const keycmd* map, u32 key) {
    if (map != nullptr) {
        // A map built from the rows has each key where its slot says; any
        // other is searched.
        for (u32 h = snsKeySlot(key); kKeySlots.aRow[h] != SNS_KEY_SLOT_EMPTY; h = (h + 1) % SNS_KEY_SLOT_NUM) {
            u32 nRow = kKeySlots.aRow[h];
            if (nRow < g_nKeyCmdNum && map[nRow].key == key) return &map[nRow];
        }
        const keycmd* pEnd = map + g_nKeyCmdNum;
        for (const keycmd* pEntry = map; pEntry != pEnd; ++pEntry) {
            if (pEntry->key == key) return pEntry;
        }
    }
    SNS_TRACE(0, "cand not find key-cmd while key=%d\n", key);
    return nullptr;
}

int ISensorController::findFromKeyCmdMap(const keycmd* map, u32 key, keycmd& out) {
    const keycmd* pEntry = keyCmdEntry(map, key);
    if (pEntry == nullptr) return -1;
    out = *pEntry;
    return static_cast<int>(pEntry - map);
}

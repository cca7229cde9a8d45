// The key-command map: every parameter key, the command id it is sent
// with and the handler that applies it.
#include <stdlib.h>
#include <string.h>

#include "ISensorController.h"
#include "SensorReport.h"

// Expands a constant row table into a heap array that lookups scan by key. The global pointer and
// the controller's member share that one array, which the controller owns and frees in uinit. A
// build must come before any lookup that is to succeed, since a null map finds nothing.
SNS_API keycmd* g_pKeyCmdMap = nullptr;
// Before the first build this is only a minimum capacity; afterwards it is the entry count that
// bounds the search.
SNS_API u32 g_nKeyCmdNum = 100;

namespace {

struct KeyCmdRow {
    u32 key;
    u32 ia_cmd;
    SnsHandler handler;
    const char* key_name;
    const char* handler_name;
};

#define SNS_KEY_CMD(name, key, cmd, handler) \
    {name, cmd, &ISensorController::handler, #name, "&ISensorController::" #handler},
#define SNS_SCHEME_KEY(name, key) {name, 0, nullptr, #name, "NULL"},

const KeyCmdRow kKeyCmdRows[SNS_KEY_CMD_MAP_SIZE] = {
#include "SensorKeys.def"
};

void copyName(char* dst, size_t size, const char* src) {
    // One byte is kept for the terminator, so size must be at least 1. With size 8, a name of ten
    // characters is cut to seven.
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

void copyEntry(keycmd& out, const keycmd& in) {
    out.key = in.key;
    out.ia_cmd = in.ia_cmd;
    out.handler = in.handler;
    copyName(out.key_name, sizeof(out.key_name), in.key_name);
    copyName(out.handler_name, sizeof(out.handler_name), in.handler_name);
}

}  // namespace

// Does not free an earlier map; init deletes it before calling.
void ISensorController::buildKeyCmdMap() {
    u32 nCapacity = g_nKeyCmdNum < SNS_KEY_CMD_MAP_SIZE ? SNS_KEY_CMD_MAP_SIZE : g_nKeyCmdNum;
    keycmd* pMap = new keycmd[nCapacity];
    memset(static_cast<void*>(pMap), 0, sizeof(keycmd) * nCapacity);
    m_pKeyCmdMap = pMap;
    g_pKeyCmdMap = pMap;
    for (u32 i = 0; i < SNS_KEY_CMD_MAP_SIZE; ++i) {
        const KeyCmdRow& row = kKeyCmdRows[i];
        pMap[i].key = row.key;
        pMap[i].ia_cmd = row.ia_cmd;
        pMap[i].handler = row.handler;
        copyName(pMap[i].key_name, sizeof(pMap[i].key_name), row.key_name);
        copyName(pMap[i].handler_name, sizeof(pMap[i].handler_name), row.handler_name);
    }
    g_nKeyCmdNum = SNS_KEY_CMD_MAP_SIZE;
}

const keycmd* ISensorController::keyCmdEntry(const keycmd* map, u32 key) {
    if (map != nullptr) {
        const keycmd* pEnd = map + g_nKeyCmdNum;
        // The first entry with the key wins if a key occurs twice.
        for (const keycmd* pEntry = map; pEntry != pEnd; ++pEntry) {
            if (pEntry->key == key) return pEntry;
        }
    }
    SNS_TRACE(0, "cand not find key-cmd while key=%d\n", key);
    return nullptr;
}

// Returns the entry's index in the map, or -1 with out left untouched.
int ISensorController::findFromKeyCmdMap(const keycmd* map, u32 key, keycmd& out) {
    const keycmd* pEntry = keyCmdEntry(map, key);
    if (pEntry == nullptr) return -1;
    copyEntry(out, *pEntry);
    return static_cast<int>(pEntry - map);
}

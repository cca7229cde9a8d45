// The key-command map: every parameter key, the command id it is sent
// with and the handler that applies it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ISensorController.h"
#include "SensorReport.h"

SNS_API keycmd* g_pKeyCmdMap = nullptr;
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

#define SNS_HANDLER_NAME(handler) "&ISensorController::" #handler "\0"
const char kHandlerNames[] = SNS_HANDLERS(SNS_HANDLER_NAME) "NULL";
#undef SNS_HANDLER_NAME

struct KeyCmdRow {
    uint16_t key;  // a key or command past 16 bits fails to compile (narrowing)
    uint16_t ia_cmd;
    HandlerIndex handler;
};

#define SNS_KEY_CMD(name, key, cmd, handler) {name, cmd, kHandler_##handler},
#define SNS_SCHEME_KEY(name, key) {name, 0, kNoHandler},
const KeyCmdRow kKeyCmdRows[SNS_KEY_CMD_MAP_SIZE] = {
#include "SensorKeys.def"
};

#define SNS_KEY_CMD(name, key, cmd, handler) #name "\0"
#define SNS_SCHEME_KEY(name, key) #name "\0"
const char kKeyNames[] =
#include "SensorKeys.def"
    ;

// The name that follows p in a run of names.
const char* nextName(const char* p) { return p + strlen(p) + 1; }

const char* handlerName(HandlerIndex h) {
    const char* p = kHandlerNames;
    for (uint8_t i = 0; i < h; ++i) p = nextName(p);
    return p;
}

void copyName(char* dst, size_t size, const char* src) {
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

void ISensorController::buildKeyCmdMap() {
    u32 nCapacity = g_nKeyCmdNum < SNS_KEY_CMD_MAP_SIZE ? SNS_KEY_CMD_MAP_SIZE : g_nKeyCmdNum;
    keycmd* pMap = new keycmd[nCapacity];
    memset(static_cast<void*>(pMap), 0, sizeof(keycmd) * nCapacity);
    m_pKeyCmdMap = pMap;
    g_pKeyCmdMap = pMap;
    const char* pName = kKeyNames;
    for (u32 i = 0; i < SNS_KEY_CMD_MAP_SIZE; ++i, pName = nextName(pName)) {
        const KeyCmdRow& row = kKeyCmdRows[i];
        pMap[i].key = row.key;
        pMap[i].ia_cmd = row.ia_cmd;
        pMap[i].handler = row.handler == kNoHandler ? nullptr : kHandlers[row.handler];
        copyName(pMap[i].key_name, sizeof(pMap[i].key_name), pName);
        copyName(pMap[i].handler_name, sizeof(pMap[i].handler_name), handlerName(row.handler));
    }
    g_nKeyCmdNum = SNS_KEY_CMD_MAP_SIZE;
}

const keycmd* ISensorController::keyCmdEntry(const keycmd* map, u32 key) {
    if (map != nullptr) {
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
    copyEntry(out, *pEntry);
    return static_cast<int>(pEntry - map);
}

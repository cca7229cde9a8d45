// Scheme files, owned here once: scheme N's device path, and its records,
// one of 8 bytes per entry of the scheme's table (the key, then the value,
// each a little-endian 32-bit word), in the table's order. A file is sound
// when it holds exactly one record per entry, with the table's keys in the
// table's order; one with the same records in another order is read whole
// and rewritten in the table's order by the next flush. Inline, so that the host tools that read the files use the
// same code as the library without a symbol of their own.
#ifndef SENSOR_SCHEMEFILE_H
#define SENSOR_SCHEMEFILE_H

#include <stddef.h>
#include <stdio.h>

#include "SensorFile.h"
#include "SensorTypes.h"

enum {
    SNS_SCHEME_RECORD_BYTES = 8,
    SNS_SCHEME_PATH_MAX = 64,  // the longest device path of a scheme file, with its end
};

// Scheme N's device path.
inline void snsSchemeFilePath(int scheme, char (&path)[SNS_SCHEME_PATH_MAX]) {
    snprintf(path, sizeof(path), SNS_SCHEME_FILE_FMT, scheme);
}

inline void snsEncodeSchemeRecord(const KeyVal& record, unsigned char (&bytes)[SNS_SCHEME_RECORD_BYTES]) {
    u32 words[2] = {record.key, static_cast<u32>(record.value)};
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b) bytes[w * 4 + b] = static_cast<unsigned char>(words[w] >> (8 * b));
}

inline KeyVal snsDecodeSchemeRecord(const unsigned char* bytes) {
    u32 words[2] = {0, 0};
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b) words[w] |= static_cast<u32>(bytes[w * 4 + b]) << (8 * b);
    return KeyVal{words[0], static_cast<int32_t>(words[1])};
}

// Records read from a file written in another record order (files written
// before the scheme keys led the table hold them elsewhere): when they
// hold the keys of the order, each as often, they are put into that
// order, since the same keys in another order are the same table. True
// when the records are (now) in the order. keyAt(i) is the order's key i.
template <typename KeyAt>
inline bool snsOrderSchemeRecords(KeyVal* records, u32 entries, KeyAt keyAt) {
    u32 nSame = 0;
    while (nSame < entries && records[nSame].key == keyAt(nSame)) ++nSame;
    if (nSame == entries) return true;
    if (entries > SNS_MAX_KEYVAL_NUM) return false;
    KeyVal ordered[SNS_MAX_KEYVAL_NUM];
    bool taken[SNS_MAX_KEYVAL_NUM] = {false};
    for (u32 i = nSame; i < entries; ++i) {
        u32 j = nSame;
        while (j < entries && (taken[j] || records[j].key != keyAt(i))) ++j;
        if (j == entries) return false;
        taken[j] = true;
        ordered[i] = records[j];
    }
    for (u32 i = nSame; i < entries; ++i) records[i] = ordered[i];
    return true;
}

// What a file of `size` bytes whose records are given is, against a table
// of `entries` keys. A file in an older order is read whole (its records
// put into the table's order); the next flush writes it in the table's.
enum SnsSchemeFault { SNS_SCHEME_SOUND, SNS_SCHEME_SIZE_BAD, SNS_SCHEME_KEY_BAD, SNS_SCHEME_OLDER_ORDER };
struct SnsSchemeCheck {
    SnsSchemeFault fault;
    size_t record;  // the first record whose key is not the table's (SNS_SCHEME_KEY_BAD)
};

inline SnsSchemeCheck snsCheckSchemeRecords(size_t size, const KeyVal* records, const u32* tableKeys, size_t entries) {
    if (size != entries * SNS_SCHEME_RECORD_BYTES) return SnsSchemeCheck{SNS_SCHEME_SIZE_BAD, 0};
    size_t first = 0;
    while (first < entries && records[first].key == tableKeys[first]) ++first;
    if (first == entries) return SnsSchemeCheck{SNS_SCHEME_SOUND, 0};
    if (entries <= SNS_MAX_KEYVAL_NUM) {
        KeyVal copy[SNS_MAX_KEYVAL_NUM];
        for (size_t i = 0; i < entries; ++i) copy[i] = records[i];
        if (snsOrderSchemeRecords(copy, static_cast<u32>(entries), [&](u32 i) { return tableKeys[i]; }))
            return SnsSchemeCheck{SNS_SCHEME_OLDER_ORDER, first};
    }
    return SnsSchemeCheck{SNS_SCHEME_KEY_BAD, first};
}

#endif

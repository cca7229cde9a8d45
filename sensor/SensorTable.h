// Layout of the parameter tables, shared by the controller's units
// (private to the library).
#ifndef SENSOR_SENSORTABLE_H
#define SENSOR_SENSORTABLE_H

#include <stdint.h>

#include "SensorTypes.h"

// Positions of a scheme's time window: the first five entries of every table.
enum {
    POS_ENABLE = 0,
    POS_START_HOUR = 1,
    POS_START_MIN = 2,
    POS_END_HOUR = 3,
    POS_END_MIN = 4,
    POS_WINDOW_SIZE = 5,
};

// hour * 100 + minute, each taken unsigned and summed wide: a negative
// value lies far past the day, and no huge hour wraps back into it.
inline uint64_t windowTime(int32_t nHour, int32_t nMinute) {
    return static_cast<uint64_t>(static_cast<u32>(nHour)) * 100 + static_cast<u32>(nMinute);
}

// Index of the first entry with the key, -1 when the table has none.
inline int findKeyIndex(const KeyVal* p_pTable, u32 p_nNum, u32 key) {
    for (u32 i = 0; i < p_nNum; ++i) {
        if (p_pTable[i].key == key) return static_cast<int>(i);
    }
    return -1;
}

// Slots of a key index: open addressing over more slots than a table has
// entries, so that a probe always ends at an empty slot.
constexpr u32 SNS_KEY_SLOT_BITS = 7;
constexpr u32 SNS_KEY_SLOT_NUM = 1u << SNS_KEY_SLOT_BITS;
constexpr uint8_t SNS_KEY_SLOT_EMPTY = 0xFF;
static_assert(SNS_MAX_KEYVAL_NUM < SNS_KEY_SLOT_NUM, "a full table would leave no slot empty");

// The multiplier is chosen so that the keys of SensorKeys.def seldom share
// a slot (a look-up of one of them probes about 1.1 slots).
constexpr u32 snsKeySlot(u32 key) { return (key * 0x6c0a6277u) >> (32 - SNS_KEY_SLOT_BITS); }

// A table read from a file written in another record order: when it holds
// the keys of p_pOrder, each as often, its records are put into that order
// (the same keys in another order are the same table). True when the
// records are in that order.
bool orderLikeTable(KeyVal* p_pRow, const KeyVal* p_pOrder, u32 p_nNum);

// Whole records a scheme file holds, at most p_nKeyValNum; 0 when it is
// missing (without a report).
u32 keyValRecordsInFile(const char* file_name, u32 p_nKeyValNum);

#endif

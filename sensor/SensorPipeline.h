// What the image-algorithm library holds apart from the cache row: the
// keys whose value there may differ from the row that the newest-value
// cache compares with (private to the library).
//
// A key is marked when a command changed its value in the library without
// the value being recorded in the current scheme's row: a lens, iris or
// focus operation (a mode, a step, a position, as an operation or as a key
// of the map), or a value applied with the cache while the factory row is
// current that is not the row's own. A marked key is never skipped as
// already applied; a set with the cache clears its mark just before the
// value is sent. A value sent without the cache neither marks nor clears.
//
// Lock-free (one bit per key the map sends, one shared by the keys above),
// so that the lens operations, which take no lock, mark their keys too. A
// lens operation marks after its command returned, a set clears before it
// sends: whichever comes last in the library stays visible.
#ifndef SENSOR_SENSORPIPELINE_H
#define SENSOR_SENSORPIPELINE_H

#include <atomic>

#include "SensorTypes.h"

// The words of a controller's marks (ISensorController::m_anUnapplied).
typedef std::atomic<u32> SnsUnappliedWord;

void snsMarkUnapplied(SnsUnappliedWord* p_pWords, u32 key);
void snsClearUnapplied(SnsUnappliedWord* p_pWords, u32 key);
bool snsIsUnapplied(const SnsUnappliedWord* p_pWords, u32 key);
// After command cmd with value reached the library: when it is a step (or
// a lens reset) other than 0, marks the key that carries it and the
// positions it moves, but p_nExceptKey, the key of the set itself. True for
// the commands of a step, whatever the value.
bool snsMarkChangedBy(SnsUnappliedWord* p_pWords, u32 cmd, int32_t value, u32 p_nExceptKey);

#endif

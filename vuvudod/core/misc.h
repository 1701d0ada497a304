// Small services of vuvuDOD: a growable array of plain elements, allocation
// entry points that name their own source position, the clock of the current
// data time, and a scoped fill pattern.
#ifndef VUVUDOD_CORE_MISC_H
#define VUVUDOD_CORE_MISC_H

#include "twClib/twctime.h"

#include <cstddef>
#include <string>

// Prepares elements [from, to) of a block that GrowArray made or grew.
using GrowArrayInit = void (*)(void* block, int from, int to);

// The block to use from now on, such that element `index` is valid. Grows by
// `step` elements as often as needed to reach the index, or shrinks a block
// that is more than `step` elements too long to index + 1 elements.
// `allocated` is the element count in and out.
void* GrowArray(void* block, std::size_t elementSize, int step, int& allocated, int index,
                GrowArrayInit init);

void* MiscAlloc(std::size_t size);
void* MiscRealloc(void* block, std::size_t size);

// The recorded display list of the global outline, played in interactive
// mode. Both do nothing unless the driver records display lists.
void RecordOutlineList();
void DeleteOutlineList();
int OutlineListId();

// The time-zone choice of MSG_TIME_ZONE: the machine's zone (local non-zero)
// or the zone named by the text ("EST5" and the like).
void SetDataTimeZone(int local, const std::string& zoneName);
int DataTimeZoneLocal();
const std::string& DataTimeZoneName();

// The current timeline time as calendar time in the chosen zone.
void CurrentDataClock(twCTime& clock);

#endif

/*
 * Keeps small shared services over the memory manager and the GL driver. GrowArray and the Misc
 * allocators reach the manager through MemReallocate and MemAllocate under fixed site names, so
 * refusals surface as Memory_Alloc. The time-zone choice set by SetDataTimeZone is what
 * CurrentDataClock reads. RecordOutlineList must come before DeleteOutlineList has anything to
 * delete.
 */
#include "vuvudod/core/misc.h"

#include "vuvudod/core/frame.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/draw/qgl.h"

#include <limits>

namespace {
int outlineList = 0;
bool outlineRecorded = false;
int zoneLocal = 0;
std::string zoneName;

std::size_t Bytes(std::size_t elementSize, int count) {
  return elementSize * static_cast<std::size_t>(count);
}
} // namespace

void* GrowArray(void* block, std::size_t elementSize, int step, int& allocated, int index,
                GrowArrayInit init) {
  if (step < 1) step = 1;
  if (index < 0) index = 0;
  // A first allocation rounds up to whole steps: index 5, step 4 gives (5/4+1)*4 = 8 elements, and
  // init prepares all of them.
  if (allocated <= 0 || !block) {
    // Enough whole steps to hold the index.
    int count = (index / step + 1) * step;
    block = MemReallocate(block, Bytes(elementSize, count), "misc", 339);
    if (init) init(block, 0, count);
    allocated = count;
    return block;
  }
  if (index >= allocated) {
    int old = allocated;
    // Grows by whole steps past the old end: allocated 10, step 4, index 13 gives 10 + (3/4+1)*4 =
    // 14.
    int count = old + ((index - old) / step + 1) * step;
    block = MemReallocate(block, Bytes(elementSize, count), "misc", 357);
    if (init) init(block, old, count);
    allocated = count;
    return block;
  }
  // Shrinks only when more than a step is spare: allocated 20, step 4, index 5 gives 9 < 20, so
  // the block becomes 6 elements.
  if (index + step < allocated) {
    block = MemReallocate(block, Bytes(elementSize, index + 1), "misc", 375);
    allocated = index + 1;
  }
  return block;
}

void* MiscAlloc(std::size_t size) { return MemAllocate(size, "misc", 408); }

void* MiscRealloc(void* block, std::size_t size) { return MemReallocate(block, size, "misc", 422); }

void SetDataTimeZone(int local, const std::string& name) {
  zoneLocal = local;
  zoneName = name;
}

int DataTimeZoneLocal() { return zoneLocal; }
const std::string& DataTimeZoneName() { return zoneName; }

void CurrentDataClock(twCTime& clock) {
  double seconds = FrameCurrentTime().GetTime();
  int offset = 0;
  // Local time uses the machine's zone plus the daylight offset at that very instant, probed in
  // GMT.
  if (zoneLocal) {
    twCTime probe;
    probe.SetTimeGMT(seconds);
    offset = twCTime::GetMachineTimeZoneOffset() + probe.GetDayLightOffsetAtTime();
  } else {
    char name[4] = "";
    ParseTimeZone(zoneName.c_str(), name, &offset);
  }
  clock.SetTimeZone(offset);
  clock.SetTimeGMT(seconds);
}

void RecordOutlineList() {
  SigHold_c hold;
  if (!QGLIsActive(0) || !QGLUseDisplayLists()) return;
  QGLNewList(&outlineList);
  DrawOutline();
  QGLEndList();
  outlineRecorded = true;
}

void DeleteOutlineList() {
  SigHold_c hold;
  // The flag keeps a list that was never recorded, or is already deleted, from being deleted.
  if (!QGLIsActive(0) || !outlineRecorded || !QGLUseDisplayLists()) return;
  QGLDeleteList(outlineList);
  outlineRecorded = false;
}

int OutlineListId() { return outlineList; }

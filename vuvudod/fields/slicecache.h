// The slices' cached arrays: a lookup that gives a live array locked, and
// the commit of a new array filled through a DataSpaceFill (which deletes
// the half-made space and clears the cell when the fill fails or is
// interrupted).
#ifndef VUVUDOD_FIELDS_SLICECACHE_H
#define VUVUDOD_FIELDS_SLICECACHE_H

#include "twClib/array.h"
#include "vuvudod/core/dataspace.h"

#include <cstdint>

// The cell's array, locked, when its space is live and (for updateTime >= 0)
// it was made for that update time; else null and nothing locked.
inline void* SliceCacheLookup(Array_Ref& ref, int32_t tag, double updateTime) {
  const int32_t id = ref.GetText();
  if (id == 0) return nullptr;
  void* block = DataSpaceLock(tag, id);
  if (!block) return nullptr;
  if (updateTime >= 0.0 && ref.GetValue() != updateTime) {
    DataSpaceUnlock(id);
    return nullptr;
  }
  return block;
}

// Commits the array a fill of the cell made and gives it locked; the cell
// notes the update time. Null when the array did not become live.
inline void* SliceCacheCommit(Array_Ref& ref, DataSpaceFill& fill, int32_t tag, double updateTime) {
  if (!fill.Commit()) return nullptr;
  void* locked = DataSpaceLock(tag, fill.Id());
  if (locked) ref.SetValue(updateTime);
  return locked;
}

#endif

// The cache cells of the slice operators that trace or colour a slice
// (contours, coloured fields, reference lines, streamlines): each pass
// draws the record its cell holds while that record still answers the
// pass, or makes the record anew in the cell's data space through a
// DataSpaceFill, so that a fill that fails or is interrupted leaves no
// half-made record and nothing locked.
#ifndef VUVUDOD_FIELDS_SLICEOPCACHE_H
#define VUVUDOD_FIELDS_SLICEOPCACHE_H

#include "twClib/array.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/scene/dataholds.h"

#include <cstdint>
#include <new>

// The cell's space taken by the fill for a new record: the one the cell
// names, reused, or a new one when there is none or it cannot be reused;
// the memory manager's error when none can be made.
inline void TakeCellSpace(DataSpaceFill& fill, int32_t tag, DataSpaceCallback callback) {
  if (fill.Id() != 0 && fill.Reuse(tag, callback)) return;
  if (fill.Make(tag, callback)) return;
  MemErrorScope making;
  throw DataSpace_Create("./memory", 308);
}

// One pass of a slice operator through its cache cell: the record the cell
// holds is drawn when `same` accepts it; otherwise a new Record is made in
// the cell's space (tagged `spaceTag`, freed by `callback`), filled by
// `build` and, once committed, drawn. A build that returns false keeps
// nothing and draws nothing. The record is locked under `lockTag` while it
// is drawn.
template <class Record, class Same, class Build, class Draw>
void DrawThroughCache(Array_Ref& cell, int32_t lockTag, int32_t spaceTag, DataSpaceCallback callback,
                      const char* who, Same same, Build build, Draw draw) {
  {
    ScopedHold<DataSpaceLocked> lock(lockTag, cell.GetText());
    const Record* r = static_cast<const Record*>(lock.Get());
    if (r && same(*r)) {
      draw(*r);
      return;
    }
  }
  DataSpaceFill fill(*cell.GetCell());
  TakeCellSpace(fill, spaceTag, callback);
  void* block = MemAllocate(sizeof(Record), who, __LINE__);
  Record* fresh = new (block) Record();
  fill.Attach(fresh);
  if (!build(*fresh)) return;
  fill.Commit();
  ScopedHold<DataSpaceLocked> lock(lockTag, fill.Id());
  if (const Record* r = static_cast<const Record*>(lock.Get())) draw(*r);
}

#endif

// What the slice operators (contours, coloured fields, arrows, streamlines)
// hold for a pass: a slice's locations and values (ScopedHold of
// ObjectLocations, ObjectValues), the data space of a cache cell
// (ScopedHold of DataSpaceLocked), and a fill of a cache cell that is
// committed at its end or, when an error or an interrupt unwinds it,
// discarded with the cell cleared, so that no lock stays set and no
// half-built cache is ever used.
#ifndef VUVUDOD_FIELDS_CONTOUROPGUARDS_H
#define VUVUDOD_FIELDS_CONTOUROPGUARDS_H

#include "twClib/array.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/scene/dataholds.h"

#include <cstdint>
#include <new>

// A new content for a cache cell: the cell's space is made (or reused) with
// the purge callback and holds the content while it is filled; Commit makes
// it live. Unwound before Commit, the space is discarded (the callback frees
// the content) and the cell forgets it.
class OpSpaceFill {
public:
  // The memory manager's error when it cannot make the space.
  OpSpaceFill(Array_Ref& ref, int32_t tag, DataSpaceCallback callback) : ref_(ref) {
    int32_t id = ref.GetText();
    if (id != 0 && !DataSpaceReuse(id, tag, callback)) id = 0;
    if (id == 0) id = DataSpaceCreate(tag, callback);
    if (id == 0) {
      ref_.SetText(0);
      MemErrorScope making;
      throw DataSpace_Create("./memory", 308);
    }
    id_ = id;
    ref_.SetText(id);
  }
  ~OpSpaceFill() {
    if (committed_ || id_ == 0) return;
    DataSpaceDiscardPending(id_);
    ref_.SetText(0);
  }
  OpSpaceFill(const OpSpaceFill&) = delete;
  OpSpaceFill& operator=(const OpSpaceFill&) = delete;
  int32_t Id() const { return id_; }
  void Attach(void* content) { DataSpaceAttach(id_, content); }
  void Commit() {
    DataSpaceCommit(id_);
    committed_ = true;
  }

private:
  Array_Ref& ref_;
  int32_t id_ = 0;
  bool committed_ = false;
};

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
  OpSpaceFill fill(cell, spaceTag, callback);
  void* block = MemAllocate(sizeof(Record), who, __LINE__);
  Record* fresh = new (block) Record();
  fill.Attach(fresh);
  if (!build(*fresh)) return;
  fill.Commit();
  ScopedHold<DataSpaceLocked> lock(lockTag, fill.Id());
  if (const Record* r = static_cast<const Record*>(lock.Get())) draw(*r);
}

#endif

// Scoped holds shared by the slice operators (contours, coloured fields,
// arrows, streamlines): a slice's locations and values held for a pass, the
// data space of a cache cell locked for a pass, and a fill of a cache cell
// that is committed at its end or, when an error or an interrupt unwinds
// it, discarded with the cell cleared, so that no lock stays set and no
// half-built cache is ever used.
#ifndef VUVUDOD_FIELDS_CONTOUROPGUARDS_H
#define VUVUDOD_FIELDS_CONTOUROPGUARDS_H

#include "twClib/array.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/scene/dataobject.h"

#include <cstdint>

// The slice's point locations of a scheme position.
class SliceOpLocations {
public:
  SliceOpLocations(DataObject& slice, int32_t position)
      : slice_(slice), position_(position), data_(slice.GetLocations(position, -1)) {}
  ~SliceOpLocations() {
    if (data_) slice_.ReleaseLocations(position_, -1);
  }
  SliceOpLocations(const SliceOpLocations&) = delete;
  SliceOpLocations& operator=(const SliceOpLocations&) = delete;
  const float* Get() const { return data_; }

private:
  DataObject& slice_;
  int32_t position_;
  float* data_;
};

// The slice's values of one scalar of a scheme position.
class SliceOpValues {
public:
  SliceOpValues(DataObject& slice, int32_t position, int32_t scalar)
      : slice_(slice), position_(position), scalar_(scalar), data_(slice.GetScalar(position, scalar)) {}
  ~SliceOpValues() {
    if (data_) slice_.ReleaseScalar(position_, scalar_);
  }
  SliceOpValues(const SliceOpValues&) = delete;
  SliceOpValues& operator=(const SliceOpValues&) = delete;
  const float* Get() const { return data_; }

private:
  DataObject& slice_;
  int32_t position_, scalar_;
  float* data_;
};

// A callback space locked for the pass (null content when purged or never
// committed).
class OpSpaceLock {
public:
  OpSpaceLock(int32_t tag, int32_t id) : id_(id), base_(id ? DataSpaceLock(tag, id) : nullptr) {}
  ~OpSpaceLock() { Unlock(); }
  OpSpaceLock(const OpSpaceLock&) = delete;
  OpSpaceLock& operator=(const OpSpaceLock&) = delete;
  void* Base() const { return base_; }
  void Unlock() {
    if (base_) DataSpaceUnlock(id_);
    base_ = nullptr;
  }

private:
  int32_t id_;
  void* base_;
};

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

#endif

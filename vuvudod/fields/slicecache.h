// The slices' cached arrays: a lookup that gives a live array locked, and a
// scoped fill that commits a new array or, when the fill fails or is
// interrupted, deletes the half-made space and clears the cell.
#ifndef VUVUDOD_FIELDS_SLICECACHE_H
#define VUVUDOD_FIELDS_SLICECACHE_H

#include "twClib/array.h"
#include "vuvudod/core/dataspace.h"

#include <cstddef>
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

class SliceFill {
public:
  SliceFill(Array_Ref& ref, int32_t tag, std::size_t bytes) : ref_(ref), tag_(tag) {
    block_ = DataSpaceAllocBlock(*ref.GetCell(), tag, DataSpaceFreeBlock, bytes);
  }
  ~SliceFill() {
    if (committed_) return;
    const int32_t id = *ref_.GetCell();
    if (id != 0) {
      DataSpaceDiscardPending(id);
      DataSpaceDeleteActive(id);
    }
    ref_.SetText(0);
  }
  SliceFill(const SliceFill&) = delete;
  SliceFill& operator=(const SliceFill&) = delete;

  void* Block() const { return block_; }
  // Commits and gives the array locked; the cell notes the update time.
  void* Commit(double updateTime) {
    const int32_t id = *ref_.GetCell();
    DataSpaceCommit(id);
    void* locked = DataSpaceLock(tag_, id);
    committed_ = locked != nullptr;
    if (committed_) ref_.SetValue(updateTime);
    return locked;
  }

private:
  Array_Ref& ref_;
  int32_t tag_;
  void* block_ = nullptr;
  bool committed_ = false;
};

#endif

// What the slices and the slicer share over a grid's data: the scoped holds
// of its Get/Release pairs (each Release in a destructor, so that an error or
// an interrupt thrown between the two leaves nothing locked), the frame they
// read, the check of a container, a work block and a container's strides.
#ifndef VUVUDOD_FIELDS_SLICEGUARDS_H
#define VUVUDOD_FIELDS_SLICEGUARDS_H

#include "vuvudod/core/memmanager.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/scene/dataholds.h"

#include <cstddef>
#include <cstdint>

// The grid's frame at the current time (-1 without a frame list).
inline int32_t FrameOf(DataGrid& grid) { return grid.GetFrames() ? grid.GetCurrentFrame() : -1; }

// Code 95 for a container without points (the slice cannot be made of it).
template <class T> void CheckContainer(const DataContainXD_c<T>* g) {
  if (!g || !g->GetData() || g->GetNX() < 1 || g->GetNY() < 1 || g->GetNZ() < 1)
    throw SliceError_c(__LINE__, 95);
}

// A work block of the memory manager, freed at the end of its scope (a
// size beyond the limits is the manager's allocation error).
class SliceWork {
public:
  SliceWork(int64_t count, std::size_t elementBytes, const char* file, int line) {
    const std::size_t limit = static_cast<std::size_t>(-1) / (elementBytes ? elementBytes : 1);
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 1;
    block_ = MemAllocate(n > limit ? static_cast<std::size_t>(-1) : n * elementBytes, file, line);
  }
  ~SliceWork() { MemFree(block_); }
  SliceWork(const SliceWork&) = delete;
  SliceWork& operator=(const SliceWork&) = delete;
  template <class T> T* As() const { return static_cast<T*>(block_); }

private:
  void* block_ = nullptr;
};

// Element strides of a container's ordering: element (i, j, k) lies at
// i si + j sj + k sk. False for an ordering that is neither 2 nor 3.
template <class T> bool SliceStrides(const DataContainXD_c<T>& c, int64_t& si, int64_t& sj, int64_t& sk) {
  const int64_t nx = c.GetNX(), ny = c.GetNY();
  sk = nx * ny;
  switch (c.GetOrdering()) {
  case 2:
    si = 1;
    sj = nx;
    return true;
  case 3:
    si = ny;
    sj = 1;
    return true;
  default:
    return false;
  }
}

#endif

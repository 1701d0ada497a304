// Scoped holds of a grid's data for the slices and the slicer: each Get has
// its Release in the destructor, so that an error or an interrupt thrown
// between the two leaves nothing locked.
#ifndef VUVUDOD_FIELDS_SLICEGUARDS_H
#define VUVUDOD_FIELDS_SLICEGUARDS_H

#include "vuvudod/core/memmanager.h"
#include "vuvudod/scene/datascheme.h"

#include <cstddef>
#include <cstdint>

class SliceLocationsHold {
public:
  SliceLocationsHold(DataGrid& grid, int32_t index, int32_t frame)
      : grid_(grid), index_(index), frame_(frame), data_(grid.GetLocations(index, frame)) {}
  ~SliceLocationsHold() {
    if (data_) grid_.ReleaseLocations(index_, frame_);
  }
  SliceLocationsHold(const SliceLocationsHold&) = delete;
  SliceLocationsHold& operator=(const SliceLocationsHold&) = delete;
  DataContainXD_c<Point3f>* Get() const { return data_; }

private:
  DataGrid& grid_;
  int32_t index_, frame_;
  DataContainXD_c<Point3f>* data_;
};

class SliceScalarHold {
public:
  SliceScalarHold(DataGrid& grid, int32_t scalar, int32_t frame)
      : grid_(grid), scalar_(scalar), frame_(frame), data_(grid.GetScalar(scalar, frame)) {}
  ~SliceScalarHold() {
    if (data_) grid_.ReleaseScalar(scalar_, frame_);
  }
  SliceScalarHold(const SliceScalarHold&) = delete;
  SliceScalarHold& operator=(const SliceScalarHold&) = delete;
  DataContainXD_c<float>* Get() const { return data_; }

private:
  DataGrid& grid_;
  int32_t scalar_, frame_;
  DataContainXD_c<float>* data_;
};

class SliceMaxMinHold {
public:
  SliceMaxMinHold(DataGrid& grid, int32_t scalar) : grid_(grid), scalar_(scalar) {
    grid.GetScalarMaxMin(scalar, max_, min_);
  }
  ~SliceMaxMinHold() { grid_.ReleaseScalarMaxMin(scalar_); }
  SliceMaxMinHold(const SliceMaxMinHold&) = delete;
  SliceMaxMinHold& operator=(const SliceMaxMinHold&) = delete;
  DataContainXD_c<float>* Max() const { return max_; }
  DataContainXD_c<float>* Min() const { return min_; }

private:
  DataGrid& grid_;
  int32_t scalar_;
  DataContainXD_c<float>* max_ = nullptr;
  DataContainXD_c<float>* min_ = nullptr;
};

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

// Gridded data containers: a block of grid elements (point positions or
// values) with its dimensions and the order in which the elements are
// stored. DeDOR grids vary the first index fastest (ordering 2), RAF grids
// the second (ordering 3); the two-dimensional work arrays of the isosurface
// use orderings 0 and 1.
//
// The containers are data-space objects, so the memory manager can keep
// them in purgeable spaces. The elements are one block from the memory
// manager. Indexing does no bounds check: it runs in the inner loops of the
// drawing and the interpolation, and callers keep the indices inside the
// dimensions. An unknown ordering is refused (code 33) when indexed.
#ifndef VUVUDOD_SCENE_DATACONTAIN_H
#define VUVUDOD_SCENE_DATACONTAIN_H

#include "twClib/twerror.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/scene/point3.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// Code 33, message window and log: "$FLUnknown data ordering (%d) in
// DataContainXD_c".
class DataOrderingError_c : public AppMsgError_c {
public:
  DataOrderingError_c(const char* file, int line, int ordering);
};

[[noreturn]] void DataContainOrderingThrow(int ordering, const char* file, int line);

// Code 40, "Unable to build DataGrid: %s": a grid of more points than the
// int32_t indices of the containers, the schemes and the interpolation
// reach (2147483647).
class GridSizeError_c : public AppMsgError_c {
public:
  GridSizeError_c(const char* file, int line, const char* name, int32_t nx, int32_t ny, int32_t nz);
};
// The largest point count of a grid.
constexpr int64_t kMaxGridPoints = INT32_MAX;
// Refuses (GridSizeError_c, naming the grid when name is not empty) counts
// whose product passes kMaxGridPoints; counts of 0 or less pass.
void CheckGridPoints(const char* name, int32_t nx, int32_t ny, int32_t nz);

// Elements for a block of count1 x count2 x count3 elements of size bytes
// (null when any count is 0 or less). A product that does not fit the
// address space is refused as the memory manager's allocation error, one
// past kMaxGridPoints as GridSizeError_c.
void* DataContainAllocate(int32_t count1, int32_t count2, int32_t count3, std::size_t size,
                          std::size_t& elements);

template <class T> class DataContainXD_c : public DataSpaceObject {
public:
  DataContainXD_c(int32_t ordering, int32_t nx, int32_t ny, int32_t nz)
      : ordering_(ordering), nx_(nx), ny_(ny), nz_(nz), ownsData_(1), count_(0), data_(nullptr) {
    data_ = static_cast<T*>(DataContainAllocate(nx, ny, nz, sizeof(T), count_));
    // Values stay uninitialised; records and points are constructed.
    if (std::is_class<T>::value)
      for (std::size_t n = 0; n < count_; ++n) new (data_ + n) T();
  }
  ~DataContainXD_c() override {
    if (ownsData_ && data_) {
      for (std::size_t n = 0; n < count_; ++n) data_[n].~T();
      MemFree(data_);
    }
  }
  DataContainXD_c(const DataContainXD_c&) = delete;
  DataContainXD_c& operator=(const DataContainXD_c&) = delete;

  int32_t Index(int32_t i, int32_t j, int32_t k) const {
    switch (ordering_) {
    case 2:
      return i + j * nx_ + k * nx_ * ny_;
    case 3:
      return j + i * ny_ + k * nx_ * ny_;
    default:
      DataContainOrderingThrow(ordering_, __FILE__, __LINE__);
    }
  }
  T* operator()(int32_t i, int32_t j, int32_t k) { return data_ + Index(i, j, k); }
  const T* operator()(int32_t i, int32_t j, int32_t k) const { return data_ + Index(i, j, k); }

  int32_t GetNX() const { return nx_; }
  int32_t GetNY() const { return ny_; }
  int32_t GetNZ() const { return nz_; }
  int32_t GetOrdering() const { return ordering_; }
  T* GetData() { return data_; }
  const T* GetData() const { return data_; }

private:
  int32_t ordering_;
  int32_t nx_, ny_, nz_;
  int32_t ownsData_;
  std::size_t count_;
  T* data_;
};

// A 36-byte record of the isosurface's work arrays (its layout is the
// isosurface's own).
struct DataRecord36 {
  unsigned char bytes[36] = {};
};

template <class T> class DataContain2D_c : public DataSpaceObject {
public:
  DataContain2D_c(int32_t ordering, int32_t nx, int32_t ny)
      : ordering_(ordering), nx_(nx), ny_(ny), ownsData_(1), count_(0), data_(nullptr) {
    data_ = static_cast<T*>(DataContainAllocate(nx, ny, 1, sizeof(T), count_));
    if (std::is_class<T>::value)
      for (std::size_t n = 0; n < count_; ++n) new (data_ + n) T();
  }
  ~DataContain2D_c() override {
    if (ownsData_ && data_) {
      for (std::size_t n = 0; n < count_; ++n) data_[n].~T();
      MemFree(data_);
    }
  }
  DataContain2D_c(const DataContain2D_c&) = delete;
  DataContain2D_c& operator=(const DataContain2D_c&) = delete;

  int32_t Index(int32_t i, int32_t j) const {
    switch (ordering_) {
    case 0:
      return i * ny_ + j;
    case 1:
      return i + j * nx_;
    default:
      DataContainOrderingThrow(ordering_, __FILE__, __LINE__);
    }
  }
  T* operator()(int32_t i, int32_t j) { return data_ + Index(i, j); }
  const T* operator()(int32_t i, int32_t j) const { return data_ + Index(i, j); }

  int32_t GetNX() const { return nx_; }
  int32_t GetNY() const { return ny_; }
  T* GetData() { return data_; }
  const T* GetData() const { return data_; }

private:
  int32_t ordering_;
  int32_t nx_, ny_;
  int32_t ownsData_;
  std::size_t count_;
  T* data_;
};

#endif

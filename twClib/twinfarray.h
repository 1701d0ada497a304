// twInfArray<T>: the class library's growable array.
//
// A contiguous store that grows by a fixed step (linear growth, never shrinks)
// when an element is appended to a full store; indexed access is tested
// against the number of elements in use. A fill value stands for an empty
// element; a trigger count makes an empty array append that many fill values
// the first time it is indexed out of range.
//
// The array owns its store only: for an array of pointers, the objects pointed
// to belong to whoever made them.
#ifndef TWCLIB_TWINFARRAY_H
#define TWCLIB_TWINFARRAY_H

#include <cstdint>
#include <memory>
#include <new>

#include "twClib/twerror.h"

template <class T> class twInfArray {
public:
  // step: elements added at each growth; a step below 1 is taken as 1 (a
  // step of 0 would let Add write past the store).
  twInfArray(int step, const T& fill)
      : storage_(nullptr), fill_(fill), used_(0), allocated_(0), step_(step < 1 ? 1 : step), trigger_(0) {}

  twInfArray() : storage_(nullptr), fill_(), used_(0), allocated_(0), step_(10), trigger_(0) {}

  ~twInfArray() { delete[] storage_; }

  twInfArray(const twInfArray&) = delete;
  twInfArray& operator=(const twInfArray&) = delete;

  int NumUsed() const { return used_; }
  int NumAllocated() const { return allocated_; }
  int GrowthStep() const { return step_; }
  int TriggerCount() const { return trigger_; }
  const T& FillValue() const { return fill_; }

  // Appends a copy of value; grows the store first when it is full.
  void Add(const T& value) {
    if (used_ >= allocated_) {
      // value may be an element of this very array, whose store is about
      // to be released: take the copy first.
      T copy(value);
      ClearTrigger();
      ExpandDataSpace();
      storage_[used_] = copy;
    } else {
      storage_[used_] = value;
    }
    ++used_;
  }

  // Element i; an index outside 0..used-1 (after the trigger rule) raises
  // twInfAry_BadEntry. The reference stays valid until the next growth.
  T& operator[](int i) {
    if (i >= 0 && i < used_) return storage_[i];
    if (trigger_ != 0 && used_ == 0) Trigger();
    if (i >= 0 && i < used_) return storage_[i];
    throw twInfAry_BadEntry("twInfArray", __LINE__);
  }

  // Read access without the trigger (a const array cannot pre-fill).
  const T& operator[](int i) const {
    if (i >= 0 && i < used_) return storage_[i];
    throw twInfAry_BadEntry("twInfArray", __LINE__);
  }

  // Removes element i, moving the later ones down; the vacated slot gets the
  // fill value. A bad index is ignored.
  void Remove(int i) {
    if (i < 0 || i >= used_) return;
    for (int j = i; j < used_ - 1; ++j) storage_[j] = storage_[j + 1];
    --used_;
    storage_[used_] = fill_;
  }

  // Empties the array; the store stays, so refilling allocates nothing.
  void RemoveAll() { used_ = 0; }

  // Takes effect only while the array holds no element.
  void SetTrigger(int n) {
    if (used_ == 0) trigger_ = n;
  }
  void ClearTrigger() { trigger_ = 0; }

  // Appends the pending fill values at once.
  void Trigger() {
    const int n = trigger_;
    for (int k = 0; k < n; ++k) Add(fill_);
    ClearTrigger();
  }

  // One growth of the store by the growth step. When no store can be had the
  // array keeps its old store, used and allocated, and twInfAry_Alloc is
  // raised.
  void ExpandDataSpace() {
    const int64_t want = static_cast<int64_t>(allocated_) + step_;
    // Held by a scoped owner until the elements are in, so that an element
    // whose copy fails (a string without storage) leaves nothing behind.
    std::unique_ptr<T[]> grown(want <= INT32_MAX ? new (std::nothrow) T[static_cast<std::size_t>(want)]()
                                                 : nullptr);
    if (!grown) throw twInfAry_Alloc("twInfArray", __LINE__);
    for (int j = 0; j < used_; ++j) grown[j] = storage_[j];
    T* old = storage_;
    storage_ = grown.release();
    allocated_ = static_cast<int32_t>(want);
    delete[] old;
  }

private:
  T* storage_;
  T fill_;
  int32_t used_;
  int32_t allocated_;
  int32_t step_;
  int32_t trigger_;
};

#endif

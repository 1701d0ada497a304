// MemArray<T>: a shared array of plain elements (floats, int16 values) whose
// storage comes from the memory manager, so that it counts against the
// limits and a refusal is the manager's Memory_Alloc with the caller's
// source position. Copies share the array; the last one frees it.
#ifndef VUVUDOD_CORE_MEMARRAY_H
#define VUVUDOD_CORE_MEMARRAY_H

#include "twClib/twrefptr.h"
#include "vuvudod/core/memmanager.h"

#include <cstring>
#include <type_traits>

template <class T> class MemArray : public twRefPtrArray<T> {
  static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                "MemArray holds plain elements");

public:
  MemArray() : twRefPtrArray<T>() {}
  MemArray(const MemArray& other) : twRefPtrArray<T>(other) {}
  ~MemArray() override {
    // The base destructors no longer reach DeleteObject below.
    this->CheckIt();
    this->Release();
  }
  MemArray& operator=(const MemArray& other) {
    twRefPtrArray<T>::operator=(other);
    return *this;
  }
  // Takes a block of Allocate; the old array goes with its last reference.
  MemArray& operator=(T* block) {
    twRefPtrArray<T>::operator=(block);
    return *this;
  }

  // count zeroed elements from the memory manager.
  static T* Allocate(int count, const char* file, int line) {
    std::size_t bytes = sizeof(T) * static_cast<std::size_t>(count < 1 ? 1 : count);
    void* block = MemAllocate(bytes, file, line);
    std::memset(block, 0, bytes);
    return static_cast<T*>(block);
  }
  // A new array of count elements, held from now on.
  T* New(int count, const char* file, int line) {
    T* block = Allocate(count, file, line);
    *this = block;
    return block;
  }

protected:
  void DeleteObject(T* block) override { MemFree(block); }
};

#endif

// twRefPtr<T>: the class library's shared-ownership pointer, and its array
// forms twRefPtrArray<T> and twRefArray<T>.
//
// Any number of pointer objects share one heap object through one count cell;
// the last to let go deletes the object (twRefPtr: delete; the array forms:
// delete[]). Every pointer object carries a check word and its own address, so
// the use of a destroyed pointer object or of one copied byte by byte stops the
// process with a message instead of corrupting counts silently.
//
// twRefPtrArray<T> is the array form that other holders derive from (the
// memory manager's arrays, the send queue); twRefArray<T> is the plain
// indexable shared array.
//
// Handing a plain pointer to a pointer object hands over its ownership: when
// the count cell cannot be had, the object is released and twRefPtr_Alloc
// raised. Building a second pointer object from a plain pointer that another
// one already owns makes two counts and a double delete: share through copies.
#ifndef TWCLIB_TWREFPTR_H
#define TWCLIB_TWREFPTR_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "twClib/twalloc.h"
#include "twClib/twerror.h"

template <class T> class twRefPtr {
public:
  static constexpr int32_t kAliveCheck = 50965;
  static constexpr int32_t kDeadCheck = 7958043;

  twRefPtr(T* p = nullptr) : object_(nullptr), count_(nullptr) {
    ConstructCheck();
    if (p) Take(p);
  }

  twRefPtr(const twRefPtr& other) : object_(nullptr), count_(nullptr) {
    other.CheckIt();
    ConstructCheck();
    Share(other);
  }

  virtual ~twRefPtr() {
    CheckIt();
    // A plain store would be dropped by the optimiser as dead; the mark must
    // survive so that a later use of this object is caught.
    *static_cast<volatile int32_t*>(&check_) = kDeadCheck;
    Release();
  }

  twRefPtr& operator=(const twRefPtr& other) {
    other.CheckIt();
    CheckIt();
    if (&other == this) return *this;
    if (other.count_ == count_) return *this; // already sharing that object: nothing changes
    Release();
    Share(other);
    return *this;
  }

  twRefPtr& operator=(T* p) {
    CheckIt();
    // Taking back the object already held would first delete it (as the
    // last reference) and then hold a dangling pointer.
    if (p && p == object_ && count_) return *this;
    Release();
    if (p) Take(p);
    return *this;
  }

  operator T*() const {
    CheckIt();
    return count_ ? object_ : nullptr;
  }

  T* operator->() const { return static_cast<T*>(*this); }
  T& operator*() const { return *static_cast<T*>(*this); }

  // The number of pointer objects sharing the object; 0 when empty.
  int32_t GetCount() const {
    CheckIt();
    return count_ ? *count_ : 0;
  }

  // Aborts the process when this pointer object was destroyed or copied
  // byte by byte.
  void CheckIt() const {
    const int32_t check = *static_cast<const volatile int32_t*>(&check_);
    const twRefPtr* self = *static_cast<const twRefPtr* const volatile*>(&self_);
    bool bad = false;
    if (check != kAliveCheck) {
      fprintf(stderr, "twRefPtr: Bad check value (%d)\n", static_cast<int>(check));
      bad = true;
    }
    if (self != this) {
      fputs("twRefPtr: Inconsistent This value (may have been bitwise copied)\n", stderr);
      bad = true;
    }
    if (bad) abort();
  }

protected:
  void ConstructCheck() {
    check_ = kAliveCheck;
    self_ = this;
  }

  // Destroys the shared object when its count reaches 0. Forms that hold an
  // array override it; they must call Release in their own destructor, since
  // the base destructor no longer reaches the override.
  virtual void DeleteObject(T* p) { delete p; }

  // Lets go of the current reference: the last one deletes the object and
  // frees the count cell.
  void Release() {
    if (count_) {
      if (--*count_ <= 0) {
        T* p = object_;
        int32_t* cell = count_;
        object_ = nullptr;
        count_ = nullptr;
        DeleteObject(p);
        delete cell;
      }
    }
    object_ = nullptr;
    count_ = nullptr;
  }

  T* Object() const { return object_; }

private:
  void Take(T* p) {
    int32_t* cell = twNewObjectAt<int32_t>("twRefPtr", __LINE__, 0);
    if (!cell) {
      object_ = nullptr;
      count_ = nullptr;
      // The object was handed over to be owned; nobody else would free it.
      DeleteObject(p);
      twRefPtr_DoErrorThrow("twRefPtr", __LINE__);
    }
    *cell = 1;
    object_ = p;
    count_ = cell;
  }

  void Share(const twRefPtr& other) {
    object_ = other.object_;
    count_ = other.count_;
    if (count_) ++*count_;
  }

  int32_t check_;
  const twRefPtr* self_;
  T* object_;
  int32_t* count_;
};

// The array form: the shared object is an array released with delete[];
// element access checks the pointer object first (no range test).
template <class T> class twRefPtrArray : public twRefPtr<T> {
public:
  // The array is taken in the body, where a failure releases it with the
  // array form of delete.
  twRefPtrArray(T* p = nullptr) : twRefPtr<T>() { twRefPtr<T>::operator=(p); }
  twRefPtrArray(const twRefPtrArray& other) : twRefPtr<T>(other) {}

  ~twRefPtrArray() override {
    this->CheckIt();
    this->Release();
  }

  twRefPtrArray& operator=(const twRefPtrArray& other) {
    twRefPtr<T>::operator=(other);
    return *this;
  }

  twRefPtrArray& operator=(T* p) {
    twRefPtr<T>::operator=(p);
    return *this;
  }

  T& operator[](int i) const {
    this->CheckIt();
    return this->Object()[i];
  }

protected:
  void DeleteObject(T* p) override { delete[] p; }
};

// The shared, indexable heap array.
template <class T> class twRefArray : public twRefPtrArray<T> {
public:
  twRefArray(T* p = nullptr) : twRefPtrArray<T>(p) {}
  twRefArray(const twRefArray& other) : twRefPtrArray<T>(other) {}

  twRefArray& operator=(const twRefArray& other) {
    twRefPtrArray<T>::operator=(other);
    return *this;
  }

  twRefArray& operator=(T* p) {
    twRefPtrArray<T>::operator=(p);
    return *this;
  }
};

#endif

// The keyed attribute array: a sparse table of small shared cells addressed by
// a three-part key {data identity, p, f}.
//
// The graphics process indexes its data caches with it: a cell names the data
// space that holds the cached data (the space word) and the value it was made
// for (usually the data time). A cell is created on first access through an
// Array_Ref, shared between the table and every reference that touched it,
// and destroyed with its last holder; destroying a cell deletes the data space
// it names (DataSpaceDelete, twalloc.h).
//
//     Array cache;
//     Array_Ref ref(&cache, variable, frame);   // key (0, variable, frame)
//     if (ref.GetText() == 0 || ref != time) { ...compute...; ref.SetText(space); }
#ifndef TWCLIB_ARRAY_H
#define TWCLIB_ARRAY_H

#include <cstdint>

#include "twClib/twassocarray.h"
#include "twClib/twrefptr.h"

// A 32-bit id value; -1 (the empty id) when default-constructed.
class Id_c {
public:
  Id_c() : id_(-1) {}
  Id_c(int id) : id_(id) {}

  int GetId() const { return id_; }
  void SetId(int id) { id_ = id; }

  friend bool operator==(const Id_c& a, const Id_c& b) { return a.id_ == b.id_; }
  friend bool operator!=(const Id_c& a, const Id_c& b) { return a.id_ != b.id_; }

private:
  int32_t id_;
};

// The data identity of references that name none: an id of value 0.
extern const Id_c ArrayDefaultId;

// The three-part key; callers write -2 for a part their key does not use.
class ArrayKey_c {
public:
  ArrayKey_c() : d(-1), p(-1), f(-1) {}
  ArrayKey_c(const Id_c& d, int p, int f) : d(d), p(p), f(f) {}

  friend bool operator==(const ArrayKey_c& a, const ArrayKey_c& b) {
    return a.d == b.d && a.p == b.p && a.f == b.f;
  }
  friend bool operator!=(const ArrayKey_c& a, const ArrayKey_c& b) { return !(a == b); }

  Id_c d;
  int32_t p;
  int32_t f;
};

// Bucket of a key: |d + p + f| modulo the bucket count.
int HashIt(int bucks, const ArrayKey_c& key);

// One cell: the id of the data space caching the cell's data (0: none) and
// the value it was made for (-1.0 in a new cell).
class ArrayCell_c {
public:
  ArrayCell_c() : space(0), value(-1.0) {}
  // Deletes the data space the cell names.
  ~ArrayCell_c();

  ArrayCell_c(const ArrayCell_c&) = delete;
  ArrayCell_c& operator=(const ArrayCell_c&) = delete;

  int32_t space;
  double value;
};

class Array : public twAssocArray<ArrayKey_c, twRefPtr<ArrayCell_c>> {
public:
  static constexpr int kBuckets = 64;
  Array() : twAssocArray<ArrayKey_c, twRefPtr<ArrayCell_c>>(kBuckets) {}
};

// A reference to the cell of one key; binds (finds or creates the cell) on
// first use.
class Array_Ref {
public:
  // Key (d, p, f); d null takes the default identity.
  Array_Ref(Array* array, int p, int f, const Id_c* d);
  // Key (d, -2, -2).
  Array_Ref(Array* array, const Id_c* d);
  // Key (0, p, f).
  Array_Ref(Array* array, int p, int f);
  // Key (d, p, -2).
  Array_Ref(Array* array, int p, const Id_c* d);

  void Bind();

  // The cell's space word.
  int32_t GetText();
  void SetText(int32_t space);
  // The address of the cell's space word, for routines that fill in an id.
  int32_t* GetCell();

  // True when value differs from the cell's value.
  bool operator!=(double value);
  // Stores the two 32-bit halves of the cell's 64-bit value, low first.
  void SetPair(int32_t low, int32_t high);
  void SetValue(double value);
  double GetValue();

  const ArrayKey_c& Key() const { return key_; }

private:
  ArrayCell_c* Cell();

  Array* array_;
  ArrayKey_c key_;
  twRefPtr<ArrayCell_c> cell_;
};

#endif

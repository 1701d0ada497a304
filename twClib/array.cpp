/*
 * Implements lookup for the keyed cell table: an Array_Ref keeps only a key until a getter or
 * setter calls Cell, and then Bind either finds that key's cell in the table or creates one and
 * adds it. The table and the reference then share the cell through twRefPtr, and a cell deletes
 * the data space it names when it is destroyed.
 */
#include "twClib/array.h"

#include <cstring>

const Id_c ArrayDefaultId(0);

int HashIt(int bucks, const ArrayKey_c& key) {
  // With no buckets, every key goes to bucket 0.
  if (bucks < 1) return 0;
  // In 64 bits: the sum of three 32-bit parts cannot overflow there.
  int64_t sum = static_cast<int64_t>(key.d.GetId()) + key.p + key.f;
  // The sign is dropped before the modulo, so the result stays in 0..bucks-1; for example, key (0,
  // -2, -2) sums to -4, which maps to bucket 4 of 64.
  if (sum < 0) sum = -sum;
  return static_cast<int>(sum % bucks);
}

ArrayCell_c::~ArrayCell_c() {
  if (space != 0) DataSpaceDelete(space);
}

Array_Ref::Array_Ref(Array* array, int p, int f, const Id_c* d)
    : array_(array), key_(d ? *d : ArrayDefaultId, p, f) {}

Array_Ref::Array_Ref(Array* array, const Id_c* d) : Array_Ref(array, -2, -2, d) {}

Array_Ref::Array_Ref(Array* array, int p, int f) : Array_Ref(array, p, f, nullptr) {}

Array_Ref::Array_Ref(Array* array, int p, const Id_c* d) : Array_Ref(array, p, -2, d) {}

void Array_Ref::Bind() {
  // Once bound, the reference keeps its own cell and never consults the table again.
  if (static_cast<ArrayCell_c*>(cell_)) return;
  if (twRefPtr<ArrayCell_c>* held = array_->RetreiveFromList(key_)) {
    cell_ = *held;
    return;
  }
  ArrayCell_c* cell = twNewObjectAt<ArrayCell_c>("array", __LINE__);
  if (!cell) twRefPtr_DoErrorThrow("array", __LINE__);
  cell_ = cell; // a failing count cell releases the cell and raises twRefPtr_Alloc
  array_->AddToList(key_, cell_);
}

ArrayCell_c* Array_Ref::Cell() {
  Bind();
  return cell_;
}

int32_t Array_Ref::GetText() { return Cell()->space; }

void Array_Ref::SetText(int32_t space) { Cell()->space = space; }

int32_t* Array_Ref::GetCell() { return &Cell()->space; }

bool Array_Ref::operator!=(double value) { return value != Cell()->value; }

void Array_Ref::SetPair(int32_t low, int32_t high) {
  // The high half fills the upper 32 bits and the low half the lower; memcpy reinterprets those
  // bits as the double.
  const uint64_t bits =
      (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  Cell()->value = value;
}

void Array_Ref::SetValue(double value) { Cell()->value = value; }

double Array_Ref::GetValue() { return Cell()->value; }

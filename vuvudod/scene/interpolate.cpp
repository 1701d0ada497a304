/*
 * Keeps interpolation tables and carries values through them. Lock reuses a table still held in
 * the data space; otherwise it allocates a block of count entries, has the subclass's Compute fill
 * it, commits it and locks it again. WeightedMean, Maximum and Minimum all go through Combine4,
 * which holds the lock for the whole pass and gives missing values when there is no table.
 * NearestPointsInterpolator fills each entry from the four closest reference points, weighted by
 * inverse squared distance, and Dump prints every entry with the positions of its references.
 */
#include "vuvudod/scene/interpolate.h"

#include "vuvudod/core/dataspace.h"
#include "vuvudod/scene/dataholds.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kTableTag = 0;
// The raw weight of a reference at distance 0.
constexpr double kCoincident = 3.4028234659999998e+38;

} // namespace

void InterpEntry_c::SetEmpty(float px, float py, float pz) {
  x = px;
  y = py;
  z = pz;
  for (int k = 0; k < 4; ++k) {
    reference[k] = 0;
    weight[k] = GetMissingValue();
  }
}

bool InterpEntry_c::IsValid() const { return std::isfinite(weight[0]); }

Interpolate_c::Interpolate_c() : locations_(nullptr), count_(0), table_(nullptr), spaceId_(0) {}

Interpolate_c::~Interpolate_c() { Interpolate_c::Delete(); }

bool Interpolate_c::IsValid() const { return locations_ != nullptr; }

void Interpolate_c::SetLocations(const Point3f* locations, int32_t count) {
  // New locations make any table of the old ones stale.
  Delete();
  locations_ = locations;
  // A null pointer or a count of 0 or less leaves no locations, so Lock makes no table.
  count_ = locations ? (count > 0 ? count : 0) : 0;
}

void Interpolate_c::Lock() {
  // A table still held in its space is locked and reused without computing it again.
  if (spaceId_ != 0) {
    void* held = DataSpaceLock(kTableTag, spaceId_);
    if (held) {
      table_ = static_cast<InterpEntry_c*>(held);
      return;
    }
  }
  table_ = nullptr;
  // With no locations there is nothing to compute; the check only reports an interpolator that was
  // never set up.
  if (count_ == 0) {
    // Nothing to hold; an interpolator not set up is still reported.
    CheckValid();
    return;
  }
  // The table is computed in its own space; a computation that fails or is
  // interrupted discards the space, so that no render pass commits a half
  // table.
  const std::size_t bytes = static_cast<std::size_t>(count_) * sizeof(InterpEntry_c);
  DataSpaceFill fill(spaceId_);
  table_ = static_cast<InterpEntry_c*>(fill.AllocBlock(kTableTag, DataSpaceFreeBlock, bytes));
  try {
    Compute();
  } catch (...) {
    // Clears the pointer into the block that was never committed before the failure goes on to the
    // caller.
    table_ = nullptr;
    throw;
  }
  fill.Commit();
  // The committed table is read back through a lock, so table_ points at the held copy.
  table_ = static_cast<InterpEntry_c*>(DataSpaceLock(kTableTag, spaceId_));
}

void Interpolate_c::Unlock() {
  if (spaceId_ != 0) DataSpaceUnlock(spaceId_);
  table_ = nullptr;
}

void Interpolate_c::Delete() {
  if (spaceId_ != 0) DataSpaceDeleteActive(spaceId_);
  spaceId_ = 0;
  table_ = nullptr;
}

template <class Combine> void Interpolate_c::Combine4(const float* values, float* out, Combine combine) {
  ScopedHold<InterpolationTable> lock(*this);
  if (!table_) {
    // Every location gets the missing value when there is no table.
    for (int32_t i = 0; i < count_; ++i) out[i] = GetMissingValue();
    return;
  }
  for (int32_t i = 0; i < count_; ++i) {
    const InterpEntry_c& e = table_[i];
    out[i] = e.IsValid() ? combine(e, values) : GetMissingValue();
  }
}

void Interpolate_c::WeightedMean(const float* values, float* out) {
  Combine4(values, out, [](const InterpEntry_c& e, const float* v) {
    float s = 0.0f;
    // Summed in single precision, in slot order 0 to 3.
    for (int k = 0; k < 4; ++k) s = s + v[e.reference[k]] * e.weight[k];
    return std::isfinite(s) ? s : GetMissingValue();
  });
}

namespace {
template <class Better> float Extreme(const InterpEntry_c& e, const float* v, Better better) {
  bool any = false;
  float m = 0.0f;
  for (int k = 0; k < 4; ++k) {
    // A slot without a finite weight holds no reference; an entry with two references compares
    // only those two values.
    if (!std::isfinite(e.weight[k])) continue;
    const float value = v[e.reference[k]];
    if (!std::isfinite(value)) return GetMissingValue();
    if (!any || better(value, m)) m = value;
    any = true;
  }
  return any ? m : GetMissingValue();
}
} // namespace

void Interpolate_c::Maximum(const float* values, float* out) {
  Combine4(values, out, [](const InterpEntry_c& e, const float* v) {
    return Extreme(e, v, [](float a, float b) { return a > b; });
  });
}

void Interpolate_c::Minimum(const float* values, float* out) {
  Combine4(values, out, [](const InterpEntry_c& e, const float* v) {
    return Extreme(e, v, [](float a, float b) { return a < b; });
  });
}

bool Interpolate_c::CheckValid() const {
  if (IsValid()) return true;
  std::fprintf(stderr, "Attempt to use an uninitialized 'Interpolate_c' class.\n");
  return false;
}

Point3f Interpolate_c::ReferencePoint(int32_t) const {
  return Point3f(GetMissingValue(), GetMissingValue(), GetMissingValue());
}

void Interpolate_c::Dump() {
  ScopedHold<InterpolationTable> lock(*this);
  if (!table_) return;
  for (int32_t i = 0; i < count_; ++i) {
    const InterpEntry_c& e = table_[i];
    std::printf("Location %d (%.2f, %.2f, %.2f)\n", i, e.x, e.y, e.z);
    for (int k = 0; k < 4; ++k) {
      const Point3f r = ReferencePoint(e.reference[k]);
      std::printf("    Ref[%d] = (%.2f, %.2f, %.2f), Weight = %f\n", e.reference[k], r.x, r.y, r.z,
                  e.weight[k]);
    }
  }
  std::fflush(stdout);
}

// --- Nearest points -------------------------------------------------------

NearestPointsInterpolator::NearestPointsInterpolator() : references_(nullptr), referenceCount_(0) {}

void NearestPointsInterpolator::Setup(const Point3f* references, int32_t referenceCount,
                                      const Point3f* locations, int32_t count) {
  references_ = references;
  referenceCount_ = references ? (referenceCount > 0 ? referenceCount : 0) : 0;
  SetLocations(locations, count);
}

bool NearestPointsInterpolator::IsValid() const { return Interpolate_c::IsValid() && references_ != nullptr; }

Point3f NearestPointsInterpolator::ReferencePoint(int32_t r) const {
  if (!references_ || r < 0 || r >= referenceCount_) return Interpolate_c::ReferencePoint(r);
  return references_[r];
}

InterpEntry_c NearestPointsInterpolator::FindEntry(const Point3f& p) const {
  InterpEntry_c e;
  e.SetEmpty(p.x, p.y, p.z);
  if (!CheckValid()) return e;
  float distance[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  int32_t slotRef[4] = {0, 0, 0, 0};
  const double px = p.x, py = p.y, pz = p.z;
  // Keeps the four smallest squared distances so far: each reference replaces the slot with the
  // largest distance when it is closer. Ties keep the earlier reference.
  for (int32_t r = 0; r < referenceCount_; ++r) {
    const double dx = px - references_[r].x, dy = py - references_[r].y, dz = pz - references_[r].z;
    const double d = dx * dx + dy * dy + dz * dz;
    // The scan takes the first slot with the largest distance, so while all slots are empty the
    // first reference lands in slot 0. Any location with at least one reference therefore has a
    // finite weight 0, which is what IsValid tests.
    int far = 0;
    for (int s = 1; s < 4; ++s)
      if (distance[s] > distance[far]) far = s;
    if (d < distance[far]) {
      distance[far] = static_cast<float>(d);
      slotRef[far] = r;
    }
  }
  // Summed in double: two references at the location would make a single
  // precision sum infinite and every weight 0.
  double raw[4] = {0, 0, 0, 0}, sum = 0.0;
  for (int s = 0; s < 4; ++s) {
    // Slots that never received a reference (fewer than four references) stay empty.
    if (distance[s] == FLT_MAX) continue;
    raw[s] = distance[s] == 0.0f ? kCoincident : 1.0 / static_cast<double>(distance[s]);
    sum += raw[s];
  }
  for (int s = 0; s < 4; ++s) {
    if (distance[s] == FLT_MAX) continue;
    e.reference[s] = slotRef[s];
    // Normalised: distances 1 and 4 give raw weights 1 and 0.25, so weights 0.8 and 0.2.
    e.weight[s] = static_cast<float>(raw[s] / sum);
  }
  return e;
}

void NearestPointsInterpolator::Compute() {
  InterpEntry_c* table = MutableTable();
  const Point3f* locations = Locations();
  for (int32_t i = 0; i < GetCount(); ++i) {
    table[i] = FindEntry(locations[i]);
    // The entry always carries the location itself, even when FindEntry returned it empty.
    table[i].x = locations[i].x;
    table[i].y = locations[i].y;
    table[i].z = locations[i].z;
  }
}

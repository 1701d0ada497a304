// Interpolation tables: for each of a list of locations, four reference
// points of the data and four weights. The table is worked out once and kept
// in a purgeable data space; any number of value sets indexed like the
// reference points (a scalar of a frame, another frame, another variable)
// are then carried over to the locations without searching again. A purged
// table is worked out again on the next use.
//
// The table is worked out in a private buffer and only then copied into its
// data space and committed: a computation that fails or is interrupted never
// leaves a half-filled table where the next render pass would take it as
// valid.
#ifndef VUVUDOD_SCENE_INTERPOLATE_H
#define VUVUDOD_SCENE_INTERPOLATE_H

#include "vuvudod/scene/point3.h"

#include <cstdint>

// One table entry, 44 bytes, native byte order. Valid when weight 0 is
// finite; an empty entry has the location, references 0 and all weights
// missing.
struct InterpEntry_c {
  float x, y, z;
  int32_t reference[4];
  float weight[4];

  void SetEmpty(float px, float py, float pz);
  bool IsValid() const;
};
static_assert(sizeof(InterpEntry_c) == 44, "an interpolation entry is 44 bytes");

class Interpolate_c {
public:
  Interpolate_c();
  virtual ~Interpolate_c();
  Interpolate_c(const Interpolate_c&) = delete;
  Interpolate_c& operator=(const Interpolate_c&) = delete;

  virtual bool IsValid() const;
  // Makes the table available (working it out when there is none) and locked.
  virtual void Lock();
  virtual void Unlock();
  // Throws the table away.
  virtual void Delete();
  // Fills Table() for every location.
  virtual void Compute() = 0;

  // out[i]: the weighted sum of the four reference values, summed in single
  // precision in reference order; missing for an empty entry or a sum that
  // is no finite number.
  void WeightedMean(const float* values, float* out);
  // The largest (smallest) of the reference values of each entry. Slots
  // without a finite weight are not references; a reference value that is
  // no finite number makes the result missing.
  void Maximum(const float* values, float* out);
  void Minimum(const float* values, float* out);

  // IsValid, reporting "Attempt to use an uninitialized 'Interpolate_c'
  // class.\n" on the standard error stream when false.
  bool CheckValid() const;
  // The table on the standard output.
  void Dump();

  int32_t GetCount() const { return count_; }
  int32_t GetSpaceId() const { return spaceId_; }
  // The entries while locked (null otherwise).
  const InterpEntry_c* Table() const { return table_; }

protected:
  // The position of reference point r, for Dump.
  virtual Point3f ReferencePoint(int32_t r) const;
  void SetLocations(const Point3f* locations, int32_t count);
  const Point3f* Locations() const { return locations_; }
  InterpEntry_c* MutableTable() { return table_; }

private:
  template <class Combine> void Combine4(const float* values, float* out, Combine combine);

  const Point3f* locations_;
  int32_t count_;
  InterpEntry_c* table_;
  int32_t spaceId_;
};

// The four nearest of a set of scattered reference points, weighted by the
// inverse of the squared distance.
class NearestPointsInterpolator : public Interpolate_c {
public:
  NearestPointsInterpolator();
  // The reference points and the locations; neither is owned.
  void Setup(const Point3f* references, int32_t referenceCount, const Point3f* locations, int32_t count);
  bool IsValid() const override;
  void Compute() override;
  // The entry of one location (empty when the interpolator is not set up).
  InterpEntry_c FindEntry(const Point3f& p) const;

protected:
  Point3f ReferencePoint(int32_t r) const override;

private:
  const Point3f* references_;
  int32_t referenceCount_;
};

#endif

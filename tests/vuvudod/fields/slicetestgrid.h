// A grid double for the slice tests: point locations from a function of
// (i, j, k) in either container ordering, scalars from a function of the
// location with per-point maxima and minima (value + 1, value - 1), counted
// reads and outstanding locks, settable update times and an injectable
// failure of the value reads.
#ifndef TESTS_VUVUDOD_FIELDS_SLICETESTGRID_H
#define TESTS_VUVUDOD_FIELDS_SLICETESTGRID_H

#include "twClib/twerror.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/datavariable.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace slicetest {

using Where = std::function<Point3f(int, int, int)>;
using Field = std::function<float(const Point3f&)>;

// Points at (i, 2j, 3k).
inline Point3f Spaced(int i, int j, int k) { return Point3f(float(i), 2.0f * j, 3.0f * k); }

// Owns the point container and, for each scalar, its value, max and min containers; the Get
// methods return raw pointers into these, so the pointers stay valid only while the grid lives.
// The per-field containers sit behind unique_ptr, so growing values_ does not move them.
class TestGrid : public DataGrid {
public:
  // The loops fill every point from where(i, j, k), with i varying fastest. With the default
  // Spaced, point (2, 1, 1) lies at (2, 2, 3).
  TestGrid(const char* name, DataFile* file, DataClass* cls, int nx, int ny, int nz, int ordering = 2,
           const Where& where = Spaced, bool frames = true)
      : DataGrid(name, file, cls), ordering_(ordering),
        points_(new DataContainXD_c<Point3f>(ordering, nx, ny, nz)) {
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) *(*points_)(i, j, k) = where(i, j, k);
    // A null class is accepted. Otherwise the grid appends itself to both the class's grids list
    // and its schemes list.
    if (cls) {
      cls->grids.push_back(this);
      cls->schemes.push_back(this);
    }
    // Gives the grid a single frame, at time 100.0.
    if (frames) {
      const double t = 100.0;
      SetFrames(std::make_shared<SchemeFrames>(1, &t));
    }
  }

  // A scalar of the field's values (and its global range, max, min).
  int AddField(const char* name, const Field& field, float globalMax = 10.0f, float globalMin = -1.0f) {
    // The returned index equals this field's position in values_ only when every scalar is added
    // through AddField.
    AddScalar(new DataScalar(0, name, "", ""));
    Values v;
    const int nx = points_->GetNX(), ny = points_->GetNY(), nz = points_->GetNZ();
    // All three containers take the grid's ordering and size, so one (i, j, k) addresses the same
    // point in each of them and in points_.
    for (auto* c : {&v.values, &v.max, &v.min}) c->reset(new DataContainXD_c<float>(ordering_, nx, ny, nz));
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          // The value is computed from the point's location. For example, a field returning x
          // gives, at a point with x = 3, the value 3, max 4 and min 2.
          const float f = field(*(*points_)(i, j, k));
          *(*v.values)(i, j, k) = f;
          *(*v.max)(i, j, k) = f + 1.0f;
          *(*v.min)(i, j, k) = f - 1.0f;
        }
    v.globalMax = globalMax;
    v.globalMin = globalMin;
    values_.push_back(std::move(v));
    return NumScalars() - 1;
  }
  void AddVectorOf(const char* name, const char* x, const char* y, const char* z) {
    AddVector(new DataVector(0, name, x, y, z));
  }

  // The leading argument is ignored. The index comes from the point container, the same way as in
  // MaxMinIndex.
  int32_t Index(int32_t, int32_t i, int32_t j, int32_t k) override { return points_->Index(i, j, k); }
  int32_t GetNX(int32_t) override { return points_->GetNX(); }
  int32_t GetNY(int32_t) override { return points_->GetNY(); }
  int32_t GetNZ(int32_t) override { return points_->GetNZ(); }
  float GetMeanSpacing(int32_t) override { return 1.0f; }
  int32_t MaxMinIndex(int32_t i, int32_t j, int32_t k) override { return points_->Index(i, j, k); }
  // Each call adds one to maxMinReads and one to locks. Only ReleaseScalarMaxMin lowers locks, so
  // locks returns to 0 once every Get is matched by its Release. An unknown s throws
  // std::out_of_range.
  void GetScalarMaxMin(int32_t s, DataContainXD_c<float>*& max, DataContainXD_c<float>*& min) override {
    ++maxMinReads;
    ++locks;
    max = values_.at(s).max.get();
    min = values_.at(s).min.get();
  }
  void ReleaseScalarMaxMin(int32_t) override { --locks; }
  void GetScalarGlobalMaxMin(int32_t s, float& max, float& min) override {
    max = values_.at(s).globalMax;
    min = values_.at(s).globalMin;
  }
  // Vectors have no max or min data: both pointers are null and the global range is 0 to 0.
  void GetVectorMaxMin(int32_t, DataContainXD_c<float>*& max, DataContainXD_c<float>*& min) override {
    max = min = nullptr;
  }
  void ReleaseVectorMaxMin(int32_t) override {}
  void GetVectorGlobalMaxMin(int32_t, float& max, float& min) override { max = min = 0.0f; }
  void GetExtents(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax, float& zmin) override {
    const Point3f* p = points_->GetData();
    // The count is computed as a long so the product of the three sizes is not taken in int. p[0]
    // is read first, so the grid needs at least one point.
    const long n = long(points_->GetNX()) * points_->GetNY() * points_->GetNZ();
    xmax = xmin = p[0].x, ymax = ymin = p[0].y, zmax = zmin = p[0].z;
    for (long r = 1; r < n; ++r) {
      xmax = std::max(xmax, p[r].x), xmin = std::min(xmin, p[r].x);
      ymax = std::max(ymax, p[r].y), ymin = std::min(ymin, p[r].y);
      zmax = std::max(zmax, p[r].z), zmin = std::min(zmin, p[r].z);
    }
  }
  DataContainXD_c<Point3f>* GetLocations(int32_t, int32_t) override {
    ++locationReads;
    ++locks;
    return points_.get();
  }
  void ReleaseLocations(int32_t, int32_t) override { --locks; }
  DataContainXD_c<float>* GetScalar(int32_t s, int32_t) override {
    // Throws before anything is counted, so a failed read leaves valueReads and locks unchanged.
    if (failValues) throw AppMsgError_c("test", __LINE__, 10, 95);
    ++valueReads;
    ++locks;
    return values_.at(s).values.get();
  }
  void ReleaseScalar(int32_t, int32_t) override { --locks; }
  // std::map::operator[] inserts 0.0 for a scalar with no set time, so an unset time reads as 0.
  double GetUpdateTime(int32_t s) override { return updateTimes[s]; }
  int LocationsVaryInTime() override { return moving ? 1 : 0; }

  // Lets a test move points after construction. No counter changes.
  DataContainXD_c<Point3f>& Points() { return *points_; }

  int locks = 0;
  int locationReads = 0, valueReads = 0, maxMinReads = 0;
  bool failValues = false;
  bool moving = false;
  std::map<int32_t, double> updateTimes;

private:
  struct Values {
    std::unique_ptr<DataContainXD_c<float>> values, max, min;
    float globalMax = 0, globalMin = 0;
  };
  int ordering_;
  std::unique_ptr<DataContainXD_c<Point3f>> points_;
  std::vector<Values> values_;
};

// The error code `f` throws, or 0 when it returns.
inline int SliceCode(const std::function<void()>& f) {
  // Only a twError is caught, and its code is returned. Any other exception propagates. A thrown
  // code of 0 looks the same as a normal return.
  try {
    f();
  } catch (twError& e) {
    return e.GetCode();
  }
  return 0;
}

} // namespace slicetest

#endif

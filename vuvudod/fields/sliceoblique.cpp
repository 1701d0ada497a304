/*
 * Builds an oblique slice, a grid of nx by ny sample points on a square plane that is turned,
 * moved and stretched by an ObliquePlacement. The constructor computes every sample point once and
 * keeps the grid interpolation table of the current scheme's grid for them. Carry then makes each
 * slice value as a weighted sum of four grid values from that table. GetLocations recomputes the
 * sample points into a cache cell, and GetScalar and SampleField carry a grid's values into a cell
 * or a buffer.
 */
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/draw/matrix.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/fields/slicecache.h"
#include "vuvudod/fields/sliceguards.h"
#include "vuvudod/scene/gridcellinterp.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Half the cube's space diagonal, and the diagonal.
constexpr float kHalfDiagonal = 0.8660254f;
// The square's side; stepping it over count - 1 gaps puts the first and last lines at plus and
// minus kHalfDiagonal.
constexpr float kDiagonal = 1.7320508f;
// More samples than the interpolation's int32 indices can count are refused
// as a memory error.
constexpr int64_t kMaxSamples = 0x7FFFFFFF / 64;

} // namespace

// Point (i, j) starts on the square at z 0: j steps the first coordinate and i the second, from
// +kHalfDiagonal down. With nx 3, i = 0, 1, 2 gives 0.866, 0 and -0.866; the point is then
// rotated, shifted by the origin and scaled per axis by the stretch.
Point3f ObliqueSlice::SamplePoint(const ObliquePlacement& m, int32_t nx, int32_t ny, int32_t i, int32_t j) {
  const float stepX = kDiagonal / static_cast<float>(nx - 1);
  const float stepY = kDiagonal / static_cast<float>(ny - 1);
  float v[4] = {kHalfDiagonal - static_cast<float>(j) * stepY, kHalfDiagonal - static_cast<float>(i) * stepX,
                0.0f, 1.0f};
  VecTransform(v, m.rotation);
  return Point3f((v[0] + m.origin[0]) * m.stretch[0], (v[1] + m.origin[1]) * m.stretch[1],
                 (v[2] + m.origin[2]) * m.stretch[2]);
}

ObliqueSlice::ObliqueSlice(const SliceDefinition& definition, int32_t classId,
                           const ObliquePlacement& placement)
    : PlaneSlice(definition, classId), placement_(placement) {
  // Fewer than two lines per side would divide by zero in SamplePoint, so each count is at least
  // 2.
  nx_ = placement.linesU < 2 ? 2 : placement.linesU;
  ny_ = placement.linesV < 2 ? 2 : placement.linesV;
  const int64_t count = static_cast<int64_t>(nx_) * ny_;
  // A sample count beyond the limit asks the memory manager for the largest size, which it refuses
  // with its allocation error.
  if (count > kMaxSamples) MemAllocate(static_cast<std::size_t>(-1), "slice", __LINE__);
  plane_.axis = 3;
  // The interpolation table of the current scheme's grid at its frame now.
  const int32_t schemeId = GetSchemeId();
  // Without a current scheme no table is made, and every value Carry gives is the missing value.
  if (schemeId != -1) {
    DataGrid& grid = FindDataGrid(schemeId);
    SliceWork samples(count, sizeof(Point3f), "slice", __LINE__);
    Point3f* S = samples.As<Point3f>();
    for (int32_t j = 0; j < ny_; ++j)
      for (int32_t i = 0; i < nx_; ++i)
        S[i + static_cast<int64_t>(nx_) * j] = SamplePoint(placement_, nx_, ny_, i, j);
    ScopedHold<GridLocations> G(grid, IndexOfScheme(schemeId), FrameOf(grid));
    CheckContainer(G.Get());
    float xmax, xmin, ymax, ymin, zmax, zmin;
    grid.GetExtents(xmax, xmin, ymax, ymin, zmax, zmin);
    GridCellInterpolator interp;
    interp.Setup(Point3d(xmin, ymin, zmin), Point3d(xmax, ymax, zmax), G.Get(), S,
                 static_cast<int32_t>(count));
    ScopedHold<InterpolationTable> hold(interp);
    const InterpEntry_c* table = interp.Table();
    // table_ keeps a copy of the first count entries, taken while the interpolation table is still
    // held.
    if (table) table_.assign(table, table + count);
  }
  Announce();
}

// Every output starts as the missing value; a point keeps a value only with a valid entry, all
// four references inside the value count and a finite sum.
void ObliqueSlice::Carry(const float* values, int64_t valueCount, float* out) const {
  const int64_t n = static_cast<int64_t>(nx_) * ny_;
  const float missing = GetMissingValue();
  for (int64_t k = 0; k < n; ++k) {
    out[k] = missing;
    if (!values || k >= static_cast<int64_t>(table_.size())) continue;
    const InterpEntry_c& e = table_[static_cast<std::size_t>(k)];
    if (!e.IsValid()) continue;
    float s = 0.0f;
    bool inside = true;
    for (int r = 0; r < 4; ++r) {
      // A grid of another scheme may be smaller than the one the table
      // was made on: a reference beyond its values has none.
      if (e.reference[r] < 0 || e.reference[r] >= valueCount)
        inside = false;
      else
        s = s + values[e.reference[r]] * e.weight[r];
    }
    if (inside && std::isfinite(s)) out[k] = s;
  }
}

// The point is computed again from the placement for each cell, not read from the table, so
// locations need no grid data.
float* ObliqueSlice::GetLocations(int32_t position, int32_t) {
  DataGrid& grid = FindDataGrid(SchemeAt(position));
  return HeldArray(locationCache_, position, -2, TimeId(grid, true), -1.0, [&](Array_Ref& ref) {
    DataSpaceFill fill(*ref.GetCell());
    Point3f* out = static_cast<Point3f*>(fill.AllocBlock(
        kArrayTag, DataSpaceFreeBlock, sizeof(Point3f) * static_cast<std::size_t>(nx_) * ny_));
    for (int32_t j = 0; j < ny_; ++j)
      for (int32_t i = 0; i < nx_; ++i)
        out[i + static_cast<int64_t>(nx_) * j] = SamplePoint(placement_, nx_, ny_, i, j);
    return SliceCacheCommit(ref, fill, kArrayTag, -1.0);
  });
}

float* ObliqueSlice::GetScalar(int32_t position, int32_t scalar) {
  DataGrid& grid = FindDataGrid(SchemeAt(position));
  const double updateTime = grid.GetUpdateTime(scalar);
  const double stamp = updateTime < 0.0 ? 0.0 : updateTime;
  return HeldArray(scalarCache_, position, scalar, TimeId(grid, false), stamp, [&](Array_Ref& ref) {
    DataSpaceFill fill(*ref.GetCell());
    void* block =
        fill.AllocBlock(kArrayTag, DataSpaceFreeBlock, sizeof(float) * static_cast<std::size_t>(nx_) * ny_);
    ScopedHold<GridValues> V(grid, scalar, FrameOf(grid));
    const DataContainXD_c<float>* v = V.Get();
    // Without held values the count is 0 and the data null, so every point is set missing.
    const int64_t n = v ? static_cast<int64_t>(v->GetNX()) * v->GetNY() * v->GetNZ() : 0;
    Carry(v ? v->GetData() : nullptr, n, static_cast<float*>(block));
    return SliceCacheCommit(ref, fill, kArrayTag, stamp);
  });
}

void ObliqueSlice::SampleField(const DataContainXD_c<float>& field, const SliceCellRange&, float* out) {
  Carry(field.GetData(), static_cast<int64_t>(field.GetNX()) * field.GetNY() * field.GetNZ(), out);
}

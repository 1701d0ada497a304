/*
 * Builds the arrays of slices that lie across one grid axis: the index slice at a fixed cell
 * position and the level slice at a fixed coordinate. Each slice turns its position into a
 * SliceCellRange (two neighbouring grid planes and a fraction) through GetCellRange.
 * InterpolatePlanes then blends those two planes of a container into an nx by ny array, walking it
 * by the strides of the container's ordering. GetLocations and GetScalar fill cache cells through
 * PlaneInto and SliceCacheCommit, while SampleField blends straight into a buffer the caller
 * gives.
 */
#include "vuvudod/core/dataspace.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/fields/slicecache.h"
#include "vuvudod/fields/sliceguards.h"
#include "vuvudod/scene/dataclass.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Point count of the grid along an axis at a frame; 0 for any axis other than 0, 1 or 2, which
// callers then refuse as having no points.
int32_t CountAlong(DataGrid& grid, int32_t axis, int32_t frame) {
  switch (axis) {
  case 0:
    return grid.GetNX(frame);
  case 1:
    return grid.GetNY(frame);
  case 2:
    return grid.GetNZ(frame);
  default:
    return 0;
  }
}

template <class T> int32_t ContainerCount(const DataContainXD_c<T>& c, int32_t axis) {
  return axis == 0 ? c.GetNX() : axis == 1 ? c.GetNY() : axis == 2 ? c.GetNZ() : 0;
}

// Strides of a slice in a container: along its first and second direction
// and from plane to plane.
template <class T>
void SliceStridesOf(const DataContainXD_c<T>& g, int32_t axis, int64_t& first, int64_t& second,
                    int64_t& plane) {
  // An ordering that SliceStrides cannot describe is thrown as an ordering error, so the strides
  // below are always set.
  int64_t si, sj, sk;
  if (!SliceStrides(g, si, sj, sk)) DataContainOrderingThrow(g.GetOrdering(), "slice", __LINE__);
  switch (axis) {
  case 0:
    // Planes of axis 0 hold i fixed, so the slice runs along j first and k second, and i steps
    // from plane to plane; the other two axes follow the same pattern.
    first = sj, second = sk, plane = si;
    break;
  case 1:
    first = si, second = sk, plane = sj;
    break;
  default:
    first = si, second = sj, plane = sk;
  }
}

inline float Lerp(float a, float b, float f) { return a + (b - a) * f; }
inline Point3f Lerp(const Point3f& a, const Point3f& b, float f) {
  return Point3f(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
}

// out[i + nx j] = Q(lower) + (Q(upper) - Q(lower)) fraction for the grid
// point of slice point (i, j) on each plane. A slice exactly on a grid plane
// (fraction 0) shows that plane alone: a missing value on the neighbouring
// plane does not reach it.
template <class T>
void InterpolatePlanes(const DataContainXD_c<T>& g, int32_t axis, const SliceCellRange& r, int32_t nx,
                       int32_t ny, T* out) {
  // Both planes must lie inside the container along the axis, or every read below would leave its
  // data.
  if (r.lower < 0 || r.upper < 0 || r.lower >= ContainerCount(g, axis) || r.upper >= ContainerCount(g, axis))
    throw SliceError_c(__LINE__, 95);
  int64_t first, second, plane;
  SliceStridesOf(g, axis, first, second, plane);
  const T* lo = g.GetData() + r.lower * plane;
  const T* hi = g.GetData() + r.upper * plane;
  const float f = r.fraction;
  // With fraction 0, or both planes the same, only the lower plane is read, so a missing value on
  // the upper plane cannot mix into the result.
  const bool alone = f == 0.0f || r.lower == r.upper;
  for (int32_t j = 0; j < ny; ++j) {
    const T* __restrict a = lo + j * second;
    const T* __restrict b = hi + j * second;
    T* __restrict o = out + static_cast<int64_t>(nx) * j;
    // Contiguous rows (first stride 1) are copied whole; strided rows are gathered one element at
    // a time.
    if (alone && first == 1) {
      std::memcpy(o, a, sizeof(T) * static_cast<std::size_t>(nx));
    } else if (alone) {
      for (int32_t i = 0; i < nx; ++i) o[i] = a[i * first];
    } else if (first == 1) {
      for (int32_t i = 0; i < nx; ++i) o[i] = Lerp(a[i], b[i], f);
    } else {
      for (int32_t i = 0; i < nx; ++i) o[i] = Lerp(a[i * first], b[i * first], f);
    }
  }
}

// The slice's size is the two counts of the other axes, for example nx = NY and ny = NZ for axis
// 0; any other axis throws code 95.
template <class T> void SliceCounts(const DataContainXD_c<T>& g, int32_t axis, int32_t& nx, int32_t& ny) {
  switch (axis) {
  case 0:
    nx = g.GetNY(), ny = g.GetNZ();
    break;
  case 1:
    nx = g.GetNX(), ny = g.GetNZ();
    break;
  case 2:
    nx = g.GetNX(), ny = g.GetNY();
    break;
  default:
    throw SliceError_c(__LINE__, 95);
  }
}

// The slice's plane of a grid container into a new cell of the cache,
// committed with the stamp.
template <class T>
void* PlaneInto(Array_Ref& ref, const DataContainXD_c<T>* g, int32_t axis, const SliceCellRange& r,
                double stamp) {
  // An empty container throws before any space is taken in the cell.
  CheckContainer(g);
  int32_t nx, ny;
  SliceCounts(*g, axis, nx, ny);
  // The block belongs to the fill until the commit, so a throw from InterpolatePlanes leaves no
  // half-made array in the cell.
  DataSpaceFill fill(*ref.GetCell());
  void* block =
      fill.AllocBlock(Slice::kArrayTag, DataSpaceFreeBlock, sizeof(T) * static_cast<std::size_t>(nx) * ny);
  InterpolatePlanes(*g, axis, r, nx, ny, static_cast<T*>(block));
  return SliceCacheCommit(ref, fill, Slice::kArrayTag, stamp);
}

} // namespace

// --- AxisSlice -------------------------------------------------------------

AxisSlice::AxisSlice(const SliceDefinition& definition, int32_t classId) : PlaneSlice(definition, classId) {}

float* AxisSlice::GetLocations(int32_t position, int32_t passthrough) {
  DataGrid& grid = FindDataGrid(SchemeAt(position));
  // Locations are cached under the key -2 and committed with the stamp -1.0, whatever the variable
  // passed through.
  return HeldArray(locationCache_, position, -2, TimeId(grid, true), -1.0, [&](Array_Ref& ref) {
    // The planes first: a level slice reads and releases the grid's
    // locations, which must not happen while they are held below.
    const SliceCellRange r = GetCellRange(grid, passthrough);
    ScopedHold<GridLocations> G(grid, passthrough, FrameOf(grid));
    return PlaneInto(ref, G.Get(), plane_.axis, r, -1.0);
  });
}

float* AxisSlice::GetScalar(int32_t position, int32_t scalar) {
  DataGrid& grid = FindDataGrid(SchemeAt(position));
  const double updateTime = grid.GetUpdateTime(scalar);
  // A negative update time is kept at 0, so the stamp committed with a scalar array is never
  // negative.
  const double stamp = updateTime < 0.0 ? 0.0 : updateTime;
  return HeldArray(scalarCache_, position, scalar, TimeId(grid, false), stamp, [&](Array_Ref& ref) {
    const SliceCellRange r = GetCellRange(grid, scalar);
    ScopedHold<GridValues> V(grid, scalar, FrameOf(grid));
    return PlaneInto(ref, V.Get(), plane_.axis, r, stamp);
  });
}

int64_t AxisSlice::SampleCount(const DataContainXD_c<float>& field) {
  int32_t nx, ny;
  SliceCounts(field, plane_.axis, nx, ny);
  return static_cast<int64_t>(nx) * ny;
}

void AxisSlice::SampleField(const DataContainXD_c<float>& field, const SliceCellRange& cells, float* out) {
  int32_t nx, ny;
  SliceCounts(field, plane_.axis, nx, ny);
  InterpolatePlanes(field, plane_.axis, cells, nx, ny, out);
}

// --- IndexSlice ------------------------------------------------------------

IndexSlice::IndexSlice(const SliceDefinition& definition, int32_t classId) : AxisSlice(definition, classId) {
  // The position is truncated toward zero: 250.7 and 250.2 both give the index 250.
  const double index = std::trunc(plane_.position);
  int32_t maxCells = 0;
  for (DataGrid* grid : FindDataClass(classId).grids) {
    // A grid without frames counts 0 points; maxCells is the most cells (points - 1) along the
    // axis over all the class's grids, and stays 0 when no grid has more than one point.
    const int32_t n = grid->GetFrames() ? CountAlong(*grid, plane_.axis, grid->GetCurrentFrame()) : 0;
    if (n - 1 > maxCells) maxCells = n - 1;
  }
  // Position 500 maps to cell position 0, position 0 to the middle and -500 to maxCells; with
  // maxCells 10, position 250 gives 2.5.
  cellPosition_ = static_cast<float>((500.0 - index) * maxCells / 1000.0);
  Announce();
}

SliceCellRange IndexSlice::GetCellRange(DataGrid& grid, int32_t) {
  const int32_t n = grid.GetFrames() ? CountAlong(grid, plane_.axis, grid.GetCurrentFrame()) : 0;
  const float p = cellPosition_;
  // The cell position must lie in 0..n, which a NaN also fails; a grid with fewer cells than the
  // largest one can refuse a position that the largest accepts.
  if (n < 1 || !(p >= 0.0f && p <= static_cast<float>(n))) throw SliceError_c(__LINE__, 95);
  SliceCellRange r;
  r.lower = static_cast<int32_t>(std::floor(p));
  // A position of exactly n is held to the last plane. With n 11, p 2.5 gives planes 2 and 3 at
  // fraction 0.5, and p 10 gives planes 10 and 10 at fraction 0.
  if (r.lower > n - 1) r.lower = n - 1;
  r.upper = r.lower == n - 1 ? n - 1 : r.lower + 1;
  r.fraction = p - std::floor(p);
  return r;
}

// --- LevelSlice ------------------------------------------------------------

namespace {

// The coordinate along the axis of grid point k of the grid line along the
// axis through (0, 0, 0).
float Along(const DataContainXD_c<Point3f>& L, int32_t axis, int32_t k) {
  // Reads along the grid line through index (0, 0, 0) only, so it stands for the whole plane's
  // coordinate only where the grid's planes are flat along the axis.
  const Point3f& p = axis == 0 ? *L(k, 0, 0) : axis == 1 ? *L(0, k, 0) : *L(0, 0, k);
  return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// True when v lies between a and b in either order, ends included, so falling coordinates work as
// well as rising ones.
bool Between(double v, double a, double b) { return (v >= a && v <= b) || (v >= b && v <= a); }

} // namespace

LevelSlice::LevelSlice(const SliceDefinition& definition, int32_t classId) : AxisSlice(definition, classId) {
  // The start values cannot come from any real coordinate, so high < low afterwards means no grid
  // gave a coordinate.
  double high = -FLT_MAX, low = 3.40282346600e38;
  const int32_t axis = plane_.axis;
  if (axis >= 0 && axis <= 2) {
    for (DataGrid* grid : FindDataClass(classId).grids) {
      ScopedHold<GridLocations> L(*grid, 0, 0);
      if (!L.Get() || !L.Get()->GetData()) continue;
      const int32_t n = ContainerCount(*L.Get(), axis);
      if (n < 1 || L.Get()->GetNX() < 1 || L.Get()->GetNY() < 1 || L.Get()->GetNZ() < 1) continue;
      // Only the first and last coordinate along the axis of each grid at frame 0 widen the range.
      for (float c : {Along(*L.Get(), axis, 0), Along(*L.Get(), axis, n - 1)}) {
        high = std::max(high, static_cast<double>(c));
        low = std::min(low, static_cast<double>(c));
      }
    }
  }
  if (high >= low) {
    const double range = std::fabs(high - low);
    const double base = std::min(high, low);
    // With low 0 and high 10, position 250 gives 250 * 10 / 1000 + 0 = 2.5; position 500 gives low
    // and -500 gives high.
    double level = (500.0 - plane_.position) * range / 1000.0 + base;
    if (!Between(level, low, high)) {
      // A level outside the range by at most 0.9 of a thousandth of the range snaps to the nearer
      // end; with range 10 that allowance is 0.009.
      const double eps = range / 1000.0 * 0.9;
      if (std::fabs(level - high) <= eps) level = high;
      if (std::fabs(level - low) <= eps) level = low;
    }
    level_ = static_cast<float>(level);
  } else {
    // No grid with a coordinate along this axis: the slice lies nowhere.
    level_ = GetMissingValue();
  }
  Announce();
}

SliceCellRange LevelSlice::GetCellRange(DataGrid& grid, int32_t variable) {
  const int32_t axis = plane_.axis;
  if (axis < 0 || axis > 2 || !std::isfinite(level_)) throw SliceError_c(__LINE__, 95);
  const int32_t frame = FrameOf(grid);
  ScopedHold<GridLocations> L(grid, variable, frame);
  CheckContainer(L.Get());
  int32_t n = CountAlong(grid, axis, frame);
  // n is held to the container's own count, so Along never reads past the held locations.
  if (n > ContainerCount(*L.Get(), axis)) n = ContainerCount(*L.Get(), axis);
  if (n < 1) throw SliceError_c(__LINE__, 95);
  const double level = level_;
  // A level outside the first and last coordinate of this grid is refused before the search.
  if (!Between(level, Along(*L.Get(), axis, 0), Along(*L.Get(), axis, n - 1)))
    throw SliceError_c(__LINE__, 95);
  for (int32_t k = 0; k + 1 < n; ++k) {
    const double a = Along(*L.Get(), axis, k), b = Along(*L.Get(), axis, k + 1);
    if (!Between(level, a, b)) continue;
    SliceCellRange r;
    r.lower = k;
    r.upper = k + 1;
    // The first segment that brackets the level wins: coordinates 0, 1 and 3 with level 2 give
    // planes 1 and 2 at fraction (2 - 1) / (3 - 1) = 0.5; two equal coordinates give fraction 0.
    r.fraction = b != a ? static_cast<float>((level - a) / (b - a)) : 0.0f;
    return r;
  }
  if (n == 1) return SliceCellRange(); // one plane, on the level
  throw SliceError_c(__LINE__, 95);
}

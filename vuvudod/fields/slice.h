// Slices (object type 4): two-dimensional sections of gridded data that hand
// their plot operators two arrays, the point locations (three float32 each,
// normalised display coordinates) and the values of one scalar, both ordered
// with the first direction fastest (point (i, j) at i + nx j).
//
//   kind 1 GridSlice     a whole grid that is one point thick along an axis
//   kind 2 IndexSlice    the grid plane at a (fractional) grid index
//   kind 3 LevelSlice    the plane at a coordinate along the axis
//   kind 4 ObliqueSlice  a plane in any orientation, sampled on its own grid
//
// Every array is cached in a purgeable data space keyed by {frame time,
// scheme position, -2 or the scalar}; locations of grids whose points do
// not move share one array for all frames, values are made again when the
// scalar's update time changes. Every lock a computation takes of the
// grid's data or of a data space is a scoped guard, so an error or an
// interrupt leaves nothing locked and no half-filled space behind.
//
// A slice never holds on to a grid: it keeps scheme ids and finds the grid
// on every use, so a grid unloaded under it is an error (code 24), never a
// dangling pointer.
#ifndef VUVUDOD_FIELDS_SLICE_H
#define VUVUDOD_FIELDS_SLICE_H

#include "twClib/array.h"
#include "twClib/twerror.h"
#include "vuvudod/fields/slicedef.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/interpolate.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Code 95 "Attempted to make slice off of the Grid" and code 101 "Unable to
// access max min data for %s" (message window and log).
class SliceError_c : public AppMsgError_c {
public:
  SliceError_c(int line, int code, const char* name = "");
};

// A scalar's range on one slice and grid, valid for a frame count and an
// update time.
struct SliceRange {
  int32_t valid = 0;
  float max = 0.0f;
  float min = 0.0f;
  int32_t frames = -1;
  double updateTime = -1.0;
};

class Slice : public DataObject {
public:
  // Tags of the slice's data spaces.
  static constexpr int32_t kOutlineTag = 0;
  static constexpr int32_t kArrayTag = 9;

  Slice(const SliceDefinition& definition, int32_t classId);
  ~Slice() override;

  void Update() override;
  void Announce() override;
  // A colour bar for the slice from a drag; a second one replaces the first.
  void MakeColorBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
  void GetScalarRange(const twString& name, float* max, float* min) override;
  void GetVectorRange(const twString& name, float* max, float* min) override;
  int32_t GetNumPoints(int32_t schemeId, int32_t variable) override;
  void ReleaseLocations(int32_t position, int32_t variable) override;
  void ReleaseScalar(int32_t position, int32_t scalar) override;

  // The range of a scalar on this slice for one grid (nothing here).
  virtual void GetGridRange(DataGrid& grid, const twString& name, float* max, float* min);
  virtual int32_t GetNX(DataGrid& grid);
  virtual int32_t GetNY(DataGrid& grid);
  // The plane a x + b y + c z = d, worked out once.
  virtual void GetPlane(float plane[4]);
  virtual int32_t PointIndex(DataGrid& grid, int32_t i, int32_t j) { return Index2(GetNX(grid), i, j); }
  virtual int32_t Index2(int32_t nx, int32_t i, int32_t j) { return i + nx * j; }

  int32_t GetAxis() const { return plane_.axis; }
  int32_t GetKind() const { return plane_.kind; }
  double GetPosition() const { return plane_.position; }
  int32_t GetColorBarId() const { return colorBarId_; }

  // Written by the coloured fields, read by the contours.
  int32_t FieldShown = 0;
  int32_t FieldDistorted = 0;

  // Data-space reads of this slice (tests count them to see the caches work).
  int64_t ComputeCount() const { return computeCount_; }

protected:
  // The frame-time part of a cache key: empty for the locations of a grid
  // whose points do not move, and for a grid without frames.
  static Id_c TimeId(DataGrid& grid, bool locations);
  // The scheme id at a position of the scheme list (code 95 outside it).
  int32_t SchemeAt(int32_t position);
  // The outline of one scheme, as one line strip.
  void DrawOutline(int32_t schemeId);

  // Notes a space handed out locked, and unlocks it on release.
  void NoteHeld(int32_t position, int32_t second, int32_t spaceId);
  void ReleaseHeld(int32_t position, int32_t second);
  // The array of the cache cell {position, second, time}, handed out held:
  // the live one (for a stamp of 0 or more, one made for that stamp), else
  // the one make fills into the cell and commits (code 95 when it cannot).
  float* HeldArray(Array& cache, int32_t position, int32_t second, const Id_c& time, double stamp,
                   const std::function<void*(Array_Ref&)>& make);

  Array outlineCache_;
  Array locationCache_;
  Array scalarCache_;
  SlicePlaneWords plane_;
  float planeEquation_[4];
  int32_t colorBarId_ = -1;
  int64_t computeCount_ = 0;

private:
  // Spaces handed out and not yet released, by {position, -2 or scalar}.
  std::map<std::pair<int32_t, int32_t>, int32_t> held_;
};

// What a slice operator's pass over one scalar draws from: the grid, its
// position among the slice's schemes, the scalar, and the time of the grid's
// current frame (the key of the operator's cache cell).
struct SliceScalarPass {
  DataGrid* grid = nullptr;
  int32_t position = -1;
  int32_t scalar = -1;
  Id_c time;
};
// The pass of a variable in a scheme of the slice (code 24 when the scheme
// is not a grid); false when there is nothing to draw: no variable, or the
// grid or the slice lacks it.
bool FindSliceScalarPass(Slice& slice, int32_t schemeId, const twString& variable, SliceScalarPass& pass);

// Whole flat grids (kind 1).
class GridSlice : public Slice {
public:
  GridSlice(const SliceDefinition& definition, int32_t classId);
  void Update() override;
  float* GetLocations(int32_t position, int32_t passthrough) override;
  float* GetScalar(int32_t position, int32_t scalar) override;
  void GetGridRange(DataGrid& grid, const twString& name, float* max, float* min) override;
  int32_t GetNX(DataGrid& grid) override;
  int32_t GetNY(DataGrid& grid) override;
};

// The two planes that bracket an axis-aligned slice and the fraction between.
struct SliceCellRange {
  int32_t lower = 0;
  int32_t upper = 0;
  float fraction = 0.0f;
};

// Base of kinds 2 to 4: ranges of a scalar from the grid's per-point maxima
// and minima over all frames, sampled on the plane the way each kind samples
// values, cached per grid and scalar.
class PlaneSlice : public Slice {
public:
  PlaneSlice(const SliceDefinition& definition, int32_t classId);
  int32_t GetNX(DataGrid& grid) override;
  int32_t GetNY(DataGrid& grid) override;
  void GetGridRange(DataGrid& grid, const twString& name, float* max, float* min) override;

protected:
  // The cached record of a key ("%d " grid id, then the name).
  SliceRange& RangeRecord(DataGrid& grid, const twString& name);
  // The grid cells the plane lies in for a scalar, found before the grid's
  // maxima and minima are held (nothing for a plane of its own samples).
  virtual SliceCellRange RangeCells(DataGrid& grid, int32_t scalar);
  // How many samples the plane takes of a per-point field of the grid, and
  // the samples.
  virtual int64_t SampleCount(const DataContainXD_c<float>& field) = 0;
  virtual void SampleField(const DataContainXD_c<float>& field, const SliceCellRange& cells, float* out) = 0;
  std::map<std::string, SliceRange> rangeCache_;
};

class AxisSlice : public PlaneSlice {
public:
  AxisSlice(const SliceDefinition& definition, int32_t classId);
  float* GetLocations(int32_t position, int32_t passthrough) override;
  float* GetScalar(int32_t position, int32_t scalar) override;

  // Code 95 when the slice lies off the grid.
  virtual SliceCellRange GetCellRange(DataGrid& grid, int32_t variable) = 0;

protected:
  SliceCellRange RangeCells(DataGrid& grid, int32_t scalar) override { return GetCellRange(grid, scalar); }
  int64_t SampleCount(const DataContainXD_c<float>& field) override;
  void SampleField(const DataContainXD_c<float>& field, const SliceCellRange& cells, float* out) override;
};

class IndexSlice : public AxisSlice {
public:
  IndexSlice(const SliceDefinition& definition, int32_t classId);
  SliceCellRange GetCellRange(DataGrid& grid, int32_t variable) override;
  float CellPosition() const { return cellPosition_; }

private:
  float cellPosition_ = 0.0f;
};

class LevelSlice : public AxisSlice {
public:
  LevelSlice(const SliceDefinition& definition, int32_t classId);
  SliceCellRange GetCellRange(DataGrid& grid, int32_t variable) override;
  float Level() const { return level_; }

private:
  float level_ = 0.0f;
};

class ObliqueSlice : public PlaneSlice {
public:
  // Line counts below 2 count as 2.
  ObliqueSlice(const SliceDefinition& definition, int32_t classId, const ObliquePlacement& placement);
  void Update() override {}
  float* GetLocations(int32_t position, int32_t passthrough) override;
  float* GetScalar(int32_t position, int32_t scalar) override;
  int32_t GetNX(DataGrid&) override { return nx_; }
  int32_t GetNY(DataGrid&) override { return ny_; }
  int32_t PointIndex(DataGrid&, int32_t i, int32_t j) override { return i + nx_ * j; }
  int32_t Index2(int32_t, int32_t i, int32_t j) override { return i + nx_ * j; }
  int32_t GetNumPoints(int32_t, int32_t) override { return nx_ * ny_; }
  const ObliquePlacement& Placement() const { return placement_; }

  // The sample point (i, j) of a placement with nx x ny samples.
  static Point3f SamplePoint(const ObliquePlacement& placement, int32_t nx, int32_t ny, int32_t i, int32_t j);

protected:
  int64_t SampleCount(const DataContainXD_c<float>&) override { return static_cast<int64_t>(nx_) * ny_; }
  void SampleField(const DataContainXD_c<float>& field, const SliceCellRange& cells, float* out) override;

private:
  // The values at the samples: each the weighted sum of four grid values.
  void Carry(const float* values, int64_t valueCount, float* out) const;

  int32_t nx_ = 2, ny_ = 2;
  ObliquePlacement placement_;
  // The interpolation table of the grid current at construction, copied out
  // of the interpolator so that it depends on no grid data afterwards.
  std::vector<InterpEntry_c> table_;
};

// Every slice, in creation order.
const std::vector<Slice*>& SliceList();

// A grid slice for every grid of the class that is one point thick along
// exactly one axis, named "%s Slice" after the grid (" %d" from 2 on while
// that is taken).
void CreateGridSlices(DataClass* dataClass);

#endif

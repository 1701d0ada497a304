/*
 * Draws reference lines on a slice. For each chosen axis, the coordinate of every slice point
 * along that axis (in degrees for the first two axes of a spherical system) becomes a scalar
 * field, which is contoured like data. RefLineField builds that field and its range, and
 * GetOptions reports per-axis ranges, axis texts and levels. DrawAxis keeps the traced set in one
 * cache cell per axis and reuses it while the levels and z stretch are unchanged. Points outside
 * the grid bounds take the missing value and never widen a range.
 */
#include "vuvudod/fields/reflines.h"

#include "link/optionrecords.h"

#include "twClib/twsigfig.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/draw/stext.h"
#include "vuvudod/fields/contourlabel.h"
#include "vuvudod/fields/contourop.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/fields/sliceopcache.h"
#include "vuvudod/scene/coordsystem.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/point3.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Radians to degrees: for example 1.5708 becomes 90.0.
constexpr double kDegreesPerRadian = 360.0 / 6.283185307179586;

// The grid of a scheme id, or null (no grid: nothing is drawn).
DataGrid* GridOf(int32_t schemeId) {
  for (DataGrid* grid : DataGridList())
    if (grid->GetId() == schemeId) return grid;
  return nullptr;
}

struct Bounds {
  float max[3];
  float min[3];
};

Bounds GridBoundsOf(const DataClass& dataClass) {
  Bounds b;
  dataClass.GetGridBounds(&b.max[0], &b.min[0], &b.max[1], &b.min[1], &b.max[2], &b.min[2]);
  return b;
}

// An axis text cut to 256 characters, so its field keeps the NUL.
std::string AxisText(const twString& text) {
  const char* s = text;
  std::string t = s ? s : "";
  if (t.size() > reflinereply::kAxisTextSize - 1) t.resize(reflinereply::kAxisTextSize - 1);
  return t;
}

// The axes a slice shows before any choice: none for "choose".
void EnabledAxes(int32_t sliceAxis, int32_t enabled[3]) {
  if (sliceAxis == 0 || sliceAxis == 1) {
    enabled[0] = 0, enabled[1] = 0, enabled[2] = 1;
  } else if (sliceAxis == 2) {
    enabled[0] = 1, enabled[1] = 1, enabled[2] = 0;
  } else {
    // Any other axis value enables all three axes.
    enabled[0] = enabled[1] = enabled[2] = 1;
  }
}

} // namespace

CoordSystemZeroError_c::CoordSystemZeroError_c(const char* file, int line)
    : AppMsgError_c(file, line, 10, 11) {
  SetMsg(MsgStr(AppCatalogue(), 11));
}

RefLineRange RefLineField(const float* locations, int32_t count, int axis, const DataClass& dataClass,
                          std::vector<float>& values) {
  // A count of zero or less gives an empty vector, and the loop below does not run.
  values.assign(count > 0 ? static_cast<std::size_t>(count) : 0, 0.0f);
  const CoordinateSystem* cs = GetCurrentCoordinateSystem();
  // This throws before any point is read, so the caller's values are zeros at that point.
  if (!cs) throw CoordSystemZeroError_c(__FILE__, __LINE__);
  const Bounds bounds = GridBoundsOf(dataClass);
  // Only axes 0 and 1 of a spherical system are angles; axis 2 keeps its units.
  const bool degrees = axis != 2 && CurrentCoordinateSystemKind() == CoordinateSystem::kSpherical;
  const float missing = GetMissingValue();
  RefLineRange range;
  for (int32_t i = 0; i < count; ++i) {
    const float* p = locations + 3 * static_cast<std::size_t>(i);
    bool inside = true;
    // A NaN coordinate fails these comparisons, so the point counts as outside.
    for (int a = 0; a < 3; ++a) inside = inside && p[a] <= bounds.max[a] && p[a] >= bounds.min[a];
    if (!inside) {
      values[static_cast<std::size_t>(i)] = missing;
      continue;
    }
    float d[3];
    cs->FromNormalizedF(p[0], p[1], p[2], d[0], d[1], d[2]);
    float v = d[axis];
    if (degrees) v = static_cast<float>(v * kDegreesPerRadian);
    values[static_cast<std::size_t>(i)] = v;
    // Only inside points widen the range, so a slice wholly outside the grid returns the range as
    // it was constructed.
    if (v > range.max) range.max = v;
    if (v < range.min) range.min = v;
  }
  return range;
}

PlotRefLines::PlotRefLines(Slice* owner) : PlotOperator("Plot RefLines", owner), slice_(owner) {
  SetType(kTypeCode);
  SetVariableKind(kNone);
  for (ContourOptions& o : options_.axis) o = {FLT_MAX, FLT_MAX, FLT_MAX};
}

PlotRefLines::~PlotRefLines() = default;

void PlotRefLines::SetOptions(const uint32_t* words) {
  using namespace reflineopt;
  OptionRecord_c record(kRefLineOptionTable);
  record.DecodeWords(words);
  // Each axis takes three consecutive fields (high, low, interval), so axis a's fields lie 3*a
  // entries after the x ones; for example, the y high is at XHigh + 3.
  for (int a = 0; a < 3; ++a)
    options_.axis[a] = {record.F(XHigh + 3 * a), record.F(XLow + 3 * a), record.F(XInterval + 3 * a)};
}

void PlotRefLines::GetOptions(uint8_t* record) {
  RefLineRange ranges[3];
  // With no grid for the slice's scheme, the ranges stay as constructed, but the texts, flags and
  // levels are still written.
  if (DataGrid* grid = GridOf(slice_->GetSchemeId())) {
    const int32_t position = slice_->IndexOfScheme(grid->GetId());
    const int32_t count = slice_->GetNX(*grid) * slice_->GetNY(*grid);
    ScopedHold<ObjectLocations> locations(*slice_, position, -1);
    if (locations.Get()) {
      const DataClass& dataClass = FindDataClass(slice_->GetDataClassId());
      std::vector<float> values;
      // The same values vector is reassigned by each call; only the ranges are kept.
      for (int a = 0; a < 3; ++a) ranges[a] = RefLineField(locations.Get(), count, a, dataClass, values);
    }
  }
  int32_t enabled[3];
  EnabledAxes(slice_->GetAxis(), enabled);
  bool stored = false;
  // Once any axis holds stored levels, none are computed below, so the reply carries the stored
  // options unchanged.
  for (const ContourOptions& o : options_.axis) stored = stored || !AutomaticLevels(o);
  const CoordinateSystem* cs = GetCurrentCoordinateSystem();
  OptionRecord_c reply(kRefLineReplyTable);
  OptionRecord_c options(kRefLineOptionTable);
  for (int a = 0; a < 3; ++a) {
    reply.SetF(reflinereply::XMax + a, ranges[a].max);
    reply.SetF(reflinereply::XMin + a, ranges[a].min);
    if (cs)
      reply.SetText(reflinereply::XText + a, AxisText(a == 0   ? cs->GetXAxisText()
                                                      : a == 1 ? cs->GetYAxisText()
                                                               : cs->GetZAxisText()));
    reply.Set(reflinereply::XEnabled + a, enabled[a]);
    ContourOptions o = options_.axis[a];
    // An axis without a point inside the grid has no levels to choose: it
    // stays automatic.
    if (!stored && !ranges[a].Empty())
      ComputeContourLevels(ranges[a].max, ranges[a].min, o, kAutomaticLevels);
    options.SetF(reflineopt::XHigh + 3 * a, o.high);
    options.SetF(reflineopt::XLow + 3 * a, o.low);
    options.SetF(reflineopt::XInterval + 3 * a, o.interval);
  }
  reply.Encode(record);
  // The options block follows the reply in the same record, at kRefLineReplyOptionsAt.
  options.Encode(record + kRefLineReplyOptionsAt);
}

std::vector<int> PlotRefLines::ChooseAxes(DataGrid& grid) {
  const int32_t nx = slice_->GetNX(grid), ny = slice_->GetNY(grid);
  // Without a second row and column there is no point (1, 1) to compare against.
  if (nx < 2 || ny < 2) return {};
  const Bounds bounds = GridBoundsOf(FindDataClass(slice_->GetDataClassId()));
  float f[3] = {0.0f, 0.0f, 0.0f};
  {
    ScopedHold<ObjectLocations> locations(*slice_, slice_->IndexOfScheme(grid.GetId()), -1);
    if (!locations.Get()) return {};
    const float* p0 = locations.Get() + 3 * static_cast<std::size_t>(slice_->PointIndex(grid, 0, 0));
    const float* p1 = locations.Get() + 3 * static_cast<std::size_t>(slice_->PointIndex(grid, 1, 1));
    for (int a = 0; a < 3; ++a) {
      const float extent = std::fabs(bounds.max[a] - bounds.min[a]);
      // A grid without extent along an axis gives no change along it.
      f[a] = extent > 0.0f && std::isfinite(extent) ? std::fabs(p0[a] - p1[a]) / extent : 0.0f;
    }
  }
  // The axis with the smallest change is the one the slice lies across, and the other two get
  // lines. For example, f = {0.1, 0.2, 0.0} fails both tests and returns {0, 1}; all zeros returns
  // {1, 2}.
  if (!(f[0] > f[1]) && !(f[0] > f[2])) return {1, 2};
  if (!(f[1] > f[0]) && !(f[1] > f[2])) return {0, 2};
  return {0, 1};
}

std::vector<int> PlotRefLines::AxesToDraw(DataGrid& grid) {
  // A slice across x or y gets only z lines, and one across z gets x and y lines; any other axis
  // value is decided from the geometry.
  switch (slice_->GetAxis()) {
  case 0:
  case 1:
    return {2};
  case 2:
    return {0, 1};
  default:
    return ChooseAxes(grid);
  }
}

void PlotRefLines::Plot(int32_t schemeId, const twString&) {
  DataGrid* grid = GridOf(schemeId);
  if (!grid) return;
  for (int axis : AxesToDraw(*grid)) DrawAxis(*grid, axis);
}

void PlotRefLines::DrawAxis(DataGrid& grid, int axis) {
  if (axis < 0 || axis > 2) return;
  SigHold_c hold;
  const int32_t position = slice_->IndexOfScheme(grid.GetId());
  const float zStretch = Vuvu.zStretch;
  ContourOptions levels = options_.axis[axis];
  // Each axis has its own cell in the cache.
  Array_Ref cell(&cache_, axis, 0);

  {
    ScopedHold<DataSpaceLocked> lock(kLockTag, cell.GetText());
    const ContourLevels_c* r = static_cast<const ContourLevels_c*>(lock.Get());
    // Labels are placed in stretched space, so a change of z stretch also forces a new trace.
    // Returning inside the block releases the lock.
    if (r && SameLevels(r->levels, levels) && r->zStretch == zStretch) {
      DrawContourSet(r->set, *slice_);
      return;
    }
  }

  const int32_t ni = slice_->GetNX(grid), nj = slice_->GetNY(grid);
  DataSpaceFill fill(*cell.GetCell());
  // The cell's space and the fresh entry are attached before tracing. Commit is reached only after
  // every field is set, so the early returns below leave the cell uncommitted.
  TakeCellSpace(fill, kSpaceTag, &FreeContourCache);
  void* block = MemAllocate(sizeof(ContourLevels_c), "reflines", __LINE__);
  ContourLevels_c* fresh = new (block) ContourLevels_c();
  fill.Attach(fresh);
  RefLineRange range;
  {
    ScopedHold<ObjectLocations> locations(*slice_, position, -1);
    if (!locations.Get() || ni <= 0 || nj <= 0) return;
    std::vector<float> values;
    range = RefLineField(locations.Get(), ni * nj, axis, FindDataClass(slice_->GetDataClassId()), values);
    // No point of the slice inside the grid: no lines for this axis.
    if (range.Empty()) return;
    // Levels are computed from this axis's own range only when the options hold none.
    if (AutomaticLevels(levels)) ComputeContourLevels(range.max, range.min, levels, kAutomaticLevels);
    ContourGrid field;
    field.ni = ni;
    field.nj = nj;
    field.locations = locations.Get();
    field.values = values.data();
    field.zStretch = zStretch;
    ++computeCount_;
    // Labels are placed on every computation, also while animating.
    TraceLabelledContours(field, levels, 2, fresh->set);
  }
  // A scalar of -1 marks that the set comes from no scalar of the scheme.
  fresh->scalar = -1;
  fresh->labelMode = 2;
  fresh->min = range.min;
  fresh->max = range.max;
  fresh->zStretch = zStretch;
  fresh->levels = levels;
  fill.Commit();

  // The fresh set is drawn through a new lock, the same path a cache hit takes.
  ScopedHold<DataSpaceLocked> lock(kLockTag, fill.Id());
  if (const ContourLevels_c* r = static_cast<const ContourLevels_c*>(lock.Get()))
    DrawContourSet(r->set, *slice_);
}

PlotOperator* MakePlotRefLines(Slice& slice) { return new PlotRefLines(&slice); }

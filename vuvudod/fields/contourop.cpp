/*
 * Drives the contour operator of a slice. Plot resolves the levels, either stored for the variable
 * or computed from the slice's scalar range. It then goes through DrawThroughCache, which redraws
 * a cached ContourLevels_c whose key fields all match. Otherwise it traces a fresh set while
 * holding the slice's locations and values, and writes the key fields once tracing returns.
 * TraceLabelledContours ties the tracer to label placement, and DrawContourSet draws labels first
 * and lines after. SetOptions, GetOptions and ReadContourOptions move levels between option
 * records and the per-variable map through the kContourMembers offsets.
 */
#include "vuvudod/fields/contourop.h"

#include "link/optionrecords.h"

#include "imaging/palette.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/draw/qglscopes.h"
#include "vuvudod/draw/stext.h"
#include "vuvudod/fields/contourlabel.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/fields/sliceopcache.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/symbols/optionmembers.h"

#include "twClib/twsigfig.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Used both as the lock tag and as the data-space tag of the cache cell.
constexpr int32_t kContourTag = 2;
// Levels chosen when none are set.
constexpr int kAutomaticLevels = 20;
// The line stipple pattern for levels below 0 drawn over a field. It is set once per draw and
// enabled per level.
constexpr unsigned kNegativeStipple = 0xF0F0;

// Copies the float's bits, so comparisons tell 0 from -0, and the FLT_MAX sentinels compare
// exactly.
uint32_t FloatBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Maps the three option ids to their ContourOptions fields. Reading and writing both use it.
constexpr OptionMember kContourMembers[] = {
    {contouropt::High, offsetof(ContourOptions, high)},
    {contouropt::Low, offsetof(ContourOptions, low)},
    {contouropt::Interval, offsetof(ContourOptions, interval)},
};

// Whether the lines take the colours of a field under them (6/7).
bool OverField(const Slice& slice) {
  return (slice.FieldShown && !slice.FieldDistorted) || ColorIndexSwapped();
}

} // namespace

// Only all three at FLT_MAX counts as unset; any other mix is taken as given levels.
bool AutomaticLevels(const ContourOptions& o) {
  return o.high == FLT_MAX && o.low == FLT_MAX && o.interval == FLT_MAX;
}

// Because the comparison is on bits, a change from 0 to -0 forces a retrace, and identical NaN
// bits match.
bool SameLevels(const ContourOptions& a, const ContourOptions& b) {
  return FloatBits(a.high) == FloatBits(b.high) && FloatBits(a.low) == FloatBits(b.low) &&
         FloatBits(a.interval) == FloatBits(b.interval);
}

void TraceLabelledContours(const ContourGrid& field, const ContourOptions& levels, int labelMode,
                           ContourSet& set) {
  // Filled only in label mode 2. In other modes it stays empty, and PlaceContourLabels places
  // nothing.
  std::vector<int32_t> cellCounts;
  DoContours(field, levels, set, labelMode == 2 ? &cellCounts : nullptr);
  PlaceContourLabels(
      field, labelMode, cellCounts, GlobalSigFig(),
      [&](const char* text) {
        // The size is set inside the callback so that each width is measured at the size
        // DrawContourSet draws the labels.
        STSetSize(set.labelScale * 0.25f);
        return STStringWidth(text);
      },
      set);
}

ContourLevels_c::ContourLevels_c()
    : min(FLT_MIN), max(FLT_MAX), zStretch(FLT_MIN), levels{FLT_MAX, FLT_MAX, FLT_MAX} {}

// The record was placement-constructed in MemAllocate memory, so its destructor runs explicitly
// before MemFree. A null block is ignored.
void FreeContourCache(void* block) {
  ContourLevels_c* record = static_cast<ContourLevels_c*>(block);
  if (!record) return;
  record->~ContourLevels_c();
  MemFree(record);
}

ContourOptions ReadContourOptions(const uint32_t* words) {
  return ReadOptionWords<ContourOptions>(kContourOptionTable, kContourMembers, words);
}

void DrawContourSet(const ContourSet& set, const Slice& slice) {
  STFontSet(0);
  // The font and stipple pattern are set even when the set has no levels.
  QGLLineStipple(1, kNegativeStipple);
  if (set.levels.empty()) return;

  float origin[3] = {0.0f, 0.0f, 0.0f};
  float normal[3] = {set.normal[0], set.normal[1], set.normal[2]};
  // Compares the normal's tip with the origin after the current transform. When the transformed z
  // decreases, the slice faces away: labels are turned by pi about y, and lines are offset along
  // -normal so they stay on the viewer's side.
  QGLTransformPoint(origin, 1);
  QGLTransformPoint(normal, 1);
  const bool facing = normal[2] - origin[2] >= 0.0f;
  const float flip = facing ? 0.0f : static_cast<float>(M_PI);
  const float offset = facing ? 1.0f : -1.0f;

  const bool overField = OverField(slice);
  STSetBoxDepth(1.5f);
  STSetDepth(2.0f);
  STSetSize(set.labelScale * 0.25f);
  STSetCentered(1);
  STSetGlyphBox(1);
  STSetColor(overField ? 6 : 8);

  // Restores the saved GL state when the function returns.
  QGLStateSave_c unscaled;
  for (const ContourLevel& level : set.levels) {
    for (const ContourLabel& label : level.labels) {
      // Each label's transform is rebuilt from scratch: the back-facing flip, then the in-plane
      // direction, tilt and azimuth that Place measured.
      STResetTransform();
      STRotate(flip, 'y');
      STRotate(label.inPlane, 'z');
      STRotate(label.tilt, 'x');
      STRotate(label.azimuth, 'z');
      STSetPosition(label.position[0], label.position[1], label.position[2]);
      STPrintf("%s", level.text);
    }
  }

  // One scratch buffer, sized for the longest line, is reused for every offset line.
  int32_t longest = 0;
  for (const ContourLevel& level : set.levels)
    for (const ContourLine& line : level.lines) longest = std::max(longest, line.pointCount);
  if (longest <= 0) return;
  std::vector<float> scratch(3 * static_cast<std::size_t>(longest));
  for (const ContourLevel& level : set.levels) {
    const bool negative = level.value < 0.0f;
    if (overField) {
      QGLSetColor(negative ? 7 : 6);
      if (negative) QGLEnableLineStipple(1);
    } else {
      QGLSetColor(negative ? 9 : 8);
    }
    for (const ContourLine& line : level.lines) {
      const std::size_t n = 3 * static_cast<std::size_t>(line.pointCount);
      // A line whose arrays are shorter than its point count is skipped rather than read past its
      // end.
      if (line.points.size() < n || line.normals.size() < n) continue;
      // Each point moves one unit along its normal, by the sign of offset.
      for (std::size_t c = 0; c < n; ++c) scratch[c] = line.points[c] + offset * line.normals[c];
      QGLPolyline(reinterpret_cast<const float(*)[3]>(scratch.data()), line.pointCount);
    }
    // Stipple is switched off after each negative level so the next positive level draws solid.
    if (overField && negative) QGLEnableLineStipple(0);
  }
}

// PlotContours.

PlotContours::PlotContours(Slice* owner) : PlotOperator("Plot Contours", owner), slice_(owner) {
  SetType(kTypeCode);
  SetVariableKind(kScalar);
}

PlotContours::~PlotContours() = default;

bool PlotContours::FindOptions(const std::string& variable, ContourOptions* options) const {
  auto it = options_.find(variable);
  if (it == options_.end()) return false;
  *options = it->second;
  return true;
}

// With no variable name the record is ignored. Unset levels are computed at once from the current
// range and stored in their place.
void PlotContours::SetOptions(const uint32_t* words) {
  const std::string variable = TextOf(GetVariableName());
  if (variable.empty()) return;
  ContourOptions o = ReadContourOptions(words);
  if (AutomaticLevels(o)) {
    float max = 0.0f, min = 0.0f;
    slice_->GetScalarRange(GetVariableName(), &max, &min);
    ComputeContourLevels(max, min, o, kAutomaticLevels);
  }
  options_[variable] = o;
}

// The reply carries the variable's range, then the levels at kContourReplyOptionsAt. Levels
// computed here for a variable with none stored are not kept.
void PlotContours::GetOptions(uint8_t* record) {
  const std::string variable = TextOf(GetVariableName());
  if (variable.empty()) return;
  float max = 0.0f, min = 0.0f;
  slice_->GetScalarRange(GetVariableName(), &max, &min);
  ContourOptions o;
  if (!FindOptions(variable, &o)) ComputeContourLevels(max, min, o, kAutomaticLevels);
  OptionRecord_c reply(kContourReplyTable);
  reply.SetF(contourreply::Max, max);
  reply.SetF(contourreply::Min, min);
  reply.Encode(record);
  WriteOptionBytes(o, kContourOptionTable, kContourMembers, record + kContourReplyOptionsAt);
}

void PlotContours::Plot(int32_t schemeId, const twString& variable) {
  SliceScalarPass pass;
  if (!FindSliceScalarPass(*slice_, schemeId, variable, pass)) return;
  DataGrid& grid = *pass.grid;
  const int32_t scalar = pass.scalar;
  // The cache cell is keyed by scheme position, scalar and frame time.
  Array_Ref cell(&cache_, pass.position, scalar, &pass.time);

  // Starts with the unset sentinel; FindOptions leaves it untouched when nothing is stored.
  ContourOptions levels{FLT_MAX, FLT_MAX, FLT_MAX};
  float max = 0.0f, min = 0.0f;
  slice_->GetScalarRange(variable, &max, &min);
  FindOptions(TextOf(variable), &levels);
  if (AutomaticLevels(levels)) ComputeContourLevels(max, min, levels, kAutomaticLevels);
  // Labels are placed only in display mode 2.
  const int32_t labelMode = Vuvu.displayMode == 2 ? 2 : 0;
  const int32_t figures = GlobalSigFig().GetNumFigures();
  const float zStretch = Vuvu.zStretch;
  const double updateTime = grid.GetUpdateTime(scalar);

  DrawThroughCache<ContourLevels_c>(
      cell, kContourTag, kContourTag, &FreeContourCache, "contourop",
      [&](const ContourLevels_c& r) {
        // Any differing key field forces a retrace. figures is included because the label texts
        // depend on it.
        return r.scalar == scalar && r.min == min && r.max == max && r.labelMode == labelMode &&
               r.zStretch == zStretch && r.figures == figures && SameLevels(r.levels, levels) &&
               r.updateTime == updateTime;
      },
      [&](ContourLevels_c& fresh) {
        // The remaining key fields are written only after TraceLabelledContours returns.
        fresh.figures = figures;
        {
          // The holds sit in an inner scope, so they are released before the record is committed
          // and drawn.
          ScopedHold<ObjectLocations> locations(*slice_, pass.position, -1);
          ScopedHold<ObjectValues> values(*slice_, pass.position, scalar);
          ContourGrid field;
          field.ni = slice_->GetNX(grid);
          field.nj = slice_->GetNY(grid);
          field.locations = locations.Get();
          field.values = values.Get();
          field.zStretch = zStretch;
          // Counts every tracing this operator makes.
          ++computeCount_;
          TraceLabelledContours(field, levels, labelMode, fresh.set);
        }
        fresh.scalar = scalar;
        fresh.min = min;
        fresh.max = max;
        fresh.labelMode = labelMode;
        fresh.zStretch = zStretch;
        fresh.levels = levels;
        fresh.updateTime = updateTime;
        return true;
      },
      [this](const ContourLevels_c& r) { DrawContourSet(r.set, *slice_); });
}

PlotOperator* MakePlotContours(Slice& slice) { return new PlotContours(&slice); }

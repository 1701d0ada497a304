// The reference-lines operator of a slice, "Plot RefLines" (type code 10):
// labelled lines of constant data coordinate across the slice, traced by the
// contour machinery over a field of one coordinate of the slice's points
// and drawn like contours. A vertical slice (axis 0 or 1) shows lines of
// constant height; a horizontal slice (axis 2) lines of constant x and y
// (longitude and latitude, in degrees, in a spherical coordinate system);
// any other slice the two coordinates that change most along its first
// cell.
//
// Levels come from the options, three {high, low, interval} records for x,
// y and z; an axis whose three floats are all FLT_MAX is automatic (five
// levels over its range, recomputed at every drawing). Explicit levels are
// cached per axis in a purgeable data space and reused while they and the z
// stretch stay the same. Points outside the data class's grid bounds carry
// no line; an axis with no point inside them draws nothing.
//
// Every lock the pass takes (the cache space, the slice's locations) is a
// scoped guard, so an interrupt between two levels leaves nothing locked and
// no half-traced set committed.
#ifndef VUVUDOD_FIELDS_REFLINES_H
#define VUVUDOD_FIELDS_REFLINES_H

#include "twClib/array.h"
#include "twClib/twerror.h"
#include "vuvudod/fields/contour.h"
#include "vuvudod/scene/operator.h"

#include <cstdint>
#include <vector>

class DataClass;
class DataGrid;
class Slice;

// Code 11, "Current coordinate system is zero" (message window and log).
class CoordSystemZeroError_c : public AppMsgError_c {
public:
  CoordSystemZeroError_c(const char* file, int line);
};

// The option record: x, y, z, each {high, low, interval}.
struct RefLineOptions {
  ContourOptions axis[3];
};
constexpr int kRefLineOptionBytes = 36;

// Layout of the reply record (offsets in the 843 bytes).
namespace reflinereply {
constexpr int kMax = 0;       // 3 x float32
constexpr int kMin = 12;      // 3 x float32
constexpr int kAxisText = 24; // 3 x char[257]
constexpr int kAxisTextSize = 257;
constexpr int kEnabled = 795; // 3 x int32
constexpr int kOptions = 807; // 3 x {high, low, interval}
} // namespace reflinereply

// The range of one coordinate over a slice's points.
struct RefLineRange {
  float max = -3.40282347e38f;
  float min = 3.40282347e38f;
  bool Empty() const { return !(max >= min); }
};

// One coordinate (axis 0..2) of every point in data units (degrees for x
// and y in a spherical system), the missing value for points outside the
// class's grid bounds. values gets count entries. Code 11 without a
// coordinate system.
RefLineRange RefLineField(const float* locations, int32_t count, int axis, const DataClass& dataClass,
                          std::vector<float>& values);

class PlotRefLines : public PlotOperator {
public:
  static constexpr int32_t kTypeCode = 10;
  // Lock and allocation tags of the cache spaces.
  static constexpr int32_t kLockTag = 7;
  static constexpr int32_t kSpaceTag = 2;
  // Levels per axis when they are chosen.
  static constexpr int kAutomaticLevels = 5;

  explicit PlotRefLines(Slice* owner);
  ~PlotRefLines() override;

  void Plot(int32_t schemeId, const twString& variable) override;
  void Pick(int32_t, const twString&) override {}
  // All 36 bytes, as sent.
  void SetOptions(const uint32_t* words) override;
  void GetOptions(uint8_t* record) override;

  const RefLineOptions& Options() const { return options_; }
  // The axes Plot draws for the slice (one or two of 0..2, in order).
  std::vector<int> AxesToDraw(DataGrid& grid);
  // Lines of one axis on the slice for a grid (other axes do nothing).
  void DrawAxis(DataGrid& grid, int axis);
  // Tracings made by this operator (tests and measurements).
  int ComputeCount() const { return computeCount_; }

private:
  std::vector<int> ChooseAxes(DataGrid& grid);

  Slice* slice_;
  Array cache_;
  RefLineOptions options_;
  int computeCount_ = 0;
};

PlotOperator* MakePlotRefLines(Slice& slice);

#endif

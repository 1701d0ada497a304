// The contours operator of a slice, "Plot Contours" (type code 2): contour
// lines with level labels of the operator's scalar. The levels come from the
// options riri3Z sets per variable, or are chosen from the slice's range of
// the variable. Each traced set is cached in a purgeable data space keyed by
// {scheme position, scalar, frame time} and reused while its eight key
// fields (scalar, range, label mode, z stretch, significant figures, levels
// bit for bit, update time) still hold; labels are placed only while the
// animation is stopped.
//
// Every lock the pass takes (the cache space, the slice's locations and
// values) is a scoped guard: an interrupt between two levels unwinds the
// tracing with nothing locked, and the half-traced set is discarded, never
// committed.
#ifndef VUVUDOD_FIELDS_CONTOUROP_H
#define VUVUDOD_FIELDS_CONTOUROP_H

#include "twClib/array.h"
#include "vuvudod/fields/contour.h"
#include "vuvudod/scene/operator.h"

#include <cstdint>
#include <map>
#include <string>

class Slice;

// The record cached in each data space.
struct ContourLevels_c {
  int32_t scalar = -1;
  int32_t labelMode = -1;
  float min;
  float max;
  ContourSet set;
  float zStretch;
  int32_t figures = 0;
  ContourOptions levels;
  double updateTime = -1.0;
  // The template values: min and z stretch FLT_MIN, max and the levels
  // FLT_MAX.
  ContourLevels_c();
};
// The purge callback: the set with its lines and labels, then the record.
void FreeContourCache(void* record);

// Draws a traced set on its slice: labels in stroke font 0, then the lines,
// offset one unit along their normals towards the viewer. Colours 6 (7 and
// dashed for levels below 0) over an undistorted coloured field or with the
// text colours swapped, else 8 (9 below 0).
void DrawContourSet(const ContourSet& set, const Slice& slice);

// The option record: three little-endian floats high, low, interval.
ContourOptions ReadContourOptions(const uint32_t* words);

// Traces the levels on the field into `set` and places the set's labels in
// the label mode (2, one per cell, needs the cells' counts the tracing
// leaves), their widths those of stroke font 0 at the set's label scale.
void TraceLabelledContours(const ContourGrid& field, const ContourOptions& levels, int labelMode,
                           ContourSet& set);

// Whether the levels are to be chosen (all three FLT_MAX).
bool AutomaticLevels(const ContourOptions& o);
// Whether two sets of levels are the same bit for bit (a cached set is
// reused only then).
bool SameLevels(const ContourOptions& a, const ContourOptions& b);

class PlotContours : public PlotOperator {
public:
  static constexpr int32_t kTypeCode = 2;
  explicit PlotContours(Slice* owner);
  ~PlotContours() override;

  void Plot(int32_t schemeId, const twString& variable) override;
  void Pick(int32_t, const twString&) override {}
  void SetOptions(const uint32_t* words) override;
  void GetOptions(uint8_t* record) override;

  // The levels stored for a variable (false when none are).
  bool FindOptions(const std::string& variable, ContourOptions* options) const;
  // Tracings made by this operator (tests and measurements).
  int ComputeCount() const { return computeCount_; }

private:
  Slice* slice_;
  Array cache_;
  std::map<std::string, ContourOptions> options_;
  int computeCount_ = 0;
};

PlotOperator* MakePlotContours(Slice& slice);

#endif

// Scales: data value to palette index (and back) for every coloured
// representation, through one shared colour block, the scale colour block.
//
// By default a scale spreads the block linearly between a bottom and a top
// data value. riri3Z's scale editor can pin up to 50 data values of a
// variable to the 50 rows of its table (a named scale list); values between
// pinned rows are interpolated. Representations build a Scale for one
// computation or drawing, and store ScaleGeneration and ListChangeCount with
// the colours they cache, recolouring when either moves.
//
// Rows and fractions: row 0 is fraction 0.0, row r (1..49) is (r + 1) / 50.
// A fraction stored as float32 can lie a hair above its exact value, so the
// fraction-to-index step takes a small allowance off before rounding up and
// keeps the index inside the block: every row then lands on its own index.
#ifndef VUVUDOD_SYMBOLS_SCALE_H
#define VUVUDOD_SYMBOLS_SCALE_H

#include "link/messagerecord.h"
#include "twClib/twerror.h"
#include "vuvudod/draw/colorblock.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

constexpr int kScaleRows = 50;
// MSG_GET_SCALE's name, MSG_SET_SCALE's name and table, BACK_SCALE's name.
constexpr int kScaleNameWidth = 64;
constexpr int kScaleTableBytes = kScaleRows * 8;
constexpr int kBackScaleNameWidth = 256;

// Code 89: a list walked without finding a lower neighbour.
class EmptyScaleError_c : public AppMsgError_c {
public:
  EmptyScaleError_c(const char* file, int line);
};

struct ScalePoint {
  float value;
  float fraction;
};

// One row of the scale table that goes over the link.
struct ScaleTableRow {
  float value = 0.0f;
  int32_t set = 0;
};
using ScaleTable = ScaleTableRow[kScaleRows];

float ScaleRowToFraction(int row);
int ScaleFractionToRow(float fraction);

class ScaleList {
public:
  void Clear();
  void Insert(float value, int row);
  // Sets the row of every point to {value, 1}; other rows are left as given.
  void FillTable(ScaleTable& table) const;
  int32_t ChangeCount() const { return changeCount_; }
  const std::list<ScalePoint>& Points() const { return points_; }

private:
  int32_t changeCount_ = 0;
  std::list<ScalePoint> points_; // ascending values
};
using ScaleListRef = std::shared_ptr<ScaleList>;

// The process-wide table of scale lists by variable name (lists are never
// removed). Find gives an empty reference for an unknown name.
ScaleListRef ScaleListFind(const std::string& name);
ScaleListRef ScaleListMake(const std::string& name);

class Scale {
public:
  Scale(ScaleListRef list, float top, float bottom, int colorTop, int colorBottom);
  ~Scale() = default;
  Scale(const Scale&) = delete;
  Scale& operator=(const Scale&) = delete;

  void SetValueRange(float top, float bottom);
  int DataToColor(float value) const;
  void DataToRGB(float value, int* red, int* green, int* blue) const;
  float ColorToData(int index) const;
  // Fraction of the block a value maps to (before the index step).
  double DataToFraction(float value) const;
  int32_t ListChangeCount() const { return list_ ? list_->ChangeCount() : -1; }

  void ResetSegments();
  // The next value interval from the bottom up; 0 when there is none.
  int NextSegment(float* hi, float* lo);

  static int CurrentColorTop;
  static int CurrentColorBottom;

private:
  bool HasPoints() const { return list_ && !list_->Points().empty(); }
  double LinearFraction(float value) const;

  ScaleListRef list_;
  bool started_ = false;
  std::list<ScalePoint>::const_iterator cursor_;
  float lastValue_;
  int finished_ = 0;
  float top_;
  float bottom_;
};

// The shared colour block: a rainbow from blue (first index, lowest values)
// to red (last index), or the colours riri3Z's editor set, stretched over
// whatever range the colormap manager gives it.
class ScaleColorBlock : public ColorBlock {
public:
  ScaleColorBlock();
  void Fill() override;
  void DefaultRainbow();

  // The index of a fraction (0 the first index, 1 the last) and back.
  static int FractionToColor(double fraction, int first, int last);
  static double ColorToFraction(int index, int first, int last);
  int FractionToColor(double fraction) const {
    return FractionToColor(fraction, GetFirstIndex(), GetLastIndex());
  }
  double ColorToFraction(int index) const { return ColorToFraction(index, GetFirstIndex(), GetLastIndex()); }
};

// The block, or null before it exists (nothing is made).
ScaleColorBlock* ScaleColorBlockIfAny();
// Make the block when it does not exist yet; a failure is reported.
void EnsureScaleColorBlock();
// Last and first index of the block (made first when needed); 0 when it
// cannot be made.
int ScaleColorTop();
int ScaleColorBottom();
// Grows by one at every fill of the block.
int32_t ScaleGeneration();
// [0] first index, [1..12] steps, [13] last index.
constexpr int kScaleColorSteps = 14;
const int32_t* ScaleColorSteps();

// Puts the handlers of MSG_GET_SCALE and MSG_SET_SCALE into the dispatch
// table and EnsureScaleColorBlock into the scene table.
void InstallScales();
// What those records do: MSG_GET_SCALE's name answers BACK_SCALE;
// MSG_SET_SCALE's name and table define the list.
void SendScaleList(const MessageRecord& getScale);
void DefineScaleList(const MessageRecord& setScale);
// The table BACK_SCALE carries for a name: every row unset, then the rows of
// the name's list.
void FillScaleTable(const std::string& name, ScaleTable& table);

// Deletes the block, empties the table and zeroes the counters (tests).
void ResetScalesForTest();

#endif

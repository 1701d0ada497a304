/*
 * Keeps one process-wide state: the scale colour block, made on first need, the named scale lists,
 * and the colour step indices with a generation count. A scale list holds value points ordered by
 * value, each at the fraction of its table row. Scale maps a data value to a fraction, piecewise
 * linear over the points or linear from bottom to top without them, then maps the fraction to an
 * index of the block and back. It also walks the value intervals between points. Filling the block
 * republishes its bounds and steps; the get and set scale records read and replace lists by name.
 */
#include "vuvudod/symbols/scale.h"

#include "imaging/palette.h"
#include "link/msgcatalog.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/dispatch.h"
#include "vuvudod/core/scene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

// Below a scale colour block of at least 50 indices no other size is asked.
constexpr int kScalePreferred = 256;
constexpr int kScaleMinimum = 50;
constexpr int kScaleControlId = -2;
// What the fraction-to-index step takes off before rounding up: more than
// the float32 error of any row fraction times the block size, far less than
// one index.
constexpr double kFractionAllowance = 1e-4;

// The steps of the slice outlines, particle types and symbols, in 179ths of
// the block.
constexpr int kStepTable[12] = {20, 28, 37, 44, 51, 58, 89, 99, 109, 134, 156, 171};

// Scales hold references to the same list objects that lists maps to, so a redefined list changes
// under them in place.
struct ScaleState {
  std::unique_ptr<ScaleColorBlock> block;
  std::map<std::string, ScaleListRef> lists;
  int32_t generation = 0;
  int32_t steps[kScaleColorSteps] = {};
};

ScaleState& State() {
  static ScaleState state;
  return state;
}

// Makes the block when there is none; false (after reporting when asked)
// when the colormap manager has no room for it.
bool MakeBlock(bool report) {
  ScaleState& s = State();
  // On a failed registration nothing is stored, so the next call tries again.
  if (s.block) return true;
  std::unique_ptr<ScaleColorBlock> block(new ScaleColorBlock());
  try {
    block->Register();
  } catch (twError& e) {
    if (report) e.Report();
    return false;
  }
  s.block = std::move(block);
  return true;
}

} // namespace

EmptyScaleError_c::EmptyScaleError_c(const char* file, int line) : AppMsgError_c(file, line, 10, 89) {
  SetMsg(MsgStr(AppCatalogue(), 89));
}

float ScaleRowToFraction(int row) {
  // Row 0 and anything below it map to 0; a row r above it maps to (r + 1) / kScaleRows, so the
  // last row is 1 and row 1 is 2 / kScaleRows.
  if (row <= 0) return 0.0f;
  return static_cast<float>(row + 1) / static_cast<float>(kScaleRows);
}

int ScaleFractionToRow(float fraction) {
  if (fraction == 0.0f) return 0;
  // This inverts ScaleRowToFraction: for f = (r + 1) / kScaleRows the product is r + 1 up to float
  // error, so subtracting 0.5 and taking the ceiling gives r + 1 again, and subtracting 1 gives r.
  double r = std::ceil(static_cast<double>(kScaleRows) * fraction - 0.5) - 1.0;
  // Fractions come from rows; anything else is kept inside the table.
  if (!(r >= 0.0)) return 0;
  if (r > kScaleRows - 1) return kScaleRows - 1;
  return static_cast<int>(r);
}

// ScaleList.

void ScaleList::Clear() {
  points_.clear();
  ++changeCount_;
}

void ScaleList::Insert(float value, int row) {
  const float fraction = ScaleRowToFraction(row);
  ++changeCount_;
  // A point with the same fraction takes the new value in place. Otherwise the point goes before
  // the first point of larger value, so equal values keep their insertion order. Every call counts
  // as a change.
  for (auto it = points_.begin(); it != points_.end(); ++it) {
    if (it->fraction == fraction) {
      it->value = value;
      return;
    }
    if (it->value > value) {
      points_.insert(it, ScalePoint{value, fraction});
      return;
    }
  }
  points_.push_back(ScalePoint{value, fraction});
}

void ScaleList::FillTable(ScaleTable& table) const {
  for (const ScalePoint& p : points_) {
    // Each point marks the row its fraction maps back to; rows without a point keep what the
    // caller put there.
    ScaleTableRow& row = table[ScaleFractionToRow(p.fraction)];
    row.value = p.value;
    row.set = 1;
  }
}

ScaleListRef ScaleListFind(const std::string& name) {
  auto it = State().lists.find(name);
  return it == State().lists.end() ? ScaleListRef() : it->second;
}

ScaleListRef ScaleListMake(const std::string& name) {
  // operator[] adds an empty entry for a new name, which then gets a fresh list; an existing list
  // comes back unchanged.
  ScaleListRef& ref = State().lists[name];
  if (!ref) ref = std::make_shared<ScaleList>();
  return ref;
}

// Scale.

int Scale::CurrentColorTop = 0;
int Scale::CurrentColorBottom = 0;

Scale::Scale(ScaleListRef list, float top, float bottom, int colorTop, int colorBottom)
    : list_(std::move(list)), lastValue_(-FLT_MAX), top_(top), bottom_(bottom) {
  // These statics are shared by all scales: the last construction or block fill sets them.
  CurrentColorTop = colorTop;
  CurrentColorBottom = colorBottom;
}

void Scale::SetValueRange(float top, float bottom) {
  top_ = top;
  bottom_ = bottom;
}

double Scale::LinearFraction(float x) const {
  // The result is clamped to [0, 1], and a zero span counts as 1. Example: bottom 0, top 10 and x
  // 2.5 give 0.25.
  if (x < bottom_) return 0.0;
  if (x > top_) return 1.0;
  double d = static_cast<double>(top_) - bottom_;
  if (d == 0.0) d = 1.0;
  return (static_cast<double>(x) - bottom_) / d;
}

double Scale::DataToFraction(float x) const {
  if (!HasPoints()) return LinearFraction(x);
  const std::list<ScalePoint>& points = list_->Points();
  const ScalePoint pseudo{bottom_, 0.0f};
  const ScalePoint* lower = nullptr;
  // When the first point lies above bottom, (bottom, 0) is the lower anchor and values at or below
  // bottom give 0. Otherwise a value below the first point takes that point's fraction.
  if (points.front().value > bottom_) {
    if (x <= bottom_) return 0.0;
    lower = &pseudo;
  }
  auto interpolate = [&](const ScalePoint& upper) -> double {
    if (!lower) return upper.fraction;
    double d = static_cast<double>(upper.value) - lower->value;
    if (d == 0.0) d = 1.0;
    return lower->fraction + (static_cast<double>(x) - lower->value) * (upper.fraction - lower->fraction) / d;
  };
  // Example: with points (10, 0.5) and (20, 1) and bottom 0, x 5 gives 0.25, x 15 gives 0.75 and x
  // 20 gives exactly 1.
  for (const ScalePoint& p : points) {
    if (p.value == x) return p.fraction;
    if (p.value > x) return interpolate(p);
    if (p.value < x) lower = &p;
  }
  // A value that compares with nothing (not finite) finds no lower point.
  if (!lower) throw EmptyScaleError_c("scale", __LINE__);
  // Past the last point the curve runs on to (top, 1); at or above top it is 1.
  if (top_ > x) return interpolate(ScalePoint{top_, 1.0f});
  return 1.0;
}

int Scale::DataToColor(float x) const {
  ScaleColorBlock* block = ScaleColorBlockIfAny();
  if (!block) return 0;
  return block->FractionToColor(DataToFraction(x));
}

void Scale::DataToRGB(float x, int* red, int* green, int* blue) const {
  int index = DataToColor(x);
  index = std::min(std::max(index, 0), kPaletteSize - 1);
  const PaletteEntry_c& e = PaletteBuffer()[index];
  *red = e.red;
  *green = e.green;
  *blue = e.blue;
}

float Scale::ColorToData(int index) const {
  ScaleColorBlock* block = ScaleColorBlockIfAny();
  if (!block) return 0.0f;
  // Fractions are float32 like the points', so an index of a row's place
  // finds that row's point exactly.
  const double f = static_cast<float>(block->ColorToFraction(index));
  const double top = top_, bottom = bottom_;
  // Without points the inverse is linear: fraction 0.25 with bottom 0 and top 10 gives 2.5.
  if (!HasPoints()) return static_cast<float>(bottom + f * (top - bottom));
  struct Node {
    double value, fraction;
  };
  auto interpolate = [&](const Node& upper, const Node* lower) -> double {
    if (!lower) return upper.value;
    double d = upper.fraction - lower->fraction;
    if (d == 0.0) d = 1.0;
    return lower->value + (f - lower->fraction) * (upper.value - lower->value) / d;
  };
  Node lowerNode{bottom, 0.0};
  const Node* lower = nullptr;
  const std::list<ScalePoint>& points = list_->Points();
  // This mirrors DataToFraction with fractions and values swapped, including the (bottom, 0)
  // anchor.
  if (points.front().value > bottom_) {
    if (f <= 0.0) return bottom_;
    lower = &lowerNode;
  }
  for (const ScalePoint& p : points) {
    const Node node{p.value, p.fraction};
    if (node.fraction == f) return p.value;
    if (node.fraction > f) return static_cast<float>(interpolate(node, lower));
    if (node.fraction < f) {
      lowerNode = node;
      lower = &lowerNode;
    }
  }
  if (!lower) throw EmptyScaleError_c("scale", __LINE__);
  // A last point above top is returned as it stands rather than interpolated downward.
  if (lower->value > top) return static_cast<float>(lower->value);
  if (f < 1.0) return static_cast<float>(interpolate(Node{top, 1.0}, lower));
  return top_;
}

// Call this before a walk: it clears the end flag and makes the next NextSegment restart at the
// first point.
void Scale::ResetSegments() {
  lastValue_ = -FLT_MAX;
  finished_ = 0;
  started_ = false;
}

// Each call gives the next (hi, lo) interval and returns 1, or returns 0 when the walk is over.
// Example: bottom 0, top 30, and points 10 at 0.5 and 20 at 0.75 give (10, 0), (20, 10) and (30,
// 20), then 0. Without a list, or with an empty one, the whole range comes once.
int Scale::NextSegment(float* hi, float* lo) {
  if (finished_) return 0;
  if (!list_) {
    if (lastValue_ != -FLT_MAX) return 0;
    *hi = top_;
    *lo = bottom_;
    lastValue_ = top_;
    return 1;
  }
  const std::list<ScalePoint>& points = list_->Points();
  if (!started_) {
    cursor_ = points.begin();
    started_ = true;
  }
  if (cursor_ == points.end()) {
    if (lastValue_ == -FLT_MAX) {
      *hi = top_;
      *lo = bottom_;
      lastValue_ = top_;
      return 1;
    }
    if (lastValue_ >= top_) return 0;
    *hi = top_;
    *lo = lastValue_;
    lastValue_ = top_;
    return 1;
  }
  const ScalePoint* point = &*cursor_++;
  if (lastValue_ == -FLT_MAX) {
    // A first point at fraction 0, or below bottom, starts the first interval itself and the
    // second point ends it; a single such point runs to top and ends the walk.
    if (point->fraction != 0.0f && point->value >= bottom_) {
      *hi = point->value;
      *lo = bottom_;
    } else {
      *lo = point->value;
      if (cursor_ == points.end()) {
        *hi = std::max(*lo, top_);
        finished_ = 1;
        lastValue_ = *hi;
        return 1;
      }
      point = &*cursor_++;
      *hi = point->value;
    }
  } else {
    *hi = point->value;
    *lo = lastValue_;
  }
  lastValue_ = *hi;
  // A point at fraction 1 is the top of the last interval; no tail up to top follows it.
  if (point->fraction == 1.0f) finished_ = 1;
  return 1;
}

// ScaleColorBlock.

ScaleColorBlock::ScaleColorBlock() : ColorBlock(kScalePreferred, kScaleMinimum, kScaleControlId) {
  // One spare index below the first keeps the first colour.
  guard_ = 1;
}

int ScaleColorBlock::FractionToColor(double f, int first, int last) {
  if (f == 0.0) return first;
  // A value that is not finite gives no fraction: it takes the first index.
  if (!std::isfinite(f)) return first;
  const double n = static_cast<double>(last) - first + 1;
  // Example: first 10 and last 19 (n 10) with f 0.3 give ceil(3 - 0.0001) - 1 = 2, so index 12.
  // The allowance keeps an f one float error above 0.3 from rounding up to 13.
  double index = first + std::ceil(f * n - kFractionAllowance) - 1.0;
  index = std::min(std::max(index, static_cast<double>(first)), static_cast<double>(last));
  return static_cast<int>(index);
}

double ScaleColorBlock::ColorToFraction(int index, int first, int last) {
  if (index == first) return 0.0;
  const int n = last - first + 1;
  if (n == 0) return 0.0;
  // This inverts FractionToColor: index 12 of 10..19 gives 3 / 10 = 0.3, which maps back to 12.
  return static_cast<double>(index - first + 1) / n;
}

void ScaleColorBlock::Fill() {
  // The flag chooses interpolated colours over the default rainbow.
  if (GetFlag()) {
    Interpolate();
  } else {
    DefaultRainbow();
  }
  const int first = GetFirstIndex(), last = GetLastIndex();
  Scale::CurrentColorTop = last;
  Scale::CurrentColorBottom = first;
  ScaleState& s = State();
  ++s.generation;
  const int n = last - first + 1;
  s.steps[0] = first;
  // The steps are integer fractions from the table: with first 0 and last 255, step 1 is 255 * 20
  // / 179 = 28 and the last step is 255.
  for (int k = 0; k < 12; ++k) s.steps[k + 1] = first + (n - 1) * kStepTable[k] / 179;
  s.steps[13] = first + n - 1;
}

void ScaleColorBlock::DefaultRainbow() {
  const int n = GetNumColors();
  if (n <= 0) return;
  // The rainbow becomes the block's own colour list (one entry per index, as
  // an edit from riri3Z is read back into it) and its colours in one change,
  // so that riri3Z sees one palette, the rainbow.
  std::vector<int32_t> red(n), green(n), blue(n);
  // One row per quarter: share of the unfilled entries, start and direction
  // of each component (+1 rising, -1 falling by the step, 0 constant).
  struct Quarter {
    int divisor;
    int start[3];
    int dir[3];
  };
  static const Quarter quarters[4] = {
      {4, {25, 25, 255}, {0, 1, 0}},   // blue to cyan
      {3, {25, 255, 255}, {0, 0, -1}}, // cyan to green
      {2, {25, 255, 25}, {1, 0, 0}},   // green to yellow
      {1, {255, 255, 25}, {0, -1, 0}}, // yellow to red
  };
  int i = 0;
  for (const Quarter& q : quarters) {
    // Each quarter takes its share of what is left and the last takes all of it, so every index is
    // filled; n 10 gives 2, 2, 3 and 3 entries. The step 231 / c keeps each rising or falling
    // component within 25..255.
    const int c = (n - i) / q.divisor;
    const int step = c > 0 ? 231 / c : 0;
    for (int k = 0; k < c; ++k, ++i) {
      red[i] = q.start[0] + q.dir[0] * k * step;
      green[i] = q.start[1] + q.dir[1] * k * step;
      blue[i] = q.start[2] + q.dir[2] * k * step;
    }
  }
  TakeColours(std::move(red), std::move(green), std::move(blue));
}

ScaleColorBlock* ScaleColorBlockIfAny() { return State().block.get(); }

void EnsureScaleColorBlock() { MakeBlock(true); }

int ScaleColorTop() { return MakeBlock(false) ? State().block->GetLastIndex() : 0; }

int ScaleColorBottom() { return MakeBlock(false) ? State().block->GetFirstIndex() : 0; }

int32_t ScaleGeneration() { return State().generation; }

const int32_t* ScaleColorSteps() { return State().steps; }

void FillScaleTable(const std::string& name, ScaleTable& table) {
  // Every row is cleared first, so an unknown name sends an empty table.
  for (ScaleTableRow& row : table) row = ScaleTableRow();
  if (ScaleListRef list = ScaleListFind(name)) list->FillTable(table);
}

void SendScaleList(const MessageRecord& getScale) {
  static const MsgField<std::string> nameOf(MSG_GET_SCALE, "scale name");
  const std::string name = nameOf(getScale);
  ScaleTable table;
  FillScaleTable(name, table);
  static_assert(kScaleRows == kScaleEntries, "the link carries the whole table");
  ScaleEntry entries[kScaleEntries];
  for (int r = 0; r < kScaleRows; ++r) entries[r] = {table[r].value, table[r].set};
  const std::string bytes = EncodeScaleTable(entries);
  // The two constants riri3Z does not read: 12.0 at 256, 120.0 at 260.
  SndBackMsg(BACK_SCALE, name, 120.0, 12.0, LinkBytes{bytes.data(), bytes.size()});
}

void DefineScaleList(const MessageRecord& setScale) {
  static const MsgField<std::string> nameOf(MSG_SET_SCALE, "scale name");
  static const MsgField<const uint8_t*> tableOf(MSG_SET_SCALE, "scale table");
  const std::string name = nameOf(setScale);
  ScaleListRef list = ScaleListFind(name);
  // An existing list is cleared and refilled in place, so scales that hold it see the new points;
  // rows marked 1 go in by row order.
  if (list)
    list->Clear();
  else
    list = ScaleListMake(name);
  ScaleEntry entries[kScaleEntries];
  DecodeScaleTable(setScale, tableOf.Offset(), entries);
  for (int r = 0; r < kScaleRows; ++r) {
    if (entries[r].set == 1) list->Insert(entries[r].value, r);
  }
}

namespace {

// Getting a scale asks for nothing afterwards; setting one asks for a redraw.
int GetScaleRecord(const MessageRecord& r) {
  SendScaleList(r);
  return kThenNothing;
}

int SetScaleRecord(const MessageRecord& r) {
  DefineScaleList(r);
  return kThenRedraw;
}

} // namespace

void InstallScales() {
  InstallRecordHandler(MSG_GET_SCALE, &GetScaleRecord);
  InstallRecordHandler(MSG_SET_SCALE, &SetScaleRecord);
  SceneTable().ensureScaleColorBlock = &EnsureScaleColorBlock;
}

void ResetScalesForTest() {
  ScaleState& s = State();
  s.block.reset();
  s.lists.clear();
  s.generation = 0;
  std::fill(std::begin(s.steps), std::end(s.steps), 0);
  Scale::CurrentColorTop = 0;
  Scale::CurrentColorBottom = 0;
}

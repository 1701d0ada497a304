/*
 * Chooses contour levels from a data range and traces each level over a grid of cells by marching
 * squares. ComputeContourLevels and NiceContourStep pick a rounded interval, and PlanContourLevels
 * turns any high, low and interval into a level count. DoContours allocates the levels, builds one
 * ContourTracer and runs it once per level. The tracer classifies every cell against the level,
 * follows lines from cell to cell through shared sides, consuming each segment as it is emitted,
 * then stores points and per-point normals. Its case array must be all zero between levels, and
 * missing values are NaN in its own copy of the data.
 */
#include "vuvudod/fields/contour.h"

#include "twClib/twerror.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

// ---------------------------------------------------------------------------
// Level choice

double NiceContourStep(double step, int e) {
  // The ratio is rescaled until it lies within [-10, 10]; with e from floor(log10|step|) it
  // already lies in [1, 10).
  double power = std::pow(10.0, e);
  double r = step / power;
  while (r > 10 || r < -10) {
    power *= 10;
    r *= 0.1;
  }
  // The magnitude snaps to 0, 1, 2, 2.5, 5 or 10: step 0.37 with e = -1 gives r = 3.7, m = 2.5 and
  // a step of 0.25.
  const double a = std::fabs(r);
  double m;
  if (a < 0.5)
    m = 0;
  else if (a < 1.5)
    m = 1;
  else if (a < 2.25)
    m = 2;
  else if (a < 3.75)
    m = 2.5;
  else if (a < 7.5)
    m = 5;
  else
    m = 10;
  if (step < 0) m = -m;
  return m * power;
}

void ComputeContourLevels(float max, float min, ContourOptions& out, int n) {
  const double hi = max, lo = min;
  // n at or below zero gives a zero step; an infinite or NaN range gives a non-finite one.
  const double step = n > 0 ? (hi - lo) / n : 0.0;
  if (!std::isfinite(step)) {
    // No usable range: a zero interval, which traces nothing.
    out = {0.0f, 0.0f, 0.0f};
    return;
  }
  // A zero step (max equal to min) keeps exponent 0 and ends in a zero interval, for which
  // PlanContourLevels plans no level.
  const int e = step == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(step))));
  const double middle = (hi + lo) * 0.5;
  const double q = std::pow(10.0, e + 1);
  // The middle is rounded to a multiple of 10^(e+1), with halves going down.
  const double centre = std::ceil(middle / q - 0.5) * q;
  const double nice = NiceContourStep(step, e);
  // Worked: max 10, min 0, n 20 gives step 0.5, e -1, centre 5, nice 0.5, low 0 and high 10, and
  // neither loop below runs.
  double low = centre - nice * n * 0.5;
  double high = centre + nice * n * 0.5;
  // Each end grows by at most ten steps to reach data the centred span misses.
  for (int k = 0; k < 10 && lo < low - nice; ++k) low -= nice;
  for (int k = 0; k < 10 && hi > high + nice; ++k) high += nice;
  out.high = static_cast<float>(high);
  out.low = static_cast<float>(low);
  out.interval = static_cast<float>(nice);
}

ContourLevelPlan PlanContourLevels(const ContourOptions& options) {
  ContourLevelPlan plan;
  double high = options.high, low = options.low, interval = options.interval;
  // Non-finite options, a zero span or a zero interval give count 0 with no message.
  if (!std::isfinite(high) || !std::isfinite(low) || !std::isfinite(interval)) return plan;
  if (high - low == 0 || interval == 0) return plan;
  // A reversed range and a negative interval are normalised rather than refused.
  if (high < low) std::swap(high, low);
  interval = std::fabs(interval);
  // A range that is a whole number of intervals often divides to a hair
  // below that number in float data; the top level belongs to the range.
  double q = (high - low) / interval;
  const double nearest = std::nearbyint(q);
  if (std::fabs(q - nearest) <= 1e-4 * std::fabs(q)) q = nearest;
  // Worked: high 10, low 0, interval 0.5 gives q 20 and 21 levels 0, 0.5, ..., 10; q 19.99999
  // snaps to 20 first, where trunc alone would lose the level at 10.
  const double asked = std::trunc(q) + 1;
  plan.low = low;
  plan.interval = interval;
  if (asked > kMaxContourLevels) {
    msgprintf(0, 0, "%s: DoContours: %.0f contour levels asked, only the lowest %d are traced\n",
              AppProgramName(), asked, kMaxContourLevels);
    // Only the count is cut and low is kept, so the lowest levels remain.
    plan.count = kMaxContourLevels;
  } else {
    plan.count = static_cast<int>(asked);
  }
  return plan;
}

// ---------------------------------------------------------------------------
// Tracing

namespace {

// mask has bit s - 1 set for each side s the segment touches; first and second are those two
// sides.
struct CaseSegment {
  uint16_t mask;
  int32_t first;
  int32_t second;
};
// The case number's bits are the corners at or above the level; each case has zero to two
// segments.
struct ContourCase {
  int32_t number;
  int32_t segmentCount;
  CaseSegment segment[2];
};

// Bit 0 P0, bit 1 P1, bit 2 P2, bit 3 P3: the corner is finite and at or
// above the level.
constexpr ContourCase kContourCases[16] = {
    {0, 0, {{0, 0, 0}, {0, 0, 0}}},      {1, 1, {{0x9, 1, 4}, {0, 0, 0}}},
    {2, 1, {{0x3, 1, 2}, {0, 0, 0}}},    {3, 1, {{0xA, 2, 4}, {0, 0, 0}}},
    {4, 1, {{0x6, 2, 3}, {0, 0, 0}}},    {5, 2, {{0x9, 1, 4}, {0x6, 2, 3}}},
    {6, 1, {{0x5, 1, 3}, {0, 0, 0}}},    {7, 1, {{0xC, 3, 4}, {0, 0, 0}}},
    {8, 1, {{0xC, 3, 4}, {0, 0, 0}}},    {9, 1, {{0x5, 1, 3}, {0, 0, 0}}},
    {10, 2, {{0xC, 3, 4}, {0x3, 1, 2}}}, {11, 1, {{0x6, 2, 3}, {0, 0, 0}}},
    {12, 1, {{0xA, 2, 4}, {0, 0, 0}}},   {13, 1, {{0x3, 1, 2}, {0, 0, 0}}},
    {14, 1, {{0x9, 1, 4}, {0, 0, 0}}},   {15, 0, {{0, 0, 0}, {0, 0, 0}}},
};

// The case left after segment k of a two-segment cell was traced.
constexpr int8_t kConsumed[16][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {4, 1},
                                     {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {2, 7},   {-1, -1},
                                     {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};

// The sides touching each corner when it is missing.
constexpr uint8_t kMissingSides[4] = {0x9, 0x3, 0x6, 0xC};

// The side a neighbour shares with this cell: 1 pairs with 3 and 2 with 4; index 0 is unused,
// since side 0 means none.
constexpr int kOpposite[5] = {0, 3, 4, 1, 2};

// The live segments of a case under a missing-side mask.
struct LiveSegments {
  uint8_t count;
  uint8_t index[2];
};
// Built at compile time: for each case and each mask of sides touched by missing corners, the
// segments whose mask avoids it. Case 1 keeps its segment when only P2 is missing (0x9 & 0x6 is 0)
// and loses it when P1 is missing (0x9 & 0x3 is 1).
struct LiveTable {
  LiveSegments row[16][16];
  constexpr LiveTable() : row() {
    for (int c = 0; c < 16; ++c)
      for (int m = 0; m < 16; ++m) {
        LiveSegments l{0, {0, 0}};
        for (int k = 0; k < kContourCases[c].segmentCount; ++k)
          if ((kContourCases[c].segment[k].mask & m) == 0) l.index[l.count++] = static_cast<uint8_t>(k);
        row[c][m] = l;
      }
  }
};
constexpr LiveTable kLive;

struct MemFreeDeleter {
  void operator()(void* p) const { MemFree(p); }
};
// Scratch storage from the memory manager, returned with MemFree when the owner goes; a zero count
// still asks for one element, and the line number tags the request.
template <class T> class WorkArray {
public:
  explicit WorkArray(std::size_t n, int line)
      : block_(static_cast<T*>(MemAllocate(std::max<std::size_t>(n, 1) * sizeof(T), "contour", line))) {}
  T* get() const { return block_.get(); }
  T& operator[](std::size_t k) const { return block_.get()[k]; }

private:
  std::unique_ptr<T, MemFreeDeleter> block_;
};

// One line in progress, with 3 floats per point and i, j, 0 per cell crossed; the slots are reused
// from level to level.
struct TraceLine {
  std::vector<float> points;
  std::vector<int32_t> cells;
};

// A zero or non-finite length gives the zero vector instead of a division by it.
void Normalise(float v[3]) {
  const double len = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
  if (len > 0 && std::isfinite(len)) {
    for (int k = 0; k < 3; ++k) v[k] = static_cast<float>(v[k] / len);
  } else {
    v[0] = v[1] = v[2] = 0;
  }
}

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

class ContourTracer {
public:
  // The per-cell missing mask is built only when some value is missing, so Missing reads 0 on
  // complete grids; the cell counts are zeroed once here and summed over all levels.
  ContourTracer(const ContourGrid& g, std::vector<int32_t>* counts)
      : ni_(g.ni), nj_(g.nj), nci_(g.ni - 1), ncj_(g.nj - 1), loc_(g.locations), zs_(g.zStretch),
        values_(static_cast<std::size_t>(g.ni) * g.nj, __LINE__),
        cases_(static_cast<std::size_t>(nci_) * ncj_, __LINE__), counts_(counts) {
    const std::size_t points = static_cast<std::size_t>(ni_) * nj_;
    bool anyMissing = false;
    for (std::size_t p = 0; p < points; ++p) {
      const float v = g.values[p];
      // NaN compares below every level, so a missing corner counts as below.
      if (std::isfinite(v)) {
        values_[p] = v;
      } else {
        values_[p] = NAN;
        anyMissing = true;
      }
    }
    const std::size_t cells = static_cast<std::size_t>(nci_) * ncj_;
    // Classify writes only live cells, so every other cell must read case 0 from the start.
    std::memset(cases_.get(), 0, cells);
    if (anyMissing) {
      missing_.assign(cells, 0);
      for (int32_t j = 0; j < ncj_; ++j)
        for (int32_t i = 0; i < nci_; ++i) {
          const int32_t corner[4] = {Pt(i, j), Pt(i + 1, j), Pt(i + 1, j + 1), Pt(i, j + 1)};
          uint8_t m = 0;
          for (int c = 0; c < 4; ++c)
            if (std::isnan(values_[corner[c]])) m |= kMissingSides[c];
          missing_[Cell(i, j)] = m;
        }
    }
    if (counts_) counts_->assign(cells, 0);
    aboveRows_[0].resize(ni_);
    aboveRows_[1].resize(ni_);
    rowCases_.resize(nci_);
  }

  // Classify must fill the cases before any Search, and the final reset of the live cells restores
  // the all-zero state the next level relies on.
  void Level(float level, ContourLevel& out) {
    level_ = level;
    lineCount_ = 0;
    Classify();
    // Border cells first, then every cell in row order.
    for (int32_t i = 0; i < nci_; ++i) {
      Search(i, 0);
      Search(i, ncj_ - 1);
    }
    for (int32_t j = 0; j < ncj_; ++j) {
      Search(0, j);
      Search(nci_ - 1, j);
    }
    // Cells already consumed by a line from the border read case 0 and are skipped.
    for (int32_t c : live_) Search(c % nci_, c / nci_);
    for (int32_t c : live_) cases_[c] = 0;
    Store(out);
  }

private:
  int32_t Pt(int32_t i, int32_t j) const { return j * ni_ + i; }
  int32_t Cell(int32_t i, int32_t j) const { return j * nci_ + i; }
  uint8_t Missing(int32_t cell) const { return missing_.empty() ? 0 : missing_[cell]; }
  // Indexes the table by the cell's current case and missing mask; a consumed or unclassified cell
  // has case 0 and no segment.
  const LiveSegments& Live(int32_t cell) const { return kLive.row[cases_[cell]][Missing(cell)]; }

  void Point(int32_t p, float out[3]) const {
    out[0] = loc_[3 * static_cast<std::size_t>(p)];
    out[1] = loc_[3 * static_cast<std::size_t>(p) + 1];
    out[2] = loc_[3 * static_cast<std::size_t>(p) + 2] * zs_;
  }

  // Indices outside the grid are clamped to its edge, so the 4 x 4 stencil also works on border
  // cells.
  float V(int32_t i, int32_t j) const {
    i = std::min(std::max(i, 0), ni_ - 1);
    j = std::min(std::max(j, 0), nj_ - 1);
    return values_[Pt(i, j)];
  }

  // Saddles are decided by the curvature over the 4 x 4 points around the
  // cell; a missing value among them leaves the case as it is.
  int Saddle(int32_t i, int32_t j, int c) const {
    const float a = V(i - 1, j - 1), b = V(i + 2, j + 2), e = V(i, j), f = V(i + 1, j + 1);
    const float g = V(i + 2, j - 1), h = V(i - 1, j + 2), k = V(i + 1, j), l = V(i, j + 1);
    for (float x : {a, b, e, f, g, h, k, l})
      if (std::isnan(x)) return c;
    // d1 is outer minus inner points along the P0-P2 diagonal, d2 the same along P1-P3; neither
    // depends on the level.
    const float d1 = a + b - e - f;
    const float d2 = g + h - k - l;
    // Case 10 keeps the same four crossed sides but pairs them the other way, joining the two
    // above corners through the cell instead of cutting each off; the 10-to-5 turn is the reverse.
    if (c == 5 && d1 > 0 && d2 < 0) return 10;
    if (c == 10 && d1 < 0 && d2 > 0) return 5;
    return c;
  }

  void Classify() {
    live_.clear();
    const float level = level_;
    uint8_t* lower = aboveRows_[0].data();
    uint8_t* upper = aboveRows_[1].data();
    const float* v = values_.get();
    // Two rows of above flags are kept and swapped, so each row of points is compared with the
    // level once.
    for (int32_t i = 0; i < ni_; ++i) lower[i] = v[i] >= level;
    for (int32_t j = 0; j < ncj_; ++j) {
      const float* row = v + static_cast<std::size_t>(j + 1) * ni_;
      for (int32_t i = 0; i < ni_; ++i) upper[i] = row[i] >= level;
      uint8_t* rc = rowCases_.data();
      for (int32_t i = 0; i < nci_; ++i)
        rc[i] = static_cast<uint8_t>(lower[i] | (lower[i + 1] << 1) | (upper[i + 1] << 2) | (upper[i] << 3));
      for (int32_t i = 0; i < nci_; ++i) {
        int c = rc[i];
        if (c == 0 || c == 15) continue;
        if (c == 5 || c == 10) c = Saddle(i, j, c);
        const int32_t cell = Cell(i, j);
        const LiveSegments& l = kLive.row[c][Missing(cell)];
        // A cell whose every segment touches a missing corner stays out of the live list and keeps
        // case 0.
        if (l.count == 0) continue;
        cases_[cell] = static_cast<uint8_t>(c);
        live_.push_back(cell);
        if (counts_) (*counts_)[cell] += l.count;
      }
      std::swap(lower, upper);
    }
  }

  // The live segment of the cell joining two sides (either order), or -1.
  int Joining(int32_t cell, int s1, int s2) const {
    const LiveSegments& l = Live(cell);
    const ContourCase& row = kContourCases[cases_[cell]];
    for (int k = 0; k < l.count; ++k) {
      const CaseSegment& seg = row.segment[l.index[k]];
      if ((seg.first == s1 && seg.second == s2) || (seg.first == s2 && seg.second == s1)) return l.index[k];
    }
    return -1;
  }

  // The other side of the cell's first live segment containing side, or 0.
  int OtherSide(int32_t cell, int side) const {
    const LiveSegments& l = Live(cell);
    const ContourCase& row = kContourCases[cases_[cell]];
    for (int k = 0; k < l.count; ++k) {
      const CaseSegment& seg = row.segment[l.index[k]];
      if (seg.first == side) return seg.second;
      if (seg.second == side) return seg.first;
    }
    return 0;
  }

  // A cell with one live segment is cleared; a two-segment cell drops, through kConsumed by the
  // segment's index in its case, to the case of the other one: case 5 after segment 0 becomes case
  // 4.
  void Consume(int32_t cell, int segment) {
    const LiveSegments& l = Live(cell);
    if (l.count < 2) {
      cases_[cell] = 0;
    } else {
      cases_[cell] = static_cast<uint8_t>(kConsumed[cases_[cell]][segment]);
    }
  }

  // Side 1 steps to j - 1, side 2 to i + 1, side 3 to j + 1 and side 4 to i - 1; the result is
  // false once the step leaves the cells.
  bool Neighbour(int32_t i, int32_t j, int side, int32_t* ni, int32_t* nj) const {
    static constexpr int di[5] = {0, 0, 1, 0, -1};
    static constexpr int dj[5] = {0, -1, 0, 1, 0};
    *ni = i + di[side];
    *nj = j + dj[side];
    return *ni >= 0 && *ni < nci_ && *nj >= 0 && *nj < ncj_;
  }

  // The entry and exit pairs of both segments are fixed before tracing; a segment already consumed
  // by the first trace is skipped when Joining finds nothing.
  void Search(int32_t i, int32_t j) {
    const int32_t cell = Cell(i, j);
    const LiveSegments l = Live(cell);
    if (l.count == 0) return;
    const ContourCase& row = kContourCases[cases_[cell]];
    int entry[2], exit[2];
    for (int k = 0; k < l.count; ++k) {
      entry[k] = row.segment[l.index[k]].second;
      exit[k] = row.segment[l.index[k]].first;
      const bool interior = i > 0 && i < nci_ - 1 && j > 0 && j < ncj_ - 1;
      if (!interior) {
        // The border side becomes the entry.
        if (i == 0) {
          if (exit[k] == 4) std::swap(entry[k], exit[k]);
        } else if (i == nci_ - 1) {
          if (exit[k] == 2) std::swap(entry[k], exit[k]);
        }
        if (j == 0) {
          if (exit[k] == 1) std::swap(entry[k], exit[k]);
        } else if (j == ncj_ - 1) {
          if (exit[k] == 3) std::swap(entry[k], exit[k]);
        }
      } else {
        // Inside the grid, if nothing continues across the exit side the line starts from that
        // dead end, so an open line is traced from one end rather than from its middle.
        int32_t a, b;
        Neighbour(i, j, exit[k], &a, &b);
        if (OtherSide(Cell(a, b), kOpposite[exit[k]]) == 0) std::swap(entry[k], exit[k]);
      }
    }
    for (int k = 0; k < l.count; ++k) {
      int segment = Joining(cell, entry[k], exit[k]);
      if (segment < 0) continue;
      int32_t ci = i, cj = j;
      int in = entry[k], out = exit[k];
      bool newLine = true;
      // The trace stops at the grid's edge or where the next cell has no live segment on the
      // entered side; a closed loop stops on re-entering its consumed start cell, whose remaining
      // segment cannot share a side with the consumed one.
      for (;;) {
        GenLine(ci, cj, in, out, newLine);
        newLine = false;
        Consume(Cell(ci, cj), segment);
        int32_t a, b;
        if (!Neighbour(ci, cj, out, &a, &b)) break;
        ci = a;
        cj = b;
        in = kOpposite[out];
        const int32_t next = Cell(ci, cj);
        out = OtherSide(next, in);
        if (out == 0) break;
        segment = Joining(next, in, out);
      }
    }
  }

  // The crossing of the level on a side of a cell, always interpolated from
  // the same end of the edge, so that the two cells of an edge share it bit
  // for bit.
  void Crossing(int32_t i, int32_t j, int side, float out[3]) const {
    int32_t a, b;
    switch (side) {
    case 1:
      a = Pt(i, j), b = Pt(i + 1, j);
      break;
    case 2:
      a = Pt(i + 1, j), b = Pt(i + 1, j + 1);
      break;
    case 3:
      a = Pt(i, j + 1), b = Pt(i + 1, j + 1);
      break;
    default:
      a = Pt(i, j), b = Pt(i, j + 1);
      break;
    }
    float pa[3], pb[3];
    Point(a, pa);
    Point(b, pb);
    const float va = values_[a], vb = values_[b];
    // Sides run P0-P1, P1-P2, P3-P2 and P0-P3, and t is measured from the first corner: va 1, vb 3
    // and level 2 give t 0.5; equal end values give t 0, the point at that corner.
    const float t = vb == va ? 0.0f : std::fabs((level_ - va) / (vb - va));
    for (int k = 0; k < 3; ++k) out[k] = pa[k] + t * (pb[k] - pa[k]);
  }

  // A new line takes the next reused slot and opens with its entry crossing; each cell then adds
  // its exit crossing and its i, j, 0 triple.
  void GenLine(int32_t i, int32_t j, int entry, int exit, bool newLine) {
    if (newLine) {
      if (lineCount_ == static_cast<int>(lines_.size())) lines_.emplace_back();
      TraceLine& fresh = lines_[lineCount_++];
      fresh.points.clear();
      fresh.cells.clear();
    }
    TraceLine& line = lines_[lineCount_ - 1];
    line.cells.push_back(i);
    line.cells.push_back(j);
    line.cells.push_back(0);
    float p[3];
    if (newLine) {
      Crossing(i, j, entry, p);
      line.points.insert(line.points.end(), p, p + 3);
    }
    Crossing(i, j, exit, p);
    line.points.insert(line.points.end(), p, p + 3);
  }

  // The cross product of P0-P1 and P0-P3 with stretched z, normalised; a degenerate cell gives
  // zero.
  void CellNormal(int32_t i, int32_t j, float n[3]) const {
    float p0[3], p1[3], p3[3];
    Point(Pt(i, j), p0);
    Point(Pt(i + 1, j), p1);
    Point(Pt(i, j + 1), p3);
    const float u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float v[3] = {p3[0] - p0[0], p3[1] - p0[1], p3[2] - p0[2]};
    Cross(u, v, n);
    Normalise(n);
  }

  void Store(ContourLevel& out) {
    out.lines.resize(lineCount_);
    std::vector<float> cellNormals;
    for (int n = 0; n < lineCount_; ++n) {
      const TraceLine& t = lines_[n];
      ContourLine& line = out.lines[n];
      line.points = t.points;
      line.cells = t.cells;
      const int32_t points = static_cast<int32_t>(t.points.size() / 3);
      const int32_t cells = static_cast<int32_t>(t.cells.size() / 3);
      line.pointCount = points;
      cellNormals.resize(3 * static_cast<std::size_t>(cells));
      for (int32_t c = 0; c < cells; ++c) CellNormal(t.cells[3 * c], t.cells[3 * c + 1], &cellNormals[3 * c]);
      line.normals.assign(3 * static_cast<std::size_t>(points), 0.0f);
      auto mean = [&](int32_t c1, int32_t c2, float* dst) {
        for (int k = 0; k < 3; ++k) dst[k] = cellNormals[3 * c1 + k] + cellNormals[3 * c2 + k];
        Normalise(dst);
      };
      // Inner point p lies between cells p - 1 and p and takes the normalised sum of their
      // normals.
      for (int32_t p = 1; p < points - 1 && p < cells; ++p) mean(p - 1, p, &line.normals[3 * p]);
      if (points < 2 || cells < 1) continue;
      const float* first = &t.points[0];
      const float* last = &t.points[3 * (points - 1)];
      // A loop's last exit crossing comes from the same edge and corner order as its first entry,
      // so exact equality finds it; both of its end points get the mean of the first and last
      // cells' normals.
      if (first[0] == last[0] && first[1] == last[1] && first[2] == last[2]) {
        mean(0, cells - 1, &line.normals[0]);
        std::copy(&line.normals[0], &line.normals[3], &line.normals[3 * (points - 1)]);
      } else {
        // An open line's end points take the normal of their own cell.
        std::copy(&cellNormals[0], &cellNormals[3], &line.normals[0]);
        std::copy(&cellNormals[3 * (cells - 1)], &cellNormals[3 * cells], &line.normals[3 * (points - 1)]);
      }
    }
  }

  const int32_t ni_, nj_, nci_, ncj_;
  const float* loc_;
  const float zs_;
  WorkArray<float> values_;
  WorkArray<uint8_t> cases_;
  std::vector<uint8_t> missing_;
  std::vector<int32_t>* counts_;
  std::vector<uint8_t> aboveRows_[2];
  std::vector<uint8_t> rowCases_;
  std::vector<int32_t> live_;
  std::vector<TraceLine> lines_;
  int lineCount_ = 0;
  float level_ = 0;
};

// Length of count points taken stride apart from point 0, with z stretched: stride 1 walks the
// first row, stride ni the first column.
double PolylineLength(const ContourGrid& g, int32_t count, int32_t stride) {
  double total = 0;
  for (int32_t k = 1; k < count; ++k) {
    const float* a = g.locations + 3 * static_cast<std::size_t>((k - 1) * stride);
    const float* b = g.locations + 3 * static_cast<std::size_t>(k * stride);
    const double dx = b[0] - a[0], dy = b[1] - a[1], dz = (b[2] - a[2]) * double(g.zStretch);
    total += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return total;
}

} // namespace

void DoContours(const ContourGrid& grid, const ContourOptions& levels, ContourSet& set,
                std::vector<int32_t>* cellCounts) {
  SigHold_c hold;
  const ContourLevelPlan plan = PlanContourLevels(levels);
  // With nothing to trace the set is left as it was, old levels and valid flag included.
  if (plan.count == 0) return;
  set.valid = 0;
  // Swapping with an empty vector frees the old levels' storage, not only their contents.
  decltype(set.levels)().swap(set.levels);
  if (cellCounts) cellCounts->clear();
  try {
    set.levels.resize(plan.count);
  } catch (const Memory_Alloc&) {
    msgprintf(0, 0, "%s: DoContours: Unable to allocate memory\n", AppProgramName());
    return;
  }
  // Level k is k x interval + low, computed in double before narrowing: low 0 and interval 0.5
  // give 0, 0.5, 1, and so on.
  for (int k = 0; k < plan.count; ++k) set.levels[k].value = static_cast<float>(k * plan.interval + plan.low);
  if (grid.ni >= 2 && grid.nj >= 2) {
    // Refused by the limits or by the heap: said below, in the words of the
    // work space.
    std::optional<ContourTracer> tracer;
    try {
      tracer.emplace(grid, cellCounts);
    } catch (const Memory_Alloc&) {
    } catch (const std::bad_alloc&) {}
    if (!tracer) {
      msgprintf(0, 0, "%s: DoContours: Unable to allocate work space\n", AppProgramName());
      return;
    }
    for (int k = 0; k < plan.count; ++k) {
      tracer->Level(set.levels[k].value, set.levels[k]);
      // valid is set only after the last level, so a run stopped at one of these polls leaves the
      // set invalid.
      hold.Poll();
    }
  }
  // A single row or column gets no lines but still gets a label scale and a normal.
  if (grid.ni >= 1 && grid.nj >= 1) {
    // The mean length of the first row and first column, divided by a fixed constant.
    set.labelScale = static_cast<float>(
        0.5 * (PolylineLength(grid, grid.ni, 1) + PolylineLength(grid, grid.nj, grid.ni)) / 641.413239);
    float p0[3], px[3], py[3];
    auto at = [&](int32_t p, float out[3]) {
      out[0] = grid.locations[3 * static_cast<std::size_t>(p)];
      out[1] = grid.locations[3 * static_cast<std::size_t>(p) + 1];
      out[2] = grid.locations[3 * static_cast<std::size_t>(p) + 2] * grid.zStretch;
    };
    at(0, p0);
    at(grid.ni - 1, px);
    at((grid.nj - 1) * grid.ni, py);
    const float u[3] = {px[0] - p0[0], px[1] - p0[1], px[2] - p0[2]};
    const float v[3] = {py[0] - p0[0], py[1] - p0[1], py[2] - p0[2]};
    // Point 0 to the end of the first row, crossed with point 0 to the start of the last row; a
    // single row or column gives the zero vector.
    Cross(u, v, set.normal);
    Normalise(set.normal);
  }
  set.valid = 1;
}

// Contour levels and tracing: the worked level choices and their
// properties, the level plan for awkward options, the crossing points of
// every level against contourpy's 'serial' algorithm, and the line rules
// (closed lines, missing corners, the one-cell grid, interrupts).
#include "vuvudod/fields/contour.h"

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/fields/fieldtestutil.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Grid {
  int32_t ni = 0, nj = 0;
  std::vector<float> loc, val;
  ContourGrid View(float zStretch = 1.0f) const {
    ContourGrid g;
    g.ni = ni;
    g.nj = nj;
    g.locations = loc.data();
    g.values = val.data();
    g.zStretch = zStretch;
    return g;
  }
  static Grid Make(int32_t ni, int32_t nj, const std::function<void(int, int, float*)>& place,
                   const std::function<float(float, float)>& f) {
    Grid g;
    g.ni = ni;
    g.nj = nj;
    for (int j = 0; j < nj; ++j)
      for (int i = 0; i < ni; ++i) {
        float p[3];
        place(i, j, p);
        g.loc.insert(g.loc.end(), p, p + 3);
        g.val.push_back(f(p[0], p[1]));
      }
    return g;
  }
};

// A sheared, unevenly spaced grid in the z = 0 plane.
void Sheared(int i, int j, float* p) {
  p[0] = 0.5f * i + 0.01f * i * i + 0.15f * j;
  p[1] = 0.4f * j + 0.05f * std::sin(0.3f * i);
  p[2] = 0;
}
void Unit(int i, int j, float* p) {
  p[0] = static_cast<float>(i);
  p[1] = static_cast<float>(j);
  p[2] = 0;
}

class ContourTest : public ::testing::Test {
protected:
  void SetUp() override {
    SigHold_c::DisableHolds();
    twstubs::ClearMessages();
  }
  void TearDown() override {
    SigHold_c::DisableHolds();
    SigSetPipeProbe(nullptr);
  }
};

// ---------------------------------------------------------------------------
// Level choice

TEST_F(ContourTest, WorkedLevelChoices) {
  struct Row {
    float max, min;
    int n;
    ContourOptions want;
  } rows[] = {
      {100, 0, 20, {100, 0, 5}},
      {9.7f, 0.3f, 20, {10, 0, 0.5f}},
      {5, 5, 20, {0, 0, 0}}, // step 0: nothing to trace
      {1, -1, 5, {1.25f, -1.25f, 0.5f}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.max << " " << r.min);
    ContourOptions out{};
    ComputeContourLevels(r.max, r.min, out, r.n);
    EXPECT_FLOAT_EQ(out.high, r.want.high);
    EXPECT_FLOAT_EQ(out.low, r.want.low);
    EXPECT_FLOAT_EQ(out.interval, r.want.interval);
  }
  ContourOptions out{};
  ComputeContourLevels(5, 5, out, 20);
  EXPECT_EQ(PlanContourLevels(out).count, 0);
}

TEST_F(ContourTest, NiceStepTable) {
  struct Row {
    double step;
    int e;
    double nice;
  } rows[] = {{0.4, 0, 0},    {0.5, 0, 1},       {1.49, 0, 1},  {1.5, 0, 2},    {2.2, 0, 2},
              {2.25, 0, 2.5}, {3.7, 0, 2.5},     {3.75, 0, 5},  {7.49, 0, 5},   {7.5, 0, 10},
              {470, 1, 500},  {0.047, -2, 0.05}, {-4.7, 0, -5}, {4700, 0, 5000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.step);
    EXPECT_NEAR(NiceContourStep(r.step, r.e), r.nice, 1e-12 * std::fabs(r.nice) + 1e-15);
  }
}

// Properties over random ranges: the step is 1, 2, 2.5 or 5 times a power of
// ten, the range a whole number of steps, and the plan keeps the top level
// however the float division falls.
TEST_F(ContourTest, LevelChoicePropertiesAndTopLevel) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> mag(-6, 6), unit(-1, 1);
  for (int n : {20, 5}) {
    for (int t = 0; t < 20000; ++t) {
      const float a = static_cast<float>(unit(rng) * std::pow(10.0, mag(rng)));
      const float b = static_cast<float>(a + std::fabs(unit(rng)) * std::pow(10.0, mag(rng)));
      ContourOptions o{};
      ComputeContourLevels(b, a, o, n);
      if (o.interval == 0) continue;
      // Where the float extremes cannot carry the range to one part in 1e4,
      // no rule on the quotient can tell the top level apart.
      const double ulp = std::max(std::fabs(o.high), std::fabs(o.low)) * std::ldexp(1.0, -23);
      if (2 * ulp >= 1e-4 * (double(o.high) - o.low)) continue;
      const double e = std::floor(std::log10(double(o.interval)));
      const double m = double(o.interval) / std::pow(10.0, e);
      const bool nice = std::fabs(m - 1) < 1e-5 || std::fabs(m - 2) < 1e-5 || std::fabs(m - 2.5) < 1e-5 ||
                        std::fabs(m - 5) < 1e-5 || std::fabs(m - 10) < 1e-4;
      ASSERT_TRUE(nice) << o.interval;
      const double steps = (double(o.high) - o.low) / o.interval;
      ASSERT_NEAR(steps, std::round(steps), 1e-3 * steps);
      const ContourLevelPlan plan = PlanContourLevels(o);
      ASSERT_EQ(plan.count, static_cast<int>(std::round(steps)) + 1)
          << o.high << " " << o.low << " " << o.interval;
    }
  }
}

TEST_F(ContourTest, LevelPlanForAwkwardOptions) {
  struct Row {
    const char* what;
    ContourOptions o;
    int count;
    double low, interval;
    int messages;
  } rows[] = {
      {"whole tenths", {1.0f, 0.0f, 0.1f}, 11, 0, 0.1, 0},
      {"float thirds", {0.9f, 0.0f, 0.3f}, 4, 0, 0.3, 0},
      {"reversed", {0, 100, 5}, 21, 0, 5, 0},
      {"negative interval", {100, 0, -5}, 21, 0, 5, 0},
      {"both", {0, 100, -5}, 21, 0, 5, 0},
      {"not a whole number", {10, 0, 3}, 4, 0, 3, 0},
      {"tiny interval", {100, 0, 1e-6f}, kMaxContourLevels, 0, 1e-6, 1},
      {"zero range", {7, 7, 1}, 0, 0, 0, 0},
      {"zero interval", {10, 0, 0}, 0, 0, 0, 0},
      {"NaN", {NAN, 0, 1}, 0, 0, 0, 0},
      {"infinite", {INFINITY, 0, 1}, 0, 0, 0, 0},
      {"NaN interval", {10, 0, NAN}, 0, 0, 0, 0},
      {"extreme range", {FLT_MAX, -FLT_MAX, FLT_MAX}, 3, -FLT_MAX, FLT_MAX, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    twstubs::ClearMessages();
    const ContourLevelPlan plan = PlanContourLevels(r.o);
    EXPECT_EQ(plan.count, r.count);
    if (r.count > 0) {
      EXPECT_NEAR(plan.low, r.low, 1e-6 * std::fabs(r.low) + 1e-9);
      EXPECT_NEAR(plan.interval, r.interval, 1e-6 * r.interval);
    }
    const auto messages = twstubs::Messages();
    ASSERT_EQ(static_cast<int>(messages.size()), r.messages);
    if (r.messages) {
      EXPECT_NE(messages[0].text.find("100000001"), std::string::npos) << messages[0].text;
    }
  }
}

// The levels a set gets run upwards from low; a zero interval leaves the
// set untouched.
TEST_F(ContourTest, SetLevelsAndUntouchedSet) {
  Grid g = Grid::Make(4, 3, Unit, [](float x, float y) { return x + y; });
  ContourSet set;
  DoContours(g.View(), {0, 100, -25}, set);
  ASSERT_EQ(set.LevelCount(), 5);
  for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(set.levels[k].value, 25.0f * k);
  EXPECT_EQ(set.valid, 1);
  DoContours(g.View(), {3, 3, 1}, set);
  EXPECT_EQ(set.LevelCount(), 5);
  EXPECT_EQ(set.valid, 1);
}

// ---------------------------------------------------------------------------
// Crossing points against contourpy

using PointSet = std::vector<std::pair<double, double>>;

std::map<int, PointSet> Oracle(const Grid& g, const std::vector<float>& levels) {
  fieldtest::TempFile file("contour");
  {
    std::ofstream out(file.path, std::ios::binary);
    std::vector<float> data;
    for (int c = 0; c < 2; ++c)
      for (std::size_t p = 0; p < g.val.size(); ++p) data.push_back(g.loc[3 * p + c]);
    data.insert(data.end(), g.val.begin(), g.val.end());
    data.insert(data.end(), levels.begin(), levels.end());
    // The oracle reads little-endian float32, this machine's order.
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * 4));
  }
  std::map<int, PointSet> sets;
  const std::string cmd = "/usr/bin/python3 " REZA_CONTOUR_ORACLE_PY " " + std::to_string(g.ni) + " " +
                          std::to_string(g.nj) + " " + std::to_string(levels.size()) + " " + file.path;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return sets;
  char line[256];
  while (fgets(line, sizeof line, p)) {
    int k;
    double x, y;
    if (std::sscanf(line, "%d %lf %lf", &k, &x, &y) == 3) sets[k].push_back({x, y});
  }
  pclose(p);
  return sets;
}

// The distinct points, merging those closer than 1e-7.
PointSet Distinct(PointSet s) {
  std::sort(s.begin(), s.end());
  PointSet out;
  for (const auto& p : s) {
    bool seen = false;
    for (auto it = out.rbegin(); it != out.rend() && p.first - it->first <= 1e-7; ++it)
      if (std::fabs(p.second - it->second) <= 1e-7) seen = true;
    if (!seen) out.push_back(p);
  }
  return out;
}

double Nearest(const PointSet& s, std::pair<double, double> p) {
  double best = INFINITY;
  for (const auto& q : s) best = std::min(best, std::hypot(p.first - q.first, p.second - q.second));
  return best;
}

struct OracleCase {
  const char* name;
  int ni, nj;
  void (*place)(int, int, float*);
  std::function<float(float, float)> f;
};

class ContourOracleTest : public ContourTest, public ::testing::WithParamInterface<OracleCase> {};

TEST_P(ContourOracleTest, CrossingPointsPerLevelMatchContourpy) {
  const OracleCase& c = GetParam();
  Grid g = Grid::Make(c.ni, c.nj, c.place, c.f);
  float lo = INFINITY, hi = -INFINITY;
  for (float v : g.val) lo = std::min(lo, v), hi = std::max(hi, v);
  ContourOptions o{};
  ComputeContourLevels(hi, lo, o, 20);
  // Levels off the data values, so that no value lies on a level.
  o.low += 0.37f * o.interval;
  o.high += 0.37f * o.interval;
  ContourSet set;
  DoContours(g.View(), o, set);
  ASSERT_EQ(set.valid, 1);
  std::vector<float> levels;
  for (const ContourLevel& l : set.levels) levels.push_back(l.value);
  std::map<int, PointSet> oracle = Oracle(g, levels);
  ASSERT_FALSE(oracle.empty()) << "no oracle output";
  int total = 0;
  for (int k = 0; k < set.LevelCount(); ++k) {
    SCOPED_TRACE(testing::Message() << "level " << levels[k]);
    PointSet ours;
    for (const ContourLine& line : set.levels[k].lines)
      for (int p = 0; p < line.pointCount; ++p) ours.push_back({line.points[3 * p], line.points[3 * p + 1]});
    const PointSet a = Distinct(ours), b = Distinct(oracle[k]);
    EXPECT_EQ(a.size(), b.size());
    for (const auto& p : a) ASSERT_LT(Nearest(b, p), 1e-5) << p.first << " " << p.second;
    for (const auto& p : b) ASSERT_LT(Nearest(a, p), 1e-5) << p.first << " " << p.second;
    total += static_cast<int>(a.size());
  }
  EXPECT_GT(total, 50);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ContourOracleTest,
    ::testing::Values(
        OracleCase{"bumps", 41, 33, Sheared,
                   [](float x, float y) { return std::sin(0.9f * x) * std::cos(1.3f * y) + 0.1f * x; }},
        OracleCase{"ring", 30, 30, Unit,
                   [](float x, float y) { return std::hypot(x - 14.3f, y - 15.1f) + 0.3f * std::sin(x); }},
        OracleCase{"saddles", 25, 19, Sheared,
                   [](float x, float y) { return std::sin(2.1f * x) * std::sin(2.7f * y); }},
        OracleCase{"noise", 17, 23, Unit,
                   [](float x, float y) {
                     const uint32_t h = static_cast<uint32_t>(x * 7919 + y * 104729) * 2654435761u;
                     return static_cast<float>(h >> 8) / 16777216.0f;
                   }}),
    [](const ::testing::TestParamInfo<OracleCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Line rules

// A dome on a curved surface: one closed line per level, ending on its first
// point, whose first and last points share one normal.
TEST_F(ContourTest, ClosedLineEndsOnItsStartAndSharesOneNormal) {
  Grid g = Grid::Make(
      21, 21,
      [](int i, int j, float* p) {
        p[0] = 0.1f * i;
        p[1] = 0.1f * j;
        p[2] = 0.3f * p[0] * p[0] + 0.2f * p[1];
      },
      [](float x, float y) { return 1.0f - (x - 1.03f) * (x - 1.03f) - (y - 0.98f) * (y - 0.98f); });
  ContourSet set;
  DoContours(g.View(2.0f), {0.9f, 0.5f, 0.2f}, set);
  ASSERT_EQ(set.LevelCount(), 3);
  for (const ContourLevel& level : set.levels) {
    ASSERT_EQ(level.lines.size(), 1u);
    const ContourLine& l = level.lines[0];
    ASSERT_GT(l.pointCount, 4);
    EXPECT_EQ(static_cast<int>(l.cells.size()) / 3, l.pointCount - 1);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(l.points[k], l.points[3 * (l.pointCount - 1) + k]);
      EXPECT_EQ(l.normals[k], l.normals[3 * (l.pointCount - 1) + k]);
    }
    // Normals are unit vectors, tilted off z by the curved surface.
    for (int p = 0; p < l.pointCount; ++p) {
      const float* n = &l.normals[3 * p];
      EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-5f);
      EXPECT_GT(n[2], 0.3f);
    }
  }
  const double n[3] = {-4.8, -1.6, 4}, len = std::sqrt(4.8 * 4.8 + 1.6 * 1.6 + 16);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(set.normal[k], n[k] / len, 1e-5);
  // labelScale: half of (row 0 + column 0) lengths over 641.413239.
  double row = 0, col = 0;
  for (int i = 1; i < 21; ++i) {
    const double dz = 2.0 * 0.3 * (0.01 * i * i - 0.01 * (i - 1) * (i - 1));
    row += std::sqrt(0.01 + dz * dz);
    col += std::sqrt(0.01 + 0.04 * 0.04);
  }
  EXPECT_NEAR(set.labelScale, 0.5 * (row + col) / 641.413239, 1e-4);
}

// A line from one border to another is one line; on a 2 x 2 grid the one
// cell is a border cell every way.
TEST_F(ContourTest, OneCellGridAndBorderToBorderLine) {
  struct Row {
    std::vector<float> val; // P0 P1 P3 P2 in element order (0,0) (1,0) (0,1) (1,1)
    std::vector<float> points;
  } rows[] = {
      {{0, 1, 0, 1}, {0.5f, 0, 0, 0.5f, 1, 0}}, // case 6: side 1 to side 3
      {{1, 0, 0, 0}, {0, 0.5f, 0, 0.5f, 0, 0}}, // case 1: side 4 (border entry) to side 1
      {{0, 0, 1, 1}, {1, 0.5f, 0, 0, 0.5f, 0}}, // case 12: side 2 to side 4
      {{1, 1, 1, 1}, {}},
  };
  for (const Row& r : rows) {
    Grid g = Grid::Make(2, 2, Unit, [](float, float) { return 0.0f; });
    g.val = r.val;
    ContourSet set;
    DoContours(g.View(), {0.5f, 0.5f, 1}, set); // zero range: nothing
    EXPECT_EQ(set.LevelCount(), 0);
    DoContours(g.View(), {0.5f, -0.5f, 1}, set);
    ASSERT_EQ(set.LevelCount(), 2);
    const ContourLevel& l = set.levels[1];
    if (r.points.empty()) {
      EXPECT_TRUE(l.lines.empty());
      continue;
    }
    ASSERT_EQ(l.lines.size(), 1u);
    std::set<std::vector<float>> got, want;
    for (int p = 0; p < 2; ++p) {
      got.insert({l.lines[0].points.begin() + 3 * p, l.lines[0].points.begin() + 3 * p + 3});
      want.insert({r.points.begin() + 3 * p, r.points.begin() + 3 * p + 3});
    }
    EXPECT_EQ(got, want);
  }
  // A tilted plane across a 6 x 5 grid: every level is one border-to-border line.
  Grid g = Grid::Make(6, 5, Unit, [](float x, float y) { return x + 0.1f * y; });
  ContourSet set;
  DoContours(g.View(), {6, 0.25f, 0.5f}, set);
  for (const ContourLevel& level : set.levels) {
    ASSERT_LE(level.lines.size(), 1u) << level.value;
    if (level.lines.empty()) continue;
    const ContourLine& l = level.lines[0];
    auto onBorder = [](const float* p) { return p[0] == 0 || p[0] == 5 || p[1] == 0 || p[1] == 4; };
    EXPECT_TRUE(onBorder(&l.points[0]));
    EXPECT_TRUE(onBorder(&l.points[3 * (l.pointCount - 1)]));
  }
}

// A missing centre value: each of the four cells around it keeps only the
// segment that avoids it (the cut of its far corner); a cell whose corners
// are all missing has nothing.
TEST_F(ContourTest, MissingCornerKeepsOnlyTheSegmentAvoidingIt) {
  Grid g = Grid::Make(3, 3, Unit, [](float x, float y) {
    return (x != 1 && y != 1) ? 1.0f : 0.0f; // corners 1, edge middles 0
  });
  g.val[4] = NAN;
  ContourSet set;
  DoContours(g.View(), {0.5f, 0.5f - 1, 1}, set);
  ASSERT_EQ(set.LevelCount(), 2);
  const ContourLevel& l = set.levels[1];
  ASSERT_EQ(l.lines.size(), 4u);
  std::set<std::vector<float>> got;
  for (const ContourLine& line : l.lines) {
    ASSERT_EQ(line.pointCount, 2);
    for (int p = 0; p < 2; ++p) got.insert({line.points[3 * p], line.points[3 * p + 1]});
  }
  const std::set<std::vector<float>> want = {{0.5f, 0}, {0, 0.5f}, {1.5f, 0}, {2, 0.5f},
                                             {0, 1.5f}, {0.5f, 2}, {2, 1.5f}, {1.5f, 2}};
  EXPECT_EQ(got, want);

  for (float& v : g.val) v = INFINITY;
  DoContours(g.View(), {0.5f, 0.5f - 1, 1}, set);
  EXPECT_TRUE(set.levels[0].lines.empty());
  EXPECT_TRUE(set.levels[1].lines.empty());
}

// The segment counts per cell summed over all levels (read by the label
// placement): a plane crossed by 3 levels counts 3 in every cell.
TEST_F(ContourTest, CellCountsSumTheLiveSegments) {
  Grid g = Grid::Make(4, 4, Unit, [](float x, float y) { return 0.01f * x + y * 0.001f; });
  ContourSet set;
  std::vector<int32_t> counts;
  DoContours(g.View(), {0.0249f, 0.0049f, 0.01f}, set, &counts);
  ASSERT_EQ(counts.size(), 9u);
  EXPECT_EQ(counts, std::vector<int32_t>({1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

// The memory manager's limits for a scope, held as from the first render
// pass on: a hard limit of 1 byte refuses every allocation of the manager;
// one of half the bytes in use refuses every allocation it checks (one of
// at least the check step at once) and lets the first small ones through.
struct RefusingLimit {
  explicit RefusingLimit(int64_t hard) {
    DataSpaceCommitAll();
    MemSetLimit(hard);
  }
  ~RefusingLimit() {
    MemResetLimits();
    DataSpaceResetAll();
  }
  RefusingLimit(const RefusingLimit&) = delete;
  RefusingLimit& operator=(const RefusingLimit&) = delete;
};

bool Said(const std::string& text) {
  for (const auto& m : twstubs::Messages())
    if (m.text.find(text) != std::string::npos) return true;
  return false;
}

// Memory the manager refuses: levels refused leave the set without levels,
// work arrays refused leave its levels without lines and the set invalid.
// Each is said once and nothing is thrown, so the operator drawing the set
// goes on; with the limit lifted the same set is traced.
TEST_F(ContourTest, RefusedLevelsOrWorkArraysAreSaidAndTraceNothing) {
  // Values of at least the check step (a twentieth of what is in use is
  // well above it), so that the tracer's copy of them is checked at once.
  const double points = std::max(4096.0, static_cast<double>(MemBytesInUse()) / 20.0);
  const int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(points)));
  const Grid g = Grid::Make(side, side, Unit, [side](float x, float y) { return (x + y) / side; });
  const ContourOptions levels{1.5f, 0.5f, 0.25f};
  struct Case {
    const char* what;
    bool everything; // a limit of 1 byte, else half of what is in use
    const char* said;
    int32_t levels;
  } cases[] = {{"levels", true, "DoContours: Unable to allocate memory", 0},
               {"work arrays", false, "DoContours: Unable to allocate work space", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    twstubs::ClearMessages();
    ContourSet set;
    std::vector<int32_t> counts;
    {
      RefusingLimit limit(c.everything ? 1 : MemBytesInUse() / 2);
      if (!c.everything) {
        ASSERT_GE(static_cast<int64_t>(sizeof(float)) * side * side, MemCheckStep());
      }
      EXPECT_NO_THROW(DoContours(g.View(), levels, set, &counts));
    }
    EXPECT_TRUE(Said(c.said)) << ::testing::PrintToString(twstubs::Messages().size());
    EXPECT_EQ(twstubs::Messages().size(), 1u);
    EXPECT_EQ(set.valid, 0);
    ASSERT_EQ(set.LevelCount(), c.levels);
    for (const ContourLevel& level : set.levels) EXPECT_TRUE(level.lines.empty());
    DoContours(g.View(), levels, set, &counts);
    EXPECT_EQ(set.valid, 1);
    ASSERT_EQ(set.LevelCount(), 5);
    for (const ContourLevel& level : set.levels) EXPECT_FALSE(level.lines.empty());
  }
}

int pollsBeforeData = 0;
int ProbeAfter() { return --pollsBeforeData < 0; }

TEST_F(ContourTest, InterruptBetweenLevelsLeavesTheSetInvalidAndNothingHeld) {
  Grid g = Grid::Make(64, 64, Unit, [](float x, float y) { return std::sin(0.2f * x) + std::cos(0.3f * y); });
  ContourSet set;
  const int64_t before = MemBytesInUse();
  pollsBeforeData = 3;
  SigSetPipeProbe(&ProbeAfter);
  SigHold_c::ResetHolds();
  SigHold_c::EnableHolds();
  bool interrupted = false;
  try {
    DoContours(g.View(), {2, -2, 0.1f}, set);
  } catch (const SigInterrupt_c&) {
    interrupted = true;
  }
  SigHold_c::DisableHolds();
  SigSetPipeProbe(nullptr);
  EXPECT_TRUE(interrupted);
  EXPECT_EQ(SigHold_c::Count(), 0);
  EXPECT_EQ(set.valid, 0);
  // Only the half-filled set holds memory.
  set = ContourSet();
  EXPECT_EQ(MemBytesInUse(), before);
  // The next computation completes.
  DoContours(g.View(), {2, -2, 0.1f}, set);
  EXPECT_EQ(set.valid, 1);
  EXPECT_EQ(set.LevelCount(), 41);
}

} // namespace

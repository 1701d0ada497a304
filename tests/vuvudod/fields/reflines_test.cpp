// The reference lines of a slice: which axes each slice shows, lines of
// constant height at the level heights on a vertical slice, lines of x and
// y crossing where contourpy crosses the coordinate field on a warped
// horizontal slice, the option and reply records, the cache of explicit
// levels, bad options, points outside the grid and a missing coordinate
// system.
#include "vuvudod/fields/reflines.h"

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "tests/vuvudod/fields/fieldtestutil.h"
#include "tests/vuvudod/fields/sliceopfixture.h"
#include "tests/vuvudod/fields/slicetestgrid.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "twClib/twsigfig.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/scene/coordsystem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace slicetest;

namespace {

std::vector<std::vector<Point3f>> lines;
// The lines; the level labels' strokes, empty without a loaded font, are
// left out.
void RecordPolyline(const float p[][3], int count) {
  if (count < 2) return;
  std::vector<Point3f> l;
  for (int n = 0; n < count; ++n) l.emplace_back(p[n][0], p[n][1], p[n][2]);
  lines.push_back(l);
}

std::vector<uint32_t> Words(const std::vector<float>& floats) {
  std::vector<uint32_t> w(kOptionWords, 0);
  const float automatic = FLT_MAX;
  for (std::size_t k = 0; k < 9; ++k) std::memcpy(&w[k], &automatic, 4);
  for (std::size_t k = 0; k < floats.size(); ++k) std::memcpy(&w[k], &floats[k], 4);
  return w;
}
const float M = FLT_MAX;

using fieldtest::F32At;
using fieldtest::I32At;

// A 2-D slice along a path (no axis of its own): fixed points, 2 x 2.
class PathSlice : public Slice {
public:
  PathSlice(const SliceDefinition& d, int32_t classId, std::vector<float> points)
      : Slice(d, classId), points_(std::move(points)) {}
  float* GetLocations(int32_t, int32_t) override { return points_.data(); }
  float* GetScalar(int32_t, int32_t) override { return nullptr; }
  void ReleaseLocations(int32_t, int32_t) override {}
  int32_t GetNX(DataGrid&) override { return 2; }
  int32_t GetNY(DataGrid&) override { return 2; }

private:
  std::vector<float> points_;
};

class RefLinesTest : public SliceOpFixture {
protected:
  void SetUp() override {
    recqgl::Install();
    qglTable.Polyline = &RecordPolyline;
    lines.clear();
    Vuvu.displayMode = 2;
    GlobalSigFig().SetNumFigures(4);
    SliceOpFixture::SetUp();
  }
  void TearDown() override {
    SliceOpFixture::TearDown();
    cs.reset();
  }
  // Data coordinates equal to the display ones (a cube of +-450), or a
  // cube of 0..1000 data units.
  void Identity() { cs = std::make_unique<CartesianCoordinateSystem>(450, -450, 450, -450, 450, -450); }
  void Kilometre() { cs = std::make_unique<CartesianCoordinateSystem>(1000, 0, 1000, 0, 1000, 0); }

  // An index slice at the middle of the grid across axis a, and its
  // reference lines.
  PlotRefLines& Make(int axis, int nx, int ny, int nz, const Where& where = Spaced) {
    grid = new TestGrid("grid", file.get(), cls, nx, ny, nz, 2, where);
    grid->AddField("f", [](const Point3f& p) { return p.x; });
    slice = new IndexSlice(IndexDefinition(axis), cls->GetId());
    return dynamic_cast<PlotRefLines&>(slice->FindOperator(PlotRefLines::kTypeCode));
  }
  void Plot(PlotRefLines& op) {
    lines.clear();
    op.Plot(grid->GetId(), twString(""));
  }
  std::vector<uint8_t> Reply(PlotRefLines& op) {
    std::vector<uint8_t> record(kOptionReplySize, 0xAB);
    op.GetOptions(record.data());
    return record;
  }

  std::unique_ptr<CoordinateSystem> cs;
  Slice* slice = nullptr;
};

TEST_F(RefLinesTest, EverySliceMakesTheOperatorSwitchedOffWithAutomaticOptions) {
  Identity();
  PlotRefLines& op = Make(2, 4, 4, 3);
  EXPECT_FALSE(op.IsOn());
  EXPECT_EQ(std::string(static_cast<const char*>(op.GetName())), "Plot RefLines");
  EXPECT_EQ(op.GetVariableKind(), PlotOperator::kNone);
  for (const ContourOptions& o : op.Options().axis) {
    EXPECT_EQ(o.high, FLT_MAX);
    EXPECT_EQ(o.low, FLT_MAX);
    EXPECT_EQ(o.interval, FLT_MAX);
  }
}

// Axis 0 or 1: heights only; 2: x then y; a path slice: the two
// coordinates that change most along its first cell.
TEST_F(RefLinesTest, TheSliceAxisChoosesTheAxesDrawn) {
  Identity();
  struct Case {
    int axis;
    std::vector<int> expected;
  } cases[] = {{0, {2}}, {1, {2}}, {2, {0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis);
    PlotRefLines& op = Make(c.axis, 4, 5, 6);
    EXPECT_EQ(op.AxesToDraw(*grid), c.expected);
  }
  struct Path {
    const char* name;
    float dx, dy, dz;
    std::vector<int> expected;
  } paths[] = {{"x fixed", 0, 2, 3, {1, 2}},
               {"y fixed", 1, 0, 3, {0, 2}},
               {"z fixed", 1, 2, 0, {0, 1}},
               {"x changes least", 0.1f, 2, 3, {1, 2}},
               {"only z changes", 0, 0, 3, {1, 2}}};
  grid = new TestGrid("path grid", file.get(), cls, 4, 5, 6);
  for (const Path& p : paths) {
    SCOPED_TRACE(p.name);
    SliceDefinition d;
    d.name = p.name;
    d.classId = cls->GetId();
    d.gridId = grid->GetId();
    d.plane.axis = 3;
    // Bounds 0..3, 0..8, 0..15: (0,0) and (1,1) of the path.
    auto* s = new PathSlice(d, cls->GetId(), {0, 0, 0, 1, 0, 0, 0, 1, 0, p.dx, p.dy, p.dz});
    s->SetScheme(grid->GetId());
    PlotRefLines op(s);
    const float f[3] = {p.dx / 3.0f, p.dy / 8.0f, p.dz / 15.0f};
    (void)f;
    EXPECT_EQ(op.AxesToDraw(*grid), p.expected);
  }
}

// A vertical slice of a grid with heights 0.25, 3.25, ..., 18.25: lines of constant height exactly at the
// levels, the automatic five or the explicit ones, and nothing else.
TEST_F(RefLinesTest, AVerticalSliceDrawsHeightLinesAtTheLevels) {
  Identity();
  // Heights off the levels: no grid point lies on a line.
  PlotRefLines& op =
      Make(0, 5, 4, 7, [](int i, int j, int k) { return Point3f(i, 2.0f * j, 3.0f * k + 0.25f); });
  ContourOptions automatic;
  ComputeContourLevels(18.25f, 0.25f, automatic, 5);
  struct Case {
    const char* name;
    std::vector<float> words;
    ContourOptions levels;
  } cases[] = {{"automatic", {}, automatic},
               {"explicit", {M, M, M, M, M, M, 15, 3, 3}, {15, 3, 3}},
               {"reversed range, negative interval", {M, M, M, M, M, M, 2, 16.5f, -4.5f}, {16.5f, 2, 4.5f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    op.SetOptions(Words(c.words.empty() ? std::vector<float>(9, M) : c.words).data());
    Plot(op);
    std::set<float> expected, seen;
    for (double v = c.levels.low; v <= c.levels.high + 1e-6; v += c.levels.interval)
      if (v > 0.25 && v < 18.25) expected.insert(static_cast<float>(v));
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
      ASSERT_GE(line.size(), 2u);
      for (const Point3f& p : line) {
        EXPECT_EQ(p.z, line[0].z);
        // On the slice plane x = 2, offset one unit towards the viewer.
        EXPECT_NEAR(std::fabs(p.x - 2.0f), 1.0f, 1e-5f);
      }
      seen.insert(line[0].z);
    }
    std::vector<float> a(seen.begin(), seen.end()), b(expected.begin(), expected.end());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 1e-4f);
  }
}

// The reply of a vertical slice: ranges per axis, the axis texts, x and y
// disabled, computed levels while nothing is stored, the stored options
// (FLT_MAX for the axes left automatic) once one axis is set.
TEST_F(RefLinesTest, TheReplyRecordIsLaidDown) {
  Identity();
  PlotRefLines& op = Make(0, 5, 4, 7);
  std::vector<uint8_t> r = Reply(op);
  using namespace reflinereply;
  const float max[3] = {2, 6, 18}, min[3] = {2, 0, 0};
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(F32At(&r[kMax + 4 * a]), max[a]) << a;
    EXPECT_EQ(F32At(&r[kMin + 4 * a]), min[a]) << a;
    EXPECT_STREQ(reinterpret_cast<const char*>(&r[kAxisText + kAxisTextSize * a]), "Meters");
    EXPECT_EQ(I32At(&r[kEnabled + 4 * a]), a == 2 ? 1 : 0);
    ContourOptions o;
    ComputeContourLevels(max[a], min[a], o, 5);
    EXPECT_EQ(F32At(&r[kOptions + 12 * a]), o.high);
    EXPECT_EQ(F32At(&r[kOptions + 12 * a + 4]), o.low);
    EXPECT_EQ(F32At(&r[kOptions + 12 * a + 8]), o.interval);
  }
  EXPECT_EQ(kOptions + 36, kOptionReplySize);

  op.SetOptions(Words({M, M, M, 5, 1, 1}).data());
  r = Reply(op);
  const float stored[9] = {M, M, M, 5, 1, 1, M, M, M};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(F32At(&r[kOptions + 4 * k]), stored[k]) << k;

  // A horizontal slice enables x and y only.
  PlotRefLines& flat = Make(2, 3, 3, 3);
  r = Reply(flat);
  const int32_t enabled[3] = {1, 1, 0};
  for (int a = 0; a < 3; ++a) EXPECT_EQ(I32At(&r[kEnabled + 4 * a]), enabled[a]);
}

// Explicit levels are traced once and reused until the z stretch changes;
// automatic ones are traced at every drawing.
TEST_F(RefLinesTest, ExplicitLevelsAreCachedUntilTheZStretchChanges) {
  Identity();
  PlotRefLines& op = Make(1, 4, 5, 7);
  Plot(op);
  Plot(op);
  EXPECT_EQ(op.ComputeCount(), 2);
  op.SetOptions(Words({M, M, M, M, M, M, 13.5f, 1.5f, 3}).data());
  Plot(op);
  Plot(op);
  EXPECT_EQ(op.ComputeCount(), 3);
  const std::size_t drawn = lines.size();
  EXPECT_EQ(drawn, 5u);
  Vuvu.zStretch = 2.0f;
  Plot(op);
  EXPECT_EQ(op.ComputeCount(), 4);
  ASSERT_EQ(lines.size(), drawn);
  std::set<float> heights;
  for (const auto& line : lines) heights.insert(line[0].z);
  EXPECT_EQ(heights, (std::set<float>{3, 9, 15, 21, 27}));
  // A horizontal slice's two axes are cached each on its own.
  PlotRefLines& flat = Make(2, 5, 5, 3);
  flat.SetOptions(Words({3, 1, 1, 6, 2, 2}).data());
  Plot(flat);
  Plot(flat);
  EXPECT_EQ(flat.ComputeCount(), 2);
  EXPECT_EQ(grid->locks, 0);
}

// Options that name no level, or far too many, trace nothing or the lowest
// thousand, and say so; nothing breaks.
TEST_F(RefLinesTest, BadOptionsTraceNothingOrAreCut) {
  Identity();
  PlotRefLines& op = Make(0, 3, 3, 7);
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    std::vector<float> z;
    std::size_t lines;
  } cases[] = {{"zero interval", {15, 3, 0}, 0},
               {"empty range", {3, 3, 1}, 0},
               {"not a number", {nan, 3, 1}, 0},
               {"infinite", {INFINITY, 3, 1}, 0},
               {"a million levels", {1e6f, 1.0f, 0.001f}, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    twstubs::ClearMessages();
    op.SetOptions(Words({M, M, M, M, M, M, c.z[0], c.z[1], c.z[2]}).data());
    Plot(op);
    EXPECT_EQ(lines.size(), c.lines);
    if (c.lines > 0) {
      ASSERT_FALSE(twstubs::Messages().empty());
      EXPECT_NE(twstubs::Messages()[0].text.find("only the lowest 1000"), std::string::npos);
    }
  }
  EXPECT_EQ(grid->locks, 0);
}

int pollsLeft = 0;
int ProbeAfterPolls() { return --pollsLeft < 0; }

// The drawing holds interrupts: one arriving while the levels are traced
// comes out when the drawing ends, after the set was committed and drawn,
// with nothing locked; the next pass reuses it.
TEST_F(RefLinesTest, AnInterruptWaitsForTheEndOfTheDrawing) {
  Identity();
  PlotRefLines& op = Make(0, 3, 3, 30);
  op.SetOptions(Words({M, M, M, M, M, M, 80, 1, 1}).data());
  pollsLeft = 0;
  SigSetPipeProbe(&ProbeAfterPolls);
  SigHold_c::ResetHolds();
  SigHold_c::EnableHolds();
  EXPECT_THROW(Plot(op), SigInterrupt_c);
  EXPECT_EQ(grid->locks, 0);
  EXPECT_EQ(lines.size(), 80u);
  SigHold_c::DisableHolds();
  SigSetPipeProbe(nullptr);
  Plot(op);
  EXPECT_EQ(op.ComputeCount(), 1);
  EXPECT_EQ(lines.size(), 80u);
}

// Points outside the class's grid bounds are missing and leave the range.
TEST_F(RefLinesTest, PointsOutsideTheGridBoundsCarryNoValue) {
  Identity();
  grid = new TestGrid("grid", file.get(), cls, 3, 3, 3); // bounds 0..2, 0..4, 0..6
  const float points[] = {1, 1, 1, 2, 4, 6, 2.5f, 1, 1, -0.5f, 1, 1, 1, 4.5f, 1, 1, 1, 6.01f, 0, 0, 0};
  std::vector<float> values;
  const RefLineRange r = RefLineField(points, 7, 0, *cls, values);
  ASSERT_EQ(values.size(), 7u);
  const bool missing[] = {false, false, true, true, true, true, false};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(std::isnan(values[i]), missing[i]) << i;
  EXPECT_EQ(r.max, 2.0f);
  EXPECT_EQ(r.min, 0.0f);
  // None inside: an empty range, and no lines.
  const RefLineRange none = RefLineField(points + 6, 4, 0, *cls, values);
  EXPECT_TRUE(none.Empty());
  EXPECT_EQ(none.max, -FLT_MAX);
  EXPECT_EQ(none.min, FLT_MAX);
}

TEST_F(RefLinesTest, WithoutACoordinateSystemTheOperatorFailsWithCode11) {
  PlotRefLines& op = Make(0, 3, 3, 3);
  try {
    Plot(op);
    FAIL() << "no error";
  } catch (AppMsgError_c& e) {
    EXPECT_EQ(e.GetCode(), 11);
    EXPECT_NE(std::string(static_cast<const char*>(e.GetMessage())).find("Current coordinate system is zero"),
              std::string::npos);
  }
  EXPECT_EQ(grid->locks, 0);
  EXPECT_EQ(grid->locks, 0);
  // Through the object's guard: reported and switched off.
  op.TurnOn();
  slice->PlotOperators();
  EXPECT_FALSE(op.IsOn());
}

// Lines of x and y on a warped horizontal slice in data units of a 0..1000
// cube: every point lies at its level's x (or y) and the crossing points
// are contourpy's for the coordinate field.
using PointSet = std::vector<std::pair<double, double>>;

PointSet Oracle(int ni, int nj, const std::vector<float>& xy, const std::vector<float>& field, float level) {
  fieldtest::TempFile file("reflines");
  {
    std::ofstream out(file.path, std::ios::binary);
    std::vector<float> data;
    for (int c = 0; c < 2; ++c)
      for (int p = 0; p < ni * nj; ++p) data.push_back(xy[2 * p + c]);
    data.insert(data.end(), field.begin(), field.end());
    data.push_back(level);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * 4));
  }
  PointSet set;
  const std::string cmd = "/usr/bin/python3 " REZA_CONTOUR_ORACLE_PY " " + std::to_string(ni) + " " +
                          std::to_string(nj) + " 1 " + file.path;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return set;
  char line[256];
  while (fgets(line, sizeof line, p)) {
    int k;
    double x, y;
    if (std::sscanf(line, "%d %lf %lf", &k, &x, &y) == 3) set.push_back({x, y});
  }
  pclose(p);
  return set;
}

double Nearest(const PointSet& s, std::pair<double, double> p) {
  double best = INFINITY;
  for (const auto& q : s) best = std::min(best, std::hypot(p.first - q.first, p.second - q.second));
  return best;
}

TEST_F(RefLinesTest, HorizontalLinesCrossWhereContourpyCrossesTheCoordinate) {
  Kilometre();
  const int ni = 12, nj = 10;
  auto warped = [](int i, int j, int k) {
    return Point3f(-300.0f + 50.0f * i + 12.0f * std::sin(0.7f * j),
                   -250.0f + 45.0f * j + 9.0f * std::cos(0.5f * i), -200.0f + 150.0f * k);
  };
  PlotRefLines& op = Make(2, ni, nj, 3, warped);
  // Levels between the points' values, in data units (x = (nx + 450) x 1000 / 900).
  op.SetOptions(Words({700.0f, 220.0f, 60.0f, 650.0f, 250.0f, 50.0f}).data());
  Plot(op);
  ASSERT_FALSE(lines.empty());
  std::vector<float> xy, fx, fy;
  for (int j = 0; j < nj; ++j)
    for (int i = 0; i < ni; ++i) {
      const Point3f p = warped(i, j, 1);
      xy.push_back(p.x), xy.push_back(p.y);
      float d[3];
      cs->FromNormalizedF(p.x, p.y, p.z, d[0], d[1], d[2]);
      fx.push_back(d[0]), fy.push_back(d[1]);
    }
  // Each drawn point: which axis and level it belongs to.
  std::map<std::pair<int, int>, PointSet> ours;
  for (const auto& line : lines)
    for (const Point3f& p : line) {
      EXPECT_NEAR(p.z, -49.0f, 1e-4f); // the slice at z = -50, one unit up
      float d[3];
      cs->FromNormalizedF(p.x, p.y, 0.0f, d[0], d[1], d[2]);
      bool placed = false;
      for (int a = 0; a < 2 && !placed; ++a) {
        const float low = a == 0 ? 220.0f : 250.0f, step = a == 0 ? 60.0f : 50.0f;
        const double k = (d[a] - low) / step;
        if (std::fabs(k - std::round(k)) < 1e-3) {
          ours[{a, static_cast<int>(std::round(k))}].push_back({p.x, p.y});
          placed = true;
        }
      }
      EXPECT_TRUE(placed) << "a point off every level: " << d[0] << " " << d[1];
    }
  int compared = 0;
  for (int a = 0; a < 2; ++a) {
    const int count = a == 0 ? 9 : 9;
    for (int k = 0; k < count; ++k) {
      const float level = (a == 0 ? 220.0f : 250.0f) + k * (a == 0 ? 60.0f : 50.0f);
      SCOPED_TRACE(testing::Message() << "axis " << a << " level " << level);
      const PointSet oracle = Oracle(ni, nj, xy, a == 0 ? fx : fy, level);
      const PointSet& mine = ours[{a, k}];
      for (const auto& p : oracle) ASSERT_LT(Nearest(mine, p), 2e-3) << p.first << " " << p.second;
      for (const auto& p : mine) ASSERT_LT(Nearest(oracle, p), 2e-3) << p.first << " " << p.second;
      compared += static_cast<int>(oracle.size());
    }
  }
  EXPECT_GT(compared, 100);
}

} // namespace

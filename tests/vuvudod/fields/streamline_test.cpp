// Streamlines on analytic flows: uniform flow gives straight lines three
// cells apart; solid-body rotation gives Euler spirals whose squared radius
// grows by exactly one step length squared per step; on a random smooth flow
// every step follows the multiplied bilinear field (scipy's interpolator
// judges); the circling stop, missing data, the store limit, the option
// defaults and the axis tables.
#include "vuvudod/fields/streamline.h"

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/fields/fieldtestutil.h"
#include "vuvudod/core/memmanager.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Slice {
  int32_t nu = 0, nv = 0;
  std::vector<float> pts, a, b;
  StreamGrid grid;
  // A rectilinear grid with coordinates us x vs on the plane w = level.
  static Slice Make(const std::vector<float>& us, const std::vector<float>& vs, int u, int v, int w,
                    float level, const std::function<void(float, float, float*, float*)>& flow) {
    Slice s;
    s.nu = static_cast<int32_t>(us.size());
    s.nv = static_cast<int32_t>(vs.size());
    for (float y : vs)
      for (float x : us) {
        float p[3];
        p[u] = x;
        p[v] = y;
        p[w] = level;
        s.pts.insert(s.pts.end(), p, p + 3);
        float fa, fb;
        flow(x, y, &fa, &fb);
        s.a.push_back(fa);
        s.b.push_back(fb);
      }
    s.grid.nu = s.nu;
    s.grid.nv = s.nv;
    s.grid.u = u;
    s.grid.v = v;
    s.grid.w = w;
    return s;
  }
  StreamGrid& View(int quality) {
    grid.points = pts.data();
    grid.a = a.data();
    grid.b = b.data();
    grid.quality = quality;
    return grid;
  }
};

std::vector<float> Range(int n, float step = 1.0f, float from = 0.0f) {
  std::vector<float> r;
  for (int k = 0; k < n; ++k) r.push_back(from + step * k);
  return r;
}

class StreamlineTest : public ::testing::Test {
protected:
  void SetUp() override { twstubs::ClearMessages(); }
};

// Uniform flow across x, y and z slices, both qualities: straight lines,
// one per third row, 0.45 of a cell per step, from border to border.
TEST_F(StreamlineTest, UniformFlowGivesParallelLinesThreeCellsApart) {
  struct Row {
    int u, v, w;
    float fa, fb;
  } rows[] = {{0, 1, 2, 1, 0}, {1, 2, 0, 1, 0}, {0, 2, 1, -2, 0}};
  for (const Row& r : rows)
    for (int quality : {kStreamFaster, kStreamBetter}) {
      SCOPED_TRACE(testing::Message() << "u " << r.u << " flow " << r.fa << " quality " << quality);
      Slice s = Slice::Make(Range(61), Range(61), r.u, r.v, r.w, 5.0f, [&](float, float, float* a, float* b) {
        *a = r.fa;
        *b = r.fb;
      });
      std::vector<StreamLine> lines;
      ASSERT_TRUE(TraceStreamLines(s.View(quality), lines));
      std::set<float> rowsSeen;
      for (const StreamLine& l : lines) {
        ASSERT_GE(l.PointCount(), 2);
        const float v0 = l.points[r.v];
        rowsSeen.insert(v0);
        for (int p = 0; p < l.PointCount(); ++p) {
          ASSERT_EQ(l.points[3 * p + r.v], v0);
          ASSERT_EQ(l.points[3 * p + r.w], 5.0f);
          if (p > 0) {
            ASSERT_NEAR(std::fabs(l.points[3 * p + r.u] - l.points[3 * (p - 1) + r.u]), 0.45f, 1e-4f);
          }
        }
        // Every line leaves the grid: its last point is outside.
        const float end = l.points[3 * (l.PointCount() - 1) + r.u];
        EXPECT_TRUE(end < 0 || end > 60) << end;
      }
      std::set<float> want;
      for (int k = 0; k < 20; ++k) want.insert(0.5f + 3 * k);
      EXPECT_EQ(rowsSeen, want);
    }
}

// Rows whose coordinate falls (j up, y down) are walked the same way: flow
// towards +y runs against the row order, one line per third column.
TEST_F(StreamlineTest, DescendingRowsAreWalkedAlike) {
  Slice s =
      Slice::Make(Range(31), Range(31, -1.0f, 30.0f), 0, 1, 2, 0.0f, [](float, float, float* a, float* b) {
        *a = 0;
        *b = 1;
      });
  for (int quality : {kStreamFaster, kStreamBetter}) {
    std::vector<StreamLine> lines;
    ASSERT_TRUE(TraceStreamLines(s.View(quality), lines));
    std::set<float> columns;
    for (const StreamLine& l : lines) {
      columns.insert(l.points[0]);
      for (int p = 1; p < l.PointCount(); ++p) {
        ASSERT_EQ(l.points[3 * p], l.points[0]);
        ASSERT_NEAR(std::fabs(l.points[3 * p + 1] - l.points[3 * (p - 1) + 1]), 0.45f, 1e-4f);
      }
      const float end = l.points[3 * (l.PointCount() - 1) + 1];
      EXPECT_TRUE(end < 0 || end > 30) << end;
    }
    EXPECT_EQ(columns, std::set<float>({0.5f, 3.5f, 6.5f, 9.5f, 12.5f, 15.5f, 18.5f, 21.5f, 24.5f, 27.5f}));
  }
}

// Solid-body rotation is linear, so the bilinear flow is exact and every
// Euler step is perpendicular to the radius: r^2 grows by (0.45 s)^2 per
// step, and nothing else moves the line.
TEST_F(StreamlineTest, SolidBodyRotationDriftsOnlyByTheEulerStep) {
  const float cx = 20.3f, cy = 19.6f;
  for (int quality : {kStreamFaster, kStreamBetter}) {
    Slice s = Slice::Make(Range(41, 0.5f), Range(41, 0.5f), 0, 1, 2, 0.0f,
                          [&](float x, float y, float* a, float* b) {
                            *a = -(y - cy / 2);
                            *b = x - cx / 2;
                          });
    std::vector<StreamLine> lines;
    ASSERT_TRUE(TraceStreamLines(s.View(quality), lines));
    ASSERT_GT(lines.size(), 10u);
    const double step = 0.45 * 0.5;
    int checked = 0;
    for (const StreamLine& l : lines)
      for (int p = 1; p < l.PointCount(); ++p) {
        const float* a = &l.points[3 * (p - 1)];
        const float* b = &l.points[3 * p];
        const double ra = std::pow(a[0] - cx / 2, 2) + std::pow(a[1] - cy / 2, 2);
        const double rb = std::pow(b[0] - cx / 2, 2) + std::pow(b[1] - cy / 2, 2);
        ASSERT_NEAR(rb - ra, step * step, 2e-4) << "quality " << quality;
        ++checked;
      }
    EXPECT_GT(checked, 200);
  }
}

// A smooth random flow on an unevenly spaced grid, with multipliers: every
// step points along the multiplied bilinear field at its start (forward) or
// against it (backward), within 1e-4 rad.
TEST_F(StreamlineTest, EveryStepFollowsTheMultipliedBilinearField) {
  std::vector<float> us, vs;
  float x = 0;
  for (int k = 0; k < 31; ++k) us.push_back(x), x += 0.6f + 0.4f * std::sin(0.7f * k) * std::sin(0.7f * k);
  float y = 0;
  for (int k = 0; k < 25; ++k) vs.push_back(y), y += 0.5f + 0.3f * ((k * 7) % 5) / 5.0f;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coef(-1, 1);
  float c[8];
  for (float& v : c) v = coef(rng);
  Slice s = Slice::Make(us, vs, 0, 1, 2, 1.5f, [&](float px, float py, float* a, float* b) {
    *a = c[0] * std::sin(0.3f * px + c[1]) + c[2] * std::cos(0.4f * py) + 0.3f;
    *b = c[3] * std::cos(0.25f * px * c[4]) + c[5] * std::sin(0.35f * py + c[6]) + c[7] * 0.2f;
  });
  for (int quality : {kStreamFaster, kStreamBetter}) {
    StreamGrid& g = s.View(quality);
    g.multiplierA = 2.0f;
    g.multiplierB = 0.5f;
    std::vector<StreamLine> lines;
    ASSERT_TRUE(TraceStreamLines(g, lines));
    std::vector<float> query, steps;
    std::vector<int> dirs;
    for (const StreamLine& l : lines) {
      // A line's first step tells its direction: forward lines come first.
      for (int p = 1; p < l.PointCount(); ++p) {
        query.push_back(l.points[3 * (p - 1)]);
        query.push_back(l.points[3 * (p - 1) + 1]);
        steps.push_back(l.points[3 * p] - l.points[3 * (p - 1)]);
        steps.push_back(l.points[3 * p + 1] - l.points[3 * (p - 1) + 1]);
        ASSERT_EQ(l.points[3 * p + 2], 1.5f);
      }
    }
    ASSERT_GT(query.size(), 400u);
    fieldtest::TempFile file("stream");
    {
      std::ofstream out(file.path, std::ios::binary);
      std::vector<float> data(us);
      data.insert(data.end(), vs.begin(), vs.end());
      data.insert(data.end(), s.a.begin(), s.a.end());
      data.insert(data.end(), s.b.begin(), s.b.end());
      data.insert(data.end(), query.begin(), query.end());
      out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * 4));
    }
    const std::string cmd = "/usr/bin/python3 " REZA_STREAM_ORACLE_PY " " + std::to_string(us.size()) + " " +
                            std::to_string(vs.size()) + " " + std::to_string(query.size() / 2) + " " +
                            file.path;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::size_t n = 0;
    double worst = 0;
    double fa, fb;
    while (std::fscanf(p, "%lf %lf", &fa, &fb) == 2 && n < steps.size() / 2) {
      fa *= 2.0;
      fb *= 0.5;
      const double sa = steps[2 * n], sb = steps[2 * n + 1];
      // Forward or backward, the step lies on the field's line.
      const double cross = fa * sb - fb * sa;
      const double dot = fa * sa + fb * sb;
      const double angle = std::atan2(std::fabs(cross), std::fabs(dot));
      worst = std::max(worst, angle);
      ++n;
    }
    pclose(p);
    EXPECT_EQ(n, steps.size() / 2);
    EXPECT_LT(worst, 1e-4) << "quality " << quality;
  }
}

// A flow into a point: in faster quality on cells twice as long as wide
// (proximity tests only every 140 steps) a line that reaches the point
// jumps back and forth across it until 35 steps gain less than half a cell,
// and stops at a multiple of 35 steps.
TEST_F(StreamlineTest, CirclingLineStopsAfterThirtyFiveSteps) {
  const float cx = 10.3f, cy = 9.7f;
  Slice s = Slice::Make(Range(21), Range(11, 2.0f), 0, 1, 2, 0.0f, [&](float x, float y, float* a, float* b) {
    *a = -(x - cx);
    *b = -(y - cy);
  });
  std::vector<StreamLine> lines;
  ASSERT_TRUE(TraceStreamLines(s.View(kStreamFaster), lines));
  int circling = 0;
  for (const StreamLine& l : lines) {
    const int steps = l.PointCount() - 1;
    const float* last = &l.points[3 * steps];
    if (std::hypot(last[0] - cx, last[1] - cy) > 0.5f) continue;
    EXPECT_EQ(steps % 35, 0) << steps;
    const float* back = &l.points[3 * (steps - 35)];
    EXPECT_LT(std::hypot(last[0] - back[0], last[1] - back[1]), 0.5f);
    ++circling;
  }
  EXPECT_GT(circling, 3);
}

// In better quality a line stops where it comes within 0.2 of a cell of
// another line, so only line ends come that close.
TEST_F(StreamlineTest, BetterQualityKeepsLinesApart) {
  Slice s = Slice::Make(Range(30), Range(30), 0, 1, 2, 0.0f, [&](float x, float y, float* a, float* b) {
    *a = std::sin(0.3f * y) + 0.2f;
    *b = std::cos(0.25f * x);
  });
  std::vector<StreamLine> lines;
  ASSERT_TRUE(TraceStreamLines(s.View(kStreamBetter), lines));
  int stoppedByOthers = 0;
  // Lines come in the order they were traced. A later line's last point may
  // come close to an earlier line (that is where it stopped), and so may
  // any point to a seed point, which is tested but not recorded.
  for (std::size_t m = 0; m < lines.size(); ++m) {
    for (std::size_t o = m + 1; o < lines.size(); ++o) {
      if (lines[o].seed == lines[m].seed) continue;
      for (int p = 1; p < lines[m].PointCount(); ++p) {
        const float* a = &lines[m].points[3 * p];
        for (int q = 1; q < lines[o].PointCount() - 1; ++q) {
          const float* b = &lines[o].points[3 * q];
          ASSERT_FALSE(std::fabs(a[0] - b[0]) <= 0.2f && std::fabs(a[1] - b[1]) <= 0.2f)
              << "line " << m << " point " << p << ", line " << o << " point " << q;
        }
      }
    }
    const float* end = &lines[m].points[3 * (lines[m].PointCount() - 1)];
    if (end[0] > 0 && end[0] < 29 && end[1] > 0 && end[1] < 29) ++stoppedByOthers;
  }
  EXPECT_GT(stoppedByOthers, 0);
}

// Missing flow values end a line before it steps out of a cell touching
// them; a zero flow gives no lines at all.
TEST_F(StreamlineTest, MissingValuesAndCalmEndLines) {
  Slice s = Slice::Make(Range(20), Range(10), 0, 1, 2, 0.0f, [&](float x, float, float* a, float* b) {
    *a = x >= 12 ? NAN : 1.0f;
    *b = 0;
  });
  std::vector<StreamLine> lines;
  ASSERT_TRUE(TraceStreamLines(s.View(kStreamBetter), lines));
  ASSERT_FALSE(lines.empty());
  for (const StreamLine& l : lines)
    for (int p = 0; p < l.PointCount(); ++p) EXPECT_LT(l.points[3 * p], 12.0f);
  for (float& v : s.a) v = 0;
  ASSERT_TRUE(TraceStreamLines(s.View(kStreamBetter), lines));
  EXPECT_TRUE(lines.empty());
}

// A store that cannot grow ends the computation: its message, no lines.
TEST_F(StreamlineTest, StoreThatCannotGrowEndsTheComputation) {
  Slice s = Slice::Make(Range(100), Range(100), 0, 1, 2, 0.0f, [&](float, float, float* a, float* b) {
    *a = 1;
    *b = 0.3f;
  });
  std::vector<StreamLine> lines;
  EXPECT_FALSE(TraceStreamLines(s.View(kStreamBetter), lines, 2048));
  EXPECT_TRUE(lines.empty());
  const auto m = twstubs::Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "vuvuDOD: ExpandPntSpace: Unable to allocate memory\n");
  twstubs::ClearMessages();
  EXPECT_TRUE(TraceStreamLines(s.View(kStreamBetter), lines, 1u << 20));
  EXPECT_FALSE(lines.empty());
  EXPECT_TRUE(twstubs::Messages().empty());
}

std::vector<float> Flattened(const std::vector<StreamLine>& lines) {
  std::vector<float> out;
  for (const StreamLine& l : lines) {
    out.push_back(static_cast<float>(l.seed));
    out.insert(out.end(), l.points.begin(), l.points.end());
    out.insert(out.end(), l.heads.begin(), l.heads.end());
  }
  return out;
}

// A swirl over an n x m slice of unit cells.
Slice Swirl(int n, int m) {
  return Slice::Make(Range(n), Range(m), 0, 1, 2, 0.0f, [&](float x, float y, float* a, float* b) {
    *a = std::sin(0.21f * y) + 0.4f;
    *b = std::cos(0.17f * x) - 0.2f;
  });
}

// Work arrays kept between traces serve the next ones as they are (the
// same slice, the other quality, a smaller slice): the same blocks, not a
// byte more, the lines of a trace that takes its own arrays; all go back
// at Release. The room a kept store has does not lift the store's cap.
TEST_F(StreamlineTest, KeptWorkArraysServeTheNextTracesAsTheyAre) {
  Slice big = Swirl(70, 60), small = Swirl(40, 31);
  struct Case {
    const char* what;
    Slice& slice;
    int quality;
  } cases[] = {
      {"again", big, kStreamBetter}, {"faster", big, kStreamFaster}, {"smaller", small, kStreamBetter}};
  std::vector<std::vector<float>> expected;
  std::vector<StreamLine> lines;
  for (const Case& c : cases) {
    ASSERT_TRUE(TraceStreamLines(c.slice.View(c.quality), lines));
    expected.push_back(Flattened(lines));
  }
  std::vector<StreamLine>().swap(lines);
  const int64_t baseline = MemBytesInUse();
  StreamWork work;
  ASSERT_TRUE(TraceStreamLines(big.View(kStreamBetter), lines, kStreamStoreUnlimited, &work));
  EXPECT_EQ(Flattened(lines), expected[0]);
  const std::size_t held = work.Bytes();
  EXPECT_GT(held, 0u);
  void* blocks[kStreamWorkBlocks];
  for (int n = 0; n < kStreamWorkBlocks; ++n) blocks[n] = work.Block(n);
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    // (No SCOPED_TRACE: its stack would stay in the memory count.)
    const char* what = cases[c].what;
    ASSERT_TRUE(TraceStreamLines(cases[c].slice.View(cases[c].quality), lines, kStreamStoreUnlimited, &work))
        << what;
    EXPECT_EQ(Flattened(lines), expected[c]) << what;
    EXPECT_EQ(work.Bytes(), held) << what;
    for (int n = 0; n < kStreamWorkBlocks; ++n) EXPECT_EQ(work.Block(n), blocks[n]) << what << " block " << n;
  }
  work.Release();
  std::vector<StreamLine>().swap(lines);
  EXPECT_EQ(MemBytesInUse(), baseline);

  ASSERT_TRUE(TraceStreamLines(big.View(kStreamBetter), lines, kStreamStoreUnlimited, &work));
  EXPECT_FALSE(TraceStreamLines(big.View(kStreamBetter), lines, 2048, &work));
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(twstubs::Messages().size(), 1u);
  EXPECT_EQ(twstubs::Messages()[0].text, "vuvuDOD: ExpandPntSpace: Unable to allocate memory\n");
}

TEST_F(StreamlineTest, ArrowheadsSitInOddCellsAlongTheFlow) {
  Slice s = Slice::Make(Range(12), Range(12), 0, 1, 2, 0.0f, [&](float, float, float* a, float* b) {
    *a = 1;
    *b = 0;
  });
  std::vector<StreamLine> lines;
  ASSERT_TRUE(TraceStreamLines(s.View(kStreamBetter), lines));
  int heads = 0;
  for (const StreamLine& l : lines)
    for (int h = 0; h < l.HeadCount(); ++h) {
      const float* head = &l.heads[9 * h];
      // Tip ahead of both wings by 0.5185185 of a 0.45 step, wings 0.15 to either side.
      EXPECT_NEAR(head[3] - head[0], 0.5185185f * 0.45f, 1e-5f);
      EXPECT_NEAR(head[3] - head[6], 0.5185185f * 0.45f, 1e-5f);
      EXPECT_NEAR(head[1] - head[4], -0.15f, 1e-5f);
      EXPECT_NEAR(head[7] - head[4], 0.15f, 1e-5f);
      EXPECT_EQ(static_cast<int>(std::floor(head[4])) % 2, 1);
      ++heads;
    }
  // Rows 0, 3, 6, 9 carry lines; the odd rows among them (3, 9) get heads in
  // their odd cells.
  EXPECT_EQ(heads, 2 * 5);
}

TEST_F(StreamlineTest, OptionDefaultsAndAxes) {
  struct Row {
    int a, b;
    StreamOptions in, out;
  } rows[] = {
      {1, 2, UnsetStreamOptions(), {{FLT_MAX, 1, 1}, 0}},
      {0, 1, UnsetStreamOptions(), {{1, 1, FLT_MAX}, 0}},
      {0, 2, {{3, 4, FLT_MAX}, 1}, {{3, FLT_MAX, 1}, 1}},
      {3, 3, UnsetStreamOptions(), {{1, 1, 1}, 0}},
  };
  for (Row r : rows) {
    FillStreamDefaults(r.in, r.a, r.b);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.in.multiplier[k], r.out.multiplier[k]);
    EXPECT_EQ(r.in.quality, r.out.quality);
  }
  const int want[3][3] = {{1, 2, 0}, {0, 2, 1}, {0, 1, 2}};
  for (int axis = 0; axis < 3; ++axis) {
    int u, v, w;
    ASSERT_TRUE(StreamPlaneAxes(axis, &u, &v, &w));
    EXPECT_EQ(u, want[axis][0]);
    EXPECT_EQ(v, want[axis][1]);
    EXPECT_EQ(w, want[axis][2]);
  }
  EXPECT_TRUE(twstubs::Messages().empty());
  int u, v, w;
  EXPECT_FALSE(StreamPlaneAxes(5, &u, &v, &w));
  ASSERT_EQ(twstubs::Messages().size(), 1u);
  EXPECT_EQ(twstubs::Messages()[0].text, "vuvuDOD: Unknown axis for stream lines 5");
}

// An oblique plane through x = y: u is x (its first edge runs along x + y,
// x first), v is z, and the flow (1, 1, 0) has the in-plane component
// sqrt(2) along the first edge.
TEST_F(StreamlineTest, ObliquePlaneProjection) {
  std::vector<float> pts;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) pts.insert(pts.end(), {float(i), float(i), float(j)});
  ObliqueStreamPlane plane;
  ASSERT_TRUE(ObliqueStreamAxes(4, 3, pts.data(), plane));
  EXPECT_EQ(plane.u, 0);
  EXPECT_EQ(plane.v, 2);
  EXPECT_EQ(plane.w, 1);
  const float vx[1] = {1}, vy[1] = {1}, vz[1] = {2};
  float a[1], b[1];
  ProjectStreamComponents(plane, 1, vx, vy, vz, a, b);
  EXPECT_NEAR(a[0], std::sqrt(2.0f), 1e-6f);
  EXPECT_NEAR(b[0], 2.0f, 1e-6f);
  std::vector<float> flat(12 * 3, 0.0f);
  EXPECT_FALSE(ObliqueStreamAxes(4, 3, flat.data(), plane));
}

} // namespace

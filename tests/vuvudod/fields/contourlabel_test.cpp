// Contour labels: spacing along a straight line, crowded cells, the
// orientation on horizontal and vertical slices, and level texts that follow
// the significant figures with or without labels.
#include "vuvudod/fields/contourlabel.h"

#include "tests/twclib/stubs/twstubs.h"
#include "twClib/twsigfig.h"
#include "vuvudod/core/sighold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

struct Grid {
  int32_t ni = 0, nj = 0;
  std::vector<float> loc, val;
  ContourGrid View() const {
    ContourGrid g;
    g.ni = ni;
    g.nj = nj;
    g.locations = loc.data();
    g.values = val.data();
    return g;
  }
};

// Point (i, j) at place(i, j), value f(i, j).
Grid Make(int ni, int nj, const std::function<void(int, int, float*)>& place,
          const std::function<float(int, int)>& f) {
  Grid g;
  g.ni = ni;
  g.nj = nj;
  for (int j = 0; j < nj; ++j)
    for (int i = 0; i < ni; ++i) {
      float p[3];
      place(i, j, p);
      g.loc.insert(g.loc.end(), p, p + 3);
      g.val.push_back(f(i, j));
    }
  return g;
}

class ContourLabelTest : public ::testing::Test {
protected:
  void SetUp() override {
    SigHold_c::DisableHolds();
    figures.SetNumFigures(4);
  }
  void Contour(const Grid& g, ContourOptions levels, int labelMode, float width = 0.1f) {
    std::vector<int32_t> counts;
    DoContours(g.View(), levels, set, &counts);
    PlaceContourLabels(
        g.View(), labelMode, counts, figures, [=](const char*) { return width; }, set);
  }
  twSigFig figures;
  ContourSet set;
};

// A straight line three label spacings G long gets labels at 0.5 G and
// 2.5 G: the candidate at 1.5 G is not more than G after the first.
TEST_F(ContourLabelTest, StraightLineThreeSpacingsLong) {
  // Row 0 of width W and column 0 of height 3 make G = 100 (W + 3) / 641.413239,
  // a hair below 1.
  const float W = 3.414f;
  const Grid g = Make(
      2, 4, [&](int i, int j, float* p) { p[0] = W * i, p[1] = float(j), p[2] = 0; },
      [](int i, int) { return float(i); });
  Contour(g, {0.5f, 0.5f - 1, 1}, 2);
  ASSERT_EQ(set.LevelCount(), 2);
  const ContourLevel& l = set.levels[1];
  ASSERT_EQ(l.lines.size(), 1u);
  ASSERT_EQ(l.labels.size(), 2u);
  std::set<float> ys;
  for (const ContourLabel& label : l.labels) {
    EXPECT_NEAR(label.position[0], W / 2, 1e-5f);
    ys.insert(label.position[1]);
    EXPECT_NEAR(label.tilt, 0, 1e-6f);
  }
  EXPECT_NEAR(*ys.begin(), 0.5f, 1e-4f);
  EXPECT_NEAR(*ys.rbegin(), 2.5f, 1e-4f);
  // A text as long as the run gets no label.
  Contour(g, {0.5f, 0.5f - 1, 1}, 2, 3.0f);
  EXPECT_TRUE(set.levels[1].labels.empty());
  // Label mode 0 keeps the texts and places nothing.
  Contour(g, {0.5f, 0.5f - 1, 1}, 0);
  EXPECT_TRUE(set.levels[1].labels.empty());
  twSigFig same;
  same.SetNumFigures(4);
  same.SetValue(0.5);
  EXPECT_STREQ(set.levels[1].text, static_cast<const char*>(same));
}

// A line not longer than G gets one label per run, at the run's middle.
TEST_F(ContourLabelTest, ShortLineGetsOneLabelInTheMiddle) {
  const Grid g = Make(
      3, 2, [&](int i, int j, float* p) { p[0] = float(i), p[1] = 0.5f * j, p[2] = 0; },
      [](int i, int) { return float(i); });
  Contour(g, {0.25f, 0.25f - 1, 1}, 2, 0.01f);
  const ContourLevel& l = set.levels[1];
  ASSERT_EQ(l.labels.size(), 1u);
  EXPECT_NEAR(l.labels[0].position[1], 0.25f, 1e-5f);
}

// Many levels through the same cells crowd them: no labels there.
TEST_F(ContourLabelTest, CrowdedCellsGetNoLabels) {
  const Grid g = Make(
      2, 4, [&](int i, int j, float* p) { p[0] = 3.414f * i, p[1] = float(j), p[2] = 0; },
      [](int i, int) { return float(i); });
  Contour(g, {0.99f, 0.01f, 0.01f}, 2);
  int labels = 0;
  for (const ContourLevel& l : set.levels) labels += static_cast<int>(l.labels.size());
  EXPECT_EQ(labels, 0);
}

// A vertical slice (the x-z plane) has tilt pi/2; a slanted one in between;
// the text runs along the line in the slice's own plane.
TEST_F(ContourLabelTest, OrientationOnSlices) {
  struct Row {
    const char* what;
    std::function<void(int, int, float*)> place;
    float tilt;
  } rows[] = {
      {"vertical", [](int i, int j, float* p) { p[0] = 3.414f * i, p[1] = 7, p[2] = float(j); }, kPi / 2},
      {"slanted", [](int i, int j, float* p) { p[0] = 3.414f * i, p[1] = float(j), p[2] = float(j); },
       kPi / 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Grid g = Make(2, 4, r.place, [](int i, int) { return float(i); });
    Contour(g, {0.5f, 0.5f - 1, 1}, 2);
    const ContourLevel& l = set.levels[1];
    ASSERT_FALSE(l.labels.empty());
    for (const ContourLabel& label : l.labels) {
      EXPECT_NEAR(label.tilt, r.tilt, 1e-5f);
      // The line runs along the slice's second grid direction, across the
      // first: at right angles to x in the slice's plane.
      EXPECT_NEAR(std::fabs(label.inPlane), kPi / 2, 1e-4f);
    }
  }
}

TEST_F(ContourLabelTest, LevelTextsFollowTheSignificantFigures) {
  const Grid g = Make(
      3, 3, [](int i, int j, float* p) { p[0] = float(i), p[1] = float(j), p[2] = 0; },
      [](int i, int j) { return 0.001f * (i + j); });
  struct Row {
    int figures;
    const char* text;
  } rows[] = {{2, "0.0012"}, {4, "0.001235"}, {1, "0.001"}};
  for (const Row& r : rows) {
    figures.SetNumFigures(r.figures);
    Contour(g, {0.00223457f, 0.00123457f, 0.001f}, 0);
    ASSERT_EQ(set.LevelCount(), 2);
    EXPECT_STREQ(set.levels[0].text, r.text);
  }
}

} // namespace

/*
 * Checks that the grid-cell interpolator reproduces a linear field over point lattices. MakeGrid
 * places points by an index-to-position map and records their bounds. FieldAt samples the field in
 * storage order. Check runs Setup then WeightedMean, and reduces the output to a worst error and a
 * count of non-finite results. WalkSteps bounds the search cost, and the fixture resets all data
 * spaces around each test.
 */
#include "vuvudod/scene/gridcellinterp.h"

#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/sighold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using Map = std::function<Point3f(double i, double j, double k)>;

struct Grid {
  std::unique_ptr<DataContainXD_c<Point3f>> points;
  std::vector<float> values;
  Point3d lo, hi;
};

// A grid of nx x ny x nz points placed by the map, with a linear field.
Grid MakeGrid(int nx, int ny, int nz, const Map& map) {
  Grid g;
  g.points = std::make_unique<DataContainXD_c<Point3f>>(2, nx, ny, nz);
  // Starting at ±1e30 lets the first point set both bounds; e.g. a 4x4x4 Regular grid ends with 0
  // and 30 on each axis.
  g.lo.Set(1e30, 1e30, 1e30);
  g.hi.Set(-1e30, -1e30, -1e30);
  // The centre-point test expects point (i,j,k) to have reference i + nx·j + nx·ny·k, e.g. 13 for
  // (1,1,1) in a 3x3x3 grid.
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const Point3f p = map(i, j, k);
        *(*g.points)(i, j, k) = p;
        g.lo.Set(std::fmin(g.lo.x, p.x), std::fmin(g.lo.y, p.y), std::fmin(g.lo.z, p.z));
        g.hi.Set(std::fmax(g.hi.x, p.x), std::fmax(g.hi.y, p.y), std::fmax(g.hi.z, p.z));
      }
  return g;
}

// The field is linear in position, so linear-exact interpolation reproduces it up to float
// rounding; e.g. it is 31 at (10,0,0).
double Field(const Point3f& p) { return 3.0 * p.x - 2.0 * p.y + 0.5 * p.z + 1.0; }

std::vector<float> FieldAt(const Grid& g) {
  std::vector<float> v;
  const int n = g.points->GetNX() * g.points->GetNY() * g.points->GetNZ();
  for (int r = 0; r < n; ++r) v.push_back(static_cast<float>(Field(g.points->GetData()[r])));
  return v;
}

Point3f Regular(double i, double j, double k) {
  return Point3f(static_cast<float>(10 * i), static_cast<float>(10 * j), static_cast<float>(10 * k));
}
// The map is affine in i, j, k, so cells are congruent skewed parallelepipeds and the field stays
// linear in the indices; e.g. (1,0,0) maps to (11,-3,0.5).
Point3f Affine(double i, double j, double k) {
  return Point3f(static_cast<float>(10 * i + 2 * j + 1), static_cast<float>(8 * j + 1.5 * k - 3),
                 static_cast<float>(6 * k + 0.5 * i));
}

// Interpolates the linear field at the locations; returns the worst error
// and the count of missing results.
void Check(const Grid& g, const std::vector<Point3f>& locs, double& worst, int& missing,
           GridCellInterpolator* used = nullptr) {
  GridCellInterpolator local;
  GridCellInterpolator& interp = used ? *used : local;
  interp.Setup(g.lo, g.hi, g.points.get(), locs.data(), static_cast<int32_t>(locs.size()));
  const std::vector<float> values = FieldAt(g);
  std::vector<float> out(locs.size());
  interp.WeightedMean(values.data(), out.data());
  worst = 0;
  missing = 0;
  for (size_t n = 0; n < locs.size(); ++n) {
    // Non-finite output is the missing value: it is counted and kept out of the error.
    if (!std::isfinite(out[n])) {
      ++missing;
      continue;
    }
    worst = std::fmax(worst, std::fabs(out[n] - Field(locs[n])));
  }
}

class GridCellTest : public ::testing::Test {
protected:
  // Holds are off so no interruption poll throws, and the reset means no test sees another's
  // tables.
  void SetUp() override {
    SigHold_c::DisableHolds();
    DataSpaceResetAll();
  }
  void TearDown() override { DataSpaceResetAll(); }
};

} // namespace

// Location (1,1,1) is grid point 13 itself, so the fourth slot takes all the weight and the first
// cell searched holds it.
TEST_F(GridCellTest, CentrePointOfARegularGridIsTheCornerOfT1) {
  const Grid g = MakeGrid(3, 3, 3, [](double i, double j, double k) {
    return Point3f(static_cast<float>(i), static_cast<float>(j), static_cast<float>(k));
  });
  GridCellInterpolator interp;
  const Point3f loc(1, 1, 1);
  interp.Setup(g.lo, g.hi, g.points.get(), &loc, 1);
  interp.Lock();
  const InterpEntry_c e = interp.Table()[0];
  interp.Unlock();
  const int32_t refs[4] = {1 + 0 + 9, 1 + 3 + 0, 0 + 3 + 9, 1 + 3 + 9}; // (1,0,1) (1,1,0) (0,1,1) (1,1,1)
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(e.reference[k], refs[k]);
    EXPECT_EQ(e.weight[k], k == 3 ? 1.0f : 0.0f);
  }
  EXPECT_EQ(interp.WalkSteps(), 1);
}

// Linear fields are reproduced wherever a location falls: random interior
// points, every grid point, planes through the grid at quarter cells (where
// locations share coordinates with tetrahedra centroids) and lattices on
// cell faces (where walks could go back and forth).
TEST_F(GridCellTest, LinearFieldsAreExact) {
  struct Case {
    const char* name;
    Map map;
    int nx, ny, nz;
    std::function<std::vector<Point3f>(const Grid&)> locations;
  };
  std::mt19937 rng(2);
  // Index coordinates in [0.01, 0.99] of each span, mapped through Affine, keep every location
  // strictly inside an Affine grid.
  auto randomInside = [&](const Grid& g) {
    std::uniform_real_distribution<double> u(0.01, 0.99);
    std::vector<Point3f> v;
    for (int n = 0; n < 3000; ++n)
      v.push_back(Affine(u(rng) * (g.points->GetNX() - 1), u(rng) * (g.points->GetNY() - 1),
                         u(rng) * (g.points->GetNZ() - 1)));
    return v;
  };
  auto everyPoint = [](const Grid& g) {
    const int n = g.points->GetNX() * g.points->GetNY() * g.points->GetNZ();
    return std::vector<Point3f>(g.points->GetData(), g.points->GetData() + n);
  };
  // Covers the 6x4x4 Regular box, x 0..50 and y, z 0..30, in 1.25 steps; a·0.6 stretches a's range
  // onto z.
  auto planes = [](const Grid&) {
    std::vector<Point3f> v;
    for (double a = 0; a <= 50; a += 1.25)
      for (double b = 0; b <= 30; b += 1.25) {
        v.push_back(Point3f(static_cast<float>(a), static_cast<float>(b), 15.0f));       // z = 15
        v.push_back(Point3f(20.0f, static_cast<float>(b), static_cast<float>(a * 0.6))); // x = 20
      }
    return v;
  };
  // Half index steps hit grid points, edge midpoints, face centres and cell centres: 19·17·13 =
  // 4199 locations for 10x9x7.
  auto faceLattice = [](const Grid& g) {
    std::vector<Point3f> v;
    for (double k = 0; k <= g.points->GetNZ() - 1; k += 0.5)
      for (double j = 0; j <= g.points->GetNY() - 1; j += 0.5)
        for (double i = 0; i <= g.points->GetNX() - 1; i += 0.5) v.push_back(Affine(i, j, k));
    return v;
  };
  const Case cases[] = {
      {"random points in an affine grid", Affine, 6, 5, 4, randomInside},
      {"every grid point", Affine, 6, 5, 4, everyPoint},
      {"planes at quarter cells", Regular, 6, 4, 4, planes},
      {"half-cell lattice on faces", Affine, 10, 9, 7, faceLattice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Grid g = MakeGrid(c.nx, c.ny, c.nz, c.map);
    const std::vector<Point3f> locs = c.locations(g);
    double worst;
    int missing;
    GridCellInterpolator interp;
    Check(g, locs, worst, missing, &interp);
    EXPECT_EQ(missing, 0);
    // Field values reach a few hundred, so 2e-3 allows for float rounding; the walk bound below is
    // e.g. 3000 · 3 · 2 · 15 = 270000 for the random case.
    EXPECT_LT(worst, 2e-3);
    // Bounded walks: a cell is visited at most 2 (NX + NY + NZ) times per
    // search, a few searches per location.
    EXPECT_LT(interp.WalkSteps(), static_cast<int64_t>(locs.size()) * 3 * 2 * (c.nx + c.ny + c.nz));
  }
}

TEST_F(GridCellTest, OutsideTheBoxIsMissingWithoutASearch) {
  // The box is 0..30 per axis; the first location leaves it below x and the second above z.
  const Grid g = MakeGrid(4, 4, 4, Regular);
  GridCellInterpolator interp;
  const Point3f locs[] = {{-1, 5, 5}, {5, 5, 31}};
  interp.Setup(g.lo, g.hi, g.points.get(), locs, 2);
  const std::vector<float> values = FieldAt(g);
  float out[2];
  interp.WeightedMean(values.data(), out);
  EXPECT_FALSE(std::isfinite(out[0]));
  EXPECT_FALSE(std::isfinite(out[1]));
  EXPECT_EQ(interp.WalkSteps(), 0);
}

TEST_F(GridCellTest, ACollapsedCellCostsOnlyItsOwnLocations) {
  // Point (2,1,1) lies on (2,1,0): the cells around it span no plane.
  Grid g = MakeGrid(5, 3, 3, Regular);
  *(*g.points)(2, 1, 1) = *(*g.points)(2, 1, 0);
  // The cells touching the moved point have i in 1..2 and j, k in 0..1; these locations lie in
  // cells (0,0,0), (3,1,1) and (0,1,0), so they must stay exact.
  const std::vector<Point3f> locs = {{5, 5, 5}, {35, 15, 15}, {5, 12, 6}};
  double worst;
  int missing;
  Check(g, locs, worst, missing);
  EXPECT_EQ(missing, 0);
  EXPECT_LT(worst, 1e-3);
}

TEST_F(GridCellTest, AnInterruptedComputationNeverLeavesATable) {
  const Grid g = MakeGrid(6, 5, 4, Affine);
  std::vector<Point3f> locs(500, Affine(2.5, 2.5, 1.5));
  GridCellInterpolator interp;
  interp.Setup(g.lo, g.hi, g.points.get(), locs.data(), 500);
  const std::vector<float> values = FieldAt(g);
  std::vector<float> out(500);
  // Static, so the captureless probe can read it.
  static int pipeData;
  pipeData = 0;
  SigSetPipeProbe([]() { return pipeData; });
  // With holds reset and the signal cleared, the probe reporting data is the only interrupt
  // source.
  SigHold_c::EnableHolds();
  SigHold_c::ResetHolds();
  SigSetSignal(0);
  pipeData = 1; // riri3Z wrote: the first poll throws
  EXPECT_THROW(interp.WeightedMean(values.data(), out.data()), SigInterrupt_c);
  SigHold_c::DisableHolds();
  SigSetPipeProbe(nullptr);
  SigSetSignal(0);
  DataSpaceCommitAll(); // the next render pass
  // The commit finds nothing: the interrupted table was dropped, not left pending.
  EXPECT_EQ(DataSpaceCount(), 0);
  // Holds and probe are off, so this call rebuilds the table uninterrupted.
  interp.WeightedMean(values.data(), out.data());
  EXPECT_NEAR(out[499], Field(locs[499]), 1e-3);
}

TEST_F(GridCellTest, NotSetUpIsReported) {
  GridCellInterpolator interp;
  testing::internal::CaptureStderr();
  interp.Lock();
  interp.Unlock();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("uninitialized 'Interpolate_c'"), std::string::npos);
}

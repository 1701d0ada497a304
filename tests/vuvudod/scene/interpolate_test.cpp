/*
 * Checks the nearest-points interpolator, which gives each location up to four weighted references
 * and combines reference values through WeightedMean, Maximum and Minimum. Tests cover exact and
 * duplicated hits, and missing results from too few references or NaN values. They also follow the
 * table's data-space lifecycle: one Compute until purged, and no table left after a throwing
 * Compute. A final test compares the chosen references with a k-d tree query run in Python.
 */
#include "vuvudod/scene/interpolate.h"

#include "tests/tempdir.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/sighold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Counts Compute calls, telling a reused table from a rebuilt one.
class CountingNearest : public NearestPointsInterpolator {
public:
  int computes = 0;
  void Compute() override {
    ++computes;
    NearestPointsInterpolator::Compute();
  }
};

class InterpolateTest : public ::testing::Test {
protected:
  // Holds are off so no poll throws, and the reset means no test sees another's tables.
  void SetUp() override {
    SigHold_c::DisableHolds();
    DataSpaceResetAll();
  }
  void TearDown() override { DataSpaceResetAll(); }
};

} // namespace

TEST_F(InterpolateTest, ExactHitTakesAlmostAllTheWeight) {
  const Point3f refs[] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {10, 10, 10}};
  const Point3f locs[] = {{10, 0, 0}};
  NearestPointsInterpolator interp;
  interp.Setup(refs, 5, locs, 1);
  const InterpEntry_c e = interp.FindEntry(locs[0]);
  float hit = 0;
  // Slot order is not fixed, so reference 1's weight is found by its number.
  for (int k = 0; k < 4; ++k)
    if (e.reference[k] == 1) hit = e.weight[k];
  EXPECT_GT(hit, 0.9999999f);
  const float values[] = {1, 7, 3, 4, 5};
  float out;
  // The remaining weight is too small to move the mean off 7.
  interp.WeightedMean(values, &out);
  EXPECT_FLOAT_EQ(out, 7.0f);
}

TEST_F(InterpolateTest, DuplicatedStationsShareTheWeight) {
  const Point3f refs[] = {{5, 5, 0}, {5, 5, 0}, {0, 0, 0}, {9, 9, 9}, {1, 2, 3}};
  const Point3f locs[] = {{5, 5, 0}};
  NearestPointsInterpolator interp;
  interp.Setup(refs, 5, locs, 1);
  const float values[] = {2, 4, 100, 100, 100};
  float out;
  // Both references at the location split its weight, giving (2 + 4) / 2 = 3; the 100s add nothing
  // measurable.
  interp.WeightedMean(values, &out);
  EXPECT_FLOAT_EQ(out, 3.0f);
}

TEST_F(InterpolateTest, FewerThanFourReferencesGiveTheMissingValue) {
  const Point3f refs[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const Point3f locs[] = {{0.2f, 0.2f, 0}};
  NearestPointsInterpolator interp;
  interp.Setup(refs, 3, locs, 1);
  const float values[] = {1, 2, 3};
  float mean, max, min;
  // With only three references no full entry exists, so the mean is missing.
  interp.WeightedMean(values, &mean);
  interp.Maximum(values, &max);
  interp.Minimum(values, &min);
  EXPECT_FALSE(std::isfinite(mean));
  // The unused slot is no reference: the others still give their extremes.
  EXPECT_EQ(max, 3.0f);
  EXPECT_EQ(min, 1.0f);
}

TEST_F(InterpolateTest, ExtremesAndNaNs) {
  // Location 0's four nearest are references 0 to 3, reference 4 being about 86 away, so values
  // {1,2,2,1} give 2 and 1; a NaN among those four makes mean, maximum and minimum all missing.
  const Point3f refs[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {50, 50, 50}};
  const Point3f locs[] = {{0.3f, 0.3f, 0.3f}, {49, 49, 49}};
  NearestPointsInterpolator interp;
  interp.Setup(refs, 5, locs, 2);
  struct Case {
    float values[5];
    float max, min; // of location 0; NaN: missing
  };
  // The missing value doubles as the table's marker; isnan on c.max selects the cases expecting
  // missing results.
  const float nan = GetMissingValue();
  const Case cases[] = {
      {{1, 2, 2, 1, 9}, 2, 1},
      {{nan, 2, 2, 1, 9}, nan, nan},
      {{1, 2, 2, nan, 9}, nan, nan},
  };
  for (const Case& c : cases) {
    float mean[2], max[2], min[2];
    interp.WeightedMean(c.values, mean);
    interp.Maximum(c.values, max);
    interp.Minimum(c.values, min);
    if (std::isnan(c.max)) {
      EXPECT_FALSE(std::isfinite(mean[0]));
      EXPECT_FALSE(std::isfinite(max[0]));
      EXPECT_FALSE(std::isfinite(min[0]));
    } else {
      EXPECT_EQ(max[0], c.max);
      EXPECT_EQ(min[0], c.min);
    }
  }
}

TEST_F(InterpolateTest, OneComputationUntilPurged) {
  const Point3f refs[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const Point3f locs[] = {{0.5f, 0.5f, 0.5f}, {0.1f, 0, 0}};
  CountingNearest interp;
  interp.Setup(refs, 4, locs, 2);
  const float a[] = {1, 1, 1, 1}, b[] = {2, 2, 2, 2};
  float out[2];
  // The first call computes the table and the second reuses it, so out[0] follows b's values.
  interp.WeightedMean(a, out);
  interp.WeightedMean(b, out);
  EXPECT_EQ(interp.computes, 1);
  EXPECT_FLOAT_EQ(out[0], 2.0f);
  // Once computed, the table's space is active, not pending.
  EXPECT_FALSE(DataSpaceIsPending(interp.GetSpaceId()));
  EXPECT_TRUE(DataSpaceIsActive(interp.GetSpaceId()));
  // Removing the active space makes the next call compute again, now from a's values.
  DataSpaceDeleteActive(interp.GetSpaceId()); // as a purge does
  interp.WeightedMean(a, out);
  EXPECT_EQ(interp.computes, 2);
  EXPECT_FLOAT_EQ(out[1], 1.0f);
}

TEST_F(InterpolateTest, AFailedComputationLeavesNoTable) {
  struct Failing : NearestPointsInterpolator {
    // The table is complete before the throw, so even a finished table must be dropped on unwind.
    void Compute() override {
      NearestPointsInterpolator::Compute();
      throw SigInterrupt_c();
    }
  };
  const Point3f refs[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const Point3f locs[] = {{0.5f, 0.5f, 0.5f}};
  Failing interp;
  interp.Setup(refs, 4, locs, 1);
  float out;
  const float v[] = {1, 2, 3, 4};
  EXPECT_THROW(interp.WeightedMean(v, &out), SigInterrupt_c);
  // The half table's space went on unwind: the next render pass finds
  // nothing to commit, and no lock gets the half table.
  const int32_t space = interp.GetSpaceId();
  EXPECT_FALSE(DataSpaceIsPending(space));
  DataSpaceCommitAll(); // the next render pass
  EXPECT_FALSE(DataSpaceIsActive(space));
  EXPECT_EQ(DataSpaceLock(0, space), nullptr);
  EXPECT_EQ(DataSpaceCount(), 0);
}

TEST_F(InterpolateTest, NotSetUpIsReportedAndGivesNothing) {
  NearestPointsInterpolator interp;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(interp.CheckValid());
  // 5 is a sentinel that must survive the call.
  float out = 5;
  interp.WeightedMean(nullptr, &out);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Attempt to use an uninitialized 'Interpolate_c' class.\n"), std::string::npos);
  EXPECT_EQ(out, 5.0f); // no locations, nothing written
}

// The location is reference 0, so its entry lists that reference with weight 1 at six decimals,
// and the output opens with the location line.
TEST_F(InterpolateTest, DumpWritesEveryEntry) {
  const Point3f refs[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const Point3f locs[] = {{0, 0, 0}};
  NearestPointsInterpolator interp;
  interp.Setup(refs, 4, locs, 1);
  testing::internal::CaptureStdout();
  interp.Dump();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Location 0 (0.00, 0.00, 0.00)\n"), 0u) << out;
  EXPECT_NE(out.find("    Ref[0] = (0.00, 0.00, 0.00), Weight = 1.000000\n"), std::string::npos) << out;
}

// The four nearest references equal scipy's cKDTree(k=4).
TEST_F(InterpolateTest, NearestFourEqualsKDTree) {
  // Fixed seeds give the same 300 references and 200 locations in [-100,100]³ on each run.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-100, 100);
  std::vector<Point3f> refs(300), locs(200);
  for (auto& p : refs) p = Point3f(u(rng), u(rng), u(rng));
  for (auto& p : locs) p = Point3f(u(rng), u(rng), u(rng));
  TempDir tmp("nearest");
  ASSERT_FALSE(tmp.Path().empty());
  const std::string& dir = tmp.Path();
  {
    std::ofstream f(dir + "/nearest-points.txt");
    // Nine significant digits round-trip each float, so both searches see identical points.
    f.precision(9);
    for (const auto& p : refs) f << p.x << " " << p.y << " " << p.z << "\n";
    f << "---\n";
    for (const auto& p : locs) f << p.x << " " << p.y << " " << p.z << "\n";
  }
  // The script splits the file at "---", queries the four nearest references per location and
  // writes one row of indices for each.
  const std::string script = "cd '" + dir +
                             "' && /usr/bin/python3 -c \""
                             "import numpy as np\n"
                             "from scipy.spatial import cKDTree\n"
                             "t=open('nearest-points.txt').read().split('---')\n"
                             "r=np.loadtxt(t[0].splitlines()); l=np.loadtxt(t[1].strip().splitlines())\n"
                             "d,i=cKDTree(r).query(l,k=4)\n"
                             "np.savetxt('nearest-oracle.txt',i,fmt='%d')\n\"";
  const int status = std::system(script.c_str());
  std::ifstream oracle(dir + "/nearest-oracle.txt");
  std::string text((std::istreambuf_iterator<char>(oracle)), std::istreambuf_iterator<char>());
  // A failed script leaves no oracle, so the status is checked before any index is parsed.
  ASSERT_EQ(status, 0) << "scipy (python3-scipy) is needed";
  std::istringstream indices(text);
  NearestPointsInterpolator interp;
  interp.Setup(refs.data(), 300, locs.data(), 200);
  for (int i = 0; i < 200; ++i) {
    // Compared as sets since the two searches need not order the four neighbours alike.
    std::set<int> want, got;
    for (int k = 0; k < 4; ++k) {
      int r;
      indices >> r;
      want.insert(r);
    }
    const InterpEntry_c e = interp.FindEntry(locs[i]);
    for (int k = 0; k < 4; ++k) got.insert(e.reference[k]);
    ASSERT_EQ(got, want) << "location " << i;
  }
}

// The viewer's road through a data set: open it read-only, walk the scheme
// table, open each scheme in an object of its kind, switch masking on, and
// read every frame's locations, values, maxima and minima, checking the
// error list after every step as the viewer does.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/megrid.h"
#include "medata/meparticle.h"
#include "mefixture.h"

namespace {

// Copies the scheme's current error text into a string, so that a failing check can print it after
// the message.
std::string Newest(const MEScheme& s) {
  std::string text;
  s.GetErr(text);
  return text;
}

// The scheme table is read in file order, and each name is checked together with its type string,
// so a swapped pair would fail. The error text is fetched before the first assertion, so a failed
// open shows its message.
TEST(MERoadDataSetTest, OpensWithThreeSchemes) {
  mefixture::TempDir dir;
  mefixture::WriteRoadDataSet(dir.Path());
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  std::string text;
  ds.GetErr(text);
  ASSERT_EQ(ds.Is_Err(), 0) << text;
  ASSERT_EQ(ds.GetNumSchemes(), 3);
  EXPECT_STREQ(ds.GetSchemeName(0), "wind");
  EXPECT_STREQ(ds.GetSchemeType(0), "Gridded");
  EXPECT_STREQ(ds.GetSchemeName(1), "stations");
  EXPECT_STREQ(ds.GetSchemeType(1), "Discrete");
  EXPECT_STREQ(ds.GetSchemeName(2), "plume");
  EXPECT_STREQ(ds.GetSchemeType(2), "Particle");
  EXPECT_EQ(ds.GetNumGridSchemes(), 1);
  EXPECT_EQ(ds.GetNumDiscSchemes(), 1);
  EXPECT_EQ(ds.GetNumPartSchemes(), 1);
  EXPECT_EQ(ds.GetVersion(), 5);
}

// Each test writes the road data set into its own temporary directory and opens it. An open that
// reports an error stops the test in SetUp, before any scheme is touched.
class MERoadTest : public ::testing::Test {
protected:
  void SetUp() override {
    mefixture::WriteRoadDataSet(dir.Path());
    ds = std::make_unique<MEDataSet>(dir.File("run1.DeDOR").c_str(), 2);
    ASSERT_EQ(ds->Is_Err(), 0);
  }
  // Opens scheme i as the viewer does: an empty object of the table's kind.
  MEScheme* OpenKind(int i) {
    // The type is copied into a std::string so that == compares the text and not the pointers. Any
    // type other than "Discrete" or "Particle" falls through to MEGrid.
    const std::string type = ds->GetSchemeType(i);
    MEScheme* s = type == "Discrete"   ? static_cast<MEScheme*>(new MEDiscrete)
                  : type == "Particle" ? static_cast<MEScheme*>(new MEParticle)
                                       : static_cast<MEScheme*>(new MEGrid);
    EXPECT_EQ(s->Is_Err(), 0);
    EXPECT_EQ(ds->OpenScheme(ds->GetSchemeName(i), s, -1), 1) << Newest(*s);
    EXPECT_EQ(s->Is_Err(), 0) << Newest(*s);
    EXPECT_EQ(ds->Is_Err(), 0);
    return s;
  }
  // Gives the path of a file written into this test's directory, for reading expected values back
  // out of it.
  std::string File(const char* name) const { return dir.File(name); }

  // The directory is declared before the data set, so the data set is destroyed first and the
  // directory is still there while the data set closes.
  mefixture::TempDir dir;
  std::unique_ptr<MEDataSet> ds;
};

// Wraps the scheme in parentheses, so any expression that yields a scheme reference works, and
// prints the newest error text when the check fails.
#define EXPECT_CLEAN(s) EXPECT_EQ((s).Is_Err(), 0) << Newest(s)

// Expected values come in as doubles and are narrowed to float, so EXPECT_FLOAT_EQ compares two
// floats within its few-ULP tolerance. A size mismatch stops the comparison before any indexing.
void ExpectValues(const std::vector<float>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(got[i], static_cast<float>(want[i]));
  }
}

TEST_F(MERoadTest, GridFollowsTheViewerRoad) {
  std::unique_ptr<MEScheme> s(OpenKind(0));
  EXPECT_STREQ(s->GetName(), "wind");
  EXPECT_STREQ(s->GetType(), "Gridded");
  EXPECT_STREQ(s->GetDataClass(), "Weather");
  // This is an ASSERT because the masking toggles and the masked reads below only mean something
  // if the scheme has a mask.
  ASSERT_EQ(s->ExistsMaskforScheme(), 1);
  EXPECT_EQ(s->ToggleAutomaticVarMasking(1), 1);
  EXPECT_EQ(s->GetVisualMaskID(), 1);
  EXPECT_EQ(s->ToggleVisualMask(1), 1);
  EXPECT_EQ(s->MaxMinInq(nullptr, nullptr), 1);
  EXPECT_EQ(s->GetLocConfig(), 0);
  // Only the x and y of the maximum location are compared; the z and the minimum location only
  // have to be read without error.
  float mx[3], mn[3];
  EXPECT_EQ(s->GetMaxXYZLocations(&mx[0], &mx[1], &mx[2]), 1);
  EXPECT_EQ(s->GetMinXYZLocations(&mn[0], &mn[1], &mn[2]), 1);
  EXPECT_FLOAT_EQ(mx[0], 3.0f);
  EXPECT_FLOAT_EQ(mx[1], 4.0f);
  EXPECT_EQ(s->GetCoordSystemCode(), 2);
  EXPECT_DOUBLE_EQ(s->GetXBase(), 10.0);
  EXPECT_DOUBLE_EQ(s->GetYBase(), 20.0);
  EXPECT_DOUBLE_EQ(s->GetZBase(), 0.5);
  ASSERT_EQ(s->NumFrames(), 3);
  const double* chart = s->GetTimeChart();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart[0], 0.0);
  EXPECT_EQ(chart[2], 20.0);
  // temp, u, v, the vector, then the three locations.
  ASSERT_EQ(s->GetNumScalars(), 7);
  ASSERT_EQ(s->GetNumVectors(), 1);
  std::string name, units, comment, longName;
  int flag = -1, timeFlag = -1;
  EXPECT_GE(s->ScalarInq(0, &name, &units, &comment, &longName, &flag, &timeFlag), 0);
  EXPECT_EQ(name, "temp");
  EXPECT_EQ(units, "K");
  EXPECT_EQ(comment, "air temperature");
  EXPECT_EQ(longName, "Temperature");
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(timeFlag, 1);
  std::string vx, vy, vz;
  EXPECT_GE(s->VectorInq(0, &name, &vx, &vy, &vz), 0);
  EXPECT_EQ(name, "ve-wind");
  EXPECT_EQ(vx, "u");
  EXPECT_EQ(vy, "v");
  EXPECT_EQ(vz, "NULL");
  EXPECT_CLEAN(*s);

  // The expected frame data is read straight from the scheme's netCDF file. The slice strings pick
  // a frame, for example "1, :, :" for frame 1.
  const std::string wind = File("wind.1.1");
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    ASSERT_EQ(s->ReadFrame(f, 2), 1) << Newest(*s);
    int nx = 0, ny = 0, nz = 0;
    EXPECT_EQ(s->GetNumPoints(f, &nx, &ny, &nz), 1);
    EXPECT_EQ(nx, 4);
    EXPECT_EQ(ny, 3);
    EXPECT_EQ(nz, 1);
    std::vector<float> xyz(36);
    // With the ranges 0 to -9 the call fills all 4 x 3 = 12 points, 36 floats with x, y and z
    // interleaved. That is why point k's x is at 3k and its y at 3k + 1.
    ASSERT_EQ(s->GetXYZLocations(0, -9, 0, -9, 0, 0, xyz.data()), 1) << Newest(*s);
    const auto x = mefixture::PythonValues(wind, "X-Loc", ":, :");
    const auto y = mefixture::PythonValues(wind, "Y-Loc", ":, :");
    for (int k = 0; k < 12; ++k) {
      EXPECT_FLOAT_EQ(xyz[3 * k], static_cast<float>(x[k]));
      EXPECT_FLOAT_EQ(xyz[3 * k + 1], static_cast<float>(y[k]));
    }
    std::vector<float> values(12);
    const int result = s->GetScalar(0, 0, -9, 0, -9, 0, 0, values.data());
    auto want = mefixture::PythonValues(wind, "temp", std::to_string(f) + ", :, :");
    const auto mask = mefixture::PythonValues(wind, "temp-Mask", std::to_string(f) + ", :, :");
    // Points whose mask value is 1 must come back as NaN. For example, if temp-Mask[f, 1, 2] is 1,
    // then want[6] (row 1 × 4 + column 2) becomes NaN.
    for (int k = 0; k < 12; ++k)
      if (mask[k] == 1) want[k] = std::nan("");
    // Frame 2 still has its values compared below, so the read must fill the buffer even while it
    // reports -1. KillErr clears that error so the frame's EXPECT_CLEAN passes.
    if (f == 2) {
      // The last frame carries a condition number the scheme lacks.
      EXPECT_EQ(result, -1);
      // rfind with start 0 returning 0 tests that the text begins with the prefix. The text after
      // the colon is left unchecked.
      EXPECT_EQ(Newest(*s).rfind("Invalid Mask Condition 5 : ", 0), 0u) << Newest(*s);
      s->KillErr(-9);
    } else {
      EXPECT_EQ(result, 1) << Newest(*s);
    }
    for (int k = 0; k < 12; ++k) {
      SCOPED_TRACE(k);
      if (std::isnan(want[k]))
        EXPECT_TRUE(std::isnan(values[k]));
      else
        EXPECT_FLOAT_EQ(values[k], static_cast<float>(want[k]));
    }
    std::vector<float> mags(12);
    ASSERT_EQ(s->GetVector(0, 0, -9, 0, -9, 0, 0, mags.data()), 1) << Newest(*s);
    const auto u = mefixture::PythonValues(wind, "u", std::to_string(f) + ", :, :");
    const auto v = mefixture::PythonValues(wind, "v", std::to_string(f) + ", :, :");
    // The expected magnitude is sqrt(u² + v²) in float; for example, u = 3 and v = 4 give 5. A u
    // above 1e36 is the fill value, so there the fill value itself is expected and not a squared
    // sum.
    for (int k = 0; k < 12; ++k) {
      const float expected =
          u[k] > 1e36 ? 9.96921e+36f : std::sqrt(static_cast<float>(u[k] * u[k] + v[k] * v[k]));
      EXPECT_FLOAT_EQ(mags[k], expected);
    }
    // Every frame's update time for the first scalar is 0.
    EXPECT_EQ(s->GetVarUpdateTime(s->GetScalarVarID(0), f), 0.0);
    EXPECT_CLEAN(*s);
  }
  int maxX = 0, minX = 0;
  // Null pointers skip the y and z counts; only the x maximum and minimum are asked for.
  EXPECT_EQ(s->GetNumPointsMaxMin(&maxX, &minX, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(maxX, 4);
  EXPECT_EQ(minX, 4);
  std::vector<float> box(12);
  const std::string mm = File("wind.1.MaxMin");
  // x 0 to 3 and y 0 to 2 cover 4 × 3 = 12 points, which matches the size of box. The reference
  // values come from the scheme's MaxMin file, not from the frame file.
  ASSERT_EQ(s->GetScalarMax(0, 0, 3, 0, 2, 0, 0, box.data()), 1) << Newest(*s);
  ExpectValues(box, mefixture::PythonValues(mm, "temp-max", ":, :"));
  ASSERT_EQ(s->GetScalarMin(0, 0, 3, 0, 2, 0, 0, box.data()), 1) << Newest(*s);
  ExpectValues(box, mefixture::PythonValues(mm, "temp-min", ":, :"));
  ASSERT_EQ(s->GetVectorMax(0, 0, 3, 0, 2, 0, 0, box.data()), 1) << Newest(*s);
  ExpectValues(box, mefixture::PythonValues(mm, "ve-wind-max", ":, :"));
  ASSERT_EQ(s->GetVectorMin(0, 0, 3, 0, 2, 0, 0, box.data()), 1) << Newest(*s);
  ExpectValues(box, mefixture::PythonValues(mm, "ve-wind-min", ":, :"));
  float gmax = 0, gmin = 0;
  EXPECT_EQ(s->GetScGlobalMaxMin(0, &gmax, &gmin), 1);
  EXPECT_FLOAT_EQ(gmax, 301.0f);
  EXPECT_FLOAT_EQ(gmin, 270.0f);
  EXPECT_EQ(s->GetVeGlobalMaxMin(0, &gmax, &gmin), 1);
  EXPECT_FLOAT_EQ(gmax, 5.3851647f);
  EXPECT_EQ(s->GetModelRunning(), 0);
  EXPECT_CLEAN(*s);
  // A sync after all the reads must leave no error on either the data set or the open scheme.
  EXPECT_EQ(ds->Sync(), 1);
  EXPECT_EQ(ds->Is_Err(), 0);
  EXPECT_CLEAN(*s);
}

TEST_F(MERoadTest, DiscreteFollowsTheViewerRoad) {
  std::unique_ptr<MEScheme> scheme(OpenKind(1));
  // The cast checks that OpenKind built an MEDiscrete for the "stations" entry.
  auto* s = dynamic_cast<MEDiscrete*>(scheme.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ExistsMaskforScheme(), 0);
  EXPECT_EQ(s->MaxMinInq(nullptr, nullptr), 1);
  EXPECT_EQ(s->GetCoordSystemCode(), 1);
  EXPECT_EQ(s->GetModelRunning(), 1);
  ASSERT_EQ(s->NumFrames(), 2);
  EXPECT_EQ(s->GetNumGroups(), 1);
  EXPECT_EQ(s->GetNumSubstances(), 1);
  // temp, then the locations.
  ASSERT_EQ(s->GetNumScalars(), 4);
  const std::string data = File("stations.2.1");
  for (int f = 0; f < 2; ++f) {
    SCOPED_TRACE(f);
    ASSERT_EQ(s->ReadFrame(f, 2), 1);
    EXPECT_EQ(s->GetNumPoints(f), 3);
    // Three stations with three coordinates each. Only x and z are compared.
    std::vector<float> xyz(9);
    ASSERT_EQ(s->GetXYZLocations(0, -9, xyz.data()), 1) << Newest(*s);
    const auto x = mefixture::PythonValues(data, "X-Loc", ":");
    const auto z = mefixture::PythonValues(data, "Z-Loc", ":");
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(xyz[3 * k], static_cast<float>(x[k]));
      EXPECT_FLOAT_EQ(xyz[3 * k + 2], static_cast<float>(z[k]));
    }
    std::vector<float> values(3);
    ASSERT_EQ(s->GetScalar(0, 0, -9, values.data()), 1);
    ExpectValues(values, mefixture::PythonValues(data, "temp", std::to_string(f) + ", :"));
    // SubstanceID comes back as doubles and is narrowed to int16_t to match the 16-bit buffer the
    // scheme fills.
    std::vector<int16_t> substances(3);
    ASSERT_EQ(s->GetSubstance(0, -9, substances.data()), 1) << Newest(*s);
    const auto want = mefixture::PythonValues(data, "SubstanceID", std::to_string(f) + ", :");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(substances[k], static_cast<int16_t>(want[k]));
    for (int p = 0; p < 3; ++p) {
      // The zero fill keeps any name shorter than 9 bytes terminated, so std::string stops at the
      // name's end.
      char tower[9] = {0};
      ASSERT_EQ(s->GetVar("TowerName", p, p, 0, -9, tower), 1) << Newest(*s);
      EXPECT_EQ(std::string(tower), p == 0 ? "alpha" : p == 1 ? "beta" : "gamma");
    }
    EXPECT_CLEAN(*s);
  }
  std::vector<float> box(3);
  // Points 0 to 2 give three maxima, one for each station.
  ASSERT_EQ(s->GetScalarMax(0, 0, 2, 0, 0, 0, 0, box.data()), 1) << Newest(*s);
  ExpectValues(box, mefixture::PythonValues(File("stations.2.MaxMin"), "temp-max", ":"));
  int entries = 0;
  std::string group;
  // Null pointers skip the group's outputs that this test does not check.
  EXPECT_GE(s->GroupInq(0, &group, &entries, nullptr, nullptr), 0);
  EXPECT_EQ(group, "Stations");
  EXPECT_EQ(entries, 2);
  // Starts at -5, so a call that returns 1 without writing still fails the check against 2.
  int32_t entry = -5;
  EXPECT_EQ(s->GetGroupEntry("Stations", 1, 0, 0, &entry), 1) << Newest(*s);
  EXPECT_EQ(entry, 2);
  EXPECT_CLEAN(*s);
  // This comes after the last EXPECT_CLEAN because an unknown group leaves its message on the
  // scheme, and the exact text is checked.
  EXPECT_EQ(s->GetGroupEntry("Cities", 0, 0, 0, &entry), -1);
  EXPECT_EQ(Newest(*s), "Cities is not a Group");
}

TEST_F(MERoadTest, ParticleFollowsTheViewerRoad) {
  std::unique_ptr<MEScheme> scheme(OpenKind(2));
  auto* s = dynamic_cast<MEParticle*>(scheme.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetLocConfig(), 1);
  EXPECT_EQ(s->GetNumSources(), 1);
  int hasParticles = -1, hasSources = -1;
  s->GetParticleConfig(&hasParticles, &hasSources);
  EXPECT_EQ(hasParticles, 1);
  EXPECT_EQ(hasSources, 1);
  const std::string data = File("plume.3.1");
  for (int f = 0; f < 2; ++f) {
    SCOPED_TRACE(f);
    ASSERT_EQ(s->ReadFrame(f, 2), 1);
    std::vector<float> xyz(6);
    ASSERT_EQ(s->GetXYZLocations(0, -9, xyz.data()), 1) << Newest(*s);
    const auto x = mefixture::PythonValues(data, "X-Loc", std::to_string(f) + ", :");
    const auto y = mefixture::PythonValues(data, "Y-Loc", std::to_string(f) + ", :");
    for (int k = 0; k < 2; ++k) {
      EXPECT_FLOAT_EQ(xyz[3 * k], static_cast<float>(x[k]));
      EXPECT_FLOAT_EQ(xyz[3 * k + 1], static_cast<float>(y[k]));
    }
    std::vector<int32_t> ids(2);
    ASSERT_EQ(s->GetPartID(0, -9, ids.data()), 1) << Newest(*s);
    const auto want = mefixture::PythonValues(data, "ParticleID", std::to_string(f) + ", :");
    EXPECT_EQ(ids[0], static_cast<int32_t>(want[0]));
    EXPECT_EQ(ids[1], static_cast<int32_t>(want[1]));
    // Prefilled with -7, so a slot the call leaves unwritten shows up; only the first particle's
    // source is checked.
    std::vector<int16_t> sources(2, -7);
    ASSERT_EQ(s->GetSource(0, -9, sources.data()), 1);
    EXPECT_EQ(sources[0], 0);
    EXPECT_CLEAN(*s);
  }
  float x = 0, y = 0, z = 0;
  EXPECT_EQ(s->GetSourceLoc(0, &x, &y, &z), 1) << Newest(*s);
  EXPECT_FLOAT_EQ(x, 1.5f);
  EXPECT_FLOAT_EQ(z, 3.5f);
  std::string comment, xComment;
  int16_t varies = -1;
  // SourceInq reports success with 0 here, where the getters above return 1.
  EXPECT_EQ(s->SourceInq("stack", &comment, &varies, &xComment), 0) << Newest(*s);
  EXPECT_EQ(comment, "main stack");
  EXPECT_EQ(xComment, "east");
  EXPECT_EQ(varies, 0);
  float gmax = 0;
  EXPECT_EQ(s->GetScGlobalMaxMin(0, &gmax, nullptr), 1);
  EXPECT_FLOAT_EQ(gmax, 0.8f);
  EXPECT_CLEAN(*s);
}

// Only the first scheme's pointer is kept; the other two are handed back and dropped. The test
// passes if deleting one scheme early and then destroying the data set leave no error and do not
// crash.
TEST_F(MERoadTest, DeletingSchemesBeforeOrWithTheDataSetIsSafe) {
  MEScheme* first = OpenKind(0);
  OpenKind(1);
  OpenKind(2);
  // The caller deletes one; the data set deletes the others it still holds.
  delete first;
  EXPECT_EQ(ds->Is_Err(), 0);
  ds.reset();
}

} // namespace

// The max-min file as a scheme finds it when it opens: the same finding for a
// DeDOR scheme and a plain netCDF file, with the state each kind gives.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/megrid.h"
#include "medata/mescheme.h"
#include "mefixture.h"

namespace {

// A max-min file with fewer dimensions than the scheme has axes.
const char* const kNoDimensions = "netcdf m {\n// global attributes:\n :title = \"none\" ;\n}\n";

// A plain file of two points over two frames, and a max-min file beside it.
const char* const kPlain =
    "netcdf p {\ndimensions:\n FrameNumber = UNLIMITED ;\n NumberofPoints = 2 ;\n"
    "variables:\n double Time(FrameNumber) ;\n float t(FrameNumber, NumberofPoints) ;\n"
    "data:\n Time = 0, 60 ;\n t = 1, 2, 3, 4 ;\n}\n";
const char* const kPlainMaxMin = "netcdf q {\ndimensions:\n NumberofPoints = 2 ;\nvariables:\n"
                                 " float t-max(NumberofPoints) ;\n float t-min(NumberofPoints) ;\n}\n";

enum class File { Present, Absent, TooFewDimensions };

struct Case {
  const char* what;
  bool floating;
  File file;
  int opened;  // OpenScheme's result
  int inquiry; // MaxMinInq's result
  int state;   // the max-min state after a successful open
  const char* entry;
};

const Case kCases[] = {
    {"DeDOR with its file", false, File::Present, 1, 1, 0, ""},
    {"DeDOR without", false, File::Absent, 1, 0, 1, ""},
    {"DeDOR, unreadable file", false, File::TooFewDimensions, -1, 0, 0, "Unable to Read MaxMin File"},
    {"plain file with its file", true, File::Present, 1, 1, 4, ""},
    {"plain file without", true, File::Absent, 1, 0, 1, ""},
    {"plain file, unreadable file", true, File::TooFewDimensions, -1, 0, 0, "Read Error"},
};

TEST(MEMaxMinTest, OpeningFindsTheFileWithTheStateOfItsKind) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    mefixture::TempDir dir;
    std::string dataSet;
    if (c.floating) {
      dataSet = dir.File("plain.nc");
      mefixture::MakeNetCDF(dataSet, kPlain);
      if (c.file != File::Absent)
        mefixture::MakeNetCDF(dir.File("plain.MaxMin"),
                              c.file == File::Present ? kPlainMaxMin : kNoDimensions);
    } else {
      dataSet = dir.File("run1.DeDOR");
      if (c.file == File::TooFewDimensions)
        mefixture::WriteRoadVariant(dir.Path(), "wind.1.MaxMin", kNoDimensions);
      else
        mefixture::WriteRoadDataSet(dir.Path());
      if (c.file == File::Absent) std::remove(dir.File("wind.1.MaxMin").c_str());
    }
    MEDataSet ds(dataSet.c_str(), 2);
    ASSERT_EQ(ds.Is_Err(), 0);
    MEGrid grid;
    ASSERT_EQ(ds.OpenScheme(ds.GetSchemeName(0), &grid), c.opened);
    std::string newest;
    if (grid.Is_Err()) grid.GetErr(newest);
    EXPECT_EQ(newest, c.entry);
    int state = -1;
    EXPECT_EQ(grid.MaxMinInq(&state, nullptr), c.inquiry);
    if (c.opened > 0) {
      EXPECT_EQ(state, c.state);
      EXPECT_EQ(grid.Is_Valid(), 1);
    } else {
      // A refused scheme never passes for a valid one, whatever its kind,
      // and keeps no file open.
      EXPECT_EQ(grid.Is_Valid(), -1);
      EXPECT_EQ(grid.GetMaxMinFileId(), -1);
    }
  }
}

// A vector's ranges are worked out only for a vector: any other variable is
// refused by its name.
TEST(MEMaxMinTest, VectorRangesOfAVariableThatIsNoVectorAreRefusedByName) {
  mefixture::TempDir dir;
  mefixture::WriteRoadDataSet(dir.Path());
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme(0, &grid, -1), 1);
  const int temp = grid.GetVarID("temp", MEClassScalar);
  ASSERT_GE(temp, 0);
  EXPECT_EQ(grid.VEUpdate(grid.GetFirstFileId(), temp, 0), -1);
  std::string newest;
  int code = 0;
  grid.GetErr(newest, nullptr, &code);
  EXPECT_EQ(newest, "Vector Info Invalid temp");
  EXPECT_EQ(code, 2);
}

// A vector whose components are of any numeric type: the magnitudes the
// reader works out and the ranges the writer keeps are those of the values
// written, whatever the components' type.
TEST(MEMaxMinTest, VectorsOfComponentsOfEveryTypeHaveTheirMagnitudesAndRanges) {
  const struct {
    const char* what;
    nc_type type;
  } rows[] = {
      {"byte", NC_BYTE}, {"short", NC_SHORT}, {"int", NC_INT}, {"float", NC_FLOAT}, {"double", NC_DOUBLE}};
  constexpr int kPoints = 6; // 3 x 2
  constexpr int kFrames = 2;
  // u and v of point p in frame f: small whole numbers every type holds.
  auto u = [](int f, int p) { return 3 + p + 2 * f; };
  auto v = [](int f, int p) { return 4 - (p % 3) + f; };
  auto speed = [](double x, double y) { return std::sqrt(x * x + y * y); };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    mefixture::TempDir dir;
    {
      MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
      MEScheme* s = ds.CreateGrid("g", "g", 3, 2, 1, nullptr, nullptr, nullptr);
      ASSERT_NE(s, nullptr) << mefixture::EntryLines(ds);
      ASSERT_EQ(s->SetCoordSystem(1), 1) << mefixture::EntryLines(*s);
      ASSERT_EQ(s->ConfigureLocations(0), 1) << mefixture::EntryLines(*s);
      ASSERT_GE(s->DefineVariable("u", "u", r.type, 1, 1, 1), 0) << mefixture::EntryLines(*s);
      ASSERT_GE(s->DefineVariable("v", "v", r.type, 1, 1, 1), 0) << mefixture::EntryLines(*s);
      ASSERT_GE(s->DefineVector("wind", "Wind", "u", "v", nullptr), 0) << mefixture::EntryLines(*s);
      ASSERT_EQ(s->EndDefine(), 1) << mefixture::EntryLines(*s);
      const float xyz[kPoints] = {0, 1, 2, 3, 4, 5};
      ASSERT_EQ(s->SetXYZLocations(0, -9, 0, -9, 0, 0, xyz, xyz, xyz), 1) << mefixture::EntryLines(*s);
      for (int f = 0; f < kFrames; ++f) {
        // The values in the variables' own type, 8 bytes a value at most.
        std::vector<unsigned char> us(kPoints * 8), vs(kPoints * 8);
        for (int p = 0; p < kPoints; ++p) {
          auto put = [&](std::vector<unsigned char>& to, int value) {
            switch (r.type) {
            case NC_BYTE:
              to[p] = static_cast<unsigned char>(value);
              break;
            case NC_SHORT:
              reinterpret_cast<int16_t*>(to.data())[p] = static_cast<int16_t>(value);
              break;
            case NC_INT:
              reinterpret_cast<int32_t*>(to.data())[p] = value;
              break;
            case NC_FLOAT:
              reinterpret_cast<float*>(to.data())[p] = static_cast<float>(value);
              break;
            default:
              reinterpret_cast<double*>(to.data())[p] = value;
            }
          };
          put(us, u(f, p));
          put(vs, v(f, p));
        }
        ASSERT_EQ(s->StartFrameWrite(-1), 1) << mefixture::EntryLines(*s);
        ASSERT_EQ(s->WriteVarArray("u", 0, -9, 0, -9, 0, 0, 0, 0, us.data()), 1) << mefixture::EntryLines(*s);
        ASSERT_EQ(s->WriteVarArray("v", 0, -9, 0, -9, 0, 0, 0, 0, vs.data()), 1) << mefixture::EntryLines(*s);
        ASSERT_EQ(s->EndCurrentFrame(), 1) << mefixture::EntryLines(*s);
      }
      ASSERT_EQ(s->EndModelling(), 1) << mefixture::EntryLines(*s);
    }
    MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
    ASSERT_EQ(ds.Is_Err(), 0) << mefixture::EntryLines(ds);
    MEGrid g;
    ASSERT_EQ(ds.OpenScheme(0, &g, -1), 1) << mefixture::EntryLines(g);
    double high = 0, low = 1e30;
    std::vector<double> most(kPoints, 0), least(kPoints, 1e30);
    for (int f = 0; f < kFrames; ++f) {
      ASSERT_EQ(g.ReadFrame(f), 1) << mefixture::EntryLines(g);
      float magnitudes[kPoints + 4];
      std::fill(magnitudes, magnitudes + kPoints + 4, -1.0f);
      ASSERT_EQ(g.GetVector(0, 0, -9, 0, -9, 0, 0, magnitudes), 1) << mefixture::EntryLines(g);
      for (int p = 0; p < kPoints; ++p) {
        const double wanted = speed(u(f, p), v(f, p));
        EXPECT_NEAR(magnitudes[p], wanted, 1e-5 * wanted) << "frame " << f << " point " << p;
        high = std::max(high, wanted);
        low = std::min(low, wanted);
        most[p] = std::max(most[p], wanted);
        least[p] = std::min(least[p], wanted);
      }
      EXPECT_EQ(magnitudes[kPoints], -1.0f) << "a value past the box was written";
    }
    float gmax = 0, gmin = 0;
    ASSERT_EQ(g.GetVeGlobalMaxMin("wind", &gmax, &gmin), 1) << mefixture::EntryLines(g);
    EXPECT_NEAR(gmax, high, 1e-5 * high);
    EXPECT_NEAR(gmin, low, 1e-5 * low);
    float maxima[kPoints], minima[kPoints];
    ASSERT_EQ(g.GetVectorMax("wind", 0, -9, 0, -9, 0, 0, maxima), 1) << mefixture::EntryLines(g);
    ASSERT_EQ(g.GetVectorMin("wind", 0, -9, 0, -9, 0, 0, minima), 1) << mefixture::EntryLines(g);
    for (int p = 0; p < kPoints; ++p) {
      EXPECT_NEAR(maxima[p], most[p], 1e-5 * most[p]) << p;
      EXPECT_NEAR(minima[p], least[p], 1e-5 * least[p]) << p;
    }
  }
}

} // namespace

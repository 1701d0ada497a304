// The max-min file as a scheme finds it when it opens: the same finding for a
// DeDOR scheme and a plain netCDF file, with the state each kind gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

} // namespace

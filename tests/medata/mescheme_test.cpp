/*
 * Tests of MEScheme and its kinds MEGrid, MEDiscrete and MEParticle, read from the fixture's road
 * data set, often with one file's CDL text edited by Replace before the netCDF files are made.
 * Each test writes files into a TempDir, opens an MEDataSet on them, opens a scheme through
 * OpenScheme and checks the return codes together with the error entry that Newest reads. A
 * failing call leaves an entry with a code; it does not throw. Many checks call KillErr(-9) first,
 * so the entry read afterwards comes from the call under test. The data set is opened before its
 * scheme, and the scheme is released first.
 */
#include "medata/mescheme.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/mefs.h"
#include "medata/megrid.h"
#include "medata/meparticle.h"
#include "mefixture.h"

namespace {

using mefixture::Replace;
using mefixture::RoadCdl;

// Fills text through GetErr and, when code is given, its code too. Tests compare the text with the
// exact wording a failing call should leave.
std::string Newest(const MEScheme& s, int* code = nullptr) {
  std::string text;
  s.GetErr(text, nullptr, code);
  return text;
}

// A data set of the road files, possibly with one file changed, and one of
// its schemes opened in an object of its kind.
class Opened {
public:
  // Writes the road data set, or the same set with one file replaced by cdl, then opens run1.DeDOR
  // in the given mode (2 unless a test asks otherwise). It picks the object's kind from
  // GetSchemeType: "Discrete" gives MEDiscrete, "Particle" gives MEParticle, and any other type
  // gives MEGrid. result keeps what OpenScheme returned; tests assert it is 1 before they use s.
  explicit Opened(int scheme, const std::string& file = "", const std::string& cdl = "", int mode = 2) {
    if (file.empty())
      mefixture::WriteRoadDataSet(dir.Path());
    else
      mefixture::WriteRoadVariant(dir.Path(), file, cdl);
    ds = std::make_unique<MEDataSet>(dir.File("run1.DeDOR").c_str(), mode);
    // GetSchemeType can return null, so a null type is turned into an empty string, and that falls
    // through to MEGrid.
    const std::string type = ds->GetSchemeType(scheme) ? ds->GetSchemeType(scheme) : "";
    if (type == "Discrete")
      s.reset(new MEDiscrete);
    else if (type == "Particle")
      s.reset(new MEParticle);
    else
      s.reset(new MEGrid);
    result = ds->OpenScheme(ds->GetSchemeName(scheme), s.get(), -1);
  }
  // Releases the scheme before the data set, the reverse of the order they were opened in. Tests
  // that reset the two by hand keep the same order.
  ~Opened() {
    s.reset();
    ds.reset();
  }
  // Declared first, so it is destroyed after ds and s, and the files stay on disk while either
  // object lives.
  mefixture::TempDir dir;
  std::unique_ptr<MEDataSet> ds;
  std::unique_ptr<MEScheme> s;
  // Stays 0 if the constructor never reaches OpenScheme.
  int result = 0;
};

TEST(MESchemeTest, ReadFrameTable) {
  Opened o(0);
  ASSERT_EQ(o.result, 1);
  MEScheme& s = *o.s;
  int code = 0;
  // A negative frame still returns 1. The call leaves an entry with code 3, and the read frame
  // stays at frame 0.
  EXPECT_EQ(s.ReadFrame(-3), 1);
  EXPECT_EQ(Newest(s, &code), "Read Frame Can Not Be < 0");
  EXPECT_EQ(code, 3);
  EXPECT_EQ(s.GetCurrentReadFrame(), 0);
  s.KillErr(-9);
  // Beyond the end of a scheme whose writer has finished: the last frame.
  EXPECT_EQ(s.ReadFrame(7), 1);
  // Seven is clamped to TotalFrames - 1 = 2, and the entry names both numbers.
  EXPECT_EQ(Newest(s, &code), "Frame: 7 >= TotalFrames: 3");
  EXPECT_EQ(s.GetCurrentReadFrame(), 2);
}

TEST(MESchemeTest, ReadFrameFollowsAWriterThatMovedOn) {
  // The header knows two frames; the data file says three are available.
  Opened o(0, "run1.DeDOR",
           Replace(RoadCdl("run1.DeDOR"), "Scheme-0:TotalFrames = 3", "Scheme-0:TotalFrames = 2"));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.s->NumFrames(), 2);
  // Frame 2 lies past the header's count of 2, yet it is read without an entry. Afterwards
  // NumFrames reports 3, the count the data file gives.
  EXPECT_EQ(o.s->ReadFrame(2), 1);
  EXPECT_EQ(o.s->Is_Err(), 0) << Newest(*o.s);
  EXPECT_EQ(o.s->GetCurrentReadFrame(), 2);
  EXPECT_EQ(o.s->NumFrames(), 3);
}

TEST(MESchemeTest, SchemeWithoutFramesCannotBeRead) {
  // The header's TotalFrames and the data file's FramesAvailable are both set to 0, so neither
  // source offers a frame. OpenScheme still succeeds, and only ReadFrame refuses.
  std::string cdl = Replace(RoadCdl("run1.DeDOR"), "Scheme-0:TotalFrames = 3", "Scheme-0:TotalFrames = 0");
  std::string wind = Replace(RoadCdl("wind.1.1"), ":FramesAvailable = 3", ":FramesAvailable = 0");
  mefixture::TempDir dir;
  mefixture::WriteRoadVariant(dir.Path(), "run1.DeDOR", cdl);
  mefixture::MakeNetCDF(dir.File("wind.1.1"), wind);
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme("wind", &grid), 1);
  EXPECT_EQ(grid.ReadFrame(0), -1);
  EXPECT_EQ(Newest(grid), "No Frames of data in this scheme");
}

TEST(MESchemeTest, RecordLockHoldsUpdatesUntilItIsStale) {
  const struct {
    double age;
    int frames;
    const char* lockAfter;
  } rows[] = {{10, 2, "2"}, {600, 3, "0"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.age);
    const double now = 1.0e9;
    std::string cdl = Replace(RoadCdl("run1.DeDOR"), "Scheme-0:TotalFrames = 3", "Scheme-0:TotalFrames = 2");
    cdl = Replace(cdl, "Scheme-0:RecordLock = 0s", "Scheme-0:RecordLock = 2s");
    char updated[64];
    // For age 10 this writes "Scheme-0:LastUpdateTime = 999999990.0".
    std::snprintf(updated, sizeof updated, "Scheme-0:LastUpdateTime = %.1f", now - r.age);
    cdl = Replace(cdl, "Scheme-0:LastUpdateTime = 800000000.", updated);
    // Pins the time the library reads to 1.0e9, so the age of the header's update time is exact.
    mefixture::FixedClock clock(now);
    // Mode 1 is passed here; the other tests use the default mode 2.
    Opened o(0, "run1.DeDOR", cdl, 1);
    ASSERT_EQ(o.result, 1) << Newest(*o.s);
    EXPECT_EQ(o.s->Update(1), r.frames == 2 ? 1 : 10);
    EXPECT_EQ(o.s->NumFrames(), r.frames);
    // Both objects are released before Python reads the header, so the lock value the library
    // writes back is in the file when it is read.
    o.s.reset();
    o.ds.reset();
    EXPECT_EQ(mefixture::PythonEval(o.dir.File("run1.DeDOR"), "ds.variables['Scheme-0'].RecordLock"),
              r.lockAfter);
  }
}

TEST(MESchemeTest, UnchangedHeaderNeedsNoUpdate) {
  Opened o(0);
  ASSERT_EQ(o.result, 1);
  // With the header as written, both Update and SyncUpdate report 1 and leave no entry.
  EXPECT_EQ(o.s->Update(2), 1);
  EXPECT_EQ(o.s->SyncUpdate(), 1);
  EXPECT_EQ(o.s->Is_Err(), 0);
}

TEST(MESchemeTest, FrameNearestATime) {
  Opened o(0);
  ASSERT_EQ(o.result, 1);
  const struct {
    double time;
    int frame;
    int result;
  } rows[] = {{10, 1, 1}, {14.9, 1, 75}, {15, 2, 25}, {-5, 0, 10}, {25, 2, 100}, {0, 0, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.time);
    // Starts at -7 so a call that never writes frame fails the check.
    int frame = -7;
    EXPECT_EQ(o.s->GetFrameID(r.time, &frame), r.result);
    EXPECT_EQ(frame, r.frame);
  }
}

TEST(MESchemeTest, FrameQuestionsBeforeAnyReadFrame) {
  Opened o(0);
  ASSERT_EQ(o.result, 1);
  MEScheme& s = *o.s;
  // No frame has been read yet, so frame -1 is refused with -1, and the entry starts with the
  // frame number.
  EXPECT_EQ(s.GetVarUpdateTime(0, -1), -1.0);
  EXPECT_EQ(Newest(s).rfind("Frame: -1 : ", 0), 0u) << Newest(s);
  int nx = 0, ny = 0, nz = 0;
  // Without a frame argument, the counts are those of the road grid: 4 x 3 x 1.
  EXPECT_EQ(s.GetNumPoints(&nx, &ny, &nz), 1);
  EXPECT_EQ(nx, 4);
  EXPECT_EQ(ny, 3);
  EXPECT_EQ(nz, 1);
  int code = 0;
  // Frame 9 is beyond the 3 frames; the call still returns 1 but leaves an entry with code 3.
  EXPECT_EQ(s.GetNumPoints(9, &nx, nullptr, nullptr), 1);
  EXPECT_EQ(Newest(s, &code), "Frame: 9 Out of Range");
  EXPECT_EQ(code, 3);
  // GetTime answers frame -1 with 0.0 and an entry, not with -1.
  EXPECT_EQ(s.GetTime(-1), 0.0);
  EXPECT_EQ(Newest(s), "Frame: -1");
  std::string unit;
  int year = 0;
  EXPECT_EQ(s.GetTimeBase(&unit, &year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(unit, "seconds");
  EXPECT_EQ(year, 1970);
}

TEST(MESchemeTest, OutOfRangeBoxNamesTheDimension) {
  Opened o(0);
  ASSERT_EQ(o.result, 1);
  // Counts the sleeps taken during the read. The refused box is expected to come after exactly 30
  // of them.
  mefixture::SleepCounter sleeps;
  std::vector<float> values(40);
  // Whatever the call prints is captured and dropped, so it stays out of the test log.
  testing::internal::CaptureStdout();
  // X runs 0..9 on a grid of 4 X points, so the box is refused with code 44, and the entry names
  // the dimension.
  EXPECT_EQ(o.s->GetScalar(0, 0, 9, 0, 0, 0, 0, values.data()), -1);
  testing::internal::GetCapturedStdout();
  int code = 0;
  EXPECT_EQ(Newest(*o.s, &code), "From: 0 To:9 Out of Range for Dim: NumberXPoints");
  EXPECT_EQ(code, 44);
  EXPECT_EQ(sleeps.Count(), 30);
}

TEST(MESchemeTest, ListPositionsOutsideTheListsAreEntriesNotExceptions) {
  Opened o(0);
  ASSERT_EQ(o.result, 1);
  // Position 40 lies outside the scalar list, and position 3 outside the vector list. Each is
  // refused with -1 and an entry naming the position; neither throws.
  EXPECT_EQ(o.s->GetScalarVarID(40), -1);
  EXPECT_EQ(Newest(*o.s).rfind("Invalid Scalar 40 : ", 0), 0u);
  float out[12];
  EXPECT_EQ(o.s->GetScalarMax(40, 0, 3, 0, 2, 0, 0, out), -1);
  EXPECT_EQ(o.s->GetVectorMin(3, 0, 3, 0, 2, 0, 0, out), -1);
  EXPECT_EQ(Newest(*o.s).rfind("Invalid Vector 3 : ", 0), 0u);
}

TEST(MESchemeTest, LongTextsAreReadWhole) {
  // 400 characters, longer than a short fixed buffer, must come back whole from GetName.
  const std::string name(400, 'n');
  Opened o(0, "run1.DeDOR",
           Replace(RoadCdl("run1.DeDOR"), "Scheme-0:SchemeName = \"wind\"",
                   "Scheme-0:SchemeName = \"" + name + "\""));
  ASSERT_EQ(o.result, 1) << Newest(*o.s);
  EXPECT_EQ(std::string(o.s->GetName()), name);
}

TEST(MESchemeTest, BaseFileUnderTheDataSetsName) {
  // The header names "nosuch" as the base file. Both blocks use this header, and only the first
  // also renames the data files.
  const std::string cdl =
      Replace(RoadCdl("run1.DeDOR"), "Scheme-0:FileName = \"wind.1\"", "Scheme-0:FileName = \"nosuch\"");
  {
    mefixture::TempDir dir;
    mefixture::WriteRoadVariant(dir.Path(), "run1.DeDOR", cdl);
    // With the data files renamed under the data set's name, run1.1.1 and run1.1.MaxMin, the
    // scheme opens and finds its MaxMin file.
    std::rename(dir.File("wind.1.1").c_str(), dir.File("run1.1.1").c_str());
    std::rename(dir.File("wind.1.MaxMin").c_str(), dir.File("run1.1.MaxMin").c_str());
    MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
    MEGrid grid;
    EXPECT_EQ(ds.OpenScheme("wind", &grid), 1);
    EXPECT_EQ(grid.Is_Err(), 0) << Newest(grid);
    EXPECT_EQ(grid.MaxMinInq(nullptr, nullptr), 1);
  }
  {
    mefixture::TempDir dir;
    mefixture::WriteRoadVariant(dir.Path(), "run1.DeDOR", cdl);
    MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
    MEGrid grid;
    // Without the rename, no base file exists: OpenScheme returns -1 and the entry names the
    // missing file.
    EXPECT_EQ(ds.OpenScheme("wind", &grid), -1);
    EXPECT_EQ(Newest(grid), "Unable to find Base File (nosuch)");
    EXPECT_EQ(grid.Is_Err(), 1);
  }
}

TEST(MESchemeTest, SchemeWithoutMaxMinFileOpensCleanly) {
  mefixture::TempDir dir;
  mefixture::WriteRoadDataSet(dir.Path());
  std::remove(dir.File("wind.1.MaxMin").c_str());
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme("wind", &grid), 1);
  EXPECT_EQ(grid.Is_Err(), 0) << Newest(grid);
  int state = 0;
  // Without a MaxMin file the scheme opens with no entry. MaxMinInq returns 0 and sets state to 1.
  EXPECT_EQ(grid.MaxMinInq(&state, nullptr), 0);
  EXPECT_EQ(state, 1);
  float x;
  int code = 0;
  // A call that needs the missing file is refused with code 19.
  EXPECT_EQ(grid.GetMaxXYZLocations(&x, nullptr, nullptr), -1);
  EXPECT_EQ(Newest(grid, &code), "No MaxMin File");
  EXPECT_EQ(code, 19);
}

TEST(MESchemeTest, FirstGenerationListsOfAVersionFourDataSet) {
  const struct {
    const char* flags;
    int scalars;
  } rows[] = {{"", 3}, {"\t\t:VarListFlags = 0 ;\n", 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.scalars);
    mefixture::TempDir dir;
    // VIDO 4s makes the header a version-4 one, as GetVersion then confirms.
    std::string cdl = Replace(RoadCdl("run1.DeDOR"), ":VIDO = 1005s", ":VIDO = 4s");
    // The update time is turned into a text unit, and the vector and scalar counts are added, so
    // that the lists added below are read from the header.
    cdl = Replace(cdl, "\t\tScheme-0:LastUpdateTime = 800000000. ;\n",
                  "\t\tScheme-0:LastUpdateTime = \"seconds since 1995-01-01 00:00:0.0 00:00\" ;\n"
                  "\t\tScheme-0:NumberofVectors = 1s ;\n\t\tScheme-0:NumberofScalars = 2s ;\n");
    cdl = Replace(cdl, "\tchar Scheme-1(MaxNameLength) ;\n",
                  "\tchar Scheme-0--VectorList(MaxVectors, MaxNameLength) ;\n"
                  "\tchar Scheme-0--ScalarList(MaxVariables, MaxNameLength) ;\n\tchar "
                  "Scheme-1(MaxNameLength) ;\n");
    cdl = Replace(cdl, " Scheme-1 = \"---",
                  " Scheme-0--VectorList = \"wind\" ;\n Scheme-0--ScalarList = \"temp\", \"Y-Loc\" ;\n "
                  "Scheme-1 = \"---");
    // Scheme-1's TotalFiles becomes a short (the s suffix in CDL).
    cdl = Replace(cdl, "\t\tScheme-1:TotalFiles = 1 ;\n", "\t\tScheme-1:TotalFiles = 1s ;\n");
    std::string wind = Replace(RoadCdl("wind.1.1"), "\t\t:VarListFlags = 1 ;\n", r.flags);
    mefixture::WriteRoadVariant(dir.Path(), "run1.DeDOR", cdl);
    mefixture::MakeNetCDF(dir.File("wind.1.1"), wind);
    MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
    ASSERT_EQ(ds.GetVersion(), 4);
    MEGrid grid;
    ASSERT_EQ(ds.OpenScheme("wind", &grid), 1) << Newest(grid);
    // The vector stored as "wind" is found as "ve-wind" without a trace.
    EXPECT_EQ(grid.Is_Err(), 0) << Newest(grid);
    ASSERT_EQ(grid.GetNumVectors(), 1);
    std::string name;
    grid.VectorInq(0, &name, nullptr, nullptr, nullptr);
    EXPECT_EQ(name, "ve-wind");
    // temp, [Y-Loc,] the vector; X-Loc and Z-Loc only with flag bit 0 set.
    std::vector<std::string> names;
    for (int i = 0; i < grid.GetNumScalars(); ++i) {
      grid.ScalarInq(i, &name, nullptr, nullptr, nullptr, nullptr, nullptr);
      names.push_back(name);
    }
    // With the attribute gone, the list holds X-Loc and Z-Loc as if flag bit 0 were set. With the
    // flags at 0, Y-Loc is gone as well.
    if (r.scalars == 3) {
      EXPECT_EQ(names, (std::vector<std::string>{"temp", "Y-Loc", "X-Loc", "Z-Loc", "ve-wind"}));
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"temp", "ve-wind"}));
    }
  }
}

// A first-generation data set (version 4) whose discrete scheme lists
// substances: without a "SubstanceID" variable the scheme opens, and its
// error list holds the one entry that says so; with one it holds none.
TEST(MESchemeTest, FirstGenerationSubstancesWithoutTheirIdField) {
  for (const bool withIds : {true, false}) {
    SCOPED_TRACE(withIds ? "with ids" : "without ids");
    mefixture::TempDir dir;
    // Version 4 again. Scheme-1 gets one substance, and, only in the row with ids, one generic
    // field.
    std::string cdl = Replace(RoadCdl("run1.DeDOR"), ":VIDO = 1005s", ":VIDO = 4s");
    cdl = Replace(cdl, "\t\tScheme-1:LastUpdateTime = 800000000. ;\n",
                  "\t\tScheme-1:LastUpdateTime = \"seconds since 1995-01-01 00:00:0.0 00:00\" ;\n"
                  "\t\tScheme-1:NumberofSubstances = 1s ;\n\t\tScheme-1:NumberofGenerics = " +
                      std::string(withIds ? "1s" : "0s") + " ;\n");
    cdl = Replace(cdl, "\t\tScheme-1:TotalFiles = 1 ;\n", "\t\tScheme-1:TotalFiles = 1s ;\n");
    cdl = Replace(cdl, "\tchar Scheme-1--GroupList(MaxVariables, MaxNameLength) ;\n",
                  "\tchar Scheme-1--GroupList(MaxVariables, MaxNameLength) ;\n"
                  "\tchar Scheme-1--SubstanceList(MaxVariables, MaxNameLength) ;\n"
                  "\tchar Scheme-1--GenericList(MaxVariables, MaxNameLength) ;\n");
    // The id field stands in the generic list, as the library's writer puts it.
    cdl = Replace(cdl, " Scheme-1--GroupList = \"Stations\" ;\n",
                  " Scheme-1--GroupList = \"Stations\" ;\n Scheme-1--SubstanceList = \"ozone\" ;\n"
                  " Scheme-1--GenericList = \"SubstanceID\" ;\n");
    mefixture::WriteRoadVariant(dir.Path(), "run1.DeDOR", cdl);
    if (!withIds) {
      // Removes the SubstanceID variable and its data from the stations file, so the field the
      // header lists is absent.
      std::string stations = Replace(RoadCdl("stations.2.1"),
                                     "\tshort SubstanceID(FrameNumber, NumberofPoints) ;\n"
                                     "\t\tSubstanceID:DeDORVarType = 4101 ;\n",
                                     "");
      stations = Replace(stations, " SubstanceID = 1, 1, 2, 1, 2, 2 ;\n", "");
      mefixture::MakeNetCDF(dir.File("stations.2.1"), stations);
    }
    MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
    ASSERT_EQ(ds.GetVersion(), 4);
    MEDiscrete stations;
    ASSERT_EQ(ds.OpenScheme("stations", &stations), 1) << Newest(stations);
    if (withIds) {
      EXPECT_EQ(stations.Is_Err(), 0) << Newest(stations);
      continue;
    }
    // The scheme opens but holds the entry with code 30.
    ASSERT_EQ(stations.Is_Err(), 1) << Newest(stations);
    int code = 0;
    EXPECT_EQ(Newest(stations, &code), "Substance ID Field not found");
    EXPECT_EQ(code, 30);
    stations.KillErr(-9);
    std::vector<int16_t> ids(3);
    // Even though the header lists one substance, a scheme without the id field reads none.
    EXPECT_EQ(stations.GetSubstance(0, 2, ids.data()), -1);
    EXPECT_EQ(Newest(stations), "No Substances in Scheme");
  }
}

TEST(MESchemeTest, SixDimensionVariableIsRefused) {
  mefixture::TempDir dir;
  const std::string file = dir.File("wide.nc");
  // A plain netCDF file with no header; the data set offers it as its only scheme. Its variable
  // has six dimensions counting FrameNumber.
  mefixture::MakeNetCDF(file, R"(netcdf wide {
dimensions:
	FrameNumber = UNLIMITED ;
	NumberofPoints = 2 ;
	a = 1 ; b = 1 ; c = 1 ; d = 1 ;
variables:
	double Time(FrameNumber) ;
	float wide(FrameNumber, a, b, c, d, NumberofPoints) ;
data:
 Time = 1 ;
}
)");
  MEDataSet ds(file.c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0);
  MEDiscrete scheme;
  EXPECT_EQ(ds.OpenScheme(ds.GetSchemeName(0), &scheme), -1);
  int code = 0;
  // The variable is refused with code 2, and OpenScheme returns -1.
  EXPECT_EQ(Newest(scheme, &code), "Unable to Read Var: wide");
  EXPECT_EQ(code, 2);
}

TEST(MESchemeTest, FloatingFileCases) {
  mefixture::TempDir dir;
  const struct {
    const char* what;
    const char* cdl;
    int result;
    const char* entry;
    std::vector<double> times;
  } rows[] = {
      {"no Time",
       "netcdf a {\ndimensions:\n FrameNumber = UNLIMITED ;\n NumberofPoints = 2 ;\nvariables:\n float "
       "t(FrameNumber, NumberofPoints) ;\ndata:\n t = 1, 2 ;\n}\n",
       -1,
       "Unable to locate Time variable: Time",
       {}},
      {"unreadable Time",
       "netcdf b {\ndimensions:\n FrameNumber = UNLIMITED ;\n NumberofPoints = 2 ;\n one = 1 ;\nvariables:\n "
       "double Time(one) ;\n float t(FrameNumber, NumberofPoints) ;\ndata:\n Time = 7 ;\n t = 1, 2, 3, 4, 5, "
       "6 ;\n}\n",
       1,
       "",
       {7.0, 8.0, 9.0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The file is named from the first two letters of the row: "no.nc" and "un.nc".
    const std::string file = dir.File(std::string(r.what).substr(0, 2) + ".nc");
    mefixture::MakeNetCDF(file, r.cdl);
    MEDataSet ds(file.c_str(), 2);
    MEDiscrete scheme;
    EXPECT_EQ(ds.OpenScheme(ds.GetSchemeName(0), &scheme), r.result);
    // An empty entry marks the row that is expected to open.
    if (*r.entry) {
      EXPECT_EQ(Newest(scheme), r.entry);
    } else {
      ASSERT_EQ(scheme.NumFrames(), static_cast<int>(r.times.size()));
      const double* chart = scheme.GetTimeChart();
      for (std::size_t i = 0; i < r.times.size(); ++i) EXPECT_EQ(chart[i], r.times[i]);
    }
  }
}

TEST(MESchemeTest, PlainFileWithCommonAxisNamesOpens) {
  mefixture::TempDir dir;
  const std::string file = dir.File("cf.nc");
  mefixture::MakeNetCDF(file, R"(netcdf cf {
dimensions:
	time = UNLIMITED ;
	z = 2 ;
	y = 3 ;
	x = 4 ;
variables:
	double time(time) ;
		time:units = "hours since 1995-03-04 00:00:00" ;
	float x(x) ;
	float y(y) ;
	float z(z) ;
	float temp(time, z, y, x) ;
		temp:units = "K" ;
// global attributes:
		:title = "cf model" ;
data:
 time = 0, 1.5 ;
 x = 0, 1, 2, 3 ;
 y = 0, 1, 2 ;
 z = 0, 1 ;
 temp = 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
        100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123 ;
}
)");
  MEDataSet ds(file.c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0);
  // A plain file is taken as gridded and named after its title attribute.
  EXPECT_STREQ(ds.GetSchemeType(0), "Gridded");
  EXPECT_STREQ(ds.GetSchemeName(0), "cf model");
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme("cf model", &grid), 1) << Newest(grid);
  EXPECT_EQ(grid.GetNumDimensions(), 3);
  ASSERT_EQ(grid.NumFrames(), 2);
  // Time is in hours, and the scheme gives seconds: 1.5 h is 5400 s.
  EXPECT_EQ(grid.GetTime(1), 1.5 * 3600.0);
  int nx, ny, nz;
  grid.GetNumPoints(1, &nx, &ny, &nz);
  EXPECT_EQ(nx, 4);
  EXPECT_EQ(ny, 3);
  EXPECT_EQ(nz, 2);
  ASSERT_EQ(grid.GetNumScalars(), 1);
  ASSERT_EQ(grid.ReadFrame(1), 1);
  std::vector<float> values(6);
  // Box: x 1..2, y 2..2, z 0..1.
  ASSERT_EQ(grid.GetScalar(0, 1, 2, 2, 2, 0, 1, values.data()), 1) << Newest(grid);
  // The Python slice temp[1, 0:2, 2:3, 1:3] takes the same box, so only the first 4 of the 6
  // values are compared.
  const auto want = mefixture::PythonValues(file, "temp", "1, 0:2, 2:3, 1:3");
  ASSERT_EQ(want.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(values[k], static_cast<float>(want[k]));
}

TEST(MESchemeTest, MaskSwitches) {
  Opened o(0);
  ASSERT_EQ(o.result, 1);
  MEScheme& s = *o.s;
  EXPECT_EQ(s.GetNumMaskConditions(), 2);
  EXPECT_EQ(s.GetConditionID("No_Mask"), 0);
  // Automatic masking is on for the whole test; only the visual mask is switched.
  ASSERT_EQ(s.ToggleAutomaticVarMasking(1), 1);
  std::vector<float> values(12);
  // VisualMask off: the data.
  ASSERT_EQ(s.GetScalar(0, 0, 3, 0, 2, 0, 0, values.data()), 1);
  EXPECT_EQ(values[2], 272.0f);
  ASSERT_EQ(s.ToggleVisualMask(1), 1);
  ASSERT_EQ(s.GetScalar(0, 0, 3, 0, 2, 0, 0, values.data()), 1);
  uint32_t bits;
  // The value is compared by its bits, because a NaN never equals itself. 0x7FFF0000 has every
  // exponent bit set and a nonzero fraction, so it is a NaN.
  std::memcpy(&bits, &values[2], 4);
  EXPECT_EQ(bits, 0x7FFF0000u);
  // The mask covers the whole box, not only its first row.
  EXPECT_TRUE(std::isnan(values[5]));
  EXPECT_EQ(values[4], 274.0f);
  // Two toggles with the same argument must bring the setting back to where it was.
  const int first = s.GetAutomaticVarMasking();
  s.ToggleAutomaticVarMasking(5);
  s.ToggleAutomaticVarMasking(5);
  EXPECT_EQ(s.GetAutomaticVarMasking(), first);
  EXPECT_EQ(s.ChangeMaskCondition("Nothing", 1), -1);
  EXPECT_EQ(Newest(s), "Mask Condition: Nothing not found.");
  std::string message;
  int16_t flag = 0;
  EXPECT_EQ(s.MaskConditionInq(1, nullptr, nullptr, &message, nullptr, &flag, nullptr), 1);
  EXPECT_EQ(message, "Point masked to make visualization clearer.");
  EXPECT_EQ(flag, 2);
  int16_t conditions[4];
  // Point 2 of the variable's mask holds condition 1, the condition whose value was replaced
  // above.
  ASSERT_EQ(s.GetVarMask(s.GetScalarVarID(0), 0, -9, conditions), 1);
  EXPECT_EQ(conditions[2], 1);
}

TEST(MESchemeTest, SchemeWithoutMasks) {
  Opened o(1);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.s->ExistsMaskforScheme(), 0);
  // Switching the visual mask on succeeds even without masks. Asking for its id then gives -1 and
  // an entry.
  EXPECT_EQ(o.s->ToggleVisualMask(1), 1);
  EXPECT_EQ(o.s->GetVisualMaskID(), -1);
  EXPECT_EQ(Newest(*o.s), "No Mask Defined for Scheme");
}

TEST(MESchemeTest, AttributeAndTextAccessors) {
  Opened o(2);
  ASSERT_EQ(o.result, 1);
  MEScheme& s = *o.s;
  std::string x, y, z;
  // Coordinate system 0 is in meters. System 1 is in global degrees for x, and meters for z.
  EXPECT_EQ(s.GetCoordUnits(0, &x, &y, &z), 1);
  EXPECT_EQ(x, "meters");
  EXPECT_EQ(s.GetCoordUnits(1, &x, &y, &z), 1);
  EXPECT_EQ(x, "global degrees");
  EXPECT_EQ(z, "meters");
  // offset starts at 7, so the check shows the call writes it.
  float scale = 0, offset = 7;
  EXPECT_EQ(s.GetScaleOffset("conc", &scale, &offset), 1);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_EQ(offset, 0.0f);
  int16_t total = 0;
  Opened grid(0);
  EXPECT_EQ(grid.s->GetAttribute("NC_GLOBAL", "ModelRunning", &total), 1);
  EXPECT_EQ(grid.s->GetAttribute("NC_GLOBAL", "Nothing", &total), -1);
  EXPECT_EQ(Newest(*grid.s), "Attribute Nothing Not Found");
  int length = 0;
  char* history = nullptr;
  // GetHistory hands back an array the caller frees with delete[]. length is 17, the character
  // count of "made by the tests".
  ASSERT_EQ(grid.s->GetHistory(&length, &history), 1);
  EXPECT_EQ(std::string(history), "made by the tests");
  EXPECT_EQ(length, 17);
  delete[] history;
  EXPECT_STREQ(grid.s->GetDescription(), "grid for tests");
  std::string text;
  EXPECT_EQ(grid.s->GetCoordUnits(text), 1);
  EXPECT_EQ(text, "global degrees");
  EXPECT_EQ(grid.s->GetCoordSystem(&text), 2);
  float fill = 0;
  EXPECT_EQ(grid.s->GetFillValue("temp", &fill), 1);
  // 9.96921e+36 is netCDF's default fill for floats.
  EXPECT_EQ(fill, 9.96921e+36f);
  EXPECT_EQ(grid.s->GetUnits("u", text), 1);
  EXPECT_EQ(text, "m/s");
  EXPECT_EQ(grid.s->GetComment("u", text), -1);
  EXPECT_EQ(Newest(*grid.s), "Var: u has no Comment");
}

TEST(MESchemeTest, StaticScalarMaxMinAreItsValues) {
  Opened o(1);
  ASSERT_EQ(o.result, 1);
  // The scalar list: temp, then X-Loc, Y-Loc, Z-Loc.
  std::vector<float> out(3);
  // Scalar 1 is X-Loc. A static scalar's max over x 0..2 is its own values, 1, 2 and 3.
  ASSERT_EQ(o.s->GetScalarMax(1, 0, 2, 0, 0, 0, 0, out.data()), 1) << Newest(*o.s);
  EXPECT_EQ(out, (std::vector<float>{1, 2, 3}));
  int maxX = 0, minX = 0, maxY = 0, minY = 0;
  // Scheme 1 has 3 x 1 points in every frame, so max and min agree.
  EXPECT_EQ(o.s->GetNumPointsMaxMin(&maxX, &minX, &maxY, &minY, nullptr, nullptr), 1);
  EXPECT_EQ(maxX, 3);
  EXPECT_EQ(minX, 3);
  EXPECT_EQ(maxY, 1);
  EXPECT_EQ(minY, 1);
}

TEST(MESchemeTest, KindQueries) {
  Opened o(1);
  ASSERT_EQ(o.result, 1);
  auto& d = dynamic_cast<MEDiscrete&>(*o.s);
  // Each kind answers a missing group, source or substance with -1 and an entry naming what it
  // looked for.
  EXPECT_EQ(d.GroupInq("Cities", nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(Newest(d), "Group: Cities not found");
  std::string longName, comment;
  EXPECT_GE(d.SubstanceInq("ozone", &longName, &comment), 0);
  EXPECT_EQ(longName, "Ozone");
  EXPECT_EQ(comment, "O3");
  int varies = -1;
  EXPECT_GE(d.GetSubstanceConfig(&varies), 0);
  EXPECT_EQ(varies, 1);
  Opened p(2);
  auto& part = dynamic_cast<MEParticle&>(*p.s);
  EXPECT_EQ(part.SourceInq(3, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(Newest(part), "SourceIndex 3");
  Opened g(0);
  auto* grid = g.s.get();
  // A grid has no substances at all, and says so.
  EXPECT_EQ(grid->GetSubstance(0, 0, 0, 0, 0, 0, &varies), -1);
  EXPECT_EQ(Newest(*grid), "No Substances in Scheme");
}

// The scheme opens without sources, and its error list holds the one entry
// that says so.
TEST(MESchemeTest, ParticleSchemeWithoutSourceInformationOpensWithItsEntry) {
  // Both the header's source count and the data file's ParticleID variable are removed.
  std::string cdl = Replace(RoadCdl("run1.DeDOR"), "		Scheme-2:NumberofSources = 1s ;\n", "");
  std::string plume =
      Replace(RoadCdl("plume.3.1"),
              "\tint ParticleID(FrameNumber, NumberofPoints) ;\n\t\tParticleID:DeDORVarType = 4357 ;\n", "");
  plume = Replace(plume, " ParticleID = 1, 2, 1, 2 ;\n", "");
  mefixture::TempDir dir;
  mefixture::WriteRoadVariant(dir.Path(), "run1.DeDOR", cdl);
  mefixture::MakeNetCDF(dir.File("plume.3.1"), plume);
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  MEParticle part;
  ASSERT_EQ(ds.OpenScheme("plume", &part), 1);
  // The scheme opens but holds the one entry, with code 2.
  ASSERT_EQ(part.Is_Err(), 1) << Newest(part);
  int code = 0;
  EXPECT_EQ(Newest(part, &code), "Unable to find Source Information");
  EXPECT_EQ(code, 2);
  part.KillErr(-9);
  EXPECT_EQ(part.GetNumSources(), 0);
  int hasIds = -1, hasSources = -1;
  // The configuration still reports sources (1), even though none were read.
  part.GetParticleConfig(&hasIds, &hasSources);
  EXPECT_EQ(hasIds, 0);
  EXPECT_EQ(hasSources, 1);
  int32_t ids[2];
  // Without the id variable, particle ids are refused with their own entry.
  EXPECT_EQ(part.GetPartID(0, 1, ids), -1);
  EXPECT_EQ(Newest(part), "No ParticleIDs in Scheme");
}

TEST(MESchemeTest, SplitSchemeReadsEachFrameFromItsFile) {
  mefixture::TempDir dir;
  std::string cdl = RoadCdl("run1.DeDOR");
  // Frame 2 moves to file 1, where it is record 0, and a second path "sub" is added.
  cdl = Replace(cdl, "Scheme-0:TotalFiles = 1s", "Scheme-0:TotalFiles = 2s");
  cdl = Replace(cdl, " Scheme-0--FileNo = 0, 0, 0 ;", " Scheme-0--FileNo = 0, 0, 1 ;");
  cdl = Replace(cdl, " Scheme-0--InternalFrameNo = 0, 1, 2 ;", " Scheme-0--InternalFrameNo = 0, 1, 0 ;");
  // The header places file 1 in path 0; it lies in path 1.
  cdl = Replace(cdl, " Paths = \".\\\\\" ;", " Paths = \".\\\\\", \"sub\\\\\" ;");
  cdl = Replace(cdl, ":NumberofPaths = 1s", ":NumberofPaths = 2s");
  mefixture::WriteRoadVariant(dir.Path(), "run1.DeDOR", cdl);
  std::string second = Replace(RoadCdl("wind.1.1"), " Time = 0, 10, 20 ;", " Time = 20 ;");
  // The temp data, up to its semicolon, is replaced with 12 values, one per point of the 4 x 3
  // grid, numbered 500..511.
  const std::size_t at = second.find(" temp = ");
  const std::size_t end = second.find(";", at);
  second.replace(at, end - at, " temp = 500, 501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511 ");
  // u, v and the mask are cut to a single record of zeros, matching the one time, 20.
  for (const char* var : {" u = ", " v = ", " temp-Mask = "}) {
    const std::size_t a = second.find(var);
    const std::size_t e = second.find(";", a);
    second.replace(a, e - a, std::string(var) + "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 ");
  }
  std::filesystem::create_directories(dir.File("sub"));
  mefixture::MakeNetCDF(dir.File("sub/wind.1.2"), second);
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme("wind", &grid), 1) << Newest(grid);
  std::vector<float> values(12);
  ASSERT_EQ(grid.ReadFrame(2), 1) << Newest(grid);
  ASSERT_EQ(grid.GetScalar(0, 0, 3, 0, 2, 0, 0, values.data()), 1) << Newest(grid);
  EXPECT_EQ(values[0], 500.0f);
  EXPECT_EQ(values[11], 511.0f);
  int16_t paths[2] = {-1, -1};
  // Path ids 0 and 1: file 1 was found under the second path.
  EXPECT_EQ(grid.GetPathIDs(paths), 1);
  EXPECT_EQ(paths[0], 0);
  EXPECT_EQ(paths[1], 1);
  // Frame 1 is still read from the first file, where its first value is 280.
  ASSERT_EQ(grid.ReadFrame(1), 1);
  ASSERT_EQ(grid.GetScalar(0, 0, 3, 0, 2, 0, 0, values.data()), 1);
  EXPECT_EQ(values[0], 280.0f);
  EXPECT_EQ(grid.Is_Err(), 0) << Newest(grid);
}

TEST(MESchemeTest, OneDimensionalSchemeRefusesALastYOfMinusNine) {
  Opened o(1);
  ASSERT_EQ(o.result, 1);
  std::vector<float> xyz(9);
  // The grid accepts -9 as a last index, as the test below does; scheme 1, with one dimension,
  // refuses it with code 3.
  EXPECT_EQ(o.s->GetXYZLocations(0, -9, 0, -9, 0, 0, xyz.data()), -1);
  int code = 0;
  EXPECT_EQ(Newest(*o.s, &code), "Indices < 0");
  EXPECT_EQ(code, 3);
}

// A box of 2^29 points (a 1024 x 1024 x 512 grid read whole) asks for its
// whole size, 2^31 bytes and more a buffer: cut to an int it wrapped, the
// smaller blocks of an earlier read came back and the read ran past them. A
// box no buffer can hold is the library's allocation error at once. Either
// way nothing reaches the caller's array.
TEST(MESchemeTest, LargeBoxesAskForTheirWholeSize) {
  Opened o(0);
  ASSERT_EQ(o.result, 1);
  MEScheme& s = *o.s;
  // Records the size of each buffer the library asks for, so the test can check the size a large
  // read asks for.
  mefixture::SmallBuffers blocks;
  std::vector<float> out(36, 0.0f);
  // These small reads come first, so blocks from an earlier read exist when the large reads
  // follow.
  ASSERT_EQ(s.GetXYZLocations(0, -9, 0, -9, 0, 0, out.data()), 1) << Newest(s);
  ASSERT_EQ(s.GetVector(0, 0, -9, 0, -9, 0, 0, out.data()), 1) << Newest(s);
  const std::size_t big = std::size_t(1) << 31;
  const struct {
    const char* what;
    int (*read)(MEScheme&, float*);
    // The single request the row expects: 2^31 plus a few bytes for the first two rows.
    std::size_t asked; // 0: refused before any allocation
  } rows[] = {
      {"locations of 1024 x 1024 x 512 points",
       [](MEScheme& m, float* o) { return m.GetXYZLocations(0, 1023, 0, 1023, 0, 511, o); }, big + 8},
      {"vector of 32768 x 16384 points (two dimensions)",
       [](MEScheme& m, float* o) { return m.GetVector(0, 0, 32767, 0, 16383, 0, 0, o); }, big + 48},
      {"locations over every int on three axes",
       [](MEScheme& m, float* o) {
         // INT_MIN to INT_MAX spans 2^32 indices per axis. The rows with such ranges are expected
         // to be refused with the same entry before any block is asked for.
         return m.GetXYZLocations(INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN, 0, o);
       },
       0},
      {"vector over every int on two axes",
       [](MEScheme& m, float* o) { return m.GetVector(0, INT_MIN, INT_MAX, INT_MIN, INT_MAX, 0, 0, o); }, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    s.KillErr(-9);
    blocks.Clear();
    // Filled with -7 so any write into the caller's array shows.
    std::vector<float> sentinel(36, -7.0f);
    EXPECT_EQ(r.read(s, sentinel.data()), -1);
    int code = 0;
    EXPECT_EQ(Newest(s, &code), "A call to allocate memory has failed");
    EXPECT_EQ(code, 44);
    if (r.asked) {
      // Exactly one request, of exactly the size in the row.
      EXPECT_EQ(blocks.Asked(), std::vector<std::size_t>{r.asked});
    } else {
      EXPECT_TRUE(blocks.Asked().empty());
    }
    EXPECT_EQ(sentinel, std::vector<float>(36, -7.0f));
  }
}

TEST(MESchemeTest, FloatingFileNamedAsALaterDataFileOpensTheFirst) {
  mefixture::TempDir dir;
  std::string wind = RoadCdl("wind.1.1");
  mefixture::MakeNetCDF(dir.File("wind.1.1"), wind);
  mefixture::MakeNetCDF(dir.File("wind.1.3"), wind);
  // Opening a later data file of a scheme, here wind.1.3, opens the first one: 3 frames from
  // wind.1.1.
  MEDataSet ds(dir.File("wind.1.3").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0);
  EXPECT_EQ(ds.GetVersion(), 5);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme(ds.GetSchemeName(0), &grid), 1) << Newest(grid);
  EXPECT_EQ(grid.NumFrames(), 3);
  // The file name and the scheme name are both the base name without the file number.
  EXPECT_EQ(grid.GetFileName(), "wind.1");
  EXPECT_STREQ(grid.GetName(), "wind.1");
}

TEST(MESchemeTest, LongFillInAPointCountReadsAsOne) {
  Opened o(1, "run1.DeDOR",
           Replace(RoadCdl("run1.DeDOR"), " Scheme-1--NumXPoints = 3, 3, _ ;",
                   " Scheme-1--NumXPoints = 3, _, _ ;"));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.s->GetNumPoints(0), 3);
  EXPECT_EQ(o.s->GetNumPoints(1), 1);
}

TEST(MESchemeTest, StaticMaskOfATimeVaryingScalarMasksEveryFrame) {
  // temp-Mask loses its FrameNumber dimension, and its type code is changed with it, so one mask
  // stands for all frames.
  std::string wind = Replace(RoadCdl("wind.1.1"), "byte temp-Mask(FrameNumber, NumberYPoints, NumberXPoints)",
                             "byte temp-Mask(NumberYPoints, NumberXPoints)");
  wind = Replace(wind, "temp-Mask:DeDORVarType = 262149", "temp-Mask:DeDORVarType = 262148");
  const std::size_t at = wind.find(" temp-Mask = ");
  // Only point 10 is masked. Point 2, masked in the road data, is not.
  wind.replace(at, wind.find(";", at) - at, " temp-Mask = 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0 ");
  Opened o(0, "wind.1.1", wind);
  ASSERT_EQ(o.result, 1) << Newest(*o.s);
  o.s->ToggleAutomaticVarMasking(1);
  o.s->ToggleVisualMask(1);
  std::vector<float> values(12);
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    // Every frame, not only the first, gets the static mask.
    ASSERT_EQ(o.s->ReadFrame(f), 1);
    ASSERT_EQ(o.s->GetScalar(0, 0, 3, 0, 2, 0, 0, values.data()), 1) << Newest(*o.s);
    EXPECT_TRUE(std::isnan(values[10]));
    EXPECT_FALSE(std::isnan(values[2]));
  }
}

TEST(MESchemeTest, CorruptHeadersGiveEntriesNotCrashes) {
  const struct {
    const char* what;
    const char* from;
    const char* to;
    int opens;
  } rows[] = {
      {"file number out of range", " Scheme-0--FileNo = 0, 0, 0 ;", " Scheme-0--FileNo = 0, 99, -4 ;", 1},
      {"internal frame out of range", " Scheme-0--InternalFrameNo = 0, 1, 2 ;",
       " Scheme-0--InternalFrameNo = 0, 77, -3 ;", 1},
      {"more frames than records", "Scheme-0:TotalFrames = 3", "Scheme-0:TotalFrames = 9", -1},
      {"no dimensions", "Scheme-0:NumberofDimensions = 2s", "Scheme-0:NumberofDimensions = 0s", -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    mefixture::SleepCounter sleeps;
    testing::internal::CaptureStdout();
    Opened o(0, "run1.DeDOR", Replace(RoadCdl("run1.DeDOR"), r.from, r.to));
    EXPECT_EQ(o.result, r.opens) << Newest(*o.s);
    if (r.opens == 1) {
      std::vector<float> values(12);
      // Each frame is read and a full box taken. Some call must leave an entry, and none may
      // crash.
      for (int f = 0; f < 3; ++f) {
        o.s->ReadFrame(f);
        o.s->GetScalar(0, 0, 3, 0, 2, 0, 0, values.data());
      }
      EXPECT_GT(o.s->Is_Err(), 0);
    }
    testing::internal::GetCapturedStdout();
  }
}

TEST(MESchemeTest, FrameAndDimensionTablesMatchNcdump) {
  Opened o(0);
  ASSERT_EQ(o.result, 1);
  // "Scheme-0--TimeStamp = 0, 10, 20 ;" as ncdump prints the header's list.
  const std::string dump = mefixture::Run("ncdump -v Scheme-0--TimeStamp '" + o.dir.File("run1.DeDOR") + "'");
  const std::size_t at = dump.find(" Scheme-0--TimeStamp = ");
  ASSERT_NE(at, std::string::npos);
  std::vector<double> times;
  const char* p = dump.c_str() + at + std::strlen(" Scheme-0--TimeStamp = ");
  // strtod moves p past each number. Commas, spaces and newlines are skipped, since ncdump may
  // wrap a long list, until the semicolon that ends it.
  while (*p && *p != ';') {
    char* end = nullptr;
    times.push_back(std::strtod(p, &end));
    p = end;
    while (*p == ',' || *p == ' ' || *p == '\n') ++p;
  }
  ASSERT_EQ(static_cast<int>(times.size()), o.s->NumFrames());
  const double* chart = o.s->GetTimeChart();
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(chart[i], times[i]);
  const std::string header = mefixture::DumpHeader(o.dir.File("wind.1.1"));
  const MEFileDimensions_c& dims = o.s->Dimensions();
  // Dimension 0 is left out of the loop. The unlimited FrameNumber line, which ncdump prints with
  // its current count rather than a length, is checked on its own.
  for (int d = 1; d < dims.NumDimensions(); ++d) {
    SCOPED_TRACE(dims.GetName(d));
    // A fixed dimension must appear in the dump as "<tab>name = length ;", with its length taken
    // from frame 0.
    const std::string line = "\t" + dims.GetName(d) + " = " + std::to_string(dims.GetLength(d, 0)) + " ;";
    EXPECT_NE(header.find(line), std::string::npos) << header;
  }
  EXPECT_NE(header.find("\tFrameNumber = UNLIMITED ; // (3 currently)"), std::string::npos);
  EXPECT_EQ(dims.GetName(dims.frameDim), "FrameNumber");
}

} // namespace

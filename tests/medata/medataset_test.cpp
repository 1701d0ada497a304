/*
 * Tests how MEDataSet opens and creates data sets and what it reports when it cannot. Most tests
 * write the road data set through mefixture, or a variant of its CDL text edited with Replace and
 * built into netCDF. They then check validity, header values, scheme and path tables, and the
 * newest entry with its message code. Further tests cover a plain netCDF file read as a
 * single-scheme data set, ReadLink's handling of each kind of path, path rewriting, and that
 * entries give paths in the file system's own form.
 */
#include "medata/medataset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "medata/mediscrete.h"
#include "medata/mefs.h"
#include "medata/megrid.h"
#include "mefixture.h"

namespace {

namespace fs = std::filesystem;
using mefixture::Replace;
using mefixture::RoadCdl;

// Reads the default entry through GetErr. With an empty list its text is "ReadError-Error -1 >
// ErrorCount ( 0 )", as OpenModes expects.
std::string Newest(const MEDataSet& ds, int* code = nullptr) {
  std::string text;
  ds.GetErr(text, nullptr, code);
  return text;
}

// Used to show that a failed header read leaves the count of open files unchanged.
int OpenFileCount() { return mefixture::OpenFileCount(); }

TEST(MEDataSetTest, OpenModes) {
  mefixture::TempDir dir;
  mefixture::WriteRoadDataSet(dir.Path());
  const std::string file = dir.File("run1.DeDOR");
  // Only mode 1 reports read/write. Mode 3 still opens a valid data set but records a "Read/Write
  // flag" entry with code 7.
  const struct {
    int mode;
    int valid;
    int readWrite;
    const char* entry;
    int code;
  } rows[] = {
      {0, 1, 0, "", 0},
      {1, 1, 1, "", 0},
      {2, 1, 0, "", 0},
      {3, 1, 0, "Read/Write flag", 7},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    MEDataSet ds(file.c_str(), r.mode);
    EXPECT_EQ(ds.Is_Valid(), r.valid);
    EXPECT_EQ(ds.GetReadWriteFlag(), r.readWrite);
    int code = 0;
    // An empty entry in the row means the list is expected to be empty.
    EXPECT_EQ(Newest(ds, &code), *r.entry ? r.entry : "ReadError-Error -1 > ErrorCount ( 0 )");
    if (*r.entry) {
      EXPECT_EQ(code, r.code);
    }
  }
  MEDataSet missing(dir.File("nothere").c_str(), 2);
  EXPECT_EQ(missing.Is_Valid(), -1);
  EXPECT_EQ(missing.Is_Err(), 1);
  int code = 0;
  EXPECT_EQ(Newest(missing, &code), "File does not exist");
  EXPECT_EQ(code, 44);
  // The same missing file opened in mode 0 reports "Unable to locate DataSet" with the path
  // instead.
  MEDataSet missingRead(dir.File("nothere").c_str(), 0);
  EXPECT_EQ(Newest(missingRead), "Unable to locate DataSet: " + dir.File("nothere"));
}

TEST(MEDataSetTest, NameFormIsFoundInTheWorkingDirectory) {
  mefixture::TempDir dir;
  mefixture::WriteRoadDataSet(dir.Path());
  // The working directory is saved and restored around the inner scope. Only EXPECTs sit inside
  // it, so the restore always runs after ds is destroyed.
  const fs::path kept = fs::current_path();
  fs::current_path(dir.Path());
  {
    // The bare name run1 is resolved to run1.DeDOR in the working directory, with the path ".\\".
    MEDataSet ds("run1", 2);
    EXPECT_EQ(ds.Is_Err(), 0) << Newest(ds);
    EXPECT_EQ(ds.GetFileName(), "run1.DeDOR");
    EXPECT_STREQ(ds.GetCurrentPath(), ".\\");
    EXPECT_EQ(ds.GetNumSchemes(), 3);
  }
  fs::current_path(kept);
}

TEST(MEDataSetTest, BadFilesAreRefusedWithTheirEntry) {
  mefixture::TempDir dir;
  const std::string base = RoadCdl("run1.DeDOR");
  const struct {
    const char* what;
    std::string cdl;
    const char* entry;
    int code;
  } rows[] = {
      {"no MaxVectors", Replace(base, "\tMaxVectors = 31 ;\n", ""), "Cannot Read DeDOR Header", 8},
      {"no NameOfDataSet", Replace(base, "\t\t:NameOfDataSet = \"run1.DeDOR\" ;\n", ""),
       "Unable to Open DataSet, Required Attribute NameOfDataSet not found", 21},
      {"no NumberofSchemes", Replace(base, "\t\t:NumberofSchemes = 3s ;\n", ""), "Error Reading DeDOR Header",
       8},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string file = dir.File("bad.DeDOR");
    mefixture::MakeNetCDF(file, r.cdl);
    const int before = OpenFileCount();
    {
      MEDataSet ds(file.c_str(), 2);
      EXPECT_EQ(ds.Is_Valid(), -1);
      int code = 0;
      EXPECT_EQ(Newest(ds, &code), r.entry);
      EXPECT_EQ(code, r.code);
      // A failed header read leaves no file open.
      EXPECT_EQ(OpenFileCount(), before);
    }
  }
  // A truncated file cannot be opened at all.
  mefixture::WriteRoadDataSet(dir.Path());
  const std::string truncated = dir.File("short.DeDOR");
  fs::copy_file(dir.File("run1.DeDOR"), truncated);
  // The copy is cut to its first 300 bytes, and the resulting entry ends with a space after the
  // path.
  fs::resize_file(truncated, 300);
  MEDataSet ds(truncated.c_str(), 2);
  EXPECT_EQ(ds.Is_Valid(), -1);
  EXPECT_EQ(Newest(ds), "Unable to Open DataSet, Cannot Open file " + truncated + " ");
}

TEST(MEDataSetTest, MissingMaxPathNameStillOpens) {
  mefixture::TempDir dir;
  // MaxPathName is renamed to PathWidth, both as a dimension and where Paths uses it; the path and
  // the wind grid are still read.
  std::string cdl = Replace(RoadCdl("run1.DeDOR"), "	MaxPathName = 129 ;\n", "	PathWidth = 129 ;\n");
  cdl = Replace(cdl, "Paths(MaxPaths, MaxPathName)", "Paths(MaxPaths, PathWidth)");
  mefixture::WriteRoadVariant(dir.Path(), "run1.DeDOR", cdl);
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  EXPECT_EQ(ds.Is_Err(), 0) << Newest(ds);
  ASSERT_EQ(ds.GetNumPaths(), 1);
  MEGrid grid;
  EXPECT_EQ(ds.OpenScheme("wind", &grid), 1);
}

TEST(MEDataSetTest, OlderHeaderNamesAreFound) {
  const struct {
    int vido;
    const char* header;
  } rows[] = {{2, "Scheme-0-Gridded"}, {1, "Scheme 0:Gridded"}, {4, "Scheme-0"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.header);
    mefixture::TempDir dir;
    std::string cdl =
        Replace(RoadCdl("run1.DeDOR"), ":VIDO = 1005s", ":VIDO = " + std::to_string(r.vido) + "s");
    std::string escaped;
    for (const char* c = r.header; *c; ++c) {
      // CDL names need a backslash before a space or a colon.
      if (*c == ' ' || *c == ':') escaped += '\\';
      escaped += *c;
    }
    // Every place that names scheme 0 is renamed: the char variable, its attributes, the value
    // assignment and names that begin "Scheme-0--".
    cdl = Replace(cdl, "char Scheme-0(", "char " + escaped + "(");
    cdl = Replace(cdl, "Scheme-0:", escaped + ":");
    cdl = Replace(cdl, " Scheme-0 = ", " " + escaped + " = ");
    cdl = Replace(cdl, "Scheme-0--", escaped + "--");
    cdl = Replace(cdl, "\t\tScheme-1:TotalFiles = 1 ;\n", "\t\tScheme-1:TotalFiles = 1s ;\n");
    mefixture::WriteRoadVariant(dir.Path(), "run1.DeDOR", cdl);
    MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
    EXPECT_EQ(ds.Is_Err(), 0) << Newest(ds);
    EXPECT_EQ(ds.GetVersion(), r.vido);
    EXPECT_STREQ(ds.GetSchemeType(0), "Gridded");
    // Under its version, GetSchemePrefix returns the very prefix the file was written with.
    EXPECT_STREQ(ds.GetSchemePrefix(0, "Gridded", r.vido), r.header);
  }
}

TEST(MEDataSetTest, FloatingFileIsADataSetOfOneScheme) {
  mefixture::TempDir dir;
  const std::string file = dir.File("model.nc");
  mefixture::MakeNetCDF(file, R"(netcdf model {
dimensions:
	FrameNumber = UNLIMITED ;
	NumberofPoints = 2 ;
variables:
	double Time(FrameNumber) ;
	float X-Loc(NumberofPoints) ;
	float temp(FrameNumber, NumberofPoints) ;
		temp:units = "K" ;
data:
 Time = 3, 4 ;
 X-Loc = 1, 2 ;
 temp = 1, 2, 3, 4 ;
}
)");
  // A netCDF file with no data-set header opens as one Discrete scheme named "no title": version
  // -3, an empty class, and its own directory as the single path.
  MEDataSet ds(file.c_str(), 2);
  EXPECT_EQ(ds.Is_Err(), 0) << Newest(ds);
  EXPECT_TRUE(ds.IsFloating());
  EXPECT_EQ(ds.GetVersion(), -3);
  EXPECT_EQ(ds.GetNumPaths(), 1);
  EXPECT_STREQ(ds.GetPath(0), METoInternalPath(dir.Path()).c_str());
  ASSERT_EQ(ds.GetNumSchemes(), 1);
  EXPECT_STREQ(ds.GetSchemeType(0), "Discrete");
  EXPECT_STREQ(ds.GetSchemeName(0), "no title");
  EXPECT_EQ(ds.GetName(), "no title");
  EXPECT_STREQ(ds.GetSchemeClass(0), "");
  MEDiscrete scheme;
  ASSERT_EQ(ds.OpenScheme("no title", &scheme), 1);
  EXPECT_EQ(scheme.NumFrames(), 2);
  // Frame 1's time is 4, the second value of Time.
  EXPECT_EQ(scheme.GetTime(1), 4.0);
  std::vector<float> temp(2);
  ASSERT_EQ(scheme.ReadFrame(1), 1);
  EXPECT_EQ(scheme.GetScalar("temp", 0, -9, 0, 0, 0, 0, temp.data()), 1);
  // temp is stored frame by frame, so frame 1, point 1 is the fourth value, 4.
  EXPECT_EQ(temp[1], 4.0f);
}

TEST(MEDataSetTest, ReadLinkNamesEachCause) {
  mefixture::TempDir dir;
  mefixture::WriteText(dir.File("plain"), "x");
  MEDataSet ds;
  const std::string in = METoInternalPath(dir.Path());
  // Entries name the paths in the file system's form.
  const std::string out = dir.Path();
  const struct {
    std::string path;
    int kind;
    int result;
    std::string entry;
    int code;
  } rows[] = {
      {in + "none", 1, -1, "File/Link " + out + "none does not exist", 19},
      {in + "plain\\x", 1, -1, "File/Link " + out + "plain/x has an invalid directory", 19},
      {in + "plain", 2, -1, out + "plain is not a valid directory", 19},
      {in, 1, -1, "File/Link " + out + " is a directory", 21},
      {in + "none", 0, 1, "", 0},
      {in + "plain", 0, -1, "", 0},
      {in + "plain", 1, 1, "", 0},
      {in, 2, 1, "", 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path + " kind " + std::to_string(r.kind));
    // Clears the list before each row, so the entry checked is that row's own.
    ds.KillErr(-9);
    std::string name, directory;
    EXPECT_EQ(ds.ReadLink(r.path.c_str(), r.kind, 1, &name, &directory), r.result);
    int code = 0;
    if (!r.entry.empty()) {
      EXPECT_EQ(Newest(ds, &code), r.entry);
      EXPECT_EQ(code, r.code);
    } else {
      EXPECT_EQ(ds.Is_Err(), 0) << Newest(ds);
    }
  }
  std::string name, directory;
  // With 0 as the third argument, a bare name keeps its name and gets the directory ".\\".
  EXPECT_EQ(ds.ReadLink("run1.DeDOR", 0, 0, &name, &directory), 1);
  EXPECT_EQ(directory, ".\\");
  EXPECT_EQ(name, "run1.DeDOR");
}

TEST(MEDataSetTest, PathsAreMadeUsable) {
  mefixture::TempDir dir;
  std::string cdl = Replace(RoadCdl("run1.DeDOR"), " Paths = \".\\\\\" ;",
                            " Paths = \"data2/\", \"\\\\abs\\\\X\\\\\", \"\" ;");
  cdl = Replace(cdl, ":NumberofPaths = 1s", ":NumberofPaths = 3s");
  mefixture::WriteRoadVariant(dir.Path(), "run1.DeDOR", cdl);
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Newest(ds);
  const std::string in = METoInternalPath(dir.Path());
  // A relative path is put under the data set's directory and ends with a backslash; an empty path
  // becomes that directory plus ".\\".
  EXPECT_EQ(std::string(ds.GetPath(0)), in + "data2\\");
  EXPECT_STREQ(ds.GetPath(1), "\\abs\\X\\");
  EXPECT_EQ(std::string(ds.GetPath(2)), in + ".\\");
  EXPECT_EQ(ds.GetPath(5), nullptr);
  int code = 0;
  // An index with no path returns null and records an entry that begins "Path 5 : " with code 3.
  EXPECT_EQ(Newest(ds, &code).rfind("Path 5 : ", 0), 0u);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(MEDataSet::IsPathAbsolute("C:\\RUNS"), 1);
  EXPECT_EQ(MEDataSet::IsPathAbsolute("data2\\"), 0);
  EXPECT_EQ(MEDataSet::IsPathAbsolute(nullptr), 0);
}

TEST(MEDataSetTest, SchemeTableQueries) {
  mefixture::TempDir dir;
  mefixture::WriteRoadDataSet(dir.Path());
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0);
  EXPECT_STREQ(ds.GetSchemeClass(2), "Dispersion");
  EXPECT_STREQ(ds.GetDiscName(0), "stations");
  EXPECT_EQ(ds.GetGridName(1), nullptr);
  EXPECT_EQ(ds.GetSchemeID("plume"), 2);
  EXPECT_EQ(ds.GetSchemeID("none"), -1);
  EXPECT_EQ(Newest(ds), "Scheme none not found");
  // Version 1 gives "Scheme 3:Gridded", version 2 gives "Scheme-3-Gridded", and the default gives
  // "Scheme-3".
  EXPECT_STREQ(ds.GetSchemePrefix(3, "Gridded", 1), "Scheme 3:Gridded");
  EXPECT_STREQ(ds.GetSchemePrefix(3, "Gridded", 2), "Scheme-3-Gridded");
  EXPECT_STREQ(ds.GetSchemePrefix(3, "Gridded"), "Scheme-3");
  int16_t discrete[2] = {-1, -1}, gridded[2] = {-1, -1}, particle[2] = {-1, -1};
  // Returns 0 while no scheme is open and 1 once all three are opened.
  EXPECT_EQ(ds.GetModelsRunning(discrete, gridded, particle), 0);
  for (int i = 0; i < 3; ++i) ASSERT_NE(ds.OpenScheme(i), nullptr);
  EXPECT_EQ(ds.GetModelsRunning(discrete, gridded, particle), 1);
  EXPECT_EQ(discrete[0], 1);
  EXPECT_EQ(gridded[0], 0);
  EXPECT_EQ(particle[0], 0);
  // The kind is not checked by the kind-named opener.
  MEScheme* same = ds.OpenDiscrete("wind");
  ASSERT_NE(same, nullptr);
  EXPECT_STREQ(same->GetType(), "Gridded");
  EXPECT_EQ(ds.OpenGrid("none"), nullptr);
  EXPECT_EQ(Newest(ds), "Grid none");
  MEGrid grid;
  EXPECT_EQ(ds.OpenScheme("none", &grid), -1);
  EXPECT_EQ(Newest(ds), "none is not a SchemeName");
}

// Joins every entry, index 0 up to Is_Err() - 1, one per line.
std::string AllEntries(const MEErrHolder_c& holder) {
  std::string all;
  for (int i = 0; i < holder.Is_Err(); ++i) {
    std::string text;
    holder.GetErr(text, nullptr, nullptr, nullptr, i);
    all += text + "\n";
  }
  return all;
}

TEST(MEDataSetTest, EntriesNamePathsInTheFileSystemsForm) {
  mefixture::TempDir dir;
  mefixture::WriteRoadDataSet(dir.Path());
  // Opening a data-set file that is no netCDF file, and making a data set
  // over one that exists.
  mefixture::WriteText(dir.File("bad.DeDOR"), "not a netCDF file\n");
  const MEDataSet garbled(dir.File("bad.DeDOR").c_str(), 2);
  // Creating a data set named run1 where run1.DeDOR already exists.
  const MEDataSet existing(dir.File("run1").c_str(), "now", nullptr, 0);
  const struct {
    const char* what;
    std::string entries;
    std::string path;
  } rows[] = {
      {"open", AllEntries(garbled), dir.File("bad.DeDOR")},
      {"create", AllEntries(existing), dir.File("run1.DeDOR")},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_NE(r.entries.find(r.path), std::string::npos) << r.entries;
    // Each entry set names the file's path and contains no backslash.
    EXPECT_EQ(r.entries.find('\\'), std::string::npos) << r.entries;
  }
}

TEST(MEDataSetTest, StringpurgeClearsTheCharactersAsked) {
  char text[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  // The first 5 bytes become zero, the return value is the count, and "fgh" stays as it was.
  EXPECT_EQ(stringpurge(text, 5), 5);
  EXPECT_EQ(std::string(text, 8), std::string("\0\0\0\0\0fgh", 8));
  EXPECT_EQ(stringpurge(text + 5, 0), 0);
  // Counts of 0 or below write nothing and are returned unchanged, as is the count given with a
  // null pointer.
  EXPECT_EQ(stringpurge(text + 5, -3), -3);
  EXPECT_EQ(std::string(text, 8), std::string("\0\0\0\0\0fgh", 8));
  EXPECT_EQ(stringpurge(nullptr, 4), 4);
}

} // namespace

// Plain netCDF-4 files as common tools write them: times of the 64-bit and
// unsigned types are read as netCDF converts them (Python's netCDF4 judges),
// a time variable that holds no numbers refuses the scheme by name, and a
// variable of a type the library does not hold is left out by name while
// the others stay readable.
#include <gtest/gtest.h>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/megrid.h"
#include "mefixture.h"

namespace {

// Joins the text of each error entry of the holder, one per line, to follow a failed assertion;
// Is_Err serves as the count of entries, and GetErr takes the index of the entry last.
std::string Entries(const MEErrHolder_c& holder) {
  std::string all;
  for (int i = 0; i < holder.Is_Err(); ++i) {
    std::string text;
    holder.GetErr(text, nullptr, nullptr, nullptr, i);
    all += text + "\n";
  }
  return all;
}

// Three frames of two points; `time` declares and fills the Time variable,
// `extra` adds declarations and `extraData` their values.
std::string Cdl(const std::string& time, const std::string& extra = "", const std::string& extraData = "") {
  // The `time` text is split at its '|': the part before goes among the declarations, the part
  // after among the data. For example, "double Time(FrameNumber)|Time = 7, 8, 9" declares "double
  // Time(FrameNumber)" and fills "Time = 7, 8, 9". `t` holds six values, three frames of two
  // points, and `len` gives char times their four characters per frame.
  return "netcdf f {\ndimensions:\n FrameNumber = UNLIMITED ;\n NumberofPoints = 2 ;\n len = 4 "
         ";\nvariables:\n " +
         time.substr(0, time.find('|')) + " ;\n float t(FrameNumber, NumberofPoints) ;\n" + extra +
         "data:\n " + time.substr(time.find('|') + 1) + " ;\n t = 1, 2, 3, 4, 5, 6 ;\n" + extraData + "}\n";
}

// Each row stores three times of one type, and the expected values are what Python's netCDF4
// reads, so the test checks the conversion and not just the numbers in the CDL. Values such as
// 86400000000 or 4000000000 lie outside 32-bit signed range, and 255 and 65535 are the largest
// ubyte and ushort.
TEST(MEFloatingTest, TimesOfEveryNumericTypeAreReadAsTheyAre) {
  mefixture::TempDir dir;
  const struct {
    const char* what;
    const char* time; // declaration|data
  } rows[] = {
      {"double", "double Time(FrameNumber)|Time = 7, 8, 9"},
      {"int64", "int64 Time(FrameNumber)|Time = 0, 3600, 86400000000"},
      {"uint64", "uint64 Time(FrameNumber)|Time = 1, 2, 18000000000"},
      {"ubyte", "ubyte Time(FrameNumber)|Time = 0, 100, 255"},
      {"ushort", "ushort Time(FrameNumber)|Time = 10, 20, 65535"},
      {"uint", "uint Time(FrameNumber)|Time = 5, 6, 4000000000"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string file = dir.File(std::string(r.what) + ".nc");
    // The 64-bit and unsigned types exist only in the netCDF-4 format, so the file is made of that
    // kind.
    mefixture::MakeNetCDF(file, Cdl(r.time), "netCDF-4");
    const std::vector<double> want = mefixture::PythonValues(file, "Time", ":");
    ASSERT_EQ(want.size(), 3u);
    MEDataSet ds(file.c_str(), 2);
    MEDiscrete scheme;
    // OpenScheme gives 1 on success; index 0 is the first scheme the data set lists.
    ASSERT_EQ(ds.OpenScheme(ds.GetSchemeName(0), &scheme), 1) << Entries(scheme);
    ASSERT_EQ(scheme.NumFrames(), 3);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(scheme.GetTime(f), want[static_cast<std::size_t>(f)]) << f;
  }
}

// The library's times come out as 3600 times the stored hours. For example, 6 becomes 21600, and
// 4000000 becomes 14400000000, a value that needs more than 32 bits.
TEST(MEFloatingTest, ACommonToolsInt64TimeAxisKeepsItsUnits) {
  // As xarray writes a time axis: 64-bit integers in units of a time base.
  mefixture::TempDir dir;
  const std::string file = dir.File("cf.nc");
  mefixture::MakeNetCDF(file, R"(netcdf cf {
dimensions:
	time = UNLIMITED ;
	x = 2 ;
variables:
	int64 time(time) ;
		time:units = "hours since 2000-01-01" ;
	float temp(time, x) ;
data:
 time = 0, 6, 4000000 ;
 temp = 1, 2, 3, 4, 5, 6 ;
}
)",
                        "netCDF-4");
  const std::vector<double> want = mefixture::PythonValues(file, "time", ":");
  ASSERT_EQ(want.size(), 3u);
  MEDataSet ds(file.c_str(), 2);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme(ds.GetSchemeName(0), &grid), 1) << Entries(grid);
  ASSERT_EQ(grid.NumFrames(), 3);
  for (int f = 0; f < 3; ++f) EXPECT_EQ(grid.GetTime(f), 3600.0 * want[static_cast<std::size_t>(f)]) << f;
}

// A refused scheme makes OpenScheme give -1, and its error entry names the variable and its netCDF
// type. In the char row, each four-character string such as "0001" fills one row of
// Time(FrameNumber, len).
TEST(MEFloatingTest, ATimeVariableWithoutNumbersRefusesTheSchemeByName) {
  mefixture::TempDir dir;
  const struct {
    const char* what;
    const char* kind;
    const char* time;
    const char* entry;
  } rows[] = {
      {"string", "netCDF-4", "string Time(FrameNumber)|Time = \"a\", \"b\", \"c\"",
       "Time variable Time (string) does not hold one number per frame"},
      {"text", "classic", "char Time(FrameNumber, len)|Time = \"0001\", \"0002\", \"0003\"",
       "Time variable Time (char) does not hold one number per frame"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string file = dir.File(std::string(r.what) + ".nc");
    mefixture::MakeNetCDF(file, Cdl(r.time), r.kind);
    MEDataSet ds(file.c_str(), 2);
    MEDiscrete scheme;
    EXPECT_EQ(ds.OpenScheme(ds.GetSchemeName(0), &scheme), -1);
    std::string text;
    scheme.GetErr(text);
    EXPECT_EQ(text, r.entry) << Entries(scheme);
  }
}

// The ubyte variable is dropped with a single error entry while the scheme still opens with 1.
// `code` keeps an ID, and one scalar remains to be read.
TEST(MEFloatingTest, AVariableOfAnUnheldTypeIsLeftOutByName) {
  mefixture::TempDir dir;
  const std::string file = dir.File("flags.nc");
  mefixture::MakeNetCDF(file,
                        Cdl("double Time(FrameNumber)|Time = 0, 60, 120",
                            " ubyte flags(FrameNumber, NumberofPoints) ;\n short code(FrameNumber) ;\n",
                            " flags = 1, 2, 3, 4, 250, 251 ;\n code = 11, 12, 13 ;\n"),
                        "netCDF-4");
  MEDataSet ds(file.c_str(), 2);
  MEDiscrete scheme;
  ASSERT_EQ(ds.OpenScheme(ds.GetSchemeName(0), &scheme), 1) << Entries(scheme);
  ASSERT_EQ(scheme.Is_Err(), 1) << Entries(scheme);
  std::string text;
  scheme.GetErr(text);
  EXPECT_EQ(text, "Var: flags is of type ubyte, which the library cannot read");
  EXPECT_LT(scheme.GetVarID("flags"), 0);
  EXPECT_GE(scheme.GetVarID("code"), 0);
  ASSERT_EQ(scheme.GetNumScalars(), 1);
  // Frame 2 is the third frame, so the two values read must equal Python's t[2, :], which is 5 and
  // 6 as the CDL fills `t`.
  ASSERT_EQ(scheme.ReadFrame(2), 1) << Entries(scheme);
  float values[2] = {0, 0};
  ASSERT_EQ(scheme.GetScalar(0, 0, 1, values), 1) << Entries(scheme);
  const std::vector<double> want = mefixture::PythonValues(file, "t", "2, :");
  ASSERT_EQ(want.size(), 2u);
  EXPECT_EQ(values[0], static_cast<float>(want[0]));
  EXPECT_EQ(values[1], static_cast<float>(want[1]));
}

} // namespace

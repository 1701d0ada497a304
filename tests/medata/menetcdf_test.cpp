/*
 * Tests the netCDF wrapper layer: the retrying read, file creation and read-back, checked
 * attribute reads, define-mode toggling, the guard over the netCDF option and error words, and
 * reads of a file cut short. The retry tests swap the read entry of the `MENc` call table for a
 * counting stub and restore `MENcDefault` afterwards; `mefixture::SleepCounter` counts the waits
 * between tries without real sleeping. `SuppressOptions_c` keeps netCDF quiet around calls that
 * are expected to fail. The truncated-file test checks that values past the end are refused, with
 * a message naming the file, and are never retried.
 */
#include "medata/menetcdf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>

#include "medata/mefs.h"
#include "mefixture.h"

namespace {

// Shared by `FailingVarget` and `FailingRead`: the number of stub calls so far and the call number
// that returns success.
int calls = 0;
int succeedOnCall = 0;
// Succeeds only on the call whose number equals `succeedOnCall`; since `calls` is 1 on the first
// call, a `succeedOnCall` of 0 makes every call fail.
int FailingVarget(int, int, const long*, const long*, void*) {
  ++calls;
  return calls == succeedOnCall ? 0 : -1;
}

// Puts the failing read in place of the real one while it lives.
struct FailingRead {
  // Resets the counter before installing the stub, so each test counts its own calls from 1.
  explicit FailingRead(int successAt) {
    calls = 0;
    succeedOnCall = successAt;
    MENc.varget = FailingVarget;
  }
  // Puts back the whole default table, so later tests read through the real netCDF call.
  ~FailingRead() { MENc = MENcDefault; }
};

// Every try fails: 31 calls with 30 waits between them, 1000 ms each by the total; the loop prints
// its header once and then the index of each failed try that is followed by a wait (0 to 29).
TEST(MENetCDFTest, FailingReadIsTriedThirtyOneTimes) {
  mefixture::SleepCounter sleeps;
  FailingRead failing(0);
  long start = 0, count = 1;
  float value = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(MEGetVariable(3, 4, &start, &count, &value), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(calls, 31);
  EXPECT_EQ(sleeps.Count(), 30);
  EXPECT_EQ(sleeps.TotalMilliseconds(), 30000);
  std::string expected = "MEGetVariable Loop\n";
  for (int i = 0; i < 30; ++i) expected += "       " + std::to_string(i) + " \n";
  EXPECT_EQ(out, expected);
}

// Calls 1 and 2 fail, each followed by a wait and a printed index (0, 1); call 3 returns 0 and
// ends the loop.
TEST(MENetCDFTest, ReadSucceedingOnTheThirdCallSleepsTwice) {
  mefixture::SleepCounter sleeps;
  FailingRead failing(3);
  long start = 0, count = 1;
  float value = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(MEGetVariable(3, 4, &start, &count, &value), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(sleeps.Count(), 2);
  EXPECT_EQ(out, "MEGetVariable Loop\n       0 \n       1 \n");
}

TEST(MENetCDFTest, CreatedFileIsOnDiskAndReadsBack) {
  mefixture::TempDir dir;
  const std::string path = METoInternalPath(dir.File("made.nc"));
  SuppressOptions_c quiet(&ncopts, &ncerr);
  const int id = MECreateFile(path.c_str(), MEModeClobber);
  ASSERT_GE(id, 0);
  // Today's ids are large; only a negative one means "not open".
  EXPECT_GE(id, 65536);
  const int dim = MEDimensionDefine(id, "n", 3);
  const int var = MEVariableDefine(id, "v", NC_INT, 1, &dim);
  // 70000 is above the largest `int16_t` (32767), which gives the narrow read further down a value
  // that does not fit.
  const int32_t total = 70000;
  EXPECT_GE(MEWriteAttribute(id, NC_GLOBAL, "TotalFiles", NC_INT, 1, &total), 0);
  // Leaves define mode (0 means data mode, as the toggle test shows) so the values can be written.
  EXPECT_GE(MEDefineToggle(0, id), 0);
  const int32_t values[3] = {1, -2, 3};
  long start = 0, count = 3;
  EXPECT_GE(MEWriteVariable(id, var, &start, &count, values), 0);
  EXPECT_GE(MECloseFile(id), 0);
  ASSERT_TRUE(std::filesystem::exists(dir.File("made.nc")));
  EXPECT_NE(mefixture::DumpHeader(dir.File("made.nc")).find("int v(n)"), std::string::npos);

  const int again = MEOpenFile(path.c_str(), MEModeRead);
  ASSERT_GE(again, 0);
  int32_t back[3] = {0, 0, 0};
  EXPECT_GE(MEGetVariable(again, MEVariableID(again, "v"), &start, &count, back), 0);
  EXPECT_EQ(back[1], -2);
  int32_t wide = 0;
  EXPECT_EQ(MEReadAttribute(again, NC_GLOBAL, "TotalFiles", wide), 1);
  EXPECT_EQ(wide, 70000);
  int16_t narrow = 0;
  // A value that does not fit the narrow field is refused, not cut.
  EXPECT_EQ(MEReadAttribute(again, NC_GLOBAL, "TotalFiles", narrow), -1);
  MECloseFile(again);
}

TEST(MENetCDFTest, AttributesAreReadTypeAndLengthChecked) {
  mefixture::TempDir dir;
  const std::string file = dir.File("atts.nc");
  mefixture::MakeNetCDF(file, R"(netcdf atts {
variables:
	short s ;
// global attributes:
		:TotalFiles = 2s ;
		:TotalLong = 3 ;
		:Kind = "wind" ;
		:Padded = "ab\000\000" ;
		:Number = 1.5 ;
data:
 s = 0 ;
}
)");
  SuppressOptions_c quiet(&ncopts, &ncerr);
  const int id = MEOpenFile(METoInternalPath(file).c_str(), MEModeRead);
  ASSERT_GE(id, 0);
  const struct {
    const char* name;
    int result;
    int16_t value;
  } shorts[] = {{"TotalFiles", 1, 2}, {"TotalLong", 1, 3}, {"Kind", -1, 99}, {"Missing", -1, 99}};
  for (const auto& r : shorts) {
    SCOPED_TRACE(r.name);
    int16_t v = 99;
    EXPECT_EQ(MEReadAttribute(id, NC_GLOBAL, r.name, v), r.result);
    EXPECT_EQ(v, r.value);
  }
  // A text without its NUL read over an older, longer text leaves nothing of it.
  std::string text = "-Empty-";
  EXPECT_EQ(MEReadTextAttribute(id, NC_GLOBAL, "Kind", text), 1);
  EXPECT_EQ(text, "wind");
  EXPECT_EQ(MEReadTextAttribute(id, NC_GLOBAL, "Padded", text), 1);
  EXPECT_EQ(text, "ab");
  // A numeric attribute is refused as text but reads as a `double`.
  EXPECT_EQ(MEReadTextAttribute(id, NC_GLOBAL, "Number", text), -1);
  double number = 0;
  EXPECT_EQ(MEReadAttribute(id, NC_GLOBAL, "Number", number), 1);
  EXPECT_EQ(number, 1.5);
  MECloseFile(id);
}

TEST(MENetCDFTest, DefineToggleEntersAndLeavesDefineMode) {
  mefixture::TempDir dir;
  SuppressOptions_c quiet(&ncopts, &ncerr);
  const int id = MECreateFile(METoInternalPath(dir.File("t.nc")).c_str(), MEModeClobber);
  ASSERT_GE(id, 0);
  EXPECT_GE(MEDefineToggle(0, id), 0);
  // In data mode a dimension cannot be defined; in define mode it can.
  EXPECT_LT(MEDimensionDefine(id, "a", 2), 0);
  EXPECT_GE(MEDefineToggle(1, id), 0);
  EXPECT_GE(MEDimensionDefine(id, "b", 2), 0);
  EXPECT_GE(MEDefineToggle(0, id), 0);
  MECloseFile(id);
}

TEST(MENetCDFTest, SuppressOptionsRestoresBothWords) {
  // Starts from a non-zero option word so that restoring it can be told apart from clearing it;
  // the bogus file id makes `MEVariableID` fail and set `ncerr`.
  ncopts = NC_VERBOSE;
  ncerr = 0;
  {
    SuppressOptions_c guard(&ncopts, &ncerr);
    EXPECT_EQ(ncopts, 0);
    EXPECT_LT(MEVariableID(123456789, "nothing"), 0);
    EXPECT_NE(ncerr, 0);
  }
  EXPECT_EQ(ncopts, NC_VERBOSE);
  EXPECT_EQ(ncerr, 0);

  ncerr = 0;
  {
    SuppressOptions_c guard(&ncopts);
    MEVariableID(123456789, "nothing");
  }
  EXPECT_EQ(ncopts, NC_VERBOSE);
  // Without an error word only the option word comes back.
  EXPECT_NE(ncerr, 0);
  // Leaves both globals zeroed for the tests that follow.
  ncerr = 0;
  ncopts = 0;
}

// A file cut short inside its last record, in each classic form: values
// the file still holds read as written, at once; a value past its end is
// refused (both read forms), with a text naming the file, and is never
// handed back as fill.
TEST(MENetCDFTest, ValuesPastTheEndOfAFileCutShortAreRefused) {
  const char* const cdl = R"(netcdf cut {
dimensions:
	time = UNLIMITED ;
	x = 3 ;
variables:
	float grid(x) ;
	double t(time) ;
	short v(time, x) ;
data:
 grid = 1, 2, 3 ;
 t = 0, 10, 20, 30 ;
 v = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;
}
)";
  for (const char* kind : {"classic", "64-bit offset", "64-bit data"}) {
    SCOPED_TRACE(kind);
    mefixture::TempDir dir;
    const std::string file = dir.File("cut.nc");
    mefixture::MakeNetCDF(file, cdl, kind);
    ASSERT_FALSE(HasFailure());
    // Dropping the last 4 bytes cuts into the final record: by the reads below, record 3 keeps its
    // whole time value but not its row of `v`.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 4);
    mefixture::SleepCounter sleeps;
    const int id = MEOpenFile(METoInternalPath(file).c_str(), MEModeRead);
    ASSERT_GE(id, 0);
    const int grid = MEVariableID(id, "grid"), t = MEVariableID(id, "t"), v = MEVariableID(id, "v");
    float fixed[3] = {0, 0, 0};
    const long all = 3, none = 0;
    ASSERT_EQ(MEGetVariable(id, grid, &none, &all, fixed), 0);
    EXPECT_EQ(fixed[2], 3.0f);
    EXPECT_EQ(MEShortFileText(), "");
    double last = 0;
    const long record = 3;
    ASSERT_EQ(MEGetVariable1(id, t, &record, &last), 0) << "the time of the last record is whole";
    EXPECT_EQ(last, 30.0);
    int16_t values[3] = {-1, -1, -1};
    // `before` starts at record 2 (values 7, 8, 9), `cut` at record 3; `row` reads one record of
    // all three points.
    const long before[2] = {2, 0}, cut[2] = {3, 0}, row[2] = {1, 3};
    ASSERT_EQ(MEGetVariable(id, v, before, row, values), 0);
    EXPECT_EQ(values[2], 9);
    EXPECT_EQ(MEGetVariable(id, v, cut, row, values), -1);
    EXPECT_EQ(MEShortFileText().rfind("File " + file + " is cut short: it holds ", 0), 0u)
        << MEShortFileText();
    // After a cut-short read, the failure text is the short-file message in place of the default
    // passed in.
    EXPECT_STREQ(MEReadFailureText("Read Failed"), MEShortFileText().c_str());
    const long lastValue[2] = {3, 2};
    EXPECT_EQ(MEGetVariable1(id, v, lastValue, values), -1);
    // Unlike the failing reads above, a truncated file is refused at once without retrying.
    EXPECT_EQ(sleeps.Count(), 0) << "a file cut short is not waited for";
    ASSERT_GE(MECloseFile(id), 0);
  }
}

} // namespace

/*
 * Exercises MEErr, the list of error entries that data sets and schemes keep. Entries go in
 * through AddErr, are counted by Is_Err, are read back through GetErr and are dropped by KillErr.
 * The tests pin the ten-entry cap, whole-text formatting, the reply when an entry is missing, the
 * shifting of later entries on removal, the mapping of NetCDF codes to old numbers, the fixed text
 * tables, and tracing to the debug log while MEErrorControl is nonzero.
 */
#include "medata/meerr.h"

#include "mefixture.h"
#include "twClib/debug.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstring>
#include <string>

namespace {

TEST(MEErrTest, KeepsTheFirstTenEntries) {
  MEErr err;
  for (int i = 0; i < 11; ++i) {
    const std::string text = "failure " + std::to_string(i);
    // AddErr returns the index the new entry took, from 0 to 9. Once ten entries are held, the
    // eleventh call returns -1 and stores nothing.
    EXPECT_EQ(err.AddErr(text.c_str(), "src", i, 2, 0), i < 10 ? i : -1);
  }
  EXPECT_EQ(err.Is_Err(), 10);
  std::string newest;
  // With no index given, GetErr reads the newest entry and returns 1. After the capped loop that
  // entry is "failure 9", not the refused "failure 10".
  EXPECT_EQ(err.GetErr(newest), 1);
  EXPECT_EQ(newest, "failure 9");
}

// The entry formatter that data sets and schemes share.
struct Formatter : MEErrHolder_c {
  using MEErrHolder_c::Format;
};

TEST(MEErrTest, EntryTextsAreFormattedWhole) {
  // A name read from a file or a deep path can be longer than any buffer.
  const std::string path(5000, 'p');
  const struct {
    std::string got, want;
  } cases[] = {
      {Formatter::Format("Unable to Create %s", path.c_str()), "Unable to Create " + path},
      {Formatter::Format("Invalid Scalar %d : %s", 40, "Index"), "Invalid Scalar 40 : Index"},
      {Formatter::Format("%s", ""), ""},
  };
  for (const auto& c : cases) {
    // Only the first 40 characters go into the trace, which keeps a failure report for the
    // 5000-character case short.
    SCOPED_TRACE(c.want.substr(0, 40));
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(MEErrTest, MissingEntriesAreReportedInTheBuffer) {
  MEErr err;
  char buffer[64];
  int code = 77;
  // With no entries, GetErr returns -1 and writes a message naming the asked index (-1) and the
  // count (0). It leaves the code it was given at 77.
  EXPECT_EQ(err.GetErr(buffer, sizeof buffer, nullptr, &code, nullptr), -1);
  EXPECT_STREQ(buffer, "ReadError-Error -1 > ErrorCount ( 0 )");
  EXPECT_EQ(code, 77);
  EXPECT_EQ(err.KillErr(), -1);
  EXPECT_EQ(err.Is_Err(), 0);
}

TEST(MEErrTest, FormWithoutSourceStoresDefaults) {
  MEErr err;
  // The form without a source file stores a null text as an empty string. The source file then
  // reads back as "Unknown" and the line as 0.
  EXPECT_EQ(err.AddErr(nullptr, 5, 7, 0), 0);
  // The text and numbers are preset so the checks show that GetErr overwrote them.
  std::string text = "x";
  int origin = -1, code = -1, nc = -1;
  EXPECT_EQ(err.GetErr(text, &origin, &code, &nc), 1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(origin, 5);
  EXPECT_EQ(code, 7);
  EXPECT_STREQ(err.GetSourceFile(0), "Unknown");
  EXPECT_EQ(err.GetLine(0), 0);
}

TEST(MEErrTest, RemovingAnEntryShiftsTheLaterOnes) {
  MEErr err;
  err.AddErr("a", "fa", 1, 1, 11, 0);
  err.AddErr("b", "fb", 2, 2, 12, 3);
  err.AddErr("c", "fc", 3, 3, 13, 4);
  // Removing index 0 moves "b" and "c" down to indexes 0 and 1, with every stored field moving
  // along with them.
  EXPECT_EQ(err.KillErr(0), 1);
  ASSERT_EQ(err.Is_Err(), 2);
  const struct {
    int index;
    const char* text;
    int origin, code, nc, line;
    const char* file;
  } rows[] = {{0, "b", 2, 12, 3, 2, "fb"}, {1, "c", 3, 13, 4, 3, "fc"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.index);
    std::string text;
    int origin, code, nc;
    EXPECT_EQ(err.GetErr(text, &origin, &code, &nc, r.index), 1);
    EXPECT_EQ(text, r.text);
    EXPECT_EQ(origin, r.origin);
    EXPECT_EQ(code, r.code);
    EXPECT_EQ(nc, r.nc);
    EXPECT_EQ(err.GetLine(r.index), r.line);
    EXPECT_STREQ(err.GetSourceFile(r.index), r.file);
  }
  // A negative index removes every entry at once: the call returns 1 and the count falls from 2 to
  // 0.
  EXPECT_EQ(err.KillErr(-9), 1);
  EXPECT_EQ(err.Is_Err(), 0);
}

TEST(MEErrTest, NetCDFCodeIsKeptAndThenCleared) {
  MEErr err;
  ncerr = NC_EINVALCOORDS;
  // After this call ncerr is back at 0, while the entry keeps the code that MECurrentNcError read
  // from it.
  EXPECT_EQ(err.AddErr("read", "f", 1, 2, MECurrentNcError()), 0);
  EXPECT_EQ(ncerr, 0);
  int nc = 0;
  std::string text;
  err.GetErr(text, nullptr, nullptr, &nc);
  // NC_EINVALCOORDS is stored as the old number 8, the same number MEMapNcError gives it below.
  EXPECT_EQ(nc, 8);
}

TEST(MEErrTest, GetErrNeverWritesPastTheCallersBuffer) {
  MEErr err;
  const std::string longText(600, 'p');
  err.AddErr(longText.c_str(), "f", 1, 44, 0);
  char buffer[32];
  // Filling the buffer with 'X' shows whether any byte past the stated limit was written.
  std::memset(buffer, 'X', sizeof buffer);
  char guard[8];
  std::memset(guard, 'G', sizeof guard);
  // GetErr is told the buffer holds 16 bytes. It returns the 600-character text cut to 15
  // characters plus a NUL, so byte 16 keeps its 'X'.
  EXPECT_EQ(err.GetErr(buffer, 16, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(std::strlen(buffer), 15u);
  EXPECT_EQ(buffer[16], 'X');
  EXPECT_EQ(guard[0], 'G');
}

TEST(MEErrTest, ModernNetCDFCodesMapToTheOldNumbers) {
  const struct {
    int modern;
    int old;
  } rows[] = {{0, 0},           {NC_EBADID, 1},    {NC_EINVALCOORDS, 8}, {NC_EEDGE, 8}, {NC_ENOTVAR, 17},
              {NC_ENOTATT, 11}, {NC_EUNLIMIT, 22}, {NC_EHDFERR, 23},     {-1, 23},      {NC_ENOMEM, 23}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.modern);
    EXPECT_EQ(MEMapNcError(r.modern), r.old);
  }
}

TEST(MEErrTest, TextTablesHoldTheirFixedRows) {
  EXPECT_STREQ(MEOriginText[3], "MEDataSet_Const ");
  EXPECT_STREQ(MEOriginText[14], "MEScheme_Close ");
  EXPECT_STREQ(MEOriginText[34], "MEFileLock_Unlock");
  EXPECT_STREQ(MEMessageText[0], "No Error Reported");
  EXPECT_STREQ(MEMessageText[43], "Variable Attribute Not Found");
  EXPECT_STREQ(MEMessageText[44], "");
  EXPECT_STREQ(MENetCDFText[8], "Coordinates out of Domain");
  EXPECT_STREQ(MENetCDFText[23], " ? ");
  // Each of the MEMessageCount message texts is shorter than 60 characters.
  for (int i = 0; i < MEMessageCount; ++i) EXPECT_LT(std::strlen(MEMessageText[i]), 60u);
}

TEST(MEErrTest, TraceWritesEachEntryToTheDebugLog) {
  mefixture::TempDir dir;
  const std::string log = dir.File("trace.log");
  Dnew(log.c_str());
  // Entries are traced only while MEErrorControl is nonzero. The "quiet" entry, added after it
  // returns to 0, must not appear in the log.
  MEErrorControl = 1;
  MEErr err;
  // NetCDF code 8 makes the trace include its MENetCDFText row, "Coordinates out of Domain".
  err.AddErr("Read Failed", "scheme0", 42, 2, 8);
  MEErrorControl = 0;
  err.AddErr("quiet", "scheme0", 43, 2, 0);
  // Dend closes the log before cat reads it.
  Dend();
  const std::string text = mefixture::Run("cat '" + log + "'");
  EXPECT_NE(text.find("*ERROR CONTROL: 0"), std::string::npos) << text;
  EXPECT_NE(text.find("* NetCDF Read Error - Read Failed"), std::string::npos) << text;
  EXPECT_NE(text.find("- File: scheme0 Line: 42"), std::string::npos) << text;
  EXPECT_NE(text.find("Coordinates out of Domain"), std::string::npos) << text;
  EXPECT_EQ(text.find("quiet"), std::string::npos) << text;
}

} // namespace

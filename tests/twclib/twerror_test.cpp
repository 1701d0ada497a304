/*
 * Tests the twError family of error objects, the MsgStr formatter over message catalogues, and the
 * catalogue tables themselves. A fixture sets the process-wide program name and file-line mode,
 * and clears the stub's recorded program-output calls, so every test starts alike. Tests build
 * errors, format catalogue texts, capture stderr or the stub's calls, and compare the text
 * produced. Other tests check the live-object counters, overall and per thread. Tests that change
 * the program name or the counters restore them before they end.
 */
#include "twClib/twerror.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "tests/twclib/stubs/twstubs.h"
#include "tests/twclib/testalloc/twtestalloc.h"
#include "twClib/msgcatalogue.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Reads the twString through its const char* conversion and maps a null pointer to "<null>", so a
// null result can be compared as a string instead of building a std::string from null.
std::string Text(const twString& s) {
  const char* t = s;
  return t ? t : "<null>";
}

// Restores the process-wide state of the family around each test.
class twErrorTest : public testing::Test {
protected:
  // The name makes each expected report begin "vuvuDOD: ", and mode 0 leaves the file and line out
  // of ErrorStr unless a message carries the marker.
  void SetUp() override {
    twError::SetProgramName("vuvuDOD");
    twError::SetFileLineMode(0);
    twstubs::ClearMessages();
  }
  // Several tests change the mode or the name, and both are process-wide, so they are put back
  // even when a test fails midway.
  void TearDown() override {
    twError::SetFileLineMode(0);
    twError::SetProgramName("vuvuDOD");
  }
};

// An unknown code, large or negative, falls back to "Unkown error N" with that exact spelling
// instead of failing.
TEST_F(twErrorTest, MsgStrFormatsAndFallsBack) {
  EXPECT_EQ(Text(MsgStr(vuvuDODCatalogue, 24, 7)), "Unable to find DataGrid with Id of 7");
  EXPECT_EQ(Text(MsgStr(vuvuDODCatalogue, 75, "plot", "obj")), "Unable to do 'plot' for object 'obj'");
  EXPECT_EQ(Text(MsgStr(vuvuDODCatalogue, 65, 12L)), "Unable to find Object with Id of 12");
  EXPECT_EQ(Text(MsgStr(vuvuDODCatalogue, 500)), "Unkown error 500");
  EXPECT_EQ(Text(MsgStr(clibCatalogue, -1)), "Unkown error -1");
  EXPECT_EQ(Text(MsgStr(riri3ZCatalogue, 5, "free text")), "free text");
}

// Each conversion prints the argument as given, whatever its C type: an int
// for "%ld", a twString for "%s", too few arguments.
TEST_F(twErrorTest, MsgStrFormatsTypedArguments) {
  // A default-constructed twString is null and is expected to print as "(null)" for %s.
  const twString name("scheme-1");
  const twString null;
  // All MsgStr calls run while the array is initialised, before any check, and SCOPED_TRACE names
  // the failing row.
  struct Row {
    const char* what;
    twString got;
    const char* expect;
  } rows[] = {
      {"int for %ld", MsgStr(vuvuDODCatalogue, 65, -7), "Unable to find Object with Id of -7"},
      {"int for %ld", MsgStr(vuvuDODCatalogue, 73, 2147483647),
       "Unable to find Operator with Id of 2147483647"},
      {"twString for %s", MsgStr(vuvuDODCatalogue, 28, name), "Unable to find the Scalar scheme-1"},
      {"null twString", MsgStr(vuvuDODCatalogue, 28, null), "Unable to find the Scalar (null)"},
      {"missing argument", MsgStr(vuvuDODCatalogue, 27, "f.nc"), "Unable to open the datafile f.nc, "},
      {"float for %f", MsgStr(vuvuDODCatalogue, 90, 2.5f),
       "Unable to scale for color given data value of 2.500000"},
      {"int for %f", MsgStr(vuvuDODCatalogue, 90, 3),
       "Unable to scale for color given data value of 3.000000"},
      {"double for %d", MsgStr(vuvuDODCatalogue, 91, 4.75),
       "Unable to scale for data given color value of 4"},
      {"unsigned for %d", MsgStr(vuvuDODCatalogue, 60, 4000000000u),
       "Unable to allocate space, 4000000000 bytes requested"},
      {"extra argument ignored", MsgStr(vuvuDODCatalogue, 7, 1, "x"),
       "Unable to allocate memory for colormap manager."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(Text(r.got), r.expect);
  }
  struct Spec {
    const char* format;
    twString got;
    const char* expect;
  };
  // The %n row passes this address; the check at the end proves MsgStr stored nothing through it.
  int written = 0;
  // A local table built like the shipped catalogues, ending in a {0, nullptr} row. Row 1 assumes a
  // 32-bit int and a 64-bit long. %x of -1 gives ffffffff, %hhx of 0x1ff keeps the low byte ff,
  // and %lx of -1L gives sixteen f's. %*d takes width 3, then 9, giving "  9"; %.3s cuts "abcdef"
  // to "abc"; %5.2f of 3.14159 gives " 3.14".
  const twMsgRow fmt[] = {
      {1, "[%5.2f|%-4d|%x|%hhx|%lx|%%|%c|%.3s|%*d]"}, {2, "a%nb"}, {3, "50%"}, {4, "%q!"}, {0, nullptr}};
  const Spec specs[] = {
      {"flags, widths, lengths", MsgStr(fmt, 1, 3.14159, 7, -1, 0x1ff, -1L, 'A', "abcdef", 3, 9),
       "[ 3.14|7   |ffffffff|ff|ffffffffffffffff|%|A|abc|  9]"},
      {"%n writes nothing", MsgStr(fmt, 2, &written), "ab"},
      {"trailing percent", MsgStr(fmt, 3), "50%"},
      {"unknown conversion kept", MsgStr(fmt, 4, 1), "%q!"},
  };
  for (const Spec& sp : specs) {
    SCOPED_TRACE(sp.format);
    EXPECT_EQ(Text(sp.got), sp.expect);
  }
  EXPECT_EQ(written, 0);
}

// Codes 3 and 4 are looked up in a table where code 3 appears twice. The later row wins, so code 3
// formats "second %d" with 9. Code 4 is unaffected.
TEST_F(twErrorTest, MsgStrTakesTheLaterDuplicateRow) {
  const twMsgRow rows[] = {{3, "first"}, {4, "other"}, {3, "second %d"}, {0, nullptr}};
  EXPECT_EQ(Text(MsgStr(rows, 3, 9)), "second 9");
  EXPECT_EQ(Text(MsgStr(rows, 4)), "other");
}

// With a 10000-character path the result is cut to 4095 characters. The cut is at the end, so the
// start of the text is kept.
TEST_F(twErrorTest, MsgStrIsBoundedAt4095Characters) {
  const std::string path(10000, 'p');
  const twString s = MsgStr(vuvuDODCatalogue, 27, path.c_str(), "why");
  EXPECT_EQ(strlen(s), 4095);
  EXPECT_EQ(Text(s).substr(0, 22), "Unable to open the dat");
}

// Report writes to stderr once. SetMsg clears the reported flag, and the copy constructor carries
// the flag over. A copy of a reported error stays silent, while a copy of an unreported one
// prints.
TEST_F(twErrorTest, ReportWritesOnceUntilSetMsg) {
  twError e("prog", "grid", 7, 10, 3, "first");
  CaptureStderr();
  e.Report();
  e.Report();
  EXPECT_EQ(GetCapturedStderr(), "vuvuDOD: first\n");

  e.SetMsg("second");
  CaptureStderr();
  e.Report();
  EXPECT_EQ(GetCapturedStderr(), "vuvuDOD: second\n");

  twError copy(e); // carries the reported flag
  CaptureStderr();
  copy.Report();
  EXPECT_EQ(GetCapturedStderr(), "");

  twError fresh("prog", "grid", 7, 10, 3, "third");
  twError copyOfFresh(fresh);
  CaptureStderr();
  copyOfFresh.Report();
  EXPECT_EQ(GetCapturedStderr(), "vuvuDOD: third\n");
}

// Reporting raises nothing, also when memory is exhausted and the full text
// cannot be made as a string: the same text is written all the same.
TEST_F(twErrorTest, ReportWithoutMemoryWritesTheSameText) {
  // Allocation failure is switched on only after CaptureStderr and switched off before
  // GetCapturedStderr, because both allocate for themselves. Report must neither throw nor change
  // its text; mode 1 adds "grid, 7: ".
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    twError::SetFileLineMode(mode);
    twError e("prog", "grid", 7, 10, 3, "first");
    CaptureStderr();
    twtestalloc::Start();
    twtestalloc::FailAll(true);
    bool raised = false;
    try {
      e.Report();
    } catch (...) {
      raised = true;
    }
    twtestalloc::Stop();
    const std::string written = GetCapturedStderr();
    EXPECT_FALSE(raised);
    EXPECT_EQ(written, mode ? "vuvuDOD: grid, 7: first\n" : "vuvuDOD: first\n");
  }
}

// In mode 0, SetMsg replaces "$FL" only at the very start of the message with "file, line: ".
// "$F", a marker further in, an empty message and a null message are all kept as given.
TEST_F(twErrorTest, FileLineMarker) {
  struct Case {
    const char* message; // nullptr: a null message
    const char* result;
  } cases[] = {
      {"$FLNo room", "grid, 7: No room"},
      {"$FL", "grid, 7: "},
      {"$F", "$F"},
      {"X$FL", "X$FL"},
      {"", ""},
      {nullptr, "<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message ? c.message : "<null>");
    twError e("prog", "grid", 7, 10, 1);
    e.SetMsg(c.message);
    EXPECT_EQ(Text(e.GetMessage()), c.result);
  }
  // The place is put in front whatever the length of the file name.
  const std::string longName(700, 'g');
  // A 700-character file name is expected in full, so the place prefix is not cut to a fixed
  // length.
  twError named("prog", longName.c_str(), 7, 10, 1);
  named.SetMsg("$FLNo room");
  EXPECT_EQ(Text(named.GetMessage()), longName + ", 7: No room");

  // With the mode on the marker stays and ErrorStr names the place.
  twError::SetFileLineMode(1);
  // In mode 1 the marker stays in the stored message, and ErrorStr puts the place in front of the
  // whole text, marker included.
  twError e("prog", "grid", 7, 10, 1);
  e.SetMsg("$FLNo room");
  EXPECT_EQ(Text(e.GetMessage()), "$FLNo room");
  EXPECT_EQ(Text(e.ErrorStr()), "vuvuDOD: grid, 7: $FLNo room");
}

// SetFileLineMode returns the previous mode, so the second call returns the 1 set by the first.
TEST_F(twErrorTest, ErrorStrInBothModes) {
  twError e("vuvuDOD", "slice", 12, 10, 94, "Slice A has a bad axis value");
  EXPECT_EQ(Text(e.ErrorStr()), "vuvuDOD: Slice A has a bad axis value");
  EXPECT_EQ(twError::SetFileLineMode(1), 0);
  EXPECT_EQ(Text(e.ErrorStr()), "vuvuDOD: slice, 12: Slice A has a bad axis value");
  EXPECT_EQ(twError::SetFileLineMode(0), 1);

  // Text 93 of the application catalogue starts with "$FL", so SetMsg in mode 0 puts "slice, 12: "
  // in front of it.
  AppMsgError_c slice("slice", 12, 10, 93);
  slice.SetMsg(MsgStr(AppCatalogue(), 93, "A"));
  EXPECT_EQ(Text(slice.GetMessage()), "slice, 12: Unable to allocate space for Slice A");
  EXPECT_EQ(slice.GetFacility(), 10);
  EXPECT_EQ(slice.GetCode(), 93);
}

// A default error is invalid, with -1 for line, facility and code and null file and message.
// ErrorStr still gives the name prefix, and assigning a constructed error makes it valid.
TEST_F(twErrorTest, DefaultConstructedError) {
  twError e;
  EXPECT_EQ(e.IsValid(), 0);
  EXPECT_EQ(e.GetLine(), -1);
  EXPECT_EQ(e.GetFacility(), -1);
  EXPECT_EQ(e.GetCode(), -1);
  EXPECT_EQ(Text(e.GetFile()), "<null>");
  EXPECT_EQ(Text(e.GetMessage()), "<null>");
  EXPECT_EQ(Text(e.ErrorStr()), "vuvuDOD: ");
  e = twError("p", "f", 1, 11, 2, "m");
  EXPECT_EQ(e.IsValid(), 1);
  EXPECT_EQ(Text(e.GetMessage()), "m");
}

// After the reset, neither a default error nor an explicit null name sets the program name; a null
// name gives an empty prefix. The first class library error fixes "ProgramUnknown", and later
// errors use it. ErrorStr reads the name when called, so a later SetProgramName changes existing
// errors too.
TEST_F(twErrorTest, FirstNamedErrorFixesTheProgramName) {
  twError::ResetProgramNameForTest();
  { twError unnamed; }
  EXPECT_EQ(twError::GetProgramName(), nullptr);
  twError anonymous(nullptr, "f", 1, 10, 0, "m");
  EXPECT_EQ(Text(anonymous.ErrorStr()), ": m");

  twList_Alloc first("twList", 3);
  EXPECT_STREQ(twError::GetProgramName(), "ProgramUnknown");
  AppMsgError_c later("grid", 4, 10, 19);
  EXPECT_EQ(Text(later.ErrorStr()), "ProgramUnknown: ");
  twError::SetProgramName("vuvuDOD");
  EXPECT_EQ(Text(first.ErrorStr()), "vuvuDOD: Unable to allocate space for twList");
}

// Copies and default errors count. Inside the catch the thrown object is alive as well; GE allows
// for extra copies made while throwing.
TEST_F(twErrorTest, LiveCountFollowsObjects) {
  const int base = twError::GetErrorCount();
  {
    twError a("p", "f", 1, 10, 0);
    twError b(a);
    twError c;
    EXPECT_EQ(twError::GetErrorCount(), base + 3);
    try {
      throw twInfAry_BadEntry("twInfArray", 5);
    } catch (const twError& e) {
      EXPECT_GE(twError::GetErrorCount(), base + 4);
    }
    EXPECT_EQ(twError::GetErrorCount(), base + 3);
  }
  EXPECT_EQ(twError::GetErrorCount(), base);
}

// The count of a thread covers the errors alive there, from construction to
// the end of the last copy (a program keeps its memory limit off their texts).
TEST_F(twErrorTest, TheCountOfAThreadFollowsItsOwnObjects) {
  // Each thread has its own count: a new thread starts at 0, and its error does not change the
  // creating thread's count.
  const int here = twError::GetErrorCountOnThisThread();
  {
    twError a("p", "f", 1, 10, 0);
    twError b(a);
    EXPECT_EQ(twError::GetErrorCountOnThisThread(), here + 2);
    std::thread([] {
      EXPECT_EQ(twError::GetErrorCountOnThisThread(), 0);
      twError c;
      EXPECT_EQ(twError::GetErrorCountOnThisThread(), 1);
    }).join();
    EXPECT_EQ(twError::GetErrorCountOnThisThread(), here + 2);
    try {
      throw twInfAry_BadEntry("twInfArray", 5);
    } catch (const twError&) {
      EXPECT_GE(twError::GetErrorCountOnThisThread(), here + 3);
    }
  }
  EXPECT_EQ(twError::GetErrorCountOnThisThread(), here);
}

// The count is forced to 0 with two errors alive. Each destruction then finds nothing to subtract,
// writes the warning, and leaves the count at 0 instead of going negative. The real count is
// restored afterwards.
TEST_F(twErrorTest, ExcessDestructionIsReportedAndClamped) {
  const int base = twError::GetErrorCount();
  {
    twError a, b;
    twError::SetErrorCountForTest(0);
    CaptureStderr();
  }
  EXPECT_EQ(GetCapturedStderr(), "twError: inaccurate count of twError objects.\n"
                                 "twError: inaccurate count of twError objects.\n");
  EXPECT_EQ(twError::GetErrorCount(), 0);
  twError::SetErrorCountForTest(base);
}

// Program errors report through the stubbed program output, not stderr. A message error makes one
// non-popup call at level -1 with "%s\n". An alert makes a level-0 popup and then that message
// call, and a popup error makes only the popup. The second Report adds no calls.
TEST_F(twErrorTest, ProgramErrorsReportThroughTheProgramOutput) {
  struct Case {
    const char* kind;
    twError* error;
    std::vector<twstubs::MessageCall> calls;
  };
  AppMsgError_c msg("grid", 1, 10, 19, "mismatch");
  AppAlertError_c alert("grid", 2, 10, 55, "no map");
  AppPopupError_c popup("grid", 3, 10, 6, "select");
  Case cases[] = {
      {"message", &msg, {{false, -1, "%s\n", "vuvuDOD: mismatch\n"}}},
      {"alert", &alert, {{true, 0, "%s", "vuvuDOD: no map"}, {false, -1, "%s\n", "vuvuDOD: no map\n"}}},
      {"popup", &popup, {{true, 0, "%s", "vuvuDOD: select"}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.kind);
    twstubs::ClearMessages();
    CaptureStderr();
    c.error->Report();
    c.error->Report(); // silent the second time
    EXPECT_EQ(GetCapturedStderr(), "");
    const auto got = twstubs::Messages();
    ASSERT_EQ(got.size(), c.calls.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].popup, c.calls[i].popup);
      EXPECT_EQ(got[i].level, c.calls[i].level);
      EXPECT_EQ(got[i].format, c.calls[i].format);
      EXPECT_EQ(got[i].text, c.calls[i].text);
    }
  }
}

// Each class library error is caught through clibError, with facility 11 and its own code.
// twRefPtr_DoErrorThrow throws from inside a function rather than at the throw site. ADD_FAILURE
// fires if a case returns normally.
TEST_F(twErrorTest, ClassLibraryErrors) {
  struct Case {
    void (*raise)();
    int code;
    const char* text;
  } cases[] = {
      {[] { throw dlgmap_Alloc("dlgmap", 1); }, 0, "Unable to allocate space for dlgmap"},
      {[] { throw twInfAry_Alloc("twInfArray", 1); }, 2, "Unable to allocate space for twInfArray"},
      {[] { throw twInfAry_BadEntry("twInfArray", 1); }, 3, "Attempted to access a non existent entry"},
      {[] { throw twInvalidAlloc("twAssocArray", 1); }, 4, "Unable to allocate space for twAssocArray"},
      {[] { throw twList_Alloc("twList", 1); }, 5, "Unable to allocate space for twList"},
      {[] { throw twNoSuchEntry("twAssocArray", 173); }, 6,
       "Attempted to access a non existent entry in twAssocArray"},
      {[] { twRefPtr_DoErrorThrow("twRefPtr", 1); }, 7, "Unable to allocate space for twRef"},
      {[] { throw twString_Alloc("twString", 1); }, 8, "Unable to allocate space for twString"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    try {
      c.raise();
      ADD_FAILURE() << "nothing raised";
    } catch (const clibError& e) {
      EXPECT_EQ(e.GetCode(), c.code);
      EXPECT_EQ(e.GetFacility(), 11);
      EXPECT_EQ(e.IsValid(), 1);
      EXPECT_EQ(Text(e.GetMessage()), c.text);
    }
  }
  // Codes 1 and 4 share their text; no class raises 1.
  EXPECT_EQ(Text(MsgStr(clibCatalogue, 1)), Text(MsgStr(clibCatalogue, 4)));
}

// CatalogueSize counts the rows before the terminator. The inner loop requires the code of row i
// to equal i, which the direct indexing by code in the next test relies on.
TEST(twCatalogue, RowCountsAndCodes) {
  struct Case {
    const char* name;
    const twMsgRow* rows;
    int size;
  } cases[] = {
      {"class library", clibCatalogue, 9},
      {"vuvuDOD", vuvuDODCatalogue, 119},
      {"riri3Z", riri3ZCatalogue, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CatalogueSize(c.rows), c.size);
    for (int i = 0; i < c.size; ++i) EXPECT_EQ(c.rows[i].code, i) << "codes unique and in order";
  }
}

// rfind at position 0 is a prefix test, so these sets hold exactly the codes whose text begins
// with the file-line marker.
TEST(twCatalogue, FileLineTextsAndSpelling) {
  std::set<int> fl;
  for (int i = 0; vuvuDODCatalogue[i].text; ++i)
    if (std::string(vuvuDODCatalogue[i].text).rfind("$FL", 0) == 0) fl.insert(vuvuDODCatalogue[i].code);
  EXPECT_EQ(fl, (std::set<int>{0, 33, 44, 63, 72, 77, 92, 93}));
  std::set<int> flR;
  for (int i = 0; riri3ZCatalogue[i].text; ++i)
    if (std::string(riri3ZCatalogue[i].text).rfind("$FL", 0) == 0) flR.insert(riri3ZCatalogue[i].code);
  EXPECT_EQ(flR, (std::set<int>{0, 3, 4, 9, 11}));

  // The programs' texts are kept byte for byte, misspellings included.
  EXPECT_STREQ(vuvuDODCatalogue[15].text,
               "Attempted to create a Coordinate Sytem with three zero length dimentions");
  EXPECT_STREQ(vuvuDODCatalogue[16].text, "An unkown coordinate system (%d) was specified\n");
  EXPECT_STREQ(vuvuDODCatalogue[59].text, "Unable to load scheme %s. \n    This scheme has no MaxMin file.\n"
                                          "    See the Data Conversion Guide for help");
  EXPECT_STREQ(vuvuDODCatalogue[98].text, "Unabel to get Global Max Min Information, using local scalling.");
  EXPECT_STREQ(vuvuDODCatalogue[118].text, "Interpolator found a tetrahedra rather than a box");
  EXPECT_STREQ(riri3ZCatalogue[8].text, "Unable to commpare handles");
  EXPECT_STREQ(riri3ZCatalogue[12].text, "Atempted to update a NULL option box");
  EXPECT_STREQ(riri3ZCatalogue[18].text, "Unable to find toggle %d");
}

} // namespace

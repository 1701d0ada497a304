// Paths, number reading and formatting, dates in the display zone, the
// growable array.
#include "riri3z/app/apputil.h"
#include "tests/twclib/stubs/twstubs.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

// Each row pairs a path with the folder and name expected back: a path with no slash has an empty
// folder, a file under the root keeps "/" as its folder, and a trailing slash leaves the name
// empty.
TEST(AppUtil, SplitPath) {
  struct Row {
    const char* path;
    const char* dir;
    const char* name;
  } rows[] = {{"site.config", "", "site.config"},
              {"/site.config", "/", "site.config"},
              {"/cfg/site.config", "/cfg", "site.config"},
              {"a/b/", "a/b", ""},
              {"", "", ""}};
  for (const Row& r : rows) {
    std::string dir, name;
    SplitPath(r.path, dir, name);
    EXPECT_EQ(dir, r.dir) << r.path;
    EXPECT_EQ(name, r.name) << r.path;
  }
}

// An absolute name replaces the folder outright, blanks before the name and after the folder are
// dropped, and joining to "/" gives one slash, not two.
TEST(AppUtil, JoinPath) {
  struct Row {
    const char* dir;
    const char* name;
    const char* joined;
  } rows[] = {{"/cfg", "coast.dxf", "/cfg/coast.dxf"},
              {"/cfg", "/maps/coast.dxf", "/maps/coast.dxf"},
              {"/cfg", " \t/maps/coast.dxf", "/maps/coast.dxf"},
              {"/cfg \n", "  coast.dxf", "/cfg/coast.dxf"},
              {"/", "coast.dxf", "/coast.dxf"},
              {"/cfg", "sub/coast.dxf", "/cfg/sub/coast.dxf"}};
  for (const Row& r : rows) EXPECT_EQ(JoinPath(r.dir, r.name), r.joined);
  // Any length: a 4000-character directory is kept whole.
  std::string longDir = "/" + std::string(4000, 'd');
  EXPECT_EQ(JoinPath(longDir, "x"), longDir + "/x");
}

// The current directory is compared before and after, so resolving a path must not change it.
TEST(AppUtil, AbsoluteDirectoryLeavesTheCurrentDirectoryAlone) {
  char* before = getcwd(nullptr, 0);
  std::string out;
  EXPECT_TRUE(AbsoluteDirectory("/tmp/../tmp", out));
  char* real = realpath("/tmp", nullptr);
  EXPECT_EQ(out, real);
  std::free(real);
  EXPECT_TRUE(AbsoluteDirectory("", out));
  EXPECT_EQ(out, before);
  EXPECT_FALSE(AbsoluteDirectory("/no/such/dir/here", out));
  // The failed lookup leaves out holding the current directory from the empty-string call just
  // above.
  EXPECT_EQ(out, before);
  char* after = getcwd(nullptr, 0);
  EXPECT_STREQ(before, after);
  std::free(before);
  std::free(after);
}

// Leading blanks are skipped and reading stops at the first character that is not part of a
// decimal number, so " 12.5e1xyz" gives 125; hex, "inf" and "nan" give 0, and an exponent with no
// digits ("1e", "1e+") keeps the mantissa, 1.0.
TEST(AppUtil, VStringToDouble) {
  struct Row {
    const char* text;
    double value;
  } rows[] = {{" 12.5e1xyz", 125.0},
              {"", 0.0},
              {"abc", 0.0},
              {"0x10", 0.0},
              {"inf", 0.0},
              {"nan", 0.0},
              {".5", 0.5},
              {"-3", -3.0},
              {"+2.5", 2.5},
              {"1e", 1.0},
              {"1e+", 1.0},
              {"7.", 7.0},
              {"\t-0.25e-2", -0.0025},
              {"-", 0.0},
              {"-.e3", 0.0}};
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(VStringToDouble(r.text), r.value) << r.text;
}

// The second field pads to a minimum width: 0 at 12 becomes four blanks plus "0.000000", and
// infinity at 4 becomes " inf".
TEST(AppUtil, FormatNumber) {
  struct Row {
    float value;
    int digits;
    const char* text;
  } rows[] = {{1234.5f, 4, "1234.500000"},
              {0.00012f, 4, "1.200000e-04"},
              {0.0f, 4, "0.000000"},
              {0.0f, 12, "    0.000000"},
              {123456.0f, 4, "1.234560e+05"},
              {0.012f, 4, "0.012000"},
              {std::numeric_limits<float>::infinity(), 4, " inf"},
              {-std::numeric_limits<float>::infinity(), 3, "-inf"}};
  for (const Row& r : rows) EXPECT_EQ(FormatNumber(r.value, r.digits), r.text) << r.value;
  // Wide fields are not cut.
  EXPECT_EQ(FormatNumber(1e30f, 40).size(), 40u);
  EXPECT_EQ(FormatNumber(1.5f, 60).size(), 60u);
  EXPECT_NE(FormatNumber(std::nanf(""), 4).find("nan"), std::string::npos);
}

class DisplayZoneTest : public ::testing::Test {
protected:
  // Resets the zone after each test so a zone set by one test does not carry into the next.
  void TearDown() override { ResetDisplayZone(); }
};

TEST_F(DisplayZoneTest, DatesRoundTripInTheZone) {
  ResetDisplayZone();
  double s = -1;
  ParseDateTime("7/4/96", "13:30:00", &s);
  // With the zone reset, 7/4/96 13:30 is taken as UTC: 9681 days from 1970 times 86400 is
  // 836438400, plus 48600 seconds for 13:30, giving 836487000.
  EXPECT_DOUBLE_EQ(s, 836487000.0);
  std::string date, time;
  FormatDateTime(s, date, time);
  EXPECT_EQ(date, "07/04/1996");
  EXPECT_EQ(time, "13:30:0.00");
  SetDisplayZone(0, "EST5");
  ParseDateTime("7/4/96", "13:30:00", &s);
  // Under "EST5" the same wall-clock time is expected 18000 seconds lower, and formatting in that
  // zone gives back 13:30.
  EXPECT_DOUBLE_EQ(s, 836487000.0 - 5 * 3600);
  FormatDateTime(s, date, time);
  EXPECT_EQ(time, "13:30:0.00");
  // Unreadable fields count as 0.
  double zero = 0;
  ParseDateTime("0/0/0", "0:0:0", &zero);
  // An unreadable date with no time parses the same as 0/0/0 0:0:0.
  ParseDateTime("junk", nullptr, &s);
  EXPECT_DOUBLE_EQ(s, zero);
  // A missing year, minutes and seconds count as 0.
  ParseDateTime("12/25", "7", &s);
  ParseDateTime("12/25/0", "7:0:0", &zero);
  EXPECT_DOUBLE_EQ(s, zero);
}

// Rows expect rejection of impossible calendar days (2/29 in 2026, 4/31), hour 24, minute or
// second 60, trailing text and a negative year, while an empty time or a bare hour is accepted.
TEST(AppUtil, ValidDateTimeTakesRealDatesAndTimesOnly) {
  struct Row {
    const char* date;
    const char* time;
    bool valid;
  };
  const Row rows[] = {
      {"7/4/96", "13:30:00", true},      {"07/04/1996", "13:30:0.00", true},
      {" 2/29/2024 ", "", true},         {"12/31/2026", "23:59:59.5", true},
      {"1/1/1970", "7", true},           {"1/1/1970", "7:05", true},
      {"13/45/2026", "00:00:00", false}, {"2/29/2026", "0:0:0", false},
      {"4/31/2026", "0:0:0", false},     {"garbage", "00:00:00", false},
      {"12/25", "7:0:0", false},         {"12/25/2026x", "0:0:0", false},
      {"0/1/2026", "0:0:0", false},      {"1/1/2026", "24:00:00", false},
      {"1/1/2026", "12:60:00", false},   {"1/1/2026", "12:00:60", false},
      {"1/1/2026", "noon", false},       {"1/1/2026", "12:00:00 pm", false},
      {"1/1/-5", "0:0:0", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.date) + " " + r.time);
    EXPECT_EQ(ValidDateTime(r.date, r.time), r.valid);
  }
}

// Writes each new slot's own index into it, so the test can check which elements were filled.
void FillIndex(void* array, int from, int to) {
  for (int i = from; i < to; ++i) static_cast<int*>(array)[i] = i;
}

TEST(AppUtil, GenericAllocGrowsAndShrinks) {
  int count = 0;
  void* a = GenericAlloc(nullptr, sizeof(int), 4, &count, 0, FillIndex);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(count, 4);
  a = GenericAlloc(a, sizeof(int), 4, &count, 4, FillIndex);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(static_cast<int*>(a)[7], 7);
  // With 5 in use and a step of 4, 5 + 4 is not below 8, so the array keeps 8 slots.
  a = GenericAlloc(a, sizeof(int), 4, &count, 5, FillIndex);
  EXPECT_EQ(count, 8); // 5 + 4 is not below 8
  // With 2 in use, 2 + 4 = 6 is below 8, and the array shrinks to 3 slots while slot 2 keeps its
  // value.
  a = GenericAlloc(a, sizeof(int), 4, &count, 2, FillIndex);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(static_cast<int*>(a)[2], 2);
  std::free(a);
}

} // namespace

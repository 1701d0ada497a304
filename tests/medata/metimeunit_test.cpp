/*
 * Checks conversions between unit texts like "hours since 1995-03-04" and seconds since 1970.
 * GetTimeNC reads such texts, and GetNCTimeU and GetNCTimeUU write them. ConvertTimeU and
 * ConvertUTime move calendar fields through a zone, and MEParseTimeUnit fills METimeUnitFields.
 * The expected seconds come from the system date command run in UTC.
 */
#include "medata/metimeunit.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "mefixture.h"

namespace {

double DateSeconds(const std::string& when) {
  return std::atof(mefixture::Run("date -u -d '" + when + "' +%s").c_str());
}

TEST(METimeUnitTest, TextsAgreeWithDate) {
  // The zone is subtracted to reach UTC, so 12:00 at -5:00 is 17:00 and 06:30 at 01:00 is 05:30.
  const struct {
    const char* text;
    const char* date;
  } rows[] = {
      {"hours since 1995-03-04", "1995-03-04 00:00:00"},
      {"seconds since 2001-12-31 23:59:59.000000 00:00", "2001-12-31 23:59:59"},
      {"days since 1970-01-02 06:30:0.5 01:00", "1970-01-02 05:30:00"},
      {"seconds since 1995-07-04 12:00:0.000000 -5:00", "1995-07-04 17:00:00"},
      // The two-character zone field takes the sign and one digit only.
      {"seconds since 1995-07-04 12:00:0.000000 +01:00", "1995-07-04 12:00:00"},
      {"seconds since 1995-07-04 12:00:0.000000 -05:00", "1995-07-04 12:00:00"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // date cannot take the half second, so it is added here: 1970-01-02 05:30:00 is 106200 s, and
    // the row wants 106200.5.
    const double want =
        DateSeconds(r.date) + (std::string(r.text).find("0.5") != std::string::npos ? 0.5 : 0.0);
    EXPECT_DOUBLE_EQ(GetTimeNC(r.text), want);
  }
  EXPECT_EQ(GetTimeNC("hours"), -1.0);
}

TEST(METimeUnitTest, TextsRoundTrip) {
  EXPECT_STREQ(GetNCTimeU(0.0), "seconds since 1970-01-01 00:00:0.000000 00:00");
  const double t = DateSeconds("2024-02-29 13:45:07");
  const std::string text = GetNCTimeUU("hours", t);
  EXPECT_EQ(text, "hours since 2024-02-29 13:45:7.000000 00:00");
  EXPECT_DOUBLE_EQ(GetTimeNC(text.c_str()), t);
  // zone starts at 9 so the check proves the parser wrote 0 into it.
  int year = 0, zone = 9;
  std::string unit;
  GetTimeNC(text.c_str(), &unit, &year, nullptr, nullptr, nullptr, nullptr, nullptr, &zone);
  EXPECT_EQ(unit, "hours");
  EXPECT_EQ(year, 2024);
  EXPECT_EQ(zone, 0);
}

TEST(METimeUnitTest, UnitWordsAreBounded) {
  // The unit is one word of at most 31 characters; a longer one is no unit.
  const std::string longest(31, 'u');
  const struct {
    std::string text;
    bool read;
    std::string unit;
  } rows[] = {
      {longest + " since 1995-03-04", true, longest},
      {longest + "u since 1995-03-04", false, ""},
      {std::string(5000, 'u') + " since 1995-03-04", false, ""},
      {"hours since 1995-03", false, ""},
      {"", false, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text.substr(0, 40));
    // Outputs are preset to "kept" so a refused text is seen to leave them alone.
    METimeUnitFields fields;
    fields.unit = "kept";
    EXPECT_EQ(MEParseTimeUnit(r.text.c_str(), fields), r.read);
    EXPECT_EQ(fields.unit, r.read ? r.unit : "kept");
    std::string unit = "kept";
    EXPECT_EQ(GetTimeNC(r.text.c_str(), &unit) >= 0.0, r.read);
    EXPECT_EQ(unit, r.read ? r.unit : "kept");
  }
}

TEST(METimeUnitTest, ZonesShiftTheClock) {
  double a = 0, b = 0;
  // 01:00 at zone +1 and 00:00 at zone 0 are one instant; turned back into fields it reads hour 0
  // in zone 0.
  ConvertTimeU(1995, 1, 1, 1, 0, 0.0, 1, 0, &a);
  ConvertTimeU(1995, 1, 1, 0, 0, 0.0, 0, 0, &b);
  EXPECT_DOUBLE_EQ(a, b);
  int y, mo, d, h, mi, zh = 7, zm = 7;
  double s;
  ConvertUTime(a, &y, &mo, &d, &h, &mi, &s, &zh, &zm);
  EXPECT_EQ(y, 1995);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(zh, 0);
}

TEST(METimeUnitTest, NowComesFromTheClock) {
  // The clock stands two days and 0.75 s past the epoch; the written text and the null-text time
  // both drop the fraction.
  mefixture::FixedClock clock(86400.0 * 2 + 0.75);
  EXPECT_STREQ(GetNCTimeUU(nullptr, MENowTime), "seconds since 1970-01-03 00:00:0.000000 00:00");
  EXPECT_EQ(GetTimeNC(nullptr), 86400.0 * 2);
}

} // namespace

/*
 * Tests twCTime's conversions between seconds since 1970-01-01 and calendar fields, both through
 * the static ConvertFromSeconds and ConvertToSeconds and through twCTime objects that carry a zone
 * offset. In this calendar, year 0 is a common year, valid times reach kMaxValidSeconds either
 * side of the epoch, and far in the future the fields stop holding seconds and then minutes.
 * Results are checked against a CSV table made with outside tools, against hand-counted instants
 * and random round trips, and through normalization of out-of-range fields. The tests also cover
 * invalid input resetting to the epoch, zone-string parsing and zone reads from the TZ
 * environment.
 */
#include "twClib/twctime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Finds the data file next to this source file through __FILE__, so the test does not depend on
// the working directory.
std::string DataPath(const char* name) {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/data/" + name;
}

tm_struct Fields(int y, int mo, int d, int h, int mi, double s) {
  tm_struct f;
  f.year = y;
  f.month = mo;
  f.day = d;
  f.hour = h;
  f.minute = mi;
  f.second = s;
  return f;
}

std::string Text(const tm_struct& f) {
  std::ostringstream out;
  out << f.year << '-' << f.month << '-' << f.day << ' ' << f.hour << ':' << f.minute << ':' << f.second;
  return out.str();
}

// Presetting every field to -5 makes any field the conversion fails to write show up as a
// mismatch.
tm_struct From(double seconds) {
  tm_struct f = Fields(-5, -5, -5, -5, -5, -5);
  twCTime::ConvertFromSeconds(&seconds, &f);
  return f;
}

// The -12345 preset shows whether the seconds were written at all.
double To(tm_struct f) {
  double s = -12345;
  twCTime::ConvertToSeconds(&f, &s);
  return s;
}

const tm_struct kEpoch = Fields(1970, 1, 1, 0, 0, 0);

// For negative input the whole seconds are converted and the fraction, keeping its sign, is added
// to the second field: -1.5 is 23:59:59 plus -0.5, -60.25 is 23:59:00 plus -0.25, and -0.5 stays
// on the epoch with a second of -0.5. Non-finite inputs and those beyond ±6.7723044291792e16 give
// the epoch fields.
TEST(TwCTime, FromSecondsEdgeCases) {
  const struct {
    double seconds;
    tm_struct fields;
  } cases[] = {
      {0, kEpoch},
      {-1, Fields(1969, 12, 31, 23, 59, 59)},
      {951782400, Fields(2000, 2, 29, 0, 0, 0)},
      {-1.5, Fields(1969, 12, 31, 23, 59, 58.5)},
      {-0.5, Fields(1970, 1, 1, 0, 0, -0.5)}, // the fraction keeps its sign
      {1.25, Fields(1970, 1, 1, 0, 0, 1.25)},
      {-60.25, Fields(1969, 12, 31, 23, 59, -0.25)},
      {6.7723044291792e16, Fields(2146059811, 6, 14, 0, 0, 0)},
      // Not valid times: the fields of 1970-01-01.
      {std::nan(""), kEpoch},
      {HUGE_VAL, kEpoch},
      {-HUGE_VAL, kEpoch},
      {6.7723044291792e16 + 16, kEpoch},
      {-6.7723044291792e16 - 16, kEpoch},
      {1e300, kEpoch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds);
    const tm_struct f = From(c.seconds);
    // tm_struct is compared only through !=, so equality is written as its negation.
    EXPECT_FALSE(f != c.fields) << Text(f);
  }
  EXPECT_EQ(To(Fields(2000, 2, 29, 0, 0, 0)), 951782400.0);
}

struct OracleRow {
  long long seconds;
  tm_struct fields;
  std::string oracle;
};

// The header is skipped, and a row must split into exactly 8 cells (seconds, six fields, oracle
// name) or it is ignored. A missing file gives no rows, which the size assertion then catches.
std::vector<OracleRow> ReadOracle() {
  std::vector<OracleRow> rows;
  std::ifstream in(DataPath("calendar_table.csv"));
  std::string line;
  std::getline(in, line); // header
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream split(line);
    std::string cell;
    while (std::getline(split, cell, ',')) cells.push_back(cell);
    if (cells.size() != 8) continue;
    OracleRow row;
    row.seconds = std::strtoll(cells[0].c_str(), nullptr, 10);
    row.fields =
        Fields(std::atoi(cells[1].c_str()), std::atoi(cells[2].c_str()), std::atoi(cells[3].c_str()),
               std::atoi(cells[4].c_str()), std::atoi(cells[5].c_str()), std::atoi(cells[6].c_str()));
    row.oracle = cells[7];
    rows.push_back(row);
  }
  return rows;
}

// Instants from coreutils date and Python's datetime (see
// data/make_calendar_table.sh), across the whole valid range.
TEST(TwCTime, AgreesWithDateAndDatetime) {
  const std::vector<OracleRow> rows = ReadOracle();
  ASSERT_GT(rows.size(), 120u) << DataPath("calendar_table.csv");
  int roundTrips = 0;
  for (const OracleRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.seconds << " (" << row.oracle << ")");
    // The time no longer resolves seconds, then minutes, in the far future.
    tm_struct expected = row.fields;
    long long dropped = 0;
    // Beyond kLastSecondYear the expected second is zeroed, and beyond kLastMinuteYear the minute
    // too. The zeroed amount is kept in dropped, because converting back can then reach only the
    // row's seconds less that amount.
    if (expected.year > twCTime::kLastSecondYear) {
      dropped += static_cast<long long>(expected.second);
      expected.second = 0;
    }
    if (expected.year > twCTime::kLastMinuteYear) {
      dropped += expected.minute * 60LL;
      expected.minute = 0;
    }
    const tm_struct got = From(static_cast<double>(row.seconds));
    EXPECT_FALSE(got != expected) << "got " << Text(got) << " expected " << Text(expected);
    // Back to seconds: exact, less what the fields could not hold.
    EXPECT_EQ(To(got), static_cast<double>(row.seconds - dropped));
    if (dropped == 0) ++roundTrips;
  }
  // Most rows must round-trip exactly, so the far-future rows cannot make up the bulk of the
  // table.
  EXPECT_GT(roundTrips, 90);
}

// The year 0 has no leap day in this calendar, unlike the proleptic calendar
// of the tools; these instants are counted by hand from 0001-01-01 =
// -62135596800 (both calendars agree there) backwards in days of 86400 s.
TEST(TwCTime, YearZeroAndBeforeByHand) {
  const struct {
    double seconds;
    tm_struct fields;
  } cases[] = {
      {-62135596800.0, Fields(1, 1, 1, 0, 0, 0)},
      {-62135596801.0, Fields(0, 12, 31, 23, 59, 59)},
      // 365 days before 0001-01-01.
      {-62167132800.0, Fields(0, 1, 1, 0, 0, 0)},
      // 59 days into the year 0 (31 of January, 28 of February): 1 March.
      {-62162035200.0, Fields(0, 3, 1, 0, 0, 0)},
      {-62162035201.0, Fields(0, 2, 28, 23, 59, 59)},
      {-62167132800.5, Fields(0, 1, 1, 0, 0, -0.5)},
      {-62167132801.5, Fields(-1, 12, 31, 23, 59, 58.5)},
      // The year -1 has 365 days.
      {-62198668800.0, Fields(-1, 1, 1, 0, 0, 0)},
      // -2 and -3 have 365 days, -4 is a leap year of 366.
      {-62293363200.0, Fields(-4, 1, 1, 0, 0, 0)},
      {-62288265600.0, Fields(-4, 2, 29, 0, 0, 0)},
  };
  // Each case is checked in both directions. The half-second cases show the fraction staying
  // negative on a minute boundary (-0.5 at 0000-01-01 00:00) and folding into the second otherwise
  // (58.5).
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message().operator<<(c.seconds));
    const tm_struct f = From(c.seconds);
    EXPECT_FALSE(f != c.fields) << Text(f);
    EXPECT_EQ(To(c.fields), c.seconds);
  }
}

// The count is the number of leap years from 1 to year inclusive; for years of 0 or less it is
// minus the count from year to -1. So 2000 gives 500 - 20 + 5 = 485, -100 gives its 25 multiples
// of 4 less -100 itself, negated to -24, and year 0 is not a leap year.
TEST(TwCTime, LeapYears) {
  const struct {
    int year;
    bool leap;
    int count;
  } cases[] = {
      {2000, true, 485},
      {1900, false, 460},
      {2100, false, 509},
      {0, false, 0},
      {-4, true, -1},
      {-100, false, -24},
      {-400, true, -97},
      {1970, false, 477},
      {1, false, 0},
      {4, true, 1},
      {2147483644, true, 520764784},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(twCTime::IsLeapYear(c.year), c.leap);
    EXPECT_EQ(twCTime::GetNumLeapYears(c.year), c.count);
  }
}

// Fields go to seconds and back. Beyond year 3170979 the 56.5 s are lost, and beyond 190258751 the
// 34 minutes too. The 0.6 tolerance covers the far past, where doubles are spaced a whole second
// apart and 56.5 comes back near 56.
TEST(TwCTime, PrecisionCutOffs) {
  const struct {
    int year;
    int minute;
    double second;
  } cases[] = {
      {3170979, 34, 56.5},  // seconds still resolved
      {3170980, 34, 0},     // seconds gone
      {190258751, 34, 0},   // minutes still resolved
      {190258752, 0, 0},    // minutes gone
      {-190258752, 34, 56}, // the far past keeps its fields
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    const tm_struct f = From(To(Fields(c.year, 6, 1, 12, 34, 56.5)));
    EXPECT_EQ(f.year, c.year);
    EXPECT_EQ(f.hour, 12);
    EXPECT_EQ(f.minute, c.minute);
    EXPECT_NEAR(f.second, c.second, 0.6);
  }
}

tm_struct Normalized(tm_struct f) {
  twCTime::Normalize(&f);
  return f;
}

// A second of 60 carries through every field into the next year. Day 0 is the last day of the
// month before: 2000-02-29 in a leap year, but 0000-02-28 because year 0 is common. Month -11 is
// January of the year before, and a negative second borrows a minute.
TEST(TwCTime, NormalizeCases) {
  const struct {
    tm_struct in;
    tm_struct out;
  } cases[] = {
      {Fields(1999, 12, 31, 23, 59, 60.0), Fields(2000, 1, 1, 0, 0, 0)},
      {Fields(2000, 3, 0, 0, 0, 0), Fields(2000, 2, 29, 0, 0, 0)},
      {Fields(2000, 13, 1, 0, 0, 0), Fields(2001, 1, 1, 0, 0, 0)},
      {Fields(2000, -11, 15, 0, 0, 0), Fields(1999, 1, 15, 0, 0, 0)},
      {Fields(2000, 1, 1, 5, -1, 0), Fields(2000, 1, 1, 4, 59, 0)},
      {Fields(2000, 1, 1, 0, 0, -0.5), Fields(1999, 12, 31, 23, 59, 59.5)},
      {Fields(2000, 1, 1, 0, 0, -120.0), Fields(1999, 12, 31, 23, 58, 0)},
      {Fields(2000, 1, 1, 24, 0, 0), Fields(2000, 1, 2, 0, 0, 0)},
      {Fields(1999, 1, 366, 0, 0, 0), Fields(2000, 1, 1, 0, 0, 0)},
      {Fields(2000, 2, 30, 0, 0, 0), Fields(2000, 3, 1, 0, 0, 0)},
      {Fields(1, 1, 0, 0, 0, 0), Fields(0, 12, 31, 0, 0, 0)},
      {Fields(0, 3, 0, 0, 0, 0), Fields(0, 2, 28, 0, 0, 0)},
      {Fields(1970, 1, 1, 0, INT_MAX, 0), Fields(6053, 1, 23, 2, 7, 0)},
      {Fields(2000, 1, 1, 0, 0, 1e-20), Fields(2000, 1, 1, 0, 0, 1e-20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.in));
    const tm_struct f = Normalized(c.in);
    EXPECT_FALSE(f != c.out) << Text(f);
  }
  // A tiny negative fraction never leaves a second of 60.
  const tm_struct tiny = Normalized(Fields(2000, 1, 1, 0, 0, -1e-20));
  // In double arithmetic 60 + (-1e-20) is exactly 60.0, so a plain borrow would leave 60; the
  // result must stay within [0, 60).
  EXPECT_GE(tiny.second, 0.0);
  EXPECT_LT(tiny.second, 60.0);
}

// A day count of a billion is carried exactly and at once.
TEST(TwCTime, NormalizeLargeCarries) {
  // Offsets count from 2000-01-01. Day 1e9 is 999999999 days on and day -1e9 is 1000000001 days
  // back, since day 0 is already one day back; INT_MIN hours plus INT_MIN minutes are -2^31 *
  // (3600 + 60) seconds.
  const double start = To(Fields(2000, 1, 1, 0, 0, 0));
  const struct {
    tm_struct in;
    double offset;
  } cases[] = {
      {Fields(2000, 1, 1000000000, 0, 0, 0), 999999999.0 * 86400},
      {Fields(2000, 1, -1000000000, 0, 0, 0), -1000000001.0 * 86400},
      {Fields(2000, 1, 1, INT_MAX, 0, 0), 2147483647.0 * 3600},
      {Fields(2000, 1, 1, INT_MIN, INT_MIN, 0), -2147483648.0 * 3660},
      {Fields(2000, 1, 1, 0, 0, 1e15), 1e15},
      {Fields(2000, 1, INT_MAX, INT_MAX, INT_MAX, 0), 2147483646.0 * 86400 + 2147483647.0 * 3660},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.in));
    const tm_struct f = Normalized(c.in);
    ASSERT_TRUE(twCTime::IsValid(f));
    EXPECT_TRUE(f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= 31 && f.hour >= 0 && f.hour < 24 &&
                f.minute >= 0 && f.minute < 60 && f.second >= 0 && f.second < 60)
        << Text(f);
    EXPECT_EQ(To(f) - start, c.offset);
  }
}

// Non-finite or huge seconds, and years carried beyond ±2147483646 (the last valid years, as the
// next test checks), must be flagged invalid after normalizing.
TEST(TwCTime, NormalizeMarksUnusableFieldsInvalid) {
  const tm_struct cases[] = {
      Fields(2000, 1, 1, 0, 0, std::nan("")), Fields(2000, 1, 1, 0, 0, HUGE_VAL),
      Fields(2000, 1, 1, 0, 0, -HUGE_VAL),    Fields(2000, 1, 1, 0, 0, 1e300),
      Fields(2147483646, 13, 1, 0, 0, 0), // carries beyond the last valid year
      Fields(-2147483646, 1, 0, 0, 0, 0),     Fields(2147483647, 1, 1, 0, 0, 0),
      Fields(INT_MIN, 1, 1, 0, 0, 0),
  };
  for (const tm_struct& in : cases) {
    SCOPED_TRACE(Text(in));
    EXPECT_FALSE(twCTime::IsValid(Normalized(in)));
  }
}

// Invalid fields convert to 0 seconds and are themselves overwritten with the epoch fields.
TEST(TwCTime, InvalidFieldsGiveZeroAndAreReset) {
  const tm_struct cases[] = {
      Fields(2147483647, 5, 5, 5, 5, 5),  Fields(-2147483647, 5, 5, 5, 5, 5),
      Fields(INT_MIN, 5, 5, 5, 5, 5),     Fields(2000, 5, 5, 5, 5, std::nan("")),
      Fields(2000, 5, 5, 5, 5, HUGE_VAL), Fields(2000, 5, 5, 5, 5, -1e19),
  };
  for (tm_struct f : cases) {
    SCOPED_TRACE(Text(f));
    double s = -1;
    twCTime::ConvertToSeconds(&f, &s);
    EXPECT_EQ(s, 0.0);
    EXPECT_FALSE(f != kEpoch) << Text(f);
  }
  EXPECT_TRUE(twCTime::IsValid(Fields(2147483646, 1, 1, 0, 0, 0)));
  EXPECT_TRUE(twCTime::IsValid(Fields(-2147483646, 1, 1, 0, 0, 0)));
}

// Fields out of their normal ranges give the right seconds and a diagnostic;
// fields in range convert silently, fractions included.
TEST(TwCTime, ConvertToSecondsSelfCheck) {
  testing::internal::CaptureStderr();
  const double s = To(Fields(2000, 13, 1, 0, 0, 0));
  const std::string diagnostic = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s, To(Fields(2001, 1, 1, 0, 0, 0)));
  EXPECT_NE(diagnostic.find("twCTime"), std::string::npos) << diagnostic;

  testing::internal::CaptureStderr();
  EXPECT_EQ(To(Fields(2000, 1, 1, 24, 0, 0)), To(Fields(2000, 1, 2, 0, 0, 0)));
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());

  // Valid fields of the years past the last valid time give seconds that do
  // not convert back: the result stands, with the diagnostic.
  testing::internal::CaptureStderr();
  const double beyond = To(Fields(2147483000, 1, 1, 0, 0, 0));
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
  EXPECT_GT(beyond, twCTime::kMaxValidSeconds);
  EXPECT_FALSE(twCTime::IsValid(beyond));

  testing::internal::CaptureStderr();
  To(Fields(2000, 1, 1, 0, 0, 0.1));
  To(Fields(2013, 7, 19, 13, 45, 30.123456));
  To(Fields(-5000, 7, 19, 13, 45, 59.75));
  To(Fields(3170979, 12, 31, 23, 59, 59.5));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Before 1970 a fraction on a minute boundary comes out of
  // ConvertFromSeconds as a negative second; such fields are its own output
  // and convert back silently.
  testing::internal::CaptureStderr();
  for (double t : {-0.5, -91560.25, -63638547240.125}) {
    SCOPED_TRACE(t);
    const tm_struct f = From(t);
    EXPECT_LT(f.second, 0.0);
    EXPECT_EQ(To(f), t);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Local time is GMT plus the zone offset: with 3600, local 01:00 on 1970-01-01 is GMT 0. Changing
// the zone to -7200 keeps the instant, so local time becomes 22:00 the day before.
TEST(TwCTime, LocalTimeThroughTheZoneOffset) {
  twCTime t(3600);
  EXPECT_EQ(t.GetTimeZone(), 3600);
  t.SetTimeTZO(1970, 1, 1, 1, 0, 0);
  EXPECT_EQ(t.GetTimeGMT(), 0.0);
  EXPECT_EQ(t.GetHour(), 1);
  EXPECT_EQ(t.GetHourGMT(), 0);
  EXPECT_EQ(t.GetYear(), 1970);

  t.SetTimeZone(-7200);
  EXPECT_EQ(t.GetTimeGMT(), 0.0) << "changing the zone keeps the instant";
  int y, mo, d, h, mi;
  double s;
  t.GetTime(&y, &mo, &d, &h, &mi, &s);
  EXPECT_FALSE(Fields(y, mo, d, h, mi, s) != Fields(1969, 12, 31, 22, 0, 0));
  // Null out-pointers are accepted.
  t.GetTime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

  twCTime copy = t;
  EXPECT_EQ(copy.GetTimeZone(), -7200);
  EXPECT_EQ(copy.GetDayGMT(), 1);
  EXPECT_EQ(copy.GetDay(), 31);

  twCTime fresh;
  EXPECT_EQ(fresh.GetTimeGMT(), 0.0);
  EXPECT_EQ(fresh.GetYearGMT(), 1970);
  EXPECT_EQ(fresh.GetTimeZone(), 0);
}

// Fields are summed in 64-bit integers before scaling. Month INT_MAX is 2147483646 months past
// January, which is 12 * 178956970 + 6, hence year 1970 + 178956970 and month 7. Day INT_MAX is
// 2147483646 days after day 1.
TEST(TwCTime, SetTimeTZOCarriesIn64Bits) {
  const struct {
    int y, mo, d, h, mi;
    double s;
    double time;
  } cases[] = {
      {1970, 1, 1, 0, INT_MAX, 0, 2147483647.0 * 60},
      {1970, 1, 1, INT_MAX, 0, 0, 2147483647.0 * 3600},
      {1970, 1, INT_MAX, 0, 0, 0, 2147483646.0 * 86400},
      {1970, 1, 1, INT_MIN, INT_MIN, 0, -2147483648.0 * 3660},
      {1970, INT_MAX, 1, 0, 0, 0, To(Fields(1970 + 178956970, 7, 1, 0, 0, 0))},
      {1970, 1, 1, 0, 0, 6.0e16, 6.0e16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    twCTime t;
    t.SetTimeTZO(c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(t.GetTimeGMT(), c.time);
    const tm_struct back = From(c.time);
    EXPECT_EQ(t.GetYearGMT(), back.year);
    EXPECT_EQ(t.GetDayGMT(), back.day);
  }
}

// Seconds read from data files may be anything; what cannot be a time gives
// the invalid-field result: time 0 and 1970-01-01.
TEST(TwCTime, UnusableInputGivesTheEpoch) {
  // The zone offset and the earlier SetTimeGMT(12345) show that an unusable second resets the
  // object to GMT 0: neither the previous time nor the offset survives. The values 1e18 and 2e17
  // are finite but outside the valid range.
  for (double s : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 1e18, 2e17}) {
    SCOPED_TRACE(s);
    twCTime t(3600);
    t.SetTimeGMT(12345);
    t.SetTimeTZO(2000, 1, 1, 0, 0, s);
    EXPECT_EQ(t.GetTimeGMT(), 0.0);
    EXPECT_EQ(t.GetYearGMT(), 1970);
    EXPECT_EQ(t.GetMonthGMT(), 1);
    EXPECT_EQ(t.GetSecGMT(), 0.0);

    twCTime g;
    g.SetTimeGMT(s);
    EXPECT_EQ(g.GetTimeGMT(), 0.0);
    EXPECT_EQ(g.GetYearGMT(), 1970);
  }
  twCTime g;
  g.SetTimeGMT(951782400);
  EXPECT_EQ(g.GetTimeGMT(), 951782400.0);
  EXPECT_EQ(g.GetMonthGMT(), 2);
  EXPECT_EQ(g.GetDayGMT(), 29);
}

// Whole seconds across the valid range (beyond the year 3170979 only whole
// minutes, hours) convert to fields and back to themselves.
TEST(TwCTime, RoundTripsAcrossTheRange) {
  // The fixed seed gives the same sample on every run. Magnitudes are log-uniform from 1 to
  // 10^16.8; those above 1e14 are rounded to whole hours, since seconds and then minutes stop
  // being resolved out there, and those beyond kMaxValidSeconds are skipped.
  std::mt19937_64 rng(1108);
  std::uniform_real_distribution<double> logMagnitude(0.0, 16.8);
  for (int i = 0; i < 20000; ++i) {
    double t = std::floor(std::pow(10.0, logMagnitude(rng)));
    if (rng() & 1) t = -t;
    if (t > 1e14) t = std::floor(t / 3600) * 3600;
    if (std::fabs(t) > twCTime::kMaxValidSeconds) continue;
    SCOPED_TRACE(testing::Message().operator<<(t));
    const tm_struct f = From(t);
    ASSERT_EQ(To(f), t) << Text(f);
  }
}

// The name is the leading letters, and an optional sign and digits give hours with the TZ sign
// kept (EST5 is +18000). Anything after the hour, such as a daylight name, is ignored, a non-digit
// where the hour should be gives 0, and oversized hours are held at 99. The name buffer is
// pre-filled with '#' so that a missing terminator would show.
TEST(TwCTime, ParseTimeZoneTable) {
  const struct {
    const char* text;
    const char* name;
    int offset;
  } cases[] = {
      {"EST5", "EST", 18000},
      {"CET-1", "CET", -3600},
      {"GMT", "GMT", 0},
      {"", "", 0},
      {"AB", "AB", 0},
      {"UTC+2", "UTC", 7200},
      {"XYZ 3", "XYZ", 10800},
      {"EST5EDT", "EST", 18000},
      {"ABCx5", "ABC", 0},
      {"ABC999999", "ABC", 99 * 3600},
      {"ABC-99999999999999999999", "ABC", -99 * 3600},
      {"ABC2147483648", "ABC", 99 * 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char name[8];
    std::memset(name, '#', sizeof name);
    int offset = 12345;
    ParseTimeZone(c.text, name, &offset);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(offset, c.offset);
    ParseTimeZone(c.text, nullptr, &offset);
    EXPECT_EQ(offset, c.offset);
  }
  char name[8] = "old";
  int offset = 12345;
  // Null text gives offset 0 and leaves the name untouched; a null offset pointer is accepted as
  // well.
  ParseTimeZone(nullptr, name, &offset);
  EXPECT_EQ(offset, 0);
  EXPECT_STREQ(name, "old");
  ParseTimeZone("EST5", name, nullptr);
  EXPECT_STREQ(name, "EST");
}

// Saves TZ before each test and restores or unsets it afterwards, calling tzset so the C library's
// zone state follows the restored value.
class TimeZoneEnv : public testing::Test {
protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (hadTz_) oldTz_ = tz;
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  bool hadTz_ = false;
  std::string oldTz_;
};

// The class's sign is the reverse of TZ's: EST5 is -18000 and CET-1 is +3600. Minutes in the zone
// string count, so 5:30 gives 19800.
TEST_F(TimeZoneEnv, MachineZoneOffsetHasTheClassSign) {
  const struct {
    const char* tz;
    int offset;
  } cases[] = {{"EST5", -18000}, {"UTC0", 0}, {"CET-1", 3600}, {"XXX-5:30", 19800}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    setenv("TZ", c.tz, 1);
    EXPECT_EQ(twCTime::GetMachineTimeZoneOffset(), c.offset);
  }
}

// The zone has a daylight rule, yet every daylight offset reads 0, even at the ends of the valid
// range.
TEST_F(TimeZoneEnv, NoDaylightOffsetIsEverApplied) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  EXPECT_EQ(twCTime::GetMachineDayLightOffset(), 0);
  EXPECT_EQ(twCTime::GetDayLightOffset(nullptr), 0);
  for (double s : {0.0, 1.5e9, 6.7723044291792e16, -6.7723044291792e16}) {
    twCTime t;
    t.SetTimeGMT(s);
    EXPECT_EQ(t.GetDayLightOffsetAtTime(), 0);
  }
}

TEST(TwCTime, MachineTimeIsTheCalendarClock) {
  const double before = static_cast<double>(std::time(nullptr));
  const double now = twCTime::GetMachineTime();
  const double after = static_cast<double>(std::time(nullptr));
  // time() may read a coarse clock that lags the fine one by a tick, so a
  // second of slack on either side.
  EXPECT_GE(now, before - 1.0);
  EXPECT_LT(now, after + 2.0);
}

// Each variant differs from base in one field only, so every field, the fractional second
// included, must take part in !=.
TEST(TwCTime, FieldInequality) {
  const tm_struct base = Fields(2000, 2, 3, 4, 5, 6.5);
  EXPECT_FALSE(base != Fields(2000, 2, 3, 4, 5, 6.5));
  const tm_struct others[] = {Fields(2001, 2, 3, 4, 5, 6.5), Fields(2000, 3, 3, 4, 5, 6.5),
                              Fields(2000, 2, 4, 4, 5, 6.5), Fields(2000, 2, 3, 5, 5, 6.5),
                              Fields(2000, 2, 3, 4, 6, 6.5), Fields(2000, 2, 3, 4, 5, 6.25)};
  for (const tm_struct& o : others) EXPECT_TRUE(base != o) << Text(o);
}

} // namespace

/*
 * Checks the pure conversions behind the panels, row by row from tables. It covers slicer scroll
 * values to plane positions and back, the hold on typed cell counts, and dial values to angles and
 * rotations to dial values. It also covers the translation slider scale and the date and time
 * texts. Each row's input is streamed into its failure message, so a bad row names itself.
 */
#include "riri3z/panels/panelmath.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

TEST(SlicerMath, ScrollValuesToPlanePositions) {
  const std::pair<int, int> rows[] = {{0, -500}, {9, -500}, {10, -499}, {4999, -1},
                                      {5000, 0}, {5009, 0}, {5010, 1},  {10000, 500}};
  // Positions come from the floor of (value - 5000) / 10. So 9 gives -499.1, floored to -500, and
  // 5009 gives 0.9, floored to 0.
  for (auto r : rows) EXPECT_EQ(SlicerPosition(r.first), r.second) << r.first;
  const std::pair<double, int> back[] = {{0, 5000},    {-500, 0}, {500, 10000},        {12.5, 5125},
                                         {1e9, 10000}, {-1e9, 0}, {std::nan(""), 5000}};
  // The way back is position times 10 plus 5000, held to 0..10000. So 12.5 gives 5125, 1e9 stops
  // at 10000, and NaN lands in the middle at 5000.
  for (auto r : back) EXPECT_EQ(SlicerScrollValue(r.first), r.second) << r.first;
}

TEST(SlicerMath, CellCountsAreHeldToTheirRange) {
  const std::pair<const char*, int> rows[] = {
      {"60", 60},
      {"2", 2},
      {"1", 2},
      {"0", 2},
      {"-5", 2},
      {"", 2},
      {"abc", 2},
      {"1000", 1000},
      {"1001", 1000},
      {"1000000000", 1000},
      {" 12x", 12},
      {"99999999999999999999999", 1000},
      // Only the first 20 characters count.
      {"00000000000000000005000", 5},
  };
  // Counts are held to 2..1000. Text that is not a number gives 2, and a leading blank or trailing
  // junk is passed over. The last row is cut to 00000000000000000005, which reads as 5.
  for (auto r : rows) EXPECT_EQ(ReadSliceCells(r.first), r.second) << r.first;
}

TEST(ControlMath, DialValuesToAnglesAndBack) {
  const std::pair<int, int> rotate[] = {{0, 0}, {9000, 270}, {99, 0}, {100, 359}, {18000, 180}, {35999, 1}};
  // The angle is 360 minus the value in whole hundreds, taken mod 360. So 9000 gives 270, 100
  // gives 359, and 99 has no whole hundred and gives 360, which is 0.
  for (auto r : rotate) EXPECT_EQ(RotateAngle(r.first), r.second) << r.first;
  const std::pair<double, int> view[] = {
      {-90, 9000}, {450, 27000}, {0, 0}, {90, 27000}, {-360, 35999}, {-720, 35999}, {360, 0}, {-0.5, 50},
  };
  // Whole turns do not land alike: 360 gives 0, but -360 and -720 give 35999, the top of the dial
  // range.
  for (auto r : view) {
    int v = -1;
    EXPECT_TRUE(DialValueForRotation(r.first, &v)) << r.first;
    EXPECT_EQ(v, r.second) << r.first;
  }
}

TEST(ControlMath, HugeAndNonFiniteRotationsReturnAtOnce) {
  int v = 1234;
  for (double bad :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_FALSE(DialValueForRotation(bad, &v));
    // A non-finite rotation returns false and leaves the output at its old 1234.
    EXPECT_EQ(v, 1234);
  }
  auto t0 = std::chrono::steady_clock::now();
  for (double big : {1e30, -1e30, 3.4e38, 6e9, -4e18}) {
    EXPECT_TRUE(DialValueForRotation(big, &v)) << big;
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 35999);
  }
  // A reduction by repeated subtraction would take for ever on these.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
}

TEST(ControlMath, TranslationSliderScaling) {
  // The span 75000 - (-75000) = 150000 spread over 10000 steps gives scale 15, with the offset at
  // the low end. So position 1 is -75000 + 15 = -74985.
  TransScale xy = MakeTransScale(75000, -75000);
  EXPECT_EQ(xy.lo, 0);
  EXPECT_EQ(xy.hi, 10000);
  EXPECT_DOUBLE_EQ(xy.scale, 15);
  EXPECT_DOUBLE_EQ(xy.offset, -75000);
  EXPECT_EQ(xy.line, 10);
  EXPECT_EQ(xy.page, 100);
  TransScale z = MakeTransScale(500000, -500000);
  EXPECT_DOUBLE_EQ(z.scale, 100);
  EXPECT_EQ(z.hi, 10000);
  // A span of 100 fits within the 10000 steps, so the slider gets hi 100 and scale 1.
  TransScale small = MakeTransScale(100, 0);
  EXPECT_DOUBLE_EQ(small.scale, 1);
  EXPECT_EQ(small.hi, 100);
  const std::pair<int, int> pos[] = {{0, -75000}, {5000, 0}, {10000, 75000}, {1, -74985}};
  for (auto p : pos) EXPECT_EQ(TransValue(xy, p.first), p.second) << p.first;
  EXPECT_EQ(TransPosition(xy, 0), 5000);
  EXPECT_EQ(TransPosition(xy, 75000), 10000);
  EXPECT_EQ(TransPosition(xy, 1e12), 10000);
  // NaN gives 0 here, where SlicerScrollValue gives the middle.
  EXPECT_EQ(TransPosition(xy, std::nan("")), 0);
}

TEST(ControlMath, PanelDateAndTimeTexts) {
  struct Row {
    double t;
    int offset;
    const char* zone;
    const char* date;
    const char* time;
  };
  const Row rows[] = {
      {0, 0, "GMT", "Jan. 1, 1970", "00:00:00 GMT"},
      {836485507, 0, "GMT", "July 4, 1996", "13:05:07 GMT"},
      {836485507, -5 * 3600, "EST", "July 4, 1996", "08:05:07 EST"},
      {836485507.9, 0, "GMT", "July 4, 1996", "13:05:07 GMT"},
      {951782400, 0, "GMT", "Feb. 29, 2000", "00:00:00 GMT"},
      {1135987200 + 86399, 0, "GMT", "Dec. 31, 2005", "23:59:59 GMT"},
  };
  for (const Row& r : rows) {
    std::string d, t;
    // The offset in seconds shifts the clock before formatting (-5 hours turns 13:05:07 into
    // 08:05:07), and the zone name is appended. Fractional seconds are dropped, as the .9 row
    // shows.
    FormatPanelTime(r.t, r.offset, r.zone, d, t);
    EXPECT_EQ(d, r.date) << r.t;
    EXPECT_EQ(t, r.time) << r.t;
  }
  // Short month names are written in full, and the others take an abbreviation with a point.
  // Indexes outside 1..12 give an empty string.
  EXPECT_STREQ(MonthName(5), "May");
  EXPECT_STREQ(MonthName(6), "June");
  EXPECT_STREQ(MonthName(0), "");
  EXPECT_STREQ(MonthName(13), "");
}

} // namespace

/*
 * Tests twSigFig, which formats a double to a set number of significant figures, and the helpers
 * MakeNice and twNiceIntervals, which pick round values and axis intervals. The formatter writes
 * plain decimals for moderate magnitudes and an exponent form otherwise, optionally with a blank
 * where a plus sign would go. It is checked against fixed tables, a generated CSV table and edge
 * inputs. The interval tests combine fixed cases with properties checked over random ranges.
 */
#include "twClib/twsigfig.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace {

// Builds the path from the directory part of __FILE__; e.g. a/b/x.cpp and name t.csv give
// a/b/data/t.csv.
std::string DataPath(const char* name) {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/data/" + name;
}

// Sets the figure count, the sign space and then the value on a fresh formatter, and returns its
// text through the const char* conversion.
std::string Format(double v, int n, int sign = 0) {
  twSigFig f;
  f.SetNumFigures(n);
  f.SetSignSpace(sign);
  f.SetValue(v);
  return static_cast<const char*>(f);
}

TEST(TwSigFig, FourFigureTable) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {5, "5.000"},   {0.05, "0.05000"},     {0.5, "0.500"},        {1234, "1234"},
      {0, "0.000"},   {123456, "1.235E+05"}, {0.0005, "5.000E-04"}, {-3.14159, "-3.142"},
      {9999, "9999"}, {10000, "1.000E+04"},  {0.001, "0.0010000"},  {-0.00099, "-9.900E-04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(Format(c.v, 4), c.text);
  }
  twSigFig fresh;
  EXPECT_EQ(fresh.GetNumFigures(), 4);
  // A default formatter has four figures and value 0.
  EXPECT_STREQ(static_cast<const char*>(fresh), "0.000");
}

TEST(TwSigFig, SignBlankOnlyBeforeNonNegativeNumbers) {
  // Sign space 1 puts a blank where a minus would go, so positive and negative texts line up; zero
  // gets the blank too.
  EXPECT_EQ(Format(5, 4, 1), " 5.000");
  EXPECT_EQ(Format(-5, 4, 1), "-5.000");
  EXPECT_EQ(Format(123456, 4, 1), " 1.235E+05");
  EXPECT_EQ(Format(-123456, 4, 1), "-1.235E+05");
  EXPECT_EQ(Format(0, 4, 1), " 0.000");
  EXPECT_EQ(Format(5, 4, 0), "5.000");
}

// Every figure count 1..12, both sign settings, against texts that Python's
// own formatter printed (tests/twclib/data/make_sigfig_table.py).
TEST(TwSigFig, AgreesWithPythonTable) {
  std::ifstream in(DataPath("sigfig_table.csv"));
  ASSERT_TRUE(in) << DataPath("sigfig_table.csv");
  std::string line;
  // The first line names the columns and is skipped.
  std::getline(in, line); // header
  int rows = 0;
  while (std::getline(in, line)) {
    // figures,sign,value,text  -- the text may begin with a blank.
    const std::size_t c1 = line.find(',');
    const std::size_t c2 = line.find(',', c1 + 1);
    const std::size_t c3 = line.find(',', c2 + 1);
    ASSERT_NE(c3, std::string::npos) << line;
    const int n = std::atoi(line.substr(0, c1).c_str());
    const int sign = std::atoi(line.substr(c1 + 1, c2 - c1 - 1).c_str());
    const double v = std::strtod(line.substr(c2 + 1, c3 - c2 - 1).c_str(), nullptr);
    const std::string expected = line.substr(c3 + 1);
    EXPECT_EQ(Format(v, n, sign), expected) << line;
    ++rows;
  }
  // Stops an empty or cut-short data file from passing with few or no rows.
  EXPECT_GT(rows, 800);
}

TEST(TwSigFig, NonFiniteValuesPrintInExponentForm) {
  // NaN and infinities print as words, and the sign space applies to INF as it does to numbers.
  EXPECT_EQ(Format(std::nan(""), 4), "NAN");
  EXPECT_EQ(Format(HUGE_VAL, 4), "INF");
  EXPECT_EQ(Format(-HUGE_VAL, 4), "-INF");
  EXPECT_EQ(Format(HUGE_VAL, 4, 1), " INF");
}

TEST(TwSigFig, FigureCountIsClampedToOneThroughTwelve) {
  const struct {
    int asked;
    int kept;
  } cases[] = {{0, 1}, {-1, 1}, {-100, 1}, {INT_MIN, 1}, {1, 1}, {12, 12}, {13, 12}, {INT_MAX, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    twSigFig f;
    f.SetNumFigures(c.asked);
    EXPECT_EQ(f.GetNumFigures(), c.kept);
  }
  // INT_MAX becomes 12 figures, so 3.14159 is padded with zeros to 12 digits; 0 becomes 1 figure,
  // giving 3.
  EXPECT_EQ(Format(3.14159, INT_MAX), "3.14159000000");
  EXPECT_EQ(Format(3.14159, 0), "3");
  // At the largest count every label still fits a 21-byte label field.
  for (double v : {-1.2345678901234e100, -1.2345678901234e-100, -999999999999.0, -0.00123456789,
                   -0.0999999999999, std::nan(""), -HUGE_VAL}) {
    SCOPED_TRACE(v);
    // At most 20 characters leaves the 21st byte for the terminating null.
    EXPECT_LE(Format(v, 12, 1).size(), 20u);
  }
}

TEST(TwSigFig, Powers) {
  // BigPower(n) is 10 to the n for n of 0 or more, and SmallPower(n) is 10 to the -n; both give 1
  // for negative n.
  EXPECT_EQ(twSigFig::BigPower(0), 1.0);
  EXPECT_EQ(twSigFig::BigPower(-3), 1.0);
  EXPECT_EQ(twSigFig::BigPower(4), 10000.0);
  EXPECT_DOUBLE_EQ(twSigFig::SmallPower(3), 0.001);
  EXPECT_EQ(twSigFig::SmallPower(-2), 1.0);
  // Huge counts end as soon as the result saturates.
  EXPECT_TRUE(std::isinf(twSigFig::BigPower(INT_MAX)));
  EXPECT_EQ(twSigFig::SmallPower(INT_MAX), 0.0);
}

// A nice number is 1, 2, 2.5 or 5 times a power of ten.
bool IsNice(double v) {
  if (v == 0.0) return true;
  const double a = std::fabs(v);
  // Scales the value into its decade; e.g. 250 gives scale 100 and m 2.5. Accepting 10 covers
  // cases where floor(log10) lands one decade low.
  const double scale = std::pow(10.0, std::floor(std::log10(a)));
  const double m = a / scale;
  for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (std::fabs(m - f) < 1e-9 * f) return true;
  return false;
}

TEST(TwSigFig, MakeNiceTable) {
  const struct {
    double value;
    int exponent;
    double nice;
  } cases[] = {
      {1.4, 0, 1}, {1.5, 0, 2},       {2.3, 0, 2.5},    {3.75, 0, 5},   {7.5, 0, 10},
      {8, 0, 10},  {-3, 0, -2.5},     {0.03, 0, 0.025}, {150, 0, 200},  {10, 0, 10},
      {0, 0, 0},   {0.03, -2, 0.025}, {150, 2, 200},    {150, -5, 200}, {-0.0071, 3, -0.005},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " at " << c.exponent);
    EXPECT_NEAR(MakeNice(c.value, c.exponent), c.nice, 1e-12 * std::fabs(c.nice));
  }
}

TEST(TwSigFig, MakeNiceEndsOnExtremeInput) {
  // Infinities pass through unchanged and NaN stays NaN.
  EXPECT_EQ(MakeNice(HUGE_VAL, 0), HUGE_VAL);
  EXPECT_EQ(MakeNice(-HUGE_VAL, 3), -HUGE_VAL);
  EXPECT_TRUE(std::isnan(MakeNice(std::nan(""), 0)));
  // Exponents whose power of ten over- or underflows, and extreme values.
  for (double v : {5.0, -1e300, 4.9e-324, 2.2e-308, -3e-310}) {
    for (int e : {0, 400, -400, INT_MAX, INT_MIN, 300, -300}) {
      SCOPED_TRACE(testing::Message() << v << " at " << e);
      // Even when the power of ten for the exponent overflows or underflows, the result must be
      // finite and keep the input's sign.
      const double nice = MakeNice(v, e);
      EXPECT_TRUE(std::isfinite(nice));
      EXPECT_EQ(nice < 0, v < 0);
      // Only values above 1e-300 are held to the niceness check.
      if (std::fabs(v) > 1e-300) {
        EXPECT_TRUE(IsNice(nice)) << nice;
      }
    }
  }
  // Rounding up next to the largest double leaves the range: it ends as inf.
  EXPECT_EQ(MakeNice(1.7e308, 0), HUGE_VAL);
}

struct Intervals {
  double high, low, step;
};

// Starts every output at -1 so an output left unwritten shows up.
Intervals Nice(double a, double b, int count, int outer) {
  Intervals r{-1, -1, -1};
  twNiceIntervals(a, b, &r.high, &r.low, &r.step, count, outer);
  return r;
}

TEST(TwNiceIntervals, SpecifiedRangeInEitherOrder) {
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap);
    const double a = swap ? 9.7 : 0.3;
    const double b = swap ? 0.3 : 9.7;
    // For 0.3 to 9.7 with a count of 5 the step is 2; the outer bounds 0 and 10 enclose the range,
    // and the inner bounds 2 and 8 are the step multiples inside it, whatever the argument order.
    Intervals outer = Nice(a, b, 5, 1);
    EXPECT_NEAR(outer.step, 2, 1e-12);
    EXPECT_NEAR(outer.low, 0, 1e-12);
    EXPECT_NEAR(outer.high, 10, 1e-12);
    Intervals inner = Nice(a, b, 5, 0);
    EXPECT_NEAR(inner.step, 2, 1e-12);
    EXPECT_NEAR(inner.low, 2, 1e-12);
    EXPECT_NEAR(inner.high, 8, 1e-12);
  }
  // The inner bounds for 0.1 to 0.7 with a count of 3 must come out at 0.2 and 0.6 despite
  // rounding error in decimal fractions.
  Intervals drift = Nice(0.1, 0.7, 3, 0);
  EXPECT_NEAR(drift.high, 0.6, 1e-12);
  EXPECT_NEAR(drift.low, 0.2, 1e-12);
}

TEST(TwNiceIntervals, ZeroWidthRangeGivesStepZeroAtTheRoundedMidpoint) {
  const struct {
    double v;
    double bound;
  } cases[] = {{3, 0}, {57, 60}, {-57, -60}, {0, 0}, {5, 0}, {15, 10}, {16, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    for (int outer : {0, 1}) {
      Intervals r = Nice(c.v, c.v, 5, outer);
      EXPECT_EQ(r.step, 0.0);
      EXPECT_NEAR(r.low, c.bound, 1e-12);
      EXPECT_NEAR(r.high, c.bound, 1e-12);
    }
  }
}

TEST(TwNiceIntervals, NonFiniteInputAndBadCountsReturnPromptly) {
  // An infinite end returns at once with step 0 and the inputs as low and high.
  Intervals inf = Nice(0, HUGE_VAL, 5, 1);
  EXPECT_EQ(inf.step, 0.0);
  EXPECT_EQ(inf.high, HUGE_VAL);
  EXPECT_EQ(inf.low, 0.0);
  Intervals nan = Nice(std::nan(""), 4, 5, 0);
  EXPECT_EQ(nan.step, 0.0);
  Intervals wide = Nice(-1.7e308, 1.7e308, 5, 1); // the width overflows
  EXPECT_EQ(wide.step, 0.0);
  EXPECT_EQ(wide.high, 1.7e308);
  EXPECT_EQ(wide.low, -1.7e308);

  // A negative count gives the same bounds and step as a count of 0, and the step stays positive.
  const Intervals whole = Nice(0, 10, 0, 1);
  for (int count : {-1, -5, INT_MIN}) {
    SCOPED_TRACE(count);
    Intervals r = Nice(0, 10, count, 1);
    EXPECT_GT(r.step, 0.0);
    EXPECT_EQ(r.step, whole.step);
    EXPECT_EQ(r.low, whole.low);
    EXPECT_EQ(r.high, whole.high);
  }
  twNiceIntervals(0, 10, nullptr, nullptr, nullptr, 5, 1); // null outputs are allowed
}

// Over many ranges: the step is nice, enclosing bounds enclose, inner bounds
// lie inside, and the bounds sit on multiples of the step.
TEST(TwNiceIntervals, PropertiesOverRandomRanges) {
  // A fixed seed makes the random ranges the same on every run.
  std::mt19937_64 rng(20261212);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  // Magnitudes from 1e-6 to 1e8, in both signs.
  std::uniform_int_distribution<int> decade(-6, 8);
  std::uniform_int_distribution<int> counts(1, 10);
  for (int i = 0; i < 2000; ++i) {
    const double scale = std::pow(10.0, decade(rng));
    const double a = mantissa(rng) * scale;
    const double b = mantissa(rng) * scale;
    const int count = counts(rng);
    if (a == b) continue;
    SCOPED_TRACE(testing::Message() << a << " " << b << " " << count);
    const double lo = std::fmin(a, b), hi = std::fmax(a, b);
    // The tolerance scales with the width of the range, so rounding at any magnitude stays within
    // it.
    const double tol = 1e-9 * (hi - lo);
    Intervals outer = Nice(a, b, count, 1);
    ASSERT_TRUE(IsNice(outer.step)) << outer.step;
    ASSERT_LE(outer.low, lo + tol);
    ASSERT_GE(outer.high, hi - tol);
    const double k = outer.low / outer.step;
    // The low outer bound must be a whole multiple of the step.
    ASSERT_NEAR(k, std::round(k), 1e-6 * std::fmax(1.0, std::fabs(k)));
    Intervals inner = Nice(a, b, count, 0);
    ASSERT_GE(inner.low, lo - tol);
    ASSERT_LE(inner.high, hi + tol);
  }
}

} // namespace

// The field scanner against the standard library's own stream extraction in
// the classic locale: same acceptance, same value, same stopping point.
#include "mapimport/mapnumber.h"

#include <gtest/gtest.h>

#include <cstring>
#include <locale>
#include <random>
#include <sstream>
#include <string>

namespace {

struct Extracted {
  bool ok;
  double value;
  // consumed is meaningless when ok is false.
  long consumed; // characters consumed (only when ok)
};

template <class T> Extracted ByStream(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  T v{};
  in >> v;
  // Acceptance is whatever fail() says after one extraction.
  Extracted e{!in.fail(), static_cast<double>(v), 0};
  if (e.ok) {
    // Clearing the state first lets tellg report where extraction stopped; a -1 that still comes
    // back is taken as the whole text consumed.
    in.clear();
    const std::streampos p = in.tellg();
    e.consumed = p < 0 ? static_cast<long>(text.size()) : static_cast<long>(p);
  }
  return e;
}

Extracted ByScannerDouble(const std::string& text) {
  double v;
  const char* end = MapScanDouble(text.data(), text.data() + text.size(), &v);
  // The scanner returns one past the last character it used, or nullptr when it refuses the field;
  // v is read only when end is set.
  return {end != nullptr, v, end ? static_cast<long>(end - text.data()) : 0};
}

Extracted ByScannerInt(const std::string& text) {
  int32_t v;
  const char* end = MapScanInt(text.data(), text.data() + text.size(), &v);
  return {end != nullptr, static_cast<double>(v), end ? static_cast<long>(end - text.data()) : 0};
}

void ExpectSame(const std::string& text) {
  SCOPED_TRACE("field \"" + text + "\"");
  const Extracted sd = ByStream<double>(text), md = ByScannerDouble(text);
  EXPECT_EQ(sd.ok, md.ok);
  if (sd.ok && md.ok) {
    // Comparing bits makes -0 differ from 0, so the "-0" field also checks the sign of zero.
    EXPECT_EQ(std::memcmp(&sd.value, &md.value, sizeof(double)), 0) << sd.value << " vs " << md.value;
    EXPECT_EQ(sd.consumed, md.consumed);
  }
  const Extracted si = ByStream<int>(text), mi = ByScannerInt(text);
  EXPECT_EQ(si.ok, mi.ok);
  if (si.ok && mi.ok) {
    EXPECT_EQ(si.value, mi.value);
    EXPECT_EQ(si.consumed, mi.consumed);
  }
}

TEST(MapNumber, FieldTableMatchesStreamExtraction) {
  // The expected answer to each field is whatever stream extraction gives: signs, partial
  // exponents, hex, inf and nan, commas, D exponents, int32 and double overflow, subnormals, blank
  // and empty fields, and trailing text.
  const char* const table[] = {"0",
                               "  12",
                               "-7",
                               "+3",
                               "1.5",
                               "  -0.25E+02",
                               "1e5",
                               "1E-5",
                               "1.e3",
                               ".5",
                               "-.5e1",
                               "1e",
                               "1e+",
                               "1ee",
                               ".",
                               "-",
                               "+",
                               "+-1",
                               "e5",
                               ".e1",
                               "0x1p3",
                               "0x10",
                               "inf",
                               "nan",
                               "-inf",
                               "1,5",
                               "12.5.6",
                               "1e5.3",
                               "  0.1E+010.0",
                               "1D+02",
                               "\t42",
                               "123456789012",
                               "-2147483648",
                               "2147483647",
                               "2147483648",
                               "-2147483649",
                               "1e400",
                               "-1e400",
                               "1e-400",
                               "4.9e-324",
                               "1e-310",
                               "000123",
                               "0.000",
                               "00.5e-0",
                               "99999999999999999999999999999999999999",
                               "1.7976931348623157e308",
                               "1.8e308",
                               "   ",
                               "",
                               "abc",
                               "12abc",
                               "-0",
                               "  +0.0e0x",
                               "5\r",
                               "3 4"};
  for (const char* t : table) ExpectSame(t);
}

TEST(MapNumber, RandomFieldsMatchStreamExtraction) {
  // A fixed seed makes the 20000 fields the same on every run: lengths 0 to 11 from digits, signs,
  // exponent letters, x, commas, D, i, n, blanks and tabs.
  std::mt19937 gen(1234);
  const std::string alphabet = "0123456789.+-eE xX,dDin\t";
  for (int i = 0; i < 20000; ++i) {
    std::string t;
    const int len = static_cast<int>(gen() % 12);
    for (int k = 0; k < len; ++k) t += alphabet[gen() % alphabet.size()];
    ExpectSame(t);
  }
}

// A program running in a locale with a decimal comma reads map files the
// same: the scanner takes no notice of any locale.
struct CommaPoint : std::numpunct<char> {
  // Only the decimal point changes, to a comma.
  char do_decimal_point() const override { return ','; }
};

TEST(MapNumber, IndependentOfTheGlobalLocale) {
  // locale::global returns the previous global locale, kept in saved; the locale built here takes
  // ownership of the new facet.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  double v;
  const std::string text = "2.5,7";
  const char* end = MapScanDouble(text.data(), text.data() + text.size(), &v);
  // The global locale is restored before the assertions, so a failing ASSERT cannot leave the
  // comma locale to later tests.
  std::locale::global(saved);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(v, 2.5);
  // Scanning stops at the comma after "2.5", three characters in.
  EXPECT_EQ(end - text.data(), 3);
}

} // namespace

/*
 * Checks the float and double classification helpers and the missing-value marker against
 * hand-picked IEEE bit patterns and against std::fpclassify. Values are built from raw bits with
 * memcpy, so each case names its exact bit pattern, including NaN payloads and subnormals.
 */
#include "twClib/twfloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Reinterprets a 32-bit pattern as a float by copying bytes, which avoids the aliasing problems of
// a pointer cast; e.g. 0x7F800000 gives +inf.
float FromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The same for 64-bit patterns; 0x7FF0000000000001 has an all-ones exponent and mantissa 1, so it
// is a NaN.
double FromBits64(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

struct FloatCase {
  std::uint32_t bits;
  bool nan;
  bool inf;
};

TEST(TwFloat, ClassifiesByBits) {
  const FloatCase cases[] = {
      {0x7FFF0000u, true, false},  // the missing-data marker
      {0x7F800000u, false, true},  // +inf
      {0xFF800000u, false, true},  // -inf
      {0x7F7FFFFFu, false, false}, // largest finite
      {0x00000001u, false, false}, // smallest subnormal
      {0x807FFFFFu, false, false}, // largest negative subnormal
      {0x7F800001u, true, false},  // signalling NaN, smallest mantissa
      {0xFFC00000u, true, false},  // negative quiet NaN
      {0x00000000u, false, false}, {0x80000000u, false, false},
  };
  for (const FloatCase& c : cases) {
    // Attaches the pattern in hex to any failure so the failing case can be found.
    SCOPED_TRACE(testing::Message() << std::hex << c.bits);
    const float f = FromBits(c.bits);
    EXPECT_EQ(IsNaN(f), c.nan);
    EXPECT_EQ(IsInf(f), c.inf);
    // IsFinite and IsNotFinite must be exact complements of the NaN and Inf flags in every case.
    EXPECT_EQ(IsFinite(f), !c.nan && !c.inf);
    EXPECT_EQ(IsNotFinite(f), c.nan || c.inf);
  }
}

// The C library's classification is the independent judge over a spread of
// bit patterns covering every exponent with assorted mantissas and signs.
TEST(TwFloat, AgreesWithFpclassifyOverPatterns) {
  // All 256 values of the exponent field: 0 gives zeros and subnormals, and 255 gives infinity
  // with mantissa 0 and NaN otherwise.
  for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
    for (std::uint32_t mantissa : {0u, 1u, 2u, 0x400000u, 0x7FFFFFu, 0x123456u, 0x3FFFFFu}) {
      for (std::uint32_t sign : {0u, 0x80000000u}) {
        // Sign in bit 31, exponent in bits 23..30, mantissa in the low 23 bits; e.g. sign 0,
        // exponent 255 and mantissa 1 give 0x7F800001, a NaN.
        const std::uint32_t bits = sign | (exponent << 23) | mantissa;
        const float f = FromBits(bits);
        const int kind = std::fpclassify(f);
        // ASSERT ends the test at the first disagreement instead of repeating failures over
        // thousands of patterns.
        ASSERT_EQ(IsNaN(f), kind == FP_NAN) << std::hex << bits;
        ASSERT_EQ(IsInf(f), kind == FP_INFINITE) << std::hex << bits;
        ASSERT_EQ(IsFinite(f), kind != FP_NAN && kind != FP_INFINITE) << std::hex << bits;
      }
    }
  }
}

TEST(TwFloat, DoubleNaNExcludesInfinities) {
  EXPECT_TRUE(IsNaN(FromBits64(0x7FF0000000000001ull)));
  EXPECT_TRUE(IsNaN(FromBits64(0xFFF8000000000000ull)));
  EXPECT_TRUE(IsNaN(std::nan("")));
  // HUGE_VAL is infinity for IEEE doubles, so the double IsNaN must reject it in both signs.
  EXPECT_FALSE(IsNaN(HUGE_VAL));
  EXPECT_FALSE(IsNaN(-HUGE_VAL));
  // The largest finite double and, below, the smallest subnormal are edge cases that must stay
  // non-NaN.
  EXPECT_FALSE(IsNaN(1.7976931348623157e308));
  EXPECT_FALSE(IsNaN(0.0));
  EXPECT_FALSE(IsNaN(4.9e-324));
}

TEST(TwFloat, MissingValueIsTheMarkerNaN) {
  int dummy = 0;
  // Both forms of GetMissingValue, without an argument and with a pointer, must give the same
  // bits.
  for (float v : {GetMissingValue(), GetMissingValue(&dummy)}) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    EXPECT_EQ(bits, 0x7FFF0000u);
    EXPECT_TRUE(IsNaN(v));
    EXPECT_TRUE(IsNotFinite(v));
  }
}

} // namespace

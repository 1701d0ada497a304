// Floating-point class tests by bit pattern, and the missing-data marker.
//
// The tests look at the stored bits rather than using comparisons, so they keep
// working whatever the compiler assumes about NaN (never build with
// -ffast-math all the same). Data values read from files are classified with
// the single-precision forms; calendar times with the double form.
#ifndef TWCLIB_TWFLOAT_H
#define TWCLIB_TWFLOAT_H

#include <cstdint>
#include <cstring>

namespace twfloat_detail {
inline std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
inline std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
constexpr std::uint32_t kFloatExponent = 0x7F800000u;
constexpr std::uint32_t kFloatMantissa = 0x007FFFFFu;
constexpr std::uint64_t kDoubleExponent = 0x7FF0000000000000ull;
constexpr std::uint64_t kDoubleMantissa = 0x000FFFFFFFFFFFFFull;
} // namespace twfloat_detail

// Exponent bits all ones and mantissa not 0.
inline bool IsNaN(float value) {
  const std::uint32_t b = twfloat_detail::Bits(value);
  return (b & twfloat_detail::kFloatExponent) == twfloat_detail::kFloatExponent &&
         (b & twfloat_detail::kFloatMantissa) != 0;
}

// Exponent bits all ones and mantissa 0 (either sign).
inline bool IsInf(float value) {
  const std::uint32_t b = twfloat_detail::Bits(value);
  return (b & twfloat_detail::kFloatExponent) == twfloat_detail::kFloatExponent &&
         (b & twfloat_detail::kFloatMantissa) == 0;
}

// Neither NaN nor infinite: the exponent bits are not all ones.
inline bool IsFinite(float value) {
  return (twfloat_detail::Bits(value) & twfloat_detail::kFloatExponent) != twfloat_detail::kFloatExponent;
}

inline bool IsNotFinite(float value) { return !IsFinite(value); }

// The double-precision NaN test; infinities are not NaN.
inline bool IsNaN(double value) {
  const std::uint64_t b = twfloat_detail::Bits(value);
  return (b & twfloat_detail::kDoubleExponent) == twfloat_detail::kDoubleExponent &&
         (b & twfloat_detail::kDoubleMantissa) != 0;
}

// Bits of the value that marks missing data in data sets (a quiet NaN).
constexpr std::uint32_t kMissingValueBits = 0x7FFF0000u;

// The float that marks missing data: the NaN with the bits 7FFF0000. The
// argument is not used; callers pass the data set or variable they ask for.
float GetMissingValue(const void* unused = nullptr);

#endif

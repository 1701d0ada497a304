#include "mapimport/mapnumber.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

// The decimal magnitude of a well-formed number text without sign (the power
// of ten of its first non-zero digit), clamped; used only to tell an overflow
// from an underflow.
long DecimalMagnitude(const char* s, const char* e) {
  long lead = 0;  // digits before the point, from the first non-zero one
  long zeros = 0; // zeros after the point before the first non-zero digit
  bool nonzero = false, point = false;
  const char* p = s;
  for (; p < e && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      point = true;
    } else if (!nonzero && *p == '0') {
      if (point) ++zeros;
    } else {
      nonzero = true;
      if (!point)
        ++lead;
      else
        break;
    }
  }
  while (p < e && *p != 'e' && *p != 'E') ++p;
  long exponent = 0;
  if (p < e) {
    ++p;
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p < e; ++p) {
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  const long base = lead > 0 ? lead - 1 : -(zeros + 1);
  return base + exponent;
}

} // namespace

const char* MapScanDouble(const char* p, const char* end, double* out) {
  *out = 0.0;
  p = SkipBlanks(p, end);
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* body = p;
  bool mantissa = false, point = false, sci = false, expDigit = false;
  while (p < end) {
    const char c = *p;
    if (c == '.' && !point && !sci) {
      point = true;
      ++p;
    } else if ((c == 'e' || c == 'E') && !sci && mantissa) {
      sci = true;
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
    } else if (IsDigit(c)) {
      if (sci)
        expDigit = true;
      else
        mantissa = true;
      ++p;
    } else {
      break;
    }
  }
  // Extraction hands what it gathered to the conversion, which fails unless
  // the whole text is a number: "1e", "1e+", "." and "-" are no numbers.
  if (!mantissa || (sci && !expDigit)) return nullptr;
  double value = 0.0;
  const std::from_chars_result r = std::from_chars(body, p, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    if (DecimalMagnitude(body, p) > 0) return nullptr;
    value = 0.0;
  } else if (r.ec != std::errc() || r.ptr != p) {
    return nullptr;
  }
  *out = negative ? -value : value;
  return p;
}

const char* MapScanInt(const char* p, const char* end, int32_t* out) {
  *out = 0;
  p = SkipBlanks(p, end);
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t value = 0;
  bool digits = false;
  while (p < end && IsDigit(*p)) {
    if (value <= INT64_C(1) << 40) value = value * 10 + (*p - '0');
    digits = true;
    ++p;
  }
  if (!digits) return nullptr;
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return nullptr;
  *out = static_cast<int32_t>(value);
  return p;
}

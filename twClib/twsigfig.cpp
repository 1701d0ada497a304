#include "twClib/twsigfig.h"

#include <cmath>
#include <cstdio>

namespace {

// Bounds of the label searches; generous for any sane range, and they keep a
// pathological range (a huge count, a subnormal step) from spinning.
constexpr int kMaxBoundSteps = 10000;
constexpr int kMaxPullSteps = 10;
// More than enough decades to cross the whole double range, subnormals included.
constexpr int kMaxDecadeSteps = 700;

// A starting scale for MakeNice that the value can be divided by: the
// caller's power of ten unless that over- or underflows against the value.
double StartScale(double value, int exponent, double* m) {
  double scale = std::pow(10.0, exponent);
  *m = value / scale;
  if (scale > 0.0 && std::isfinite(scale) && *m != 0.0 && std::isfinite(*m)) return scale;
  double e = std::floor(std::log10(std::fabs(value)));
  if (e > 307.0) e = 307.0;
  if (e < -307.0) e = -307.0;
  scale = std::pow(10.0, e);
  *m = value / scale;
  return scale;
}

} // namespace

twSigFig::twSigFig() = default;

twSigFig::~twSigFig() = default;

void twSigFig::SetNumFigures(int n) {
  if (n < kMinFigures) n = kMinFigures;
  if (n > kMaxFigures) n = kMaxFigures;
  numFigures_ = n;
}

twSigFig::operator const char*() {
  const int n = numFigures_;
  const double v = value_;
  const double magnitude = std::fabs(v);
  if (!std::isfinite(v) || magnitude >= BigPower(n) || (v != 0.0 && magnitude < 0.001)) {
    std::snprintf(text_, sizeof text_, signSpace_ ? "% .*E" : "%.*E", n - 1, v);
    return text_;
  }
  int decimals = n - 1;
  if (v != 0.0) {
    const int t = static_cast<int>(std::trunc(std::log10(magnitude))) + 1;
    const int u = magnitude < 0.1 ? 1 : 0;
    decimals = n - t + u;
    // Just below 10^n the logarithm can round up to n; a negative precision
    // would mean printf's default of six decimals.
    if (decimals < 0) decimals = 0;
  }
  std::snprintf(text_, sizeof text_, signSpace_ ? "% .*f" : "%.*f", decimals, v);
  return text_;
}

double twSigFig::BigPower(int n) {
  double result = 1.0;
  for (int i = 0; i < n && std::isfinite(result); ++i) result *= 10.0;
  return result;
}

double twSigFig::SmallPower(int n) {
  double result = 1.0;
  for (int i = 0; i < n && result != 0.0; ++i) result /= 10.0;
  return result;
}

double MakeNice(double value, int exponent) {
  if (value == 0.0 || !std::isfinite(value)) return value;
  double m = 0.0;
  double scale = StartScale(value, exponent, &m);
  for (int i = 0; i < kMaxDecadeSteps && (m > 10.0 || m < -10.0); ++i) {
    scale *= 10.0;
    m *= 0.1;
  }
  for (int i = 0; i < kMaxDecadeSteps && m > -1.0 && m < 1.0; ++i) {
    scale *= 0.1;
    m *= 10.0;
  }
  // Nice factors by the mantissa's magnitude, 1 <= |m| <= 10.
  static const struct {
    double below;
    double factor;
  } kFactors[] = {{1.5, 1.0}, {2.25, 2.0}, {3.75, 2.5}, {7.5, 5.0}};
  const double a = std::fabs(m);
  double f = 10.0;
  for (const auto& row : kFactors) {
    if (a < row.below) {
      f = row.factor;
      break;
    }
  }
  return value < 0.0 ? -(f * scale) : f * scale;
}

void twNiceIntervals(double a, double b, double* high, double* low, double* step, int count, int outer) {
  const double hi = a > b ? a : b;
  const double lo = a > b ? b : a;
  const double range = hi - lo;
  double h = hi;
  double l = lo;
  double s = 0.0;
  // Scale values come from data maxima and minima, which may be infinite or
  // missing (NaN): such a range has no labels.
  if (std::isfinite(a) && std::isfinite(b) && std::isfinite(range)) {
    const double raw = count > 0 ? range / count : range;
    const double e = raw != 0.0 ? std::floor(std::log10(std::fabs(raw))) : 0.0;
    const double unit = std::pow(10.0, e + 1.0);
    s = MakeNice(raw, static_cast<int>(e));
    const double mid = 0.5 * hi + 0.5 * lo;
    double start = std::ceil(mid / unit - 0.5) * unit;
    if (!std::isfinite(start)) start = mid;

    l = start;
    for (int i = 0; i < kMaxBoundSteps && l > lo; ++i) l -= s;
    h = start;
    for (int i = 0; i < kMaxBoundSteps && h < hi; ++i) h += s;
    if (!outer) {
      for (int i = 0; i < kMaxPullSteps && l < lo; ++i) l += s;
      for (int i = 0; i < kMaxPullSteps && h > hi; ++i) h -= s;
    }
  }
  if (high) *high = h;
  if (low) *low = l;
  if (step) *step = s;
}

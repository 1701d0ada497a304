/*
 * Converts between the panels' integer scroll and dial values and slicer positions, slice cell
 * counts, rotation angles and translation ranges, and formats seconds as date and time strings.
 */
#include "riri3z/panels/panelmath.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// The scroll runs 0..10000 in tenths: 0 gives -500, 5000 gives 0, 10000 gives 500.
int32_t SlicerPosition(int scrollValue) { return -(500 - scrollValue / 10); }

// The inverse, clamped to 0..10000: position 250 gives 7500; a non-finite position gives the
// middle.
int SlicerScrollValue(double position) {
  if (!std::isfinite(position)) return 5000;
  double v = position * 10 + 5000;
  if (v < 0) v = 0;
  if (v > 10000) v = 10000;
  return static_cast<int>(v);
}

int32_t ReadSliceCells(const std::string& text) {
  std::string head = text.substr(0, 20);
  long n = std::strtol(head.c_str(), nullptr, 10);
  if (n < kMinSliceCells) return kMinSliceCells;
  if (n > kMaxSliceCells) return kMaxSliceCells;
  return static_cast<int32_t>(n);
}

int32_t RotateAngle(int dialValue) {
  // The dial counts hundredths of a degree the other way round: 9000 gives 270 and 150 gives 359.
  int angle = -(dialValue / 100);
  while (angle < 0) angle += 360;
  return angle % 360;
}

bool DialValueForRotation(double rotation, int* dialValue) {
  if (!std::isfinite(rotation)) return false;
  // The fold of "subtract 360 while above 360, add 360 while below 0", in
  // one step whatever the size of the value.
  double a = -rotation;
  if (a > 360) {
    a = std::fmod(a, 360.0);
    if (a == 0) a = 360;
  } else if (a < 0) {
    a = std::fmod(a, 360.0);
    if (a < 0) a += 360;
  }
  // Rotation 90 folds to 270 and gives 27000, which RotateAngle maps back to 90; a negative whole
  // multiple of 360 folds to 360 and is clamped to 35999.
  long v = static_cast<long>(a * 100);
  if (v < 0) v = 0;
  if (v > 35999) v = 35999;
  *dialValue = static_cast<int>(v);
  return true;
}

TransScale MakeTransScale(double max, double min) {
  TransScale s;
  s.offset = min < 0 ? min : 0;
  double hi = max - s.offset, lo = min - s.offset;
  s.scale = 1;
  if (hi > 10000) {
    s.scale = hi / 10000;
    hi /= s.scale;
    lo /= s.scale;
  }
  s.lo = static_cast<int>(lo);
  s.hi = static_cast<int>(hi);
  s.line = (s.hi - s.lo) / 1000;
  s.page = s.line * 10;
  return s;
}

int TransPosition(const TransScale& s, double value) {
  double p = (value - s.offset) / s.scale;
  if (!std::isfinite(p)) return s.lo;
  if (p < s.lo) p = s.lo;
  if (p > s.hi) p = s.hi;
  return static_cast<int>(p);
}

int32_t TransValue(const TransScale& s, int position) {
  return static_cast<int32_t>(position * s.scale + s.offset);
}

const char* MonthName(int month) {
  static const char* const kMonths[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May",  "June",
                                        "July", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
  return month >= 1 && month <= 12 ? kMonths[month - 1] : "";
}

void FormatPanelTime(double seconds, int zoneOffset, const std::string& zoneName, std::string& date,
                     std::string& time) {
  // The zone shift is added by hand and gmtime_r breaks the result down as UTC; a non-finite time
  // becomes 0.
  double t = std::isfinite(seconds) ? std::floor(seconds) + zoneOffset : 0;
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (!gmtime_r(&tt, &tm)) tm = std::tm{};
  char b[96];
  std::snprintf(b, sizeof b, "%s %d, %d", MonthName(tm.tm_mon + 1), tm.tm_mday, tm.tm_year + 1900);
  date = b;
  std::snprintf(b, sizeof b, "%2.2d:%2.2d:%2.2d %s", tm.tm_hour, tm.tm_min, tm.tm_sec, zoneName.c_str());
  time = b;
}

#include "twClib/twctime.h"

#include "twClib/twfloat.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr long long kDaySeconds = 86400;
constexpr long long kYearDays = 365;

// Seconds of a field beyond this can never be part of a valid time; they are
// refused before any conversion to an integer.
constexpr double kMaxFieldSeconds = 1.0e18;

const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
const int kDaysBefore[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

long long LeapCount(long long y) { return y / 4 + y / 400 - y / 100; }

bool Leap(long long y) { return y != 0 && y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

const long long kLeaps1970 = LeapCount(1970);

// Days from 1970-01-01 to the first day of year y. The year 0 has 365 days, so
// the leap years before y are counted separately on each side of it.
long long YearStartDays(long long y) {
  return (y - 1970) * kYearDays + LeapCount(y) - kLeaps1970 - ((y > 0 && Leap(y)) ? 1 : 0);
}

long long FloorDiv(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The year holding the given day number (days since 1970-01-01) and the day
// of that year, 0-based. The mean Gregorian year puts the estimate within a
// year or two of the answer; the two loops settle it exactly.
long long YearOfDay(long long dayNumber, long long* dayOfYear) {
  const double years = std::floor(static_cast<double>(dayNumber) / 365.2425);
  long long year = 1970 + static_cast<long long>(years);
  while (YearStartDays(year) > dayNumber) --year;
  while (YearStartDays(year + 1) <= dayNumber) ++year;
  *dayOfYear = dayNumber - YearStartDays(year);
  return year;
}

// Month (1..12) and day of month (1..) of a 0-based day of the year.
void MonthOfDay(long long year, long long dayOfYear, long long* month, long long* day) {
  const int* lengths = kMonthDays[Leap(year) ? 1 : 0];
  int m = 0;
  while (m < 11 && dayOfYear >= lengths[m]) {
    dayOfYear -= lengths[m];
    ++m;
  }
  *month = m + 1;
  *day = dayOfYear + 1;
}

bool SameFields(const tm_struct& given, const tm_struct& back, double seconds) {
  if (given.year != back.year || given.month != back.month || given.day != back.day ||
      given.hour != back.hour)
    return false;
  if (given.year <= twCTime::kLastMinuteYear && given.minute != back.minute) return false;
  if (given.year > twCTime::kLastSecondYear) return true;
  // The time cannot hold the seconds more finely than its own resolution, so
  // a fraction such as 0.1 comes back as the nearest double of the sum.
  const double magnitude = std::fabs(seconds);
  const double resolution = std::nextafter(magnitude, HUGE_VAL) - magnitude;
  return std::fabs(given.second - back.second) <= 2.0 * resolution;
}

} // namespace

bool operator!=(const tm_struct& a, const tm_struct& b) {
  return a.month != b.month || a.day != b.day || a.year != b.year || a.hour != b.hour ||
         a.minute != b.minute || a.second != b.second;
}

twCTime::twCTime(int zoneOffset) : zoneOffset_(zoneOffset) {}

void twCTime::SetTimeGMT(double seconds) {
  // An invalid time becomes the invalid-field result, 0 seconds, so that the
  // time and the fields keep describing the same instant.
  time_ = IsValid(seconds) ? seconds : 0.0;
  ConvertFromSeconds(&time_, &fields_);
}

void twCTime::SetTimeTZO(int year, int month, int day, int hour, int minute, double second) {
  fields_.year = year;
  fields_.month = month;
  fields_.day = day;
  fields_.hour = hour;
  fields_.minute = minute;
  fields_.second = second - zoneOffset_;
  Normalize(&fields_);
  ConvertToSeconds(&fields_, &time_);
}

void twCTime::SetTimeZone(int offset) { zoneOffset_ = offset; }

void twCTime::GetTime(int* year, int* month, int* day, int* hour, int* minute, double* second) const {
  tm_struct local = fields_;
  if (zoneOffset_ != 0) {
    local.second += zoneOffset_;
    Normalize(&local);
  }
  if (year) *year = local.year;
  if (month) *month = local.month;
  if (day) *day = local.day;
  if (hour) *hour = local.hour;
  if (minute) *minute = local.minute;
  if (second) *second = local.second;
}

int twCTime::GetYear() const {
  int v = 0;
  GetTime(&v, nullptr, nullptr, nullptr, nullptr, nullptr);
  return v;
}

int twCTime::GetMonth() const {
  int v = 0;
  GetTime(nullptr, &v, nullptr, nullptr, nullptr, nullptr);
  return v;
}

int twCTime::GetDay() const {
  int v = 0;
  GetTime(nullptr, nullptr, &v, nullptr, nullptr, nullptr);
  return v;
}

int twCTime::GetHour() const {
  int v = 0;
  GetTime(nullptr, nullptr, nullptr, &v, nullptr, nullptr);
  return v;
}

int twCTime::GetMin() const {
  int v = 0;
  GetTime(nullptr, nullptr, nullptr, nullptr, &v, nullptr);
  return v;
}

double twCTime::GetSec() const {
  double v = 0.0;
  GetTime(nullptr, nullptr, nullptr, nullptr, nullptr, &v);
  return v;
}

int twCTime::GetMachineTimeZoneOffset() {
  tzset();
  return -static_cast<int>(timezone);
}

double twCTime::GetMachineTime() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now).count();
}

int twCTime::GetDayLightOffset(const struct tm* /*brokenDown*/) { return 0; }

int twCTime::GetDayLightOffsetAtTime() const {
  struct tm broken = {};
  broken.tm_sec = static_cast<int>(fields_.second);
  broken.tm_min = fields_.minute;
  broken.tm_hour = fields_.hour;
  broken.tm_mday = fields_.day;
  broken.tm_mon = fields_.month - 1;
  // The year as the runtime counts it, kept inside an int.
  const long long year = static_cast<long long>(fields_.year) - 1900;
  broken.tm_year = year < -2147483647LL ? -2147483647 : static_cast<int>(year);
  return GetDayLightOffset(&broken);
}

int twCTime::GetMachineDayLightOffset() {
  const std::time_t now = std::time(nullptr);
  struct tm broken = {};
  localtime_r(&now, &broken);
  return GetDayLightOffset(&broken);
}

void twCTime::ConvertFromSeconds(const double* seconds, tm_struct* fields) {
  if (!seconds || !fields) return;
  if (!IsValid(*seconds)) {
    *fields = tm_struct();
    return;
  }
  const double time = *seconds;
  long long s = static_cast<long long>(time);            // toward zero
  const double fraction = time - static_cast<double>(s); // keeps the time's sign

  long long dayOfYear = 0;
  const long long year = YearOfDay(FloorDiv(s, kDaySeconds), &dayOfYear);
  s -= YearStartDays(year) * kDaySeconds; // now 0 <= s < the year's length

  long long month = 1;
  long long day = 1;
  MonthOfDay(year, dayOfYear, &month, &day);
  s -= dayOfYear * kDaySeconds;

  fields->year = static_cast<int>(year);
  fields->month = static_cast<int>(month);
  fields->day = static_cast<int>(day);
  fields->hour = static_cast<int>(s / 3600);
  s %= 3600;
  // Beyond these years the time no longer resolves minutes and seconds.
  fields->minute = year > kLastMinuteYear ? 0 : static_cast<int>(s / 60);
  s %= 60;
  fields->second = year > kLastSecondYear ? 0.0 : static_cast<double>(s) + fraction;
}

void twCTime::ConvertToSeconds(tm_struct* fields, double* seconds) {
  if (!fields || !seconds) return;
  if (!IsValid(*fields)) {
    *seconds = 0.0;
    *fields = tm_struct();
    return;
  }
  // A month outside 1..12 counts whole years, so that such fields still give
  // the right number of seconds.
  long long year = fields->year;
  long long month = fields->month - 1LL;
  year += FloorDiv(month, 12);
  month -= FloorDiv(month, 12) * 12;

  const double whole = std::trunc(fields->second);
  const long long days = YearStartDays(year) + kDaysBefore[Leap(year) ? 1 : 0][month] + (fields->day - 1LL);
  const long long total =
      days * kDaySeconds + fields->hour * 3600LL + fields->minute * 60LL + static_cast<long long>(whole);
  const double result = static_cast<double>(total) + (fields->second - whole);
  *seconds = result;

  // Self-check: fields out of their normal ranges, or beyond the valid times,
  // do not come back as themselves.
  tm_struct back;
  ConvertFromSeconds(&result, &back);
  bool same = SameFields(*fields, back, result);
  // Before 1970 a fraction on a minute boundary comes back as a negative
  // second of the next minute. Fields given in that same form (as
  // ConvertFromSeconds makes them) matched above; normalised fields match
  // the canonical form.
  if (!same && back.second < 0.0) {
    Normalize(&back);
    same = SameFields(*fields, back, result);
  }
  if (!same)
    std::fprintf(stderr,
                 "twCTime::ConvertToSeconds: %d-%02d-%02d %02d:%02d:%g does not convert back "
                 "(%.17g seconds)\n",
                 fields->year, fields->month, fields->day, fields->hour, fields->minute, fields->second,
                 result);
}

void twCTime::NormalizeIt(long long* value, long long* carry, long long low, long long range) {
  if (*value >= low + range) {
    *carry += (*value - low) / range;
    *value = low + (*value - low) % range;
  } else if (*value < low) {
    const long long a = low - *value;
    if (a % range == 0) {
      *carry -= a / range;
      *value = low;
    } else {
      *carry -= a / range + 1;
      *value = low + range - a % range;
    }
  }
}

void twCTime::NormalizeMonthDays(long long* year, long long* month, long long* day) {
  // Through the day number: the result is the same as walking month by month,
  // but a day count of billions costs no more than a day count of one.
  const long long dayNumber =
      YearStartDays(*year) + kDaysBefore[Leap(*year) ? 1 : 0][*month - 1] + (*day - 1);
  long long dayOfYear = 0;
  *year = YearOfDay(dayNumber, &dayOfYear);
  MonthOfDay(*year, dayOfYear, month, day);
}

void twCTime::Normalize(tm_struct* fields) {
  if (!fields) return;
  if (!IsValid(*fields)) {
    fields->year = kInvalidYear;
    return;
  }
  // The fraction comes off first (made non-negative by borrowing a second)
  // and goes back at the end; the periods are counted on the whole seconds.
  long long second = static_cast<long long>(std::trunc(fields->second));
  double fraction = fields->second - static_cast<double>(second);
  if (fraction < 0.0) {
    fraction += 1.0;
    second -= 1;
    if (fraction >= 1.0) { // a tiny negative fraction rounds to a whole second
      fraction = 0.0;
      second += 1;
    }
  }
  long long minute = fields->minute;
  long long hour = fields->hour;
  long long day = fields->day;
  long long month = fields->month;
  long long year = fields->year;

  NormalizeIt(&second, &minute, 0, 60);
  NormalizeIt(&minute, &hour, 0, 60);
  NormalizeIt(&hour, &day, 0, 24);
  NormalizeIt(&month, &year, 1, 12);
  NormalizeMonthDays(&year, &month, &day);

  if (year < -kMaxValidYear || year > kMaxValidYear) {
    fields->year = kInvalidYear;
    return;
  }
  fields->year = static_cast<int>(year);
  fields->month = static_cast<int>(month);
  fields->day = static_cast<int>(day);
  fields->hour = static_cast<int>(hour);
  fields->minute = static_cast<int>(minute);
  fields->second = static_cast<double>(second) + fraction;
}

bool twCTime::IsValid(const tm_struct& fields) {
  return fields.year >= -kMaxValidYear && fields.year <= kMaxValidYear && !IsNaN(fields.second) &&
         std::fabs(fields.second) < kMaxFieldSeconds;
}

bool twCTime::IsValid(double seconds) {
  return !IsNaN(seconds) && seconds >= -kMaxValidSeconds && seconds <= kMaxValidSeconds;
}

bool twCTime::IsLeapYear(int year) { return Leap(year); }

int twCTime::GetNumLeapYears(int year) { return year / 4 + year / 400 - year / 100; }

void ParseTimeZone(const char* text, char* name, int* offset) {
  // Zone texts come from configuration files; a number of hours beyond any
  // real zone is clamped rather than allowed to overflow.
  constexpr long kMaxHours = 99;
  int result = 0;
  if (text) {
    std::size_t length = 0;
    while (length < 3 && text[length] != '\0') ++length;
    if (name) {
      for (std::size_t i = 0; i < length; ++i) name[i] = text[i];
      name[length] = '\0';
    }
    if (length == 3) {
      long hours = std::strtol(text + 3, nullptr, 10);
      if (hours > kMaxHours) hours = kMaxHours;
      if (hours < -kMaxHours) hours = -kMaxHours;
      result = static_cast<int>(hours) * 3600;
    }
  }
  if (offset) *offset = result;
}

// Calendar time: one instant as seconds since 1970-01-01 00:00:00 GMT with its
// calendar fields, for years far beyond the range of the system's own time
// functions (about +-2.1e9 years), plus a zone offset for local-time display.
//
// Calendar: Gregorian leap rules, except that the year 0 is never a leap year.
// No daylight offset is ever applied.
#ifndef TWCLIB_TWCTIME_H
#define TWCLIB_TWCTIME_H

struct tm;

// Calendar fields. Valid when the year lies in -2147483646..2147483646 and the
// second is a finite number of sensible size; the years 2147483647,
// -2147483647 and -2147483648 mark invalid fields.
struct tm_struct {
  int year = 1970;
  int month = 1;       // 1..12
  int day = 1;         // 1..month length
  int hour = 0;        // 0..23
  int minute = 0;      // 0..59
  double second = 0.0; // with its fraction
};

// True when any of month, day, year, hour, minute or second differs.
bool operator!=(const tm_struct& a, const tm_struct& b);

class twCTime {
public:
  // 1970-01-01 00:00:00, time 0, the given zone offset in seconds.
  explicit twCTime(int zoneOffset = 0);

  // Stores the time and sets the calendar fields from it.
  void SetTimeGMT(double seconds);
  // Sets the instant from a local time of this object's zone. Fields out of
  // their normal ranges are carried over; non-finite or huge seconds, or
  // fields that carry beyond the valid years, give time 0 (1970-01-01).
  void SetTimeTZO(int year, int month, int day, int hour, int minute, double second);
  // Stores the zone offset (local = GMT + offset); fields and time stay.
  void SetTimeZone(int offset);
  int GetTimeZone() const { return zoneOffset_; }

  double GetTimeGMT() const { return time_; }
  int GetYearGMT() const { return fields_.year; }
  int GetMonthGMT() const { return fields_.month; }
  int GetDayGMT() const { return fields_.day; }
  int GetHourGMT() const { return fields_.hour; }
  int GetMinGMT() const { return fields_.minute; }
  double GetSecGMT() const { return fields_.second; }

  // The local time of the zone; each output may be null.
  void GetTime(int* year, int* month, int* day, int* hour, int* minute, double* second) const;
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMin() const;
  double GetSec() const;

  // Minus the runtime's seconds west of GMT for the zone that TZ names.
  static int GetMachineTimeZoneOffset();
  // The current system time in seconds since 1970.
  static double GetMachineTime();
  // Always 0: no daylight offset is applied.
  static int GetDayLightOffset(const struct tm* brokenDown);
  int GetDayLightOffsetAtTime() const;
  static int GetMachineDayLightOffset();

  // Seconds to fields. A NaN time or one beyond +-6.7723044291792e16 s gives
  // 1970-01-01 00:00:00. Minutes are 0 from the year 190258752 on, seconds 0
  // beyond the year 3170979 (the resolution of the time there).
  static void ConvertFromSeconds(const double* seconds, tm_struct* fields);
  // Fields to seconds. Invalid fields give 0 and are reset to 1970-01-01.
  // Fields that do not convert back to themselves (out of their normal
  // ranges) still give the right seconds, with a diagnostic on stderr.
  static void ConvertToSeconds(tm_struct* fields, double* seconds);
  // Brings every field into its normal range, carrying into the next larger
  // one. Fields that would carry beyond the valid years become invalid.
  static void Normalize(tm_struct* fields);

  static bool IsValid(const tm_struct& fields);
  static bool IsValid(double seconds);
  static bool IsLeapYear(int year);
  // y/4 + y/400 - y/100, truncating toward zero.
  static int GetNumLeapYears(int year);

  static constexpr double kMaxValidSeconds = 6.7723044291792e16;
  static constexpr int kMaxValidYear = 2147483646;
  static constexpr int kInvalidYear = 2147483647;
  static constexpr int kLastSecondYear = 3170979;
  static constexpr int kLastMinuteYear = 190258751;

protected:
  // Brings value into low <= value < low + range, moving whole periods into
  // carry. 64-bit throughout so that no carry can overflow.
  static void NormalizeIt(long long* value, long long* carry, long long low, long long range);
  // Brings day into 1..month length (month already 1..12), moving whole months
  // and years; exact for any day count, without walking month by month.
  static void NormalizeMonthDays(long long* year, long long* month, long long* day);

private:
  tm_struct fields_;
  double time_ = 0.0;
  int zoneOffset_ = 0;
};

// Reads a zone text such as "EST5" or "CET-1": the name is its first three
// characters (name needs room for 4), the offset the number after them times
// 3600, with the sign as written. A text shorter than three characters is all
// name with offset 0; an empty text gives an empty name and 0; a null text
// gives 0 and leaves the name alone. Hours beyond +-99 are clamped.
void ParseTimeZone(const char* text, char* name, int* offset);

#endif

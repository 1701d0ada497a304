/*
 * Converts between calendar fields with a zone and a single double time value through twCTime,
 * writes and reads text of the form "<unit> since YYYY-MM-DD hh:mm:ss hh:mm", and maps unit words
 * to seconds. Parsing runs from GetTimeNC through MEParseTimeUnit into ConvertTimeU. Formatting
 * runs from GetNCTimeU through GetNCTimeUU and ConvertUTime into GetNCTime, which fills one shared
 * text buffer. The returned text stays valid only until the next formatting call.
 */
#include "medata/metimeunit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "medata/mefilename.h"
#include "medata/mefs.h"
#include "twClib/twctime.h"

void ConvertTimeU(int year, int month, int day, int hour, int minute, double second, int zoneHours,
                  int zoneMinutes, double* time) {
  // The offset is in seconds, so zone 5 with 30 minutes gives 5*3600 + 30*60 = 19800. The
  // MEMachineZone marker instead takes the machine's zone offset plus its daylight offset.
  const int offset = zoneHours == MEMachineZone
                         ? twCTime::GetMachineTimeZoneOffset() + twCTime::GetMachineDayLightOffset()
                         : zoneHours * 3600 + zoneMinutes * 60;
  twCTime t(offset);
  t.SetTimeTZO(year, month, day, hour, minute, second);
  if (time) *time = t.GetTimeGMT();
}

void ConvertUTime(double time, int* year, int* month, int* day, int* hour, int* minute, double* second,
                  int* zoneHours, int* zoneMinutes) {
  twCTime t(0);
  t.SetTimeGMT(time);
  if (year) *year = t.GetYearGMT();
  if (month) *month = t.GetMonthGMT();
  if (day) *day = t.GetDayGMT();
  if (hour) *hour = t.GetHourGMT();
  if (minute) *minute = t.GetMinGMT();
  if (second) *second = t.GetSecGMT();
  // The zone outputs are always zero, matching the zero offset that t was built with.
  if (zoneHours) *zoneHours = 0;
  if (zoneMinutes) *zoneMinutes = 0;
}

namespace {
// Every GetNC* call writes into this one buffer, so callers must copy the returned text before
// making the next such call.
char timeText[128];
}

const char* GetNCTime(const char* unit, int year, int month, int day, int hour, int minute, double second,
                      int zoneHours, int zoneMinutes) {
  // A null unit becomes "seconds", and trailing spaces are dropped so they don't end up before
  // "since".
  std::string word = unit ? unit : "seconds";
  while (!word.empty() && word.back() == ' ') word.pop_back();
  std::snprintf(timeText, sizeof timeText, "%s since %04d-%02d-%02d %02d:%02d:%lf %02d:%02d", word.c_str(),
                year, month, day, hour, minute, second, zoneHours, zoneMinutes);
  return timeText;
}

const char* GetNCTimeUU(const char* unit, double time) {
  // Any time at or above MENowTime is replaced by MENow() rounded down with floor.
  if (time >= MENowTime) time = std::floor(MENow());
  int year, month, day, hour, minute;
  double second;
  ConvertUTime(time, &year, &month, &day, &hour, &minute, &second, nullptr, nullptr);
  return GetNCTime(unit, year, month, day, hour, minute, second, 0, 0);
}

const char* GetNCTimeU(double time) { return GetNCTimeUU("seconds", time); }

bool MEParseTimeUnit(const char* text, METimeUnitFields& out) {
  if (!text) return false;
  char word[32] = {0};
  int f[7] = {0, 0, 0, 0, 0, 0, 0};
  double sec = 0.0;
  // Each number takes at most the width its format gives it, so "+01:00"
  // reads its zone as 0 and "-5:00" as minus five hours.
  const int items = std::sscanf(text, "%31s since %4d-%2d-%2d %2d:%2d:%lf %2d:%2d", word, &f[0], &f[1], &f[2],
                                &f[3], &f[4], &sec, &f[5], &f[6]);
  // The unit, year, month and day must all be read. For example, "hours since 1970-01-01" gives 4
  // items and leaves the time and zone fields at zero.
  if (items < 4) return false;
  out.unit = word;
  out.year = f[0];
  out.month = f[1];
  out.day = f[2];
  out.hour = f[3];
  out.minute = f[4];
  out.second = sec;
  out.zoneHours = f[5];
  out.zoneMinutes = f[6];
  return true;
}

double GetTimeNC(const char* text, std::string* unit, int* year, int* month, int* day, int* hour, int* minute,
                 double* second, int* zoneHours, int* zoneMinutes) {
  // A null text yields MENow() rounded down, and text that fails to parse yields -1.0. In both
  // cases no output is written.
  if (!text) return std::floor(MENow());
  METimeUnitFields t;
  if (!MEParseTimeUnit(text, t)) return -1.0;
  double value = 0.0;
  ConvertTimeU(t.year, t.month, t.day, t.hour, t.minute, t.second, t.zoneHours, t.zoneMinutes, &value);
  if (unit) *unit = t.unit;
  if (year) *year = t.year;
  if (month) *month = t.month;
  if (day) *day = t.day;
  if (hour) *hour = t.hour;
  if (minute) *minute = t.minute;
  if (second) *second = t.second;
  if (zoneHours) *zoneHours = t.zoneHours;
  if (zoneMinutes) *zoneMinutes = t.zoneMinutes;
  return value;
}

double METimeUnitSeconds(const char* unit) {
  struct Row {
    const char* word;
    double seconds;
  };
  static const Row rows[] = {
      {"second", 1.0},   {"seconds", 1.0},  {"sec", 1.0},    {"secs", 1.0},  {"s", 1.0},
      {"minute", 60.0},  {"minutes", 60.0}, {"min", 60.0},   {"mins", 60.0}, {"hour", 3600.0},
      {"hours", 3600.0}, {"hr", 3600.0},    {"hrs", 3600.0}, {"h", 3600.0},  {"day", 86400.0},
      {"days", 86400.0}, {"d", 86400.0},
  };
  if (!unit) return 0.0;
  // The lengths must match before strncmpi runs, so only whole words match. A null or unknown unit
  // gives 0.0, and "hrs", for example, gives 3600.
  for (const Row& r : rows) {
    if (std::strlen(unit) == std::strlen(r.word) &&
        strncmpi(unit, r.word, static_cast<int>(std::strlen(unit))) == 0)
      return r.seconds;
  }
  return 0.0;
}

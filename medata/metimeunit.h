// netCDF time-unit texts ("<unit> since YYYY-MM-DD hh:mm:ss zh:zm") and their
// conversion to and from seconds since 1970-01-01 00:00:00 UTC.
#ifndef MEDATA_METIMEUNIT_H
#define MEDATA_METIMEUNIT_H

#include <string>

// A time value at or above this stands for "now" when a text is made.
constexpr double MENowTime = 9.96920996838687e+36;
// Zone hours that stand for the machine's own zone.
constexpr int MEMachineZone = 999;

void ConvertTimeU(int year, int month, int day, int hour, int minute, double second, int zoneHours,
                  int zoneMinutes, double* time);
void ConvertUTime(double time, int* year, int* month, int* day, int* hour, int* minute, double* second,
                  int* zoneHours, int* zoneMinutes);
// The returned text lies in one buffer of the library, overwritten by the next call.
const char* GetNCTime(const char* unit, int year, int month, int day, int hour, int minute, double second,
                      int zoneHours, int zoneMinutes);
const char* GetNCTimeUU(const char* unit, double time);
const char* GetNCTimeU(double time);
// The fields of a time-unit text.
struct METimeUnitFields {
  std::string unit;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0.0;
  int zoneHours = 0, zoneMinutes = 0;
};
// Reads a time-unit text: the unit is one word of at most 31 characters;
// each number takes at most the width its format gives it; fields the text
// does not hold count as 0. False (and `out` untouched) when the text holds
// no unit and date.
bool MEParseTimeUnit(const char* text, METimeUnitFields& out);
// The time value of a text, or -1.0 when it holds no unit and date; a null
// text gives the current time.
double GetTimeNC(const char* text, std::string* unit = nullptr, int* year = nullptr, int* month = nullptr,
                 int* day = nullptr, int* hour = nullptr, int* minute = nullptr, double* second = nullptr,
                 int* zoneHours = nullptr, int* zoneMinutes = nullptr);
// Seconds per unit word of a time-unit text ("seconds", "hours", ...); 0
// when the word is no time unit.
double METimeUnitSeconds(const char* unit);

#endif

// Small services of the application: paths, number reading and formatting,
// dates in the display zone, a growable array.
//
// Paths follow the system's rules: "/" separates, a name that starts with
// "/" is absolute. Results are returned as strings, of any length.
#ifndef RIRI3Z_APP_APPUTIL_H
#define RIRI3Z_APP_APPUTIL_H

#include <cstddef>
#include <string>

// Splits at the last "/": no separator gives an empty directory and the whole
// path as name; a separator in front gives the directory "/".
void SplitPath(const std::string& path, std::string& directory, std::string& name);
// The absolute form of a directory (the current directory for ""), without
// changing the current directory. false when it cannot be resolved; then out
// is the current directory ("/" when even that cannot be read).
bool AbsoluteDirectory(const std::string& directory, std::string& out);
// The name alone when it is absolute (after leading white space), else the
// directory (trailing white space cut) and the name joined with one "/".
std::string JoinPath(const std::string& directory, const std::string& name);

// A number typed into a text box: leading white space, an optional sign,
// decimal digits with an optional fraction (".5" counts) and an optional
// exponent; reading stops at the first character that does not fit. No
// digits at all ("", "abc", "inf") gives 0.0; "0x10" reads as 0.
double VStringToDouble(const std::string& text);

// The value printed with "%*e" when its decimal exponent is above digits or
// below -(digits / 2), else with "%*f"; the digit count is the field width.
// Values that are not finite print with "%*f".
std::string FormatNumber(float value, int digits);

// The zone dates are shown and read in: the machine's own (local) or a named
// zone such as "EST5". Both time-zone setters of the program write it; a
// configuration reset empties it.
struct DisplayZone {
  int local = 0;
  std::string name;
};
const DisplayZone& GetDisplayZone();
void SetDisplayZone(int local, const char* name);
void ResetDisplayZone();
// Seconds to add to GMT for the display zone at the given instant.
int DisplayZoneOffset();

// Reads " %d / %d / %d " (month, day, year; a year below 100 gets 1900) and
// " %d : %d : %lf " (hour, minute, seconds) in the display zone into seconds
// since 1970; fields that cannot be read count as 0.
void ParseDateTime(const char* date, const char* time, double* seconds);
// Whether the texts are a real date ("m/d/y", each field a number, the day
// within its month) and a time of day ("h", "h:m" or "h:m:s", hours 0..23,
// minutes 0..59, seconds below 60; an empty time is midnight), so that a
// typing error is refused instead of read as another time.
bool ValidDateTime(const char* date, const char* time);
// The date as "%2.2d/%2.2d/%2.2d" (month, day, full year) and the time as
// "%2.2d:%2.2d:%2.2f" in the display zone.
void FormatDateTime(double seconds, std::string& date, std::string& time);

// Grows an array by step elements when index == count (fill runs on the new
// elements [from, to)), allocates step elements when count is 0, and shrinks
// it to index + 1 when index + step < count. Null on allocation failure, with
// a message-window line; the old array is then still valid.
using GenericFill = void (*)(void* array, int from, int to);
void* GenericAlloc(void* array, std::size_t elementSize, int step, int* count, int index, GenericFill fill);

#endif

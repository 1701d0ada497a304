/*
 * Path, number, time-zone and date helpers for the application, plus a growable array allocator.
 * Paths are split and joined on '/', with blanks trimmed where the two parts meet; numbers are
 * read from their longest leading decimal prefix and written in fixed or exponent form by
 * magnitude. The display zone is one shared value, either the machine's local zone or a named zone
 * parsed for its offset. ParseDateTime and FormatDateTime both convert through that offset, so a
 * time read and written back round-trips only while the zone stays the same.
 */
#include "riri3z/app/apputil.h"

#include "platform/fileaccess.h"
#include "twClib/twctime.h"
#include "twClib/twerror.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string CurrentDirectory() {
  std::string out;
  return platform::CurrentDirectory(out) ? out : std::string("/");
}

// Measures with a null buffer first, prints into a string sized for the text plus its terminator,
// then drops the terminator.
std::string Printf(const char* format, int width, double value) {
  int n = std::snprintf(nullptr, 0, format, width, value);
  if (n < 0) return std::string();
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(&out[0], out.size(), format, width, value);
  out.resize(static_cast<size_t>(n));
  return out;
}

DisplayZone& Zone() {
  static DisplayZone zone;
  return zone;
}

} // namespace

// Splits at the last '/': "a/b/c" gives "a/b" and "c", "/c" gives "/" and "c", and "c" gives an
// empty directory.
void SplitPath(const std::string& path, std::string& directory, std::string& name) {
  size_t sep = path.rfind('/');
  if (sep == std::string::npos) {
    directory.clear();
    name = path;
    return;
  }
  directory = sep == 0 ? std::string("/") : path.substr(0, sep);
  name = path.substr(sep + 1);
}

// Empty means the current directory. On failure out still gets a directory, the current one or "/"
// when even that cannot be had, and false is returned.
bool AbsoluteDirectory(const std::string& directory, std::string& out) {
  if (directory.empty()) {
    if (platform::CurrentDirectory(out)) return true;
    out = "/";
    return false;
  }
  if (platform::ResolvePath(directory, out)) return true;
  out = CurrentDirectory();
  return false;
}

// Leading blanks of name and trailing blanks of directory are dropped, and an absolute name is
// returned alone: "dir " and " f" give "dir/f", "dir/" and "f" give "dir/f", and "" and "f" give
// "/f".
std::string JoinPath(const std::string& directory, const std::string& name) {
  size_t start = 0;
  while (start < name.size() && IsBlank(name[start])) ++start;
  std::string n = name.substr(start);
  if (!n.empty() && n[0] == '/') return n;
  size_t end = directory.size();
  while (end > 0 && IsBlank(directory[end - 1])) --end;
  std::string d = directory.substr(0, end);
  if (!d.empty() && d.back() == '/') return d + n;
  return d + "/" + n;
}

// Takes only the longest leading prefix that has at least one mantissa digit; an exponent counts
// only when digits follow it, so "1.5e" reads 1.5 and "1.5e3x" reads 1500, while ".", "-" or text
// without digits gives 0.
double VStringToDouble(const std::string& text) {
  const char* s = text.c_str();
  size_t i = 0;
  while (s[i] && IsBlank(s[i])) ++i;
  size_t begin = i;
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0;
  while (std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (s[i] == '.') {
    ++i;
    while (std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  size_t end = i;
  if (s[i] == 'e' || s[i] == 'E') {
    size_t j = i + 1;
    if (s[j] == '+' || s[j] == '-') ++j;
    if (std::isdigit(static_cast<unsigned char>(s[j]))) {
      while (std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      end = j;
    }
  }
  std::string number(s + begin, end - begin);
  return std::strtod(number.c_str(), nullptr);
}

std::string FormatNumber(float value, int digits) {
  double v = value;
  if (!std::isfinite(v)) return Printf("%*f", digits, v);
  int e = v == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v))));
  if (e > digits || e < -(digits / 2)) return Printf("%*e", digits, v);
  return Printf("%*f", digits, v);
}

const DisplayZone& GetDisplayZone() { return Zone(); }

void SetDisplayZone(int local, const char* name) {
  Zone().local = local;
  if (name)
    Zone().name = name;
  else
    Zone().name.clear();
}

void ResetDisplayZone() {
  Zone().local = 0;
  Zone().name.clear();
}

// Local time uses the machine's zone offset plus its daylight offset; a name is parsed for its
// offset; with neither, the offset is 0.
int DisplayZoneOffset() {
  if (Zone().local) return twCTime::GetMachineTimeZoneOffset() + twCTime::GetMachineDayLightOffset();
  if (Zone().name.empty()) return 0;
  char name[4] = "";
  int offset = 0;
  ParseTimeZone(Zone().name.c_str(), name, &offset);
  return offset;
}

// Fields missing from the text stay 0, and two-digit years are taken as 19xx, so "1/2/85" is 1985.
// The fields are read in the display zone and returned as seconds GMT.
void ParseDateTime(const char* date, const char* time, double* seconds) {
  *seconds = 0;
  int month = 0, day = 0, year = 0, hour = 0, minute = 0;
  double second = 0;
  if (date) std::sscanf(date, " %d / %d / %d ", &month, &day, &year);
  if (time) std::sscanf(time, " %d : %d : %lf ", &hour, &minute, &second);
  if (year < 100) year += 1900;
  twCTime t(DisplayZoneOffset());
  t.SetTimeTZO(year, month, day, hour, minute, second);
  *seconds = t.GetTimeGMT();
}

// The date must be exactly month/day/year with nothing after it, and leap years follow the
// Gregorian rule, so 2/29/1900 fails and 2/29/2000 passes. A missing or blank time counts as
// valid.
bool ValidDateTime(const char* date, const char* time) {
  int month = 0, day = 0, year = 0, end = -1;
  if (!date || std::sscanf(date, " %d / %d / %d %n", &month, &day, &year, &end) != 3 || date[end] != '\0')
    return false;
  if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  if (year < 100) year += 1900;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  if (!time) return true;
  int blank = 0;
  std::sscanf(time, " %n", &blank);
  if (time[blank] == '\0') return true;
  int hour = 0, minute = 0;
  double second = 0;
  end = -1;
  // Reads hour, hour:minute or hour:minute:second, scanning again with one more field only when a
  // ':' follows. end must reach the string's end, so "12:" and "12:30x" both fail.
  int n = std::sscanf(time, " %d %n", &hour, &end);
  if (n == 1 && time[end] == ':') {
    end = -1;
    n = std::sscanf(time, " %d : %d %n", &hour, &minute, &end);
    if (n == 2 && time[end] == ':') {
      end = -1;
      n = std::sscanf(time, " %d : %d : %lf %n", &hour, &minute, &second, &end);
    }
  }
  if (n < 1 || end < 0 || time[end] != '\0') return false;
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second < 60;
}

// Month, day and year are each written with at least two digits, using the display zone's offset.
void FormatDateTime(double seconds, std::string& date, std::string& time) {
  twCTime t(DisplayZoneOffset());
  t.SetTimeGMT(seconds);
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%2.2d/%2.2d/%2.2d", t.GetMonth(), t.GetDay(), t.GetYear());
  date = buffer;
  std::snprintf(buffer, sizeof buffer, "%2.2d:%2.2d:%2.2f", t.GetHour(), t.GetMin(), t.GetSec());
  time = buffer;
}

// Three cases, chosen by count and index. A count of 0 makes a first block of step elements. An
// index equal to count grows the block by step. An index with index+step below count shrinks it to
// index+1 elements. In every other case, and whenever step or elementSize is 0, array comes back
// unchanged. fill gets the new range [from, to). For example, with count 10 and step 5, index 10
// gives 15 elements and index 3 gives 4. On failure a message is shown and null is returned, with
// count left as it was.
void* GenericAlloc(void* array, std::size_t elementSize, int step, int* count, int index, GenericFill fill) {
  auto fail = [] {
    msgprintf(-1, -1, "%s: GenericAlloc: Cannot Allocate Memory\n", "riri3Z");
    return static_cast<void*>(nullptr);
  };
  if (step <= 0 || elementSize == 0) return array;
  if (*count == 0) {
    void* a = std::malloc(elementSize * static_cast<size_t>(step));
    if (!a) return fail();
    if (fill) fill(a, 0, step);
    *count = step;
    return a;
  }
  if (index == *count) {
    if (*count > INT_MAX - step) return fail();
    void* a = std::realloc(array, elementSize * static_cast<size_t>(*count + step));
    if (!a) return fail();
    if (fill) fill(a, *count, *count + step);
    *count += step;
    return a;
  }
  if (index >= 0 && index + step < *count) {
    void* a = std::realloc(array, elementSize * static_cast<size_t>(index + 1));
    if (!a) return fail();
    *count = index + 1;
    return a;
  }
  return array;
}

/*
 * Builds the library's file names in a long or an 8.3 form, chosen by bit 0 of a form flag, reads
 * the numbers back from a long scheme file name, and cleans names into usable ones. Every
 * formatted name passes through RegularizeName. Also holds fixed-width text-field helpers and an
 * axis lookup by dimension name. The only shared state is the default form flag.
 */
#include "medata/mefilename.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int MEDefaultFileNameFormat = 1;

void SetFileNameFormat(int formatFlags) { MEDefaultFileNameFormat = formatFlags; }

// Each byte up to 32 (blanks, control characters) becomes '_' and each byte from 127 up becomes
// '-', so "a b" gives "a_b". Afterwards a leading '-' becomes '_'. An empty text stays as it is
// and gives -1.
int RegularizeName(std::string& text) {
  if (text.empty()) return -1;
  for (char& c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 32)
      c = '_';
    else if (u >= 127)
      c = '-';
  }
  if (text[0] == '-') text[0] = '_';
  return 1;
}

int RegularizeFileName(std::string& text) { return RegularizeName(text); }

namespace {

std::string Printf(const char* format, const std::string& text) {
  char buffer[600];
  std::snprintf(buffer, sizeof buffer, format, text.c_str());
  return buffer;
}

// The leading digits of a name part as a number; a run too long for any file
// or step number stops at a bound instead of overflowing.
int LeadingNumber(const std::string& text) {
  // strtol stops at the first non-digit, so "12abc" gives 12; the callers in this file check for a
  // leading digit first.
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<int>(value > 1000000000L ? 1000000000L : value);
}

const char* KindSuffix(const char* kindName) {
  if (kindName && std::strcmp(kindName, "Discrete") == 0) return ".Disc";
  if (kindName && std::strcmp(kindName, "Particle") == 0) return ".Part";
  return ".Grid";
}

} // namespace

// Splits the path at its last backslash into directory and name. The long form keeps a name that
// has any dot and otherwise appends the version's extension. The short form pads the name before
// its first dot to 8 and its extension to 3: C:\data\run.DeDOR gives extension DeD, which becomes
// MRF, then "run     .MRF", which regularizing turns into "run_____.MRF".
int FormatDeDORFileName(std::string& out, int longForm, const char* path, int version) {
  if (!path || !*path) return -1;
  const std::string full = path;
  const std::size_t slash = full.rfind('\\');
  const std::string dir = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
  const std::size_t point = name.find('.');
  std::string result;
  if (longForm & 1) {
    if (point != std::string::npos)
      result = dir + name;
    else
      result = dir + name + (version > 4 ? ".DeDOR" : ".DeDor");
  } else {
    std::string ext;
    if (point != std::string::npos) {
      ext = name.substr(point + 1, 3);
      name.resize(point);
    }
    // The short form of the library's own extensions (.DeDOR, .DeDor, and
    // the old .MER) is MRF; any other extension keeps its first three.
    if (ext.empty() || strncmpi(ext.c_str(), "MER", 3) == 0 || strncmpi(ext.c_str(), "DED", 3) == 0)
      ext = "MRF";
    // The directory goes in whole, however deep: only the name is padded.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%-8s.%-3s", name.substr(0, 8).c_str(), ext.substr(0, 3).c_str());
    result = dir + buffer;
  }
  // Only the file's own name is made usable as one (the names of the
  // scheme files are formed from it); the directory stays as the caller
  // gave it, so that no data set lands in a look-alike folder.
  std::string fileName = result.substr(dir.size());
  if (RegularizeName(fileName) < 0) return -1;
  out = dir + fileName;
  return 1;
}

// From version 4 on, numbers in a name are one-based, so a given 0 is written as 1; negative
// numbers (no part, the max-min mark) are never shifted. Long form: base run.DeDOR, file 0, step
// 5, version 5 gives run.DeDOR.1.6. Short form: six base characters and two file digits, then
// three step digits, so forecast, file 3, step 12 before version 4 gives foreca03.012.
int FormatSchemeFileName(std::string& out, int longForm, const char* baseName, int fileNumber, int stepNumber,
                         const char* kindName, int version) {
  if (version >= 4) {
    if (fileNumber >= 0) ++fileNumber;
    if (stepNumber >= 0) ++stepNumber;
  }
  const std::string base = baseName ? baseName : "";
  std::string result;
  char buffer[700];
  if (longForm & 1) {
    if (version >= 4 || fileNumber < 0) {
      result = base;
    } else {
      if (base.empty()) return -1;
      result = base.find('.') != std::string::npos ? base : base + KindSuffix(kindName);
    }
    if (fileNumber >= 0) result += "." + std::to_string(fileNumber);
    if (stepNumber >= 0)
      result += "." + std::to_string(stepNumber);
    else if (stepNumber == MEMaxMinStep)
      result += ".MaxMin";
  } else {
    result = base.substr(0, 8);
    if (fileNumber >= 0) {
      std::snprintf(buffer, sizeof buffer, "%-6s%.2d", result.substr(0, 6).c_str(), fileNumber);
      result = buffer;
    }
    if (stepNumber >= 0) {
      std::snprintf(buffer, sizeof buffer, "%-8s.%.3d", result.c_str(), stepNumber);
      result = buffer;
    } else if (stepNumber == MEMaxMinStep) {
      result = Printf("%-8s.MXM", result);
    }
  }
  RegularizeName(result);
  out = result;
  return 1;
}

// Reads only the long form. The part after the last dot is the step and the part after the dot
// before it is the file. Each is its leading number, or 0 when it does not start with a digit,
// less one from version 4 on: run.DeDOR.1.6 at version 5 gives step 5 and file 0. baseName gets
// the text before the last dot, and *longForm is always 1.
int UnformatSchemeFileName(const char* fileName, int version, std::string& baseName, int* fileNumber,
                           int* stepNumber, int* longForm) {
  std::string copy = fileName ? fileName : "";
  int step = 0;
  int file = 0;
  const std::size_t last = copy.rfind('.');
  if (last != std::string::npos) {
    const std::string stepPart = copy.substr(last + 1);
    copy.resize(last);
    if (stepPart == "MaxMin") {
      step = MEMaxMinStep;
    } else {
      step = std::isdigit(static_cast<unsigned char>(stepPart.c_str()[0])) ? LeadingNumber(stepPart) : 0;
      if (version >= 4) --step;
    }
    const std::size_t before = copy.rfind('.');
    if (before != std::string::npos) {
      const std::string filePart = copy.substr(before + 1);
      file = std::isdigit(static_cast<unsigned char>(filePart.c_str()[0])) ? LeadingNumber(filePart) : 0;
      if (version >= 4) --file;
    }
  }
  baseName = copy;
  if (fileNumber) *fileNumber = file;
  if (stepNumber) *stepNumber = step;
  if (longForm) *longForm = 1;
  return 1;
}

// Returns 0 for n of zero or less. Texts shorter than n count as different even when they end at
// the same place, so n must not pass the shorter length.
int strncmpi(const char* a, const char* b, int n) {
  if (!a || !b) return -1;
  for (int i = 0; i < n; ++i) {
    if (a[i] == '\0' || b[i] == '\0') return -1;
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return -1;
  }
  return 0;
}

// Copies at most size-1 bytes, fills the rest and ends with a NUL: source abc, fill blank, size 6
// gives "abc  " and a NUL.
void fstr(char* target, const char* source, char fill, int size) {
  if (!target || !source || size < 1) return;
  const std::size_t keep = strnlen(source, static_cast<std::size_t>(size - 1));
  std::memcpy(target, source, keep);
  for (int i = static_cast<int>(keep); i < size - 1; ++i) target[i] = fill;
  target[size - 1] = '\0';
}

void cstr(char* target, const char* source) {
  if (!target || !source) return;
  std::size_t n = std::strlen(source);
  while (n > 0 && source[n - 1] == ' ') --n;
  std::memcpy(target, source, n);
  target[n] = '\0';
}

// The terminator is overwritten, so a text shorter than size ends without a NUL. A text already
// size long or longer is left unchanged.
void fcstr(char* text, int size) {
  if (!text) return;
  for (int i = static_cast<int>(std::strlen(text)); i < size; ++i) text[i] = ' ';
}

namespace {

// Comparing the lengths first makes strncmpi check the whole text, so "LAT" matches "lat", but
// "lat" does not match "latitude".
bool EqualsIgnoringCase(const char* a, const char* b) {
  return std::strlen(a) == std::strlen(b) && strncmpi(a, b, static_cast<int>(std::strlen(a))) == 0;
}

} // namespace

int MEPlainAxisOf(const char* name) {
  static const char* const x[] = {"x", "lon", "longitude"};
  static const char* const y[] = {"y", "lat", "latitude"};
  static const char* const z[] = {"z", "lev", "level", "height", "depth", "altitude"};
  for (const char* n : x)
    if (EqualsIgnoringCase(name, n)) return 0;
  for (const char* n : y)
    if (EqualsIgnoringCase(name, n)) return 1;
  for (const char* n : z)
    if (EqualsIgnoringCase(name, n)) return 2;
  return -1;
}

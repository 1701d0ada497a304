// The configuration language: a scanner and an LALR(1) parser that run the
// statements of a configuration file as they are recognised.
//
// The parser knows nothing of the program: each statement reaches a sink
// (the effect, the message-window line, the kept error), and the values of
// the statements that only set numbers land in a ConfigValues record. So the
// language is tested without any window, and the loader plugs in the real
// setters.
//
// The text is scanned from memory: a file is read whole first, so a long
// token costs one pass. Token texts are cut at 255 characters.
#ifndef RIRI3Z_APP_CONFIGLANG_H
#define RIRI3Z_APP_CONFIGLANG_H

#include <cstddef>
#include <string>

// The values the statements set, read by the bounds check and sent to
// vuvuDOD in MSG_CONFIGURE.
struct ConfigValues {
  int coordKind = 0; // 0 none given, 1 cartesian, 2 spherical
  float xmax = 0, xmin = 0, ymax = 0, ymin = 0, zmax = 0, zmin = 0;
  float topClip = 3.4028235e38f;
  float btmClip = -3.4028235e38f;
  int memoryLimit = -1; // bytes; -1 no limit given
  int specialMode = 0;
  int localZone = 0;
};

// Where the statements take effect.
class ConfigSink_c {
public:
  virtual ~ConfigSink_c() = default;
  virtual void SetAnimationDirection(int direction) = 0;
  virtual void SetModelSync(int on) = 0;
  virtual void SetDataBounds(int on) = 0;
  virtual void SetAnimationSpeed(float framesPerSecond) = 0;
  // name is null for the machine's own zone.
  virtual void SetTimeZone(int local, const char* name) = 0;
  virtual void SetZStretch(float stretch) = 0;
  virtual void SetSignificantDigits(int digits) = 0;
  virtual void ConfigLoadFile(const std::string& directory, const std::string& name) = 0;
  // A line for the message window (with its newline).
  virtual void Message(const std::string& line) = 0;
  // An error to count and keep ("Line %d: ...").
  virtual void AddError(const std::string& text) = 0;
};

struct ConfigParseInput {
  const char* path = ""; // as given, for the messages
  std::string directory; // where relative data-file names are found
  ConfigValues* values = nullptr;
  ConfigSink_c* sink = nullptr;
};

struct ConfigParseResult {
  bool ok = false; // false: the parse failed (the loader returns -2)
  int line = 1;    // the line of the last token read
};

// Parses size bytes at data (NUL bytes are ordinary characters).
ConfigParseResult ParseConfigText(const char* data, std::size_t size, const ConfigParseInput& input);

// The longest value text a token keeps.
constexpr std::size_t kConfigTextMax = 255;

#endif

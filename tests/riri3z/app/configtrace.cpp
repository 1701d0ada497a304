// Runs the configuration parser over files and prints, per file, what the
// statements did: one line per effect, message or kept error (C escapes for
// control bytes), then "ok" or "failed". The model test compares this with
// an independent model of the language.
//
//   configtrace FILE...
#include "riri3z/app/configlang.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string Escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c < 32 || c >= 127) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

class Printer_c : public ConfigSink_c {
public:
  void Line(const std::string& s) { std::printf("%s\n", Escape(s).c_str()); }
  void SetAnimationDirection(int d) override { Line("dir " + std::to_string(d)); }
  void SetModelSync(int on) override { Line("msync " + std::to_string(on)); }
  void SetDataBounds(int on) override { Line("bounds " + std::to_string(on)); }
  void SetAnimationSpeed(float v) override { Print("speed", v); }
  void SetTimeZone(int local, const char* name) override {
    Line("tz " + std::to_string(local) + " " + (name ? name : "-"));
  }
  void SetZStretch(float v) override { Print("stretch", v); }
  void SetSignificantDigits(int d) override { Line("digits " + std::to_string(d)); }
  void ConfigLoadFile(const std::string& dir, const std::string& name) override {
    Line("load " + dir + "|" + name);
  }
  void Message(const std::string& line) override { Line("msg " + line); }
  void AddError(const std::string& text) override { Line("err " + text); }

private:
  void Print(const char* what, float v) {
    char b[64];
    std::snprintf(b, sizeof b, "%s %.9g", what, static_cast<double>(v));
    Line(b);
  }
};

} // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Printer_c sink;
    ConfigValues values;
    ConfigParseInput input;
    input.path = "f.config";
    input.directory = "/d";
    input.values = &values;
    input.sink = &sink;
    std::printf("== %s\n", argv[i]);
    ConfigParseResult r = ParseConfigText(text.data(), text.size(), input);
    std::printf("%s\n", r.ok ? "ok" : "failed");
  }
  return 0;
}

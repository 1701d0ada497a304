// The configuration language against a recording sink: every statement's
// effect, message and error, in order, with the parse's outcome.
#include "riri3z/app/configlang.h"
#include "twClib/twstring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Records every sink callback as one line of text in trace, so a test can check all effects,
// messages and errors and their order with a single vector comparison. Setters are written as a
// short tag and value ("speed 2", "tz 1 (none)"), messages get "msg " and errors get "err ".
class Recorder_c : public ConfigSink_c {
public:
  std::vector<std::string> trace;
  // Formats into a 2048-byte buffer, and vsnprintf cuts longer output, so no trace line exceeds
  // 2047 characters. The format attribute counts the implicit this as argument 1, so the format
  // string is argument 2 and the variadic arguments start at 3.
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    trace.emplace_back(buffer);
  }
  void SetAnimationDirection(int d) override { Add("dir %d", d); }
  void SetModelSync(int on) override { Add("msync %d", on); }
  void SetDataBounds(int on) override { Add("bounds %d", on); }
  // The float is widened to double and printed with %g, so 2.0f is recorded as "speed 2" and -5.0f
  // as "speed -5", as the table below expects.
  void SetAnimationSpeed(float v) override { Add("speed %g", static_cast<double>(v)); }
  // A null zone name is recorded as "(none)": "tzone = local_tzone" is expected as "tz 1 (none)".
  void SetTimeZone(int local, const char* name) override { Add("tz %d %s", local, name ? name : "(none)"); }
  void SetZStretch(float v) override { Add("stretch %g", static_cast<double>(v)); }
  void SetSignificantDigits(int d) override { Add("digits %d", d); }
  // The '|' between the two parts shows which text came from the directory and which from the
  // statement. For example, "map = coast.dxf" with directory "/cfg" is recorded as "load
  // /cfg|coast.dxf".
  void ConfigLoadFile(const std::string& dir, const std::string& name) override {
    Add("load %s|%s", dir.c_str(), name.c_str());
  }
  // Messages are kept exactly as sent, with their trailing newline, while errors come without one;
  // the expected strings built by the helpers below keep the same difference.
  void Message(const std::string& line) override { trace.push_back("msg " + line); }
  void AddError(const std::string& text) override { trace.push_back("err " + text); }
};

// Everything one parse produced, copied out of Parse because the recording sink is local to that
// function.
struct ParseRun {
  ConfigParseResult result;
  ConfigValues values;
  std::vector<std::string> trace;
};

// Always uses the path "t.config" and the directory "/cfg": the path appears in every message line
// and the directory in every recorded load. The parser gets text.data() with text.size() rather
// than a C string, so embedded NUL bytes reach it, as NulByteIsOther needs.
ParseRun Parse(const std::string& text) {
  ParseRun run;
  Recorder_c sink;
  ConfigParseInput input;
  input.path = "t.config";
  input.directory = "/cfg";
  input.values = &run.values;
  input.sink = &sink;
  run.result = ParseConfigText(text.data(), text.size(), input);
  run.trace = sink.trace;
  return run;
}

// A line end is named ("near end of line"), every other text quoted.
std::string Near(const std::string& near) { return near == "\n" ? "end of line" : "'" + near + "'"; }
std::string Syntax(int line, const std::string& near) {
  return "msg riri3Z: Configuration file t.config, Line " + std::to_string(line) + ": Syntax Error near " +
         Near(near) + "\n";
}
// The same error as handed to AddError: an "err " prefix, then the line number, with no file name
// and no trailing newline.
std::string SyntaxKept(int line, const std::string& near) {
  return "err Line " + std::to_string(line) + ": Syntax Error near " + Near(near);
}
// Undefined and UndefinedKept form the same message and kept-error pair for a word that reads as
// an identifier but is no keyword.
std::string Undefined(int line, const std::string& word) {
  return "msg riri3Z: Configuration file t.config, Line " + std::to_string(line) +
         ": Undefined Identifier '" + word + "'\n";
}
std::string UndefinedKept(int line, const std::string& word) {
  return "err Line " + std::to_string(line) + ": Undefined Identifier '" + word + "'";
}

// One table row: name becomes the test's suffix, ok is the expected result.ok, and trace is the
// full expected sequence of recorded lines.
struct Case {
  const char* name;
  std::string text;
  bool ok;
  std::vector<std::string> trace;
};

class ConfigLangTable : public ::testing::TestWithParam<Case> {};

// Comparing the whole trace makes an extra, missing or reordered line fail, not just a wrong
// value.
TEST_P(ConfigLangTable, EffectsMessagesAndErrorsInOrder) {
  const Case& c = GetParam();
  ParseRun run = Parse(c.text);
  EXPECT_EQ(run.result.ok, c.ok);
  EXPECT_EQ(run.trace, c.trace);
}

// A 300-character name, refused in LongFileNameRefused, while its first 255 characters still load.
// The limit therefore lies somewhere from 256 to 300.
const std::string k300(300, 'a');

// The final lambda names each test after Case::name, so the names must be unique and usable as
// identifiers. In this table result.ok is false only where a failing statement ends the input with
// no newline after it. Errors followed by a line end are reported and parsing goes on with ok
// true. Worked values: mem_max = 64 reports 64 * 1048576 = 67108864, and -2048 gives -2147483648,
// the smallest 32-bit int, while 2048 is refused.
INSTANTIATE_TEST_SUITE_P(
    Statements, ConfigLangTable,
    ::testing::Values(
        Case{"Empty", "", true, {}},
        Case{"CommentsAndBlankLines", "# a comment\n\n  \t\n,;;# another\n", true, {}},
        Case{"ThreeValuesOnOneLine",
             "xmax = 1.5, xmin = -2; ymax=3",
             true,
             {"msg Xmax = 1.500000\n", "msg Xmin = -2.000000\n", "msg Ymax = 3.000000\n"}},
        Case{"SpeedInteger", "aspeed = 2", true, {"speed 2", "msg Animation Speed = 2.000000\n"}},
        Case{"ExponentIsAWord", "aspeed = 1e3\n", true, {Syntax(1, "1e3"), SyntaxKept(1, "1e3")}},
        Case{"PlusIsOther", "aspeed = +1\n", true, {Syntax(1, "+"), SyntaxKept(1, "+")}},
        Case{"MinusWithBlank", "aspeed = - 5", true, {"speed -5", "msg Animation Speed = -5.000000\n"}},
        Case{"MemMax", "mem_max = 64", true, {"msg MemoryMax = 67108864\n"}},
        Case{"MemMaxReal", "mem_max = 2.5\n", true, {Syntax(1, "2.5"), SyntaxKept(1, "2.5")}},
        Case{"MemMaxTooLarge", "mem_max = 2048\n", true, {Syntax(1, "2048"), SyntaxKept(1, "2048")}},
        Case{"MemMaxSmallestNegative", "mem_max = -2048\n", true, {"msg MemoryMax = -2147483648\n"}},
        Case{"IntegerBeyondInt32",
             "significant_digits = 99999999999\nsignificant_digits = 3\n",
             true,
             {Syntax(1, "99999999999"), SyntaxKept(1, "99999999999"), "digits 3",
              "msg Number of Significant digits = 3\n"}},
        Case{"FileKeywords",
             "map = /maps/coast.dxf\nparts = 'coast.dxf'\nqaver=a\nmefile=b\nlpdm=c\ndatafile=\"d e\"",
             true,
             {"load /cfg|/maps/coast.dxf", "load /cfg|coast.dxf", "load /cfg|a", "load /cfg|b", "load /cfg|c",
              "load /cfg|d e"}},
        Case{
            "ZoneWordIsAnError", "tzone = EST5EDT\n", true, {Syntax(1, "EST5EDT"), SyntaxKept(1, "EST5EDT")}},
        Case{"ZoneString", "tzone = 'EST5EDT'\ntzone = local_tzone", true, {"tz 0 EST5EDT", "tz 1 (none)"}},
        Case{"StringRunsToLastQuote",
             "map = \"a.dat\" # the \"b\"\nmap = 'c' # 'd' file\n",
             true,
             {"load /cfg|a.dat\" # the \"b", "load /cfg|c' # 'd", Syntax(2, "file"), SyntaxKept(2, "file")}},
        Case{"UnpairedQuoteIsOther", "map = 'abc\"\n", true, {Syntax(1, "'"), SyntaxKept(1, "'")}},
        Case{"KeywordsAreLowerCase",
             "Animation = on\ncolour[2] = red\nfoo[on] = 'x'\n",
             true,
             {Undefined(1, "Animation"), UndefinedKept(1, "Animation"), Undefined(2, "colour"),
              UndefinedKept(2, "colour"), Undefined(3, "foo"), UndefinedKept(3, "foo")}},
        Case{"WordsWithDigitsAndMinus",
             "1e5 = 3\nxmin-2 = 1\n12:30:00 = .5",
             true,
             {Undefined(1, "1e5"), UndefinedKept(1, "1e5"), Undefined(2, "xmin-2"),
              UndefinedKept(2, "xmin-2"), Undefined(3, "12:30:00"), UndefinedKept(3, "12:30:00")}},
        Case{"EffectBeforeSeparator",
             "xmax = 1 xmin = 2\nymax = 3\n",
             true,
             {"msg Xmax = 1.000000\n", Syntax(1, "xmin"), SyntaxKept(1, "xmin"), "msg Ymax = 3.000000\n"}},
        Case{"EffectBeforeSeparatorOnLastLine",
             "xmax = 1 xmin = 2",
             false,
             {"msg Xmax = 1.000000\n", Syntax(1, "xmin"), SyntaxKept(1, "xmin")}},
        Case{"ErrorOnLastLineWithoutNewline",
             "bounds = on\nfoo bar",
             false,
             {"bounds 1", "msg Show Data Bounds set On\n", Syntax(2, "bar"), SyntaxKept(2, "bar")}},
        Case{"ErrorOnLastLineWithNewline",
             "bounds = on\nfoo bar\n",
             true,
             {"bounds 1", "msg Show Data Bounds set On\n", Syntax(2, "bar"), SyntaxKept(2, "bar")}},
        Case{"LineNumberOfThirdLine", "\n\nbad bad\n", true, {Syntax(3, "bad"), SyntaxKept(3, "bad")}},
        Case{"ErrorAtTheNewlineCountsForItsLine", "\nxmax =\n", true, {Syntax(2, "\n"), SyntaxKept(2, "\n")}},
        Case{"ErrorsOnConsecutiveLinesBothReported",
             "aspeed = x y\nmsync = 3\nmsync = off",
             true,
             {Syntax(1, "x"), SyntaxKept(1, "x"), Syntax(2, "3"), SyntaxKept(2, "3"), "msync 0",
              "msg Model Sync. set to Off\n"}},
        Case{"AlternativeKeywords",
             "coords = sphericalcoords\nanimation = stopped\ncoords=cartesiancoords",
             true,
             {"msg Spherical Coordinate System\n", "dir 0", "msg Animation turned off\n",
              "msg Cartesian Coordinate System\n"}},
        Case{"AnimationForms",
             "animation = forward\nanimation = backward\nanimation = on\nanimation = off",
             true,
             {"dir 1", "msg Forward animation turned on\n", "dir -1", "msg Backward animation turned on\n",
              "dir 1", "msg Animation turned On\n", "dir 0", "msg Animation turned Off\n"}},
        Case{"NoRuleTakesTheseTokens",
             "special_mode = 1\ndravik = 2\nforward\n",
             true,
             {Syntax(1, "special_mode"), SyntaxKept(1, "special_mode"), Syntax(2, "dravik"),
              SyntaxKept(2, "dravik"), Syntax(3, "forward"), SyntaxKept(3, "forward")}},
        Case{"CrLfLines",
             "xmax = 1\r\nxmin = 2\r\nymax =\r\nzmax = 4\r\n",
             true,
             {"msg Xmax = 1.000000\n", "msg Xmin = 2.000000\n", Syntax(3, "\n"), SyntaxKept(3, "\n"),
              "msg Zmax = 4.000000\n"}},
        Case{"LoneCarriageReturnIsOther",
             "xmax = 1\rxmin = 2\n",
             true,
             {"msg Xmax = 1.000000\n", Syntax(1, "\r"), SyntaxKept(1, "\r")}},
        Case{"NulByteIsOther",
             std::string("xmax = 1\0\nzmin = 3\n", 19),
             true,
             {"msg Xmax = 1.000000\n", Syntax(1, std::string()), SyntaxKept(1, std::string()),
              "msg Zmin = 3.000000\n"}},
        Case{"EndOfInputAfterEquals", "xmax =", false, {Syntax(1, ""), SyntaxKept(1, "")}},
        // A file name longer than a token holds is refused, never loaded cut.
        Case{"LongFileNameRefused",
             "datafile = " + k300 + "\nmap = " + k300.substr(0, 255) + "\n",
             true,
             {"msg riri3Z: Configuration file t.config, Line 1: " + FileNameTooLongText(k300) + "\n",
              "err Line 1: " + FileNameTooLongText(k300), "load /cfg|" + k300.substr(0, 255)}},
        Case{"ClipsAndStretch",
             "toppartclip = 10.5\nbtmpartclip = -0.25\ninitzstretch = 007",
             true,
             {"msg toppartclip = 10.500000\n", "msg btmpartclip = -0.250000\n", "stretch 7",
              "msg Initial ZStretch = 7.000000\n"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Checks the values record instead of the trace. "coords = cartesian" sets coordKind to 1,
// mem_max=1 becomes 1048576, and a quoted zone leaves localZone at 0. After eleven lines, each
// ending in a newline, result.line is 12, the line after the last newline.
TEST(ConfigLang, ValuesLandInTheRecord) {
  ParseRun run =
      Parse("coords = cartesian\nxmax=1\nxmin=-1\nymax=2\nymin=-2\nzmax=3\nzmin=-3\ntoppartclip=9\n"
            "btmpartclip=-9\nmem_max=1\ntzone='GMT'\n");
  ASSERT_TRUE(run.result.ok);
  EXPECT_EQ(run.values.coordKind, 1);
  EXPECT_EQ(run.values.xmax, 1.0f);
  EXPECT_EQ(run.values.xmin, -1.0f);
  EXPECT_EQ(run.values.ymax, 2.0f);
  EXPECT_EQ(run.values.ymin, -2.0f);
  EXPECT_EQ(run.values.zmax, 3.0f);
  EXPECT_EQ(run.values.zmin, -3.0f);
  EXPECT_EQ(run.values.topClip, 9.0f);
  EXPECT_EQ(run.values.btmClip, -9.0f);
  EXPECT_EQ(run.values.memoryLimit, 1048576);
  EXPECT_EQ(run.values.localZone, 0);
  EXPECT_EQ(run.result.line, 12);
}

// The second statement is refused, as 2048 is in MemMaxTooLarge, and the limit set by the first
// statement, 4 * 1048576, stays in place.
TEST(ConfigLang, RefusedMemoryLimitKeepsTheOldOne) {
  ParseRun run = Parse("mem_max = 4\nmem_max = 4096\n");
  EXPECT_EQ(run.values.memoryLimit, 4 * 1048576);
}

// Each of the 10000 lines holding a lone "+" adds a message and a kept error, 20000 entries in
// all. Entry 19998 is the message for the last line, so line counting reaches 10000 and reporting
// does not stop after any number of errors.
TEST(ConfigLang, ManyErrorsAreAllReported) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "+\n";
  ParseRun run = Parse(text);
  EXPECT_TRUE(run.result.ok);
  ASSERT_EQ(run.trace.size(), 20000u);
  EXPECT_EQ(run.trace[19998], Syntax(10000, "+"));
}

// A 64 MiB word (64u << 20 bytes) used as a file name. The trace must hold only the message and
// the kept error, and the expected error is built from a 300-character name, so the refusal text
// must be the same for both lengths.
TEST(ConfigLang, HugeTokenScansInLinearTime) {
  std::string text = "map = " + std::string(64u << 20, 'w') + "\n";
  auto start = std::chrono::steady_clock::now();
  ParseRun run = Parse(text);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(run.result.ok);
  ASSERT_EQ(run.trace.size(), 2u);
  EXPECT_EQ(run.trace[1], "err Line 1: " + FileNameTooLongText(std::string(300, 'w'))) << "refused, not cut";
  // Well under a second in an optimised build; a scan that went back over
  // the token for each character would take hours, so the bound leaves
  // room for sanitizer builds on a loaded machine.
  EXPECT_LT(seconds, 60.0);
}

// 200000 bytes from a linear congruential step with a fixed seed, so every run parses the same
// input. Each byte is bits 16 to 23 of the state. The test only asks that the parse returns and
// that it reported something.
TEST(ConfigLang, BinaryInputNeverStopsTheParser) {
  std::string text;
  unsigned state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1103515245u + 12345u;
    text.push_back(static_cast<char>(state >> 16));
  }
  ParseRun run = Parse(text);
  EXPECT_FALSE(run.trace.empty());
}

} // namespace

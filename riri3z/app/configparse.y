// Grammar of the configuration language (bison, pure parser). Each statement
// takes effect in the action that reduces it, before the parser looks at the
// token after it: default reductions are made in consistent states only, so
// an error found at a separator still has "lines" on the stack to recover in.
%define api.pure full
%define api.prefix {cfgyy}
%define lr.default-reduction consistent
%define api.value.type {ConfigSemantic}
%param {void* scanner}
%parse-param {ConfigScanState* state}

%code requires {
#include "riri3z/app/configlang_impl.h"
#include "twClib/twstring.h"
}

%code {
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#undef yylex
#define yylex ConfigLex
int ConfigLex(CFGYYSTYPE* value, void* scanner);

// The parser keeps at most 500 states.
#define YYMAXDEPTH 500

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char small[512];
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string out;
  if (n < 0) {
    out.clear();
  } else if (static_cast<size_t>(n) < sizeof small) {
    out.assign(small, n);
  } else {
    out.resize(n + 1);
    std::vsnprintf(&out[0], out.size(), format, ap);
    out.resize(n);
  }
  va_end(ap);
  return out;
}

ConfigSink_c& Sink(ConfigScanState* s) { return *s->input->sink; }
ConfigValues& Values(ConfigScanState* s) { return *s->input->values; }

void SyntaxError(ConfigScanState* s, const std::string& near) {
  // A line end is named, not shown as a raw break inside the quotes.
  std::string shown = near.c_str(); // up to a NUL byte, as a C text shows
  std::string where = shown == "\n" || shown == "\r\n" ? "end of line" : "'" + shown + "'";
  Sink(s).Message(Format("%s: Configuration file %s, Line %d: Syntax Error near %s\n", "riri3Z",
                         s->input->path, s->line, where.c_str()));
  Sink(s).AddError(Format("Line %d: Syntax Error near %s", s->line, where.c_str()));
}

// A file name longer than a token holds is refused, not loaded cut.
void NameTooLong(ConfigScanState* s, const char* start) {
  std::string text = FileNameTooLongText(start);
  Sink(s).Message(Format("%s: Configuration file %s, Line %d: %s\n", "riri3Z", s->input->path, s->line,
                         text.c_str()));
  Sink(s).AddError(Format("Line %d: %s", s->line, text.c_str()));
}

void Undefined(ConfigScanState* s, const char* word) {
  Sink(s).Message(Format("%s: Configuration file %s, Line %d: Undefined Identifier '%s'\n", "riri3Z",
                         s->input->path, s->line, word));
  Sink(s).AddError(Format("Line %d: Undefined Identifier '%s'", s->line, word));
}

const char* OnOff(int v) { return v ? "On" : "Off"; }

// Decimal text to int32; false when it does not fit (negate: the text follows
// a minus sign).
bool ToInt32(const char* text, bool negate, int* out) {
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (errno == ERANGE) return false;
  if (negate) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

} // namespace

void cfgyyerror(void* scanner, ConfigScanState* state, const char* why) {
  (void)scanner;
  (void)why;
  SyntaxError(state, state->lastText);
}
}

%token ASPEED 257 END 258 TZONE 259 LOCAL_TZONE 260 COORDS 261 CARTESIAN 262 SPHERICAL 263
%token XMAX 264 XMIN 265 YMAX 266 YMIN 267 ZMAX 268 ZMIN 269 TOPPARTCLIP 270 BTMPARTCLIP 271
%token MAP 272 PARTS 273 QAVER 274 LPDM 275 MEFILE 276 WORD 277 STRING 278 INTEGER 279 REAL 280
%token MEM_MAX 281 INITZSTRETCH 282 MSYNC 283 ON 284 OFF 285 ANIMATION 286 FORWARD 287
%token BACKWARD 288 STOP 289 BOUNDS 290 DATAFILE 291 SIGNIFICANT_DIGITS 292
%token SPECIAL_MODE 293 DRAVIK 294 OTHER 295

%%

config  : lines last ;

lines   : %empty
        | lines stmt END            { state->texts.clear(); }
        | lines error END           { yyerrok; state->texts.clear(); }
        ;

last    : stmt ;

stmt    : %empty
        | ANIMATION '=' FORWARD     { Sink(state).SetAnimationDirection(1); Sink(state).Message("Forward animation turned on\n"); }
        | ANIMATION '=' BACKWARD    { Sink(state).SetAnimationDirection(-1); Sink(state).Message("Backward animation turned on\n"); }
        | ANIMATION '=' STOP        { Sink(state).SetAnimationDirection(0); Sink(state).Message("Animation turned off\n"); }
        | ANIMATION '=' switch      { Sink(state).SetAnimationDirection($3.i); Sink(state).Message(Format("Animation turned %s\n", OnOff($3.i))); }
        | MSYNC '=' switch          { Sink(state).SetModelSync($3.i); Sink(state).Message(Format("Model Sync. set to %s\n", OnOff($3.i))); }
        | BOUNDS '=' switch         { Sink(state).SetDataBounds($3.i); Sink(state).Message(Format("Show Data Bounds set %s\n", OnOff($3.i))); }
        | ASPEED '=' number         { Sink(state).SetAnimationSpeed($3.f); Sink(state).Message(Format("Animation Speed = %f\n", static_cast<double>($3.f))); }
        | TZONE '=' LOCAL_TZONE     { Values(state).localZone = 1; Sink(state).SetTimeZone(1, nullptr); }
        | TZONE '=' STRING          { Values(state).localZone = 0; Sink(state).SetTimeZone(0, $3.text); }
        | COORDS '=' CARTESIAN      { Values(state).coordKind = 1; Sink(state).Message("Cartesian Coordinate System\n"); }
        | COORDS '=' SPHERICAL      { Values(state).coordKind = 2; Sink(state).Message("Spherical Coordinate System\n"); }
        | XMAX '=' number           { Values(state).xmax = $3.f; Sink(state).Message(Format("Xmax = %f\n", static_cast<double>($3.f))); }
        | XMIN '=' number           { Values(state).xmin = $3.f; Sink(state).Message(Format("Xmin = %f\n", static_cast<double>($3.f))); }
        | YMAX '=' number           { Values(state).ymax = $3.f; Sink(state).Message(Format("Ymax = %f\n", static_cast<double>($3.f))); }
        | YMIN '=' number           { Values(state).ymin = $3.f; Sink(state).Message(Format("Ymin = %f\n", static_cast<double>($3.f))); }
        | ZMAX '=' number           { Values(state).zmax = $3.f; Sink(state).Message(Format("Zmax = %f\n", static_cast<double>($3.f))); }
        | ZMIN '=' number           { Values(state).zmin = $3.f; Sink(state).Message(Format("Zmin = %f\n", static_cast<double>($3.f))); }
        | TOPPARTCLIP '=' number    { Values(state).topClip = $3.f; Sink(state).Message(Format("toppartclip = %f\n", static_cast<double>($3.f))); }
        | BTMPARTCLIP '=' number    { Values(state).btmClip = $3.f; Sink(state).Message(Format("btmpartclip = %f\n", static_cast<double>($3.f))); }
        | INITZSTRETCH '=' number   { Sink(state).SetZStretch($3.f); Sink(state).Message(Format("Initial ZStretch = %f\n", static_cast<double>($3.f))); }
        | MEM_MAX '=' integer       {
            // Megabytes to bytes; a count that does not fit is refused.
            long long bytes = static_cast<long long>($3.i) * 1048576LL;
            if (bytes < INT_MIN || bytes > INT_MAX) {
              SyntaxError(state, $3.text);
              YYERROR;
            }
            Values(state).memoryLimit = static_cast<int>(bytes);
            Sink(state).Message(Format("MemoryMax = %d\n", static_cast<int>(bytes)));
          }
        | filekw '=' name           {
            if ($3.cut) NameTooLong(state, $3.text);
            else Sink(state).ConfigLoadFile(state->input->directory, $3.text);
          }
        | SIGNIFICANT_DIGITS '=' integer { Sink(state).SetSignificantDigits($3.i); Sink(state).Message(Format("Number of Significant digits = %d\n", $3.i)); }
        | WORD '=' anyval           { Undefined(state, $1.text); }
        | WORD '[' anyval ']' '=' anyval { Undefined(state, $1.text); }
        ;

filekw  : MAP | PARTS | QAVER | MEFILE | LPDM | DATAFILE ;

switch  : ON                        { $$.i = 1; }
        | OFF                       { $$.i = 0; }
        ;

number  : INTEGER                   { $$.f = std::strtof($1.text, nullptr); }
        | REAL                      { $$.f = std::strtof($1.text, nullptr); }
        | '-' INTEGER               { $$.f = -std::strtof($2.text, nullptr); }
        | '-' REAL                  { $$.f = -std::strtof($2.text, nullptr); }
        ;

integer : INTEGER                   {
            $$.text = $1.text;
            if (!ToInt32($1.text, false, &$$.i)) { SyntaxError(state, $1.text); YYERROR; }
          }
        | '-' INTEGER               {
            $$.text = $2.text;
            if (!ToInt32($2.text, true, &$$.i)) { SyntaxError(state, $2.text); YYERROR; }
          }
        ;

name    : WORD                      { $$ = $1; }
        | STRING                    { $$ = $1; }
        ;

anyval  : name | number | switch ;

%%

void ConfigSetText(ConfigScanState* state, ConfigSemantic* value, const char* text, std::size_t length) {
  value->cut = length > kConfigTextMax;
  if (value->cut) length = kConfigTextMax;
  state->texts.emplace_back(text, length);
  value->text = state->texts.back().c_str();
}

bool ConfigScanBuffer(char* base, size_t sizeWithNuls, ConfigScanState* state, void** scanner);
void ConfigScanEnd(void* scanner);

ConfigParseResult ParseConfigText(const char* data, std::size_t size, const ConfigParseInput& input) {
  ConfigParseResult result;
  ConfigScanState state;
  state.input = &input;
  // The scanner works in place on a copy that ends in two NUL bytes.
  std::string buffer(data, size);
  buffer.push_back('\0');
  buffer.push_back('\0');
  void* scanner = nullptr;
  if (!ConfigScanBuffer(&buffer[0], buffer.size(), &state, &scanner)) return result;
  int rc = 1;
  try {
    rc = cfgyyparse(scanner, &state);
  } catch (ConfigScanFailure&) {
    rc = 2;
  }
  ConfigScanEnd(scanner);
  result.ok = rc == 0;
  result.line = state.line;
  return result;
}

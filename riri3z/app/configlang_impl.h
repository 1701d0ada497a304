// Shared between the generated scanner and parser of the configuration
// language; not for other users.
#ifndef RIRI3Z_APP_CONFIGLANG_IMPL_H
#define RIRI3Z_APP_CONFIGLANG_IMPL_H

#include "riri3z/app/configlang.h"

#include <cstddef>
#include <deque>
#include <stdexcept>
#include <string>

// The value every token and grammar symbol carries: a text of at most 255
// characters, an integer or a real, whichever the symbol uses. Texts live in
// the parse's text pool, so the parser's stack copies stay small.
struct ConfigSemantic {
  const char* text;
  bool cut; // the text was longer than kConfigTextMax (set with text)
  int i;
  float f;
};

// State of one parse, reached from the scanner as its extra data.
struct ConfigScanState {
  const ConfigParseInput* input = nullptr;
  int line = 1;
  bool pendingNewline = false; // applied before the next token is scanned
  std::string lastText;        // the last token's text, for error messages
  // Texts of the tokens of the statement being parsed; emptied when a
  // statement has been reduced (no value refers to them then).
  std::deque<std::string> texts;
};

// A scanner failure (never expected: the input is in memory).
struct ConfigScanFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void ConfigSetText(ConfigScanState* state, ConfigSemantic* value, const char* text, std::size_t length);

#endif

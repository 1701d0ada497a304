// vuvuDOD's message output: everything it has to say goes to riri3Z as a
// link record and, at the same time, into the debug log.
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "vuvudod/core/comm.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace {
// Formats into at most 1023 characters; a longer text is cut there.
void Format(char (&buf)[1024], const char* format, va_list ap) {
  std::vsnprintf(buf, sizeof buf, format ? format : "", ap);
}

// The record to riri3Z; a report raises nothing, so a record that cannot be
// queued (the heap refused its copy) is left to the log alone.
template <class... A> void Send(int32_t type, A&&... args) noexcept {
  try {
    SndBackMsg(type, std::forward<A>(args)...);
  } catch (...) {
    DebugPrintAt("msgprintf", __LINE__, "vuvuDOD: a report could not be sent to riri3Z\n");
  }
}
} // namespace

void msgprintf(int, int, const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  Format(text, format, ap);
  va_end(ap);
  Send(BACK_ERROR, static_cast<const char*>(text));
  DebugPrintAt("msgprintf", 40, "%s", text);
}

void puprintf(int, int, int level, const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  Format(text, format, ap);
  va_end(ap);
  Send(BACK_MESSAGE, level, static_cast<const char*>(text));
  DebugPrintAt("puprintf", 39, "%s", text);
}

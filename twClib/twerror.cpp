#include "twClib/twerror.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Process-wide state of the family. The live count is read by the interrupt
// holds of the main thread while window threads may create errors too.
std::atomic<int> liveCount{0};
std::atomic<int> fileLineMode{0};

// The program name: null until set. Kept as a copy so callers may pass any
// text; a fixed buffer, so that setting it never allocates.
bool programNameSet = false;
char programName[256];

// The errors alive on this thread: a program keeps its memory limit from
// refusing what forming and reporting them needs.
thread_local int liveHere = 0;

void CountNew() {
  liveCount.fetch_add(1);
  ++liveHere;
}

void CountGone() {
  if (liveHere > 0) --liveHere;
  int n = liveCount.load();
  while (true) {
    if (n <= 0) {
      fputs("twError: inaccurate count of twError objects.\n", stderr);
      liveCount.store(0);
      return;
    }
    if (liveCount.compare_exchange_weak(n, n - 1)) return;
  }
}

const char* const kProgramUnknown = "ProgramUnknown";

// A text of an error object, made without raising: when memory is exhausted
// the error must still be made (it may be the one reporting that), so a text
// that cannot get storage stays null.
twString QuietText(const char* text) {
  twStringQuietAlloc quiet;
  return twString(text);
}

} // namespace

namespace {

// Output of bounded length: characters beyond the capacity are dropped.
class BoundedText {
public:
  void Append(const char* text, std::size_t n) {
    const std::size_t room = sizeof buffer_ - 1 - length_;
    if (n > room) n = room;
    std::memcpy(buffer_ + length_, text, n);
    length_ += n;
    buffer_[length_] = '\0';
  }
  void Append(const char* text) { Append(text, std::strlen(text)); }
  const char* Text() const { return buffer_; }

private:
  char buffer_[4096] = {};
  std::size_t length_ = 0;
};

long long AsSigned(const twMsgArg& a) {
  switch (a.kind) {
  case twMsgArg::kSigned:
    return a.i;
  case twMsgArg::kUnsigned:
    return static_cast<long long>(a.u);
  case twMsgArg::kDouble:
    if (!(a.d > -9.2e18 && a.d < 9.2e18)) return 0; // NaN or beyond the range of the conversion
    return static_cast<long long>(a.d);
  default:
    return 0;
  }
}

unsigned long long AsUnsigned(const twMsgArg& a) {
  return a.kind == twMsgArg::kUnsigned ? a.u : static_cast<unsigned long long>(AsSigned(a));
}

double AsDouble(const twMsgArg& a) {
  switch (a.kind) {
  case twMsgArg::kSigned:
    return static_cast<double>(a.i);
  case twMsgArg::kUnsigned:
    return static_cast<double>(a.u);
  case twMsgArg::kDouble:
    return a.d;
  default:
    return 0.0;
  }
}

// Formats format with typed arguments: every conversion takes its value from
// the argument's own kind, converted to what the conversion prints.
void FormatArgs(BoundedText& out, const char* format, const twMsgArg* args, int count) {
  int next = 0;
  const char* f = format;
  while (*f) {
    if (*f != '%') {
      const char* start = f;
      while (*f && *f != '%') ++f;
      out.Append(start, static_cast<std::size_t>(f - start));
      continue;
    }
    const char* start = f++;
    if (*f == '%') {
      out.Append("%", 1);
      ++f;
      continue;
    }
    // Flags, width and precision go into the spec as they are; a "*" takes
    // its number from the arguments.
    std::string spec = "%";
    while (*f && std::strchr("-+ #0'", *f)) spec += *f++;
    auto number = [&](void) {
      if (*f == '*') {
        ++f;
        spec += std::to_string(next < count ? AsSigned(args[next++]) : 0);
      } else {
        while (*f >= '0' && *f <= '9') spec += *f++;
      }
    };
    number();
    if (*f == '.') {
      spec += *f++;
      number();
    }
    int lengthBits = 32; // of the integer conversions
    bool narrowChar = false, narrowShort = false;
    while (*f && std::strchr("hlLqjzt", *f)) {
      if (*f == 'h') {
        narrowChar = narrowShort;
        narrowShort = true;
      } else if (*f != 'L') {
        lengthBits = 64;
      }
      ++f;
    }
    const char conv = *f;
    if (!conv || !std::strchr("diouxXcfFeEgGaAspn", conv)) {
      // Not a conversion: keep the text as written.
      out.Append(start, static_cast<std::size_t>(f - start));
      continue;
    }
    ++f;
    if (next >= count) continue; // no argument for it: print nothing
    const twMsgArg& a = args[next++];
    char piece[4096];
    piece[0] = '\0';
    switch (conv) {
    case 'd':
    case 'i': {
      long long v = AsSigned(a);
      if (narrowChar)
        v = static_cast<signed char>(v);
      else if (narrowShort)
        v = static_cast<short>(v);
      snprintf(piece, sizeof piece, (spec + "lld").c_str(), v);
      break;
    }
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
      unsigned long long v = AsUnsigned(a);
      if (narrowChar)
        v = static_cast<unsigned char>(v);
      else if (narrowShort)
        v = static_cast<unsigned short>(v);
      else if (lengthBits == 32)
        v = static_cast<unsigned int>(v);
      snprintf(piece, sizeof piece, (spec + "ll" + conv).c_str(), v);
      break;
    }
    case 'c':
      snprintf(piece, sizeof piece, (spec + "c").c_str(),
               static_cast<int>(static_cast<unsigned char>(AsSigned(a))));
      break;
    case 's': {
      char number[64];
      const char* text = a.s;
      if (a.kind == twMsgArg::kText) {
        if (!text) text = "(null)";
      } else if (a.kind == twMsgArg::kDouble) {
        snprintf(number, sizeof number, "%g", a.d);
        text = number;
      } else if (a.kind == twMsgArg::kPointer) {
        snprintf(number, sizeof number, "%p", a.p);
        text = number;
      } else {
        snprintf(number, sizeof number, "%lld", AsSigned(a));
        text = number;
      }
      snprintf(piece, sizeof piece, (spec + "s").c_str(), text);
      break;
    }
    case 'p':
      snprintf(piece, sizeof piece, (spec + "p").c_str(),
               a.kind == twMsgArg::kPointer ? a.p : static_cast<const void*>(a.s));
      break;
    case 'n':
      break; // never write through an argument
    default: // the floating conversions
      snprintf(piece, sizeof piece, (spec + conv).c_str(), AsDouble(a));
      break;
    }
    out.Append(piece);
  }
}

} // namespace

twString MsgStrArgs(const twMsgRow* catalogue, int code, const twMsgArg* args, int count) {
  const char* format = nullptr;
  for (const twMsgRow* row = catalogue; row && row->text; ++row)
    if (row->code == code) format = row->text; // the last matching row wins

  BoundedText text;
  if (format) {
    FormatArgs(text, format, args, count);
  } else {
    char unknown[64];
    snprintf(unknown, sizeof unknown, "Unkown error %d", code);
    text.Append(unknown);
  }
  return twString(text.Text());
}

twError::twError(const char* programName, const char* file, int line, int facility, int code,
                 const char* message)
    : valid_(1), file_(QuietText(file)), line_(line), facility_(facility), code_(code),
      message_(QuietText(message)), reported_(0) {
  CountNew();
  if (!programNameSet && programName) SetProgramName(programName);
}

twError::twError() : valid_(0), line_(-1), facility_(-1), code_(-1), reported_(0) { CountNew(); }

twError::twError(const twError& other) : valid_(0), line_(-1), facility_(-1), code_(-1), reported_(0) {
  CountNew();
  Copy(other);
}

twError& twError::operator=(const twError& other) {
  if (&other != this) Copy(other);
  return *this;
}

twError::~twError() { CountGone(); }

void twError::Copy(const twError& other) {
  // Copies are made while the error travels to its handler, where a raise
  // would end the process.
  twStringQuietAlloc quiet;
  valid_ = other.valid_;
  file_ = other.file_;
  line_ = other.line_;
  facility_ = other.facility_;
  code_ = other.code_;
  message_ = other.message_;
  reported_ = other.reported_;
}

namespace {

// The full text of an error for its report. The report functions raise
// nothing: when memory is exhausted and ErrorStr cannot be made, the same text
// is composed in a fixed buffer instead (cut to its size).
class ReportText {
public:
  explicit ReportText(const twError& e) {
    try {
      text_ = e.ErrorStr();
    } catch (const twString_Alloc&) {
      Compose(e);
    }
  }
  const char* Get() const {
    const char* t = text_;
    return t ? t : fallback_;
  }

private:
  void Compose(const twError& e) {
    const char* name = twError::GetProgramName();
    const char* message = e.GetMessage();
    if (twError::GetFileLineMode() != 0) {
      const char* file = e.GetFile();
      snprintf(fallback_, sizeof fallback_, "%s: %s, %d: %s", name ? name : "", file ? file : "", e.GetLine(),
               message ? message : "");
    } else {
      snprintf(fallback_, sizeof fallback_, "%s: %s", name ? name : "", message ? message : "");
    }
  }

  twString text_;
  char fallback_[8192] = "";
};

} // namespace

bool twError::BeginReport() {
  if (reported_) return false;
  reported_ = 1;
  return true;
}

void twError::WriteToStderr() {
  const ReportText text(*this);
  fprintf(stderr, "%s\n", text.Get());
}

void twError::Report() {
  if (BeginReport()) WriteToStderr();
}

void twError::SetMsg(const twString& message) {
  twStringQuietAlloc quiet;
  twString m(message);
  AddFileLine(m);
  message_ = m;
  reported_ = 0;
}

void twError::SetMsg(const char* message) { SetMsg(twString(message)); }

void twError::AddFileLine(twString& message) const {
  const char* text = message;
  if (fileLineMode.load() != 0 || !text || ::strncmp(text, "$FL", 3) != 0) return;
  char line[16];
  snprintf(line, sizeof line, ", %d: ", static_cast<int>(line_));
  twString expanded(file_);
  expanded += line;
  expanded += text + 3;
  message = expanded;
}

twString twError::ErrorStr() const {
  const char* name = GetProgramName();
  twString s(name ? name : "");
  s += ": ";
  if (fileLineMode.load() != 0) {
    char line[16];
    snprintf(line, sizeof line, "%d", static_cast<int>(line_));
    s += file_;
    s += ", ";
    s += line;
    s += ": ";
  }
  s += message_;
  return s;
}

void twError::SetProgramName(const char* name) {
  if (name) {
    snprintf(programName, sizeof programName, "%s", name);
    programNameSet = true;
  } else {
    programName[0] = '\0';
    programNameSet = false;
  }
}

const char* twError::GetProgramName() { return programNameSet ? programName : nullptr; }

void twError::ResetProgramNameForTest() { SetProgramName(nullptr); }

int twError::SetFileLineMode(int mode) { return fileLineMode.exchange(mode); }

int twError::GetFileLineMode() { return fileLineMode.load(); }

int twError::GetErrorCount() { return liveCount.load(); }

int twError::GetErrorCountOnThisThread() { return liveHere; }

int twError::SetErrorCountForTest(int count) { return liveCount.exchange(count); }

clibError::clibError(const char* file, int line, int code, const char* message)
    : twError(kProgramUnknown, file, line, 11, code, message) {}

#define TW_CLIB_ERROR_CTOR(Name)                                                                             \
  Name::Name(const char* file, int line) : clibError(file, line, kCode) {                                    \
    twStringQuietAlloc quiet;                                                                                \
    SetMsg(MsgStr(clibCatalogue, kCode));                                                                    \
  }

TW_CLIB_ERROR_CTOR(dlgmap_Alloc)
TW_CLIB_ERROR_CTOR(twInfAry_Alloc)
TW_CLIB_ERROR_CTOR(twInfAry_BadEntry)
TW_CLIB_ERROR_CTOR(twInvalidAlloc)
TW_CLIB_ERROR_CTOR(twList_Alloc)
TW_CLIB_ERROR_CTOR(twNoSuchEntry)
TW_CLIB_ERROR_CTOR(twRefPtr_Alloc)
TW_CLIB_ERROR_CTOR(twString_Alloc)

#undef TW_CLIB_ERROR_CTOR

void twRefPtr_DoErrorThrow(const char* file, int line) { throw twRefPtr_Alloc(file, line); }

AppError_c::AppError_c(const char* file, int line, int facility, int code, const char* message)
    : twError(AppProgramName(), file, line, facility, code, message) {}

void AppMsgError_c::Report() {
  if (!BeginReport()) return;
  const ReportText text(*this);
  msgprintf(0, 0, "%s\n", text.Get());
}

void AppAlertError_c::Report() {
  if (!BeginReport()) return;
  const ReportText text(*this);
  puprintf(0, 0, 0, "%s", text.Get());
  msgprintf(0, 0, "%s\n", text.Get());
}

void AppPopupError_c::Report() {
  if (!BeginReport()) return;
  const ReportText text(*this);
  puprintf(0, 0, 0, "%s", text.Get());
}

#include "twClib/debug.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace {

// Formatted texts are cut to this many bytes, terminator included.
constexpr std::size_t kTextSize = 1024;
// Stored source file names are cut to this many bytes, terminator included.
constexpr std::size_t kFileSize = 256;
// Entries that wait for a flush are written together once they fill this
// many bytes.
constexpr std::size_t kChunk = 4096;
// The longest entry: a newline, a cut file name, "(", a line number, "): "
// and a cut text.
constexpr std::size_t kLongestEntry = 1 + (kFileSize - 1) + 1 + 11 + 3 + (kTextSize - 1);

const char kSharedName[] = "DEBUG.OUT";
const char kStartStamp[] = "\nDebug Started: ";
const char kEndStamp[] = "Debug Ended:   ";

// One lock for the whole module. It is recursive because the free functions
// call the log's members, which lock as well. Never destroyed, so that a log
// ended from a static destructor still finds it.
std::recursive_mutex& ModuleLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

Debug_c* gCurrent = nullptr;
// The open logs, newest first, and whether the program's end is hooked or
// has come.
Debug_c* gOpenLogs = nullptr;
bool gEndHooked = false;
bool gEnding = false;
FILE* gShared = nullptr;
int gSharedUses = 0;
char gFile[kFileSize] = "";
int gLine = 0;

std::atomic<DebugClock_t> gClock{nullptr};
std::atomic<twSleepHook_t> gSleep{nullptr};
std::atomic<DebugLogOpener_t> gOpener{nullptr};

// The C library's own way: an emptied file is emptied once and then, like
// every log, appended to, so that each write lands at the end of the file
// whoever else writes there.
std::FILE* OpenAppending(const char* name, int truncate) {
  if (truncate) {
    std::FILE* emptied = std::fopen(name, "we");
    if (!emptied) return nullptr;
    std::fclose(emptied);
  }
  // "e": close-on-exec, so that the child program does not inherit the log.
  return std::fopen(name, "ae");
}

// A log's stream: opened by the installed opener and unbuffered, so that
// what the log hands it in one call reaches the file in one write.
std::FILE* OpenLogStream(const char* name, int truncate) {
  const DebugLogOpener_t opener = gOpener.load();
  std::FILE* stream = (opener ? opener : OpenAppending)(name, truncate);
  if (stream) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

// The calendar-time text of the current local time, in the fixed C form
// "Thu Jan  1 00:00:00 1970" (no newline), independent of the locale.
void TimeText(char* out, std::size_t size) {
  static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const DebugClock_t clock = gClock.load();
  const std::time_t now = clock ? clock() : std::time(nullptr);
  struct tm local;
  if (!localtime_r(&now, &local) || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 ||
      local.tm_mon > 11) {
    std::snprintf(out, size, "(time unavailable)");
    return;
  }
  std::snprintf(out, size, "%s %s%3d %.2d:%.2d:%.2d %lld", kDays[local.tm_wday], kMonths[local.tm_mon],
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 1900LL + local.tm_year);
}

void DopenLocked(const char* name, char truncate) {
  if (gCurrent) return;
  // The log never raises: without memory for it the program simply has none.
  gCurrent = name ? new (std::nothrow) Debug_c(name, truncate) : new (std::nothrow) Debug_c(truncate);
}

void DendLocked() {
  Debug_c* old = gCurrent;
  gCurrent = nullptr;
  delete old;
}

void SetFileLineLocked(const char* file, int line) {
  std::snprintf(gFile, sizeof gFile, "%s", file ? file : "");
  gLine = line;
}

void PrintLocked(const char* format, va_list args) {
  DopenLocked(nullptr, 0);
  char text[kTextSize];
  std::vsnprintf(text, sizeof text, format, args);
  if (!gCurrent) return;
  if (gFile[0] != '\0')
    gCurrent->dprintf(gFile, gLine, "%s", text);
  else
    gCurrent->dprintf("%s", text);
}

void DefaultSleep(unsigned milliseconds) {
  if (milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

Debug_c::Debug_c(const char* name, char truncate) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  open(name ? OpenLogStream(name, truncate) : nullptr);
}

Debug_c::Debug_c(char /*flag*/) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  if (!gShared) gShared = OpenLogStream(kSharedName, 0);
  if (gShared) {
    ++gSharedUses;
    shared_ = true;
  }
  open(gShared);
}

Debug_c::~Debug_c() { close(); }

void Debug_c::open(FILE* stream) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  stream_ = stream;
  if (stream_) Enlist();
  timeStamp(kStartStamp);
  flush();
}

void Debug_c::Enlist() {
  if (openLink_) return;
  nextOpen_ = gOpenLogs;
  if (nextOpen_) nextOpen_->openLink_ = &nextOpen_;
  gOpenLogs = this;
  openLink_ = &gOpenLogs;
  // The C library writes out only its own buffers at the program's end; the
  // entries waiting here are written by this hook. Should the C library have
  // no room for it, the next log opened asks again.
  if (!gEndHooked) gEndHooked = std::atexit(&Debug_c::AtProgramEnd) == 0;
}

void Debug_c::Delist() {
  if (!openLink_) return;
  *openLink_ = nextOpen_;
  if (nextOpen_) nextOpen_->openLink_ = openLink_;
  nextOpen_ = nullptr;
  openLink_ = nullptr;
}

void Debug_c::AtProgramEnd() noexcept {
  try {
    std::lock_guard<std::recursive_mutex> hold(ModuleLock());
    // What later hooks and static destructors still write must not wait for
    // a flush that no longer comes.
    gEnding = true;
    for (Debug_c* log = gOpenLogs; log; log = log->nextOpen_) log->Drain();
  } catch (...) {
    // Without its lock the module cannot write; the program ends anyway.
  }
}

void Debug_c::close() {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  Delist();
  if (!stream_) return;
  timeStamp(kEndStamp);
  Drain();
  if (shared_) {
    // The shared file stays open while other logs still write to it.
    std::fflush(stream_);
    if (--gSharedUses <= 0) {
      if (stream_ == gShared) gShared = nullptr;
      gSharedUses = 0;
      std::fclose(stream_);
    }
  } else {
    std::fclose(stream_);
  }
  stream_ = nullptr;
  shared_ = false;
}

void Debug_c::WriteEntry(const char* file, int line, const char* text) {
  static_assert(sizeof pending_ >= kChunk + kLongestEntry + 1, "room for a chunk and one more entry");
  if (!stream_) return;
  // Every entry is put together whole and handed on with whole entries only,
  // so that another writer of the file can come between two entries but
  // never inside one.
  if (pendingSize_ >= kChunk) Drain();
  const std::size_t room = sizeof pending_ - pendingSize_;
  const int made = file ? std::snprintf(pending_ + pendingSize_, room, "\n%s(%d): %s", file, line, text)
                        : std::snprintf(pending_ + pendingSize_, room, "\n%s", text);
  if (made > 0) pendingSize_ += std::min(static_cast<std::size_t>(made), room - 1);
  if (alwaysFlush_ || gEnding || pendingSize_ >= kChunk) Drain();
}

void Debug_c::Drain() {
  if (!stream_ || pendingSize_ == 0) return;
  std::fwrite(pending_, 1, pendingSize_, stream_);
  std::fflush(stream_);
  pendingSize_ = 0;
}

void Debug_c::dprintf(const char* format, ...) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  char text[kTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WriteEntry(nullptr, 0, text);
}

void Debug_c::dprintf(const char* file, int line, const char* format, ...) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  char text[kTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WriteEntry(file ? file : "", line, text);
}

void Debug_c::timeStamp(const char* message) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  char now[64];
  TimeText(now, sizeof now);
  dprintf("%s%s", message ? message : "", now);
}

void Debug_c::alwaysFlush(int on) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  alwaysFlush_ = on;
  flush();
}

void Debug_c::flush() {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  Drain();
}

void Dopen(const char* name, char truncate) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  DopenLocked(name, truncate);
}

void Dnew(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  DendLocked();
  DopenLocked(name, 1);
}

void Dstart(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  DendLocked();
  DopenLocked(name, 0);
}

void Dend() {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  DendLocked();
}

void DtimeStamp(const char* message) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  DopenLocked(nullptr, 0);
  if (gCurrent) gCurrent->timeStamp(message);
}

void DalwaysFlush(int on) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  DopenLocked(nullptr, 0);
  if (gCurrent) gCurrent->alwaysFlush(on);
}

void DebugSetFileLine(const char* file, int line) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  SetFileLineLocked(file, line);
}

void DebugPrint(const char* format, ...) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  va_list args;
  va_start(args, format);
  PrintLocked(format, args);
  va_end(args);
}

void DebugPrintAt(const char* file, int line, const char* format, ...) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  SetFileLineLocked(file, line);
  va_list args;
  va_start(args, format);
  PrintLocked(format, args);
  va_end(args);
}

DebugClock_t DebugSetClock(DebugClock_t clock) { return gClock.exchange(clock); }

DebugLogOpener_t DebugSetLogOpener(DebugLogOpener_t opener) { return gOpener.exchange(opener); }

int twUsleep(unsigned microseconds) {
  const twSleepHook_t hook = gSleep.load();
  (hook ? hook : DefaultSleep)(microseconds / 1000);
  return 0;
}

twSleepHook_t twSetSleepHook(twSleepHook_t hook) { return gSleep.exchange(hook); }

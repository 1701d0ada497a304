// The debug log: one text log per program, written by every module with the
// source position of the call in front of each entry.
//
// A caller states where it is with DebugSetFileLine and then writes with
// DebugPrint. A program that writes before it has opened its own log writes to
// the shared "DEBUG.OUT" of the current directory. Every entry is a newline
// followed by the text, so the last line of a log has no newline at its end.
//
// The module guards its state with its own mutex: the window threads of the
// graphics process write to the log as well as the main thread. Log files are
// opened close-on-exec so that a child program never inherits them.
//
// Two runs may write one log (two programs started from one installation
// folder): every log file is appended to, and every entry reaches the file
// in one write together with whole entries only, so no line of one run is
// cut by the other's. A program can install an opener of its platform that
// also leaves a log in use by another run unemptied.
//
// Entries of a log that is not flushed per entry wait in the log until a
// chunk of them has gathered. A program that ends normally without ending
// its logs (exit, a return from main) still finds every entry in the file:
// the first log opened hooks the program's end, which writes out what every
// open log holds; from then on every entry is written at once.
#ifndef TWCLIB_DEBUG_H
#define TWCLIB_DEBUG_H

#include <cstddef>
#include <cstdio>
#include <ctime>

class Debug_c {
public:
  // Opens the named file for appending (emptied first when truncate is not
  // 0) with the installed opener and starts the log on it. A file that cannot
  // be opened leaves a log that writes nothing.
  Debug_c(const char* name, char truncate);
  // Starts the log on the shared "DEBUG.OUT" stream, opening it for appending
  // when no other log uses it. The flag has no effect.
  explicit Debug_c(char flag);
  ~Debug_c();

  Debug_c(const Debug_c&) = delete;
  Debug_c& operator=(const Debug_c&) = delete;

  // Stores the stream, writes the start stamp and flushes.
  void open(FILE* stream);
  // Writes the end stamp and closes the stream (the shared stream only when its
  // last log closes). Nothing when there is no stream.
  void close();
  // Formats the text (at most 1023 characters) and writes it as one entry.
  void dprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The same with the entry form "file(line): text".
  void dprintf(const char* file, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // Writes the message followed by the current local time text as one entry.
  void timeStamp(const char* message);
  void alwaysFlush(int on);
  void flush();

private:
  void WriteEntry(const char* file, int line, const char* text);
  // Writes the entries that wait, in one write.
  void Drain();
  // The open logs, whose entries the program's end writes out.
  void Enlist();
  void Delist();
  static void AtProgramEnd() noexcept;

  FILE* stream_ = nullptr;
  Debug_c* nextOpen_ = nullptr;
  Debug_c** openLink_ = nullptr; // the pointer to this log in the list; null when not in it
  // Whole entries not yet written: a chunk of entries and room for one more
  // of the longest (a cut file name, a line number and a cut text).
  char pending_[4096 + 1312];
  std::size_t pendingSize_ = 0;
  int alwaysFlush_ = 0;
  bool shared_ = false;
};

// When no log exists, creates one: on the named file, or on the shared
// "DEBUG.OUT" when name is null. When a log exists nothing happens.
void Dopen(const char* name = nullptr, char truncate = 0);
// Ends the current log, then opens a fresh one in the emptied file.
void Dnew(const char* name);
// Ends the current log, then opens one that appends to the file.
void Dstart(const char* name);
// Ends the current log (end stamp, stream closed) and leaves none.
void Dend();
void DtimeStamp(const char* message);
void DalwaysFlush(int on);

// Stores the source position for the following prints (the file name is cut
// to 255 characters; an empty or null name means no position).
void DebugSetFileLine(const char* file, int line);
// Writes one entry to the current log, opening "DEBUG.OUT" when there is none.
// The formatted text goes to the file unchanged, percent signs included.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// DebugSetFileLine and DebugPrint in one step, so that a print from one thread
// cannot take the position another thread has just set.
void DebugPrintAt(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The clock behind the time stamps (defaults to the system's calendar clock).
// Returns the previous clock; a null clock restores the default.
using DebugClock_t = std::time_t (*)();
DebugClock_t DebugSetClock(DebugClock_t clock);

// Opens the file of a log for appending, emptied first when truncate is not
// 0; null when it cannot be opened. The stream must append (every write at
// the end of the file) and be opened close-on-exec. Returns the previous
// opener; a null opener restores the default, the C library's fopen.
using DebugLogOpener_t = std::FILE* (*)(const char* name, int truncate);
DebugLogOpener_t DebugSetLogOpener(DebugLogOpener_t opener);

// Sleeps for microseconds / 1000 milliseconds (integer division) and returns
// 0. It is deliberately not called usleep: that name belongs to the C library,
// whose callers expect microseconds.
int twUsleep(unsigned microseconds);
// The sleep behind twUsleep, given whole milliseconds (0 yields the processor).
// Returns the previous hook; a null hook restores the default.
using twSleepHook_t = void (*)(unsigned milliseconds);
twSleepHook_t twSetSleepHook(twSleepHook_t hook);

#endif

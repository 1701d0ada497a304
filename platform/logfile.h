// The file of a debug log that more than one run may write: two programs
// started from one installation folder both write their log there.
#ifndef PLATFORM_LOGFILE_H
#define PLATFORM_LOGFILE_H

#include <cstdio>

namespace platform {

// Opens the log file for appending and close-on-exec, and marks it in use
// for as long as the stream stays open. truncate not 0 empties the file
// first, but only when no other run has it in use: a run that starts beside
// another appends to their common log instead of taking the other's lines
// away. Null when the file cannot be opened. Its form fits the debug
// module's log opener.
std::FILE* OpenLogFile(const char* name, int truncate);

} // namespace platform

#endif

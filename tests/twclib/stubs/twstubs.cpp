/*
 * Provides the recording doubles: the two message functions format their arguments and append a
 * record to one shared list, and a data-space delete hook appends ids to another. Both lists are
 * function-local statics guarded by one mutex, so concurrent calls are recorded whole, and the
 * readers return copies taken under the lock. The program name and catalogue are plain pointers
 * that the setters replace without locking.
 */
#include "tests/twclib/stubs/twstubs.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "twClib/twalloc.h"
#include "twClib/twerror.h"

namespace {

std::mutex stubMutex;

std::vector<twstubs::MessageCall>& Calls() {
  static std::vector<twstubs::MessageCall> calls;
  return calls;
}

std::vector<int>& Deleted() {
  static std::vector<int> ids;
  return ids;
}

const char* programName = "vuvuDOD";
const twMsgRow* catalogue = vuvuDODCatalogue;

// The text goes into a 4096-byte buffer; vsnprintf cuts longer text and still terminates it, and a
// null format is formatted as empty.
std::string Format(const char* format, va_list args) {
  char buffer[4096];
  vsnprintf(buffer, sizeof buffer, format ? format : "", args);
  return buffer;
}

void RecordDelete(int32_t id) {
  std::lock_guard<std::mutex> lock(stubMutex);
  Deleted().push_back(id);
}

} // namespace

void msgprintf(int, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  // Formatting happens before the lock is taken, so only the append is serialised.
  std::lock_guard<std::mutex> lock(stubMutex);
  // The -1 marks msgprintf, which has no level.
  Calls().push_back({false, -1, format ? format : "", text});
}

void puprintf(int, int, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(stubMutex);
  Calls().push_back({true, level, format ? format : "", text});
}

const char* AppProgramName() { return programName; }

const twMsgRow* AppCatalogue() { return catalogue; }

namespace twstubs {

std::vector<MessageCall> Messages() {
  std::lock_guard<std::mutex> lock(stubMutex);
  return Calls();
}

void ClearMessages() {
  std::lock_guard<std::mutex> lock(stubMutex);
  Calls().clear();
}

void SetProgramName(const char* name) { programName = name; }

void SetCatalogue(const twMsgRow* rows) { catalogue = rows; }

// Routes data-space deletions to RecordDelete through the library's hook, or clears the hook.
void RecordDataSpaceDeletes(bool on) { SetDataSpaceDeleteHook(on ? &RecordDelete : nullptr); }

std::vector<int> DeletedDataSpaces() {
  std::lock_guard<std::mutex> lock(stubMutex);
  return Deleted();
}

void ClearDeletedDataSpaces() {
  std::lock_guard<std::mutex> lock(stubMutex);
  Deleted().clear();
}

} // namespace twstubs

/*
 * Answers the library's questions about files through std::filesystem and POSIX stat, converting
 * each internal backslash path to slash form at the call. Process-wide state is limited to two
 * things: the list of file-system devices met, which fixes their numbers, and the replaceable
 * clock behind MENow. Sleeping is passed on to twUsleep.
 */
#include "medata/mefs.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "twClib/debug.h"

namespace fs = std::filesystem;

std::string METoInternalPath(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string METoSystemPath(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

namespace {

int CauseOf(const std::error_code& ec) {
  if (ec == std::errc::no_such_file_or_directory) return MECauseNoEntry;
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
    return MECausePermission;
  if (ec == std::errc::not_a_directory) return MECauseNotDirectory;
  if (ec == std::errc::too_many_symbolic_link_levels) return MECauseLoop;
  return MECauseOther;
}

} // namespace

// The status follows links, so a broken link counts as missing. A path that does not exist gives
// not_found with no error code set, hence the explicit MECauseNoEntry.
int MEPathStatus(const std::string& internalPath, int* kind, int* cause) {
  std::error_code ec;
  const fs::file_status st = fs::status(METoSystemPath(internalPath), ec);
  if (ec || st.type() == fs::file_type::not_found) {
    if (cause) *cause = ec ? CauseOf(ec) : MECauseNoEntry;
    if (kind) *kind = MEPathMissing;
    return -1;
  }
  if (kind) {
    if (st.type() == fs::file_type::regular)
      *kind = MEPathRegular;
    else if (st.type() == fs::file_type::directory)
      *kind = MEPathDirectory;
    else
      *kind = MEPathOther;
  }
  if (cause) *cause = MECauseNone;
  return 1;
}

bool MEPathExists(const std::string& internalPath) {
  return MEPathStatus(internalPath, nullptr, nullptr) == 1;
}

namespace {

// File systems keep times in steps of up to two seconds (FAT); a change
// within the step of the last one may leave the time as it was.
constexpr long long kSettleNanoseconds = 2000000000LL;

long long Nanoseconds(const struct timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

} // namespace

// The stamp is reset first, so a failed stat leaves it unknown with size -1. Settled means last
// modified more than two seconds before now. A file written at 100.0 s and stamped at 101.5 s is
// unsettled, and Unchanged then never reports it as unchanged.
int MEPathStamp(const std::string& internalPath, MEFileStamp_c& stamp) {
  stamp = MEFileStamp_c();
  struct stat st {};
  if (stat(METoSystemPath(internalPath).c_str(), &st) != 0) return -1;
  stamp.device = static_cast<unsigned long long>(st.st_dev);
  stamp.inode = static_cast<unsigned long long>(st.st_ino);
  stamp.size = static_cast<long long>(st.st_size);
  stamp.modified = Nanoseconds(st.st_mtim);
  stamp.changed = Nanoseconds(st.st_ctim);
  stamp.known = true;
  // The system's own clock: the one the file system stamps with.
  const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  stamp.settled = stamp.modified < now - kSettleNanoseconds;
  return 1;
}

// Converts through the file's age rather than its raw time: a file written 30 s ago by the file
// clock gives the calendar now minus 30.
double MEPathModTime(const std::string& internalPath) {
  std::error_code ec;
  const auto stamp = fs::last_write_time(METoSystemPath(internalPath), ec);
  if (ec) return -1.0;
  // The file clock's epoch is not the calendar's: go through "now" on both.
  const auto age = fs::file_time_type::clock::now() - stamp;
  const double ageSeconds = std::chrono::duration<double>(age).count();
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return now - ageSeconds;
}

int MECreateExclusive(const std::string& internalPath) {
  // "x": fails when the file exists, so that check and take are one step.
  std::FILE* f = std::fopen(METoSystemPath(internalPath).c_str(), "wx");
  if (f) {
    std::fclose(f);
    return 1;
  }
  // After a failed create, an existing path means the file is already there; a missing one means
  // another cause, such as a missing directory.
  return MEPathExists(internalPath) ? 0 : -1;
}

int MERemovePath(const std::string& internalPath) {
  std::error_code ec;
  fs::remove(METoSystemPath(internalPath), ec);
  // remove reports no error for a missing file, so a file already gone counts as removed.
  if (!ec) return 1;
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return 0;
  return -1;
}

int MERemoveSystemFile(const char* systemPath) noexcept {
  // ENOENT counts as removed, as in MERemovePath.
  if (std::remove(systemPath) == 0 || errno == ENOENT) return 1;
  return (errno == EACCES || errno == EPERM) ? 0 : -1;
}

double MEFreeBytes(const std::string& internalDirectory) {
  std::error_code ec;
  std::string dir = METoSystemPath(internalDirectory);
  if (dir.empty()) dir = ".";
  const fs::space_info info = fs::space(dir, ec);
  if (ec) return -1.0;
  return static_cast<double>(info.available);
}

namespace {

// Devices of the file systems met so far; the number of the one at index i
// is 27 + i.
std::vector<dev_t> fileSystemsMet;

} // namespace

// The first device met gets 27 and the next 28. The list only grows, so each number holds for the
// life of the process.
int MEFileSystemNumber(const std::string& internalPath) {
  const std::string path = internalPath.empty() ? std::string(".") : METoSystemPath(internalPath);
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return -1;
  for (std::size_t i = 0; i < fileSystemsMet.size(); ++i)
    if (fileSystemsMet[i] == status.st_dev) return 27 + static_cast<int>(i);
  fileSystemsMet.push_back(status.st_dev);
  return 27 + static_cast<int>(fileSystemsMet.size() - 1);
}

namespace {

double SystemClock() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

MEClockFn currentClock = SystemClock;

} // namespace

double MENow() { return currentClock(); }

MEClockFn MESetClock(MEClockFn clock) {
  const MEClockFn old = currentClock;
  // A null argument restores the system clock, so currentClock is never null.
  currentClock = clock ? clock : SystemClock;
  return old;
}

void MESleep(long microseconds) { twUsleep(static_cast<unsigned>(microseconds)); }

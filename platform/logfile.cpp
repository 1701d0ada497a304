#include "platform/logfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

int Lock(int fd, int how) {
  int rc;
  while ((rc = flock(fd, how)) != 0 && errno == EINTR) {}
  return rc;
}

} // namespace

std::FILE* OpenLogFile(const char* name, int truncate) {
  if (!name) return nullptr;
  const int fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  // Every run holds a shared lock on its log while it writes. A run that can
  // have the lock alone is the only one: it may empty the file. Taking the
  // shared lock after that may let another run in between, but only before
  // this run has written anything, so nothing is lost either way.
  if (truncate && Lock(fd, LOCK_EX | LOCK_NB) == 0 && ftruncate(fd, 0) != 0) {
    // A log that cannot be emptied goes on after its old contents.
  }
  // Without locks (a file system that has none) the log is still appended
  // to; only a run beside this one may empty it.
  Lock(fd, LOCK_SH);
  std::FILE* stream = fdopen(fd, "a");
  if (!stream) close(fd);
  return stream;
}

} // namespace platform

/*
 * Wraps one FIFO as a semaphore. Post writes a byte, Reset drains it, and Posted polls it for
 * readable data; none of them blocks, because Open uses O_NONBLOCK. Two helpers read the retry
 * settings from the environment.
 */
#include "platform/doorbellsem.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

DoorbellSem_c::~DoorbellSem_c() { Close(); }

int DoorbellSem_c::Create(const std::string& path) {
  Close();
  // A path that already exists fails here with EEXIST.
  if (mkfifo(path.c_str(), 0600) != 0) return errno;
  return Open(path);
}

int DoorbellSem_c::Open(const std::string& path) {
  Close();
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  // Checked before open, so a regular file or a device is never taken as the doorbell.
  if (!S_ISFIFO(st.st_mode)) return EINVAL;
  // Opening for both reading and writing lets open return on Linux without waiting for a peer.
  int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  fd_ = fd;
  return 0;
}

void DoorbellSem_c::Post() {
  if (fd_ < 0) return;
  char c = 1;
  ssize_t n;
  do {
    n = write(fd_, &c, 1);
  } while (n < 0 && errno == EINTR);
  // EAGAIN: the FIFO is full, so it is posted already.
}

void DoorbellSem_c::Reset() {
  if (fd_ < 0) return;
  char buf[256];
  for (;;) {
    ssize_t n = read(fd_, buf, sizeof buf);
    // Keeps reading until the FIFO is empty and read fails with EAGAIN.
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
}

bool DoorbellSem_c::Posted() const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

void DoorbellSem_c::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

namespace {
int PositiveEnv(const char* name, int fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  // Example: "12x", "0" and "2000000" all give the fallback.
  if (*end != '\0' || n <= 0 || n > 1000000) return fallback;
  return static_cast<int>(n);
}
} // namespace

int SemOpenAttempts() { return PositiveEnv("REZA_SEM_OPEN_ATTEMPTS", 102); }
int SemRetryMs() { return PositiveEnv("REZA_SEM_RETRY_MS", 500); }

} // namespace platform

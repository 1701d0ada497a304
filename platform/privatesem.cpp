/*
 * Post adds one to a non-blocking eventfd counter, Reset reads it back to zero, and Posted polls
 * without waiting for a non-zero count.
 */
#include "platform/privatesem.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

PrivateSem_c::PrivateSem_c() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PrivateSem_c::~PrivateSem_c() {
  if (fd_ >= 0) close(fd_);
}

void PrivateSem_c::Post() {
  uint64_t one = 1;
  ssize_t n;
  do {
    n = write(fd_, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
}

void PrivateSem_c::Reset() {
  uint64_t v;
  ssize_t n;
  do {
    // On a counter of zero the read fails with EAGAIN at once instead of waiting, so a Reset with
    // nothing posted is harmless.
    n = read(fd_, &v, sizeof v);
  } while (n < 0 && errno == EINTR);
}

bool PrivateSem_c::Posted() const {
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

} // namespace platform

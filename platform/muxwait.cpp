/*
 * Polls every source that is open, noting each one's slot in the poll set. After a wake-up it
 * tests the shared semaphore, then the private one, then the socket, and returns the first that
 * fired. Only that semaphore is reset, so one that fired beside it wakes the next Wait at once.
 */
#include "platform/muxwait.h"

#include "platform/doorbellsem.h"
#include "platform/privatesem.h"
#include "platform/seqpacketlink.h"

#include <poll.h>

namespace platform {

int MuxWait_c::Wait(int timeoutMs, bool wantWrite) {
  pollfd fds[3];
  int n = 0;
  int idxShared = -1, idxPrivate = -1, idxLink = -1;
  if (shared_ && shared_->IsOpen()) {
    idxShared = n;
    fds[n++] = {shared_->Fd(), POLLIN, 0};
  }
  if (private_ && private_->IsOpen()) {
    idxPrivate = n;
    fds[n++] = {private_->Fd(), POLLIN, 0};
  }
  if (link_ && link_->IsOpen()) {
    idxLink = n;
    fds[n++] = {link_->Fd(), static_cast<short>(POLLIN | POLLRDHUP | (wantWrite ? POLLOUT : 0)), 0};
  }
  // With nothing open there is nothing to wait on, which counts as broken.
  if (n == 0) {
    broken_ = true;
    return -1;
  }
  int rc = poll(fds, n, timeoutMs < 0 ? -1 : timeoutMs);
  if (rc <= 0) return -1;
  for (int i = 0; i < n; ++i)
    if (fds[i].revents & POLLNVAL) broken_ = true;
  // broken_ is never cleared, so every later Wait returns -1 after its poll.
  if (broken_) return -1;
  if (idxShared >= 0 && (fds[idxShared].revents & POLLIN)) {
    shared_->Reset();
    return kShared;
  }
  if (idxPrivate >= 0 && (fds[idxPrivate].revents & POLLIN)) {
    private_->Reset();
    return kPrivate;
  }
  // Any socket event counts, hang-up and error included, not only data.
  if (idxLink >= 0 && fds[idxLink].revents) return kLink;
  return -1;
}

} // namespace platform

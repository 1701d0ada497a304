#include "vuvudod/core/commwait.h"

#include "platform/childprocess.h"
#include "twClib/debug.h"
#include "vuvudod/core/comm.h"

#include <cstdlib>

CommWait::CommWait(const std::string& semPath, const platform::SeqPacketLink_c* link) : link_(link) {
  const int attempts = platform::SemOpenAttempts();
  const int retryMs = platform::SemRetryMs();
  for (int attempt = 1;; ++attempt) {
    if (shared_.Open(semPath) == 0) break;
    if (attempt >= attempts) {
      DebugPrintAt("misc", 581, "Unable to get Comm Semaphore Exiting");
      std::exit(13);
    }
    platform::SleepMs(retryMs);
  }
}

int CommWait::Wait(int /*timeoutMs*/) {
  platform::MuxWait_c mux(&shared_, &private_, link_);
  int r = mux.Wait(-1, !SendQueueEmpty());
  if (r == platform::MuxWait_c::kShared || r == platform::MuxWait_c::kLink) return 0;
  if (r == platform::MuxWait_c::kPrivate) return 1;
  // A failed wait would fail again at once; pause so the loop cannot spin.
  platform::SleepMs(50);
  return -1;
}

namespace {
std::function<bool()> eventPendingHook;
std::function<void(const std::function<void()>&)> underHoldHook;
} // namespace

void SetWaitForInputHooks(std::function<bool()> eventPending,
                          std::function<void(const std::function<void()>&)> underHold) {
  eventPendingHook = std::move(eventPending);
  underHoldHook = std::move(underHold);
}

void WaitForInput(int timeoutMs) {
  CommWait* wait = CurrentCommWait();
  if (!wait) return;
  // riri3Z has gone: nothing will ever wake us for it, so leave through the
  // normal exit path (the exit handler still runs). Its hang-up may not have
  // been read yet (it wakes the wait, but a peek finds no record), so look.
  if (CheckLinkPeerGone()) {
    DebugPrintAt("comm", 210, "riri3Z has gone; vuvuDOD ends");
    std::exit(2);
  }
  auto body = [&] {
    bool pending = eventPendingHook ? eventPendingHook() : false;
    if (!pending && !PipeHasData()) {
      DrainSendQueue();
      wait->Wait(timeoutMs);
    }
  };
  if (underHoldHook)
    underHoldHook(body);
  else
    body();
}

#include "vuvudod/core/commwait.h"

#include "platform/childprocess.h"
#include "twClib/debug.h"
#include "vuvudod/core/comm.h"

#include <algorithm>
#include <chrono>
#include <climits>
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

bool CommWait::WaitForRecord(int64_t ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (PipeHasData() || CheckLinkPeerGone()) return true;
    const int64_t left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count() + 1;
    if (left <= 1) return false;
    DrainSendQueue();
    // Not the private semaphore: the window events the pass itself asked
    // for would end every pause at once.
    platform::MuxWait_c mux(&shared_, nullptr, link_);
    const int slice = static_cast<int>(std::min<int64_t>(left, INT_MAX));
    if (mux.Wait(slice, !SendQueueEmpty()) < 0 && mux.Broken()) {
      // A wait that cannot wait: pause in short steps, still looking.
      platform::SleepMs(static_cast<int>(std::min<int64_t>(left, 50)));
    }
  }
}

namespace {
RecordWait_t recordWaitForTest = nullptr;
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

void SetRecordWaitForTest(RecordWait_t wait) { recordWaitForTest = wait; }

bool WaitForRecord(int64_t ms) {
  if (ms <= 0) return false;
  if (recordWaitForTest) return recordWaitForTest(ms);
  CommWait* wait = CurrentCommWait();
  if (!wait) {
    const int64_t most = UINT_MAX / 1000;
    twUsleep(static_cast<unsigned>(std::min(ms, most) * 1000));
    return false;
  }
  bool got = false;
  auto body = [&] { got = wait->WaitForRecord(ms); };
  if (underHoldHook)
    underHoldHook(body);
  else
    body();
  return got;
}

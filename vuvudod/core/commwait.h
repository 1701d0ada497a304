// vuvuDOD's wake-up wait object and the main loop's single blocking point.
//
// The main thread sleeps until riri3Z has rung the shared event semaphore
// after writing records, a window thread has posted the private semaphore
// after queuing a window event, or the link itself needs attention (a record
// arrived, riri3Z has gone, or records wait to be sent and there is room).
#ifndef VUVUDOD_CORE_COMMWAIT_H
#define VUVUDOD_CORE_COMMWAIT_H

#include "platform/doorbellsem.h"
#include "platform/muxwait.h"
#include "platform/privatesem.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {
class SeqPacketLink_c;
}

class CommWait {
public:
  // Opens the shared semaphore at semPath, retrying (500 ms apart, 102
  // attempts; the test hooks REZA_SEM_OPEN_ATTEMPTS and REZA_SEM_RETRY_MS
  // change both); when it cannot, logs "Unable to get Comm Semaphore Exiting"
  // and ends the process with code 13. link may be null.
  CommWait(const std::string& semPath, const platform::SeqPacketLink_c* link);
  ~CommWait() = default;
  CommWait(const CommWait&) = delete;
  CommWait& operator=(const CommWait&) = delete;

  // Waits without limit (the time-out is accepted and not used). 0: the
  // shared semaphore or the link woke it (semaphore reset); 1: the private
  // semaphore (reset); -1: the wait failed (after a short pause, so that a
  // lasting failure cannot make the main loop spin).
  int Wait(int timeoutMs = 1000);
  // Waits at most ms for a record from riri3Z: true as soon as one waits or
  // riri3Z has gone, false when the time is up. Window events do not end it
  // (they are picked up by the pass that follows).
  bool WaitForRecord(int64_t ms);
  platform::PrivateSem_c& PrivateSemaphore() { return private_; }
  // Stops watching the link (its peer has gone: it would wake every wait).
  void ForgetLink() { link_ = nullptr; }

private:
  platform::DoorbellSem_c shared_;
  platform::PrivateSem_c private_;
  const platform::SeqPacketLink_c* link_;
};

// What the main loop lends the wait: whether a window event is pending, and
// how to run a piece of code under an interrupt hold (whose release delivers
// the records that woke the wait). Without hooks: no events, no hold.
void SetWaitForInputHooks(std::function<bool()> eventPending,
                          std::function<void(const std::function<void()>&)> underHold);

// The main loop's wait: when the wait object exists, under a hold, waits
// unless a window event is pending or a record waits. Returns at once
// without a wait object. When riri3Z has closed the link it ends the process
// with code 2 instead. The time-out is accepted and not used.
void WaitForInput(int timeoutMs = 1000);

// The main loop's timed pauses (the frame pacing, the model-sync pause): a
// wait of at most ms on the link, under a hold whose release delivers a
// record that ends it, so that riri3Z is answered at once however long the
// pause. Without a wait object it sleeps. False when the time ran out.
bool WaitForRecord(int64_t ms);
// Tests: the wait behind WaitForRecord (null: the link's).
using RecordWait_t = bool (*)(int64_t ms);
void SetRecordWaitForTest(RecordWait_t wait);

#endif

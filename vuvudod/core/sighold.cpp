#include "vuvudod/core/sighold.h"

#include "twClib/twerror.h"
#include "vuvudod/core/vuvuglobals.h"

#include <exception>
#include <thread>

namespace {

// Static initialisation runs on the thread that starts the process, before
// main and before any other thread exists.
const std::thread::id mainThreadId = std::this_thread::get_id();

int holdsEnabled = 0;
int holdCount = 0;
int interruptPending = 0;
int signalRecorded = 0;
SigPipeProbe pipeProbe = nullptr;

} // namespace

bool SigIsMainThread() { return std::this_thread::get_id() == mainThreadId; }

SigHold_c::SigHold_c() : held(0), quiet(false) { Hold(); }

SigHold_c::SigHold_c(Quiet) : held(0), quiet(true) { Hold(); }

SigHold_c::~SigHold_c() noexcept(false) {
  if (std::uncaught_exceptions() > 0) {
    // Unwinding: count the release but leave any interrupt pending.
    if (SigIsMainThread() && held == 1 && holdsEnabled) {
      held = 0;
      if (--holdCount < 0) holdCount = 0;
    }
    return;
  }
  Release();
}

void SigHold_c::Hold() {
  // The flags are the main thread's: other threads do not even read them.
  if (!SigIsMainThread() || !holdsEnabled || held == 1) return;
  ++holdCount;
  held = 1;
}

void SigHold_c::Release() {
  if (!SigIsMainThread() || !holdsEnabled || held != 1) return;
  held = 0;
  if (holdCount <= 0) msgprintf(StartArg4, StartArg6, " %s: SigHolds violation.\n", ProgramName);
  --holdCount;
  if (holdCount > 0) return;
  holdCount = 0;
  if (quiet) return;
  if (SigPipeReady()) {
    interruptPending = 1;
    signalRecorded = 1;
  }
  // An error object being reported must not be cut short by an interrupt.
  if (ErrorObjectsAlive()) return;
  if (interruptPending) {
    interruptPending = 0;
    holdsEnabled = 0;
    throw SigInterrupt_c();
  }
}

void SigHold_c::ReleaseQuietly() {
  if (!SigIsMainThread() || !holdsEnabled || held != 1) return;
  held = 0;
  if (--holdCount < 0) holdCount = 0;
}

void SigHold_c::Poll() {
  Release();
  Hold();
}

void SigHold_c::EnableHolds() {
  if (SigIsMainThread()) holdsEnabled = 1;
}

void SigHold_c::DisableHolds() {
  if (SigIsMainThread()) holdsEnabled = 0;
}

void SigHold_c::ResetHolds() {
  if (SigIsMainThread()) holdCount = 0;
}

int SigHold_c::Count() { return holdCount; }
int SigHold_c::Enabled() { return holdsEnabled; }

int SigGetSignal() { return signalRecorded; }
void SigSetSignal(int on) { signalRecorded = on; }
int SigInterruptPending() { return interruptPending; }

void SigSetPipeProbe(SigPipeProbe probe) { pipeProbe = probe; }

int SigPipeReady() {
  if (!holdsEnabled || !pipeProbe) return 0;
  return pipeProbe() ? 1 : 0;
}

int ErrorObjectsAlive() { return twError::GetErrorCount(); }

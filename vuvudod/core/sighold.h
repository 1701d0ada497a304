// Interrupt holds.
//
// vuvuDOD reacts to riri3Z while it computes without polling the link from
// its computations: work runs under holds, and releasing the last hold while
// riri3Z has written to the link throws SigInterrupt_c, which unwinds the work
// back to the main loop, whose handler reads and dispatches the messages.
//
// The hold state belongs to the main thread. On any other thread a hold is a
// no-op that never throws: a mutex does not stop the main thread the way the
// original critical section stopped every thread, so a count shared with the
// window threads could lose updates.
#ifndef VUVUDOD_CORE_SIGHOLD_H
#define VUVUDOD_CORE_SIGHOLD_H

// The interrupt; thrown and caught, carries nothing.
class SigInterrupt_c {};

class SigHold_c {
public:
  SigHold_c();
  // Releases; may throw the interrupt, but never while another exception is
  // unwinding the stack (it stays pending for the next release to 0).
  ~SigHold_c() noexcept(false);
  SigHold_c(const SigHold_c&) = delete;
  SigHold_c& operator=(const SigHold_c&) = delete;

  void Hold();
  void Release();
  // Release without ever throwing: a pending interrupt waits for the next
  // ordinary release to 0 (for holds given back while an error unwinds).
  void ReleaseQuietly();
  // Release then Hold: the point where a long computation lets a pending
  // interrupt through.
  void Poll();

  static void EnableHolds();
  // Switches holding off, as throwing the interrupt does (tests start from
  // this state).
  static void DisableHolds();
  static void ResetHolds();
  static int Count();
  static int Enabled();

protected:
  // A quiet hold never throws: its release to 0 leaves any interrupt pending
  // for the next ordinary release (the memory manager's hold).
  struct Quiet {};
  explicit SigHold_c(Quiet);

private:
  int held;
  const bool quiet;
};

// Read and write the signal-recorded flag.
int SigGetSignal();
void SigSetSignal(int on);
// Whether the interrupt is pending (seen but not thrown yet).
int SigInterruptPending();

// 0 while holding is off; otherwise whether riri3Z's data waits on the link.
int SigPipeReady();
// The number of error objects of the class library alive now.
int ErrorObjectsAlive();

// The probe that tells whether data waits on the link (the link's
// PipeHasData). Installed at start-up; without one no data ever waits.
using SigPipeProbe = int (*)();
void SigSetPipeProbe(SigPipeProbe probe);

// True on the thread that started the process.
bool SigIsMainThread();

#endif

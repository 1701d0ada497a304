// Taking things down: destructors, unloading, removing objects, purging
// data spaces and the orderly end. None of it may let an exception out (a
// destructor that throws ends the process), so a step that calls code which
// can throw runs as a TakeDownStep: what it throws is reported and the
// taking down goes on.
#ifndef VUVUDOD_CORE_TAKEDOWN_H
#define VUVUDOD_CORE_TAKEDOWN_H

#include "vuvudod/core/memmanager.h"

// Reports the exception being handled, for a catch (...) of a step of taking
// down: the program's and the class library's errors as the main loop
// reports them, a refused allocation as the memory manager's error, a
// standard exception by its text, anything else (the interrupt among them)
// with the step's name in the log. Raises nothing; outside a handler it does
// nothing.
void ReportTakeDownFailure(const char* step) noexcept;

// Runs one step of taking down under a quiet hold (no interrupt is thrown
// inside; one that arrives waits for the next ordinary release) and with the
// memory limits lifted; what the step throws is reported, never let out.
template <class Step> void TakeDownStep(const char* step, Step&& run) noexcept {
  try {
    MemHold hold;
    MemTakeDownScope takingDown;
    run();
  } catch (...) {
    ReportTakeDownFailure(step);
  }
}

#endif

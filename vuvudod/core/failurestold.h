// The failures vuvuDOD has told the user, and how a failure is told.
//
// What one action of the user makes fail costs the user one box. A gesture
// (a click, a drag, a load) begins with a record from riri3Z that may change
// what fails: the scene, the memory limit, the start of a drag of a dial or
// a slider. Until the next gesture:
// - a failure told already is not told again: a drawing pass that fails
//   again as it did (once a second at a limit too small to draw) says
//   nothing, nor does a record that fails as one before it;
// - of the new failures, the first raises its box; the others go to the
//   message window with their texts.
// A failure of something named (an object not made, a representation that
// cannot be switched on or drawn, a data file not loaded, a data grid whose
// box cannot be drawn) is told in one report that names it and says why:
// its reason's text on a line below its own. The reason counts as told, so
// that a pass failing for it after it says nothing more.
//
// The table of failures told is fixed storage (the newest 8, by kind, code,
// source position and text): it is kept while memory is short. Everything
// here is formed and sent without the memory manager's limits.
#ifndef VUVUDOD_CORE_FAILURESTOLD_H
#define VUVUDOD_CORE_FAILURESTOLD_H

#include "twClib/twerror.h"

#include <cstdint>
#include <exception>

// Tells a failure as the catchers of the main loop and the dispatcher do
// (ReportAppError, ReportClibError, ReportStdError), once a gesture: one
// told already is not told again; of the new ones only the first raises a
// box. Raises nothing.
void ReportFailure(AppError_c& error);
void ReportFailure(clibError& error);
void ReportFailure(const std::exception& error);
// Whether the error's report raises a box (an alert or a pop-up).
bool PopsUp(const AppError_c& error);
// Whether the failure was told since the gesture began; it counts as told
// from now on.
bool FailureTold(const twError& error);
bool FailureTold(const std::exception& error);
// The text a failure adds to the report of what it made fail: its message
// (with its source position in file-and-line mode; a refused allocation's
// as the manager's allocation error).
twString ReasonText(const twError& reason);
twString ReasonText(clibError& reason);
twString ReasonText(const std::exception& reason);
// Puts the reason's text on a line below the text of the error that names
// what failed.
void AddReason(AppError_c& named, const twString& reason);
// Tells the failure of something named, with its reason below, in one
// report, as ReportFailure tells; the reason counts as told.
void ReportFailureOf(AppError_c& named, AppError_c& reason);
void ReportFailureOf(AppError_c& named, clibError& reason);
void ReportFailureOf(AppError_c& named, const std::exception& reason);

// Runs work; a failure of it (the program's error, the class library's, a
// standard exception) goes to onFailure, generic over the three, and the
// result is false. Anything else (the interrupt) goes through.
template <class Work, class OnFailure> bool RunCatchingFailure(Work&& work, OnFailure&& onFailure) {
  try {
    work();
    return true;
  } catch (AppError_c& reason) {
    onFailure(reason);
  } catch (clibError& reason) {
    onFailure(reason);
  } catch (const std::exception& reason) {
    onFailure(reason);
  }
  return false;
}
// A failure of work becomes the failure of what makeNamed forms, an error
// that names what failed, with the failure as its reason: it is told
// (ReportFailureOf) and the result is false. makeNamed is called only on a
// failure.
template <class Work, class MakeNamed> bool RunTellingFailure(Work&& work, MakeNamed&& makeNamed) {
  return RunCatchingFailure(work, [&](auto& reason) {
    auto named = makeNamed();
    ReportFailureOf(named, reason);
  });
}

// A record may have changed what fails: a new gesture begins, unless the
// record comes within kGestureGapMs of the last such record. riri3Z writes
// the records of one click one at a time, and vuvuDOD may read and draw
// between them: those are the rest of the same gesture.
// A load is a request of its own (riri3Z waits for its answer, and each file
// a configuration names is one): it begins a gesture whatever came before.
constexpr int64_t kGestureGapMs = 250;
void FailuresMayHaveChanged(bool ownRequest = false);
// Every failure may be told again, and the next record that may change what
// fails begins a gesture (tests, and the main loop's reset).
void ForgetFailuresTold();
// Tests: the clock (milliseconds) that spaces gestures; null: the steady
// clock.
using GestureClock_t = int64_t (*)();
void SetGestureClockForTest(GestureClock_t clock);

#endif

#include "vuvudod/core/failurestold.h"

#include "twClib/msgcatalogue.h"
#include "vuvudod/core/mainloop.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/vuvuglobals.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The failures told since the gesture began, by their kind, code, source
// position and text, and whether one of them raised a box.
class FailuresTold_c {
public:
  // Whether this failure was told already; it is told from now on.
  bool Told(const char* kind, int code, const char* file, int line, const char* text) {
    char key[kKeySize];
    std::snprintf(key, sizeof key, "%s|%d|%s|%d|%s", kind, code, file ? file : "", line, text ? text : "");
    for (int i = 0; i < count_; ++i)
      if (std::strcmp(keys_[i], key) == 0) return true;
    // The oldest gives way when the table is full.
    std::memcpy(keys_[next_], key, sizeof key);
    next_ = (next_ + 1) % kKeys;
    if (count_ < kKeys) ++count_;
    return false;
  }
  bool Told(const twError& error) {
    return Told(error.GetFacility() == 11 ? "clib" : "app", error.GetCode(), error.GetFile(), error.GetLine(),
                error.GetMessage());
  }
  bool Told(const std::exception& error) { return Told("std", 0, nullptr, -1, error.what()); }
  // Whether this gesture may still raise a box; from now on it may not.
  bool TakeBox() { return !std::exchange(boxRaised_, true); }
  void Forget() {
    count_ = next_ = 0;
    boxRaised_ = false;
  }

private:
  static constexpr int kKeys = 8;
  static constexpr int kKeySize = 1200;
  char keys_[kKeys][kKeySize] = {};
  int count_ = 0;
  int next_ = 0;
  bool boxRaised_ = false;
};
FailuresTold_c failuresTold;

// The program's error told: through its own report while the gesture has
// raised no box; once it has, its text goes to the message window alone.
void TellAppError(AppError_c& error) {
  MemErrorScope reporting;
  if (!PopsUp(error) || failuresTold.TakeBox()) {
    error.Report();
    return;
  }
  msgprintf(StartArg4, StartArg6, "%s\n", static_cast<const char*>(error.ErrorStr()));
}

// A class-library error's catalogue text, made here when memory was refused
// as it was raised.
void FillClibText(clibError& error) {
  const char* message = error.GetMessage();
  if (!message || !*message) error.SetMsg(MsgStr(clibCatalogue, error.GetCode()));
}

template <class Reason> void TellFailureOf(AppError_c& named, Reason& reason) {
  MemErrorScope reporting;
  const twString text = ReasonText(reason);
  FailureTold(reason);
  AddReason(named, text);
  ReportFailure(named);
}

} // namespace

void ReportFailure(AppError_c& error) {
  if (!failuresTold.Told(error)) TellAppError(error);
}

void ReportFailure(clibError& error) {
  MemErrorScope reporting;
  FillClibText(error);
  if (!failuresTold.Told(error)) ReportClibError(error);
}

void ReportFailure(const std::exception& error) {
  if (!failuresTold.Told(error)) ReportStdError(error);
}

bool PopsUp(const AppError_c& error) {
  return dynamic_cast<const AppAlertError_c*>(&error) || dynamic_cast<const AppPopupError_c*>(&error);
}

bool FailureTold(const twError& error) { return failuresTold.Told(error); }
bool FailureTold(const std::exception& error) { return failuresTold.Told(error); }

twString ReasonText(const twError& reason) {
  MemErrorScope reporting;
  twString text;
  if (twError::GetFileLineMode() != 0) {
    char line[32];
    std::snprintf(line, sizeof line, ", %d: ", static_cast<int>(reason.GetLine()));
    text += reason.GetFile();
    text += line;
  }
  text += reason.GetMessage();
  return text;
}

twString ReasonText(clibError& reason) {
  MemErrorScope reporting;
  FillClibText(reason);
  return ReasonText(static_cast<const twError&>(reason));
}

twString ReasonText(const std::exception& reason) {
  MemErrorScope reporting;
  // A refusal's text is the manager's allocation error, made at the throw.
  return twString(reason.what());
}

void AddReason(AppError_c& named, const twString& reason) {
  MemErrorScope reporting;
  twString text(named.GetMessage());
  text += "\n  ";
  text += reason;
  named.SetMsg(text);
}

void ReportFailureOf(AppError_c& named, AppError_c& reason) { TellFailureOf(named, reason); }
void ReportFailureOf(AppError_c& named, clibError& reason) { TellFailureOf(named, reason); }
void ReportFailureOf(AppError_c& named, const std::exception& reason) { TellFailureOf(named, reason); }

namespace {
GestureClock_t gestureClockForTest = nullptr;
bool gestureBegun = false;
int64_t lastChangeMs = 0;

int64_t GestureClockMs() {
  if (gestureClockForTest) return gestureClockForTest();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
} // namespace

void FailuresMayHaveChanged(bool ownRequest) {
  const int64_t now = GestureClockMs();
  if (ownRequest || !gestureBegun || now - lastChangeMs >= kGestureGapMs) failuresTold.Forget();
  gestureBegun = true;
  lastChangeMs = now;
}

void ForgetFailuresTold() {
  failuresTold.Forget();
  gestureBegun = false;
}

void SetGestureClockForTest(GestureClock_t clock) { gestureClockForTest = clock; }

/*
 * Runs one name request at a time. Open stores the requester's callback, each OK sends
 * MSG_CHECK_NAME tagged with a fresh echo number, and OnNameChecked accepts only the reply that
 * carries the number awaited. Answer hands the requester the free name, or null on cancel.
 */
#include "riri3z/panels/namecheck.h"

#include "riri3z/app/linkend.h"
#include "twClib/twerror.h"

#include <cstdint>

namespace {
constexpr size_t kNameChars = 255;
}

void NameCheck_c::Open(const std::string& proposed, Callback done) {
  // Resetting awaiting_ makes any late reply to an earlier request's check be dropped.
  awaiting_ = 0;
  proposed_ = proposed;
  done_ = std::move(done);
  shown_ = true;
}

void NameCheck_c::OkClicked(const std::string& text) {
  // Echo words run 1, 2, ... and skip 0, which stands for no check.
  lastEcho_ = lastEcho_ == INT32_MAX ? 1 : lastEcho_ + 1;
  awaiting_ = lastEcho_;
  // The text is cut to kNameChars characters before sending; the echo number goes with it and
  // comes back in the reply.
  SndMsg(MSG_CHECK_NAME, text.substr(0, kNameChars), awaiting_);
}

void NameCheck_c::Answer(const std::string* name) {
  // Called once: the request is cleared before the requester runs (it may
  // open the dialog again).
  Callback done = std::move(done_);
  done_ = nullptr;
  if (done) done(name);
}

void NameCheck_c::CancelClicked() {
  awaiting_ = 0;
  shown_ = false;
  Answer(nullptr);
}

void NameCheck_c::OnNameChecked(const MessageRecord& r) {
  static const BackField<std::string> nameOf(BACK_NAME_CHECKED, "name");
  static const BackField<int32_t> free(BACK_NAME_CHECKED, "free"), echo(BACK_NAME_CHECKED, "echo");
  std::string name = nameOf(r);
  if (!shown_ || awaiting_ == 0 || echo(r) != awaiting_) {
    msgprintf(-1, -1, "%s: Dropped a name check answer no check awaits ('%s', check %d)\n", "riri3Z",
              name.c_str(), static_cast<int>(echo(r)));
    return;
  }
  awaiting_ = 0;
  // A taken name clears awaiting_ but keeps shown_ and the callback, so the user can edit the name
  // and press OK again.
  if (free(r) == 0) {
    puprintf(0, 0, 3, "'%s' is not a unique name.  Please try again.", name.c_str());
    return;
  }
  shown_ = false;
  Answer(&name);
}

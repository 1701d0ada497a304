#include "riri3z/panels/namecheck.h"

#include "riri3z/app/linkend.h"
#include "twClib/twerror.h"

namespace {
constexpr size_t kNameChars = 255;
}

void NameCheck_c::Open(const std::string& proposed, Callback done) {
  proposed_ = proposed;
  done_ = std::move(done);
  shown_ = true;
}

void NameCheck_c::OkClicked(const std::string& text) {
  SndMsg(MSG_CHECK_NAME, text.substr(0, kNameChars), 0);
}

void NameCheck_c::Answer(const std::string* name) {
  // Called once: the request is cleared before the requester runs (it may
  // open the dialog again).
  Callback done = std::move(done_);
  done_ = nullptr;
  if (done) done(name);
}

void NameCheck_c::CancelClicked() {
  shown_ = false;
  Answer(nullptr);
}

void NameCheck_c::OnNameChecked(const MessageRecord& r) {
  static const BackField<std::string> nameOf(BACK_NAME_CHECKED, "name");
  static const BackField<int32_t> free(BACK_NAME_CHECKED, "free");
  std::string name = nameOf(r);
  if (free(r) == 0) {
    puprintf(0, 0, 3, "'%s' is not a unique name.  Please try again.", name.c_str());
    return;
  }
  shown_ = false;
  Answer(&name);
}

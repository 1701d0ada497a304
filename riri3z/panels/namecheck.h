// The name dialog's work without its widgets: a proposed name, the check
// with vuvuDOD (MSG_CHECK_NAME, BACK_NAME_CHECKED) and the one answer to the
// requester: the free name, or none when the user cancels.
//
// Each OK numbers its check in the record's echo word, which vuvuDOD sends
// back: only the answer to the newest check of the open request counts. An
// answer to an earlier OK, or one arriving after Cancel, is dropped with a
// line in the message window, so it can neither hand back an older name nor
// raise a box over a dialog that has gone.
#ifndef RIRI3Z_PANELS_NAMECHECK_H
#define RIRI3Z_PANELS_NAMECHECK_H

#include <cstdint>
#include <functional>
#include <string>

class MessageRecord;

class NameCheck_c {
public:
  using Callback = std::function<void(const std::string*)>;
  // A pending request still waiting is replaced without an answer.
  void Open(const std::string& proposed, Callback done);
  // OK with the edit line's text (at most 255 characters are sent).
  void OkClicked(const std::string& text);
  void CancelClicked();
  void OnNameChecked(const MessageRecord& r);

  bool Shown() const { return shown_; }
  const std::string& Proposed() const { return proposed_; }
  bool Pending() const { return static_cast<bool>(done_); }
  // The echo word of the check waiting for its answer, 0 when none waits.
  int32_t Awaiting() const { return awaiting_; }

private:
  void Answer(const std::string* name);
  Callback done_;
  std::string proposed_;
  bool shown_ = false;
  int32_t awaiting_ = 0;
  int32_t lastEcho_ = 0;
};

#endif

// The name dialog's work without its widgets: a proposed name, the check
// with vuvuDOD (MSG_CHECK_NAME, BACK_NAME_CHECKED) and the one answer to the
// requester: the free name, or none when the user cancels.
#ifndef RIRI3Z_PANELS_NAMECHECK_H
#define RIRI3Z_PANELS_NAMECHECK_H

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

private:
  void Answer(const std::string* name);
  Callback done_;
  std::string proposed_;
  bool shown_ = false;
};

#endif

// The message window "riri3Z Messages" (a running log of at most 4000
// characters) and the modal message boxes, behind the program's msgprintf
// and puprintf. Both also write every text to the debug log.
//
// msgprintf keeps at most 1023 characters of a text, puprintf 2047. A box
// has one OK button and an icon by level: 0 error, 1 information, 2 warning,
// 3 a refused action.
#ifndef RIRI3Z_APP_MESSAGES_H
#define RIRI3Z_APP_MESSAGES_H

#include <string>

#include "views/vwindow.h"

class MessageWindow_c : public VDialog {
public:
  MessageWindow_c(const VFrame& frame, VWindow* parent, const std::string& title);
  // Appends the text; while the log is longer than 4000 characters the
  // lines at its front go, all of it when it holds no line end.
  void Append(const std::string& text);
  const std::string& Text() const { return text_; }

private:
  std::string text_;
  VTextEditor* view_ = nullptr;
};

void CreateMessageWindow(const VFrame& frame, VWindow* parent, const std::string& title);
MessageWindow_c* TheMessageWindow();
void ShowMessageWindow();
void HideMessageWindow();
// The owner of the message boxes; until it is set puprintf only logs.
void SetPopupParent(VWindow* window);
VWindow* GetPopupParent();

// The log rule of Append on its own (tests).
void TrimMessageLog(std::string& text);

#endif

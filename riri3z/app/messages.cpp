/*
 * Sends program text to two places: msgprintf appends it to a message window, whose log is kept
 * under 4000 characters, and puprintf shows it as a report box. Both write every text to the debug
 * log, even when the window or the popup parent has not been set.
 */
#include "riri3z/app/messages.h"

#include "twClib/debug.h"
#include "twClib/msgcatalogue.h"
#include "twClib/twerror.h"
#include "views/vboxes.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr size_t kLogMax = 4000;
MessageWindow_c* messageWindow = nullptr;
VWindow* popupParent = nullptr;

// The report kind (icon) of each puprintf level.
int KindOfLevel(int level) {
  switch (level) {
  case 0:
    return 2; // error
  case 1:
    return 0; // information
  case 2:
    return 1; // warning
  case 3:
    return 3; // refused action
  default:
    return 0;
  }
}

} // namespace

void TrimMessageLog(std::string& text) {
  // Whole lines are removed from the front: 4100 characters whose first line has 150 become 3950;
  // text with no newline is cleared.
  while (text.size() > kLogMax) {
    size_t nl = text.find('\n');
    if (nl == std::string::npos) {
      text.clear();
      break;
    }
    text.erase(0, nl + 1);
  }
}

MessageWindow_c::MessageWindow_c(const VFrame& frame, VWindow* parent, const std::string& title)
    : VDialog(frame, parent, title) {
  view_ = new VTextEditor(VFrame(0.0, 0.0, 1.0, 1.0), this);
  view_->show(true);
}

void MessageWindow_c::Append(const std::string& text) {
  text_ += text;
  TrimMessageLog(text_);
  if (view_) {
    view_->setText(text_);
    view_->selectEnd();
  }
}

void CreateMessageWindow(const VFrame& frame, VWindow* parent, const std::string& title) {
  // Only the first call makes the window; later calls keep it with its frame and title.
  if (messageWindow) return;
  messageWindow = new MessageWindow_c(frame, parent, title);
}

MessageWindow_c* TheMessageWindow() { return messageWindow; }

void ShowMessageWindow() {
  if (messageWindow) messageWindow->show(true);
}

void HideMessageWindow() {
  if (messageWindow) messageWindow->show(false);
}

void SetPopupParent(VWindow* window) { popupParent = window; }
VWindow* GetPopupParent() { return popupParent; }

void msgprintf(int, int, const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  // Longer texts are cut to 1023 characters.
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (messageWindow) messageWindow->Append(text);
  DebugPrintAt("msgprintf", 99, "%s", text);
}

void puprintf(int, int, int level, const char* format, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  DebugPrintAt("puprintf", 37, "%s", text);
  // Without a popup parent the text only reaches the debug log.
  if (!popupParent) return;
  VReport(text, "riri3Z Message", popupParent, KindOfLevel(level));
}

const char* AppProgramName() { return "riri3Z"; }
const twMsgRow* AppCatalogue() { return riri3ZCatalogue; }

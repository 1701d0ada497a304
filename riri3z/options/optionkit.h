// What the object option dialogs share: finding their controls with the
// missing-control report, null-safe control access, the number texts, the
// level-count check of the contour and reference-line dialogs, the rule for
// replies to older queries, and sending an option record.
#ifndef RIRI3Z_OPTIONS_OPTIONKIT_H
#define RIRI3Z_OPTIONS_OPTIONKIT_H

#include "link/optionrecords.h"
#include "riri3z/app/dialogs.h"
#include "views/vwindow.h"

#include <functional>
#include <string>

// The largest float32, the "unset" marker of the option records.
constexpr float kUnset = 3.40282347e38f;

// Finds a control of the dialog by name and kind; a missing one writes
// "Error Reading the resource file '%s'. Unable to find '%s'\n" to the debug
// log and gives null. A dialog whose layout did not load finds nothing and
// reports nothing more (its base reported that).
VWindow* FindOptionControl(ResourceDialog_c& dialog, const char* name, const VClass& cls);
template <class T> T* FindOption(ResourceDialog_c& dialog, const char* name) {
  return static_cast<T*>(FindOptionControl(dialog, name, T::theClass()));
}

// Null-safe control access: a control the resource file lacks is skipped.
void PutText(VTextBox* box, const std::string& text);
void PutText(VEditLine* line, const std::string& text);
std::string GetText(const VEditLine* line);
void PutState(VToggleButton* button, bool on);
bool GetState(const VToggleButton* button);
void PutPos(VScrollBar* bar, int pos);
// The position, or fallback without the bar.
int GetPos(const VScrollBar* bar, int fallback);
void OnClick(VButton* button, std::function<void()> handler);
void OnChange(VScrollBar* bar, std::function<void(int)> handler);
// Range, steps and tracking on.
void SetUpBar(VScrollBar* bar, int lo, int hi, int line, int page);

// The number in an edit line (0 for no number); empty text gives
// emptyValue instead.
float ReadNumber(const VEditLine* line);
float ReadNumberOr(const VEditLine* line, float emptyValue);
// Whether the line holds nothing but blanks.
bool IsBlank(const VEditLine* line);

// The reference-line number text: width 15, "%*.6e" for non-zero values
// strictly inside +-0.000001 and for values beyond +-100000.0, else "%*.6f".
std::string FormatRefValue(float value);
// The arrow number text: width 10, "%*.6f" for 0 and for values within
// +-1000 that are not strictly inside +-0.0001, else "%*.4e".
std::string FormatOptionValue(float value);
// The distortion text: " %6.4E " above 9999.9 or below -9999.9, or for
// non-zero values strictly inside +-0.0001; else " %11.4f ".
std::string FormatDistortion(float value);
// "Transparency Level = %d ".
std::string TransparencyText(int level);

// The level count n = |(high - low) / interval| + 1, computed in float32
// with the floating-point status cleared first: usable unless the
// computation overflowed or underflowed or |n| > 101 (empty fields give
// 0/0, which is not refused).
bool LevelCountUsable(float high, float low, float interval);
// The refusal "Invalid contour interval: %s\n\nInterval is too small for
// given range" as a level-3 pop-up.
void RefuseInterval(const std::string& intervalText);

// A reply reaches the dialog: the pending count goes down, and the reply is
// to be shown only when it answers the dialog's newest query. A reply to an
// older query changes nothing: either the newest is still pending, or it
// has been shown already and is newer than this one.
bool TakeReply(ObjectOptionDialog_c& dialog, const ReplyCallback_c& callback);

// MSG_SET_OPTIONS: object type, object id, operator code and the 52-byte
// record (zero beyond the operator's fields).
void SendOptions(const OptionTarget& target, const OptionRecord_c& record);

#endif

/*
 * Keeps the settings dialogs' values apart from their widgets. It turns typed text into values and
 * values into shown text, and sends the matching link message when a value is applied or set. The
 * frame functions check, parse and reformat the date and time lines.
 */
#include "riri3z/panels/settings.h"

#include "riri3z/app/apputil.h"
#include "riri3z/app/linkend.h"
#include "twClib/twerror.h"

#include <cstdio>

namespace {
constexpr size_t kLineChars = 50;
}

std::string SettingsValueText(float value) {
  char b[64];
  // For example, 5 shows as " 5 " and 0.25 as " 0.25 ".
  std::snprintf(b, sizeof b, " %.6g ", static_cast<double>(value));
  return b;
}

bool ReadSettingsValue(const std::string& text, float* value) {
  std::string head = text.substr(0, kLineChars);
  if (head.empty()) return false;
  float v;
  // sscanf returns 1 only when a number was read; on failure *value is left untouched.
  if (std::sscanf(head.c_str(), " %f ", &v) != 1) return false;
  *value = v;
  return true;
}

// A speed of 0 sends interval 0 instead of dividing by zero; 5 frames per second sends 0.2.
void SpeedSetting_c::Send() { SndMsg(MSG_FRAME_INTERVAL, speed_ == 0 ? 0.0 : 1.0 / speed_); }

void SpeedSetting_c::Apply(const std::string& text) {
  // The read result is ignored: an unreadable text keeps the old speed, and that speed is still
  // sent.
  ReadSettingsValue(text, &speed_);
  Send();
}

void SpeedSetting_c::Set(float fps) {
  speed_ = fps;
  Send();
}

void StretchSetting_c::Apply(const std::string& text) {
  float v;
  if (!ReadSettingsValue(text, &v)) return;
  Set(v);
}

void StretchSetting_c::Set(float stretch) {
  stretch_ = stretch;
  SndMsg(MSG_Z_STRETCH, static_cast<double>(stretch_));
}

// With the range 1..10, position 15 gives 10 and position 0 gives 1.
int BarSetting_c::Clamp(int position) const { return position < lo_ ? lo_ : position > hi_ ? hi_ : position; }

std::string BarSetting_c::Label(int position) const {
  char b[64];
  std::snprintf(b, sizeof b, format_, Clamp(position));
  return b;
}

void LineWidthSetting_c::Apply(int position) {
  Store(position);
  SndMsg(MSG_LINE_WIDTH, Value());
}

void DigitsSetting_c::Apply(int position) {
  Store(position);
  SndMsg(MSG_SIG_DIGITS, Value(), 0);
}

void DigitsSetting_c::OnSigDigits(const MessageRecord& r) {
  static const BackField<int32_t> digits(BACK_SIG_DIGITS, "digits");
  // The number is stored without sending, so the value received is not sent back out.
  Store(digits(r));
}

FrameTexts FrameTextsFor(double seconds) {
  FrameTexts t;
  FormatDateTime(seconds, t.date, t.time);
  return t;
}

FrameTexts ApplyFrame(const std::string& date, const std::string& time) {
  // Only the first 50 characters of each line are checked and parsed.
  if (!ValidDateTime(date.substr(0, kLineChars).c_str(), time.substr(0, kLineChars).c_str())) {
    puprintf(0, 0, 3, "Invalid date or time '%s %s'\nDate as month/day/year, time as hour:minute:second",
             date.c_str(), time.c_str());
    return {date, time};
  }
  double seconds = 0;
  ParseDateTime(date.substr(0, kLineChars).c_str(), time.substr(0, kLineChars).c_str(), &seconds);
  SndMsg(MSG_FRAME, 5, seconds);
  return FrameTextsFor(seconds);
}

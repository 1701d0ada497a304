// The five settings dialogs' values and records without their widgets:
// animation speed, frame (date and time), line width, significant digits and
// Z stretch. Each keeps its value; the dialogs show the texts made here.
#ifndef RIRI3Z_PANELS_SETTINGS_H
#define RIRI3Z_PANELS_SETTINGS_H

#include <cstdint>
#include <string>

class MessageRecord;

// " %.6g " of a value, as the speed and stretch lines show it.
std::string SettingsValueText(float value);
// Reads " %f " from at most 50 characters; false for an empty text or no number.
bool ReadSettingsValue(const std::string& text, float* value);

class SpeedSetting_c {
public:
  float Speed() const { return speed_; }
  std::string Text() const { return SettingsValueText(speed_); }
  // Apply: a readable text becomes the speed; the interval is sent either way.
  void Apply(const std::string& text);
  void Set(float framesPerSecond);

private:
  void Send();
  float speed_ = 5.0f;
};

class StretchSetting_c {
public:
  float Stretch() const { return stretch_; }
  std::string Text() const { return SettingsValueText(stretch_); }
  // Apply: only a readable text is stored and sent.
  void Apply(const std::string& text);
  void Set(float stretch);

private:
  float stretch_ = 1.0f;
};

// A value on a bar (line width 1..10, digits 1..12) with its label.
class BarSetting_c {
public:
  BarSetting_c(int lo, int hi, int start, const char* labelFormat)
      : lo_(lo), hi_(hi), value_(start), format_(labelFormat) {}
  int Value() const { return value_; }
  int Lo() const { return lo_; }
  int Hi() const { return hi_; }
  // The label for a bar position (held to the range).
  std::string Label(int position) const;
  int Clamp(int position) const;
  void Store(int position) { value_ = Clamp(position); }

private:
  int lo_, hi_, value_;
  const char* format_;
};

class LineWidthSetting_c : public BarSetting_c {
public:
  LineWidthSetting_c() : BarSetting_c(1, 10, 1, "Graphics Line Width = %d ") {}
  void Apply(int position);
};

class DigitsSetting_c : public BarSetting_c {
public:
  DigitsSetting_c() : BarSetting_c(1, 12, 4, "Significant Digits: %d ") {}
  void Apply(int position);
  void Set(int digits) { Apply(digits); }
  void OnSigDigits(const MessageRecord& r);
};

// The frame dialog: the lines' texts for a time, and the jump.
struct FrameTexts {
  std::string date, time;
};
FrameTexts FrameTextsFor(double seconds);
// Parses the lines (50 characters each), sends MSG_FRAME 5 with the time and
// returns the texts of the parsed time. A date or time that is not one gets
// a box and changes nothing (the texts come back as typed).
FrameTexts ApplyFrame(const std::string& date, const std::string& time);

#endif

// The five settings dialogs on the user-interface layer, each an option
// dialog over its value in settings.h.
#ifndef RIRI3Z_PANELS_SETTINGSDIALOGS_H
#define RIRI3Z_PANELS_SETTINGSDIALOGS_H

#include "riri3z/app/dialogs.h"
#include "riri3z/panels/settings.h"

#include <functional>
#include <memory>
#include <string>

class ASpeedDialog : public OptionDialog_c {
public:
  ASpeedDialog(VWindow* parent, const std::string& resourceFile);
  int Apply() override;
  void Refresh();
  void Popup();
  SpeedSetting_c& Value() { return value_; }

private:
  SpeedSetting_c value_;
  VEditLine* line_ = nullptr;
};

class ZStretchDialog : public OptionDialog_c {
public:
  ZStretchDialog(VWindow* parent, const std::string& resourceFile);
  int Apply() override;
  void Refresh();
  void Popup();
  StretchSetting_c& Value() { return value_; }

private:
  StretchSetting_c value_;
  VEditLine* line_ = nullptr;
};

// Line width and significant digits: a bar and its label.
class BarDialog_c : public OptionDialog_c {
public:
  // Takes the value (made before the dialog's controls are set up from it).
  BarDialog_c(VWindow* parent, const std::string& resourceFile, const std::string& name, const char* textBox,
              const char* scrollBar, std::unique_ptr<BarSetting_c> value);
  void Refresh();
  void Popup();
  int Position() const;

protected:
  std::unique_ptr<BarSetting_c> owned_;
  BarSetting_c& bar_;
  VTextBox* label_ = nullptr;
  VScrollBar* scroll_ = nullptr;
};

class LineWidthDialog : public BarDialog_c {
public:
  LineWidthDialog(VWindow* parent, const std::string& resourceFile);
  int Apply() override;
  void Ok() override {
    Apply();
    Close();
  }
  LineWidthSetting_c& Value() { return static_cast<LineWidthSetting_c&>(bar_); }
};

class SigDigDialog : public BarDialog_c {
public:
  SigDigDialog(VWindow* parent, const std::string& resourceFile);
  int Apply() override;
  DigitsSetting_c& Value() { return static_cast<DigitsSetting_c&>(bar_); }
  // BACK_SIG_DIGITS: stores the number and shows it.
  void OnSigDigits(const MessageRecord& r);
};

class FrameDialog : public OptionDialog_c {
public:
  FrameDialog(VWindow* parent, const std::string& resourceFile);
  int Apply() override;
  // Without a link: time 0 at once; else MSG_GET_FRAMES and BACK_FRAMES fills.
  void Popup(bool noLink);
  void Fill(double seconds);
  void OnFrames(const MessageRecord& r);

private:
  VEditLine* date_ = nullptr;
  VEditLine* time_ = nullptr;
};

// Add BACK_FRAMES and BACK_SIG_DIGITS to the application core's table
// (start-up); find gives the dialog, or none while it does not exist.
void InstallFrameBackHandlers(std::function<FrameDialog*()> find);
void InstallSigDigBackHandlers(std::function<SigDigDialog*()> find);

#endif

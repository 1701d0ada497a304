/*
 * Wraps each setting from settings.h in an option dialog. The constructor finds the dialog's
 * widgets in the resource file and shows the current value. Popup refreshes the dialog and raises
 * it, and Apply reads the widgets into the setting, which sends its message. The frame and
 * significant-digits dialogs also take back-messages: their install functions add rows that pass a
 * record to whatever dialog the finder returns.
 */
#include "riri3z/panels/settingsdialogs.h"

#include "riri3z/app/linkend.h"
#include "riri3z/panels/backdispatch.h"
#include "twClib/debug.h"

namespace {
template <class T> T* FindOrLog(VDialog* d, const std::string& file, const char* name) {
  T* w = d->find<T>(name);
  // A missing widget is logged and left null, and every later use checks for null.
  if (!w)
    DebugPrintAt("settings", __LINE__, "Error Reading the resource file '%s'. Unable to find '%s'\n",
                 file.c_str(), name);
  return w;
}
} // namespace

ASpeedDialog::ASpeedDialog(VWindow* parent, const std::string& file)
    : OptionDialog_c(parent, file, "ASpeedDialog") {
  if (loaded_) line_ = FindOrLog<VEditLine>(this, file, "ValueEditLine");
  // Shows the setting's starting value, 5 for speed and 1 for stretch.
  Refresh();
}
void ASpeedDialog::Refresh() {
  if (line_) line_->setText(value_.Text());
}
void ASpeedDialog::Popup() {
  Refresh();
  show(true);
  bringToTop();
}
int ASpeedDialog::Apply() {
  // With no line the text is empty, which ReadSettingsValue rejects, so the old speed is sent
  // again.
  value_.Apply(line_ ? line_->text() : std::string());
  return 1;
}

ZStretchDialog::ZStretchDialog(VWindow* parent, const std::string& file)
    : OptionDialog_c(parent, file, "ZStretchDialog") {
  if (loaded_) line_ = FindOrLog<VEditLine>(this, file, "ValueEditLine");
  Refresh();
}
void ZStretchDialog::Refresh() {
  if (line_) line_->setText(value_.Text());
}
void ZStretchDialog::Popup() {
  Refresh();
  show(true);
  bringToTop();
}
int ZStretchDialog::Apply() {
  // An empty or unreadable text leaves the stretch as it was and sends nothing.
  value_.Apply(line_ ? line_->text() : std::string());
  return 1;
}

BarDialog_c::BarDialog_c(VWindow* parent, const std::string& file, const std::string& name,
                         const char* textBox, const char* scrollBar, std::unique_ptr<BarSetting_c> value)
    : OptionDialog_c(parent, file, name), owned_(std::move(value)), bar_(*owned_) {
  if (!loaded_) return;
  label_ = FindOrLog<VTextBox>(this, file, textBox);
  scroll_ = FindOrLog<VScrollBar>(this, file, scrollBar);
  if (scroll_) {
    // The bar spans the setting's range in steps of 1. Tracking makes the label follow a drag,
    // while the stored value changes only on Apply.
    scroll_->setValues(bar_.Lo(), bar_.Hi(), 1, 1);
    scroll_->setTracking(true);
    scroll_->uponChange([this](VScrollBar* s) {
      if (label_) label_->setText(bar_.Label(s->getPos()));
    });
  }
}
void BarDialog_c::Refresh() {
  if (label_) label_->setText(bar_.Label(bar_.Value()));
  if (scroll_) scroll_->setPos(bar_.Value());
}
void BarDialog_c::Popup() {
  Refresh();
  show(true);
  bringToTop();
}
// Without a bar, the stored value is applied again.
int BarDialog_c::Position() const { return scroll_ ? scroll_->getPos() : bar_.Value(); }

LineWidthDialog::LineWidthDialog(VWindow* parent, const std::string& file)
    : BarDialog_c(parent, file, "LineWidthDialog", "WidthTextBox", "WidthScrollBar",
                  std::make_unique<LineWidthSetting_c>()) {
  // The base constructor may have returned early with null widgets; Refresh then does nothing.
  Refresh();
}
int LineWidthDialog::Apply() {
  Value().Apply(Position());
  return 1;
}

SigDigDialog::SigDigDialog(VWindow* parent, const std::string& file)
    : BarDialog_c(parent, file, "SigDigDialog", "SigDigTextBox", "ScrollBar",
                  std::make_unique<DigitsSetting_c>()) {
  Refresh();
}
int SigDigDialog::Apply() {
  Value().Apply(Position());
  return 1;
}

FrameDialog::FrameDialog(VWindow* parent, const std::string& file)
    : OptionDialog_c(parent, file, "FrameDialog") {
  if (!loaded_) return;
  date_ = FindOrLog<VEditLine>(this, file, "DateEditLine");
  time_ = FindOrLog<VEditLine>(this, file, "TimeEditLine");
}
void FrameDialog::Fill(double seconds) {
  FrameTexts t = FrameTextsFor(seconds);
  if (date_) date_->setText(t.date);
  if (time_) time_->setText(t.time);
}
void FrameDialog::Popup(bool noLink) {
  if (noLink) {
    // With noLink the lines show time 0 at once; otherwise nothing is shown until the BACK_FRAMES
    // reply reaches OnFrames.
    Fill(0);
    show(true);
    return;
  }
  SndMsg(MSG_GET_FRAMES);
}
void FrameDialog::OnFrames(const MessageRecord& r) {
  static const BackField<double> current(BACK_FRAMES, "current");
  Fill(current(r));
  show(true);
  bringToTop();
}
int FrameDialog::Apply() {
  // The lines get back the reformatted time, or the typed texts unchanged when they were invalid.
  FrameTexts t = ApplyFrame(date_ ? date_->text() : std::string(), time_ ? time_->text() : std::string());
  if (date_) date_->setText(t.date);
  if (time_) time_->setText(t.time);
  return 1;
}

void SigDigDialog::OnSigDigits(const MessageRecord& r) {
  Value().OnSigDigits(r);
  Refresh();
}

void InstallFrameBackHandlers(std::function<FrameDialog*()> find) {
  // The table is static so it lives as long as the program.
  static const BackHandler<FrameDialog> kHandlers[] = {{BACK_FRAMES, &FrameDialog::OnFrames}};
  AddBackHandlers(std::move(find), kHandlers);
}

void InstallSigDigBackHandlers(std::function<SigDigDialog*()> find) {
  static const BackHandler<SigDigDialog> kHandlers[] = {{BACK_SIG_DIGITS, &SigDigDialog::OnSigDigits}};
  AddBackHandlers(std::move(find), kHandlers);
}

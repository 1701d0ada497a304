/*
 * Puts NameCheck_c behind widgets. The OK button and Enter in the edit line call OkClicked, the
 * Cancel button calls CancelClicked, and BACK_NAME_CHECKED replies are forwarded to the check.
 * After each step that can end the request, Sync shows or hides the window to match
 * check_.Shown(). The one instance is held in a static unique_ptr, created by CreateNameDialog and
 * destroyed by DeleteNameDialog.
 */
#include "riri3z/panels/namedialog.h"

#include "riri3z/panels/backdispatch.h"
#include "twClib/debug.h"

#include <memory>

namespace {
std::unique_ptr<NameDialog>& TheDialog() {
  static std::unique_ptr<NameDialog> dialog;
  return dialog;
}
} // namespace

NameDialog::NameDialog(VWindow* parent, const std::string& resourceFile)
    : ResourceDialog_c(parent, resourceFile, "NameDialog") {
  // Returning here leaves line_ null, so every later Open does nothing.
  if (!loaded_) {
    DebugPrintAt("namedialog", __LINE__, "Unable to Open Resource File '%s'", resourceFile.c_str());
    return;
  }
  auto missing = [&](const char* name) {
    DebugPrintAt("namedialog", __LINE__, "Error Reading the resource file '%s'. Unable to find '%s'\n",
                 resourceFile.c_str(), name);
  };
  if (VButton* ok = find<VButton>("OkButton"))
    ok->uponClick([this](VButton*) { OkClicked(); });
  else
    missing("OkButton");
  if (VButton* cancel = find<VButton>("CancelButton"))
    cancel->uponClick([this](VButton*) { CancelClicked(); });
  else
    missing("CancelButton");
  if (!(line_ = find<VEditLine>("NameEditLine")))
    missing("NameEditLine");
  else
    line_->uponEnter([this](VEditLine*) { OkClicked(); });
  // Starts hidden; no request is open yet, so this goes straight to the base class.
  show(false);
}

void NameDialog::Sync() {
  // Calls show only on a change. When the check has ended, check_.Shown() is false, so show(false)
  // passes to the base class instead of cancelling again.
  if (isShown() != check_.Shown()) show(check_.Shown());
}

void NameDialog::Open(const std::string& proposed, NameCheck_c::Callback done) {
  // Without the edit line the request is never opened, and done is dropped uncalled.
  if (!line_) return;
  line_->setText(proposed);
  check_.Open(proposed, std::move(done));
  show(true);
  bringToTop();
}

void NameDialog::show(bool on) {
  // CancelClicked clears the check's shown state, and its Sync calls show(false) again, which then
  // reaches the base class; returning here keeps the window from being hidden twice.
  if (!on && check_.Shown()) {
    CancelClicked();
    return;
  }
  ResourceDialog_c::show(on);
}

void NameDialog::OkClicked() {
  if (line_) check_.OkClicked(line_->text());
}

void NameDialog::CancelClicked() {
  check_.CancelClicked();
  Sync();
}

void NameDialog::OnNameChecked(const MessageRecord& r) {
  check_.OnNameChecked(r);
  Sync();
}

void CreateNameDialog(VWindow* parent, const std::string& resourceFile) {
  if (!TheDialog()) TheDialog() = std::make_unique<NameDialog>(parent, resourceFile);
}

NameDialog* GetNameDialog() { return TheDialog().get(); }

void DeleteNameDialog() { TheDialog().reset(); }

void OpenNameDialog(const std::string& proposed, NameCheck_c::Callback done) {
  if (NameDialog* d = GetNameDialog()) d->Open(proposed, std::move(done));
}

void InstallNameDialogBackHandlers() {
  static const BackHandler<NameDialog> kHandlers[] = {{BACK_NAME_CHECKED, &NameDialog::OnNameChecked}};
  // GetNameDialog is called on each dispatch, so a reply while no dialog exists finds null.
  AddBackHandlers<NameDialog>(&GetNameDialog, kHandlers);
}

// The name dialog ("NameDialog") on the user-interface layer: an edit line
// with OK and Cancel over NameCheck_c. One instance per process; the objects
// dialog makes it, the isosurface type and the slicer ask through it.
#ifndef RIRI3Z_PANELS_NAMEDIALOG_H
#define RIRI3Z_PANELS_NAMEDIALOG_H

#include "riri3z/app/dialogs.h"
#include "riri3z/panels/namecheck.h"

#include <string>

class NameDialog : public ResourceDialog_c {
public:
  NameDialog(VWindow* parent, const std::string& resourceFile);
  // Proposes the name; done is called once with the free name or with none
  // on cancel. Without the edit line nothing happens.
  void Open(const std::string& proposed, NameCheck_c::Callback done);
  void OkClicked();
  void CancelClicked();
  void OnNameChecked(const MessageRecord& r);
  // Hiding the dialog with a request open (the window's close box) cancels
  // it, so the requester is answered.
  void show(bool on = true) override;
  NameCheck_c& Check() { return check_; }

private:
  void Sync();
  NameCheck_c check_;
  VEditLine* line_ = nullptr;
};

void CreateNameDialog(VWindow* parent, const std::string& resourceFile);
NameDialog* GetNameDialog();
void DeleteNameDialog();
// Does nothing while the dialog does not exist.
void OpenNameDialog(const std::string& proposed, NameCheck_c::Callback done);
// Adds BACK_NAME_CHECKED to the application core's table (start-up).
void InstallNameDialogBackHandlers();

#endif

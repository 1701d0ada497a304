// The objects dialog ("OperatorsDialog") on the user-interface layer: the
// object-type and object list boxes, Create and Remove, and below them the
// operators panel's four rows and scroll bar. Its work is done by
// ObjectTypeList_c (types and objects), ObjectStore_c (the objects'
// representations) and OperatorsPanel_c; the dialog binds the widgets.
#ifndef RIRI3Z_PANELS_OBJECTSDIALOG_H
#define RIRI3Z_PANELS_OBJECTSDIALOG_H

#include "riri3z/app/dialogs.h"
#include "riri3z/panels/objecttypes.h"
#include "riri3z/panels/operators.h"
#include "riri3z/panels/windowitem.h"

#include <memory>
#include <string>

class VListBoxView_c;

class OperatorsDialog : public WindowItemDialog_c {
public:
  OperatorsDialog(VWindow* parent, const std::string& resourceFile);
  ~OperatorsDialog() override;

  ObjectTypeList_c* Types() { return types_.get(); }
  ObjectStore_c* Store() { return store_.get(); }
  OperatorsPanel_c* Panel() { return panel_.get(); }

private:
  class RowView;
  class ScrollView;
  std::unique_ptr<VListBoxView_c> typeBox_, objectBox_;
  std::unique_ptr<RowView> rows_[OperatorsPanel_c::kRows];
  std::unique_ptr<ScrollView> scroll_;
  std::unique_ptr<OperatorsPanel_c> panel_;
  std::unique_ptr<ObjectStore_c> store_;
  std::unique_ptr<ObjectTypeList_c> types_;
};

// The one dialog of the process: made on the first call with a parent (the
// name and slicer dialogs with it).
OperatorsDialog* GetOperatorsDialog(VWindow* parent, const std::string& resourceFile);
OperatorsDialog* GetOperatorsDialog();
// Deletes the objects, slicer and name dialogs.
void DeleteOperatorsDialog();
// Adds BACK_OBJECT_ADDED and BACK_OPERATOR_STATE to the application core's
// table (start-up); without the dialog they pass on.
void InstallOperatorsBackHandlers();

#endif

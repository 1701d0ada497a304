// The data tree dialog ("DataTreeDialog"): five list boxes showing the
// selected path of the data lists, and the Load and Unload buttons. Its work
// is done by DataTree_c; the dialog binds the widgets to it.
#ifndef RIRI3Z_PANELS_DATATREEDIALOG_H
#define RIRI3Z_PANELS_DATATREEDIALOG_H

#include "riri3z/app/dialogs.h"
#include "riri3z/panels/datatree.h"
#include "riri3z/panels/windowitem.h"

#include <memory>
#include <string>

class VListBox;
class VListBoxView_c;
class VButton;

class DataTreeDialog : public WindowItemDialog_c {
public:
  DataTreeDialog(VWindow* parent, const std::string& resourceFile);
  ~DataTreeDialog() override;

  DataTree_c* Tree() { return tree_.get(); }
  // The Load button: the file dialog, then LoadDataFile.
  void Load();
  int32_t LoadDataFile(const std::string& path) { return tree_ ? tree_->LoadDataFile(path) : -1; }
  void Unload() {
    if (tree_) tree_->Unload();
  }
  void RemoveAllDataFiles() {
    if (tree_) tree_->RemoveAllDataFiles();
  }
  void RefreshLists() {
    if (tree_) tree_->RefreshLists();
  }

private:
  std::unique_ptr<VListBoxView_c> views_[DataTree_c::kBoxCount];
  std::unique_ptr<DataTree_c> tree_;
  VPathString loadPath_;
};

// The one dialog of the process: made on the first call with a parent.
DataTreeDialog* GetDataTreeDialog(VWindow* parent, const std::string& resourceFile);
DataTreeDialog* GetDataTreeDialog();
void DeleteDataTreeDialog();
// Adds the data tree's types to the application core's table (start-up):
// the announcements of classes, schemes, scalars and vectors, and
// BACK_LOADED. Without the dialog's tree they pass on.
void InstallDataTreeBackHandlers();
FileList_c* GetDataTreeFileList();

#endif

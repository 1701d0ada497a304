/*
 * Builds the single data tree dialog. It finds the five list boxes and the Load and Unload buttons
 * in the layout, wraps each box it finds in a VListBoxView_c, and hands those views to a
 * DataTree_c, which does the list work. A selection in any box reaches the tree as Clicked with
 * that box's index, and the buttons call Load and Unload. The one instance lives in a
 * function-local static pointer: GetDataTreeDialog with a parent creates it, and the destructor or
 * DeleteDataTreeDialog clears it. The back handlers and GetDataTreeFileList reach the tree through
 * that pointer and get null while it is absent.
 */
#include "riri3z/panels/datatreedialog.h"

#include "link/msgcatalog.h"
#include "riri3z/panels/backdispatch.h"
#include "riri3z/panels/listboxview.h"
#include "twClib/debug.h"
#include "views/vboxes.h"

#include <functional>

namespace {

// Index i gives the layout name of the box in slot i, and the select handler casts the same i to
// DataTree_c::Box, so this order must follow the tree's box indices.
const char* const kBoxNames[DataTree_c::kBoxCount] = {"FileListBox", "ClassListBox", "DataSetListBox",
                                                      "ScalarsListBox", "VectorsListBox"};
// Pairs of label and pattern separated by '|'; Load opens the file selector with index 1 as the
// initial choice.
const char kLoadFilter[] =
    "All Files(*)|*|DeDOR (*.DeDOR)|*.DeDOR|FAT DeDOR (*.MRF)|*.MRF|Map Files (*.MAP)|*.MAP";

// Returns a reference so that callers can both read the single instance and reset it.
DataTreeDialog*& TheDialog() {
  static DataTreeDialog* dialog = nullptr;
  return dialog;
}

} // namespace

DataTreeDialog::DataTreeDialog(VWindow* parent, const std::string& resourceFile)
    : WindowItemDialog_c(parent, resourceFile, "DataTreeDialog", kDataTreeItem) {
  // If the layout failed to load, no views and no tree_ are made, so Tree() returns null,
  // LoadDataFile returns -1, and Unload and RefreshLists do nothing.
  if (!loaded_) return;
  auto missing = [&](const char* name) {
    DebugPrintAt("datatree", __LINE__, "Error Reading the resource file '%s'. Unable to find '%s'\n",
                 resourceFile.c_str(), name);
  };
  // A control missing from the layout stays null here, and its view slot stays null when the views
  // are handed to the tree.
  VListBox* boxes[DataTree_c::kBoxCount] = {};
  ListBoxView_c* views[DataTree_c::kBoxCount] = {};
  VButton* load = nullptr;
  VButton* unload = nullptr;
  // The controls in the order of the layout's description.
  boxes[DataTree_c::kFileBox] = find<VListBox>(kBoxNames[0]);
  if (!boxes[0]) missing(kBoxNames[0]);
  if (!(load = find<VButton>("LoadPushButton"))) missing("LoadPushButton");
  if (!(unload = find<VButton>("UnloadPushButton"))) missing("UnloadPushButton");
  for (int i = 1; i < DataTree_c::kBoxCount; ++i)
    if (!(boxes[i] = find<VListBox>(kBoxNames[i]))) missing(kBoxNames[i]);
  for (int i = 0; i < DataTree_c::kBoxCount; ++i)
    if (boxes[i]) {
      // views_ owns the wrappers while the tree gets only raw pointers to them; the destructor
      // resets tree_ before anything else is destroyed.
      views_[i] = std::make_unique<VListBoxView_c>(boxes[i]);
      views[i] = views_[i].get();
    }
  // The tree asks its yes/no questions through this callback, with the dialog as the prompt's
  // owner.
  tree_ = std::make_unique<DataTree_c>(views, [this](const std::string& text, const std::string& title) {
    return bool(VYesNo(text, this, title));
  });

  for (int i = 0; i < DataTree_c::kBoxCount; ++i) {
    if (!boxes[i]) continue;
    boxes[i]->uponSelect(
        [this, box = static_cast<DataTree_c::Box>(i)](VListBox* b) { tree_->Clicked(box, b->selected()); });
  }
  if (load) load->uponClick([this](VButton*) { Load(); });
  if (unload) unload->uponClick([this](VButton*) { Unload(); });
  // Fills the lists once before the dialog is shown.
  tree_->RefreshLists();
  show(true);
}

DataTreeDialog::~DataTreeDialog() {
  tree_.reset();
  // Clears the shared pointer only if it still points here, so both DeleteDataTreeDialog, which
  // clears it first, and a direct delete leave no dangling pointer.
  if (TheDialog() == this) TheDialog() = nullptr;
}

void DataTreeDialog::Load() {
  VPathString path;
  int index = 1;
  // A cancelled selector or an empty path is logged and returns without touching loadPath_.
  if (!VFileSelect::dialog(VFileSelect::kOpen, "Load File", this, kLoadFilter, path, &index) ||
      path.empty()) {
    DebugPrintAt("datatree", __LINE__, "FILESELECT::DIALOG failed\n");
    return;
  }
  // The path is stored before loading, and LoadDataFile's result is ignored.
  loadPath_ = path;
  LoadDataFile(path);
}

DataTreeDialog* GetDataTreeDialog(VWindow* parent, const std::string& resourceFile) {
  // parent and resourceFile matter only on the first call; later calls return the existing dialog
  // whatever they pass.
  if (!TheDialog()) TheDialog() = new DataTreeDialog(parent, resourceFile);
  return TheDialog();
}

DataTreeDialog* GetDataTreeDialog() { return TheDialog(); }

void DeleteDataTreeDialog() {
  DataTreeDialog* d = TheDialog();
  // Clears the pointer before the delete, so any lookup made while the dialog is being destroyed
  // sees null.
  TheDialog() = nullptr;
  delete d;
}

void InstallDataTreeBackHandlers() {
  static const BackHandler<DataTree_c> kHandlers[] = {{BACK_CLASS_ADDED, &DataTree_c::OnClassAdded},
                                                      {BACK_SCHEME_ADDED, &DataTree_c::OnSchemeAdded},
                                                      {BACK_SCALAR_ADDED, &DataTree_c::OnScalarAdded},
                                                      {BACK_VECTOR_ADDED, &DataTree_c::OnVectorAdded},
                                                      {BACK_LOADED, &DataTree_c::OnLoaded}};
  AddBackHandlers<DataTree_c>(
      [] {
        // The tree is looked up on every dispatch, so messages arriving before the dialog exists,
        // or after it is gone, get null.
        DataTreeDialog* d = GetDataTreeDialog();
        return d ? d->Tree() : nullptr;
      },
      kHandlers);
}

FileList_c* GetDataTreeFileList() {
  DataTreeDialog* d = TheDialog();
  return d && d->Tree() ? d->Tree()->Files() : nullptr;
}

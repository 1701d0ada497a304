/*
 * Builds the objects dialog. For each operator row it finds five controls, named with the 1-based
 * row number, and wraps them in a RowView; it wraps the scroll bar in a ScrollView and hands both
 * to an OperatorsPanel_c. An ObjectStore_c over the panel gets the data tree's file list and a
 * factory for option dialogs. An ObjectTypeList_c gets the type and object list boxes and services
 * that reach the name dialog, the slicer dialog and yes/no prompts. Construction also makes the
 * name and slicer dialogs and links the type list into the data tree if that exists; destruction
 * unlinks it and tears down in order of dependence.
 */
#include "riri3z/panels/objectsdialog.h"

#include "link/msgcatalog.h"
#include "riri3z/panels/backdispatch.h"
#include "riri3z/panels/datatreedialog.h"
#include "riri3z/panels/listboxview.h"
#include "riri3z/panels/namedialog.h"
#include "riri3z/panels/optionseams.h"
#include "riri3z/panels/slicerdialog.h"
#include "twClib/debug.h"
#include "views/vboxes.h"

#include <cstdio>
#include <type_traits>

// One row's controls; any of them may be missing.
class OperatorsDialog::RowView : public OperatorRowView_c {
public:
  VTextBox* name = nullptr;
  VTextBox* param = nullptr;
  VToggleButton* set = nullptr;
  VToggleButton* clear = nullptr;
  VButton* options = nullptr;
  void Show(bool on) override {
    // Only controls that exist and whose shown state differs are changed.
    for (VWindow* w : {static_cast<VWindow*>(name), static_cast<VWindow*>(param), static_cast<VWindow*>(set),
                       static_cast<VWindow*>(clear), static_cast<VWindow*>(options)})
      if (w && w->isShown() != on) w->show(on);
  }
  void SetName(const std::string& text) override {
    if (name) name->setText(text);
  }
  void SetParam(const std::string& text) override {
    if (param) param->setText(text);
  }
  void SetState(bool on) override {
    // The two toggles are kept opposite: on sets "set" to 1 and "clear" to 0.
    if (set) set->setState(on ? 1 : 0);
    if (clear) clear->setState(on ? 0 : 1);
  }
};

class OperatorsDialog::ScrollView : public PanelScrollView_c {
public:
  explicit ScrollView(VScrollBar* bar) : bar_(bar) {}
  // Keeps the old position inside the new range; for example, position 12 with lo 0 and hi 8
  // becomes 8.
  void SetValues(int lo, int hi, int line, int page) override {
    int pos = bar_->getPos();
    bar_->setValues(lo, hi, line, page);
    bar_->setPos(pos < lo ? lo : pos > hi ? hi : pos);
  }
  int Pos() const override { return bar_->getPos(); }

private:
  VScrollBar* bar_;
};

namespace {

OperatorsDialog*& TheDialog() {
  static OperatorsDialog* dialog = nullptr;
  return dialog;
}

// An option dialog of the options layer as an operator holds it.
class OptionDialogHandle_c : public OperatorDialog_c {
public:
  // Owns the option dialog and forwards each call to it.
  explicit OptionDialogHandle_c(std::unique_ptr<ObjectOptionDialog_c> d) : d_(std::move(d)) {}
  void Popup() override { d_->Popup(); }
  void Popdown() override { d_->Popdown(); }
  void Reapply() override { d_->Reapply(); }

private:
  std::unique_ptr<ObjectOptionDialog_c> d_;
};

} // namespace

OperatorsDialog::OperatorsDialog(VWindow* parent, const std::string& resourceFile)
    : WindowItemDialog_c(parent, resourceFile, "OperatorsDialog", kOperatorsItem) {
  auto missing = [&](const char* name) {
    DebugPrintAt("objects", __LINE__, "Error Reading the resource file '%s'. Unable to find '%s'\n",
                 resourceFile.c_str(), name);
  };
  // Construction goes on after a failed load: the panel gets all-null rows and no scroll view, and
  // the store and type list are still built, so Types() is not null.
  if (!loaded_) DebugPrintAt("objects", __LINE__, "Unable to Open Resource File '%s'", resourceFile.c_str());

  // The operators panel, from the same layout.
  OperatorRowView_c* rows[OperatorsPanel_c::kRows] = {};
  VScrollBar* bar = nullptr;
  if (loaded_) {
    for (int i = 0; i < OperatorsPanel_c::kRows; ++i) {
      auto row = std::make_unique<RowView>();
      char n[32];
      auto look = [&](const char* format, auto*& slot) {
        // For example, i = 0 gives "Name1TextBox"; the widget type searched for comes from the
        // slot's own pointer type.
        std::snprintf(n, sizeof n, format, i + 1);
        slot = find<std::remove_reference_t<decltype(*slot)>>(n);
        if (!slot) missing(n);
      };
      look("Name%dTextBox", row->name);
      look("Param%dTextBox", row->param);
      look("Set%dButton", row->set);
      look("Clear%dButton", row->clear);
      look("Options%dButton", row->options);
      rows_[i] = std::move(row);
      rows[i] = rows_[i].get();
    }
    if ((bar = find<VScrollBar>("ScrollBar"))) {
      bar->setTracking(true);
      scroll_ = std::make_unique<ScrollView>(bar);
    } else {
      missing("ScrollBar");
    }
  }
  panel_ = std::make_unique<OperatorsPanel_c>(rows, scroll_.get());
  // Moving the bar redraws the panel's rows.
  if (bar) bar->uponChange([this](VScrollBar*) { panel_->ShowRows(); });
  for (int i = 0; i < OperatorsPanel_c::kRows; ++i) {
    RowView* row = rows_[i].get();
    if (!row) continue;
    // A click flips the two-state look; the operator's state decides it.
    auto after = [this, i] {
      // After a click, the row's look is set by the operator attached there; a row with no
      // operator is reset to off.
      if (Operator_c* op = panel_->AttachedAt(i))
        op->UpdateRow();
      else if (rows_[i])
        rows_[i]->SetState(false);
    };
    if (row->set)
      row->set->uponClick([this, i, after](VButton*) {
        panel_->SetClicked(i);
        after();
      });
    if (row->clear)
      row->clear->uponClick([this, i, after](VButton*) {
        panel_->ClearClicked(i);
        after();
      });
    if (row->options) row->options->uponClick([this, i](VButton*) { panel_->OptionsClicked(i); });
  }

  ObjectEnv env;
  env.files = GetDataTreeFileList;
  // Without a parent, makeDialog stays empty.
  if (parent) {
    env.makeDialog = [parent,
                      resourceFile](const OperatorDialogRequest& q) -> std::unique_ptr<OperatorDialog_c> {
      OptionDialogContext c;
      c.parent = parent;
      c.resourceFile = resourceFile;
      c.typeCode = q.typeCode;
      c.objectId = q.objectId;
      c.operatorCode = q.operatorCode;
      c.schemeId = q.schemeId;
      c.objectName = q.objectName;
      c.variableName = q.variableName;
      // MakeOptionDialog picks the dialog by class name; when it makes none, the operator gets
      // null.
      std::unique_ptr<ObjectOptionDialog_c> d = MakeOptionDialog(q.className, c);
      if (!d) return nullptr;
      return std::make_unique<OptionDialogHandle_c>(std::move(d));
    };
  }
  store_ = std::make_unique<ObjectStore_c>(panel_.get(), std::move(env));

  // Made together with the objects dialog; DeleteOperatorsDialog deletes both.
  CreateNameDialog(parent, resourceFile);
  OpenSlicerDialogInstance(parent, resourceFile);

  VListBox* typeBox = nullptr;
  VListBox* objectBox = nullptr;
  if (loaded_) {
    if (!(typeBox = find<VListBox>("ClassListBox"))) missing("ClassListBox");
    if (VButton* b = find<VButton>("CreateButton"))
      b->uponClick([this](VButton*) { types_->CreateClicked(); });
    else
      missing("CreateButton");
    if (VButton* b = find<VButton>("RemoveButton"))
      b->uponClick([this](VButton*) { types_->RemoveClicked(); });
    else
      missing("RemoveButton");
    if (!(objectBox = find<VListBox>("ObjectListBox"))) missing("ObjectListBox");
  }
  // Views exist only for boxes that were found; otherwise ObjectTypeList_c gets null.
  if (typeBox) typeBox_ = std::make_unique<VListBoxView_c>(typeBox);
  if (objectBox) objectBox_ = std::make_unique<VListBoxView_c>(objectBox);

  ObjectTypeList_c::Services s;
  s.files = GetDataTreeFileList;
  s.panel = store_.get();
  // The yes/no prompt is owned by this dialog, so it must outlive types_, which holds this
  // callback.
  s.ask = [this](const std::string& text, const std::string& title) {
    return bool(VYesNo(text, this, title));
  };
  s.name = [](const std::string& proposed, std::function<void(const std::string*)> done) {
    OpenNameDialog(proposed, std::move(done));
  };
  s.slicer = [](int32_t type, int32_t classId, int32_t schemeId) {
    OpenSlicerDialog(type, classId, schemeId);
  };
  s.dataSetGone = [](int32_t schemeId) { SlicerDataSetGone(schemeId); };
  types_ = std::make_unique<ObjectTypeList_c>(typeBox_.get(), objectBox_.get(), std::move(s));
  if (typeBox) typeBox->uponSelect([this](VListBox* b) { types_->TypeClicked(b->selected()); });
  if (objectBox) objectBox->uponSelect([this](VListBox* b) { types_->ObjectClicked(b->selected()); });

  // The type list is linked into the data tree only if the data tree dialog already has its tree.
  if (DataTreeDialog* tree = GetDataTreeDialog(); tree && tree->Tree())
    tree->Tree()->SetObjectTypeList(types_.get());
  if (loaded_) show(true);
  types_->Redraw();
}

OperatorsDialog::~OperatorsDialog() {
  if (DataTreeDialog* tree = GetDataTreeDialog(); tree && tree->Tree()) {
    // Detaches the type list from the file list before types_ is destroyed.
    if (FileList_c* files = tree->Tree()->Files()) files->ReplaceObjectTypeList(types_.get(), nullptr);
  }
  // The lists go before the objects, the objects before the panel.
  types_.reset();
  store_.reset();
  panel_.reset();
  // Clears the shared pointer only if it still points here, as in the data tree dialog.
  if (TheDialog() == this) TheDialog() = nullptr;
}

OperatorsDialog* GetOperatorsDialog(VWindow* parent, const std::string& resourceFile) {
  // The arguments matter only on the first call.
  if (!TheDialog()) TheDialog() = new OperatorsDialog(parent, resourceFile);
  return TheDialog();
}

OperatorsDialog* GetOperatorsDialog() { return TheDialog(); }

void DeleteOperatorsDialog() {
  OperatorsDialog* d = TheDialog();
  // Cleared before the delete, so lookups made while the dialog is being destroyed see null.
  TheDialog() = nullptr;
  delete d;
  DeleteSlicerDialog();
  DeleteNameDialog();
}

void InstallOperatorsBackHandlers() {
  static const BackHandler<ObjectTypeList_c> kHandlers[] = {
      {BACK_OBJECT_ADDED, &ObjectTypeList_c::OnObjectAdded},
      {BACK_OPERATOR_STATE, &ObjectTypeList_c::OnOperatorState}};
  AddBackHandlers<ObjectTypeList_c>(
      [] {
        OperatorsDialog* d = GetOperatorsDialog();
        // The type list is looked up on each dispatch; null while the dialog is absent.
        return d ? d->Types() : nullptr;
      },
      kHandlers);
}

// The scale editor ("ScaleEditDialog"): the named scale list of one data
// variable as 50 rows pinned to places of the scale colour block, shown ten
// at a time beside their colours. Values must increase from row to row;
// the list goes to vuvuDOD with Apply and to and from scale files.
#ifndef RIRI3Z_OPTIONS_SCALEEDITOR_H
#define RIRI3Z_OPTIONS_SCALEEDITOR_H

#include "riri3z/app/dialogs.h"
#include "riri3z/options/scaletable.h"

#include <string>

constexpr int kScaleLines = 10;

class ScaleEditDialog : public OptionDialog_c {
public:
  ScaleEditDialog(VWindow* parent, const std::string& resourceFile);

  void SetColorControl(ScaleColorControl_c* control);
  void SelectVariable(const std::string& name) { lists_.SelectVariable(name); }
  void ScaleMessage(const MessageRecord& record);
  void Show();
  int Apply() override;

  void ShowValue(int line);
  void ShowValues();
  void ShowColors();
  void ShowCount();
  bool RowChanged(int line) const;
  void CommitRow(int line);
  void ClearRow(int line);
  void SetRowValue(int line, float value);

  void OnValueEdit(VEditLine*);
  void OnScroll(VScrollBar*);
  void OnClearValues(VButton*);
  void OnUseScalar(VButton*);
  void OnUseVector(VButton*);
  void OnSave(VButton*);
  void OnLoad(VButton*);

  ScaleLists_c& Lists() { return lists_; }
  int TopRow() const { return top_; }
  int PendingRow() const { return edits_.Pending(); }
  // The bound control while it still exists.
  ScaleColorControl_c* Control() const;

private:
  void CommitPending();

  VEditLine* values_[kScaleLines] = {};
  VTextBox* colors_[kScaleLines] = {};
  VScrollBar* bar_ = nullptr;
  VTextBox *param_ = nullptr, *count_ = nullptr;
  ScaleColorControl_c* control_ = nullptr;
  ScaleLists_c lists_;
  int top_ = 0;
  ScaleEdits_c edits_;
  int tracking_ = 1;
  VPathString savePath_, loadPath_;
};

ScaleEditDialog* GetScaleEditor();
void DestroyScaleEditor();
// The main menu's entry: the scale editor for the scalar selected in the
// data tree; nothing without one.
void OpenScaleEditorForSelection();

#endif

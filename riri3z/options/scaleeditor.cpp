/*
 * Implements the scale editor, a window of kScaleLines edit lines and colour boxes over the
 * kScaleRows rows of lists_'s table, scrolled by top_. Colours come from the scale colour control,
 * used only while it is still the current one; values come from the table. CommitPending commits
 * the line that edits_.Take gives back, while the handlers that replace the whole table call Take
 * and drop its result. Apply commits, redraws and sends lists_. One instance lives in a
 * function-local unique_ptr.
 */
#include "riri3z/options/scaleeditor.h"

#include "riri3z/options/coloreditor.h"
#include "riri3z/options/colorfile.h"
#include "riri3z/options/editors.h"
#include "riri3z/panels/datalists.h"
#include "riri3z/panels/datatreedialog.h"
#include "twClib/twerror.h"
#include "views/vboxes.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<ScaleEditDialog>& Editor() {
  static std::unique_ptr<ScaleEditDialog> editor;
  return editor;
}

const char kScaleFilter[] = "Scale Files (*.scale)|*.scale|All Files (*.*)|*.*";

void SelectFromList(ScaleEditDialog* d, const DataList_c* list) {
  // Nothing happens when the list is missing or has no selection.
  if (list && list->Selected() >= 0) d->SelectVariable(list->NameAt(list->Selected()));
}

} // namespace

ScaleEditDialog::ScaleEditDialog(VWindow* parent, const std::string& file)
    : OptionDialog_c(parent, file, "ScaleEditDialog") {
  if (loaded_) {
    for (int i = 0; i < kScaleLines; ++i) {
      // Control names are 1-based: Value1EditLine, Color1TextBox and so on.
      std::string v = "Value" + std::to_string(i + 1) + "EditLine";
      std::string c = "Color" + std::to_string(i + 1) + "TextBox";
      values_[i] = FindColourControl<VEditLine>(this, file, v.c_str());
      colors_[i] = FindColourControl<VTextBox>(this, file, c.c_str());
      if (values_[i]) values_[i]->uponChange(this, &ScaleEditDialog::OnValueEdit);
    }
    bar_ = FindColourControl<VScrollBar>(this, file, "ScaleScrollBar");
    param_ = FindColourControl<VTextBox>(this, file, "ParamTextBox");
    count_ = FindColourControl<VTextBox>(this, file, "NumValsTextBox");
    const struct {
      const char* name;
      void (ScaleEditDialog::*handler)(VButton*);
    } buttons[] = {{"ClearValuesButton", &ScaleEditDialog::OnClearValues},
                   {"UseScalarButton", &ScaleEditDialog::OnUseScalar},
                   {"UseVectorButton", &ScaleEditDialog::OnUseVector},
                   {"SaveButton", &ScaleEditDialog::OnSave},
                   {"LoadButton", &ScaleEditDialog::OnLoad}};
    for (const auto& b : buttons)
      if (VButton* button = FindColourControl<VButton>(this, file, b.name))
        button->uponClick(this, b.handler);
    if (bar_) {
      // The range 0..kScaleRows-kScaleLines keeps top_ + i within the table: at the largest top_,
      // the last line shows the last row.
      bar_->setValues(0, kScaleRows - kScaleLines, 1, 10);
      bar_->setPos(0);
      bar_->uponChange(this, &ScaleEditDialog::OnScroll);
    }
  }
  // Runs even without a loaded layout; ShowCount checks count_ itself.
  ShowCount();
}

ScaleColorControl_c* ScaleEditDialog::Control() const {
  // A control that is no longer the current scale colour control counts as none, so Show and the
  // displays then do nothing.
  return control_ && control_ == GetScaleColorControl() ? control_ : nullptr;
}

void ScaleEditDialog::SetColorControl(ScaleColorControl_c* control) {
  control_ = control;
  ShowColors();
  ShowValues();
}

void ScaleEditDialog::Show() {
  if (!Control()) return;
  show(true);
  bringToTop();
}

void ScaleEditDialog::ShowValue(int i) {
  if (!Control() || !values_[i]) return;
  int r = top_ + i;
  // Rows past the table, or rows not set, show as empty.
  if (r < kScaleRows && lists_.Table()[r].set == 1)
    values_[i]->setText(FormatScaleValue(lists_.Table()[r].value));
  else
    values_[i]->setText("");
}

void ScaleEditDialog::ShowValues() {
  for (int i = 0; i < kScaleLines; ++i) ShowValue(i);
}

void ScaleEditDialog::ShowColors() {
  ScaleColorControl_c* c = Control();
  if (!c) return;
  for (int i = 0; i < kScaleLines; ++i) {
    if (!colors_[i]) continue;
    int r = top_ + i;
    int k = ScaleRowToEntry(*c, r);
    // Rows past the table, or rows whose entry is past the control's colours, get an empty box on
    // a standard background.
    if (r >= kScaleRows || k >= c->GetNumColors()) {
      colors_[i]->setText("");
      colors_[i]->setBackColor(VColor::Standard(7));
      continue;
    }
    const ColorEntry& e = c->Entry(k);
    char text[32];
    // The box shows the 1-based row number; for example, row index 0 shows as "      1     ".
    std::snprintf(text, sizeof text, "   %4d     ", r + 1);
    colors_[i]->setText(text);
    colors_[i]->setBackColor(VColor(e.red, e.green, e.blue));
    // Black text when red or green is over half of 255, white otherwise; blue is not considered.
    colors_[i]->setTextColor(e.red > 127.5 || e.green > 127.5 ? VColor(0, 0, 0) : VColor(255, 255, 255));
  }
}

void ScaleEditDialog::ShowCount() {
  if (!count_) return;
  char text[32];
  std::snprintf(text, sizeof text, "  %d   ", CountSetRows(lists_.Table()));
  count_->setText(text);
}

bool ScaleEditDialog::RowChanged(int i) const {
  return values_[i] && ScaleRowChanged(lists_.Table(), top_ + i, values_[i]->text());
}

void ScaleEditDialog::CommitRow(int i) {
  if (!values_[i]) return;
  CommitScaleRow(lists_.Table(), top_ + i, values_[i]->text());
  ShowCount();
}

void ScaleEditDialog::ClearRow(int i) {
  int r = top_ + i;
  if (r >= kScaleRows) return;
  // Clearing only marks the row unset; its value stays in the table.
  lists_.Table()[r].set = 0;
  ShowCount();
}

void ScaleEditDialog::SetRowValue(int i, float v) {
  SetScaleRow(lists_.Table(), top_ + i, v);
  ShowCount();
}

void ScaleEditDialog::OnValueEdit(VEditLine*) {
  if (!tracking_) return;
  for (int i = 0; i < kScaleLines; ++i) {
    // Only lines the toolkit flagged as changed, and whose text differs from their row, count.
    if (!values_[i] || !values_[i]->changed() || !RowChanged(i)) continue;
    // Changed(i) gives an earlier line to commit, or a negative value for none. That line is
    // committed and redrawn with its formatted value.
    int earlier = edits_.Changed(i);
    if (earlier >= 0) {
      CommitRow(earlier);
      ShowValue(earlier);
    }
  }
  // The flags are cleared afterwards, so the next event sees only new edits.
  for (VEditLine* line : values_)
    if (line) line->clearChanged();
}

void ScaleEditDialog::CommitPending() {
  int line = edits_.Take();
  if (line >= 0) CommitRow(line);
}

void ScaleEditDialog::OnScroll(VScrollBar* bar) {
  // The pending line is committed against the old top_ before the window moves; CommitRow uses
  // top_ + i, so afterwards the text would go to another row.
  CommitPending();
  top_ = bar->getPos();
  ShowColors();
  ShowValues();
}

int ScaleEditDialog::Apply() {
  CommitPending();
  // The lines are redrawn from the table, so they show the committed, formatted values before the
  // send.
  ShowValues();
  lists_.Send();
  return 1;
}

void ScaleEditDialog::ScaleMessage(const MessageRecord& record) {
  // A message lists_ does not take leaves the dialog unchanged. A taken one drops the pending edit
  // uncommitted and refreshes the name, values and count.
  if (!lists_.ScaleMessage(record)) return;
  edits_.Take();
  if (param_) param_->setText(lists_.Current());
  ShowValues();
  ShowCount();
}

void ScaleEditDialog::OnClearValues(VButton*) {
  // The pending edit is dropped without a commit, so it cannot write into the cleared table.
  lists_.Table() = EmptyScaleTable();
  edits_.Take();
  ShowValues();
  ShowCount();
}

void ScaleEditDialog::OnUseScalar(VButton*) {
  SelectFromList(this, GetCurrentScalarList(GetDataTreeFileList()));
}

void ScaleEditDialog::OnUseVector(VButton*) {
  SelectFromList(this, GetCurrentVectorList(GetDataTreeFileList()));
}

void ScaleEditDialog::OnSave(VButton*) {
  // Any file-dialog result other than 1 counts as cancelled.
  if (VFileSelect::dialog(VFileSelect::kSave, "Save Scale File", this, kScaleFilter, savePath_) != 1) return;
  // The commit follows the path choice, so the file includes the line still being edited.
  CommitPending();
  WriteScaleFile(lists_.Table(), savePath_);
}

void ScaleEditDialog::OnLoad(VButton*) {
  if (VFileSelect::dialog(VFileSelect::kOpen, "Load Scale File", this, kScaleFilter, loadPath_) != 1) return;
  // The pending edit is dropped only when the file was read; the lines are redrawn either way.
  if (ReadScaleFile(lists_.Table(), loadPath_)) edits_.Take();
  ShowValues();
  ShowCount();
}

ScaleEditDialog* GetScaleEditor() { return Editor().get(); }

void DestroyScaleEditor() { Editor().reset(); }

void CreateScaleEditor(VWindow* parent, const std::string& resourceFile) {
  // Later calls keep the existing editor.
  if (!Editor()) Editor() = std::make_unique<ScaleEditDialog>(parent, resourceFile);
}

void ShowScaleEditorFor(const std::string& variable) {
  ScaleEditDialog* editor = GetScaleEditor();
  ScaleColorControl_c* control = GetScaleColorControl();
  // Both the editor and a scale colour control are needed.
  if (!editor || !control) return;
  // SetColorControl also redraws colours and values before the variable is selected.
  editor->SetColorControl(control);
  editor->SelectVariable(variable);
  editor->Show();
}

void OpenScaleEditorForSelection() {
  const ScalarList_c* scalars = GetCurrentScalarList(GetDataTreeFileList());
  // Only the scalar list is consulted here.
  if (scalars && scalars->Selected() >= 0) ShowScaleEditorFor(scalars->NameAt(scalars->Selected()));
}

/*
 * Implements the colour editing dialog. ColorDialog_c finds the palette view, text boxes and three
 * scroll bars in the resource file and shows the picked colour. MultiColorEditor_c works on one
 * ColorControl_c at a time: it draws its entries as swatches, turns a click into a selection,
 * writes bar positions into the selected entry, and runs the hold, smooth, swap, default, save and
 * load buttons. As the controls' owner it refreshes or lets go when a control changes or goes.
 * Apply pushes edits to the palette and the link, while Close drops them. CreateColorEditor makes
 * one editor for the process.
 */
#include "riri3z/options/coloreditor.h"

#include "riri3z/options/coloreditorlayout.h"
#include "riri3z/options/colorfile.h"
#include "riri3z/options/editors.h"
#include "riri3z/options/scaletable.h"
#include "twClib/twerror.h"
#include "views/vboxes.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <new>

namespace {

std::unique_ptr<MultiColorEditor_c>& Editor() {
  static std::unique_ptr<MultiColorEditor_c> editor;
  return editor;
}

const char kRedText[] = "Red    = %ld";
const char kGreenText[] = "Green = %ld";
const char kBlueText[] = "Blue   = %ld";

} // namespace

// Text longer than 63 characters is cut off.
std::string ColorDialog_c::Format(const char* format, long v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// A view that cannot be made is logged rather than raised, and every later use checks view_. Each
// control looked up may be null when the file lacks it.
void ColorDialog_c::FindColourControls(const std::string& file, const VFrame& paletteFrame,
                                       const char* source, const char* noView) {
  try {
    view_ = new PaletteView_c(paletteFrame, this);
  } catch (const std::bad_alloc&) {
    view_ = nullptr;
  }
  if (!view_) DebugPrintAt(source, __LINE__, "%s", noView);
  current_ = FindColourControl<VTextBox>(this, file, "CurColorTextBox");
  redText_ = FindColourControl<VTextBox>(this, file, "RedTextBox");
  greenText_ = FindColourControl<VTextBox>(this, file, "GreenTextBox");
  blueText_ = FindColourControl<VTextBox>(this, file, "BlueTextBox");
  red_ = FindColourControl<VScrollBar>(this, file, "RedScrollBar");
  green_ = FindColourControl<VScrollBar>(this, file, "GreenScrollBar");
  blue_ = FindColourControl<VScrollBar>(this, file, "BlueScrollBar");
  const struct {
    VScrollBar* bar;
    void (ColorDialog_c::*handler)(VScrollBar*);
  } bars[] = {{red_, &ColorDialog_c::OnRedChange},
              {green_, &ColorDialog_c::OnGreenChange},
              {blue_, &ColorDialog_c::OnBlueChange}};
  // Only bars that were found get a handler. Each routes to BarChanged with its own text box and
  // format.
  for (const auto& b : bars)
    if (b.bar) {
      b.bar->setValues(0, 255, 1, 25);
      b.bar->uponChange(this, b.handler);
    }
}

void ColorDialog_c::ResetControls() {
  for (VScrollBar* b : {red_, green_, blue_})
    if (b) b->setPos(0);
  if (redText_) redText_->setText(Format(kRedText, 0));
  if (greenText_) greenText_->setText(Format(kGreenText, 0));
  if (blueText_) blueText_->setText(Format(kBlueText, 0));
  if (current_) {
    current_->setText("Not Set");
    current_->setBackColor(VColor::Standard(7));
    current_->setTextColor(VColor(0, 0, 0));
  }
  // selected_ of -1 means no entry is picked. Clearing hintShown_ lets the hint appear once more.
  selection_ = 0;
  hintShown_ = 0;
  selected_ = -1;
}

void ColorDialog_c::ShowPicked(int red, int green, int blue) {
  if (red_) red_->setPos(red);
  if (green_) green_->setPos(green);
  if (blue_) blue_->setPos(blue);
  if (redText_) redText_->setText(Format(kRedText, red));
  if (greenText_) greenText_->setText(Format(kGreenText, green));
  if (blueText_) blueText_->setText(Format(kBlueText, blue));
}

void ColorDialog_c::ShowCurrent(long number, int red, int green, int blue) {
  if (current_) {
    // The number shown is the 1-based index within the control.
    current_->setText(Format(" %3ld ", number));
    current_->setBackColor(VColor(red, green, blue));
    current_->setTextColor(LabelColor(red, green));
  }
  if (view_) view_->redraw();
}

void ColorDialog_c::DrawSwatch(VPort& port, const VRegion& r, int red, int green, int blue, long number) {
  VColor label = LabelColor(red, green);
  // The fill comes first and the frame and number are drawn over it in the label colour.
  port.fillRect(r, VColor(red, green, blue));
  port.frameRect(r, label);
  port.drawText(Format("%3ld", number), r.x + 4, r.y + 18, label, 11);
}

void ColorDialog_c::ShowDialog() {
  show(true);
  bringToTop();
  visible_ = 1;
}

bool ColorDialog_c::AskSavePath() {
  // True only when the file dialog returns 1.
  return VFileSelect::dialog(VFileSelect::kSave, "Save Color File", this,
                             "Color Files (*.color)|*.color|All Files (*.*)|*.*", savePath_) == 1;
}

bool ColorDialog_c::AskLoadPath() {
  return VFileSelect::dialog(VFileSelect::kOpen, "Load Color File", this,
                             "Color Files (*.color) |*.color|All Files (*.*)|*.*", loadPath_) == 1;
}

void ColorDialog_c::BarChanged(VScrollBar* bar, VTextBox* text, const char* format) {
  // With a selection, the label and the selected entry follow the bar. Otherwise the bar snaps
  // back to 0 so nothing changes, and a hint appears once per reset.
  if (Editing()) {
    if (text) text->setText(Format(format, bar->getPos()));
    BarMoved();
    UpdateCurrentColor();
    return;
  }
  if (!hintShown_) {
    hintShown_ = 1;
    puprintf(0, 0, 1, "Select a Color from the Pallete to edit by clicking on it");
  }
  bar->setPos(0);
}

void ColorDialog_c::OnRedChange(VScrollBar* b) { BarChanged(b, redText_, kRedText); }
void ColorDialog_c::OnGreenChange(VScrollBar* b) { BarChanged(b, greenText_, kGreenText); }
void ColorDialog_c::OnBlueChange(VScrollBar* b) { BarChanged(b, blueText_, kBlueText); }

PaletteView_c::PaletteView_c(const VFrame& frame, ColorDialog_c* dialog)
    : VView(frame, dialog), dialog_(dialog) {}

void PaletteView_c::paint() {
  VPort port(this);
  // DrawPalette rebuilds the regions that DrawHeld then frames, so this order is needed.
  dialog_->DrawPalette(port);
  dialog_->DrawHeld(port);
}

void PaletteView_c::mouseDn(int x, int y) { dialog_->SelectColorAt(x, y); }

MultiColorEditor_c::MultiColorEditor_c(VWindow* parent, const std::string& file)
    : ColorDialog_c(parent, file, "ColorEditDialog") {
  // Controls and buttons are looked up only when the resource loaded. ResetControls checks each
  // pointer, and registering as owner replaces any earlier owner.
  if (loaded_) {
    FindColourControls(file, VFrame(0.025, 0.02, 0.95, 0.565), "coloredit",
                       "Unable to create VView for Coloreditor");
    const ButtonHandler<MultiColorEditor_c> buttons[] = {{"HoldButton", &MultiColorEditor_c::OnHold},
                                                         {"ClearButton", &MultiColorEditor_c::OnClear},
                                                         {"ClearAllButton", &MultiColorEditor_c::OnClearAll},
                                                         {"SmoothButton", &MultiColorEditor_c::OnSmooth},
                                                         {"SwapButton", &MultiColorEditor_c::OnSwap},
                                                         {"DefaultButton", &MultiColorEditor_c::OnDefault},
                                                         {"SaveButton", &MultiColorEditor_c::OnSave},
                                                         {"LoadButton", &MultiColorEditor_c::OnLoad}};
    ConnectButtons(this, file, buttons);
  }
  ResetControls();
  SetColorControlOwner(this);
}

MultiColorEditor_c::~MultiColorEditor_c() {
  // The owner is cleared only if it is still this editor.
  if (GetColorControlOwner() == this) SetColorControlOwner(nullptr);
  std::cout << "Figure out what I need to do to delete a MultiColorEditor_c\n";
}

void MultiColorEditor_c::ShowForControl(ColorControl_c* control) {
  SetCurrentControl(control);
  ShowDialog();
}

void MultiColorEditor_c::SetCurrentControl(ColorControl_c* control) {
  control_ = control;
  // The selection is cleared so an index from the previous control is never applied to the new
  // one.
  ResetControls();
  Redraw();
}

void MultiColorEditor_c::MakeRegions() {
  regions_.clear();
  // No regions exist when Workable() is false, so drawing and clicking find nothing.
  int n = Workable() ? control_->GetNumColors() : 0;
  for (int i = 0; i < n; ++i) regions_.push_back(SwatchRect(i));
}

void MultiColorEditor_c::Redraw() {
  MakeRegions();
  if (view_) view_->redraw();
}

void MultiColorEditor_c::Refresh(ColorControl_c* control) {
  // Only the control on show matters. Its size may have changed, so the selection is cleared.
  if (control != control_ || !control_) return;
  ResetControls();
  Redraw();
}

void MultiColorEditor_c::TakeUp(ColorControl_c* control) { Refresh(control); }

void MultiColorEditor_c::ForgetControl(ColorControl_c* control) {
  if (control != control_) return;
  // The pointer is dropped while the control is being destroyed, so the editor never keeps it.
  control_ = nullptr;
  ResetControls();
  Redraw();
}

void MultiColorEditor_c::PaletteChanged(ColorControl_c*) {
  // Any control's change triggers a redraw, but only while the dialog is shown.
  if (isShown()) Redraw();
}

void MultiColorEditor_c::DrawPalette(VPort& port) {
  MakeRegions();
  for (size_t i = 0; i < regions_.size(); ++i) {
    const ColorEntry& e = control_->Entry(static_cast<int>(i));
    DrawSwatch(port, regions_[i], e.red, e.green, e.blue, static_cast<long>(i + 1));
  }
}

void MultiColorEditor_c::DrawHeld(VPort& port) {
  for (size_t i = 0; i < regions_.size(); ++i) MarkSwatch(port, i);
}

void MultiColorEditor_c::MarkSwatch(VPort& port, size_t index) {
  // White and black whatever the colour, in place of the label colour, so
  // that a hold shows on a dark swatch as well as on a light one.
  const bool held = control_->Entry(static_cast<int>(index)).held != 0;
  port.frameRect(regions_[index], held ? VColor(255, 255, 255) : VColor(0, 0, 0));
}

void MultiColorEditor_c::SelectColorAt(int x, int y) {
  if (!Workable()) return;
  MakeRegions();
  int i = -1;
  for (size_t k = 0; k < regions_.size(); ++k)
    if (regions_[k].contains(x, y)) {
      i = static_cast<int>(k);
      break;
    }
  if (i < 0) return;
  // selected_ is a palette index, not a local one: with First() at 40, a click on the fourth
  // swatch (i = 3) gives 43, and later uses subtract First() again.
  int d = i + control_->First();
  if (!control_->Contains(d)) return;
  selected_ = d;
  selection_ = 1;
  const ColorEntry& e = control_->Entry(i);
  ShowPicked(e.red, e.green, e.blue);
  UpdateCurrentColor();
}

void MultiColorEditor_c::UpdateCurrentColor() {
  if (!SelectedInside() || !red_ || !green_ || !blue_) return;
  int local = selected_ - control_->First();
  // SetColor clamps the bar positions to 0..255 before storing them.
  control_->SetColor(local, red_->getPos(), green_->getPos(), blue_->getPos());
  const ColorEntry& e = control_->Entry(local);
  ShowCurrent(local + 1L, e.red, e.green, e.blue);
}

void MultiColorEditor_c::OnHold(VButton*) {
  // The only early return here is for a control without a range; the selection check reports
  // everything else.
  if (control_ && !control_->HasRange()) return;
  if (!SelectedInside()) {
    puprintf(0, 0, 1, "No Current Color Selected to Hold");
    return;
  }
  control_->Hold(selected_ - control_->First());
  Redraw();
}

void MultiColorEditor_c::OnClear(VButton*) {
  if (!SelectedInside()) return;
  control_->Release(selected_ - control_->First());
  Redraw();
}

void MultiColorEditor_c::OnClearAll(VButton*) {
  if (!control_) return;
  control_->ClearHeld();
  Redraw();
}

void MultiColorEditor_c::OnSmooth(VButton*) {
  if (!Workable()) return;
  // A return of -1 means no colour is held.
  if (SmoothHeld(*control_) < 0) puprintf(0, 0, 1, "Unable to Smooth Colors, No Colors Held");
  Redraw();
}

void MultiColorEditor_c::OnSwap(VButton*) {
  if (!Workable()) return;
  SwapColors(*control_);
  Redraw();
}

void MultiColorEditor_c::OnDefault(VButton*) {
  if (!control_) return;
  // Defaults come back later through BACK_PALETTE. Until then, the selected entry is rewritten
  // from the bars.
  control_->ResetToDefault();
  UpdateCurrentColor();
}

void MultiColorEditor_c::OnSave(VButton*) {
  if (!Workable() || !AskSavePath()) return;
  // The file dialog runs its own event loop, in which the block (and with
  // it the control) may have gone.
  if (Workable()) WriteColorFile(*control_, savePath_);
}

void MultiColorEditor_c::OnLoad(VButton*) {
  if (!Workable() || !AskLoadPath()) return;
  // Rechecked after the dialog for the same reason as in OnSave.
  if (Workable()) ReadColorFile(*control_, loadPath_);
}

int MultiColorEditor_c::Apply() {
  if (control_ && control_->IsModified() && control_->HasRange()) {
    // The flag is cleared before the copy and send, so a palette message answering the send is no
    // longer blocked by it.
    control_->SetModified(0);
    control_->CopyEntriesToPalette();
    control_->SendPalette();
  }
  return 1;
}

void MultiColorEditor_c::Close() {
  if (control_) {
    control_->SetModified(0);
    // Unsent edits are dropped by reloading the palette colours and clearing all holds.
    control_->CopyPaletteColours();
    control_->ClearHeld();
    Redraw();
  }
  visible_ = 0;
  show(false);
}

MultiColorEditor_c* GetColorEditor() { return Editor().get(); }

void DestroyColorEditor() { Editor().reset(); }

void CreateColorEditor(VWindow* parent, const std::string& resourceFile) {
  // Only one editor is made; later calls do nothing. An allocation failure, including one inside
  // the constructor, becomes AppMemError_c.
  if (Editor()) return;
  try {
    Editor() = std::make_unique<MultiColorEditor_c>(parent, resourceFile);
  } catch (const std::bad_alloc&) {
    throw AppMemError_c("coloredit", __LINE__);
  }
}

void ShowColorEditorForControl(int32_t controlId) {
  ColorControl_c* control = FindColorControl(controlId);
  MultiColorEditor_c* editor = GetColorEditor();
  // The control must already have a reported range: First() at least 0 and Last() not below it.
  if (!control || !editor || control->First() < 0 || control->Last() < control->First()) return;
  editor->ShowForControl(control);
}

void ShowScaleColorEditor() {
  ColorControl_c* control = GetScaleColorControl();
  if (control && GetColorEditor()) GetColorEditor()->ShowForControl(control);
}

#include "riri3z/options/reserved.h"

#include "riri3z/options/coloreditorlayout.h"
#include "twClib/twerror.h"
#include "views/vboxes.h"
#include "vuvudod/draw/palette.h"

#include <cstdio>
#include <iostream>
#include <memory>

const char* const ReservedColorNames[kReservedColors] = {"MAP 1 OUTLINES",
                                                         "MAP 2 OUTLINES",
                                                         "MAP 3 OUTLINES",
                                                         "SINGLE COLOR ARROW",
                                                         "COLOR FIELD POSITIVE CONTOURS",
                                                         "COLOR FIELD NEGATIVE CONTOURS",
                                                         "NONCOLOR FIELD POSITIVE CONTOURS",
                                                         "NONCOLOR FIELD NEGATIVE CONTOURS",
                                                         "COLOR FIELD STREAMLINES",
                                                         "NONCOLOR FIELD STREAMLINES",
                                                         "PARTICLE BY HEIGHT COLOR 1",
                                                         "PARTICLE BY HEIGHT COLOR 2",
                                                         "LABEL OPERATOR COLOR"};

namespace {

std::unique_ptr<ResColorEditor_c>& Editor() {
  static std::unique_ptr<ResColorEditor_c> editor;
  return editor;
}

std::string Format(const char* format, long v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

const char kRedText[] = "Red    = %ld";
const char kGreenText[] = "Green = %ld";
const char kBlueText[] = "Blue   = %ld";

} // namespace

ResColorEditor_c::ResColorEditor_c(VWindow* parent, const std::string& file)
    : ColorDialog_c(parent, file, "ReservedColorDialog") {
  if (loaded_) {
    view_ = new PaletteView_c(VFrame(0.025, 0.02, 0.95, 0.628), this);
    current_ = FindColourControl<VTextBox>(this, file, "CurColorTextBox");
    redText_ = FindColourControl<VTextBox>(this, file, "RedTextBox");
    greenText_ = FindColourControl<VTextBox>(this, file, "GreenTextBox");
    blueText_ = FindColourControl<VTextBox>(this, file, "BlueTextBox");
    red_ = FindColourControl<VScrollBar>(this, file, "RedScrollBar");
    green_ = FindColourControl<VScrollBar>(this, file, "GreenScrollBar");
    blue_ = FindColourControl<VScrollBar>(this, file, "BlueScrollBar");
    const struct {
      VScrollBar* bar;
      void (ResColorEditor_c::*handler)(VScrollBar*);
    } bars[] = {{red_, &ResColorEditor_c::OnRedChange},
                {green_, &ResColorEditor_c::OnGreenChange},
                {blue_, &ResColorEditor_c::OnBlueChange}};
    for (const auto& b : bars)
      if (b.bar) {
        b.bar->setValues(0, 255, 1, 25);
        b.bar->uponChange(this, b.handler);
      }
    const struct {
      const char* name;
      void (ResColorEditor_c::*handler)(VButton*);
    } buttons[] = {{"DefaultButton", &ResColorEditor_c::OnDefault},
                   {"SaveButton", &ResColorEditor_c::OnSave},
                   {"LoadButton", &ResColorEditor_c::OnLoad}};
    for (const auto& b : buttons)
      if (VButton* button = FindColourControl<VButton>(this, file, b.name))
        button->uponClick(this, b.handler);
  }
  CopyFromPalette();
  defaults_ = colors_;
  ResetControls();
}

ResColorEditor_c::~ResColorEditor_c() {
  std::cout << "Figure out what I need to do to delete a ResColorEditor_c\n";
}

void ResColorEditor_c::CopyFromPalette() {
  const PaletteEntry_c* palette = PaletteBuffer();
  for (int k = 0; k < kReservedColors; ++k) {
    const PaletteEntry_c& p = palette[kFirstReservedIndex + k];
    colors_.red[k] = p.red;
    colors_.green[k] = p.green;
    colors_.blue[k] = p.blue;
  }
}

void ResColorEditor_c::CopyToPalette() {
  PaletteEntry_c* palette = PaletteBuffer();
  for (int k = 0; k < kReservedColors; ++k) {
    PaletteEntry_c& p = palette[kFirstReservedIndex + k];
    p.red = static_cast<int16_t>(colors_.red[k]);
    p.green = static_cast<int16_t>(colors_.green[k]);
    p.blue = static_cast<int16_t>(colors_.blue[k]);
  }
}

void ResColorEditor_c::Show() {
  ResetControls();
  if (view_) view_->redraw();
  show(true);
  bringToTop();
  visible_ = 1;
}

void ResColorEditor_c::ResetControls() {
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
  selection_ = 0;
  hintShown_ = 0;
  selected_ = -1;
}

void ResColorEditor_c::DrawPalette(VPort& port) {
  for (int k = 0; k < kReservedColors; ++k) {
    VRegion r = ReservedSwatchRect(k);
    VColor label = LabelColor(colors_.red[k], colors_.green[k]);
    port.fillRect(r, VColor(colors_.red[k], colors_.green[k], colors_.blue[k]));
    port.frameRect(r, label);
    port.drawText(Format("%3ld", k + 1L), r.x + 4, r.y + 18, label, 11);
    port.drawText(ReservedColorNames[k], r.x + 35, r.y + 5 + 13, VColor(0, 0, 0), 11);
  }
}

void ResColorEditor_c::SelectColorAt(int x, int y) {
  int k = SwatchAt(kReservedColors, x, y, ReservedSwatchRect);
  if (k < 0) return;
  selected_ = k + kFirstReservedIndex;
  selection_ = 1;
  if (red_) red_->setPos(colors_.red[k]);
  if (green_) green_->setPos(colors_.green[k]);
  if (blue_) blue_->setPos(colors_.blue[k]);
  if (redText_) redText_->setText(Format(kRedText, colors_.red[k]));
  if (greenText_) greenText_->setText(Format(kGreenText, colors_.green[k]));
  if (blueText_) blueText_->setText(Format(kBlueText, colors_.blue[k]));
  UpdateCurrentColor();
}

void ResColorEditor_c::UpdateCurrentColor() {
  if (!selection_ || !red_ || !green_ || !blue_) return;
  int k = LocalIndex();
  if (k < 0 || k >= kReservedColors) return;
  colors_.red[k] = red_->getPos();
  colors_.green[k] = green_->getPos();
  colors_.blue[k] = blue_->getPos();
  if (current_) {
    current_->setText(Format(" %3ld ", k + 1L));
    current_->setBackColor(VColor(colors_.red[k], colors_.green[k], colors_.blue[k]));
    current_->setTextColor(LabelColor(colors_.red[k], colors_.green[k]));
  }
  if (view_) view_->redraw();
}

void ResColorEditor_c::BarChanged(VScrollBar* bar, VTextBox* text, const char* format) {
  if (selection_) {
    if (text) text->setText(Format(format, bar->getPos()));
    UpdateCurrentColor();
    return;
  }
  if (!hintShown_) {
    hintShown_ = 1;
    puprintf(0, 0, 1, "Select a Color from the Pallete to edit by clicking on it");
  }
  bar->setPos(0);
}

void ResColorEditor_c::OnRedChange(VScrollBar* b) { BarChanged(b, redText_, kRedText); }
void ResColorEditor_c::OnGreenChange(VScrollBar* b) { BarChanged(b, greenText_, kGreenText); }
void ResColorEditor_c::OnBlueChange(VScrollBar* b) { BarChanged(b, blueText_, kBlueText); }

void ResColorEditor_c::OnDefault(VButton*) {
  ResetControls();
  colors_ = defaults_;
  if (view_) view_->redraw();
}

int ResColorEditor_c::Apply() {
  CopyToPalette();
  SendPaletteRange(kFirstReservedIndex, kFirstReservedIndex + kReservedColors - 1, -1);
  return 1;
}

void ResColorEditor_c::OnSave(VButton*) {
  if (VFileSelect::dialog(VFileSelect::kSave, "Save Color File", this,
                          "Color Files (*.color)|*.color|All Files (*.*)|*.*", savePath_) != 1)
    return;
  WriteReservedColorFile(colors_, savePath_);
}

void ResColorEditor_c::OnLoad(VButton*) {
  if (VFileSelect::dialog(VFileSelect::kOpen, "Load Color File", this,
                          "Color Files (*.color) |*.color|All Files (*.*)|*.*", loadPath_) != 1)
    return;
  if (!ReadReservedColorFile(colors_, loadPath_)) return;
  ResetControls();
  if (view_) view_->redraw();
}

void CreateReservedColorEditor(VWindow* parent, const std::string& resourceFile) {
  if (!Editor()) Editor() = std::make_unique<ResColorEditor_c>(parent, resourceFile);
}

void ShowReservedColorEditor() {
  if (Editor()) Editor()->Show();
}

ResColorEditor_c* GetReservedColorEditor() { return Editor().get(); }

void DestroyReservedColorEditor() { Editor().reset(); }

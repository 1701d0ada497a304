/*
 * Implements the reserved-colour editor and its single instance. On construction the editor copies
 * the palette entries from kFirstReservedIndex into colors_ and keeps that copy in defaults_. Bar
 * edits change colors_ for the selected entry, and only Apply writes colors_ back into the palette
 * buffer and sends that index range. The instance lives in a function-local unique_ptr that
 * CreateReservedColorEditor fills once, the Show and Get functions read, and the Destroy function
 * resets.
 */
#include "riri3z/options/reserved.h"

#include "imaging/palette.h"
#include "riri3z/options/coloreditorlayout.h"
#include "twClib/twerror.h"
#include "views/vboxes.h"

#include <iostream>
#include <memory>
#include <new>

// Indexed like colors_, with one name drawn beside each swatch.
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

} // namespace

ResColorEditor_c::ResColorEditor_c(VWindow* parent, const std::string& file)
    : ColorDialog_c(parent, file, "ReservedColorDialog") {
  // Controls are looked up only for a loaded layout; the palette copy below runs either way.
  if (loaded_) {
    FindColourControls(file, VFrame(0.025, 0.02, 0.95, 0.628), "rescolor",
                       "Unable to create VView for Reserved Color Editor");
    const ButtonHandler<ResColorEditor_c> buttons[] = {{"DefaultButton", &ResColorEditor_c::OnDefault},
                                                       {"SaveButton", &ResColorEditor_c::OnSave},
                                                       {"LoadButton", &ResColorEditor_c::OnLoad}};
    ConnectButtons(this, file, buttons);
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
    // Entry k of the editor is palette index kFirstReservedIndex + k, in both copy directions.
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
    // The values are narrowed to the palette's int16_t fields.
    p.red = static_cast<int16_t>(colors_.red[k]);
    p.green = static_cast<int16_t>(colors_.green[k]);
    p.blue = static_cast<int16_t>(colors_.blue[k]);
  }
}

void ResColorEditor_c::Show() {
  ResetControls();
  if (view_) view_->redraw();
  ShowDialog();
}

void ResColorEditor_c::DrawPalette(VPort& port) {
  for (int k = 0; k < kReservedColors; ++k) {
    VRegion r = ReservedSwatchRect(k);
    DrawSwatch(port, r, colors_.red[k], colors_.green[k], colors_.blue[k], k + 1L);
    // The name is drawn in black at x + 35 and y + 18 from the swatch rectangle's corner.
    port.drawText(ReservedColorNames[k], r.x + 35, r.y + 5 + 13, VColor(0, 0, 0), 11);
  }
}

void ResColorEditor_c::SelectColorAt(int x, int y) {
  int k = SwatchAt(kReservedColors, x, y, ReservedSwatchRect);
  if (k < 0) return;
  // selected_ keeps the palette index, not the local one; LocalIndex subtracts the offset again.
  selected_ = k + kFirstReservedIndex;
  selection_ = 1;
  ShowPicked(colors_.red[k], colors_.green[k], colors_.blue[k]);
  // Called after ShowPicked, so the bar positions are then written into the picked entry and its
  // current-colour display.
  UpdateCurrentColor();
}

void ResColorEditor_c::UpdateCurrentColor() {
  // A selection and all three bars are needed; if a bar is missing, colors_ is left untouched.
  if (!selection_ || !red_ || !green_ || !blue_) return;
  int k = LocalIndex();
  // A selected_ outside the reserved range is ignored.
  if (k < 0 || k >= kReservedColors) return;
  colors_.red[k] = red_->getPos();
  colors_.green[k] = green_->getPos();
  colors_.blue[k] = blue_->getPos();
  ShowCurrent(k + 1L, colors_.red[k], colors_.green[k], colors_.blue[k]);
}

void ResColorEditor_c::OnDefault(VButton*) {
  ResetControls();
  // The controls are reset before defaults_ replaces colors_, and the redraw then shows the
  // restored swatches.
  colors_ = defaults_;
  if (view_) view_->redraw();
}

int ResColorEditor_c::Apply() {
  CopyToPalette();
  // Sends the inclusive range from the first to the last reserved index.
  SendPaletteRange(kFirstReservedIndex, kFirstReservedIndex + kReservedColors - 1, -1);
  return 1;
}

void ResColorEditor_c::OnSave(VButton*) {
  if (!AskSavePath()) return;
  // Writes colors_ as it stands, including edits not yet applied.
  WriteReservedColorFile(colors_, savePath_);
}

void ResColorEditor_c::OnLoad(VButton*) {
  if (!AskLoadPath()) return;
  // A failed read returns before the controls and the view are refreshed.
  if (!ReadReservedColorFile(colors_, loadPath_)) return;
  ResetControls();
  if (view_) view_->redraw();
}

void CreateReservedColorEditor(VWindow* parent, const std::string& resourceFile) {
  // Later calls keep the existing editor.
  if (Editor()) return;
  try {
    Editor() = std::make_unique<ResColorEditor_c>(parent, resourceFile);
  } catch (const std::bad_alloc&) {
    // An allocation failure while constructing becomes AppMemError_c tagged with this line.
    throw AppMemError_c("rescolor", __LINE__);
  }
}

void ShowReservedColorEditor() {
  if (Editor()) Editor()->Show();
}

ResColorEditor_c* GetReservedColorEditor() { return Editor().get(); }

// The reset runs the destructor; GetReservedColorEditor then returns null.
void DestroyReservedColorEditor() { Editor().reset(); }

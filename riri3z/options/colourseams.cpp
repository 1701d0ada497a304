#include "riri3z/options/colourseams.h"

#include "link/msgcatalog.h"
#include "riri3z/app/linkend.h"
#include "riri3z/options/colorcontrol.h"
#include "riri3z/options/coloreditor.h"
#include "riri3z/options/editors.h"
#include "riri3z/options/reserved.h"
#include "riri3z/options/scaleeditor.h"
#include "twClib/twerror.h"

namespace {

class ColourSeams_c : public OptionsSeams_c {
public:
  // The editors go first, so no control reports to an editor that has gone.
  ~ColourSeams_c() override {
    DestroyScaleEditor();
    DestroyReservedColorEditor();
    DestroyColorEditor();
    DeleteColorControls();
  }
  // Without memory for the colour editor riri3Z starts without it; the
  // option dialogs try again when they need it.
  void CreatePanels(VWindow* parent, const std::string& resourceFile) override {
    try {
      CreateColorEditor(parent, resourceFile);
    } catch (twError& e) {
      e.Report();
    }
  }
  void ShowMenuDialog(int item, VWindow* parent, const std::string& resourceFile) override {
    switch (item) {
    case 41:
      CreateReservedColorEditor(parent, resourceFile);
      ShowReservedColorEditor();
      break;
    case 42:
      CreateColorEditor(parent, resourceFile);
      ShowScaleColorEditor();
      break;
    case 43:
      CreateScaleEditor(parent, resourceFile);
      OpenScaleEditorForSelection();
      break;
    default:
      break;
    }
  }
};

// The scale editor's colour boxes follow the scale colours.
void ScaleColoursChanged() {
  ScaleEditDialog* editor = GetScaleEditor();
  if (editor && editor->isShown()) editor->ShowColors();
}

} // namespace

std::unique_ptr<OptionsSeams_c> MakeColourSeams() { return std::make_unique<ColourSeams_c>(); }

void InstallColourBackHandlers() {
  AddBackMsgHandler(BACK_COLOR_BLOCK, [](const MessageRecord& r) {
    ColorControlMessage(r);
    ScaleColoursChanged();
    return true;
  });
  AddBackMsgHandler(BACK_PALETTE, [](const MessageRecord& r) {
    PaletteMessage(r);
    ScaleColoursChanged();
    return true;
  });
  // A scale list no editor asked for is dropped here.
  AddBackMsgHandler(BACK_SCALE, [](const MessageRecord& r) {
    if (ScaleEditDialog* editor = GetScaleEditor()) editor->ScaleMessage(r);
    return true;
  });
}

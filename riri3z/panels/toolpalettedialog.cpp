/*
 * Builds three resource-backed dialogs: one shows four location texts, the tool palette mirrors a
 * ToolPalette_c in buttons, and the annotation dialog edits an Annotation_c. Each constructor
 * looks up its controls by name, logs any that are absent through Missing and keeps going, so
 * every later use checks the pointer first. In the palette, each change (a click, a retry tick, a
 * back message, a removal or an enabling) goes to palette_ first and is followed by Sync, which
 * copies each tool's hilite and enabled flags onto its button. Back messages reach the palette and
 * annotation dialogs through handler tables installed at start-up.
 */
#include "riri3z/panels/toolpalettedialog.h"

#include "link/msgcatalog.h"
#include "riri3z/panels/backdispatch.h"
#include "twClib/debug.h"
#include "views/vnotifier.h"

namespace {
// __LINE__ here is this function's own line, not the caller's.
void Missing(const std::string& file, const char* name) {
  DebugPrintAt("toolkit", __LINE__, "Error Reading the resource file '%s'. Unable to find '%s'\n",
               file.c_str(), name);
}
// Same order as the texts Show reads: xUnits, xLoc, yUnits, yLoc.
const char* const kLocationBoxes[4] = {"XUnitsTextBox", "XLocTextBox", "YUnitsTextBox", "YLocTextBox"};
} // namespace

LocationDialog::LocationDialog(VWindow* parent, const std::string& file)
    : ResourceDialog_c(parent, file, "LocationDialog") {
  // Without a layout boxes_ stays all null, so Show sets no text.
  if (!loaded_) return;
  for (int i = 0; i < 4; ++i)
    if (!(boxes_[i] = find<VTextBox>(kLocationBoxes[i]))) Missing(file, kLocationBoxes[i]);
  if (VButton* close = find<VButton>("CloseButton"))
    close->uponClick([this](VButton*) { show(false); });
  else
    Missing(file, "CloseButton");
}

void LocationDialog::Show(const LocationTexts& t) {
  const std::string* texts[4] = {&t.xUnits, &t.xLoc, &t.yUnits, &t.yLoc};
  for (int i = 0; i < 4; ++i)
    if (boxes_[i]) boxes_[i]->setText(*texts[i]);
  show(true);
  bringToTop();
}

ToolkitDialog::ToolkitDialog(VWindow* parent, const std::string& file, LocationDialog* location)
    : WindowItemDialog_c(parent, file, "ToolkitDialog", kToolPaletteItem) {
  if (!loaded_) {
    DebugPrintAt("toolkit", __LINE__, "Unable to Open Resource File '%s'", file.c_str());
    return;
  }
  // retry_ is made before palette_ because palette_'s first callback starts and stops it.
  retry_ = std::make_unique<VTimer>();
  retry_->uponTimeout([this](VTimer*) {
    palette_->RetryTick();
    Sync();
  });
  palette_ = std::make_unique<ToolPalette_c>(
      [this](bool on) {
        if (on)
          retry_->start(100);
        else
          retry_->stop();
      },
      [location](const LocationTexts& t) {
        if (location) location->Show(t);
      });
  // A tool without a button is skipped, so buttons_ holds only the buttons that were found.
  for (const auto& tool : palette_->Tools()) {
    const char* name = tool->entry.name;
    VButton* b = find<VButton>(name);
    if (!b) {
      Missing(file, name);
      continue;
    }
    buttons_.emplace_back(name, b);
    // The local id is captured rather than the index, because indices shift when tools are
    // removed; IndexOf finds the current index at click time.
    b->uponClick([this, local = tool->localId](VButton*) {
      int index = palette_->IndexOf(local);
      if (index < 0) return; // the tool was removed
      palette_->SelectExclusive(static_cast<size_t>(index));
      Sync();
    });
  }
  Sync();
  show(true);
}

// palette_ is destroyed first, while the retry_ its callback uses still exists.
ToolkitDialog::~ToolkitDialog() {
  palette_.reset();
  retry_.reset();
}

void ToolkitDialog::Sync() {
  if (!palette_) return;
  // Buttons are matched to tools by name on each call; a button whose tool is gone gets no hilite
  // and is disabled.
  for (const auto& [name, button] : buttons_) {
    const ToolPalette_c::Tool* tool = nullptr;
    for (const auto& t : palette_->Tools())
      if (name == t->entry.name) {
        tool = t.get();
        break;
      }
    button->hilite(tool && tool->hilite ? 1 : 0);
    bool on = tool && tool->enabled;
    // enable is called only when the state actually changes.
    if (button->isEnabled() != on) button->enable(on);
  }
}

int ToolkitDialog::RemoveTool(int32_t localId) {
  if (!palette_) return 0;
  int r = palette_->RemoveTool(localId);
  Sync();
  return r;
}

int ToolkitDialog::SetToolEnabled(int32_t localId, int value) {
  if (!palette_) return 0;
  int r = palette_->SetToolEnabled(localId, value);
  Sync();
  return r;
}

int ToolkitDialog::SelectToolByName(const std::string& name) {
  if (!palette_) return 0;
  int r = palette_->SelectToolByName(name);
  Sync();
  return r;
}

void ToolkitDialog::ToolAdded(const MessageRecord& r) {
  // With no palette the added tool goes to TakeBackToolAdded, as the fallback handler does.
  if (!palette_) {
    TakeBackToolAdded(r);
    return;
  }
  palette_->OnToolAdded(r);
  Sync();
}

void ToolkitDialog::ToolLocation(const MessageRecord& r) {
  if (!palette_) return;
  palette_->OnLocation(r);
  Sync();
}

void InstallToolPaletteBackHandlers(std::function<ToolkitDialog*()> find) {
  static const BackHandler<ToolkitDialog> kHandlers[] = {{BACK_TOOL_ADDED, &ToolkitDialog::ToolAdded},
                                                         {BACK_LOCATION, &ToolkitDialog::ToolLocation}};
  AddBackHandlers(std::move(find), kHandlers);
  // Without a palette (its making failed half-way): the tools it had made
  // are destroyed as their ids come.
  AddBackMsgHandler(BACK_TOOL_ADDED, [](const MessageRecord& r) { return TakeBackToolAdded(r); });
}

AnnotationDialog::AnnotationDialog(VWindow* parent, const std::string& file)
    : OptionDialog_c(parent, file, "AnnotationDialog") {
  if (!loaded_) return;
  struct Row {
    const char* name;
    VEditLine** slot;
  };
  // The slot pointers let one loop fill text_, x_ and y_, aligning each one found.
  for (Row r : {Row{"AnnotateEditLine", &text_}, Row{"XLocEditLine", &x_}, Row{"YLocEditLine", &y_}}) {
    if (!(*r.slot = find<VEditLine>(r.name)))
      Missing(file, r.name);
    else
      (*r.slot)->align(1);
  }
  if (!(scale_ = find<VTextBox>("SizeTextBox"))) Missing(file, "SizeTextBox");
  if (!(size_ = find<VScrollBar>("SizeScrollBar")))
    Missing(file, "SizeScrollBar");
  else
    size_->uponChange([this](VScrollBar* s) {
      state_.SizeMoved(s->getPos());
      if (scale_) scale_->setText(state_.Fields().scaleText);
    });
  if (VButton* b = find<VButton>("DeleteButton"))
    b->uponClick([this](VButton*) {
      // Typed uses the stored text when the edit line is missing.
      state_.Delete(Typed(text_, state_.Fields().text));
      show(false);
    });
  else
    Missing(file, "DeleteButton");
  if (VButton* b = find<VButton>("DeleteAllButton"))
    b->uponClick([this](VButton*) {
      state_.DeleteAll(Typed(text_, state_.Fields().text));
      show(false);
    });
  else
    Missing(file, "DeleteAllButton");
}

void AnnotationDialog::Sync() {
  const AnnotationFields& f = state_.Fields();
  if (text_) text_->setText(f.text);
  if (x_) x_->setText(f.xText);
  if (y_) y_->setText(f.yText);
}

void AnnotationDialog::OnAnnotation(const MessageRecord& r) {
  static const BackField<int32_t> kindOf(BACK_ANNOTATION, "kind"), id(BACK_ANNOTATION, "id");
  int32_t kind = kindOf(r);
  // same is worked out before state_.OnAnnotation, which may change Fields().id; for example, kind
  // 2 with id 7 while 7 is on display refreshes the edit lines.
  bool same = kind == 2 && id(r) == state_.Fields().id;
  state_.OnAnnotation(r);
  // Kind 1 refreshes every field and brings the dialog up; other kinds only update the state.
  if (kind == 1) {
    Sync();
    if (scale_) scale_->setText(state_.Fields().scaleText);
    if (size_) size_->setPos(state_.Fields().size);
    show(true);
    bringToTop();
  } else if (same) {
    Sync();
  }
}

void InstallAnnotationBackHandlers(std::function<AnnotationDialog*()> find) {
  static const BackHandler<AnnotationDialog> kHandlers[] = {
      {BACK_ANNOTATION, &AnnotationDialog::OnAnnotation}};
  AddBackHandlers(std::move(find), kHandlers);
}

// Always returns 1 and leaves the dialog up; Ok hides it.
int AnnotationDialog::Apply() {
  const AnnotationFields& f = state_.Fields();
  state_.Apply(Typed(text_, f.text), Typed(x_, f.xText), Typed(y_, f.yText));
  return 1;
}

void AnnotationDialog::Ok() {
  const AnnotationFields& f = state_.Fields();
  state_.Ok(Typed(text_, f.text), Typed(x_, f.xText), Typed(y_, f.yText));
  show(false);
}

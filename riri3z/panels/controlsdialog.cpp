/*
 * Builds the control panel window from its resource and ties its widgets to a ControlPanel_c.
 * Buttons, dials and sliders call the panel, and Sync then copies the panel's state into the
 * widgets. Records from vuvuDOD reach the dialog through InstallControlsBackHandlers and are
 * synced the same way. Pressing and releasing a dial or translation slider brackets an interaction
 * on the panel, and a 500 ms one-shot timer releases the step buttons after a step.
 */
#include "riri3z/panels/controlsdialog.h"

#include "link/msgcatalog.h"
#include "riri3z/panels/backdispatch.h"
#include "twClib/debug.h"
#include "views/vnotifier.h"

#include <cstring>
#include <new>

namespace {
const VClass* gTransClass = nullptr;
const char* const kDialNames[3] = {"XRotateDial", "YRotateDial", "ZRotateDial"};
const char* const kSliderNames[3] = {"XTranslateSlider", "YTranslateSlider", "ZTranslateSlider"};
} // namespace

TransScrollBar_c::TransScrollBar_c(const VFrame& frame, VWindow* parent) : VScrollBar(frame, parent) {
  setTracking(false);
}

const VClass& TransScrollBar_c::theClass() {
  // The class is registered on first use, so theClass works even before RegisterTransScrollBar is
  // called directly.
  RegisterTransScrollBar();
  return *gTransClass;
}
const VClass& TransScrollBar_c::iam() const { return theClass(); }

void TransScrollBar_c::mouseDn(int x, int y) {
  // The interaction begins before the base press handler and ends before the base release handler,
  // so it spans the whole drag.
  if (owner) owner->BeginInteraction();
  VScrollBar::mouseDn(x, y);
}

void TransScrollBar_c::mouseUp(int x, int y) {
  if (owner) owner->EndInteraction();
  VScrollBar::mouseUp(x, y);
}

void RegisterTransScrollBar() {
  if (gTransClass) return;
  // Registered only once, with VScrollBar as base and a factory that makes this class by name.
  gTransClass = &VClass::Register("TransScrollBar_c", VScrollBar::theClass(),
                                  [](const VFrame& f, VWindow* p) { return new TransScrollBar_c(f, p); });
}

void RotateDial_c::mouseDn(int x, int y) {
  if (owner) owner->BeginInteraction();
  VDial::mouseDn(x, y);
}

void RotateDial_c::mouseUp(int x, int y) {
  if (owner) owner->EndInteraction();
  VDial::mouseUp(x, y);
}

ControlsDialog::ControlsDialog(VWindow* parent, const std::string& resourceFile)
    : WindowItemDialog_c(parent, resourceFile, "ControlsDialog", kControlPanelItem) {
  // The timer and panel are made before the loaded_ check, so the panel exists for Sync and the
  // back handlers even when the resource did not open.
  stepTimer_ = std::make_unique<VTimer>();
  panel_ = std::make_unique<ControlPanel_c>([this] {
    // start returns nonzero on success; on false the panel releases the step buttons at once.
    bool ok = stepTimer_->start(500) != 0;
    return ok;
  });
  stepTimer_->uponTimeout([this](VTimer* t) {
    // Stopped at its first timeout, so each step gets a single release.
    t->stop();
    panel_->ReleaseStepButtons();
    Sync();
  });
  if (!loaded_) {
    DebugPrintAt("controls", __LINE__, "Unable to Open Resource File '%s'", resourceFile.c_str());
    return;
  }
  auto missing = [&](const char* name) {
    DebugPrintAt("controls", __LINE__, "Error Reading the resource file '%s'. Unable to find '%s'\n",
                 resourceFile.c_str(), name);
  };
  date_ = find<VTextBox>("DateTextBox");
  if (!date_) missing("DateTextBox");
  time_ = find<VTextBox>("TimeTextBox");
  if (!time_) missing("TimeTextBox");
  for (int i = 0; i < 17; ++i)
    if (!(buttons_[i] = find<VButton>(kControlButtonNames[i]))) missing(kControlButtonNames[i]);
  for (int a = 0; a < 3; ++a) {
    VPlaceholder* place = find<VPlaceholder>(kDialNames[a]);
    if (!place) {
      missing(kDialNames[a]);
      continue;
    }
    // A dial needs its pictures; without them (or without memory) the panel
    // works on without it.
    VFrame f = place->frame();
    try {
      // An 81 by 81 dial at the placeholder's corner; when VDial is not initialised no dial is
      // made and the axis is skipped.
      if (VDial::IsInitialized())
        dials_[a] = new RotateDial_c(VFrame(static_cast<int>(f.x), static_cast<int>(f.y), 81, 81), this);
    } catch (const std::bad_alloc&) {
      dials_[a] = nullptr;
    }
    if (!dials_[a]) {
      DebugPrintAt("controls", __LINE__, "Error: Unable to create Dial");
      continue;
    }
    dials_[a]->owner = this;
    dials_[a]->setActive(1);
    // Dial changes update the panel but do not call Sync, since the dial already shows the value.
    dials_[a]->uponChange([this, a](int v) { panel_->Rotate(a, v); });
  }
  for (int a = 0; a < 3; ++a) {
    if (!(sliders_[a] = find<TransScrollBar_c>(kSliderNames[a]))) {
      missing(kSliderNames[a]);
      continue;
    }
    sliders_[a]->owner = this;
    sliders_[a]->axis = a;
    const TransScale& s = panel_->State().scale[a];
    // Range and step sizes come from the panel's scale for this axis; tracking makes positions
    // arrive while dragging.
    sliders_[a]->setValues(s.lo, s.hi, s.line, s.page);
    sliders_[a]->setTracking(true);
    sliders_[a]->uponChange([this, a](VScrollBar* b) { panel_->SliderChanged(a, b->getPos()); });
  }
  using Fn = std::function<void()>;
  // Entries follow kControlButtonNames: 0 calls openFrame_ when set, 8 to 10 turn clockwise, 11 to
  // 13 stop and 14 to 16 turn counter-clockwise, each for x, y, z in turn.
  const Fn handlers[17] = {
      [this] {
        if (openFrame_) openFrame_();
      },
      [this] { panel_->AnimateBack(); },
      [this] { panel_->StepBack(); },
      [this] { panel_->Stop(); },
      [this] { panel_->StepForward(); },
      [this] { panel_->AnimateForward(); },
      [this] { panel_->FrameReset(); },
      [this] { panel_->HomeView(); },
      [this] { panel_->SetAutoRotate(0, 0); },
      [this] { panel_->SetAutoRotate(1, 0); },
      [this] { panel_->SetAutoRotate(2, 0); },
      [this] { panel_->SetAutoRotate(0, 1); },
      [this] { panel_->SetAutoRotate(1, 1); },
      [this] { panel_->SetAutoRotate(2, 1); },
      [this] { panel_->SetAutoRotate(0, 2); },
      [this] { panel_->SetAutoRotate(1, 2); },
      [this] { panel_->SetAutoRotate(2, 2); },
  };
  for (int i = 0; i < 17; ++i)
    if (buttons_[i])
      buttons_[i]->uponClick([this, h = handlers[i]](VButton*) {
        h();
        // Each click is followed by Sync, so the buttons show the pressed states the panel now
        // holds.
        Sync();
      });
  panel_->SetTime(0);
  panel_->SetTimeZone(0, nullptr);
  Sync();
  show(true);
}

ControlsDialog::~ControlsDialog() = default;

void ControlsDialog::Sync() {
  const ControlPanelState& s = panel_->State();
  for (int i = 0; i < 17; ++i) {
    if (!buttons_[i]) continue;
    // Start sequence 1 shows the pressed picture and 0 the released one.
    buttons_[i]->setStartSequence(s.pressed.at(kControlButtonNames[i]) ? 1 : 0);
  }
  for (int i : {2, 4})
    if (buttons_[i]) buttons_[i]->enable(s.stepEnabled);
  for (int a = 0; a < 3; ++a) {
    if (dials_[a]) {
      // Dials and sliders are set only when they differ from the state.
      if (dials_[a]->value() != s.dial[a]) dials_[a]->setValue(s.dial[a]);
      if (dials_[a]->active() != (s.dialActive[a] ? 1 : 0)) dials_[a]->setActive(s.dialActive[a] ? 1 : 0);
    }
    if (sliders_[a] && sliders_[a]->getPos() != s.slider[a]) sliders_[a]->setPos(s.slider[a]);
  }
  if (date_) date_->setText(s.dateText);
  if (time_) time_->setText(s.timeText);
}

void ControlsDialog::BeginInteraction() { panel_->BeginInteraction(); }
void ControlsDialog::EndInteraction() { panel_->EndInteraction(); }

// The panel takes the record; the widgets then show its state.
void ControlsDialog::SetView(const MessageRecord& r) {
  panel_->OnView(r);
  Sync();
}
void ControlsDialog::ShowStatus(const MessageRecord& r) {
  panel_->OnStatus(r);
  Sync();
}
void ControlsDialog::SetTime(const MessageRecord& r) {
  panel_->OnTime(r);
  Sync();
}

void InstallControlsBackHandlers(std::function<ControlsDialog*()> find) {
  static const BackHandler<ControlsDialog> kHandlers[] = {{BACK_VIEW, &ControlsDialog::SetView},
                                                          {BACK_STATUS, &ControlsDialog::ShowStatus},
                                                          {BACK_TIME, &ControlsDialog::SetTime}};
  // Records that arrive while find returns null pass on to the next handler of their type.
  AddBackHandlers(std::move(find), kHandlers);
}

#include "riri3z/panels/panelseams.h"

#include "riri3z/app/appcore.h"
#include "riri3z/panels/controlsdialog.h"
#include "riri3z/panels/datatreedialog.h"
#include "riri3z/panels/namedialog.h"
#include "riri3z/panels/objectsdialog.h"
#include "riri3z/panels/optionseams.h"
#include "riri3z/panels/settingsdialogs.h"
#include "riri3z/panels/slicerdialog.h"
#include "riri3z/panels/toolpalettedialog.h"

#include <new>

namespace {

class PanelSeams_c : public AppSeams_c {
public:
  // Every new instance replaces the published one, so back-messages reach the last seams made.
  PanelSeams_c() : rest_(MakeStandInSeams()) { live_ = this; }
  // The data tree first: its lists tell the objects dialog what goes.
  ~PanelSeams_c() override {
    // The published pointer is cleared only if it still names this instance, so destroying an
    // older set does not unpublish a newer one. The data tree and operators dialogs are not
    // members, so they are deleted here. The member dialogs go afterwards, in reverse declaration
    // order.
    if (live_ == this) live_ = nullptr;
    DeleteDataTreeDialog();
    DeleteOperatorsDialog();
  }

  bool CreatePanels() override {
    VWindow* parent = GetMainWindow();
    const std::string& file = GetResourceFileName();
    RegisterTransScrollBar();
    controls_ = std::make_unique<ControlsDialog>(parent, file);
    frame_ = std::make_unique<FrameDialog>(parent, file);
    // The hook reads frame_ when it fires, so the frame dialog is made just before it. Whether bit
    // value 8 of DebugFlags is set goes to Popup as its noLink argument.
    controls_->SetFrameHook([this] { frame_->Popup((DebugFlags & 8) != 0); });
    annotation_ = std::make_unique<AnnotationDialog>(parent, file);
    // Without options seams their panels are simply not made.
    if (OptionsSeams_c* options = GetOptionsSeams()) options->CreatePanels(parent, file);
    return rest_->CreatePanels();
  }
  void CreateMenuDialogs() override {
    VWindow* parent = GetMainWindow();
    const std::string& file = GetResourceFileName();
    GetDataTreeDialog(parent, file);
    GetOperatorsDialog(parent, file);
    MakeToolPalette(parent, file);
    stretch_ = std::make_unique<ZStretchDialog>(parent, file);
    digits_ = std::make_unique<SigDigDialog>(parent, file);
    speed_ = std::make_unique<ASpeedDialog>(parent, file);
    rest_->CreateMenuDialogs();
  }

  // Without memory for the palette, its location dialog or one of its tools
  // (error 17) riri3Z goes on without a palette.
  void MakeToolPalette(VWindow* parent, const std::string& file) {
    // The inner handler turns an allocation failure into ToolAllocError_c. The outer one reports
    // any twError and drops both the palette and its location dialog, so neither is kept half
    // made.
    try {
      try {
        location_ = std::make_unique<LocationDialog>(parent, file);
        palette_ = std::make_unique<ToolkitDialog>(parent, file, location_.get());
      } catch (const std::bad_alloc&) {
        throw ToolAllocError_c(__LINE__, "");
      }
    } catch (twError& e) {
      e.Report();
      palette_.reset();
      location_.reset();
    }
  }

  bool ControlsExist() const override { return controls_ != nullptr; }
  void EnableControls(bool on) override {
    if (controls_) controls_->enable(on);
  }
  bool ControlsEnabled() const override { return controls_ && controls_->isEnabled(); }
  void StopAnimation() override { SetAnimationDirection(0); }
  void SetAnimationDirection(int direction) override {
    // A positive direction animates forward, a negative one back, and zero stops; StopAnimation is
    // the zero case.
    if (!controls_) return;
    ControlPanel_c& p = controls_->Panel();
    if (direction > 0)
      p.AnimateForward();
    else if (direction < 0)
      p.AnimateBack();
    else
      p.Stop();
    controls_->Sync();
  }
  // The core counts 0 forward, 1 backward, 2 stopped.
  int AnimationState() const override {
    if (!controls_) return 2;
    int s = controls_->Panel().AnimationState();
    // Panel state 1 becomes 0 and panel state 0 becomes 1. Anything else, like having no panel at
    // all, becomes 2.
    return s == 1 ? 0 : s == 0 ? 1 : 2;
  }
  void ControlsSetTimeZone(int local, const char* name) override {
    if (!controls_) return;
    controls_->Panel().SetTimeZone(local, name);
    controls_->Sync();
  }
  void ShowControls(bool on) override {
    if (controls_) controls_->show(on);
  }
  // What the panel showed of a drawing pass under way goes; what it would
  // send for it goes nowhere now.
  void LinkEnded() override {
    if (!controls_) return;
    ControlPanel_c& p = controls_->Panel();
    p.Stop();
    p.ReleaseStepButtons();
    // Each of the three axes whose auto-rotate state is not 1 is set to 1; axes already at 1 are
    // left alone.
    for (int axis = 0; axis < 3; ++axis)
      if (p.AutoRotateState(axis) != 1) p.SetAutoRotate(axis, 1);
    p.ShowStatus("Ready");
    controls_->Sync();
  }

  void SetAnimationSpeed(float fps) override {
    // Each setter does nothing until CreateMenuDialogs has made its dialog. The setting stores the
    // value and sends its message, and Refresh then shows it.
    if (!speed_) return;
    speed_->Value().Set(fps);
    speed_->Refresh();
  }
  void SetZStretch(float stretch) override {
    if (!stretch_) return;
    stretch_->Value().Set(stretch);
    stretch_->Refresh();
  }
  void SetSignificantDigits(int digits) override {
    if (!digits_) return;
    digits_->Value().Set(digits);
    digits_->Refresh();
  }
  void ShowSettingsDialog(int item) override {
    switch (item) {
    case 21:
      if (speed_) speed_->Popup();
      break;
    case 22:
      if (digits_) digits_->Popup();
      break;
    case 27:
      if (stretch_) stretch_->Popup();
      break;
    case 28:
      if (!width_) width_ = std::make_unique<LineWidthDialog>(GetMainWindow(), GetResourceFileName());
      width_->Popup();
      break;
    case 41:
    case 42:
    case 43:
      if (OptionsSeams_c* options = GetOptionsSeams())
        options->ShowMenuDialog(item, GetMainWindow(), GetResourceFileName());
      break;
    default:
      rest_->ShowSettingsDialog(item);
    }
  }

  // These go through the data tree singleton, and each one does nothing while it does not exist.
  bool DataTreeExists() const override { return GetDataTreeDialog() != nullptr; }
  void RemoveAllDataFiles() override {
    if (DataTreeDialog* d = GetDataTreeDialog()) d->RemoveAllDataFiles();
  }
  void LoadDataFile(const std::string& path) override {
    if (DataTreeDialog* d = GetDataTreeDialog()) d->LoadDataFile(path);
  }
  void LoadDataFileDialog() override {
    if (DataTreeDialog* d = GetDataTreeDialog()) d->Load();
  }
  void ShowDataTree(bool on) override {
    if (DataTreeDialog* d = GetDataTreeDialog()) d->show(on);
  }

  int SelectToolByName(const std::string& name) override {
    return palette_ ? palette_->SelectToolByName(name) : rest_->SelectToolByName(name);
  }
  void ShowToolPalette(bool on) override {
    if (palette_) palette_->show(on);
  }
  void ShowOperators(bool on) override {
    if (OperatorsDialog* d = GetOperatorsDialog()) d->show(on);
  }

  // Where the back-message rows find the dialogs these seams own.
  static PanelSeams_c* Live() { return live_; }
  ControlsDialog* Controls() const { return controls_.get(); }
  FrameDialog* Frame() const { return frame_.get(); }
  AnnotationDialog* Annotation() const { return annotation_.get(); }
  ToolkitDialog* ToolPalette() const { return palette_.get(); }
  SigDigDialog* Digits() const { return digits_.get(); }

private:
  // Set by the constructor and cleared by the destructor of the instance it names; the
  // back-message finders read it.
  static inline PanelSeams_c* live_ = nullptr;
  // The seams own the dialogs (top-level windows with an owner); the tool
  // palette goes before the location dialog it shows.
  std::unique_ptr<AppSeams_c> rest_;
  std::unique_ptr<ControlsDialog> controls_;
  std::unique_ptr<FrameDialog> frame_;
  std::unique_ptr<AnnotationDialog> annotation_;
  std::unique_ptr<LocationDialog> location_;
  std::unique_ptr<ToolkitDialog> palette_;
  std::unique_ptr<ZStretchDialog> stretch_;
  std::unique_ptr<SigDigDialog> digits_;
  std::unique_ptr<ASpeedDialog> speed_;
  std::unique_ptr<LineWidthDialog> width_;
};

} // namespace

std::unique_ptr<AppSeams_c> MakePanelSeams() { return std::make_unique<PanelSeams_c>(); }

void InstallPanelBackHandlers() {
  // A dialog these seams own is found in the seams installed when the
  // record arrives.
  auto owned = [](auto member) {
    // Given a pointer to one of the accessors, this makes a finder that looks up the live seams
    // each time it runs. It yields null when none are installed, so a record that arrives before
    // the seams exist or after they are gone finds no dialog.
    return [member] {
      PanelSeams_c* seams = PanelSeams_c::Live();
      return seams ? (seams->*member)() : nullptr;
    };
  };
  // The data tree, operators, name dialog and slicer rows are installed without a finder; only the
  // dialogs these seams own get one.
  InstallDataTreeBackHandlers();
  InstallOperatorsBackHandlers();
  InstallControlsBackHandlers(owned(&PanelSeams_c::Controls));
  InstallToolPaletteBackHandlers(owned(&PanelSeams_c::ToolPalette));
  InstallAnnotationBackHandlers(owned(&PanelSeams_c::Annotation));
  InstallNameDialogBackHandlers();
  InstallSlicerBackHandlers();
  InstallFrameBackHandlers(owned(&PanelSeams_c::Frame));
  InstallSigDigBackHandlers(owned(&PanelSeams_c::Digits));
}

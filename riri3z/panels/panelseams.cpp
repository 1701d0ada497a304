#include "riri3z/panels/panelseams.h"

#include "link/msgcatalog.h"
#include "riri3z/app/appcore.h"
#include "riri3z/panels/controlsdialog.h"
#include "riri3z/panels/datatreedialog.h"
#include "riri3z/panels/namedialog.h"
#include "riri3z/panels/objectsdialog.h"
#include "riri3z/panels/optionseams.h"
#include "riri3z/panels/settingsdialogs.h"
#include "riri3z/panels/slicerdialog.h"
#include "riri3z/panels/toolkitdialog.h"

namespace {

class PanelSeams_c : public AppSeams_c {
public:
  PanelSeams_c() : rest_(MakeStandInSeams()) {}
  // The data tree first: its lists tell the objects dialog what goes.
  ~PanelSeams_c() override {
    DeleteDataTreeDialog();
    DeleteOperatorsDialog();
  }

  bool CreatePanels() override {
    VWindow* parent = GetMainWindow();
    const std::string& file = GetResourceFileName();
    RegisterTransScrollBar();
    controls_ = std::make_unique<ControlsDialog>(parent, file);
    frame_ = std::make_unique<FrameDialog>(parent, file);
    controls_->SetFrameHook([this] { frame_->Popup((DebugFlags & 8) != 0); });
    annotation_ = std::make_unique<AnnotationDialog>(parent, file);
    if (OptionsSeams_c* options = GetOptionsSeams()) options->CreatePanels(parent, file);
    return rest_->CreatePanels();
  }
  void CreateMenuDialogs() override {
    VWindow* parent = GetMainWindow();
    const std::string& file = GetResourceFileName();
    GetDataTreeDialog(parent, file);
    GetOperatorsDialog(parent, file);
    location_ = std::make_unique<LocationDialog>(parent, file);
    toolkit_ = std::make_unique<ToolkitDialog>(parent, file, location_.get());
    stretch_ = std::make_unique<ZStretchDialog>(parent, file);
    digits_ = std::make_unique<SigDigDialog>(parent, file);
    speed_ = std::make_unique<ASpeedDialog>(parent, file);
    rest_->CreateMenuDialogs();
  }

  bool ControlsExist() const override { return controls_ != nullptr; }
  void EnableControls(bool on) override {
    if (controls_) controls_->enable(on);
  }
  bool ControlsEnabled() const override { return controls_ && controls_->isEnabled(); }
  void StopAnimation() override { SetAnimationDirection(0); }
  void SetAnimationDirection(int direction) override {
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

  void SetAnimationSpeed(float fps) override {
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
    return toolkit_ ? toolkit_->SelectToolByName(name) : rest_->SelectToolByName(name);
  }
  void ShowToolPalette(bool on) override {
    if (toolkit_) toolkit_->show(on);
  }
  void ShowOperators(bool on) override {
    if (OperatorsDialog* d = GetOperatorsDialog()) d->show(on);
  }

  void BackMessage(const MessageRecord& record) override {
    DataTreeDialog* d = GetDataTreeDialog();
    if (d && d->BackMessage(record)) return;
    if (OperatorsDialog* o = GetOperatorsDialog(); o && o->BackMessage(record)) return;
    if (controls_ && controls_->BackMessage(record)) return;
    if (toolkit_ && toolkit_->BackMessage(record)) return;
    if (OptionsSeams_c* options = GetOptionsSeams(); options && options->BackMessage(record)) return;
    switch (record.Type()) {
    case BACK_ANNOTATION:
      if (annotation_) annotation_->OnAnnotation(record);
      return;
    case BACK_NAME_CHECKED:
      if (NameDialog* n = GetNameDialog()) n->OnNameChecked(record);
      return;
    case BACK_SLICE_ADDED:
      SlicerSliceAdded(record);
      return;
    case BACK_SLICE_STATUS:
      SlicerSliceStatus(record);
      return;
    case BACK_FRAMES:
      if (frame_) frame_->OnFrames(record);
      return;
    case BACK_SIG_DIGITS:
      if (digits_) {
        digits_->Value().OnSigDigits(record);
        digits_->Refresh();
      }
      return;
    default:
      rest_->BackMessage(record);
    }
  }

private:
  // The seams own the dialogs (top-level windows with an owner); the tool
  // palette goes before the location dialog it shows.
  std::unique_ptr<AppSeams_c> rest_;
  std::unique_ptr<ControlsDialog> controls_;
  std::unique_ptr<FrameDialog> frame_;
  std::unique_ptr<AnnotationDialog> annotation_;
  std::unique_ptr<LocationDialog> location_;
  std::unique_ptr<ToolkitDialog> toolkit_;
  std::unique_ptr<ZStretchDialog> stretch_;
  std::unique_ptr<SigDigDialog> digits_;
  std::unique_ptr<ASpeedDialog> speed_;
  std::unique_ptr<LineWidthDialog> width_;
};

} // namespace

std::unique_ptr<AppSeams_c> MakePanelSeams() { return std::make_unique<PanelSeams_c>(); }

#include "riri3z/app/appseams.h"

#include "riri3z/app/appcore.h"
#include "riri3z/app/linkend.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "twClib/twstring.h"

namespace {

class StandIns_c : public AppSeams_c {
public:
  bool CreatePanels() override { return true; }
  void CreateMenuDialogs() override {}

  bool ControlsExist() const override { return true; }
  void EnableControls(bool on) override { state_.enabled = on; }
  bool ControlsEnabled() const override { return state_.enabled; }
  void StopAnimation() override { SetAnimationDirection(0); }
  void SetAnimationDirection(int direction) override {
    // Maps the direction to the AnimationState numbering (forward 0, backward 1, stopped 2) and
    // returns early when nothing changes, so StopAnimation on a stopped animation sends nothing;
    // the message itself uses 1 forward, 0 backward, 2 stop.
    int state = direction > 0 ? 0 : direction < 0 ? 1 : 2;
    if (state == state_.animation) return;
    state_.animation = state;
    SndMsg(MSG_ANIMATE, direction > 0 ? 1 : direction < 0 ? 0 : 2);
  }
  int AnimationState() const override { return state_.animation; }
  void ControlsSetTimeZone(int, const char*) override {}
  void ShowControls(bool) override {}
  void LinkEnded() override { state_.animation = 2; }

  void SetAnimationSpeed(float fps) override {
    state_.speed = fps;
    // The link takes the frame interval in seconds: 4 frames per second sends 0.25, and 0 sends 0
    // instead of dividing by zero.
    SndMsg(MSG_FRAME_INTERVAL, fps == 0 ? 0.0 : 1.0 / fps);
  }
  void SetZStretch(float stretch) override {
    state_.stretch = stretch;
    SndMsg(MSG_Z_STRETCH, stretch);
  }
  void SetSignificantDigits(int digits) override {
    state_.digits = digits;
    SndMsg(MSG_SIG_DIGITS, digits, 0);
  }
  void ShowSettingsDialog(int) override {}

  bool DataTreeExists() const override { return true; }
  void RemoveAllDataFiles() override {}
  void LoadDataFile(const std::string& path) override {
    if (RefusedWithoutVuvuDOD("Load Data File")) return;
    if (path.size() > kMaxFileName) {
      puprintf(0, 0, 3, "%s", FileNameTooLongText(path).c_str());
      return;
    }
    int id = state_.nextFileId++;
    BeginBusy();
    SndMsg(MSG_LOAD, 2, path, id);
  }
  void LoadDataFileDialog() override {}
  void ShowDataTree(bool) override {}

  int SelectToolByName(const std::string&) override { return 1; }
  void ShowToolPalette(bool) override {}
  void ShowOperators(bool) override {}

  StandInState state_;
};

std::unique_ptr<AppSeams_c>& Installed() {
  // Allocated once and never deleted, so the installed seams outlive the static destructors that
  // run at exit.
  static std::unique_ptr<AppSeams_c>* seams = new std::unique_ptr<AppSeams_c>;
  return *seams;
}

} // namespace

void InstallSeams(std::unique_ptr<AppSeams_c> seams) {
  Installed() = std::move(seams);
  InstallCoreBackHandlers();
  // vuvuDOD is woken only while the control panel exists.
  SetControlsPanelHook([] { return Seams().ControlsExist(); });
}

AppSeams_c& Seams() {
  if (!Installed()) Installed() = MakeStandInSeams();
  return *Installed();
}

std::unique_ptr<AppSeams_c> MakeStandInSeams() { return std::make_unique<StandIns_c>(); }

namespace {
SeamsFactory& Factory() {
  static SeamsFactory factory = nullptr;
  return factory;
}
} // namespace

void SetSeamsFactory(SeamsFactory factory) { Factory() = factory; }

std::unique_ptr<AppSeams_c> MakeProgramSeams() { return Factory() ? Factory()() : MakeStandInSeams(); }

const StandInState* StandInStateOf(const AppSeams_c& seams) {
  auto* s = dynamic_cast<const StandIns_c*>(&seams);
  return s ? &s->state_ : nullptr;
}

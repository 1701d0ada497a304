// The seam between the application core and the panels and option dialogs
// that later layers provide: every call the core makes into them. main
// installs the stand-ins with one call; the panels and options replace them
// with their own implementation. The back-messages the panels take reach them
// through the link end's handler table, not through the seams.
#ifndef RIRI3Z_APP_APPSEAMS_H
#define RIRI3Z_APP_APPSEAMS_H

#include <cstdint>
#include <memory>
#include <string>

class AppSeams_c {
public:
  virtual ~AppSeams_c() = default;

  // Made at start-up after the main menu: the control panel, the frame
  // dialog, the annotation state and the colour editor. false stops the
  // start-up (exit 1).
  virtual bool CreatePanels() = 0;
  // The dialogs the main menu owns (data tree, objects, tool palette,
  // settings dialogs).
  virtual void CreateMenuDialogs() = 0;

  // Control panel.
  virtual bool ControlsExist() const = 0;
  virtual void EnableControls(bool on) = 0;
  virtual bool ControlsEnabled() const = 0;
  // Sends MSG_ANIMATE 2 when the animation was not stopped already.
  virtual void StopAnimation() = 0;
  // 1 forward, -1 backward, 0 stop (MSG_ANIMATE 1, 0 or 2 on a change).
  virtual void SetAnimationDirection(int direction) = 0;
  // 0 forward, 1 backward, 2 stopped.
  virtual int AnimationState() const = 0;
  virtual void ControlsSetTimeZone(int local, const char* name) = 0;
  virtual void ShowControls(bool on) = 0;
  // vuvuDOD has ended: the panels show nothing under way (the animation and
  // automatic rotations stopped, no status of a drawing pass).
  virtual void LinkEnded() = 0;

  // Settings dialogs.
  virtual void SetAnimationSpeed(float framesPerSecond) = 0;
  virtual void SetZStretch(float stretch) = 0;
  virtual void SetSignificantDigits(int digits) = 0;
  virtual void ShowSettingsDialog(int menuItem) = 0; // 21, 22, 27, 28, 41, 42, 43

  // Data tree.
  virtual bool DataTreeExists() const = 0;
  virtual void RemoveAllDataFiles() = 0;
  virtual void LoadDataFile(const std::string& path) = 0;
  virtual void LoadDataFileDialog() = 0; // menu item 2
  virtual void ShowDataTree(bool on) = 0;

  // Tool palette and objects dialog.
  virtual int SelectToolByName(const std::string& name) = 0;
  virtual void ShowToolPalette(bool on) = 0;
  virtual void ShowOperators(bool on) = 0;
};

// Installs the seams (replacing what was there), the core's own rows of the
// back-message table, and the link end's question whether the control panel
// exists.
void InstallSeams(std::unique_ptr<AppSeams_c> seams);
// The installed seams; the stand-ins when none were installed.
AppSeams_c& Seams();

// The stand-ins: they show nothing and keep only the animation state (2),
// speed, stretch, digits and the panel's enabled flag; they send what the
// real panels send for the same calls. LoadDataFile numbers files from 0,
// begins the busy state and sends MSG_LOAD kind 2; the BACK_LOADED that no
// data tree takes ends it.
std::unique_ptr<AppSeams_c> MakeStandInSeams();

// What the program's start-up installs: the seams the factory makes (the
// program's main sets it to the real panels), the stand-ins without one.
using SeamsFactory = std::unique_ptr<AppSeams_c> (*)();
void SetSeamsFactory(SeamsFactory factory);
std::unique_ptr<AppSeams_c> MakeProgramSeams();

// The stand-ins' kept values (tests).
struct StandInState {
  int animation = 2;
  float speed = 0;
  float stretch = 0;
  int digits = 0;
  bool enabled = true;
  int nextFileId = 0;
};
const StandInState* StandInStateOf(const AppSeams_c& seams);

#endif

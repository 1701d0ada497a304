// The control panel ("ControlsDialog") on the user-interface layer: binds
// the bitmap buttons, dials and translation sliders to ControlPanel_c and
// shows its state.
#ifndef RIRI3Z_PANELS_CONTROLSDIALOG_H
#define RIRI3Z_PANELS_CONTROLSDIALOG_H

#include "riri3z/app/dialogs.h"
#include "riri3z/panels/controlpanel.h"
#include "riri3z/panels/windowitem.h"
#include "views/vdial.h"

#include <functional>
#include <memory>
#include <string>

class ControlsDialog;
class VTimer;

// A translation slider: a scroll bar whose press and release begin and end
// the interactive view. Made from the resource file by its class name.
class TransScrollBar_c : public VScrollBar {
public:
  TransScrollBar_c(const VFrame& frame, VWindow* parent);
  const VClass& iam() const override;
  static const VClass& theClass();
  void mouseDn(int x, int y) override;
  void mouseUp(int x, int y) override;
  ControlsDialog* owner = nullptr;
  int axis = -1;
};
// Registers "TransScrollBar_c" with the layer (before the panel is made).
void RegisterTransScrollBar();

// A rotation dial of the panel.
class RotateDial_c : public VDial {
public:
  RotateDial_c(const VFrame& frame, VWindow* parent) : VDial(frame, parent) {}
  void mouseDn(int x, int y) override;
  void mouseUp(int x, int y) override;
  ControlsDialog* owner = nullptr;
};

class ControlsDialog : public WindowItemDialog_c {
public:
  ControlsDialog(VWindow* parent, const std::string& resourceFile);
  ~ControlsDialog() override;
  ControlPanel_c& Panel() { return *panel_; }
  // The rotation dial of an axis (0 x, 1 y, 2 z), none when it could not be
  // made.
  RotateDial_c* Dial(int axis) const { return axis >= 0 && axis < 3 ? dials_[axis] : nullptr; }
  // Shows the panel's state in the widgets (no handler runs).
  void Sync();
  void BeginInteraction();
  void EndInteraction();
  void SetFrameHook(std::function<void()> openFrameDialog) { openFrame_ = std::move(openFrameDialog); }
  // BACK_VIEW, BACK_STATUS and BACK_TIME.
  void SetView(const MessageRecord& r);
  void ShowStatus(const MessageRecord& r);
  void SetTime(const MessageRecord& r); // and shows it

private:
  std::unique_ptr<ControlPanel_c> panel_;
  std::unique_ptr<VTimer> stepTimer_;
  VButton* buttons_[17] = {};
  RotateDial_c* dials_[3] = {};
  TransScrollBar_c* sliders_[3] = {};
  VTextBox* date_ = nullptr;
  VTextBox* time_ = nullptr;
  std::function<void()> openFrame_;
};

// Adds the panel's types to the application core's table (start-up); find
// gives the panel, or none while it does not exist.
void InstallControlsBackHandlers(std::function<ControlsDialog*()> find);

#endif

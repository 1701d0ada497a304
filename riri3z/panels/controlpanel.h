// The control panel's work without its widgets: the animation and automatic
// rotation states, the looks of its seventeen bitmap buttons, the dials and
// translation sliders with the records they send, and the date, time and
// status texts.
//
// The dialog mirrors State() into its widgets after each call; its timer
// releases the step buttons. Rotations reported by vuvuDOD that are not
// finite leave the dial alone, and huge ones are folded in one step.
#ifndef RIRI3Z_PANELS_CONTROLPANEL_H
#define RIRI3Z_PANELS_CONTROLPANEL_H

#include "riri3z/panels/panelmath.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class MessageRecord;

// The bitmap buttons by resource name.
extern const char* const kControlButtonNames[17];

struct ControlPanelState {
  std::map<std::string, bool> pressed; // every name of kControlButtonNames
  bool stepEnabled = true;
  int dial[3] = {0, 0, 0}; // 0..35999
  bool dialActive[3] = {false, false, false};
  int slider[3] = {5000, 5000, 5000};
  TransScale scale[3];
  std::string dateText, timeText;
};

class ControlPanel_c {
public:
  // startStepTimer: starts the 500 ms step timer; false when it cannot.
  explicit ControlPanel_c(std::function<bool()> startStepTimer);

  const ControlPanelState& State() const { return s_; }
  int AnimationState() const { return animation_; } // 0 back, 1 forward, 2 stopped
  int AutoRotateState(int axis) const { return autoRotate_[axis]; }
  bool Interacting() const { return interacting_; }
  double DisplayTime() const { return time_; }
  const std::string& ZoneName() const { return zoneName_; }

  // Buttons.
  void AnimateBack();
  void AnimateForward();
  void Stop();
  void StepForward();
  void StepBack();
  void ReleaseStepButtons();
  void FrameReset();
  void HomeView();
  // axis 0..2; state 0 clockwise, 1 stop, 2 counter-clockwise.
  void SetAutoRotate(int axis, int state);
  void SetAnimation(int mode);

  // Dials and sliders (the user's values).
  void Rotate(int axis, int dialValue);
  void SliderChanged(int axis, int position);
  void Translate(int axis, int32_t value);
  void BeginInteraction();
  void EndInteraction();

  // Back-messages and setters.
  void SetView(const float view[6]); // tx, ty, tz, rx, ry, rz
  void OnView(const MessageRecord& r);
  void ShowStatus(const std::string& text);
  void OnStatus(const MessageRecord& r);
  void SetTime(double seconds);
  void ShowTime();
  void OnTime(const MessageRecord& r); // sets and shows the time
  void SetTimeZone(int local, const char* name);

private:
  void PressOnly(const char* name);
  std::function<bool()> startStepTimer_;
  ControlPanelState s_;
  int animation_ = 2;
  int autoRotate_[3] = {1, 1, 1};
  bool interacting_ = false;
  double time_ = 0;
  int zoneOffset_ = 0;
  std::string zoneName_;
};

#endif

/*
 * Holds the control panel's state and turns button, dial and slider actions into vuvuDOD messages.
 * Button methods update the pressed map in s_ and send MSG_ANIMATE, MSG_FRAME or MSG_AUTO_ROTATE;
 * dials and sliders send MSG_ROTATE and MSG_TRANSLATE. Incoming BACK_VIEW, BACK_STATUS and
 * BACK_TIME records move the dials and sliders and set the date and time texts. animation_ and
 * autoRotate_ hold the modes last sent, while s_ holds what the widgets show.
 */
#include "riri3z/panels/controlpanel.h"

#include "riri3z/app/apputil.h"
#include "riri3z/app/linkend.h"
#include "twClib/twctime.h"

#include <cmath>
#include <ctime>

// The order is used by index: the dialog's click handlers follow it, and entries 2 and 4 are the
// step buttons it enables and disables.
const char* const kControlButtonNames[17] = {
    "SetFrameButton",       "AnimateBackButton",    "StepBackButton",       "StopButton",
    "StepForwardButton",    "AnimateForwardButton", "FrameResetButton",     "HomeViewButton",
    "XAutoClockwiseButton", "YAutoClockwiseButton", "ZAutoClockwiseButton", "XAutoStopButton",
    "YAutoStopButton",      "ZAutoStopButton",      "XAutoCounterButton",   "YAutoCounterButton",
    "ZAutoCounterButton"};

namespace {
const char* const kAnimationButtons[] = {"AnimateBackButton", "StepBackButton", "StopButton",
                                         "StepForwardButton", "AnimateForwardButton"};
const char kAxisLetters[] = "xyz";
const char* const kClockwise[] = {"XAutoClockwiseButton", "YAutoClockwiseButton", "ZAutoClockwiseButton"};
const char* const kCounter[] = {"XAutoCounterButton", "YAutoCounterButton", "ZAutoCounterButton"};
} // namespace

ControlPanel_c::ControlPanel_c(std::function<bool()> startStepTimer)
    : startStepTimer_(std::move(startStepTimer)) {
  // Every name gets an entry, so at() on any of these names finds one; only Stop starts pressed,
  // matching animation_ = 2.
  for (const char* n : kControlButtonNames) s_.pressed[n] = false;
  s_.pressed["StopButton"] = true;
  s_.scale[0] = MakeTransScale(75000, -75000);
  s_.scale[1] = MakeTransScale(75000, -75000);
  s_.scale[2] = MakeTransScale(500000, -500000);
  for (int a = 0; a < 3; ++a) {
    s_.slider[a] = TransPosition(s_.scale[a], 0);
    s_.dialActive[a] = true;
  }
  SetTimeZone(0, nullptr);
}

void ControlPanel_c::PressOnly(const char* name) {
  // Only the five animation buttons are released; frame, view and rotation buttons keep their
  // looks.
  for (const char* n : kAnimationButtons) s_.pressed[n] = false;
  s_.pressed[name] = true;
}

void ControlPanel_c::AnimateBack() {
  PressOnly("AnimateBackButton");
  SetAnimation(0);
}

void ControlPanel_c::AnimateForward() {
  PressOnly("AnimateForwardButton");
  SetAnimation(1);
}

void ControlPanel_c::Stop() {
  PressOnly("StopButton");
  SetAnimation(2);
}

void ControlPanel_c::SetAnimation(int mode) {
  // A repeated mode sends nothing; any mode other than 0 or 1 counts as stop, and stepping is
  // enabled only while stopped.
  if (mode == animation_) return;
  if (mode == 0 || mode == 1) {
    SndMsg(MSG_ANIMATE, mode);
    animation_ = mode;
    s_.stepEnabled = false;
  } else {
    SndMsg(MSG_ANIMATE, 2);
    animation_ = 2;
    s_.stepEnabled = true;
  }
}

void ControlPanel_c::StepForward() {
  s_.pressed["StopButton"] = false;
  s_.pressed["StepForwardButton"] = true;
  SndMsg(MSG_FRAME, 0);
  // Without a timer, or when it fails to start, the step buttons come back up at once; otherwise
  // the timer releases them later.
  if (!startStepTimer_ || !startStepTimer_()) ReleaseStepButtons();
}

void ControlPanel_c::StepBack() {
  s_.pressed["StopButton"] = false;
  s_.pressed["StepBackButton"] = true;
  SndMsg(MSG_FRAME, 2);
  if (!startStepTimer_ || !startStepTimer_()) ReleaseStepButtons();
}

void ControlPanel_c::ReleaseStepButtons() {
  for (const char* n : {"AnimateBackButton", "AnimateForwardButton", "StepBackButton", "StepForwardButton"})
    s_.pressed[n] = false;
  s_.pressed["StopButton"] = true;
}

void ControlPanel_c::FrameReset() { SndMsg(MSG_FRAME, 4); }

void ControlPanel_c::HomeView() {
  const float zero[6] = {0, 0, 0, 0, 0, 0};
  SetView(zero);
  SndMsg(MSG_HOME_VIEW);
}

void ControlPanel_c::SetAutoRotate(int axis, int state) {
  // State 1 leaves neither direction button pressed. The message carries all three axes, so one
  // change resends the other axes' states too.
  if (axis < 0 || axis > 2 || state < 0 || state > 2) return;
  s_.pressed[kClockwise[axis]] = state == 0;
  s_.pressed[kCounter[axis]] = state == 2;
  autoRotate_[axis] = state;
  SndMsg(MSG_AUTO_ROTATE, autoRotate_[0], autoRotate_[1], autoRotate_[2]);
}

void ControlPanel_c::Rotate(int axis, int dialValue) {
  if (axis < 0 || axis > 2) return;
  s_.dial[axis] = dialValue;
  SndMsg(MSG_ROTATE, static_cast<double>(RotateAngle(dialValue)), kAxisLetters[axis]);
}

void ControlPanel_c::SliderChanged(int axis, int position) {
  if (axis < 0 || axis > 2) return;
  s_.slider[axis] = position;
  Translate(axis, TransValue(s_.scale[axis], position));
}

void ControlPanel_c::Translate(int axis, int32_t value) {
  double v[3] = {0, 0, 0};
  int on[3] = {0, 0, 0};
  if (axis < 0 || axis > 2) return;
  // The y axis is negated and values are in hundredths: axis 1 with 2500 sends -25.0, with only
  // the y flag on.
  v[axis] = (axis == 1 ? -value : value) / 100.0;
  on[axis] = 1;
  SndMsg(MSG_TRANSLATE, on[0], v[0], on[1], v[1], on[2], v[2]);
}

void ControlPanel_c::BeginInteraction() {
  // Render-now and flag 6 go out once per interaction; EndInteraction always sends their reversal.
  if (!interacting_) {
    SndMsg(MSG_RENDER_NOW, 1);
    SndMsg(MSG_SET_FLAG, 6);
    interacting_ = true;
  }
}

void ControlPanel_c::EndInteraction() {
  SndMsg(MSG_RENDER_NOW, 0);
  SndMsg(MSG_CLEAR_FLAG, 6);
  interacting_ = false;
}

void ControlPanel_c::SetView(const float view[6]) {
  for (int a = 0; a < 3; ++a) {
    int value;
    if (DialValueForRotation(view[3 + a], &value)) {
      s_.dial[a] = value;
      s_.dialActive[a] = true;
    }
  }
  // The inverse of Translate: ty = 1.237 gives -123.7, truncated to -123, before the slider
  // position is found; non-finite values leave the slider alone.
  const double t[3] = {view[0] * 100.0, -view[1] * 100.0, view[2] * 100.0};
  for (int a = 0; a < 3; ++a)
    if (std::isfinite(t[a])) s_.slider[a] = TransPosition(s_.scale[a], std::trunc(t[a]));
}

void ControlPanel_c::OnView(const MessageRecord& r) {
  // Translations, then rotations, in the order SetView takes them.
  static const BackField<float> fields[6] = {{BACK_VIEW, "tx"}, {BACK_VIEW, "ty"}, {BACK_VIEW, "tz"},
                                             {BACK_VIEW, "rx"}, {BACK_VIEW, "ry"}, {BACK_VIEW, "rz"}};
  float v[6];
  for (int i = 0; i < 6; ++i) v[i] = fields[i](r);
  SetView(v);
}

void ControlPanel_c::ShowStatus(const std::string& text) {
  // "Ready" brings back the date and time; any other status replaces the time text and blanks the
  // date.
  if (text == "Ready") {
    ShowTime();
    return;
  }
  s_.timeText = text;
  s_.dateText = " ";
}

void ControlPanel_c::OnStatus(const MessageRecord& r) {
  static const BackField<std::string> status(BACK_STATUS, "status");
  ShowStatus(status(r));
}

void ControlPanel_c::SetTime(double seconds) { time_ = seconds; }

void ControlPanel_c::OnTime(const MessageRecord& r) {
  static const BackField<double> time(BACK_TIME, "time");
  SetTime(time(r));
  ShowTime();
}

void ControlPanel_c::ShowTime() { FormatPanelTime(time_, zoneOffset_, zoneName_, s_.dateText, s_.timeText); }

void ControlPanel_c::SetTimeZone(int local, const char* name) {
  // One display zone for the whole program: the panel and the date texts of
  // the dialogs read the same.
  SetDisplayZone(local, name);
  if (local) {
    // tzset reads the local zone, and tzname[0] is its standard-time name.
    tzset();
    zoneName_ = tzname[0] ? tzname[0] : "";
  } else if (name && *name) {
    // The parsed zone name fits in three characters; the offset shown comes from the shared
    // display zone, not from this parse.
    char zone[4] = "";
    int offset = 0;
    ParseTimeZone(name, zone, &offset);
    zoneName_ = zone;
  } else {
    zoneName_ = "GMT";
  }
  zoneOffset_ = DisplayZoneOffset();
  ShowTime();
}

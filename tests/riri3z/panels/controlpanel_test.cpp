/*
 * Drives ControlPanel_c as buttons, dials and link handlers would, then checks its State()
 * snapshot and the messages captured by LinkCapture against Expect lists. The panel gets a
 * timer-start callback that counts calls and returns timerWorks_. That lets a test choose whether
 * a step press holds until released or springs back at once. SetUp drains the messages sent during
 * construction, so each test sees only its own traffic.
 */
#include "riri3z/app/apputil.h"
#include "riri3z/panels/controlpanel.h"
#include "tests/riri3z/panels/linkcapture.h"

#include <cmath>
#include <limits>
#include <memory>

namespace {

class ControlPanelTest : public LinkCapture {
protected:
  void SetUp() override {
    LinkCapture::SetUp();
    // Stands in for starting the step timer. The return value tells the panel whether the timer
    // started.
    panel_ = std::make_unique<ControlPanel_c>([this] {
      ++timers_;
      return timerWorks_;
    });
    // Discards whatever construction sent.
    Sent();
  }
  // at() throws for an unknown button name instead of reading false.
  bool Pressed(const char* n) { return panel_->State().pressed.at(n); }
  std::unique_ptr<ControlPanel_c> panel_;
  int timers_ = 0;
  bool timerWorks_ = true;
};

// Repeating a direction or Stop sends nothing, so five calls give three messages. Step buttons are
// enabled only while stopped, and AnimationState matches the last code sent.
TEST_F(ControlPanelTest, AnimationButtonsSendOnChangeOnly) {
  EXPECT_TRUE(Pressed("StopButton"));
  panel_->AnimateForward();
  panel_->AnimateForward();
  EXPECT_TRUE(Pressed("AnimateForwardButton"));
  EXPECT_FALSE(Pressed("StopButton"));
  EXPECT_FALSE(panel_->State().stepEnabled);
  panel_->AnimateBack();
  panel_->Stop();
  panel_->Stop();
  EXPECT_TRUE(panel_->State().stepEnabled);
  EXPECT_EQ(panel_->AnimationState(), 2);
  ExpectSame(Sent(), Expect({{MSG_ANIMATE, {1}}, {MSG_ANIMATE, {0}}, {MSG_ANIMATE, {2}}}));
}

// With a working timer the step button stays pressed until ReleaseStepButtons. With timerWorks_
// false, StepBack springs back at once and Stop is pressed again. Forward, back and reset send
// frame codes 0, 2 and 4.
TEST_F(ControlPanelTest, StepButtonsPressForTheTimerOrReleaseAtOnce) {
  panel_->StepForward();
  EXPECT_EQ(timers_, 1);
  EXPECT_TRUE(Pressed("StepForwardButton"));
  EXPECT_FALSE(Pressed("StopButton"));
  panel_->ReleaseStepButtons();
  EXPECT_FALSE(Pressed("StepForwardButton"));
  EXPECT_TRUE(Pressed("StopButton"));
  timerWorks_ = false;
  panel_->StepBack();
  EXPECT_FALSE(Pressed("StepBackButton"));
  EXPECT_TRUE(Pressed("StopButton"));
  panel_->FrameReset();
  ExpectSame(Sent(), Expect({{MSG_FRAME, {0}}, {MSG_FRAME, {2}}, {MSG_FRAME, {4}}}));
}

// Each call sends one MSG_AUTO_ROTATE, including the last one, which leaves both X buttons
// released.
TEST_F(ControlPanelTest, AutoRotationStates) {
  panel_->SetAutoRotate(0, 0);
  EXPECT_TRUE(Pressed("XAutoClockwiseButton"));
  panel_->SetAutoRotate(2, 2);
  EXPECT_TRUE(Pressed("ZAutoCounterButton"));
  panel_->SetAutoRotate(0, 1);
  EXPECT_FALSE(Pressed("XAutoClockwiseButton"));
  EXPECT_FALSE(Pressed("XAutoCounterButton"));
  ExpectSame(
      Sent(),
      Expect({{MSG_AUTO_ROTATE, {0, 1, 1}}, {MSG_AUTO_ROTATE, {0, 1, 2}}, {MSG_AUTO_ROTATE, {1, 1, 2}}}));
}

// The second BeginInteraction sends nothing, but each EndInteraction sends its pair again. Dial
// 9000 sends 270 about x and dial 0 sends 0. Slider positions 0 and 10000 give the translations
// shown: −750 on axes 0 and 1, and 5000 on axis 2.
TEST_F(ControlPanelTest, DialsSlidersAndInteraction) {
  panel_->BeginInteraction();
  panel_->BeginInteraction();
  panel_->Rotate(0, 9000);
  panel_->Rotate(2, 0);
  panel_->SliderChanged(1, 10000);
  panel_->SliderChanged(0, 0);
  panel_->SliderChanged(2, 10000);
  panel_->EndInteraction();
  panel_->EndInteraction();
  ExpectSame(Sent(), Expect({{MSG_RENDER_NOW, {1}},
                             {MSG_SET_FLAG, {6}},
                             {MSG_ROTATE, {270.0, 'x'}},
                             {MSG_ROTATE, {0.0, 'z'}},
                             {MSG_TRANSLATE, {0, 0.0, 1, -750.0, 0, 0.0}},
                             {MSG_TRANSLATE, {1, -750.0, 0, 0.0, 0, 0.0}},
                             {MSG_TRANSLATE, {0, 0.0, 0, 0.0, 1, 5000.0}},
                             {MSG_RENDER_NOW, {0}},
                             {MSG_CLEAR_FLAG, {6}},
                             {MSG_RENDER_NOW, {0}},
                             {MSG_CLEAR_FLAG, {6}}}));
}

TEST_F(ControlPanelTest, ViewReportsSetDialsAndSlidersWithoutSending) {
  // Translations 1.5, 2 and −3 become slider positions for 150, −200 and −300. Angles −90 and 450
  // fold into the dial range as 9000 and 27000.
  panel_->OnView(Back(BACK_VIEW, {1.5f, 2.0f, -3.0f, -90.0f, 450.0f, 0.0f}));
  EXPECT_EQ(panel_->State().dial[0], 9000);
  EXPECT_EQ(panel_->State().dial[1], 27000);
  EXPECT_EQ(panel_->State().dial[2], 0);
  EXPECT_EQ(panel_->State().slider[0], TransPosition(panel_->State().scale[0], 150));
  EXPECT_EQ(panel_->State().slider[1], TransPosition(panel_->State().scale[1], -200));
  EXPECT_EQ(panel_->State().slider[2], TransPosition(panel_->State().scale[2], -300));
  // Values that would never fold by repeated subtraction, and no numbers.
  const float inf = std::numeric_limits<float>::infinity();
  // Infinities and NaNs leave dials 0 and 1 where they were. 3e38 must still land in 0..35999
  // without looping, and no message is sent.
  float bad[6] = {inf, std::nanf(""), 0, inf, std::nanf(""), 3.0e38f};
  panel_->SetView(bad);
  EXPECT_EQ(panel_->State().dial[0], 9000);
  EXPECT_EQ(panel_->State().dial[1], 27000);
  EXPECT_GE(panel_->State().dial[2], 0);
  EXPECT_LE(panel_->State().dial[2], 35999);
  EXPECT_TRUE(Sent().empty());
  // HomeView is the only call here that sends, and it resets dial 0 and slider 1.
  panel_->HomeView();
  EXPECT_EQ(panel_->State().dial[0], 0);
  EXPECT_EQ(panel_->State().slider[1], 5000);
  ExpectSame(Sent(), Expect({{MSG_HOME_VIEW, {}}}));
}

TEST_F(ControlPanelTest, StatusTimeAndZone) {
  // The time is shown in GMT until a zone is set.
  panel_->SetTime(836485507);
  panel_->ShowTime();
  EXPECT_EQ(panel_->State().dateText, "July 4, 1996");
  EXPECT_EQ(panel_->State().timeText, "13:05:07 GMT");
  // A status other than "Ready" replaces the time text and blanks the date, and "Ready" restores
  // the time.
  panel_->OnStatus(Back(BACK_STATUS, {"Rendering"}));
  EXPECT_EQ(panel_->State().timeText, "Rendering");
  EXPECT_EQ(panel_->State().dateText, " ");
  panel_->OnStatus(Back(BACK_STATUS, {"Ready"}));
  EXPECT_EQ(panel_->State().timeText, "13:05:07 GMT");
  // "EST5" shows as "EST" and also sets the global display zone, so FormatDateTime's hours and
  // minutes must match the panel's. A null zone goes back to GMT.
  panel_->SetTimeZone(0, "EST5");
  EXPECT_EQ(panel_->ZoneName(), "EST");
  EXPECT_EQ(GetDisplayZone().name, "EST5");
  // The program's date texts read the same zone.
  std::string d, t;
  FormatDateTime(836485507, d, t);
  EXPECT_EQ(panel_->State().timeText.substr(0, 5), t.substr(0, 5));
  panel_->SetTimeZone(0, nullptr);
  EXPECT_EQ(panel_->ZoneName(), "GMT");
  // A full 21-character status has no terminator on the link.
  MessageRecord full;
  full.SetType(BACK_STATUS);
  full.PutBytes(0, "ABCDEFGHIJKLMNOPQRSTU", 21);
  full.PutBytes(21, "garbage", 7);
  // Only the 21-byte status field is read, so the trailing garbage never reaches the text.
  panel_->OnStatus(full);
  EXPECT_EQ(panel_->State().timeText, "ABCDEFGHIJKLMNOPQRSTU");
  EXPECT_TRUE(Sent().empty());
}

} // namespace

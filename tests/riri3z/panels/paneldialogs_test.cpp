// The control panel, the settings dialogs, the tool palette and the
// annotation dialog under an X server, in one process, built from the
// shipped resource file and driven by control name.
#define LINKCAPTURE_NO_STUBS
#include "riri3z/app/appmain.h"
#include "riri3z/app/apputil.h"
#include "riri3z/app/messages.h"
#include "riri3z/panels/controlsdialog.h"
#include "riri3z/panels/settingsdialogs.h"
#include "riri3z/panels/toolpalettedialog.h"
#include "tests/riri3z/panels/dialogdriver.h"
#include "tests/riri3z/panels/linkcapture.h"
#include "tests/tempdir.h"
#include "twClib/debug.h"
#include "views/vboxes.h"
#include "views/vdial.h"
#include "views/vnotifier.h"
#include "views/vrscarchiver.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// LinkCapture gathers what the panels send, drained by Sent(), and DialogDriver finds and works
// controls by name. Each test gets a fresh AppView_c as popup parent.
class PanelDialogsTest : public LinkCapture, protected DialogDriver {
protected:
  void SetUp() override {
    // Every test here needs a live display, so without one the fixture skips rather than fails.
    if (!mainwin()->isReady()) GTEST_SKIP() << "no X display";
    LinkCapture::SetUp();
    ForgetToolTakeBacks();
    VRscArchiver::FlushCache();
    // VDial state lasts for the whole process, so it is set up once from the resource file and
    // left set up. The dial-less test restores it for the same reason.
    if (!VDial::IsInitialized()) {
      ASSERT_EQ(VDial::Initialize(RIRI3Z_VRF), 1);
    }
    RegisterTransScrollBar();
    // Any modal box a panel opens goes to this hook, which answers 0, so no test waits on a user.
    VModalHook::Set([](const VModalInfo&, std::string&) { return 0; });
    view_ = new AppView_c;
    SetPopupParent(view_);
  }
  void TearDown() override {
    // The hook and the popup parent are cleared before the view is deleted, so nothing still set
    // points at the freed view.
    VModalHook::Set(nullptr);
    SetPopupParent(nullptr);
    delete view_;
    LinkCapture::TearDown();
  }
  AppView_c* view_ = nullptr;
};

TEST_F(PanelDialogsTest, ControlPanelButtonsSlidersAndViews) {
  auto* c = new ControlsDialog(view_, RIRI3Z_VRF);
  ASSERT_TRUE(c->Loaded());
  InstallControlsBackHandlers([c] { return c; });
  for (const char* n : kControlButtonNames) Find<VButton>(c, n);
  for (const char* n : {"DateTextBox", "TimeTextBox"}) Find<VTextBox>(c, n);
  // The Y slider runs 0..10000 and starts in the middle.
  TransScrollBar_c* y = Find<TransScrollBar_c>(c, "YTranslateSlider");
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->lo(), 0);
  EXPECT_EQ(y->hi(), 10000);
  EXPECT_EQ(y->getPos(), 5000);
  EXPECT_EQ(Find<VTextBox>(c, "TimeTextBox")->text(), "00:00:00 GMT");
  // Two clicks give MSG_ANIMATE 1, then 2. Stepping is greyed while animating, and Stop, which
  // adds no record to the expected list, turns it back on.
  Click(c, "AnimateForwardButton");
  Click(c, "AnimateForwardButton");
  EXPECT_FALSE(Find<VButton>(c, "StepForwardButton")->isEnabled());
  Click(c, "StopButton");
  EXPECT_TRUE(Find<VButton>(c, "StepForwardButton")->isEnabled());
  Click(c, "YAutoCounterButton");
  // userChange() acts as a user move. The top position goes out as a translate with only the
  // middle of the three flag-value pairs set, value -750.
  y->setPos(10000);
  y->userChange();
  // Home view puts the slider back to 5000 and sends only MSG_HOME_VIEW, with no translate.
  Click(c, "HomeViewButton");
  EXPECT_EQ(y->getPos(), 5000);
  ExpectSame(Sent(), Expect({{MSG_ANIMATE, {1}},
                             {MSG_ANIMATE, {2}},
                             {MSG_AUTO_ROTATE, {1, 2, 1}},
                             {MSG_TRANSLATE, {0, 0.0, 1, -750.0, 0, 0.0}},
                             {MSG_HOME_VIEW, {}}}));
  DispatchBackMsg(Back(BACK_VIEW, {0.0f, -750.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(y->getPos(), 10000);
  DispatchBackMsg(Back(BACK_TIME, {836485507.0}));
  EXPECT_EQ(Find<VTextBox>(c, "DateTextBox")->text(), "July 4, 1996");
  DispatchBackMsg(Back(BACK_STATUS, {"Rendering"}));
  EXPECT_EQ(Find<VTextBox>(c, "TimeTextBox")->text(), "Rendering");
  EXPECT_TRUE(Sent().empty());
  delete c;
}

// BACK_VIEW marks every dial active again, whatever cleared the mark.
TEST_F(PanelDialogsTest, AViewMarksTheDialsActive) {
  auto c = std::make_unique<ControlsDialog>(view_, RIRI3Z_VRF);
  InstallControlsBackHandlers([&c] { return c.get(); });
  for (int a = 0; a < 3; ++a) {
    ASSERT_NE(c->Dial(a), nullptr);
    EXPECT_EQ(c->Dial(a)->active(), 1);
    c->Dial(a)->setActive(0);
  }
  // Rotations -90 and 450 become dial values 9000 and 27000, as DialValueForRotation gives in the
  // math tests.
  DispatchBackMsg(Back(BACK_VIEW, {0.0f, 0.0f, 0.0f, -90.0f, 450.0f, 0.0f}));
  for (int a = 0; a < 3; ++a) {
    SCOPED_TRACE(a);
    EXPECT_EQ(c->Dial(a)->active(), 1);
  }
  EXPECT_EQ(c->Dial(0)->value(), 9000);
  EXPECT_EQ(c->Dial(1)->value(), 27000);
  EXPECT_TRUE(Sent().empty());
}

// A dial that cannot be made (no pictures) is a line in the debug log; the
// panel works on with its sliders and buttons.
TEST_F(PanelDialogsTest, APanelWithoutDialsWorksOn) {
  TempDir dir;
  const std::string log = dir.Path() + "/debug.log";
  // Debug output goes to a temporary file so the dial errors can be counted.
  Dstart(log.c_str());
  // With VDial torn down, the panel cannot build its dials. It is set up again right after,
  // because SetUp only initializes it when it is not.
  VDial::Uninitialize();
  auto c = std::make_unique<ControlsDialog>(view_, RIRI3Z_VRF);
  ASSERT_EQ(VDial::Initialize(RIRI3Z_VRF), 1);
  Dend();
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  size_t lines = 0;
  // The ++at moves the search one past each hit, so no hit is counted twice. Three hits means one
  // per dial.
  for (size_t at = 0; (at = text.str().find("Error: Unable to create Dial", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, 3u) << text.str();
  ASSERT_TRUE(c->Loaded());
  for (int a = 0; a < 3; ++a) EXPECT_EQ(c->Dial(a), nullptr);
  InstallControlsBackHandlers([&c] { return c.get(); });
  // With no dials the rotations have nowhere to land, but the Y translation still reaches its
  // slider.
  DispatchBackMsg(Back(BACK_VIEW, {0.0f, -750.0f, 0.0f, -90.0f, 0.0f, 0.0f}));
  EXPECT_EQ(Find<TransScrollBar_c>(c.get(), "YTranslateSlider")->getPos(), 10000);
  // Dragging X to 0 sends -750 with only the first flag-value pair set, the same shape as the Y
  // record above.
  Drag(c.get(), "XTranslateSlider", 0);
  Click(c.get(), "StepForwardButton");
  ExpectSame(Sent(), Expect({{MSG_TRANSLATE, {1, -750.0, 0, 0.0, 0, 0.0}}, {MSG_FRAME, {0}}}));
}

TEST_F(PanelDialogsTest, SettingsDialogs) {
  auto* w = new LineWidthDialog(view_, RIRI3Z_VRF);
  ASSERT_TRUE(w->Loaded());
  VScrollBar* bar = Find<VScrollBar>(w, "WidthScrollBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->hi(), 10);
  // Moving the width bar only updates the text. The width is sent when Ok is pressed, which also
  // hides the dialog.
  bar->setPos(6);
  bar->userChange();
  EXPECT_EQ(Find<VTextBox>(w, "WidthTextBox")->text(), "Graphics Line Width = 6 ");
  EXPECT_TRUE(Sent().empty());
  Click(w, "OkButton");
  EXPECT_FALSE(w->isShown());
  auto* s = new ASpeedDialog(view_, RIRI3Z_VRF);
  EXPECT_EQ(Find<VEditLine>(s, "ValueEditLine")->text(), " 5 ");
  // An entry of 4 appears as frame interval 0.25 in the expected list, which is one over the
  // entry.
  Find<VEditLine>(s, "ValueEditLine")->setText("4");
  Click(s, "ApplyButton");
  auto* z = new ZStretchDialog(view_, RIRI3Z_VRF);
  // An entry that is not a number sends nothing: there is no stretch record in the expected list.
  Find<VEditLine>(z, "ValueEditLine")->setText("x");
  Click(z, "ApplyButton");
  auto* d = new SigDigDialog(view_, RIRI3Z_VRF);
  Find<VScrollBar>(d, "ScrollBar")->setPos(12);
  Click(d, "ApplyButton");
  auto* f = new FrameDialog(view_, RIRI3Z_VRF);
  // The display zone is set before the frame entry, so the expected frame time below does not hang
  // on earlier state.
  SetDisplayZone(0, nullptr);
  Find<VEditLine>(f, "DateEditLine")->setText("7/4/96");
  Find<VEditLine>(f, "TimeEditLine")->setText("13:05:07");
  Click(f, "ApplyButton");
  // Apply rewrites the short date in full, with a four-digit year.
  EXPECT_EQ(Find<VEditLine>(f, "DateEditLine")->text(), "07/04/1996");
  ExpectSame(Sent(), Expect({{MSG_LINE_WIDTH, {6}},
                             {MSG_FRAME_INTERVAL, {0.25}},
                             {MSG_SIG_DIGITS, {12, 0}},
                             {MSG_FRAME, {5, 836485507.0}}}));
  // Popping the dialog up asks for the frame list. A frames reply of zeros shows the first day of
  // the epoch.
  f->Popup(false);
  ExpectSame(Sent(), Expect({{MSG_GET_FRAMES, {}}}));
  f->OnFrames(Back(BACK_FRAMES, {0.0, 0.0, 0.0}));
  EXPECT_EQ(Find<VEditLine>(f, "DateEditLine")->text(), "01/01/1970");
  for (VDialog* x : std::vector<VDialog*>{w, s, z, d, f}) delete x;
}

TEST_F(PanelDialogsTest, ToolPaletteLocationAndAnnotation) {
  auto* loc = new LocationDialog(view_, RIRI3Z_VRF);
  auto* kit = new ToolkitDialog(view_, RIRI3Z_VRF, loc);
  ASSERT_TRUE(kit->Loaded());
  InstallToolPaletteBackHandlers([&kit] { return kit; });
  // Building the palette sends one create per tool. Their ids come back later in BACK_TOOL_ADDED.
  EXPECT_EQ(Types(Sent()), std::vector<int32_t>(4, MSG_TOOL_CREATE));
  for (const auto& t : ToolTable()) Find<VButton>(kit, t.name);
  int32_t id = 5;
  // Ids run 5 to 8 in table order. The Location Tool gets 8, which its selection below sends.
  for (const auto& t : ToolTable()) DispatchBackMsg(Back(BACK_TOOL_ADDED, {t.name, id++}));
  Click(kit, "Location Tool");
  // Only the clicked tool stays lit.
  EXPECT_EQ(Find<VButton>(kit, "Location Tool")->isHilited(), 1);
  EXPECT_EQ(Find<VButton>(kit, "Center Tool")->isHilited(), 0);
  ExpectSame(Sent(), Expect({{MSG_TOOL_SELECT, {8}}}));
  MessageRecord r;
  r.SetType(BACK_LOCATION);
  // This location reply is built by hand: tool id 8 at offset 0, the X value as a float at 4, and
  // the units text at 16 in a 256 field.
  r.PutI32(0, 8);
  r.PutF32(4, 2.5f);
  r.PutText(16, 256, "km", false);
  DispatchBackMsg(r);
  EXPECT_TRUE(loc->isShown());
  EXPECT_EQ(Find<VTextBox>(loc, "XUnitsTextBox")->text(), "X: km");
  // The value is shown with six decimals.
  EXPECT_EQ(Find<VTextBox>(loc, "XLocTextBox")->text(), "2.500000");
  Click(loc, "CloseButton");
  EXPECT_FALSE(loc->isShown());

  auto* a = new AnnotationDialog(view_, RIRI3Z_VRF);
  ASSERT_TRUE(a->Loaded());
  a->OnAnnotation(Back(BACK_ANNOTATION, {1, 0, 40, 50, 5, ""}));
  EXPECT_TRUE(a->isShown());
  EXPECT_EQ(Find<VEditLine>(a, "XLocEditLine")->text(), "40");
  VScrollBar* size = Find<VScrollBar>(a, "SizeScrollBar");
  // The reply brought size 5. The bar is moved to 12, and the label follows at once.
  size->setPos(12);
  size->userChange();
  EXPECT_EQ(Find<VTextBox>(a, "SizeTextBox")->text(), "Scale: 12");
  Find<VEditLine>(a, "AnnotateEditLine")->setText("Peak");
  // Apply sends first field 2 with the new text and scale. Delete then sends first field 0 with X
  // still 40, so the 99 typed just before is not in it.
  Click(a, "ApplyButton");
  Find<VEditLine>(a, "XLocEditLine")->setText("99");
  Click(a, "DeleteButton");
  EXPECT_FALSE(a->isShown());
  ExpectSame(Sent(), Expect({{MSG_ANNOTATION, {2, 0, 40, 50, 12, "Peak"}},
                             {MSG_ANNOTATION, {0, 0, 40, 50, 12, "Peak"}}}));
  delete a;
  // Deleting the palette destroys every named tool in id order.
  delete kit;
  ExpectSame(Sent(), Expect({{MSG_TOOL_DESTROY, {5}},
                             {MSG_TOOL_DESTROY, {6}},
                             {MSG_TOOL_DESTROY, {7}},
                             {MSG_TOOL_DESTROY, {8}}}));
  // A palette that goes before vuvuDOD names its tools: they go when it
  // names them.
  kit = new ToolkitDialog(view_, RIRI3Z_VRF, loc);
  delete kit;
  kit = nullptr;
  EXPECT_EQ(Types(Sent()), std::vector<int32_t>(4, MSG_TOOL_CREATE));
  // The id counter carries on, so these tools are named 9 to 12.
  for (const auto& t : ToolTable()) DispatchBackMsg(Back(BACK_TOOL_ADDED, {t.name, id++}));
  ExpectSame(Sent(), Expect({{MSG_TOOL_DESTROY, {9}},
                             {MSG_TOOL_DESTROY, {10}},
                             {MSG_TOOL_DESTROY, {11}},
                             {MSG_TOOL_DESTROY, {12}}}));
  // The location dialog is deleted only after both palettes that were given it.
  delete loc;
}

// A greyed-out tool's button and a removed tool's button: the click of a
// removed tool reaches nothing.
TEST_F(PanelDialogsTest, ToolPaletteRemovesAndGreysTools) {
  auto kit = std::make_unique<ToolkitDialog>(view_, RIRI3Z_VRF, nullptr);
  ASSERT_TRUE(kit->Loaded());
  InstallToolPaletteBackHandlers([&kit] { return kit.get(); });
  // Drops the four create records.
  Sent();
  // Index 3 is the ColorBar Tool's button here, and both calls return 1.
  EXPECT_EQ(kit->SetToolEnabled(3, 0), 1);
  EXPECT_FALSE(Find<VButton>(kit.get(), "ColorBar Tool")->isEnabled());
  EXPECT_EQ(kit->SetToolEnabled(3, 1), 1);
  EXPECT_TRUE(Find<VButton>(kit.get(), "ColorBar Tool")->isEnabled());
  // A click before vuvuDOD has named the tool sends -1.
  Click(kit.get(), "Location Tool");
  EXPECT_EQ(Find<VButton>(kit.get(), "Location Tool")->isHilited(), 1);
  // Removing index 4 greys the Location Tool's button and takes its light.
  EXPECT_EQ(kit->RemoveTool(4), 1);
  VButton* gone = Find<VButton>(kit.get(), "Location Tool");
  EXPECT_FALSE(gone->isEnabled());
  EXPECT_EQ(gone->isHilited(), 0);
  // The first tool left became current; its id is not known yet.
  EXPECT_EQ(Find<VButton>(kit.get(), "Center Tool")->isHilited(), 0);
  ExpectSame(Sent(), Expect({{MSG_TOOL_SELECT, {-1}}}));
  // clicked() is called straight on the greyed button, and still nothing goes out.
  gone->clicked();
  EXPECT_TRUE(Sent().empty());
  DispatchBackMsg(Back(BACK_TOOL_ADDED, {"Center Tool", 5}));
  // Now that Center has id 5, RetryTick then Sync light it and send its selection.
  kit->Palette().RetryTick();
  kit->Sync();
  EXPECT_EQ(Find<VButton>(kit.get(), "Center Tool")->isHilited(), 1);
  ExpectSame(Sent(), Expect({{MSG_TOOL_SELECT, {5}}}));
  kit.reset();
  // Only the tool named so far can be destroyed at once: id 5.
  ExpectSame(Sent(), Expect({{MSG_TOOL_DESTROY, {5}}}));
  // The removed tool too goes when vuvuDOD names it.
  DispatchBackMsg(Back(BACK_TOOL_ADDED, {"Annotate Tool", 6}));
  DispatchBackMsg(Back(BACK_TOOL_ADDED, {"ColorBar Tool", 7}));
  DispatchBackMsg(Back(BACK_TOOL_ADDED, {"Location Tool", 8}));
  ExpectSame(Sent(), Expect({{MSG_TOOL_DESTROY, {6}}, {MSG_TOOL_DESTROY, {7}}, {MSG_TOOL_DESTROY, {8}}}));
}

} // namespace

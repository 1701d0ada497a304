// The colour editor, the reserved-colour editor and the scale editor under
// an X server, in one process, built from the shipped resource file through
// the options' seams and driven by control name; the swatches are checked
// on the screen.
#define LINKCAPTURE_NO_STUBS
#include "platform/x11capture.h"
#include "riri3z/app/appmain.h"
#include "riri3z/app/messages.h"
#include "riri3z/options/coloreditor.h"
#include "riri3z/options/coloreditorlayout.h"
#include "riri3z/options/colourseams.h"
#include "riri3z/options/editors.h"
#include "riri3z/options/reserved.h"
#include "riri3z/options/scaleeditor.h"
#include "tests/riri3z/options/colourtestutil.h"
#include "tests/riri3z/panels/dialogdriver.h"
#include "tests/riri3z/panels/linkcapture.h"
#include "views/vboxes.h"
#include "views/vnotifier.h"
#include "views/vrscarchiver.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class ColourEditorsTest : public LinkCapture, protected DialogDriver {
protected:
  void SetUp() override {
    if (!mainwin()->isReady()) GTEST_SKIP() << "no X display";
    LinkCapture::SetUp();
    VRscArchiver::FlushCache();
    colourtest::FillPalette();
    VModalHook::Set([this](const VModalInfo& info, std::string& path) {
      boxes_.push_back(info.kind + ": " + info.title + ": " + info.text);
      if (duringBox_) duringBox_();
      if (info.kind != "file") return 0;
      if (filePath_.empty()) return 0;
      path = filePath_;
      return 1;
    });
    view_ = new AppView_c;
    SetPopupParent(view_);
    seams_ = MakeColourSeams();
    seams_->CreatePanels(view_, RIRI3Z_VRF);
    InstallColourBackHandlers();
  }
  void TearDown() override {
    seams_.reset();
    VModalHook::Set(nullptr);
    SetPopupParent(nullptr);
    delete view_;
    LinkCapture::TearDown();
  }
  void Block(int sub, int block, int id, int first, int last) {
    DispatchBackMsg(Back(BACK_COLOR_BLOCK, {sub, block, id, first, last}));
  }
  // The screen once pending drawing is done, read at points of a view.
  struct ViewShot {
    platform::X11Capture_t screen;
    int vx = 0, vy = 0;
    uint32_t At(int x, int y) const {
      if (screen.rgb.empty()) return 0;
      return screen.rgb[static_cast<size_t>(vy + y) * screen.width + vx + x] & 0xffffff;
    }
  };
  ViewShot Shoot(VWindow* view) {
    mainwin()->processEvents(0.3);
    ViewShot shot;
    int vw, vh;
    view->screenRect(shot.vx, shot.vy, vw, vh);
    std::string why;
    if (platform::CaptureX11(nullptr, 1, shot.screen, why) != 0 || shot.screen.indexed) {
      ADD_FAILURE() << why;
      shot.screen.rgb.clear();
    }
    return shot;
  }
  // The colour on the screen at a point of a view.
  uint32_t ScreenAt(VWindow* view, int x, int y) { return Shoot(view).At(x, y); }
  static uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
  std::vector<std::string> Boxes() {
    std::vector<std::string> b;
    b.swap(boxes_);
    return b;
  }

  AppView_c* view_ = nullptr;
  std::unique_ptr<OptionsSeams_c> seams_;
  std::vector<std::string> boxes_;
  std::string filePath_;
  std::function<void()> duringBox_; // back-messages arriving while a box is open
  TempDir dir_;
};

TEST_F(ColourEditorsTest, ColourEditorEditsAppliesAndDrops) {
  MultiColorEditor_c* e = GetColorEditor();
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->Loaded());
  for (const char* n : {"CurColorTextBox", "RedTextBox", "GreenTextBox", "BlueTextBox"}) Find<VTextBox>(e, n);
  for (const char* n : {"RedScrollBar", "GreenScrollBar", "BlueScrollBar"}) Find<VScrollBar>(e, n);
  for (const char* n :
       {"HoldButton", "ClearButton", "ClearAllButton", "SmoothButton", "SwapButton", "DefaultButton",
        "SaveButton", "LoadButton", "ApplyButton", "OkButton", "CloseButton"})
    Find<VButton>(e, n);
  // The view must hold 15 columns of 12 swatches.
  int vx, vy, vw, vh;
  e->View()->screenRect(vx, vy, vw, vh);
  EXPECT_GE(vw, SwatchRect(179).x + kSwatchWidth);
  EXPECT_GE(vh, 12 * kSwatchHeight);

  Block(0, 7, 0, -1, -1);
  ShowColorEditorForControl(1); // no range yet: nothing opens
  EXPECT_FALSE(e->isShown());
  Block(3, 7, 1, 15, 189);
  ShowColorEditorForControl(1);
  ASSERT_TRUE(e->isShown());
  ASSERT_EQ(e->Current(), FindColorControl(1));
  ColorControl_c* c = e->Current();
  EXPECT_EQ(e->Regions().size(), 175u);
  Sent();

  // Bars without a selection: the hint once, the bar back at 0.
  Drag(e, "RedScrollBar", 100);
  Drag(e, "GreenScrollBar", 100);
  EXPECT_EQ(Find<VScrollBar>(e, "GreenScrollBar")->getPos(), 0);
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{
                "report: riri3Z Message: Select a Color from the Pallete to edit by clicking on it"});
  Click(e, "HoldButton");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"report: riri3Z Message: No Current Color Selected to Hold"});
  Click(e, "ApplyButton");
  EXPECT_TRUE(Sent().empty()); // nothing edited, nothing sent

  // Swatch 13 sits in the second column.
  VRegion r = SwatchRect(13);
  e->SelectColorAt(r.x + 5, r.y + 5);
  EXPECT_EQ(e->SelectedIndex(), 28);
  EXPECT_EQ(Find<VTextBox>(e, "RedTextBox")->text(), "Red    = 28");
  EXPECT_EQ(Find<VTextBox>(e, "CurColorTextBox")->text(), "  14 ");
  Drag(e, "BlueScrollBar", 7);
  EXPECT_EQ(Find<VTextBox>(e, "BlueTextBox")->text(), "Blue   = 7");
  EXPECT_EQ(c->GetBlue(13), 7);
  EXPECT_EQ(c->IsModified(), 1);
  Click(e, "HoldButton");
  EXPECT_EQ(c->Entry(13).held, 1);
  Click(e, "SmoothButton"); // one held colour
  EXPECT_EQ(c->GetBlue(12), 255 - 27);
  Click(e, "ApplyButton");
  std::vector<MessageRecord> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Type(), MSG_PALETTE);
  EXPECT_EQ(sent[0].I16(4 + 10 * 28 + 8), 7);
  EXPECT_EQ(sent[0].I32(1914), 15);
  EXPECT_EQ(sent[0].I32(1918), 189);
  EXPECT_EQ(sent[0].I32(1922), 7);
  EXPECT_EQ(PaletteBuffer()[28].blue, 7);
  Click(e, "ApplyButton");
  EXPECT_TRUE(Sent().empty());

  // The swatches on the screen: colour 13 as applied, others as the palette.
  EXPECT_EQ(ScreenAt(e->View(), r.x + 3, r.y + 24), Rgb(28, 56, 7));
  VRegion r0 = SwatchRect(0), r174 = SwatchRect(174);
  EXPECT_EQ(ScreenAt(e->View(), r0.x + 3, r0.y + 24), Rgb(15, 30, 240));
  EXPECT_EQ(ScreenAt(e->View(), r174.x + 3, r174.y + 24), Rgb(189, 122, 66));

  // Default asks vuvuDOD for the block's default colours.
  Click(e, "DefaultButton");
  ExpectSame(Sent(), Expect({{MSG_COLOR_CONTROL, {2, 7, 1, -1, -1}}}));

  // Close drops unsent edits and held marks.
  e->SelectColorAt(r0.x + 5, r0.y + 5);
  Drag(e, "RedScrollBar", 200);
  Click(e, "HoldButton");
  Click(e, "CloseButton");
  EXPECT_FALSE(e->isShown());
  EXPECT_EQ(c->GetRed(0), 15);
  EXPECT_EQ(c->HeldCount(), 0);
  EXPECT_EQ(c->IsModified(), 0);
  EXPECT_TRUE(Sent().empty());

  // Save and Load through the file dialog.
  ShowColorEditorForControl(1);
  filePath_ = dir_.Path() + "/mine.color";
  Click(e, "SaveButton");
  EXPECT_EQ(colourtest::ReadAll(filePath_).size(), 68u + 20u * 175u);
  e->SelectColorAt(r0.x + 5, r0.y + 5);
  Drag(e, "RedScrollBar", 250);
  EXPECT_EQ(c->GetRed(0), 250);
  Click(e, "LoadButton");
  EXPECT_EQ(c->GetRed(0), 15);
  EXPECT_EQ(c->IsModified(), 1);
  EXPECT_EQ(e->SelectedIndex(), -1);
  Click(e, "OkButton");
  EXPECT_EQ(Types(Sent()), std::vector<int32_t>{MSG_PALETTE});
  EXPECT_FALSE(e->isShown());
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "file: Save Color File: ");
  EXPECT_EQ(boxes[1], "file: Load Color File: ");

  // The block goes while the file dialog is open: nothing is written and
  // the editor has forgotten the control.
  ShowColorEditorForControl(1);
  filePath_ = dir_.Path() + "/late.color";
  duringBox_ = [this] { Block(1, 7, 1, -1, -1); };
  Click(e, "SaveButton");
  duringBox_ = nullptr;
  EXPECT_EQ(e->Current(), nullptr);
  EXPECT_TRUE(e->Regions().empty());
  EXPECT_TRUE(colourtest::ReadAll(filePath_).empty());
  EXPECT_EQ(FindColorControl(1), nullptr);
}

// A held swatch's frame is white and a released one's black, on a dark
// colour (white label) and a light one (black label) alike, so Hold, Clear
// and Clear All show on every colour.
TEST_F(ColourEditorsTest, HeldFramesAreWhiteAndReleasedOnesBlack) {
  MultiColorEditor_c* e = GetColorEditor();
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->View(), nullptr);
  Block(0, 7, 0, -1, -1);
  Block(3, 7, 1, 20, 21);
  ColorControl_c* c = FindColorControl(1);
  ASSERT_NE(c, nullptr);
  const uint32_t dark = Rgb(10, 20, 30), light = Rgb(230, 220, 210), white = Rgb(255, 255, 255), black = 0;
  c->SetColor(0, 10, 20, 30);
  c->SetColor(1, 230, 220, 210);
  ShowColorEditorForControl(1);
  ASSERT_TRUE(e->isShown());
  // The four sides of each swatch's frame (clear of its label), then a
  // point inside each, from one look at the screen.
  auto look = [&] {
    const ViewShot shot = Shoot(e->View());
    std::vector<std::vector<uint32_t>> seen;
    for (int i = 0; i < 2; ++i) {
      const VRegion r = SwatchRect(i);
      seen.push_back({shot.At(r.x, r.y + r.h / 2), shot.At(r.x + r.w - 1, r.y + r.h / 2),
                      shot.At(r.x + r.w / 2, r.y), shot.At(r.x + r.w / 2, r.y + r.h - 1)});
    }
    std::vector<uint32_t> inside;
    for (int i = 0; i < 2; ++i)
      inside.push_back(shot.At(SwatchRect(i).x + 2, SwatchRect(i).y + kSwatchHeight - 3));
    seen.push_back(inside);
    return seen;
  };
  auto select = [&](int i) {
    const VRegion r = SwatchRect(i);
    e->SelectColorAt(r.x + 5, r.y + 5);
  };
  const std::vector<uint32_t> w(4, white), b(4, black), colours{dark, light};
  using Seen = std::vector<std::vector<uint32_t>>;
  EXPECT_EQ(look(), (Seen{b, b, colours}));
  select(0);
  Click(e, "HoldButton");
  select(1);
  Click(e, "HoldButton");
  EXPECT_EQ(look(), (Seen{w, w, colours}));
  select(0);
  Click(e, "ClearButton");
  EXPECT_EQ(look(), (Seen{b, w, colours}));
  select(0);
  Click(e, "HoldButton");
  EXPECT_EQ(look(), (Seen{w, w, colours}));
  Click(e, "ClearAllButton");
  EXPECT_EQ(look(), (Seen{b, b, colours}));
  Click(e, "CloseButton");
}

TEST_F(ColourEditorsTest, ReservedColoursEditApplyDefaultAndClose) {
  seams_->ShowMenuDialog(41, view_, RIRI3Z_VRF);
  ResColorEditor_c* e = GetReservedColorEditor();
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->Loaded());
  EXPECT_TRUE(e->isShown());
  for (const char* n :
       {"DefaultButton", "SaveButton", "LoadButton", "ApplyButton", "OkButton", "CloseButton"})
    Find<VButton>(e, n);
  int vx, vy, vw, vh;
  e->View()->screenRect(vx, vy, vw, vh);
  EXPECT_GE(vh, 13 * kSwatchHeight);
  // The swatches show palette entries 2 to 14.
  for (int k : {0, 6, 12}) {
    VRegion r = ReservedSwatchRect(k);
    EXPECT_EQ(ScreenAt(e->View(), r.x + 3, r.y + 24), Rgb(k + 2, 2 * (k + 2), 253 - k)) << k;
  }
  VRegion r = ReservedSwatchRect(4);
  e->SelectColorAt(r.x + 2, r.y + 2);
  EXPECT_EQ(e->SelectedIndex(), 6);
  Drag(e, "GreenScrollBar", 200);
  EXPECT_EQ(e->Colors().green[4], 200);
  EXPECT_EQ(Find<VTextBox>(e, "GreenTextBox")->text(), "Green = 200");
  EXPECT_TRUE(Sent().empty());
  Click(e, "ApplyButton");
  std::vector<MessageRecord> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Type(), MSG_PALETTE);
  EXPECT_EQ(sent[0].I32(0), 1);
  EXPECT_EQ(sent[0].I16(4 + 10 * 6 + 6), 200);
  EXPECT_EQ(sent[0].I32(1914), 2);
  EXPECT_EQ(sent[0].I32(1918), 14);
  EXPECT_EQ(sent[0].I32(1922), -1);
  EXPECT_EQ(ScreenAt(e->View(), r.x + 3, r.y + 24), Rgb(6, 200, 249));

  // Close keeps edits; Default brings back the colours of the editor's
  // creation, not those of the last Apply, and sends nothing.
  e->SelectColorAt(r.x + 2, r.y + 2);
  Drag(e, "RedScrollBar", 99);
  Click(e, "CloseButton");
  EXPECT_FALSE(e->isShown());
  seams_->ShowMenuDialog(41, view_, RIRI3Z_VRF);
  EXPECT_EQ(e->Colors().red[4], 99);
  Click(e, "DefaultButton");
  EXPECT_EQ(e->Colors().red[4], 6);
  EXPECT_EQ(e->Colors().green[4], 12);
  EXPECT_TRUE(Sent().empty());

  // An ordinary colour file is refused and the colours stay.
  ColorControl_c c(9, 70);
  c.SetRange(20, 22);
  filePath_ = dir_.Path() + "/ordinary.color";
  ASSERT_TRUE(WriteColorFile(c, filePath_));
  Click(e, "LoadButton");
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1],
            "report: riri3Z Message: The file " + filePath_ + "\n is not a reserved color format file");
  EXPECT_EQ(e->Colors().red[4], 6);
}

TEST_F(ColourEditorsTest, ScaleEditorFollowsTheVariableAndChecksOrder) {
  seams_->ShowMenuDialog(43, view_, RIRI3Z_VRF); // no scale colours, no selection: nothing shows
  ScaleEditDialog* s = GetScaleEditor();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->Loaded());
  ShowScaleEditorFor("temp");
  EXPECT_FALSE(s->isShown());
  EXPECT_TRUE(Sent().empty());
  ShowScaleColorEditor(); // nor the colour editor on the scale colours
  EXPECT_FALSE(GetColorEditor()->isShown());

  Block(0, 3, -2, -1, -1);
  Block(3, 3, -2, 140, 189);
  EXPECT_TRUE(Sent().empty());
  ShowScaleEditorFor("temp");
  EXPECT_TRUE(s->isShown());
  ExpectSame(Sent(), Expect({{MSG_GET_SCALE, {"temp"}}}));
  EXPECT_EQ(Find<VTextBox>(s, "Color1TextBox")->text(), "      1     ");

  ScaleTable t = EmptyScaleTable();
  t[0] = {-10.0f, 1};
  t[3] = {5.0f, 1};
  t[12] = {100000.0f, 1};
  std::string bytes = EncodeScaleTable(t.data());
  DispatchBackMsg(Back(BACK_SCALE, {"other", 12.0, 120.0, LinkBytes{bytes.data(), bytes.size()}}));
  EXPECT_EQ(Find<VEditLine>(s, "Value1EditLine")->text(), "");
  DispatchBackMsg(Back(BACK_SCALE, {"temp", 12.0, 120.0, LinkBytes{bytes.data(), bytes.size()}}));
  EXPECT_EQ(Find<VTextBox>(s, "ParamTextBox")->text(), "temp");
  EXPECT_EQ(Find<VEditLine>(s, "Value1EditLine")->text(), "    -10.0000 ");
  EXPECT_EQ(Find<VEditLine>(s, "Value2EditLine")->text(), "");
  EXPECT_EQ(Find<VTextBox>(s, "NumValsTextBox")->text(), "  3   ");

  // Row 2 set below row 1 is refused; row 3 between its neighbours stays.
  s->SetRowValue(1, -50.0f);
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{"report: riri3Z Message: Numbers must increase in value from top to "
                                     "bottom.\n  Data value for color 2 has been deleted"});
  s->SetRowValue(2, 0.0f);
  s->ShowValues();
  EXPECT_EQ(Find<VEditLine>(s, "Value2EditLine")->text(), "");
  EXPECT_EQ(Find<VEditLine>(s, "Value3EditLine")->text(), "      0.0000 ");
  Drag(s, "ScaleScrollBar", 10);
  EXPECT_EQ(s->TopRow(), 10);
  EXPECT_EQ(Find<VTextBox>(s, "NumValsTextBox")->text(), "  4   ");
  EXPECT_EQ(Find<VTextBox>(s, "Color1TextBox")->text(), "     11     ");
  EXPECT_EQ(Find<VEditLine>(s, "Value3EditLine")->text(), "  1.0000E+05 ");
  EXPECT_EQ(Boxes().size(), 0u);

  Click(s, "ApplyButton");
  t[1] = {-50.0f, 0}; // a refused value stays in its unset row
  t[2] = {0.0f, 1};
  std::string want = EncodeScaleTable(t.data());
  ExpectSame(Sent(), Expect({{MSG_SET_SCALE, {"temp", LinkBytes{want.data(), want.size()}}}}));

  // Save and Load: a 1.0 file is refused at level 3 and the rows stay.
  filePath_ = dir_.Path() + "/rows.scale";
  Click(s, "SaveButton");
  Click(s, "ClearValuesButton");
  EXPECT_EQ(Find<VTextBox>(s, "NumValsTextBox")->text(), "  0   ");
  Click(s, "LoadButton");
  EXPECT_EQ(Find<VTextBox>(s, "NumValsTextBox")->text(), "  4   ");
  std::string old = colourtest::ReadAll(filePath_);
  old.replace(0, 14, "REZA_SCALE_1.0");
  filePath_ = dir_.Write("old.scale", old);
  Boxes();
  Click(s, "LoadButton");
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "report: riri3Z Message: Scale file format 1.0 is not supported");
  EXPECT_EQ(Find<VTextBox>(s, "NumValsTextBox")->text(), "  4   ");

  // The boxes follow the scale colours.
  PaletteRecord table[kPaletteEntries] = {};
  for (PaletteRecord& p : table) p = {0, 255, 0, 0};
  std::string pal = EncodePaletteTable(table);
  DispatchBackMsg(Back(BACK_PALETTE, {LinkBytes{pal.data(), pal.size()}, 140, 189, -2}));
  EXPECT_EQ(GetScaleColorControl()->GetRed(10), 255);
  EXPECT_EQ(ScreenAt(Find<VTextBox>(s, "Color1TextBox"), 2, 2), Rgb(255, 0, 0));

  // The scale colours in the colour editor (menu item 42).
  seams_->ShowMenuDialog(42, view_, RIRI3Z_VRF);
  EXPECT_TRUE(GetColorEditor()->isShown());
  EXPECT_EQ(GetColorEditor()->Current(), GetScaleColorControl());
  EXPECT_EQ(GetColorEditor()->Regions().size(), 50u);
}

} // namespace

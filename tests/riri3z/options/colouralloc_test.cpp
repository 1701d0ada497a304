// The colour editors and controls without memory: each allocation that
// fails raises riri3Z's memory error with its source and leaves what was
// there, and an editor whose palette view cannot be made says so in the
// debug log and works on without it. The program's allocation is the
// test allocator's, so that a test can refuse the next block of a given size.
#define LINKCAPTURE_NO_STUBS
#include "riri3z/app/appmain.h"
#include "riri3z/app/messages.h"
#include "riri3z/options/colorcontrol.h"
#include "riri3z/options/coloreditor.h"
#include "riri3z/options/editors.h"
#include "riri3z/options/reserved.h"
#include "tests/riri3z/options/colourtestutil.h"
#include "tests/riri3z/panels/linkcapture.h"
#include "tests/tempdir.h"
#include "tests/twclib/testalloc/twtestalloc.h"
#include "twClib/debug.h"
#include "views/vnotifier.h"
#include "views/vrscarchiver.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Fixture for the out-of-memory cases; it needs a ready main window, and the test allocator
// refuses blocks only between the end of SetUp and the start of TearDown.
class ColourAllocTest : public LinkCapture {
protected:
  void SetUp() override {
    // Without a ready main window no editor or popup can be made, so the whole test is skipped.
    if (!mainwin()->isReady()) GTEST_SKIP() << "no X display";
    LinkCapture::SetUp();
    VRscArchiver::FlushCache();
    colourtest::FillPalette();
    view_ = new AppView_c;
    SetPopupParent(view_);
    // The allocator starts last, so the palette, view and capture made above can never be the
    // refused block; a test's FailNextOfSize applies only to what it does next.
    twtestalloc::Start();
  }
  void TearDown() override {
    // Stopped first, so that destroying the editors, the controls and the view allocates normally
    // whatever the test left armed.
    twtestalloc::Stop();
    DestroyColorEditor();
    DestroyReservedColorEditor();
    DeleteColorControls();
    SetPopupParent(nullptr);
    delete view_;
    LinkCapture::TearDown();
  }
  // The memory error of that source, whatever the line.
  static void ExpectMemoryError(const AppMemError_c& e, const std::string& source) {
    EXPECT_EQ(e.GetFacility(), 10);
    EXPECT_EQ(e.GetCode(), 0);
    std::string text = static_cast<const char*>(e.GetMessage());
    // rfind at position 0 checks only that the message starts with the source and ", "; the line
    // number between that and the tail is not checked.
    EXPECT_EQ(text.rfind(source + ", ", 0), 0u) << text;
    const std::string tail = ": Unable to allocate memory";
    // The size test keeps compare in bounds and requires something before the tail.
    EXPECT_TRUE(text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
        << text;
  }
  // A control of block 7 with the palette range first..last.
  ColorControl_c* Control(int first, int last) {
    // The first message makes the control that is then found as id 1; the second gives it the
    // range first..last.
    ColorControlMessage(Back(BACK_COLOR_BLOCK, {0, 7, 0, -1, -1}));
    ColorControl_c* c = FindColorControl(1);
    EXPECT_NE(c, nullptr);
    if (c) ColorControlMessage(Back(BACK_COLOR_BLOCK, {3, 7, 1, first, last}));
    // Draining the captured records here means a test sees only the records its own steps send.
    Sent();
    return c;
  }
  // What the debug log holds after making something.
  template <class F> std::string Logged(F make) {
    // The log file lies in the fixture's temporary directory; Dstart and Dend bracket make, and
    // the file is read back whole after Dend.
    const std::string log = dir_.Path() + "/debug.log";
    Dstart(log.c_str());
    make();
    Dend();
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    return text.str();
  }
  AppView_c* view_ = nullptr;
  TempDir dir_;
};

TEST_F(ColourAllocTest, ANewRangeWithoutMemoryKeepsTheControlAsItWas) {
  ColorControl_c* c = Control(20, 39);
  ASSERT_NE(c, nullptr);
  c->SetColor(3, 1, 2, 3);
  // The new range 20..56 has 37 entries, so refusing a block of exactly that size fails the new
  // table, while the existing 20-entry table for 20..39 needs no new block.
  twtestalloc::FailNextOfSize(sizeof(ColorEntry) * 37);
  try {
    c->SetRange(20, 56);
    FAIL() << "no error";
  } catch (const AppMemError_c& e) {
    ExpectMemoryError(e, "colorcntrl");
  }
  EXPECT_EQ(c->First(), 20);
  EXPECT_EQ(c->Last(), 39);
  ASSERT_EQ(c->GetNumColors(), 20);
  EXPECT_EQ(c->Entry(3).red, 1);
  // The refusal covered only the next block of that size, so the same call now succeeds.
  c->SetRange(20, 56);
  EXPECT_EQ(c->GetNumColors(), 37);
}

TEST_F(ColourAllocTest, SmoothWithoutMemoryForItsListChangesNothing) {
  ColorControl_c* c = Control(20, 49);
  ASSERT_NE(c, nullptr);
  c->SetColor(0, 0, 0, 0);
  c->SetColor(29, 255, 255, 255);
  for (int i : {0, 11, 29}) c->Hold(i);
  const ColorEntry before = c->Entry(5);
  // Three colours are held (0, 11 and 29), so the list of held places is three ints.
  twtestalloc::FailNextOfSize(sizeof(int) * 3);
  try {
    SmoothHeld(*c);
    FAIL() << "no error";
  } catch (const AppMemError_c& e) {
    ExpectMemoryError(e, "coloredit");
  }
  EXPECT_EQ(c->Entry(5).red, before.red);
  // A failed smooth leaves the control unmodified, so no partial result was written.
  EXPECT_EQ(c->IsModified(), 0);
  EXPECT_GT(SmoothHeld(*c), 0);
}

TEST_F(ColourAllocTest, EditorsWithoutMemoryRaiseTheMemoryError) {
  struct Row {
    const char* source;
    std::size_t size;
    void (*make)(VWindow*, const std::string&);
    bool (*made)();
  };
  const Row rows[] = {
      {"coloredit", sizeof(MultiColorEditor_c), &CreateColorEditor,
       [] { return GetColorEditor() != nullptr; }},
      {"rescolor", sizeof(ResColorEditor_c), &CreateReservedColorEditor,
       [] { return GetReservedColorEditor() != nullptr; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    // Each row refuses a block the size of that editor's own object.
    twtestalloc::FailNextOfSize(row.size);
    try {
      row.make(view_, RIRI3Z_VRF);
      FAIL() << "no error";
    } catch (const AppMemError_c& e) {
      ExpectMemoryError(e, row.source);
    }
    // The failed call leaves no editor behind, and the retry with no refusal armed makes one.
    EXPECT_FALSE(row.made());
    row.make(view_, RIRI3Z_VRF);
    EXPECT_TRUE(row.made());
  }
}

TEST_F(ColourAllocTest, EditorsWithoutAPaletteViewWorkOn) {
  // Only the palette view is refused; the editor object itself is still made.
  twtestalloc::FailNextOfSize(sizeof(PaletteView_c));
  std::string log = Logged([this] { CreateColorEditor(view_, RIRI3Z_VRF); });
  MultiColorEditor_c* e = GetColorEditor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->View(), nullptr);
  EXPECT_NE(log.find("Unable to create VView for Coloreditor"), std::string::npos) << log;
  // The editor still found every control it looks up, so only the view is missing.
  EXPECT_EQ(log.find("Unable to find"), std::string::npos) << log; // every control was found
  ColorControl_c* c = Control(20, 39);
  e->ShowForControl(c);
  // Point (5, 5) falls in the first swatch, which stands for the control's first palette index,
  // 20.
  e->SelectColorAt(5, 5);
  EXPECT_EQ(e->SelectedIndex(), 20);
  // Holding with no source widget still marks the selected colour, entry 0 of the control.
  e->OnHold(nullptr);
  EXPECT_EQ(c->Entry(0).held, 1);

  twtestalloc::FailNextOfSize(sizeof(PaletteView_c));
  log = Logged([this] { CreateReservedColorEditor(view_, RIRI3Z_VRF); });
  ResColorEditor_c* r = GetReservedColorEditor();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->View(), nullptr);
  EXPECT_NE(log.find("Unable to create VView for Reserved Color Editor"), std::string::npos) << log;
  r->Show();
  r->SelectColorAt(10, 28 * 3 + 5);
  EXPECT_EQ(r->SelectedIndex(), 5);
  // Apply works without a view and sends exactly one MSG_PALETTE record.
  EXPECT_EQ(r->Apply(), 1);
  EXPECT_EQ(Types(Sent()), std::vector<int32_t>{MSG_PALETTE});
}

} // namespace

// Colour controls against the link captured in the test process: the
// life of a control from BACK_COLOR_BLOCK, the spreading of colour tables,
// BACK_PALETTE, Smooth and Swap, and the records sent, judged by Python.
#include "riri3z/options/colorcontrol.h"
#include "riri3z/options/coloreditorlayout.h"
#include "riri3z/options/scaletable.h"
#include "tests/riri3z/options/colourtestutil.h"
#include "tests/riri3z/panels/linkcapture.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Owner that records each callback as "name id", in the order the controls make them.
struct OwnerCalls : ColorControlOwner_c {
  void Refresh(ColorControl_c* c) override { calls.push_back("refresh " + std::to_string(c->ControlId())); }
  void TakeUp(ColorControl_c* c) override { calls.push_back("takeup " + std::to_string(c->ControlId())); }
  void ForgetControl(ColorControl_c* c) override {
    calls.push_back("forget " + std::to_string(c->ControlId()));
  }
  void PaletteChanged(ColorControl_c* c) override {
    calls.push_back("palette " + std::to_string(c->ControlId()));
  }
  std::vector<std::string> calls;
};

class ColorControlTest : public LinkCapture {
protected:
  void SetUp() override {
    LinkCapture::SetUp();
    colourtest::FillPalette();
    // With owner_ set, every control notification lands in owner_.calls.
    SetColorControlOwner(&owner_);
  }
  void TearDown() override {
    DeleteColorControls();
    SetColorControlOwner(nullptr);
    LinkCapture::TearDown();
  }
  // A control of block 7 made through the link, with the given range.
  ColorControl_c* Made(int first, int last) {
    ColorControlMessage(Back(BACK_COLOR_BLOCK, {0, 7, 0, -1, -1}));
    ColorControl_c* c = FindColorControl(1);
    EXPECT_NE(c, nullptr);
    // A negative first skips the range message, so the control stays without a range.
    if (c && first >= 0) ColorControlMessage(Back(BACK_COLOR_BLOCK, {3, 7, 1, first, last}));
    Sent();
    // Clearing here leaves only the calls caused by the test's own steps.
    owner_.calls.clear();
    return c;
  }
  // Two lowercase hex digits per byte, high nibble first, to match Python's bytes.hex().
  static std::string Hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      s += d[p[i] >> 4];
      s += d[p[i] & 15];
    }
    return s;
  }
  static std::string Hex(const MessageRecord& r) {
    // A record is 4 header bytes plus the payload size of its type in the ToVuvuDOD direction.
    return Hex(r.Data(), 4 + static_cast<size_t>(PayloadSize(LinkDir::ToVuvuDOD, r.Type())));
  }
  OwnerCalls owner_;
  TempDir dir_;
};

TEST_F(ColorControlTest, BlockMessagesMakeRangeAndDeleteControls) {
  // Blocks 7 and 8 get control ids 1 and 2, and each make sends one binding record.
  ColorControlMessage(Back(BACK_COLOR_BLOCK, {0, 7, 0, -1, -1}));
  ColorControlMessage(Back(BACK_COLOR_BLOCK, {0, 8, 0, -1, -1}));
  std::vector<MessageRecord> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  // The binding records, laid out by Python from the record table.
  std::string want = colourtest::Python(dir_, "print(''.join(struct.pack('<6i', 7, 0, b, c, -1, -1).hex() "
                                              "for b, c in ((7, 1), (8, 2))))");
  // Python's print adds the trailing newline.
  EXPECT_EQ(Hex(sent[0]) + Hex(sent[1]) + "\n", want);

  ColorControl_c* c = FindColorControl(1);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->HasRange());
  EXPECT_EQ(c->First(), -1);
  ColorControlMessage(Back(BACK_COLOR_BLOCK, {3, 7, 1, 15, 24}));
  // The range 15..24 holds 10 colours; FillPalette gives index i red i and green 2i mod 256, so
  // entry 0 has red 15 and entry 9 (index 24) has green 48.
  EXPECT_EQ(c->GetNumColors(), 10);
  EXPECT_EQ(c->GetRed(0), 15);
  EXPECT_EQ(c->GetGreen(9), 48);
  // Contains takes palette indices and includes last, so 24 is in and 25 is out.
  EXPECT_TRUE(c->Contains(24));
  EXPECT_FALSE(c->Contains(25));

  // The scale colours get control -2 and no binding record.
  ColorControlMessage(Back(BACK_COLOR_BLOCK, {0, 3, -2, -1, -1}));
  // Making the scale colours sends nothing, as the empty Sent below shows.
  EXPECT_NE(GetScaleColorControl(), nullptr);
  EXPECT_EQ(FindColorControl(-2), GetScaleColorControl());
  EXPECT_TRUE(Sent().empty());

  // Unknown ids change nothing.
  ColorControlMessage(Back(BACK_COLOR_BLOCK, {3, 7, 55, 15, 24}));
  ColorControlMessage(Back(BACK_COLOR_BLOCK, {1, 7, 55, -1, -1}));
  EXPECT_EQ(FindColorControl(1), c);

  ColorControlMessage(Back(BACK_COLOR_BLOCK, {1, 7, 1, -1, -1}));
  EXPECT_EQ(FindColorControl(1), nullptr);
  // Deleting a control tells the owner takeup and then forget.
  EXPECT_EQ(owner_.calls, (std::vector<std::string>{"takeup 1", "forget 1"}));
  ColorControlMessage(Back(BACK_COLOR_BLOCK, {1, 3, -2, -1, -1}));
  EXPECT_EQ(GetScaleColorControl(), nullptr);
  EXPECT_TRUE(Sent().empty());
}

// A range from the link must lie inside the palette; anything else is
// ignored with a line in the message window.
TEST_F(ColorControlTest, RangeOutsideThePaletteIsIgnored) {
  ColorControl_c* c = Made(15, 24);
  ASSERT_NE(c, nullptr);
  // Each range is rejected: past the last index 190, a negative first, a first above last, 191
  // just past the end, and all negative.
  const struct { int first, last; } bad[] = {{180, 200}, {-1, 5}, {10, 5}, {0, 191}, {-5, -1}};
  for (const auto& b : bad) {
    SCOPED_TRACE(std::to_string(b.first) + ".." + std::to_string(b.last));
    twstubs::ClearMessages();
    ColorControlMessage(Back(BACK_COLOR_BLOCK, {3, 7, 1, b.first, b.last}));
    EXPECT_EQ(c->First(), 15);
    EXPECT_EQ(c->GetNumColors(), 10);
    ASSERT_EQ(twstubs::Messages().size(), 1u);
    // The one line goes to the message window, not a popup.
    EXPECT_FALSE(twstubs::Messages()[0].popup);
  }
  // 0..190 is the whole palette, 191 colours, and is accepted.
  ColorControlMessage(Back(BACK_COLOR_BLOCK, {3, 7, 1, 0, 190}));
  EXPECT_EQ(c->GetNumColors(), 191);
  // Only the accepted range reached the owner; the rejected ones made no owner call.
  EXPECT_TRUE(owner_.calls.size() == 1 && owner_.calls[0] == "takeup 1");
}

// Hand tables: fewer entries than colours spread out and interpolate; more
// entries fall together and the last wins.
TEST_F(ColorControlTest, ApplyColorEntriesSpreadsAndInterpolates) {
  const struct {
    int n;
    std::vector<ColorEntry> table;
    std::vector<std::vector<int>> want;
  } cases[] = {
      {5,
       {{0, 0, 0, 0, 0}, {90, 30, 255, 0, 0}, {255, 255, 255, 0, 0}},
       {{0, 0, 0}, {30, 10, 85}, {60, 20, 170}, {90, 30, 255}, {255, 255, 255}}},
      {3,
       {{1, 1, 1, 0, 0}, {2, 2, 2, 0, 0}, {3, 3, 3, 0, 0}, {4, 4, 4, 0, 0}, {5, 5, 5, 0, 0}},
       {{1, 1, 1}, {3, 3, 3}, {5, 5, 5}}},
      {4, {{200, 100, 0, 0, 0}}, {{200, 100, 0}, {1, 2, 254}, {2, 4, 253}, {3, 6, 252}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE("N " + std::to_string(k.n) + " n " + std::to_string(k.table.size()));
    ColorControl_c c(1, 50);
    c.SetRange(0, k.n - 1);
    ApplyColorEntries(c, k.table.data(), static_cast<int>(k.table.size()));
    for (int i = 0; i < k.n; ++i)
      EXPECT_EQ((std::vector<int>{c.GetRed(i), c.GetGreen(i), c.GetBlue(i)}), k.want[i]) << "entry " << i;
    // Applying a table never marks the control modified.
    EXPECT_EQ(c.IsModified(), 0);
  }
}

// Held marks land at ceil(N x position) - 1, kept inside the block.
TEST_F(ColorControlTest, HeldPositionsLandInsideTheBlock) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float position;
    int index;
  } cases[] = {{0.0f, 0},  {0.35f, 3}, {0.25f, 2}, {1.0f, 9}, {1.7f, 9},
               {1e30f, 9}, {-5.0f, 0}, {nan, 0},   {inf, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.position);
    EXPECT_EQ(HeldPlace(10, k.position), k.index);
    ColorControl_c c(1, 50);
    c.SetRange(100, 109);
    ColorEntry e{9, 9, 9, 1, k.position};
    ApplyColorEntries(c, &e, 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(c.Entry(i).held, i == k.index ? 1 : 0) << i;
    // The stored position is finite even when the given position was NaN or infinity.
    EXPECT_TRUE(std::isfinite(c.Entry(k.index).position));
  }
}

TEST_F(ColorControlTest, NewRangeKeepsHeldPlacesOrUnsentEdits) {
  ColorControl_c* c = Made(20, 29);
  c->Hold(4);
  // The place stored for a held colour is 0.5 for place 4 and 0.0 for place 0 in a 10-colour
  // block.
  EXPECT_FLOAT_EQ(c->Entry(4).position, 0.5f);
  c->Hold(0);
  EXPECT_FLOAT_EQ(c->Entry(0).position, 0.0f);
  ColorControlMessage(Back(BACK_COLOR_BLOCK, {3, 7, 1, 40, 59}));
  ASSERT_EQ(c->GetNumColors(), 20);
  // Under the new 20-colour range, position 0.5 lands at ceil(20 x 0.5) - 1 = 9, and position 0
  // stays at place 0.
  EXPECT_EQ(c->Entry(9).held, 1);
  EXPECT_EQ(c->Entry(0).held, 1);
  // Colours that are not held are reloaded from the palette, so red follows the new indices
  // 40..59.
  EXPECT_EQ(c->GetRed(0), 40);
  EXPECT_EQ(c->GetRed(19), 59);
  EXPECT_EQ(owner_.calls, std::vector<std::string>{"takeup 1"});

  // With unsent edits the user's colours follow the block instead.
  ColorControl_c m(7, 60);
  m.SetRange(0, 4);
  for (int i = 0; i < 5; ++i) m.SetColor(i, 50 * i, 0, 200);
  m.SetModified(1);
  owner_.calls.clear();
  m.SetRange(150, 159);
  EXPECT_EQ(m.IsModified(), 1);
  // The five edited reds 0, 50, 100, 150 and 200 spread over ten places, so place 3 gets 50, place
  // 4 gets 75 and place 9 gets 200; blue stays 200.
  EXPECT_EQ(m.GetRed(0), 0);
  EXPECT_EQ(m.GetRed(3), 50);
  EXPECT_EQ(m.GetRed(4), 75);
  EXPECT_EQ(m.GetRed(9), 200);
  EXPECT_EQ(m.GetBlue(6), 200);
  // A modified control tells the owner with refresh, not takeup.
  EXPECT_EQ(owner_.calls, std::vector<std::string>{"refresh 60"});
}

TEST_F(ColorControlTest, PaletteMessageUpdatesCopyAndUnmodifiedControls) {
  ColorControl_c* c = Made(15, 24);
  PaletteRecord table[kPaletteEntries] = {};
  for (int i = 0; i < kPaletteEntries; ++i) table[i] = {0, 7, 8, 9};
  std::string bytes = EncodePaletteTable(table);
  ColorControlMessage(Back(BACK_COLOR_BLOCK, {0, 8, 0, -1, -1}));
  ColorControl_c* other = FindColorControl(2);
  ASSERT_NE(other, nullptr);
  ColorControlMessage(Back(BACK_COLOR_BLOCK, {3, 8, 2, 30, 31}));
  owner_.calls.clear();
  // The message covers indices 15..24 for control 1; entries outside that range in the copy are
  // untouched.
  PaletteMessage(Back(BACK_PALETTE, {LinkBytes{bytes.data(), bytes.size()}, 15, 24, 1}));
  const PaletteEntry_c* p = PaletteBuffer();
  EXPECT_EQ(p[14].red, 14);
  EXPECT_EQ(p[15].red, 7);
  EXPECT_EQ(p[24].blue, 9);
  EXPECT_EQ(p[25].red, 25);
  // Entry 3 of control 1 is palette index 18, so it takes the new red 7.
  EXPECT_EQ(c->GetRed(3), 7);
  EXPECT_EQ(owner_.calls, std::vector<std::string>{"palette 1"});

  // A modified control keeps its colours; the copy still changes.
  c->SetColor(0, 1, 2, 3);
  c->SetModified(1);
  for (int i = 0; i < kPaletteEntries; ++i) table[i] = {0, 70, 80, 90};
  bytes = EncodePaletteTable(table);
  PaletteMessage(Back(BACK_PALETTE, {LinkBytes{bytes.data(), bytes.size()}, 15, 24, 1}));
  EXPECT_EQ(c->GetRed(0), 1);
  EXPECT_EQ(p[15].red, 70);
  // An unknown control id changes only the copy.
  PaletteMessage(Back(BACK_PALETTE, {LinkBytes{bytes.data(), bytes.size()}, 30, 31, 99}));
  EXPECT_EQ(p[30].red, 70);
  EXPECT_EQ(other->GetRed(0), 30);
  EXPECT_EQ(owner_.calls, std::vector<std::string>{"palette 1"});
}

TEST_F(ColorControlTest, ApplyRecordAndResetAgainstPython) {
  ColorControl_c* c = Made(15, 24);
  c->SetColor(0, 255, 0, 255);
  c->SetColor(9, 1, 2, 3);
  // The edits reach the palette copy before SendPalette, so the sent record carries them at
  // indices 15 and 24.
  c->CopyEntriesToPalette();
  c->SendPalette();
  c->SetModified(1);
  c->ResetToDefault();
  EXPECT_EQ(c->IsModified(), 0);
  std::vector<MessageRecord> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  // The expected records are the full palette of 191 entries with the two edits, followed by the
  // record sent by ResetToDefault.
  std::string want = colourtest::Python(dir_, R"(
pal = [(0, i, (2 * i) % 256, 255 - i) for i in range(191)]
pal[15] = (0, 255, 0, 255)
pal[24] = (0, 1, 2, 3)
rec = struct.pack('<ii', 22, 1) + b''.join(struct.pack('<ihhh', *e) for e in pal) + struct.pack('<iii', 15, 24, 7)
rec2 = struct.pack('<6i', 7, 2, 7, 1, -1, -1)
print(rec.hex() + rec2.hex())
)");
  EXPECT_EQ(Hex(sent[0]) + Hex(sent[1]) + "\n", want);
}

TEST_F(ColorControlTest, SmoothFillsBetweenHeldColours) {
  ColorControl_c c(7, 60);
  c.SetRange(0, 9);
  for (int i = 0; i < 10; ++i) c.SetColor(i, 0, 0, 0);
  // With no held colour, smoothing has nothing to work from and returns -1.
  EXPECT_EQ(SmoothHeld(c), -1);
  c.SetColor(9, 90, 180, 255);
  c.Hold(9);
  EXPECT_EQ(SmoothHeld(c), 0); // one held colour: nothing to do
  EXPECT_EQ(c.IsModified(), 0);
  c.Hold(8);
  EXPECT_EQ(SmoothHeld(c), 0); // neighbours: nothing between them
  EXPECT_EQ(c.IsModified(), 0);
  c.Release(8);
  c.Hold(0);
  // The result counts the places that were filled, the 8 between the held places 0 and 9.
  EXPECT_EQ(SmoothHeld(c), 8);
  EXPECT_EQ(c.IsModified(), 1);
  // Each channel moves linearly and is rounded down; for example, blue at place 1 is 255 x 1 / 9 =
  // 28.3, which gives 28.
  const int want[10][3] = {{0, 0, 0},      {10, 20, 28},   {20, 40, 56},   {30, 60, 85},   {40, 80, 113},
                           {50, 100, 141}, {60, 120, 170}, {70, 140, 198}, {80, 160, 226}, {90, 180, 255}};
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ((std::vector<int>{c.GetRed(i), c.GetGreen(i), c.GetBlue(i)}),
              (std::vector<int>{want[i][0], want[i][1], want[i][2]}))
        << i;
}

// Swap's groups by block size: the colour at each place after a Swap, with
// colour i (as red) put at place i before it.
TEST_F(ColorControlTest, SwapGroupsFollowTheBlockSize) {
  // The expected results show groups of 2 from 37 to 72 colours, 3 at 73, 4 at 110 and 5 from 145
  // to 191, with no swap at 36; each whole group is reversed, and the places left over at the end
  // stay where they are.
  const struct {
    int n;
    bool swaps;
    std::vector<std::pair<int, int>> placeHolds; // place, colour found there
  } cases[] = {
      {36, false, {{0, 0}, {1, 1}, {35, 35}}},
      {37, true, {{0, 1}, {1, 0}, {34, 35}, {35, 34}, {36, 36}}},
      {72, true, {{0, 1}, {70, 71}, {71, 70}}},
      {73, true, {{0, 2}, {1, 1}, {2, 0}, {69, 71}, {72, 72}}},
      {110, true, {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {107, 104}, {108, 108}, {109, 109}}},
      {145, true, {{0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}, {144, 140}}},
      {175, true, {{0, 4}, {2, 2}, {170, 174}, {174, 170}}},
      {191, true, {{0, 4}, {185, 189}, {189, 185}, {190, 190}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.n);
    ColorControl_c c(7, 60);
    c.SetRange(0, k.n - 1);
    for (int i = 0; i < k.n; ++i) c.SetColor(i, i, 0, 255 - i);
    EXPECT_EQ(SwapColors(c), k.swaps);
    EXPECT_EQ(c.IsModified(), k.swaps ? 1 : 0);
    for (const auto& ph : k.placeHolds) {
      EXPECT_EQ(c.GetRed(ph.first), ph.second) << "place " << ph.first;
      // Blue is checked as well as red, so the whole colour moves, not only one channel.
      EXPECT_EQ(c.GetBlue(ph.first), 255 - ph.second) << "place " << ph.first;
    }
  }
}

// A control without a range has nothing to spread over, smooth or swap.
TEST_F(ColorControlTest, ControlWithoutRangeOffersNothing) {
  ColorControl_c* c = Made(-1, -1);
  ASSERT_NE(c, nullptr);
  ColorEntry e{1, 2, 3, 1, 0.5f};
  ApplyColorEntries(*c, &e, 1);
  c->Hold(0);
  c->SetColor(0, 1, 2, 3);
  EXPECT_EQ(SmoothHeld(*c), -1);
  EXPECT_FALSE(SwapColors(*c));
  c->SendPalette();
  EXPECT_EQ(c->GetNumColors(), 0);
  EXPECT_EQ(c->HeldCount(), 0);
  // With no range, nothing is held or stored and SendPalette sends no record.
  EXPECT_TRUE(Sent().empty());
}

// Where swatches lie, which one a click hits, and the label colour rule.
TEST(ColourEditorLayout, SwatchesHitsAndLabels) {
  const struct {
    int i, x, y;
  } places[] = {{0, 1, 0}, {11, 1, 308}, {12, 31, 0}, {13, 31, 28}, {174, 421, 168}, {179, 421, 308}};
  for (const auto& p : places) {
    VRegion r = SwatchRect(p.i);
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}), (std::vector<int>{p.x, p.y, 30, 28})) << p.i;
    // The bottom-right pixel of each swatch still hits that swatch.
    EXPECT_EQ(SwatchAt(180, r.x + 29, r.y + 27, SwatchRect), p.i);
    VRegion k = ReservedSwatchRect(p.i % 13);
    // Reserved swatches lie in one column at x 5, one row of 28 each.
    EXPECT_EQ((std::vector<int>{k.x, k.y}), (std::vector<int>{5, 28 * (p.i % 13)}));
  }
  EXPECT_EQ(SwatchAt(175, 0, 5, SwatchRect), -1);     // the column's left gap
  // With 175 swatches, row 7 of column 14 would be index 175, so nothing is hit there.
  EXPECT_EQ(SwatchAt(175, 421, 200, SwatchRect), -1); // past the last swatch
  EXPECT_EQ(SwatchAt(13, 5, 28 * 13, ReservedSwatchRect), -1);
  const struct {
    int r, g;
    bool black;
  } labels[] = {{128, 0, true}, {0, 128, true}, {127, 127, false}, {0, 0, false}, {255, 255, true}};
  for (const auto& l : labels)
    EXPECT_EQ(LabelColor(l.r, l.g), l.black ? VColor(0, 0, 0) : VColor(255, 255, 255));
}

} // namespace

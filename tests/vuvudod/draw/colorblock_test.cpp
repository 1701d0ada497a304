/*
 * Tests the colour block allocator: blocks register with the ColormapManager singleton, which
 * shares palette indices 15 to 189 among them, while a RecordingLink records the block and palette
 * messages they send. Each test starts with the recording driver installed, a destroyed manager
 * and the default palette read into the palette buffer; teardown unhooks the link and destroys the
 * manager again. Ramp blocks keep the entry before their range as a guard repeating their first
 * colour.
 */
#include "vuvudod/draw/colorblock.h"

#include <gtest/gtest.h>

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/draw/recorddriver.h"

namespace {

struct Message {
  std::string kind;
  int sub, id, control, a, b;
};

class RecordingLink : public ColorBlockLink_c {
public:
  std::vector<Message> messages;
  void ColorBlockMessage(int sub, int id, int control, int a, int b) override {
    messages.push_back({"block", sub, id, control, a, b});
  }
  // The palette pointer is dropped; the range and control are kept, with sub 1 and id -1 filling
  // the shared record.
  void PaletteMessage(const PaletteEntry_c*, int first, int last, int control) override {
    messages.push_back({"palette", 1, -1, control, first, last});
  }
};

class ColorBlockTest : public ::testing::Test {
protected:
  RecordingLink link;
  void SetUp() override {
    rec::Install();
    ColorBlockSetLink(&link);
    ColormapManager::DestroyForTest();
    PaletteDefault();
    PaletteRead(PaletteBuffer());
  }
  void TearDown() override {
    ColorBlockSetLink(nullptr);
    ColormapManager::DestroyForTest();
  }
  static int Red(int i) { return PaletteBuffer()[i].red; }
};

TEST_F(ColorBlockTest, OneRampBlockTakesTheWholeRangeWithItsGuard) {
  // Alone, the block gets all 175 entries from 15 to 189; as a ramp it gives up 15 as its guard,
  // leaving 16 to 189.
  RampColorBlock b(100, 20);
  b.Register();
  EXPECT_EQ(b.GetFirstIndex(), 16);
  EXPECT_EQ(b.GetLastIndex(), 189);
  // Entry 15 repeats the colour of 16; the ramp ends at the base colour.
  EXPECT_EQ(PaletteBuffer()[15].red, PaletteBuffer()[16].red);
  EXPECT_EQ(Red(189), 204);
  EXPECT_LT(Red(16), Red(189));
  EXPECT_GE(Red(16), 68);
}

TEST_F(ColorBlockTest, TooFewFreeIndicesFailsWithTheRequiredCount) {
  // a takes 100 of the 175 entries, leaving 75, fewer than b's minimum of 80.
  ColorBlock a(100, 100), b(100, 80);
  a.Register();
  try {
    b.Register();
    FAIL() << "no error";
  } catch (ColorAllocError_c& e) {
    EXPECT_EQ(e.GetCode(), 9);
    EXPECT_STREQ(static_cast<const char*>(e.GetMessage()), "Unable to allocate 80 required colors.");
  }
  EXPECT_EQ(ColormapManager::Get()->Blocks().size(), 1u);
  EXPECT_EQ(ColormapManager::Get()->Reserved(), 100);
}

TEST_F(ColorBlockTest, DistributionGivesMinimaEvenSharesAndTheRest) {
  struct Row {
    int preferred, minimum;
    int first, last;
  };
  // 175 entries: 100 >= 58 gets its minimum; 10 <= 37 gets the share of
  // 37; the last takes the rest (38).
  const Row rows[] = {{150, 100, 15, 114}, {10, 5, 115, 151}, {60, 5, 152, 189}};
  // By integer division 175 / 3 = 58, and after the first minimum 75 / 2 = 37, leaving 75 - 37 =
  // 38 for the last.
  std::vector<std::unique_ptr<ColorBlock>> blocks;
  for (const Row& r : rows) {
    blocks.push_back(std::make_unique<ColorBlock>(r.preferred, r.minimum));
    blocks.back()->Register();
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(blocks[i]->GetFirstIndex(), rows[i].first);
    EXPECT_EQ(blocks[i]->GetLastIndex(), rows[i].last);
  }
}

TEST_F(ColorBlockTest, DeletingTheOnlyBlockStartsOverAt15) {
  {
    ColorBlock a(10, 10);
    a.Register();
  }
  // Leaving its scope destroyed and unregistered the block, so a plain block, which has no guard,
  // starts again at 15.
  EXPECT_TRUE(ColormapManager::Get()->Blocks().empty());
  EXPECT_EQ(ColormapManager::Get()->Reserved(), 0);
  ColorBlock b(10, 10);
  b.Register();
  EXPECT_EQ(b.GetFirstIndex(), 15);
}

TEST_F(ColorBlockTest, SetColorWritesTheGuardAndChecksTheRange) {
  RampColorBlock b(100, 20);
  b.Register();
  link.messages.clear();
  b.SetColor(16, 1, 2, 3);
  EXPECT_EQ(Red(15), 1);
  EXPECT_EQ(Red(16), 1);
  ASSERT_FALSE(link.messages.empty());
  const Message& m = link.messages.back();
  EXPECT_EQ(m.kind, "palette");
  EXPECT_EQ(m.a, 15);
  EXPECT_EQ(m.b, 189);
  int before = Red(190);
  // 15 is the guard, 190 lies past the range and -1 below everything: each must throw without
  // writing.
  for (int bad : {15, 190, -1}) {
    SCOPED_TRACE(bad);
    try {
      b.SetColor(bad, 9, 9, 9);
      FAIL();
    } catch (ColormapIndexError_c& e) {
      EXPECT_STREQ(static_cast<const char*>(e.GetMessage()), "Index out of range in colormap manager.");
    }
  }
  EXPECT_EQ(Red(190), before);
}

// A ramp block whose captured colours are spread again after its range
// changed.
TEST_F(ColorBlockTest, InterpolateThreeOverTenAndAfterShrinking) {
  RampColorBlock a(1, 1);
  a.Register(); // 16..189 with guard 15
  // Capture three colours: make the control list 3 long by a 3-entry range.
  a.SetRange(18, 16);
  a.SetColor(16, 10, 0, 0);
  a.SetColor(17, 20, 0, 0);
  a.SetColor(18, 30, 0, 0);
  a.Capture();
  ASSERT_EQ(a.GetControlCount(), 3);
  a.SetRange(25, 16); // 10 entries: anchors 0, 5, 9
  EXPECT_EQ(Red(16), 10);
  EXPECT_EQ(Red(21), 20);
  EXPECT_EQ(Red(25), 30);
  // 18 lies 2 places after the anchor at 16 in a 5-place gap: 10 + 2 * 10 / 5 = 14; 23 lies 2
  // after 21 in a 4-place gap: 20 + 2 * 10 / 4 = 25.
  EXPECT_EQ(Red(18), 10 + 2 * (20 - 10) / 5);
  EXPECT_EQ(Red(23), 20 + 2 * (30 - 20) / 4);
  // Captured with 10, shrunk to 3: colours whose place falls before the
  // block are skipped, nothing is written outside it.
  a.Capture();
  ASSERT_EQ(a.GetControlCount(), 10);
  int guardBefore = Red(14);
  // Three entries 38 to 40 with guard 37; index 14 lies outside every range and must stay.
  a.SetRange(40, 38);
  EXPECT_EQ(Red(14), guardBefore);
  EXPECT_EQ(Red(37), Red(38)); // the guard repeats the first colour
}

TEST_F(ColorBlockTest, ResetRefillsDefaults) {
  RampColorBlock a(100, 20);
  a.Register();
  int red16 = Red(16);
  a.SetColor(16, 1, 1, 1);
  a.Capture();
  EXPECT_EQ(a.GetFlag(), 1);
  a.Reset();
  EXPECT_EQ(a.GetFlag(), 0);
  EXPECT_EQ(Red(16), red16);
}

TEST_F(ColorBlockTest, MessagesCarryTheirSubTypesAndRanges) {
  link.messages.clear();
  {
    ColorBlock b(10, 10, 42);
    b.Register();
    b.SetControl(43);
  }
  ASSERT_GE(link.messages.size(), 4u);
  const Message& created = link.messages.front();
  EXPECT_EQ(created.sub, 0);
  EXPECT_EQ(created.control, 42);
  EXPECT_EQ(created.a, -1);
  bool range = false;
  for (const Message& m : link.messages) {
    if (m.kind == "block" && m.sub == 3 && m.control == 43) {
      range = true;
      EXPECT_EQ(m.a, 15);
      EXPECT_EQ(m.b, 189);
    }
  }
  EXPECT_TRUE(range);
  // The last message comes from the block leaving its scope and carries the later control.
  EXPECT_EQ(link.messages.back().sub, 1);
  EXPECT_EQ(link.messages.back().control, 43);
  // Every change asks for a redraw.
  EXPECT_FALSE(rec::Only("GenEvent").empty());
}

TEST_F(ColorBlockTest, FindAndPendingPalette) {
  ColorBlock b(10, 10);
  EXPECT_EQ(FindColorBlock(b.GetId()), nullptr); // not registered
  b.Register();
  EXPECT_EQ(FindColorBlock(b.GetId()), &b);
  EXPECT_EQ(FindColorBlock(-1), nullptr);
  std::int32_t c[1] = {5};
  // One-element arrays set the single index 15, marking the palette pending until applied.
  b.SetColors(15, 15, c, c, c);
  EXPECT_EQ(PalettePending(), 1);
  ApplyPendingPalette();
  EXPECT_EQ(PalettePending(), 0);
}

} // namespace

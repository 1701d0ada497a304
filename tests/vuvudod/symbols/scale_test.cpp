#include "vuvudod/symbols/scale.h"

#include "imaging/palette.h"
#include "link/msgcatalog.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "vuvudod/core/dispatch.h"
#include "vuvudod/core/scene.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A row of MSG_SET_SCALE's table: {row, value, set}.
struct RowSet {
  int row;
  float value;
  int32_t set;
};
// The records laid out byte by byte as riri3Z's side writes them. The name
// is not cut to 63 characters here, so a test can leave it unterminated.
MessageRecord SetScaleRecord(const std::string& name, const std::vector<RowSet>& rows) {
  std::vector<uint8_t> p(464, 0);
  std::memcpy(p.data(), name.data(), std::min<std::size_t>(name.size(), 64));
  for (const RowSet& r : rows) {
    uint32_t bits;
    std::memcpy(&bits, &r.value, 4);
    for (int b = 0; b < 4; ++b) {
      p[64 + 8 * r.row + b] = static_cast<uint8_t>(bits >> (8 * b));
      p[68 + 8 * r.row + b] = static_cast<uint8_t>(static_cast<uint32_t>(r.set) >> (8 * b));
    }
  }
  MessageRecord record;
  record.SetType(MSG_SET_SCALE);
  record.PutBytes(0, p.data(), p.size());
  return record;
}

MessageRecord GetScaleRecord(const std::string& name) {
  MessageRecord record;
  record.SetType(MSG_GET_SCALE);
  record.PutBytes(0, name.data(), std::min<std::size_t>(name.size(), 64));
  return record;
}

class ScaleTest : public ::testing::Test {
protected:
  void SetUp() override {
    recqgl::Install();
    ColormapManager::DestroyForTest();
    ResetScalesForTest();
    for (int i = 0; i < kPaletteSize; ++i) PaletteBuffer()[i] = PaletteEntry_c();
    twstubs::ClearMessages();
  }
  void TearDown() override {
    filler.reset();
    ResetScalesForTest();
    ColormapManager::DestroyForTest();
  }
  // Leaves the scale colour block exactly 50 indices.
  ScaleColorBlock& FiftyIndexBlock() {
    filler.reset(new ColorBlock(124, 124));
    filler->Register();
    EnsureScaleColorBlock();
    ScaleColorBlock* block = ScaleColorBlockIfAny();
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(block->GetNumColors(), 50);
    return *block;
  }
  std::unique_ptr<ColorBlock> filler;
};

TEST_F(ScaleTest, EveryRowMapsToItsFractionItsIndexAndBack) {
  ScaleColorBlock& block = FiftyIndexBlock();
  const int first = block.GetFirstIndex();
  for (int r = 0; r < kScaleRows; ++r) {
    SCOPED_TRACE(r);
    const float f = ScaleRowToFraction(r);
    EXPECT_EQ(ScaleFractionToRow(f), r);
    EXPECT_EQ(block.FractionToColor(f), first + r);
    EXPECT_EQ(block.FractionToColor(block.ColorToFraction(first + r)), first + r);
  }
  EXPECT_FLOAT_EQ(ScaleRowToFraction(1), 0.04f);
  EXPECT_EQ(ScaleRowToFraction(49), 1.0f);
  // Fractions just above 0 and beyond 1 stay inside the block.
  EXPECT_EQ(block.FractionToColor(1e-9), first);
  EXPECT_EQ(block.FractionToColor(1.5), block.GetLastIndex());
  EXPECT_EQ(block.FractionToColor(std::nan("")), first);
}

TEST_F(ScaleTest, RainbowOfFiftyHasItsQuartersAndSteps) {
  ScaleColorBlock& block = FiftyIndexBlock();
  const int F = block.GetFirstIndex();
  // {first entry, count, start rgb, step rgb}
  struct Quarter {
    int from, count, r0, g0, b0, dr, dg, db;
  } quarters[] = {
      {0, 12, 25, 25, 255, 0, 19, 0},
      {12, 12, 25, 255, 255, 0, 0, -19},
      {24, 13, 25, 255, 25, 17, 0, 0},
      {37, 13, 255, 255, 25, 0, -17, 0},
  };
  for (const Quarter& q : quarters) {
    for (int k = 0; k < q.count; ++k) {
      SCOPED_TRACE(q.from + k);
      const PaletteEntry_c& e = PaletteBuffer()[F + q.from + k];
      EXPECT_EQ(e.red, q.r0 + k * q.dr);
      EXPECT_EQ(e.green, q.g0 + k * q.dg);
      EXPECT_EQ(e.blue, q.b0 + k * q.db);
    }
  }
  // The spare index below keeps the first colour.
  EXPECT_EQ(PaletteBuffer()[F - 1].blue, 255);
  EXPECT_EQ(PaletteBuffer()[F - 1].green, 25);
  const int32_t* steps = ScaleColorSteps();
  EXPECT_EQ(steps[0], F);
  EXPECT_EQ(steps[1], F + 49 * 20 / 179);
  EXPECT_EQ(steps[12], F + 49 * 171 / 179);
  EXPECT_EQ(steps[13], F + 49);
  EXPECT_EQ(Scale::CurrentColorTop, F + 49);
  EXPECT_EQ(Scale::CurrentColorBottom, F);
}

TEST_F(ScaleTest, GenerationMovesOnEveryFill) {
  EXPECT_EQ(ScaleColorBlockIfAny(), nullptr);
  ASSERT_NE(ScaleColorTop(), 0); // makes the block
  const int count = ScaleColorBlockIfAny()->GetNumColors();
  EXPECT_EQ(ScaleColorBottom(), ScaleColorBlockIfAny()->GetFirstIndex());
  int32_t g = ScaleGeneration();
  EXPECT_GE(g, 1);
  ScaleColorBlockIfAny()->Reset();
  EXPECT_EQ(ScaleGeneration(), g + 1);
  ColorBlock other(60, 60);
  other.Register(); // shares the range out again
  EXPECT_GT(ScaleGeneration(), g + 1);
  EXPECT_LT(ScaleColorBlockIfAny()->GetNumColors(), count);
}

// What the colour blocks tell riri3Z, each palette message with the colours
// it carries.
class PaletteLink : public ColorBlockLink_c {
public:
  struct Palette {
    int first, last, control;
    std::vector<PaletteEntry_c> entries;
  };
  std::vector<Palette> palettes;
  void ColorBlockMessage(int, int, int, int, int) override {}
  void PaletteMessage(const PaletteEntry_c* buffer, int first, int last, int control) override {
    palettes.push_back(
        {first, last, control, std::vector<PaletteEntry_c>(buffer + first, buffer + last + 1)});
  }
};

// Every fill of the scale colour block (the first, one into a new range,
// one back to the defaults) gives riri3Z one palette: the rainbow over the
// block and its spare index, never a grey ramp before it.
TEST_F(ScaleTest, EachFillSendsOnePaletteTheRainbow) {
  PaletteLink link;
  ColorBlockSetLink(&link);
  EnsureScaleColorBlock();
  ScaleColorBlock* block = ScaleColorBlockIfAny();
  ASSERT_NE(block, nullptr);
  const int wide = block->GetNumColors();
  auto other = std::make_unique<ColorBlock>(60, 60);
  other->Register();
  const int narrow = block->GetNumColors();
  block->Reset();
  ColorBlockSetLink(nullptr);
  other.reset();
  ASSERT_EQ(link.palettes.size(), 3u);
  const int counts[3] = {wide, narrow, narrow};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const PaletteLink::Palette& p = link.palettes[static_cast<size_t>(k)];
    EXPECT_EQ(p.control, -2);
    ASSERT_EQ(p.last - p.first + 1, counts[k] + 1); // the spare index below the block
    for (int i : {0, 1}) {                          // the spare index and the first: blue
      EXPECT_EQ(p.entries[i].red, 25);
      EXPECT_EQ(p.entries[i].green, 25);
      EXPECT_EQ(p.entries[i].blue, 255);
    }
    EXPECT_EQ(p.entries.back().red, 255); // the last: red
    EXPECT_EQ(p.entries.back().blue, 25);
  }
}

TEST_F(ScaleTest, NoRoomForTheBlockGivesZeroAndReportsOnEnsure) {
  filler.reset(new ColorBlock(150, 150));
  filler->Register();
  EXPECT_EQ(ScaleColorTop(), 0);
  EXPECT_EQ(ScaleColorBottom(), 0);
  twstubs::ClearMessages();
  EnsureScaleColorBlock();
  EXPECT_EQ(ScaleColorBlockIfAny(), nullptr);
  ASSERT_FALSE(twstubs::Messages().empty());
  EXPECT_NE(twstubs::Messages().back().text.find("Unable to allocate 50 required colors"), std::string::npos);
}

// Value to index on a 50-index block, one row per case: the list's pinned
// rows, T, B, the value and the expected index offset from F.
TEST_F(ScaleTest, ValueToIndexCases) {
  ScaleColorBlock& block = FiftyIndexBlock();
  const int F = block.GetFirstIndex();
  struct Case {
    const char* what;
    std::vector<RowSet> rows; // empty: no list at all
    bool emptyList;           // a list with no row set
    float top, bottom, value;
    int index; // offset from F
  } cases[] = {
      {"linear, bottom", {}, false, 100, 0, 0, 0},
      {"linear, top", {}, false, 100, 0, 100, 49},
      {"linear, below", {}, false, 100, 0, -5, 0},
      {"linear, above", {}, false, 100, 0, 1e9f, 49},
      {"linear, middle", {}, false, 100, 0, 50, 24},
      {"T = B, at B", {}, false, 5, 5, 5, 0},
      {"T = B, below", {}, false, 5, 5, 4, 0},
      {"T = B, above", {}, false, 5, 5, 6, 49},
      {"empty list is linear", {}, true, 100, 0, 100, 49},
      {"pinned row value", {{10, 7.0f, 1}}, false, 100, 0, 7.0f, 10},
      {"below first point above B", {{10, 7.0f, 1}}, false, 100, 0, -1, 0},
      {"between B and first point", {{24, 50.0f, 1}}, false, 100, 0, 25, 12},
      {"above last point, to T", {{24, 50.0f, 1}}, false, 100, 0, 75, 37},
      {"beyond T", {{24, 50.0f, 1}}, false, 100, 0, 200, 49},
      {"between two points", {{9, 10.0f, 1}, {19, 20.0f, 1}}, false, 100, 0, 15, 14},
      // Two points with one value: the first one found answers for it, the
      // later one is the lower neighbour of what lies above.
      {"equal neighbours, at", {{9, 10.0f, 1}, {19, 10.0f, 1}, {29, 30.0f, 1}}, false, 100, 0, 10.0f, 9},
      {"equal neighbours, above", {{9, 10.0f, 1}, {19, 10.0f, 1}, {29, 30.0f, 1}}, false, 100, 0, 10.5f, 20},
      {"set word other than 1 is not set", {{10, 7.0f, 2}}, false, 100, 0, 100, 49},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = "v" + std::to_string(n++);
    if (!c.rows.empty() || c.emptyList) DefineScaleList(SetScaleRecord(name, c.rows));
    Scale scale(ScaleListFind(name), c.top, c.bottom, ScaleColorTop(), ScaleColorBottom());
    EXPECT_EQ(scale.DataToColor(c.value), F + c.index);
  }
  // ColorToData mirrors it.
  Scale linear(nullptr, 100, 0, 0, 0);
  EXPECT_FLOAT_EQ(linear.ColorToData(F), 0.0f);
  EXPECT_FLOAT_EQ(linear.ColorToData(F + 49), 100.0f);
  DefineScaleList(SetScaleRecord("pinned", {{9, 10.0f, 1}, {19, 20.0f, 1}}));
  Scale pinned(ScaleListFind("pinned"), 100, 0, 0, 0);
  EXPECT_FLOAT_EQ(pinned.ColorToData(F + 9), 10.0f);
  EXPECT_FLOAT_EQ(pinned.ColorToData(F + 19), 20.0f);
  EXPECT_FLOAT_EQ(pinned.ColorToData(F), 0.0f);
  EXPECT_FLOAT_EQ(pinned.ColorToData(F + 49), 100.0f);
}

TEST_F(ScaleTest, NonFiniteValueWithNoLowerPointRaises89) {
  FiftyIndexBlock();
  // First point at B: a NaN finds neither an equal, a larger nor a smaller
  // point.
  DefineScaleList(SetScaleRecord("t", {{0, 0.0f, 1}, {49, 10.0f, 1}}));
  Scale scale(ScaleListFind("t"), 10, 0, 0, 0);
  try {
    scale.DataToColor(std::numeric_limits<float>::quiet_NaN());
    FAIL() << "no error";
  } catch (EmptyScaleError_c& e) {
    EXPECT_EQ(e.GetCode(), 89);
    EXPECT_STREQ(static_cast<const char*>(e.GetMessage()),
                 "Attempted to get scale value from empty scale list");
  }
  // Without a list a NaN takes the first index, never a wild one.
  Scale linear(nullptr, 10, 0, 0, 0);
  EXPECT_EQ(linear.DataToColor(std::numeric_limits<float>::quiet_NaN()), ScaleColorBottom());
}

TEST_F(ScaleTest, ResendingARowReplacesItsValueInPlace) {
  ScaleList list;
  list.Insert(5.0f, 3);
  list.Insert(9.0f, 7);
  list.Insert(20.0f, 3); // same fraction: new value, same place
  ASSERT_EQ(list.Points().size(), 2u);
  EXPECT_EQ(list.Points().front().value, 20.0f);
  EXPECT_EQ(list.Points().front().fraction, ScaleRowToFraction(3));
  EXPECT_EQ(list.ChangeCount(), 3);
  list.Insert(1.0f, 10); // the smallest value goes first
  EXPECT_EQ(list.Points().front().value, 1.0f);
  list.Clear();
  EXPECT_TRUE(list.Points().empty());
  EXPECT_EQ(list.ChangeCount(), 5);
  // DefineScaleList refills the same list, so holders see the change.
  DefineScaleList(SetScaleRecord("keep", {{2, 1.0f, 1}}));
  ScaleListRef held = ScaleListFind("keep");
  int32_t before = held->ChangeCount();
  DefineScaleList(SetScaleRecord("keep", {}));
  EXPECT_EQ(ScaleListFind("keep"), held);
  EXPECT_TRUE(held->Points().empty());
  EXPECT_GT(held->ChangeCount(), before);
  Scale s(held, 1, 0, 0, 0);
  EXPECT_EQ(s.ListChangeCount(), held->ChangeCount());
  Scale none(nullptr, 1, 0, 0, 0);
  EXPECT_EQ(none.ListChangeCount(), -1);
}

TEST_F(ScaleTest, SegmentsCases) {
  struct Case {
    const char* what;
    std::vector<RowSet> rows;
    bool list;
    float top, bottom;
    std::vector<std::pair<float, float>> segments; // {hi, lo}
  } cases[] = {
      {"no list", {}, false, 10, 0, {{10, 0}}},
      {"empty list", {}, true, 10, 0, {{10, 0}}},
      {"single point at fraction 0", {{0, 2.0f, 1}}, true, 10, 0, {{10, 2}}},
      {"single point at 0 above T", {{0, 20.0f, 1}}, true, 10, 0, {{20, 20}}},
      {"points then T", {{9, 3.0f, 1}, {19, 6.0f, 1}}, true, 10, 0, {{3, 0}, {6, 3}, {10, 6}}},
      {"point at fraction 1 ends", {{9, 3.0f, 1}, {49, 8.0f, 1}}, true, 10, 0, {{3, 0}, {8, 3}}},
      {"first at 0 then more", {{0, 1.0f, 1}, {24, 5.0f, 1}}, true, 10, 0, {{5, 1}, {10, 5}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = "s" + std::to_string(n++);
    if (c.list) DefineScaleList(SetScaleRecord(name, c.rows));
    Scale scale(ScaleListFind(name), c.top, c.bottom, 0, 0);
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::pair<float, float>> got;
      float hi, lo;
      while (scale.NextSegment(&hi, &lo) && got.size() < 60) got.push_back({hi, lo});
      EXPECT_EQ(got, c.segments);
      scale.ResetSegments();
    }
  }
}

std::string Golden(const std::vector<std::string>& args) {
  std::string cmd = "/usr/bin/python3 " REZA_SCALE_GOLDEN_PY;
  for (const std::string& a : args) cmd += " '" + a + "'";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n')) out.pop_back();
  return out;
}

std::string Hex(const uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

class ScaleLinkTest : public ScaleTest {
protected:
  void SetUp() override {
    ScaleTest::SetUp();
    riri3z.reset(new coretest::Riri3zEnd);
  }
  void TearDown() override {
    riri3z.reset();
    ScaleTest::TearDown();
  }
  // The one BACK_SCALE payload that waits.
  std::string BackScaleHex() {
    std::vector<coretest::Back> backs = riri3z->Receive();
    if (backs.size() != 1 || backs[0].type != BACK_SCALE) return "wrong records";
    return Hex(backs[0].record.Data() + 4, 664);
  }
  std::unique_ptr<coretest::Riri3zEnd> riri3z;
};

TEST_F(ScaleLinkTest, BackScaleMatchesTheGoldenRecord) {
  DefineScaleList(SetScaleRecord("temp", {{0, -1.5f, 1}, {7, 2.25f, 1}, {49, 30.0f, 1}}));
  SendScaleList(GetScaleRecord("temp"));
  EXPECT_EQ(BackScaleHex(), Golden({"temp", "0=-1.5", "7=2.25", "49=30.0"}));
  // A name without a list answers with every row unset.
  SendScaleList(GetScaleRecord("unknown"));
  EXPECT_EQ(BackScaleHex(), Golden({"unknown"}));
}

TEST_F(ScaleLinkTest, NamesAreReadWithTheirSixtyFourByteWidth) {
  // 64 characters and no NUL in either message: the name is the 64 bytes,
  // and nothing beyond them is read.
  const std::string name(64, 'n');
  DefineScaleList(SetScaleRecord(name, {{4, 8.0f, 1}}));
  EXPECT_NE(ScaleListFind(name), nullptr);
  MessageRecord get = GetScaleRecord(name);
  get.Payload()[64] = 'X'; // a byte past the field that must not count
  SendScaleList(get);
  EXPECT_EQ(BackScaleHex(), Golden({name, "4=8.0"}));
}

// Installed, the scales take their two records from the dispatch table and
// make their colour block when the core asks.
TEST_F(ScaleLinkTest, InstalledRecordsReachTheScales) {
  InstallScales();
  SceneTable().ensureScaleColorBlock();
  EXPECT_NE(ScaleColorBlockIfAny(), nullptr);
  EXPECT_EQ(DispatchRecord(SetScaleRecord("w", {{1, 3.0f, 1}})), kThenRedraw);
  EXPECT_EQ(DispatchRecord(GetScaleRecord("w")), kThenNothing);
  SceneTable() = SceneTable_c();
  ResetRecordHandlersForTest();
  EXPECT_EQ(BackScaleHex(), Golden({"w", "1=3.0"}));
}

} // namespace

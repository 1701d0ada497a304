// Stroke fonts: the loader and text drawing through a recording driver.
#include "vuvudod/draw/stext.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include <fstream>

#include "imaging/palette.h"
#include "tests/tempdir.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/draw/recorddriver.h"

namespace {

// Every test installs the recording driver and resets colour indices, text state and messages.
// Font files go into a fresh temporary folder.
class STextTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    rec::Install();
    ColorIndexReset();
    STResetStateForTest();
    twstubs::ClearMessages();
  }
  // A font file of these bytes in the test's own folder.
  std::string WriteFont(const std::string& name, const std::vector<int>& bytes) const {
    // Only the low byte of each int is written, so 0xFF is stored as the byte 0xFF.
    std::string path = dir_.File(name + ".fnt");
    std::ofstream out(path, std::ios::binary);
    for (int b : bytes) out.put(static_cast<char>(b & 0xFF));
    return path;
  }
  TempDir dir_{"stext-"};
};

// N = 3, after 5, before 2, (0, 0), (10, 20).
const std::vector<int> kOneLine = {0, 3, 5, 2, 0, 0, 10, 20};

// The glyph loads as code 32, the first code read. Its width is after plus before, 5 + 2 = 7.
// Drawing shifts the points right by before, 2, so (10, 20) lands at x = 12. z scaling is off
// while drawing and on again afterwards.
TEST_F(STextTest, LoaderReadsTheExampleGlyph) {
  ASSERT_EQ(STFontLoad(WriteFont("one", kOneLine).c_str(), 3), 1);
  const STGlyph_c& g = STGlyph(3, ' ');
  EXPECT_EQ(g.count, 2);
  EXPECT_EQ(g.after, 5);
  EXPECT_EQ(g.before, 2);
  STFontSet(3);
  EXPECT_FLOAT_EQ(STStringWidth(" "), 7.0f);
  STDrawString(" ");
  auto lines = rec::Only("Polyline");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FLOAT_EQ(lines[0].points[0][0], 2.0f); // after the advance before
  EXPECT_FLOAT_EQ(lines[0].points[1][0], 12.0f);
  EXPECT_FLOAT_EQ(lines[0].points[1][1], 20.0f);
  EXPECT_EQ(lines[0].colour, 1);
  EXPECT_EQ(lines[0].zScaling, 0);
  EXPECT_EQ(QGLGetZScaling(), 1);
}

// In "truncated" the second point is short of a byte, and no glyph is kept. A zero length stops
// reading after the first glyph, and a length of 0xFFFF stops reading before any glyph.
TEST_F(STextTest, LoaderFixtures) {
  struct Case {
    const char* name;
    std::vector<int> bytes;
    int glyphs; // glyphs with points or advances
  } cases[] = {
      {"truncated", {0, 3, 5, 2, 0, 0, 10}, 0},
      {"zero_length_ends", {0, 1, 4, 4, 0, 0, 9, 9, 0, 1, 3, 3}, 1},
      {"negative_length_ends", {0xFF, 0xFF, 1, 1, 0, 1, 3, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(STFontLoad(WriteFont(c.name, c.bytes).c_str(), 4), 1);
    int present = 0;
    // Codes 32 to 159 are the 128 glyph slots that the loader fills.
    for (int code = 32; code < 160; ++code) {
      const STGlyph_c& g = STGlyph(4, code);
      present += (g.count || g.after || g.before) ? 1 : 0;
    }
    EXPECT_EQ(present, c.glyphs);
  }
  // 130 glyphs: only 128 are read.
  std::vector<int> many;
  // Each glyph has length 1 with after 1 and before 1. The 128th glyph lands on code 159, and the
  // last two are ignored.
  for (int i = 0; i < 130; ++i) {
    many.insert(many.end(), {0, 1, 1, 1});
  }
  ASSERT_EQ(STFontLoad(WriteFont("many", many).c_str(), 5), 1);
  EXPECT_EQ(STGlyph(5, 159).after, 1);
  // A missing file leaves the font as it was.
  EXPECT_EQ(STFontLoad("/nonexistent/meteo.fnt", 5), 0);
  EXPECT_EQ(STGlyph(5, 159).after, 1);
}

// Index 32 is rejected by both calls while 0 is accepted, so the current font stays 0.
TEST_F(STextTest, BadFontIndicesWarn) {
  EXPECT_EQ(STFontLoad("x", 32), 0);
  STFontSet(0);
  STFontSet(32);
  EXPECT_EQ(STFontGet(), 0);
  auto m = twstubs::Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, "vuvuDOD: STFontLoad: font index 32 out of range\n");
  EXPECT_EQ(m[1].text, "vuvuDOD: STFontSet: font index 32 out of range\n");
}

// Length 6 holds the advances 3 and 1 and five points, where 0x80 marks a pen-up that splits the
// glyph into two polylines. Code 0x1F, below 32, and code 0xA0, past 159, draw nothing and add no
// width, so the width is 3 + 1 = 4.
TEST_F(STextTest, PenUpSplitsAndUnprintableCodesAreSkipped) {
  // N = 5: (0,0), (4,0), pen up, (0,9)... then (4,9)
  std::vector<int> font = {0, 6, 3, 1, 0, 0, 4, 0, 0x80, 0, 0, 9, 4, 9};
  ASSERT_EQ(STFontLoad(WriteFont("penup", font).c_str(), 6), 1);
  STFontSet(6);
  STDrawString("\x1f \xa0");
  auto lines = rec::Only("Polyline");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FLOAT_EQ(STGetAdvance(), 4.0f);
  EXPECT_FLOAT_EQ(STStringWidth("\x1f \xa0"), 4.0f);
  // Consecutive strings continue; STGetPosition starts over.
  float x, y, z;
  STGetPosition(&x, &y, &z);
  EXPECT_FLOAT_EQ(STGetAdvance(), 0.0f);
}

// At size 2, "  " is 2 × 7 × 2 = 28 wide, so drawing starts at -14 and the first point sits a
// scaled before, 4, further right.
TEST_F(STextTest, CentringStartsAtMinusHalfTheWidth) {
  ASSERT_EQ(STFontLoad(WriteFont("one_c", kOneLine).c_str(), 3), 1);
  STFontSet(3);
  STSetSize(2.0f);
  STSetCentered(1);
  STDrawString("  "); // width 28
  auto lines = rec::Only("Polyline");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FLOAT_EQ(lines[0].points[0][0], -14.0f + 4.0f);
}

// The glyph box uses write mask 0 and colour 0 with a margin of 4, and the mask is restored to all
// bits afterwards. The string box spans -2 to 21 in colour 50. Strings with no printable glyph
// give no box.
TEST_F(STextTest, BoxesHaveTheirCornersAndColours) {
  ASSERT_EQ(STFontLoad(WriteFont("one_b", kOneLine).c_str(), 3), 1);
  STFontSet(3);
  STSetGlyphBox(1);
  STSetBoxDepth(-2.0f);
  STDrawString(" ");
  auto boxes = rec::Only("Polygon");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].mask, 0u);
  EXPECT_EQ(boxes[0].colour, 0);                 // the background
  EXPECT_FLOAT_EQ(boxes[0].points[0][0], -4.0f); // left: advance - m
  EXPECT_FLOAT_EQ(boxes[0].points[0][1], -4.0f); // bottom: 0 - m
  EXPECT_FLOAT_EQ(boxes[0].points[2][0], 11.0f); // right: 7 + m
  EXPECT_FLOAT_EQ(boxes[0].points[2][1], 24.0f); // top: 20 + m
  EXPECT_FLOAT_EQ(boxes[0].points[0][2], -2.0f);
  EXPECT_EQ(QGLGetWriteMask(), static_cast<int>(~0u));

  rec::Calls().clear();
  STSetGlyphBox(0);
  STSetPosition(0, 0, 0);
  STDrawStringBox(" ");
  boxes = rec::Only("Polygon");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].colour, 50);
  EXPECT_FLOAT_EQ(boxes[0].points[0][0], 2.0f - 4.0f);  // smallest x after the advance before
  EXPECT_FLOAT_EQ(boxes[0].points[2][0], 17.0f + 4.0f); // largest x + full advance

  rec::Calls().clear();
  STDrawStringBox("\x01"); // nothing printable: no box
  STDrawStringBox("");
  EXPECT_TRUE(rec::Only("Polygon").empty());
}

// Of the 5000 spaces only 1023 are drawn, so STPrintf keeps at most 1023 characters.
TEST_F(STextTest, PrintfCutsLongTextsAtItsBuffer) {
  ASSERT_EQ(STFontLoad(WriteFont("one_p", kOneLine).c_str(), 3), 1);
  STFontSet(3);
  std::string longText(5000, ' ');
  STPrintf("%s", longText.c_str());
  EXPECT_EQ(rec::Only("Polyline").size(), 1023u);
}

#ifdef REZA_FONT_DIR
// The advance of each glyph of a .jhf file, read independently of the
// converter: right margin less left margin.
std::vector<int> JhfAdvances(const std::string& path) {
  // Column 8 holds the left margin and column 9 the right margin, so their difference cancels any
  // common character offset. Lines shorter than ten characters are skipped.
  std::vector<int> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() >= 10) out.push_back(line[9] - line[8]);
  }
  return out;
}

// Font 0 is expected to take '+', '.' and ',' from the roman source and every other character from
// the meteorology one. Codes 128 and above stay empty.
TEST_F(STextTest, GeneratedFontsMatchTheirHersheySource) {
  ASSERT_EQ(STFontLoad(REZA_FONT_DIR "/meteo.fnt", 0), 1);
  ASSERT_EQ(STFontLoad(REZA_FONT_DIR "/romancs.fnt", 1), 1);
  auto meteo = JhfAdvances("/usr/share/hershey-fonts/meteorology.jhf");
  auto roman = JhfAdvances("/usr/share/hershey-fonts/rowmans.jhf");
  ASSERT_EQ(meteo.size(), 96u);
  ASSERT_EQ(roman.size(), 96u);
  const std::string text = "1.235E+05";
  float expected = 0;
  for (char c : text) {
    bool fromRoman = c == '+' || c == '.' || c == ',';
    expected += (fromRoman ? roman : meteo)[static_cast<std::size_t>(c - 32)];
  }
  STFontSet(0);
  EXPECT_FLOAT_EQ(STStringWidth(text.c_str()), expected);
  STFontSet(1);
  for (int code = 32; code < 128; ++code) {
    const STGlyph_c& g = STGlyph(1, code);
    EXPECT_EQ(std::abs(g.before) + std::abs(g.after), roman[static_cast<std::size_t>(code - 32)]) << code;
  }
  EXPECT_GT(STGlyph(1, 'A').count, 0);
  EXPECT_EQ(STGlyph(1, 200 - 72).count, 0); // codes above 127 stay empty
}
#endif

} // namespace

namespace {

int holds = 0, releases = 0, quiet = 0;

// Each text operation is wrapped in exactly one hold and one release, seven here. The hooks are
// cleared before the counts are checked so that other tests are not counted.
TEST_F(STextTest, TextOperationsRunUnderAHold) {
  STHoldHooks_c hooks;
  hooks.hold = [] { ++holds; };
  hooks.release = [] { ++releases; };
  hooks.releaseQuietly = [] { ++quiet; };
  STSetHoldHooks(hooks);
  holds = releases = quiet = 0;
  ASSERT_EQ(STFontLoad(WriteFont("one_h", kOneLine).c_str(), 3), 1);
  STFontSet(3);
  STSetGlyphBox(1);
  STPrintf("%s", "  ");
  STDrawStringBox("");
  STSetHoldHooks(STHoldHooks_c());
  // load, set, printf, its string, two glyph boxes, the empty box
  EXPECT_EQ(holds, 7);
  EXPECT_EQ(releases, 7);
  EXPECT_EQ(quiet, 0);
}

} // namespace

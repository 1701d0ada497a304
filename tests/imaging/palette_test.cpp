/*
 * Tests the palette module through its free functions. PaletteDefault fills a shared table that
 * PaletteTable exposes; each entry packs 0x01 in the top byte over red, green and blue.
 * PaletteRead copies that table into a PaletteEntry_c buffer, and PaletteApply writes it back and
 * calls the apply hook. ColorIndexReset and ColorIndexSwapColors drive a separate shared
 * colour-index state, so each test resets what it uses first.
 */
#include "imaging/palette.h"

#include <gtest/gtest.h>

namespace {

struct Sample {
  int index, r, g, b;
};

TEST(PaletteTest, DefaultPaletteSamples) {
  PaletteDefault();
  const Sample samples[] = {{0, 0, 0, 0},      {1, 255, 255, 255}, {14, 255, 170, 85}, {15, 0, 0, 255},
                            {40, 0, 128, 255}, {57, 0, 246, 255},  {80, 0, 255, 105},  {101, 0, 255, 1},
                            {102, 0, 255, 0},  {103, 46, 255, 0},  {145, 253, 255, 0}, {146, 255, 255, 0},
                            {189, 255, 46, 0}, {190, 255, 0, 0}};
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.index);
    // The expected word is built from the sample; for index 14 that is 0x01000000 | 255<<16 |
    // 170<<8 | 85 = 0x01FFAA55.
    EXPECT_EQ(PaletteTable()[s.index], 0x01000000u | s.r << 16 | s.g << 8 | s.b);
  }
  // Index 58 is exactly 255 in blue; rounding may give one less.
  std::uint32_t e58 = PaletteTable()[58];
  // The mask keeps only red and green, which must be 0 and 255; blue is checked on its own with a
  // one-step tolerance.
  EXPECT_EQ(e58 & 0xFFFF00u, 0x00FF00u);
  EXPECT_GE(e58 & 0xFFu, 254u);
}

TEST(PaletteTest, ReadAndApplyRoundTrip) {
  PaletteDefault();
  PaletteEntry_c buffer[kPaletteSize];
  // The reserved member is set before the read, so the later check shows that PaletteRead leaves
  // it alone.
  buffer[3].reserved = 77;
  PaletteRead(buffer);
  EXPECT_EQ(buffer[3].reserved, 77);
  EXPECT_EQ(buffer[3].blue, 255);
  buffer[20].red = 12;
  buffer[20].green = 34;
  buffer[20].blue = 56;
  // Static, so the capture-free lambda can reach the counter without capturing it.
  static int applied;
  applied = 0; // counted afresh in every run of the test
  PaletteSetApplyHook([] { ++applied; });
  PaletteApply(buffer);
  // The hook is cleared so that later tests do not count into a dead counter.
  PaletteSetApplyHook(nullptr);
  // 12, 34 and 56 are 0x0C, 0x22 and 0x38 under the 0x01 top byte, so the edited entry reached the
  // table.
  EXPECT_EQ(PaletteTable()[20], 0x010C2238u);
  EXPECT_EQ(applied, 1);
}

TEST(PaletteTest, SwapColorsExchangesBackgroundAndForeground) {
  ColorIndexReset();
  EXPECT_EQ(ColorIndexBackground(), 0);
  EXPECT_EQ(ColorIndexTable()[0], 1);
  EXPECT_EQ(ColorIndexTable()[14], 191);
  ColorIndexSwapColors();
  EXPECT_EQ(ColorIndexBackground(), 1);
  EXPECT_EQ(ColorIndexTable()[0], 0);
  EXPECT_EQ(ColorIndexSwapped(), 1);
  // The state is reset again so that the swapped colours do not leak into later tests.
  ColorIndexReset();
}

} // namespace

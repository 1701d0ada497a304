// The capture's 8-bit form: exact tables for pictures of at most 256
// colours, and for more a table chosen from the picture in which greys stay
// grey and every colour lands near its own; the written GIF is read back by
// PIL.
#include "imaging/gif87a.h"
#include "riri3z/app/bitmap8.h"
#include "tests/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int Channel(uint32_t p, int k) { return static_cast<int>(p >> (16 - 8 * k) & 0xff); }
bool IsGrey(uint32_t p) { return Channel(p, 0) == Channel(p, 1) && Channel(p, 1) == Channel(p, 2); }
uint32_t Grey(int v) { return static_cast<uint32_t>(v * 0x010101); }
uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

// The colour of each pixel as the bitmap gives it, top row first.
std::vector<uint32_t> Shown(const Bitmap8& b) {
  std::vector<uint32_t> out;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      out.push_back(
          b.palette[b.bits[b.stride * static_cast<size_t>(b.height - 1 - y) + static_cast<size_t>(x)]]);
  return out;
}

int ChannelError(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(Channel(a, k) - Channel(b, k)));
  return worst;
}

// A screen as riri3Z captures it: the panels' face (212,208,200) with white
// and dark edges, text in black, a window of grey 184 and one of 128, a grey
// ramp of every level, and a shaded scene of some ten thousand colours.
platform::X11Capture_t Screen(int w, int h) {
  platform::X11Capture_t shot;
  shot.width = w;
  shot.height = h;
  shot.rgb.assign(static_cast<size_t>(w) * h, Rgb(212, 208, 200));
  auto at = [&](int x, int y) -> uint32_t& { return shot.rgb[static_cast<size_t>(y) * w + x]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (y % 40 == 0) at(x, y) = Grey(255);
      if (y % 40 == 39) at(x, y) = Grey(64);
      if (y % 40 == 20 && x % 7 < 3) at(x, y) = Grey(0);
      if (x < w / 4 && y >= h / 2) at(x, y) = Grey(184);
      if (x >= w / 4 && x < w / 3 && y >= h / 2) at(x, y) = Grey(128);
      if (y < 8) at(x, y) = Grey(x * 256 / w);
    }
  // The scene: a lit surface in blues and greens with a red patch.
  for (int y = h / 4; y < h; ++y)
    for (int x = w / 2; x < w; ++x) {
      int u = (x - w / 2) * 255 / (w / 2), v = (y - h / 4) * 255 / (h - h / 4);
      at(x, y) = Rgb(u / 3 + ((x / 16 + y / 16) % 5 == 0 ? 150 : 0), v, 255 - u / 2);
    }
  return shot;
}

TEST(Bitmap8, ExactTablesAndRowOrder) {
  platform::X11Capture_t shot;
  shot.width = 5;
  shot.height = 2;
  shot.rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Bitmap8 b;
  ASSERT_TRUE(MakeBitmap8(shot, b));
  EXPECT_FALSE(b.reduced);
  EXPECT_EQ(b.colours, 10);
  EXPECT_EQ(b.stride, 8u);
  // Bottom row first: the picture's second row leads.
  EXPECT_EQ(b.palette[b.bits[0]], 6u);
  EXPECT_EQ(b.palette[b.bits[8]], 1u);
  EXPECT_EQ(b.palette[b.bits[8 + 4]], 5u);

  // 256 colours, greys and others, are still exact.
  shot.width = 256;
  shot.height = 2;
  shot.rgb.clear();
  for (int i = 0; i < 256; ++i) shot.rgb.push_back(i < 255 ? Grey(i) : Rgb(212, 208, 200));
  for (int i = 0; i < 256; ++i) shot.rgb.push_back(Grey(255 - i % 255 - 1));
  ASSERT_TRUE(MakeBitmap8(shot, b));
  EXPECT_FALSE(b.reduced);
  EXPECT_EQ(b.colours, 256);
  EXPECT_EQ(Shown(b), shot.rgb);

  platform::X11Capture_t indexed;
  indexed.indexed = true;
  indexed.width = 2;
  indexed.height = 1;
  indexed.indices = {7, 9};
  indexed.colormap.assign(256, 0);
  indexed.colormap[9] = 0x123456;
  ASSERT_TRUE(MakeBitmap8(indexed, b));
  EXPECT_EQ(b.bits[1], 9);
  EXPECT_EQ(b.palette[9], 0x123456u);

  platform::X11Capture_t empty;
  EXPECT_FALSE(MakeBitmap8(empty, b));
}

// More than 256 colours: greys stay grey, the screen's few greys and its
// large areas exactly, and no pixel lands far from its own colour.
TEST(Bitmap8, AReducedScreenKeepsItsGreysAndColours) {
  const platform::X11Capture_t shot = Screen(640, 480);
  Bitmap8 b;
  ASSERT_TRUE(MakeBitmap8(shot, b));
  EXPECT_TRUE(b.reduced);
  EXPECT_LE(b.colours, 256);
  const std::vector<uint32_t> shown = Shown(b);
  int worst = 0, worstGrey = 0;
  for (size_t i = 0; i < shot.rgb.size(); ++i) {
    const uint32_t want = shot.rgb[i], got = shown[i];
    if (IsGrey(want)) {
      ASSERT_TRUE(IsGrey(got)) << std::hex << want << " became " << got;
      worstGrey = std::max(worstGrey, ChannelError(want, got));
    }
    worst = std::max(worst, ChannelError(want, got));
  }
  EXPECT_LE(worstGrey, 4) << "a grey of the ramp";
  EXPECT_LE(worst, 20);
  // The panels' face, the windows' greys, white, black and the edges: exact.
  for (uint32_t c : {Rgb(212, 208, 200), Grey(184), Grey(128), Grey(255), Grey(0), Grey(64)}) {
    SCOPED_TRACE(c);
    for (size_t i = 0; i < shot.rgb.size(); ++i)
      if (shot.rgb[i] == c) {
        ASSERT_EQ(shown[i], c);
      }
  }
}

// Pictures that are hard for a table of 256: a cube of colours, greys of
// every level among many colours, and a noise of colours spread over the
// whole cube, the hardest case for any table of 256.
TEST(Bitmap8, EveryPixelLandsNearItsOwnColour) {
  struct Case {
    const char* name;
    int worst; // largest channel error allowed
  };
  for (const Case& c : {Case{"cube", 24}, Case{"noise", 40}, Case{"greys", 24}}) {
    SCOPED_TRACE(c.name);
    platform::X11Capture_t shot;
    shot.width = 256;
    shot.height = 256;
    unsigned seed = 7;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        uint32_t p = 0;
        if (std::string(c.name) == "cube") p = Rgb(x, y, (x / 16) * 16 + y / 16);
        if (std::string(c.name) == "noise") p = (seed = seed * 1103515245u + 12345u) >> 8 & 0xffffff;
        if (std::string(c.name) == "greys") p = y % 2 ? Grey(x) : Rgb(x, 255 - y, y);
        shot.rgb.push_back(p);
      }
    Bitmap8 b;
    ASSERT_TRUE(MakeBitmap8(shot, b));
    EXPECT_TRUE(b.reduced);
    const std::vector<uint32_t> shown = Shown(b);
    int worst = 0;
    for (size_t i = 0; i < shot.rgb.size(); ++i) {
      if (IsGrey(shot.rgb[i])) {
        ASSERT_TRUE(IsGrey(shown[i]));
      }
      worst = std::max(worst, ChannelError(shot.rgb[i], shown[i]));
    }
    EXPECT_LE(worst, c.worst);
  }
}

class Bitmap8File : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = folder_.Path();
    ASSERT_FALSE(dir_.empty());
  }
  TempDir folder_{"riri3z_bitmap8_"};
  std::string dir_;
};

// The written GIF as another decoder reads it: the same colours as the
// bitmap shows, greys grey.
TEST_F(Bitmap8File, PilReadsTheReducedScreenWithItsGreys) {
  if (std::system("/usr/bin/python3 -c 'import PIL' > /dev/null 2>&1") != 0) GTEST_SKIP() << "no PIL";
  const std::string gif = dir_ + "/screen.gif", raw = dir_ + "/screen.rgb";
  const platform::X11Capture_t shot = Screen(320, 240);
  Bitmap8 b;
  ASSERT_TRUE(MakeBitmap8(shot, b));
  ASSERT_TRUE(b.reduced);
  {
    std::ofstream out(gif, std::ios::binary);
    ASSERT_EQ(Gif87aWrite(out, GifImageOf(b)), 0);
  }
  const std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                          "im = Image.open(sys.argv[1]); assert im.size == (320, 240); "
                          "open(sys.argv[2], 'wb').write(im.convert('RGB').tobytes())\" '" +
                          gif + "' '" + raw + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(raw, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), shot.rgb.size() * 3);
  const std::vector<uint32_t> shown = Shown(b);
  for (size_t i = 0; i < shot.rgb.size(); ++i) {
    const uint32_t read = Rgb(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
    ASSERT_EQ(read, shown[i]) << "pixel " << i;
    if (IsGrey(shot.rgb[i])) {
      ASSERT_TRUE(IsGrey(read)) << "pixel " << i;
    }
    ASSERT_LE(ChannelError(read, shot.rgb[i]), 20) << "pixel " << i;
  }
}

} // namespace

// The GIF87a encoder, judged by independent decoders.
#include "imaging/gif87a.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "tests/imaging/gifcheck.h"
#include "tests/platform/cutshort.h"
#include "tests/tempdir.h"

namespace {

std::vector<std::uint32_t> RampPalette(int count) {
  std::vector<std::uint32_t> p(count);
  for (int i = 0; i < count; ++i) {
    p[i] = 0x01000000u | static_cast<std::uint32_t>(i) << 16 | static_cast<std::uint32_t>(255 - i) << 8 |
           static_cast<std::uint32_t>((i * 7) & 0xFF);
  }
  return p;
}

// A picture as the window dump hands it over: bottom row first, rows padded.
struct Picture {
  int width, height;
  std::vector<std::uint8_t> padded;
  std::vector<std::uint8_t> topFirst; // unpadded, top row first
};

template <typename F> Picture Make(int width, int height, F pixel) {
  Picture p{width, height, {}, {}};
  int stride = (8 * width + 31) / 32 * 4;
  p.padded.assign(static_cast<std::size_t>(stride) * height, 0xEE); // padding must not leak
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) p.padded[static_cast<std::size_t>(row) * stride + x] = pixel(x, row);
  }
  for (int row = height - 1; row >= 0; --row) {
    for (int x = 0; x < width; ++x)
      p.topFirst.push_back(p.padded[static_cast<std::size_t>(row) * stride + x]);
  }
  return p;
}

// Each test writes its pictures into a folder of its own, removed with them.
class Gif87aTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_FALSE(dir_.Path().empty()); }
  std::string TempPath(const std::string& name) const { return dir_.File(name + ".gif"); }
  TempDir dir_{"gif87a-"};
};

TEST_F(Gif87aTest, OnePixelIsByteExact) {
  auto palette = RampPalette(191);
  std::uint8_t pixels[4] = {5, 0, 0, 0};
  std::string path = TempPath("one");
  ASSERT_EQ(WriteGif87a(path.c_str(), palette.data(), 191, pixels, 1, 1), 0);
  auto bytes = gifcheck::Slurp(path);
  ASSERT_EQ(bytes.size(), 799u);
  const std::uint8_t head[] = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0xF7, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bytes.begin()));
  // Table entry 5 holds palette entry 5; entries from 191 on are black.
  EXPECT_EQ(bytes[13 + 15], 5);
  EXPECT_EQ(bytes[13 + 16], 250);
  EXPECT_EQ(bytes[13 + 17], 35);
  for (int i = 191; i < 256; ++i) EXPECT_EQ(bytes[13 + 3 * i] | bytes[14 + 3 * i] | bytes[15 + 3 * i], 0);
  const std::uint8_t tail[] = {0x2C, 0,    0,    0,    0,    1,    0,    1,    0,
                               0x07, 0x08, 0x04, 0x00, 0x0B, 0x04, 0x04, 0x00, 0x3B};
  EXPECT_TRUE(std::equal(std::begin(tail), std::end(tail), bytes.begin() + 781));
}

struct Case {
  const char* name;
  Picture picture;
};

std::vector<Case> Cases() {
  std::mt19937 rng(7);
  std::vector<Case> cases;
  cases.push_back({"one", Make(1, 1, [](int, int) { return 5; })});
  cases.push_back({"odd_width", Make(67, 13, [](int x, int y) { return (x * 3 + y) % 191; })});
  cases.push_back({"every_index", Make(256, 3, [](int x, int) { return x; })});
  cases.push_back({"long_run", Make(400, 50, [](int, int) { return 42; })});
  cases.push_back({"noise", Make(200, 150, [&](int, int) { return static_cast<int>(rng() % 191); })});
  cases.push_back({"stripes", Make(680, 556, [](int x, int y) { return ((x / 17) ^ (y / 9)) % 190; })});
  return cases;
}

void ExpectRoundTrip(const std::string& path, const Picture& pic, const std::vector<std::uint32_t>& palette,
                     int count) {
  auto d = gifcheck::DecodeWithPython(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, pic.width);
  EXPECT_EQ(d.height, pic.height);
  EXPECT_EQ(d.tableSize, 256);
  EXPECT_TRUE(d.indices == pic.topFirst);
  if (gifcheck::HaveGif2rgb()) {
    auto rgb = gifcheck::DecodeWithGiflib(path);
    ASSERT_EQ(rgb.size(), pic.topFirst.size() * 3);
    bool same = true;
    for (std::size_t i = 0; i < pic.topFirst.size() && same; ++i) {
      std::uint32_t e = pic.topFirst[i] < count ? palette[pic.topFirst[i]] : 0;
      same = rgb[3 * i] == ((e >> 16) & 0xFF) && rgb[3 * i + 1] == ((e >> 8) & 0xFF) &&
             rgb[3 * i + 2] == (e & 0xFF);
    }
    EXPECT_TRUE(same);
  }
}

TEST_F(Gif87aTest, FixturesDecodeToTheirPixels) {
  auto palette = RampPalette(256);
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string path = TempPath(c.name);
    int count = std::string(c.name) == "every_index" ? 256 : 191;
    ASSERT_EQ(WriteGif87a(path.c_str(), palette.data(), count, c.picture.padded.data(), c.picture.width,
                          c.picture.height),
              0);
    ExpectRoundTrip(path, c.picture, palette, count);
  }
}

// Runs of 9 indices with lengths of 41 to 61 fill the string store; some
// seed makes the store run out exactly at the 1790th code after a clear,
// where the clear code's width used to be wrong.
TEST_F(Gif87aTest, StoreExhaustedAtCode1790StillDecodes) {
  auto palette = RampPalette(191);
  bool found = false;
  for (unsigned seed = 1; seed < 4000 && !found; ++seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> runs;
    while (runs.size() < 400u * 375u) {
      int value = static_cast<int>(rng() % 9);
      int length = 41 + static_cast<int>(rng() % 21);
      runs.insert(runs.end(), length, static_cast<std::uint8_t>(value));
    }
    Picture pic = Make(400, 375, [&](int x, int y) { return runs[static_cast<std::size_t>(y) * 400 + x]; });
    Gif87aImage_c im;
    im.pixels = pic.padded.data();
    im.width = 400;
    im.height = 375;
    im.stride = 400;
    im.palette = palette.data();
    im.paletteCount = 191;
    Gif87aStats_c stats;
    std::ostringstream sink;
    ASSERT_EQ(Gif87aWrite(sink, im, &stats), 0);
    if (std::find(stats.resetAtAssigned.begin(), stats.resetAtAssigned.end(), 1790) ==
        stats.resetAtAssigned.end()) {
      continue;
    }
    found = true;
    SCOPED_TRACE(seed);
    std::string path = TempPath("store1790");
    { std::ofstream(path, std::ios::binary) << sink.str(); }
    ExpectRoundTrip(path, pic, palette, 191);
  }
  EXPECT_TRUE(found) << "no seed exhausted the store at 1790";
}

// The last pixel resets the table: nothing stale may follow it.
TEST_F(Gif87aTest, ResetAtTheLastPixelWritesNoStaleCode) {
  auto palette = RampPalette(191);
  // Count the pixels up to the first reset, then make an image that ends there.
  std::mt19937 rng(3);
  std::vector<std::uint8_t> noise(100000);
  for (auto& v : noise) v = static_cast<std::uint8_t>(rng() % 191);
  int n = 0;
  for (int len = 2000; len < 20000 && !n; ++len) {
    Gif87aImage_c im;
    im.pixels = noise.data();
    im.width = len;
    im.height = 1;
    im.stride = static_cast<std::size_t>(len);
    im.palette = palette.data();
    im.paletteCount = 191;
    Gif87aStats_c stats;
    std::ostringstream sink;
    Gif87aWrite(sink, im, &stats);
    if (!stats.resetAtAssigned.empty()) n = len;
  }
  ASSERT_GT(n, 0);
  Picture pic = Make(n, 1, [&](int x, int) { return noise[static_cast<std::size_t>(x)]; });
  Gif87aImage_c im;
  im.pixels = pic.padded.data();
  im.width = n;
  im.height = 1;
  im.stride = pic.padded.size();
  im.palette = palette.data();
  im.paletteCount = 191;
  Gif87aStats_c stats;
  std::ostringstream out;
  ASSERT_EQ(Gif87aWrite(out, im, &stats), 0);
  ASSERT_EQ(stats.resetAtAssigned.size(), 1u);
  std::string path = TempPath("lastreset");
  { std::ofstream(path, std::ios::binary) << out.str(); }
  ExpectRoundTrip(path, pic, palette, 191);
  // clear, n-ish codes, current, clear, end: after the reset only the end code.
  auto bytes = gifcheck::Slurp(path);
  EXPECT_EQ(bytes.back(), 0x3B);
}

// The encoding rules written out plainly, with a table of whole strings
// instead of the encoder's own structure: a string of 60 bytes never grows
// (one of 61 is added to the table, but never used); every string added
// costs its length plus 3 of 64,000 bytes; the table starts over once code
// 4093 is passed or fewer than 64 bytes are left.
// Returns the image data: minimum code size, sub-blocks, terminator.
std::vector<std::uint8_t> ReferenceImageData(const Gif87aImage_c& im) {
  const int bits = im.colourBits, clear = 1 << bits, end = clear + 1;
  std::vector<std::uint8_t> stream;
  std::uint32_t pending = 0;
  int pendingBits = 0, size = bits + 1;
  auto put = [&](int code) {
    pending |= static_cast<std::uint32_t>(code) << pendingBits;
    for (pendingBits += size; pendingBits >= 8; pendingBits -= 8, pending >>= 8)
      stream.push_back(static_cast<std::uint8_t>(pending));
  };
  std::map<std::string, int> table;
  int next = end + 1, budget = 64000;
  std::string s;
  int code = 0;
  put(clear);
  for (int row = 0; row < im.height; ++row) {
    const std::uint8_t* p = im.pixels + im.stride * (im.bottomUp ? im.height - 1 - row : row);
    for (int x = 0; x < im.width; ++x) {
      char c = static_cast<char>(p[x] & (clear - 1));
      if (s.empty()) {
        s = c;
        code = static_cast<std::uint8_t>(c);
        continue;
      }
      auto it = table.find(s + c);
      if (it != table.end() && s.size() < 60) {
        s += c;
        code = it->second;
        continue;
      }
      put(code);
      if (it == table.end()) {
        table.emplace(s + c, next);
        budget -= static_cast<int>(s.size()) + 4;
      }
      if (next == 1 << size) ++size;
      ++next;
      s = c;
      code = static_cast<std::uint8_t>(c);
      if (next > 4094 || budget < 64) {
        put(code);
        if (next == 1 << size && size < 12) ++size;
        put(clear);
        table.clear();
        next = end + 1;
        budget = 64000;
        size = bits + 1;
        s.clear();
      }
    }
  }
  if (!s.empty()) put(code);
  put(end);
  if (pendingBits > 0) stream.push_back(static_cast<std::uint8_t>(pending));
  std::vector<std::uint8_t> data{static_cast<std::uint8_t>(bits)};
  for (std::size_t at = 0; at < stream.size(); at += 255) {
    std::size_t n = std::min<std::size_t>(255, stream.size() - at);
    data.push_back(static_cast<std::uint8_t>(n));
    data.insert(data.end(), stream.begin() + at, stream.begin() + at + n);
  }
  data.push_back(0);
  return data;
}

// Random pictures in every colour depth: noise over a few or all indices,
// runs short and long, rows that repeat earlier rows (long matches), padded
// rows in either order.
struct RandomPicture {
  std::vector<std::uint8_t> buffer;
  Gif87aImage_c im;
};

RandomPicture MakeRandom(std::mt19937& rng) {
  RandomPicture r;
  Gif87aImage_c& im = r.im;
  im.colourBits = 2 + static_cast<int>(rng() % 7);
  im.width = 1 + static_cast<int>(rng() % 700);
  im.height = 1 + static_cast<int>(rng() % (60000 / im.width + 1));
  im.stride = static_cast<std::size_t>(im.width) + rng() % 5;
  im.bottomUp = rng() % 2;
  // Now and then indices past the table, which count modulo its size.
  int values = 1 + static_cast<int>(rng() % (rng() % 8 ? 1u << im.colourBits : 256u));
  int maxRun = 1 + static_cast<int>(rng() % (rng() % 2 ? 4 : 300));
  int repeatRow = static_cast<int>(rng() % 100); // percent
  r.buffer.assign(im.stride * static_cast<std::size_t>(im.height), 0xFF);
  for (int row = 0; row < im.height; ++row) {
    std::uint8_t* p = r.buffer.data() + im.stride * row;
    if (row > 0 && static_cast<int>(rng() % 100) < repeatRow) {
      std::copy_n(p - im.stride * (1 + rng() % std::min(row, 3)), im.width, p);
      continue;
    }
    for (int x = 0; x < im.width;) {
      int run = 1 + static_cast<int>(rng() % maxRun);
      std::uint8_t v = static_cast<std::uint8_t>(rng() % values);
      for (; run > 0 && x < im.width; --run) p[x++] = v;
    }
  }
  im.pixels = r.buffer.data();
  return r;
}

std::vector<std::uint8_t> Encode(const Gif87aImage_c& im) {
  std::ostringstream out;
  EXPECT_EQ(Gif87aWrite(out, im), 0);
  std::string s = out.str();
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// Every picture gives the bytes the rules give; every 25th is also decoded
// by the independent decoder.
TEST_F(Gif87aTest, RandomPicturesEncodeByTheRules) {
  std::mt19937 rng(1234);
  std::vector<std::uint32_t> palette = RampPalette(256);
  for (int i = 0; i < 150; ++i) {
    RandomPicture r = MakeRandom(rng);
    r.im.palette = palette.data();
    r.im.paletteCount = 256;
    SCOPED_TRACE(testing::Message() << "picture " << i << ": " << r.im.width << " x " << r.im.height << ", "
                                    << r.im.colourBits << " bits");
    std::vector<std::uint8_t> file = Encode(r.im);
    std::size_t head = 13 + 3 * (std::size_t{1} << r.im.colourBits) + 10;
    ASSERT_GT(file.size(), head);
    EXPECT_TRUE(std::vector<std::uint8_t>(file.begin() + head, file.end() - 1) == ReferenceImageData(r.im));
    EXPECT_EQ(file.back(), 0x3B);
    if (i % 25 != 0) continue;
    std::string path = TempPath("random");
    { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size()); }
    auto d = gifcheck::DecodeWithPython(path);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.tableSize, 1 << r.im.colourBits);
    std::vector<std::uint8_t> topFirst;
    for (int row = 0; row < r.im.height; ++row) {
      const std::uint8_t* p = r.im.pixels + r.im.stride * (r.im.bottomUp ? r.im.height - 1 - row : row);
      for (int x = 0; x < r.im.width; ++x) topFirst.push_back(p[x] & ((1 << r.im.colourBits) - 1));
    }
    EXPECT_TRUE(d.indices == topFirst);
  }
}

// A picture no GIF can hold is refused before anything is written, and an
// existing file keeps its contents.
TEST_F(Gif87aTest, PicturesNoGifCanHoldAreRefused) {
  auto palette = RampPalette(191);
  std::vector<std::uint8_t> pixels(4 * 70000, 1);
  const struct {
    const char* name;
    const std::uint8_t* pixels;
    int width, height;
  } cases[] = {
      {"no pixels", nullptr, 4, 4},          {"no width", pixels.data(), 0, 4},
      {"no height", pixels.data(), 4, 0},    {"negative", pixels.data(), -4, 4},
      {"too wide", pixels.data(), 65536, 1}, {"too high", pixels.data(), 1, 65536},
  };
  std::string path = TempPath("refused");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(path) << "kept"; }
    EXPECT_NE(WriteGif87a(path.c_str(), palette.data(), 191, c.pixels, c.width, c.height), 0);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "kept");
  }
  Gif87aImage_c im;
  im.pixels = pixels.data();
  im.width = 8;
  im.height = 2;
  im.stride = 7;
  std::ostringstream out;
  EXPECT_NE(Gif87aWrite(out, im), 0);
  EXPECT_TRUE(out.str().empty());
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A dump that cannot be begun returns failbit and writes nothing: a folder
// that is not there, or a name that stands for a device (/dev/full is
// refused at its opening, before any write). A write that fails part way,
// as on a disk that fills (in the signature, the colour table, the first
// block of codes or the trailer), returns the stream's state after that
// write: bad.
TEST_F(Gif87aTest, WriteFailuresReturnTheStreamState) {
  auto palette = RampPalette(191);
  std::vector<std::uint8_t> pixels(680 * 556, 3);
  auto dump = [&](const std::string& path) {
    return WriteGif87a(path.c_str(), palette.data(), 191, pixels.data(), 680, 556);
  };
  const int refused = static_cast<int>(std::ios::failbit);
  auto writeFailed = [](int rc) { return (rc & std::ios::badbit) != 0; };
  EXPECT_EQ(dump("/nonexistent-dir/x.gif"), refused);
  EXPECT_EQ(dump("/dev/full"), refused);
  const std::string& folder = dir_.Path();
  const std::string path = folder + "/dump.gif";
  ASSERT_EQ(dump(path), 0);
  const std::size_t whole = gifcheck::Slurp(path).size();
  ASSERT_EQ(std::remove(path.c_str()), 0);
  for (const rlim_t at :
       {rlim_t{0}, rlim_t{3}, rlim_t{13 + 100}, rlim_t{13 + 768 + 10 + 100}, rlim_t{whole - 1}}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(cutshort::WithFilesCutAt(at, [&] { return writeFailed(dump(path)); }), 1);
  }
  EXPECT_EQ(cutshort::WithFilesCutAt(whole, [&] { return dump(path) == 0; }), 1);
  EXPECT_EQ(std::remove(path.c_str()), 0);
  EXPECT_EQ(Names(folder), std::vector<std::string>{}); // no part left beside it
}

// A dump cut short, as by a disk that fills part way: a picture it was to
// replace stays as it was, with its mode, and nothing else is left beside
// it. The next dump with room is whole: over the old picture with the old
// mode, or as a new file with an ordinary new file's mode.
TEST_F(Gif87aTest, ADumpCutShortLeavesTheOldPictureAndNoPart) {
  const std::string& folder = dir_.Path();
  const std::string path = folder + "/dump.gif";
  std::mt19937 rng(3);
  const Picture pic = Make(200, 150, [&](int, int) { return static_cast<int>(rng() % 191); });
  const auto palette = RampPalette(191);
  const std::uint8_t onePixel[4] = {5, 0, 0, 0};
  const mode_t mask = umask(0);
  umask(mask);
  const struct {
    const char* what;
    bool existing;
    rlim_t limit;
  } cases[] = {
      {"a new picture, no byte written", false, 0},
      {"a new picture, cut at 4 KiB", false, 4096},
      {"over a picture, no byte written", true, 0},
      {"over a picture, cut at 4 KiB", true, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path.c_str());
    std::vector<std::uint8_t> old;
    if (c.existing) {
      ASSERT_EQ(WriteGif87a(path.c_str(), palette.data(), 191, onePixel, 1, 1), 0);
      ASSERT_EQ(chmod(path.c_str(), 0604), 0);
      old = gifcheck::Slurp(path);
    }
    auto dump = [&] {
      return WriteGif87a(path.c_str(), palette.data(), 191, pic.padded.data(), pic.width, pic.height);
    };
    EXPECT_EQ(cutshort::WithFilesCutAt(c.limit, [&] { return dump() == 0; }), 0);
    EXPECT_EQ(Names(folder), c.existing ? std::vector<std::string>{"dump.gif"} : std::vector<std::string>{});
    if (c.existing) {
      EXPECT_TRUE(gifcheck::Slurp(path) == old);
      EXPECT_EQ(Mode(path), 0604u);
    }
    ASSERT_EQ(dump(), 0);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"dump.gif"});
    EXPECT_EQ(Mode(path), c.existing ? 0604u : 0666u & ~mask);
    ExpectRoundTrip(path, pic, palette, 191);
  }
  std::remove(path.c_str());
  EXPECT_EQ(Names(folder), std::vector<std::string>{});
}

} // namespace

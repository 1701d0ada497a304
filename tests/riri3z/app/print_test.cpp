// Printing without a window: placement on the page, the PostScript page as
// Ghostscript reads it, and the print queue on spool folders with a capture
// given by the test.
#include "imaging/gif87a.h"
#include "platform/printqueues.h"
#include "riri3z/app/printqueue.h"
#include "riri3z/app/pspage.h"
#include "tests/platform/cutshort.h"
#include "tests/tempdir.h"
#include "tests/twclib/stubs/twstubs.h"
#include "twClib/debug.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(Placement, TableOfPagesAndPictures) {
  struct Row {
    int w, h;
    long pageW, pageH, prn, scr;
    bool ok;
    long m, sw, sh, x0, y0;
  } rows[] = {
      {800, 600, 2400, 3300, 300, 300, true, 120, 2280, 1710, 60, 795}, // the worked example
      {800, 600, 3300, 2400, 300, 300, true, 120, 3040, 2280, 130, 60}, // landscape page: height limits
      {1, 1, 2400, 3300, 300, 300, true, 120, 2280, 2280, 60, 510},     // one pel fills the width
      {800, 600, 2400, 3300, 600, 300, true, 120, 2280, 1710, 60, 795}, // scale is the same at any res
      {0, 600, 2400, 3300, 300, 300, false, 0, 0, 0, 0, 0},             // empty capture
      {800, 0, 2400, 3300, 300, 300, false, 0, 0, 0, 0, 0},
      {800, 600, 0, 3300, 300, 300, false, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    PagePlacement p;
    ASSERT_EQ(PlacePicture(r.w, r.h, r.pageW, r.pageH, r.prn, r.prn, r.scr, r.scr, p), r.ok)
        << r.w << "x" << r.h;
    if (!r.ok) continue;
    EXPECT_EQ(p.margin, r.m);
    EXPECT_EQ(p.scaledWidth, r.sw);
    EXPECT_EQ(p.scaledHeight, r.sh);
    EXPECT_EQ(p.x0, r.x0);
    EXPECT_EQ(p.y0, r.y0);
  }
}

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class PrintFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = folder_.Path();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { unsetenv("REZA_PRINT_SPOOL_DIR"); }
  TempDir folder_{"riri3z_print_"};
  std::string dir_;
};

// A picture of four blocks: red, green (top), blue, white (bottom).
std::vector<uint32_t> Blocks(int w, int h) {
  std::vector<uint32_t> rgb(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool top = y < h / 2, left = x < w / 2;
      rgb[static_cast<size_t>(y) * w + x] =
          top ? (left ? 0xff0000u : 0x00ff00u) : (left ? 0x0000ffu : 0xffffffu);
    }
  return rgb;
}

using PageTest = PrintFolderTest;

TEST_F(PageTest, GhostscriptFindsThePictureWhereItWasPlaced) {
  if (Shell("command -v gs").empty()) GTEST_SKIP() << "no ghostscript";
  const int w = 80, h = 60;
  PagePlacement place;
  ASSERT_TRUE(PlacePicture(w, h, 2480, 3508, 300, 300, 96, 96, place));
  std::string page = dir_ + "/page.ps";
  std::string why;
  // Block colours other than white, so the bounding box is the picture's.
  std::vector<uint32_t> rgb = Blocks(w, h);
  for (uint32_t& p : rgb)
    if (p == 0xffffffu) p = 0x202020u;
  ASSERT_TRUE(WritePostScriptPage(page, rgb, w, h, place, 300, 300, why)) << why;
  std::string bbox = Shell("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=bbox '" + page + "' 2>&1");
  double x0, y0, x1, y1;
  size_t at = bbox.find("%%HiResBoundingBox:");
  ASSERT_NE(at, std::string::npos) << bbox;
  ASSERT_EQ(std::sscanf(bbox.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4);
  EXPECT_NEAR(x0, place.x0 * 72.0 / 300, 1.0);
  EXPECT_NEAR(y0, place.y0 * 72.0 / 300, 1.0);
  EXPECT_NEAR(x1, (place.x0 + place.scaledWidth) * 72.0 / 300, 1.0);
  EXPECT_NEAR(y1, (place.y0 + place.scaledHeight) * 72.0 / 300, 1.0);

  // Rendered at 30 dpi: the centre of each block has its colour, top up.
  std::string ppm = dir_ + "/page.ppm";
  Shell("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=ppmraw -r30 -sOutputFile='" + ppm + "' '" + page + "'");
  std::ifstream in(ppm, std::ios::binary);
  // P6, then width, height and maximum, with "#" comment lines between.
  std::vector<std::string> head;
  std::string line;
  while (head.size() < 4 && std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string w;
    while (words >> w) head.push_back(w);
  }
  ASSERT_EQ(head.size(), 4u);
  ASSERT_EQ(head[0], "P6");
  int pw = std::stoi(head[1]), ph = std::stoi(head[2]);
  ASSERT_GT(pw, 0);
  ASSERT_GT(ph, 0);
  std::vector<unsigned char> px(static_cast<size_t>(pw) * ph * 3);
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  auto at30 = [&](double fx, double fy) {
    // fx, fy: fractions of the picture, from its top left.
    double xp = (place.x0 + fx * place.scaledWidth) * 30.0 / 300;
    double yp = (place.y0 + (1 - fy) * place.scaledHeight) * 30.0 / 300; // from the bottom
    int col = static_cast<int>(xp), row = ph - 1 - static_cast<int>(yp);
    if (col < 0 || col >= pw || row < 0 || row >= ph) return 0xdeadu;
    size_t i = (static_cast<size_t>(row) * pw + col) * 3;
    return static_cast<uint32_t>(px[i]) << 16 | static_cast<uint32_t>(px[i + 1]) << 8 | px[i + 2];
  };
  EXPECT_EQ(at30(0.25, 0.25), 0xff0000u);
  EXPECT_EQ(at30(0.75, 0.25), 0x00ff00u);
  EXPECT_EQ(at30(0.25, 0.75), 0x0000ffu);
  EXPECT_EQ(at30(0.75, 0.75), 0x202020u);
  EXPECT_EQ(at30(0.5, 1.5), 0xffffffu); // below the picture: paper
}

using QueueTest = PrintFolderTest;

TEST_F(QueueTest, SpoolFoldersAreQueuesOfA4Pages) {
  for (const char* q : {"beta", "alpha"}) ASSERT_EQ(mkdir((dir_ + "/" + q).c_str(), 0700), 0);
  std::ofstream(dir_ + "/not-a-queue") << "x";
  setenv("REZA_PRINT_SPOOL_DIR", dir_.c_str(), 1);
  PrintQueue_c q;
  std::vector<std::string> names;
  std::string n;
  while (q.NextDriver(n)) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_TRUE(q.NextDriver(n)); // a fresh list after the end
  EXPECT_EQ(q.SelectPrinter(""), 6);
  EXPECT_EQ(q.SelectPrinter("gamma"), 3);
  EXPECT_EQ(q.SelectPrinter("beta"), 0);
  EXPECT_TRUE(q.PrinterReady());
  EXPECT_EQ(q.ChosenPrinter().pageWidth, 2480);
  EXPECT_EQ(q.ChosenPrinter().pageHeight, 3507);
  q.SetCapture([](unsigned long window, platform::X11Capture_t& out, std::string&) {
    EXPECT_EQ(window, 1ul);
    out.width = 40;
    out.height = 30;
    out.rgb = Blocks(40, 30);
    out.dpiX = out.dpiY = 96;
    return 0;
  });
  twstubs::ClearMessages();
  ASSERT_EQ(q.CaptureAndPrint(), 0);
  ASSERT_EQ(q.CaptureAndPrint(), 0);
  struct stat st;
  EXPECT_EQ(stat((dir_ + "/beta/job-1.ps").c_str(), &st), 0);
  EXPECT_EQ(stat((dir_ + "/beta/job-2.ps").c_str(), &st), 0);
  std::ifstream in(dir_ + "/beta/job-1.ps");
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "%!PS-Adobe-3.0");
}

// A print server that takes the connection and never answers: every call
// gives up within its bound and says why, so neither program hangs.
TEST_F(QueueTest, ASilentPrintServerIsGivenUpWithAClearMessage) {
  int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(server, 16), 0); // connections complete; nothing is ever read
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&at), &len), 0);
  unsetenv("REZA_PRINT_SPOOL_DIR");
  setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(ntohs(at.sin_port))).c_str(), 1);
  struct Outcome {
    std::atomic<bool> done{false};
    bool listed = true;
    int selected = -1;
    bool printed = true;
    std::string why;
    std::vector<std::string> messages;
  };
  auto out = std::make_shared<Outcome>();
  std::string file = dir_ + "/page.ps";
  std::ofstream(file) << "%!PS-Adobe-3.0\n";
  // On a thread of its own, so a call that never returns fails the test
  // instead of hanging it.
  std::thread([out, file] {
    cupsSetServer(nullptr); // this thread reads CUPS_SERVER afresh
    twstubs::ClearMessages();
    PrintQueue_c q;
    std::string name;
    out->listed = q.NextDriver(name);
    out->selected = q.SelectPrinter("lp");
    out->printed = platform::PrintFile("lp", file, "riri3Z_Print", out->why);
    for (const auto& m : twstubs::Messages()) out->messages.push_back(m.text);
    out->done = true;
  }).detach();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!out->done && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  unsetenv("CUPS_SERVER");
  ASSERT_TRUE(out->done) << "a call to the silent print server did not return";
  close(server);
  const std::string gaveUp = "the print service '127.0.0.1' did not answer within 5 seconds";
  EXPECT_FALSE(out->listed);
  EXPECT_EQ(out->selected, 3);
  EXPECT_FALSE(out->printed);
  EXPECT_EQ(out->why, gaveUp);
  ASSERT_FALSE(out->messages.empty());
  for (const std::string& m : out->messages) EXPECT_EQ(m, "riri3Z: " + gaveUp + "\n");
}

TEST_F(QueueTest, FileModeWritesAGifAndFailuresAreReported) {
  PrintQueue_c q;
  EXPECT_EQ(q.CaptureAndPrint(), -1); // neither a printer nor a file
  EXPECT_EQ(q.SetFileName(""), -1);
  std::string gif = dir_ + "/shot.gif";
  ASSERT_EQ(q.SetFileName(gif), 0);
  q.SetCapture([](unsigned long, platform::X11Capture_t& out, std::string&) {
    out.width = 40;
    out.height = 30;
    out.rgb = Blocks(40, 30);
    return 0;
  });
  ASSERT_EQ(q.CaptureAndPrint(), 0);
  if (!Shell("command -v convert").empty()) {
    std::string rgb = Shell("convert '" + gif + "' rgb:- 2>/dev/null");
    std::vector<uint32_t> want = Blocks(40, 30);
    ASSERT_EQ(rgb.size(), want.size() * 3);
    for (size_t i = 0; i < want.size(); ++i) {
      uint32_t got = static_cast<uint32_t>(static_cast<unsigned char>(rgb[3 * i])) << 16 |
                     static_cast<uint32_t>(static_cast<unsigned char>(rgb[3 * i + 1])) << 8 |
                     static_cast<unsigned char>(rgb[3 * i + 2]);
      ASSERT_EQ(got, want[i]) << i;
    }
  }
  // An empty capture and a failed capture do not print.
  q.SetCapture([](unsigned long, platform::X11Capture_t&, std::string&) { return 0; });
  EXPECT_NE(q.CaptureAndPrint(), 0);
  q.SetCapture([](unsigned long, platform::X11Capture_t&, std::string& why) {
    why = "Unable to get window information: errnum = 00000003";
    return 3;
  });
  EXPECT_EQ(q.CaptureAndPrint(), 3);
  // An output file that cannot be made.
  ASSERT_EQ(q.SetFileName(dir_ + "/no/such/dir/x.gif"), 0);
  q.SetCapture([](unsigned long, platform::X11Capture_t& out, std::string&) {
    out.width = 2;
    out.height = 2;
    out.rgb = {1, 2, 3, 4};
    return 0;
  });
  EXPECT_NE(q.CaptureAndPrint(), 0);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every GIF written is followed by one log line with the writer's result,
// the stream's state when a write failed.
TEST_F(QueueTest, EachGifWriteLogsItsResult) {
  std::string log = dir_ + "/riri3Z.log";
  Dnew(log.c_str());
  DalwaysFlush(1);
  PrintQueue_c q;
  q.SetCapture([](unsigned long, platform::X11Capture_t& out, std::string&) {
    out.width = 40;
    out.height = 30;
    out.rgb = Blocks(40, 30);
    return 0;
  });
  ASSERT_EQ(q.SetFileName(dir_ + "/shot.gif"), 0);
  ASSERT_EQ(q.CaptureAndPrint(), 0);
  // A device that takes no byte: the first write fails.
  ASSERT_EQ(q.SetFileName("/dev/full"), 0);
  int failed = q.CaptureAndPrint();
  EXPECT_NE(failed, 0);
  Dend();
  std::string text = ReadAll(log);
  char want[64];
  std::snprintf(want, sizeof want, "print(520): After Write Gif %08x", static_cast<unsigned>(failed));
  EXPECT_NE(text.find("print(520): After Write Gif 00000000"), std::string::npos) << text;
  EXPECT_NE(text.find(want), std::string::npos) << text;
}

// A picture of palette indices as vuvuDOD's window dump writes it: index
// (x / 8 + 3 * (y / 6)) % count, bottom row first, rows padded to 4 bytes.
struct Dump {
  int w, h;
  std::vector<uint32_t> palette;
  int At(int x, int y) const { return (x / 8 + 3 * (y / 6)) % static_cast<int>(palette.size()); }
  bool Write(const std::string& path) const {
    const size_t stride = static_cast<size_t>((8 * w + 31) / 32 * 4);
    std::vector<uint8_t> bits(stride * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bits[(h - 1 - y) * stride + x] = static_cast<uint8_t>(At(x, y));
    return WriteGif87a(path.c_str(), palette.data(), static_cast<int>(palette.size()), bits.data(), w, h) ==
           0;
  }
};

Dump SomeDump() {
  Dump d{43, 29, {}};
  for (int i = 0; i < 191; ++i)
    d.palette.push_back(static_cast<uint32_t>(i * 0x010307 + 0x102030) & 0xffffffu);
  return d;
}

void ExpectPicture(const platform::X11Capture_t& got, const Dump& want) {
  ASSERT_TRUE(got.indexed);
  ASSERT_EQ(got.width, want.w);
  ASSERT_EQ(got.height, want.h);
  ASSERT_EQ(got.colormap.size(), 256u);
  for (int y = 0; y < want.h; ++y)
    for (int x = 0; x < want.w; ++x)
      ASSERT_EQ(got.colormap[got.indices[static_cast<size_t>(y) * want.w + x]],
                want.palette[static_cast<size_t>(want.At(x, y))])
          << x << "," << y;
}

using GifReadTest = PrintFolderTest;

// vuvuDOD's dump reads back pel for pel, top row first, also when another
// encoder has written it interlaced.
TEST_F(GifReadTest, VuvuDODsDumpReadsBackPelForPel) {
  const Dump d = SomeDump();
  const std::string gif = dir_ + "/window.gif";
  ASSERT_TRUE(d.Write(gif));
  platform::X11Capture_t got;
  std::string why;
  ASSERT_TRUE(ReadGifPicture(gif, got, why)) << why;
  ExpectPicture(got, d);
  if (Shell("command -v convert").empty()) GTEST_SKIP() << "no ImageMagick for an interlaced file";
  const std::string interlaced = dir_ + "/interlaced.gif";
  Shell("convert '" + gif + "' -interlace GIF '" + interlaced + "'");
  ASSERT_TRUE(ReadGifPicture(interlaced, got, why)) << why;
  ASSERT_EQ(got.width, d.w);
  for (int y = 0; y < d.h; ++y)
    for (int x = 0; x < d.w; ++x)
      ASSERT_EQ(got.colormap[got.indices[static_cast<size_t>(y) * d.w + x]], d.palette[d.At(x, y)])
          << x << "," << y;
}

// What is no picture, or too large a one, is refused with a reason before
// anything is sized by it.
TEST_F(GifReadTest, WhatIsNoPictureIsRefused) {
  auto bytes = [](std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
  };
  const std::string header = "GIF87a" + bytes({1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  const struct Case {
    const char* what;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"a page, not a picture", "%!PS-Adobe-3.0\n"},
      {"a header only", header},
      {"no image before the end", header + bytes({0x3B})},
      {"65535 x 65535 pels",
       header + bytes({0x2C, 0, 0, 0, 0, 255, 255, 255, 255, 0, 2, 2, 0x4C, 0x01, 0, 0x3B})},
      {"cut inside the pels", header + bytes({0x2C, 0, 0, 0, 0, 200, 0, 200, 0, 0, 2, 2, 0x4C, 0x01})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_ + "/bad.gif";
    std::ofstream(path, std::ios::binary) << c.content;
    platform::X11Capture_t got;
    std::string why;
    EXPECT_FALSE(ReadGifPicture(path, got, why));
    EXPECT_NE(why.find("cannot read the picture '" + path + "'"), std::string::npos) << why;
    EXPECT_TRUE(got.indices.empty());
  }
  platform::X11Capture_t got;
  std::string why;
  EXPECT_FALSE(ReadGifPicture(dir_ + "/missing.gif", got, why));
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// The screen dumped to a file and cut short, as by a disk that fills part
// way: a picture it was to replace stays as it was and nothing else is
// left beside it; with room again the dump is whole.
TEST_F(QueueTest, AScreenDumpCutShortLeavesTheOldPictureAndNoPart) {
  Dnew((dir_ + "/riri3Z.log").c_str());
  const std::string pictures = dir_ + "/pictures";
  ASSERT_EQ(mkdir(pictures.c_str(), 0700), 0);
  PrintQueue_c q;
  q.SetCapture([](unsigned long, platform::X11Capture_t& out, std::string&) {
    out.width = 200;
    out.height = 150;
    std::mt19937 rng(5);
    for (int i = 0; i < out.width * out.height; ++i) out.rgb.push_back(0x10203u * (rng() % 64));
    return 0;
  });
  const std::string gif = pictures + "/shot.gif";
  ASSERT_EQ(q.SetFileName(gif), 0);
  for (const char* old : {static_cast<const char*>(nullptr), "an old picture"}) {
    SCOPED_TRACE(old ? "over a picture" : "a new picture");
    std::remove(gif.c_str());
    if (old) std::ofstream(gif) << old;
    const std::vector<std::string> before = Names(pictures);
    EXPECT_EQ(cutshort::WithFilesCutAt(4096, [&] { return q.CaptureAndPrint() == 0; }), 0);
    EXPECT_EQ(Names(pictures), before);
    if (old) {
      EXPECT_TRUE(ReadAll(gif) == old);
    }
    ASSERT_EQ(q.CaptureAndPrint(), 0);
    EXPECT_EQ(Names(pictures), std::vector<std::string>{"shot.gif"});
    EXPECT_EQ(ReadAll(gif).rfind("GIF87a", 0), 0u);
  }
  Dend();
}

// A print to a spool folder with its temporary files under a folder of the
// test's own (TMPDIR), and the log read back.
class SpoolPrintTest : public PrintFolderTest {
protected:
  void SetUp() override {
    PrintFolderTest::SetUp();
    tmp_ = dir_ + "/tmp";
    spool_ = dir_ + "/spool";
    for (const std::string& d : {tmp_, spool_, spool_ + "/lp"}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
    const char* old = std::getenv("TMPDIR");
    if (old) oldTmp_ = old;
    hadTmp_ = old != nullptr;
    setenv("TMPDIR", tmp_.c_str(), 1);
    setenv("REZA_PRINT_SPOOL_DIR", spool_.c_str(), 1);
    log_ = dir_ + "/riri3Z.log";
    Dnew(log_.c_str());
    DalwaysFlush(1);
  }
  void TearDown() override {
    Dend();
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    PrintFolderTest::TearDown();
  }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string tmp_, spool_, log_, oldTmp_;
  bool hadTmp_ = false;
};

// The window's picture lies in a private folder of its own, is printed as
// written and goes with its folder; so does a picture that vuvuDOD could not
// write or that cannot be read, and the log says why.
TEST_F(SpoolPrintTest, TheWindowsPictureIsPrintedAndRemovedWhateverBecomesOfIt) {
  PrintQueue_c q;
  ASSERT_EQ(q.SelectPrinter("lp"), 0);
  const Dump d = SomeDump();
  std::string gif = q.WindowPictureFile();
  ASSERT_FALSE(gif.empty());
  const std::string folder = gif.substr(0, gif.rfind('/'));
  EXPECT_EQ(folder.rfind(tmp_ + "/", 0), 0u) << folder;
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
  ASSERT_TRUE(d.Write(gif));
  ASSERT_EQ(q.PrintWindowPicture(gif, true, q.ChosenPrinter()), 0) << Log();
  EXPECT_EQ(Names(tmp_), std::vector<std::string>{});
  EXPECT_EQ(Names(spool_ + "/lp"), std::vector<std::string>{"job-1.ps"});
  EXPECT_NE(Log().find("print(500): ImageWidth    = 2356"), std::string::npos) << Log();

  const struct Failure {
    const char* what;
    bool written;
    const char* content; // null: no file
    const char* logged;
  } failures[] = {
      {"vuvuDOD could not write it", false, nullptr, "vuvuDOD could not write the graphics window to '"},
      {"vuvuDOD said it wrote it, but there is none", true, nullptr, "cannot read the picture '"},
      {"it is no picture", true, "not a picture", "cannot read the picture '"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    gif = q.WindowPictureFile();
    ASSERT_FALSE(gif.empty());
    if (f.content) std::ofstream(gif) << f.content;
    EXPECT_NE(q.PrintWindowPicture(gif, f.written, q.ChosenPrinter()), 0);
    EXPECT_EQ(Names(tmp_), std::vector<std::string>{});
    EXPECT_NE(Log().find(std::string("error in Print Screen: ") + f.logged + gif), std::string::npos)
        << Log();
  }
  EXPECT_EQ(Names(spool_ + "/lp").size(), 1u);

  // A picture of no print under way is not printed.
  ASSERT_TRUE(d.Write(dir_ + "/window.gif"));
  EXPECT_NE(q.PrintWindowPicture(dir_ + "/window.gif", true, q.ChosenPrinter()), 0);
  EXPECT_NE(Log().find("error in Print Screen: '" + dir_ + "/window.gif' is no picture of a print under way"),
            std::string::npos)
      << Log();
  EXPECT_EQ(Names(spool_ + "/lp").size(), 1u);

  // Prints asked one after the other each have a folder of their own, which
  // stays until its own print ends, or the queue goes, with what is in it.
  const std::string first = q.WindowPictureFile(), second = q.WindowPictureFile();
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(Names(tmp_).size(), 2u);
  EXPECT_EQ(q.PrintFolders(), 2u);
  ASSERT_TRUE(d.Write(first));
  ASSERT_TRUE(d.Write(second));
  EXPECT_EQ(q.PrintWindowPicture(second, true, q.ChosenPrinter()), 0) << Log();
  EXPECT_EQ(Names(tmp_).size(), 1u);
  EXPECT_EQ(q.PrintFolders(), 1u);
  {
    PrintQueue_c other;
    ASSERT_FALSE(other.WindowPictureFile().empty());
    EXPECT_EQ(Names(tmp_).size(), 2u);
  }
  EXPECT_EQ(Names(tmp_).size(), 1u);
  q.DropPrintFolder(first);
  EXPECT_EQ(Names(tmp_), std::vector<std::string>{});
  EXPECT_EQ(q.PrintFolders(), 0u);
  {
    PrintQueue_c going;
    const std::string kept = going.WindowPictureFile();
    ASSERT_TRUE(d.Write(kept));
  }
  EXPECT_EQ(Names(tmp_), std::vector<std::string>{});
}

// A page cut short on its way into the queue is no job: nothing of it is
// left, a job before it stays whole, and with room again the page is the
// queue's next job.
TEST_F(SpoolPrintTest, APageCutShortLeavesNoJob) {
  const std::string queue = spool_ + "/lp", page = dir_ + "/page.ps";
  std::string bytes;
  for (int i = 0; bytes.size() < 100000; ++i) bytes += "%line " + std::to_string(i) + "\n";
  std::ofstream(page, std::ios::binary) << bytes;
  const struct Case {
    const char* what;
    const char* jobBefore; // null: an empty queue
    rlim_t limit;
  } cases[] = {
      {"an empty queue, no byte written", nullptr, 0},
      {"an empty queue, 12 KiB written", nullptr, 12288},
      {"a queue holding a job, 12 KiB written", "the job before", 12288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.jobBefore) std::ofstream(queue + "/job-1.ps") << c.jobBefore;
    const std::vector<std::string> before = Names(queue);
    EXPECT_EQ(cutshort::WithFilesCutAt(c.limit,
                                       [&] {
                                         std::string job, why;
                                         return SpoolPage(queue, page, job, why);
                                       }),
              0);
    EXPECT_EQ(Names(queue), before);
    if (c.jobBefore) {
      EXPECT_EQ(ReadAll(queue + "/job-1.ps"), c.jobBefore);
    }
    std::string job, why;
    ASSERT_TRUE(SpoolPage(queue, page, job, why)) << why;
    EXPECT_EQ(job, queue + (c.jobBefore ? "/job-2.ps" : "/job-1.ps"));
    EXPECT_TRUE(ReadAll(job) == bytes);
    for (const std::string& n : Names(queue)) std::remove((queue + "/" + n).c_str());
  }
}

// A queue that has gone since it was chosen: the print fails, the log says
// why, and nothing of the print is left.
TEST_F(SpoolPrintTest, APrintToAQueueThatHasGoneSaysWhyInTheLog) {
  PrintQueue_c q;
  ASSERT_EQ(q.SelectPrinter("lp"), 0);
  q.SetCapture([](unsigned long, platform::X11Capture_t& out, std::string&) {
    out.width = 40;
    out.height = 30;
    out.rgb = Blocks(40, 30);
    out.dpiX = out.dpiY = 96;
    return 0;
  });
  ASSERT_EQ(q.CaptureAndPrint(), 0);
  ASSERT_EQ(std::system(("rm -rf '" + spool_ + "/lp'").c_str()), 0);
  EXPECT_NE(q.CaptureAndPrint(), 0);
  EXPECT_NE(Log().find("error in Print Screen: the queue 'lp' has gone (no folder '" + spool_ + "/lp')"),
            std::string::npos)
      << Log();
  EXPECT_EQ(Names(tmp_), std::vector<std::string>{});
}

} // namespace

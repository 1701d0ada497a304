// riri3Z's application core, each measurement beside its baseline:
//  - 10,000 configuration statements through the parser (effects recorded)
//    against reading the same lines with fgets and strtod;
//  - WriteGif (the shared GIF87a encoder) of a 1280 x 1024 screen against
//    giflib's encoder on the same indexed picture;
//  - capture of the root window with the reduction to 8 bits against a bare
//    XGetImage (skipped without $DISPLAY);
//  - the reduction of a true-colour 1280 x 1024 screen to a table chosen from
//    it, against the arithmetic reduction to a fixed colour cube;
//  - the longest communications tick while a thread plays vuvuDOD sending
//    BACK_VIEW at 60 Hz, against one bare receive of a record.
#include "imaging/gif87a.h"
#include "platform/seqpacketlink.h"
#include "platform/x11capture.h"
#include "riri3z/app/bitmap8.h"
#include "riri3z/app/commtick.h"
#include "riri3z/app/configlang.h"
#include "riri3z/app/linkend.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gif_lib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// ---- configuration ----

class NullSink_c : public ConfigSink_c {
public:
  // Callbacks that carry a number or text add it into sum, so the parse's effects feed a value the
  // optimizer must keep. The rest discard their arguments.
  void SetAnimationDirection(int) override {}
  void SetModelSync(int) override {}
  void SetDataBounds(int) override {}
  void SetAnimationSpeed(float v) override { sum += v; }
  void SetTimeZone(int, const char*) override {}
  void SetZStretch(float v) override { sum += v; }
  void SetSignificantDigits(int) override {}
  void ConfigLoadFile(const std::string&, const std::string&) override {}
  void Message(const std::string& l) override { sum += static_cast<double>(l.size()); }
  void AddError(const std::string&) override {}
  double sum = 0;
};

// Builds 10,000 lines cycling through seven keywords, each "key = A.B" with A = i % 97 and B = i %
// 10. For example, i = 100 gives "ymax = 3.0".
std::string ConfigText() {
  static const char* kinds[] = {"xmax", "xmin", "ymax", "ymin", "aspeed", "initzstretch", "toppartclip"};
  std::string text;
  for (int i = 0; i < 10000; ++i) {
    text += kinds[i % 7];
    text += " = ";
    text += std::to_string(i % 97) + "." + std::to_string(i % 10) + "\n";
  }
  return text;
}

// The sink, values and input are made fresh each iteration, so no parsed state carries into the
// next parse. The text is parsed from memory, not read from a file.
void BM_ConfigParse(benchmark::State& state) {
  std::string text = ConfigText();
  for (auto _ : state) {
    NullSink_c sink;
    ConfigValues values;
    ConfigParseInput in;
    in.path = "b.config";
    in.values = &values;
    in.sink = &sink;
    ConfigParseResult r = ParseConfigText(text.data(), text.size(), in);
    benchmark::DoNotOptimize(r.ok);
    benchmark::DoNotOptimize(sink.sum);
  }
  // Items count statements, so the reported rate is statements per second.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ConfigParse)->Unit(benchmark::kMillisecond);

// fmemopen gives a FILE over the same string, so fgets reads the same lines with no disk access.
// It needs a writable buffer, hence &text[0]. Every generated line is far shorter than 512, so
// each fgets returns one whole line.
void BM_ConfigBaselineFgetsStrtod(benchmark::State& state) {
  std::string text = ConfigText();
  for (auto _ : state) {
    FILE* f = fmemopen(&text[0], text.size(), "r");
    char line[512];
    double sum = 0;
    while (std::fgets(line, sizeof line, f)) {
      char* eq = std::strchr(line, '=');
      if (eq) sum += std::strtod(eq + 1, nullptr);
    }
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ConfigBaselineFgetsStrtod)->Unit(benchmark::kMillisecond);

// ---- GIF ----

// A screen-like picture: flat areas, some gradients and text-like noise.
struct Screen {
  int w = 1280, h = 1024;
  std::vector<uint8_t> px;
  std::vector<uint32_t> palette;
  Screen() {
    px.resize(static_cast<size_t>(w) * h);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The top 200 rows are flat at 7. The left half is a diagonal ramp, (x + y) / 8 % 64 (x =
        // 10, y = 300 gives 38). The right half has bands from 100 to 119 that change every 32
        // rows.
        uint8_t v = static_cast<uint8_t>(y < 200 ? 7 : (x < 640 ? (x + y) / 8 % 64 : 100 + (y / 32) % 20));
        // Below row 900, about one pixel in seven becomes a random byte. The fixed seed makes
        // every Screen identical, so both GIF benchmarks encode the same picture.
        if (y > 900 && rng() % 7 == 0) v = static_cast<uint8_t>(rng() % 256);
        px[static_cast<size_t>(y) * w + x] = v;
      }
    palette.resize(256);
    // Multiplying by 0x010101 puts i into all three bytes, a grey ramp; for example, 0x80 becomes
    // 0x808080.
    for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint32_t>(i * 0x010101);
  }
};

// Encoding goes into a string stream, so no file I/O is timed. Rows are stored top first and
// packed, hence bottomUp false and a stride equal to the width.
void BM_WriteGif(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    std::ostringstream out;
    Gif87aImage_c img;
    img.pixels = s.px.data();
    img.width = s.w;
    img.height = s.h;
    img.stride = static_cast<size_t>(s.w);
    img.bottomUp = false;
    img.palette = s.palette.data();
    img.paletteCount = 256;
    img.colourBits = 8;
    benchmark::DoNotOptimize(Gif87aWrite(out, img));
    // Records the encoded size, so the output size can be compared with giflib's.
    state.counters["bytes"] = static_cast<double>(out.str().size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.px.size()));
}
BENCHMARK(BM_WriteGif)->Unit(benchmark::kMillisecond);

// giflib's output callback appends each chunk to the std::string handed to EGifOpen as user data.
// Returning n reports every byte as written.
int MemWrite(GifFileType* g, const GifByteType* data, int n) {
  static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
  return n;
}

void BM_GiflibBaseline(benchmark::State& state) {
  Screen s;
  std::vector<GifColorType> colours(256);
  // The same grey ramp as the Screen palette.
  for (int i = 0; i < 256; ++i)
    colours[i] =
        GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(i), static_cast<GifByteType>(i)};
  for (auto _ : state) {
    std::string out;
    int err = 0;
    GifFileType* g = EGifOpen(&out, MemWrite, &err);
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    // Declares 8 bits of colour resolution with the palette as the global map, then emits the
    // picture one row per EGifPutLine.
    EGifPutScreenDesc(g, s.w, s.h, 8, 0, map);
    EGifPutImageDesc(g, 0, 0, s.w, s.h, false, nullptr);
    for (int y = 0; y < s.h; ++y) EGifPutLine(g, &s.px[static_cast<size_t>(y) * s.w], s.w);
    EGifCloseFile(g, &err);
    GifFreeMapObject(map);
    state.counters["bytes"] = static_cast<double>(out.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.px.size()));
}
BENCHMARK(BM_GiflibBaseline)->Unit(benchmark::kMillisecond);

// ---- capture ----

Display* TheDisplay() {
  // Opened once on first use from $DISPLAY and kept open for the whole process. When it is null,
  // every X benchmark skips itself.
  static Display* d = XOpenDisplay(nullptr);
  return d;
}

void BM_CaptureAndReduce(benchmark::State& state) {
  Display* d = TheDisplay();
  if (!d) {
    state.SkipWithError("no X display");
    return;
  }
  for (auto _ : state) {
    platform::X11Capture_t shot;
    std::string why;
    // Each iteration captures the root display afresh and reduces the capture to an 8-bit bitmap,
    // so both steps are timed together.
    platform::CaptureX11(d, 1, shot, why);
    Bitmap8 b;
    MakeBitmap8(shot, b);
    benchmark::DoNotOptimize(b.bits.data());
  }
}
BENCHMARK(BM_CaptureAndReduce)->Unit(benchmark::kMillisecond);

void BM_CaptureBaselineXGetImage(benchmark::State& state) {
  Display* d = TheDisplay();
  if (!d) {
    state.SkipWithError("no X display");
    return;
  }
  int s = DefaultScreen(d);
  for (auto _ : state) {
    // Fetches the whole root window in ZPixmap form with all planes and no colour reduction. The
    // image is destroyed inside the loop, so freeing it is timed as well.
    XImage* img = XGetImage(d, RootWindow(d, s), 0, 0, static_cast<unsigned>(DisplayWidth(d, s)),
                            static_cast<unsigned>(DisplayHeight(d, s)), AllPlanes, ZPixmap);
    benchmark::DoNotOptimize(img);
    if (img) XDestroyImage(img);
  }
}
BENCHMARK(BM_CaptureBaselineXGetImage)->Unit(benchmark::kMillisecond);

// ---- colour reduction ----

// A true-colour screen of 1280 x 1024 as the GIF dump receives it: the
// panels' face with greys and text, and a shaded scene of many colours.
platform::X11Capture_t TrueColourScreen() {
  // The background is 0xd4d0c8. On rows where y % 40 == 20, about a third of the pixels turn
  // black. The lower-left block is 0xb8b8b8, and the area from x = 400, y = 200 is shaded.
  platform::X11Capture_t shot;
  shot.width = 1280;
  shot.height = 1024;
  shot.rgb.assign(static_cast<size_t>(shot.width) * shot.height, 0xd4d0c8u);
  std::mt19937 rng(7);
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      uint32_t& p = shot.rgb[static_cast<size_t>(y) * shot.width + x];
      if (y % 40 == 20 && rng() % 3 == 0) p = 0;
      if (x < 320 && y > 512) p = 0xb8b8b8u;
      if (x >= 400 && y >= 200) {
        uint32_t u = static_cast<uint32_t>((x - 400) * 255 / 880),
                 v = static_cast<uint32_t>((y - 200) * 255 / 824);
        // Red is u / 3 plus 150 on tiles where (x / 16 + y / 16) % 5 == 0, at most 84 + 150 = 234,
        // so it never spills into another byte. Green is v and blue is 255 - u / 2. At (1279,
        // 1023): u = v = 254, giving 84 << 16 | 254 << 8 | 128.
        p = (u / 3 + ((x / 16 + y / 16) % 5 == 0 ? 150 : 0)) << 16 | v << 8 | (255 - u / 2);
      }
    }
  return shot;
}

void BM_ReduceScreen(benchmark::State& state) {
  const platform::X11Capture_t shot = TrueColourScreen();
  for (auto _ : state) {
    Bitmap8 b;
    MakeBitmap8(shot, b);
    benchmark::DoNotOptimize(b.bits.data());
    // Reports how many table entries the reduction produced for this screen.
    state.counters["colours"] = b.colours;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(shot.rgb.size()));
}
BENCHMARK(BM_ReduceScreen)->Unit(benchmark::kMillisecond);

// Baseline: the same screen to a fixed 6 x 7 x 6 colour cube, each pixel by
// arithmetic alone (the cheapest reduction to 256 colours there is).
void BM_ReduceBaselineFixedCube(benchmark::State& state) {
  const platform::X11Capture_t shot = TrueColourScreen();
  // Rounds 0..255 to 0..levels - 1. For example, v = 128 with 6 levels gives (640 + 127) / 255 =
  // 3.
  auto level = [](uint32_t v, uint32_t levels) { return (v * (levels - 1) + 127) / 255; };
  for (auto _ : state) {
    // Rows are padded to a multiple of 4 bytes (1280 stays 1280; 1281 would become 1284) and
    // stored bottom-up.
    const size_t stride = (static_cast<size_t>(shot.width) + 3) / 4 * 4;
    std::vector<uint8_t> bits(stride * static_cast<size_t>(shot.height));
    for (int y = 0; y < shot.height; ++y) {
      const uint32_t* src = &shot.rgb[static_cast<size_t>(y) * shot.width];
      uint8_t* dst = &bits[stride * static_cast<size_t>(shot.height - 1 - y)];
      for (int x = 0; x < shot.width; ++x) {
        uint32_t p = src[x];
        // The index is (r x 7 + g) x 6 + b with r and b in 0..5 and g in 0..6. The largest is (35
        // + 6) x 6 + 5 = 251, so it fits in a byte.
        dst[x] = static_cast<uint8_t>((level(p >> 16 & 0xff, 6) * 7 + level(p >> 8 & 0xff, 7)) * 6 +
                                      level(p & 0xff, 6));
      }
    }
    benchmark::DoNotOptimize(bits.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(shot.rgb.size()));
}
BENCHMARK(BM_ReduceBaselineFixedCube)->Unit(benchmark::kMillisecond);

// ---- communications tick ----

void BM_WorstTickAt60Hz(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration attaches a fresh link pair and counts BACK_VIEW records through the handler,
    // after the peer first sends a 4-byte BACK_STARTED record.
    ResetChildCon();
    auto pair = platform::SeqPacketLink_c::Pair();
    AttachChildCon(std::move(pair.first), 0);
    platform::SeqPacketLink_c peer = std::move(pair.second);
    long views = 0;
    SetBackMsgHandler(BACK_VIEW, [&](const MessageRecord&) { ++views; });
    MessageRecord started;
    started.SetType(BACK_STARTED);
    peer.Send(started.Data(), 4);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
      MessageRecord r;
      r.SetType(BACK_VIEW);
      auto next = std::chrono::steady_clock::now();
      while (!stop) {
        // Records are 4 bytes plus the BACK_VIEW payload size for that direction. Sleeping until a
        // running deadline 16,667 us apart keeps the rate at 60 Hz without drift.
        peer.Send(r.Data(), 4 + static_cast<size_t>(PayloadSize(LinkDir::ToRiri3Z, BACK_VIEW)));
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
      }
    });
    CommTicker_c ticker;
    double worst = 0;
    // Two seconds of 200 ms ticks.
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      auto t0 = std::chrono::steady_clock::now();
      ticker.Tick();
      double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
      if (us > worst) worst = us;
    }
    // The sender is joined before the iteration ends, so it never sends on peer after peer is
    // destroyed.
    stop = true;
    sender.join();
    // With manual time, each iteration reports only its slowest tick, converted from microseconds
    // to seconds.
    state.SetIterationTime(worst / 1e6);
    state.counters["views"] = static_cast<double>(views);
    // ResetChildCon is called at both ends of each iteration, so every iteration attaches its own
    // link afresh.
    ResetChildCon();
  }
}
BENCHMARK(BM_WorstTickAt60Hz)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

// One send and one receive on the same pair, with no tick or handler dispatch, into a buffer of
// kMaxRecord bytes.
void BM_TickBaselineOneRecv(benchmark::State& state) {
  auto pair = platform::SeqPacketLink_c::Pair();
  MessageRecord r;
  r.SetType(BACK_VIEW);
  size_t n = 4 + static_cast<size_t>(PayloadSize(LinkDir::ToRiri3Z, BACK_VIEW));
  for (auto _ : state) {
    pair.second.Send(r.Data(), n);
    MessageRecord in;
    benchmark::DoNotOptimize(pair.first.Recv(in.Data(), kMaxRecord));
  }
}
BENCHMARK(BM_TickBaselineOneRecv)->Unit(benchmark::kMicrosecond);

// ---- start-up ----

// True once a viewable top-level window of that name exists.
bool Mapped(Display* d, const char* name) {
  // Only direct children of the root are searched. XQueryTree writes the root back into root. The
  // names and the child list are freed with XFree.
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return false;
  bool found = false;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* title = nullptr;
    if (XFetchName(d, children[i], &title) && title) {
      XWindowAttributes a;
      found = std::strcmp(title, name) == 0 && XGetWindowAttributes(d, children[i], &a) &&
              a.map_state == IsViewable;
      XFree(title);
    }
  }
  if (children) XFree(children);
  return found;
}

// Seconds from the start of argv to the window of that name on the screen.
double TimeToWindow(const std::vector<std::string>& argv, const char* window, const std::string& home) {
  Display* d = TheDisplay();
  // The clock starts before fork, so fork and exec are included. execv does no PATH search, so
  // argv[0] must be a path. A failed chdir or exec exits with 127.
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (!home.empty()) {
      setenv("REZA_PATH", home.c_str(), 1);
      setenv("REZA_RUNTIME_DIR", home.c_str(), 1);
      if (chdir(home.c_str()) != 0) _exit(127);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  double seconds = -1;
  // Polls for up to 20,000 x 0.5 ms, about 10 s plus query time; -1 is returned if the window
  // never appears.
  for (int i = 0; i < 20000; ++i) {
    if (Mapped(d, window)) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  // The child is stopped with SIGTERM and reaped, then the loop waits up to 200 x 5 ms for the
  // window to vanish.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // Let the server forget the window before the next run.
  for (int i = 0; i < 200 && Mapped(d, window); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return seconds;
}

void BM_StartUpToAppView(benchmark::State& state) {
  if (!TheDisplay()) {
    state.SkipWithError("no X display");
    return;
  }
  char tmpl[] = "/tmp/riri3z_bench_XXXXXX";
  std::string home = mkdtemp(tmpl);
  // RIRI3Z_VRF and RIRI3Z_PEER are string literals joined into the command, copying both files
  // into the temporary home as riri3Z.vrf and vuvuDOD.
  std::string copy =
      "cp '" RIRI3Z_VRF "' '" + home + "/riri3Z.vrf' && cp '" RIRI3Z_PEER "' '" + home + "/vuvuDOD'";
  if (std::system(copy.c_str()) != 0) {
    state.SkipWithError("cannot set up the installation folder");
    return;
  }
  for (auto _ : state) {
    double s = TimeToWindow({RIRI3Z_PROGRAM}, "riri3Z", home);
    // The start-up sleeps one second before it builds its windows.
    state.SetIterationTime(s - 1.0);
  }
  // The temporary home is removed once all iterations are done.
  std::system(("rm -rf '" + home + "'").c_str());
}
BENCHMARK(BM_StartUpToAppView)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_StartUpBaselineOneWindow(benchmark::State& state) {
  if (!TheDisplay()) {
    state.SkipWithError("no X display");
    return;
  }
  // Passing an empty home leaves the environment and working directory unchanged, and the run
  // waits for a window named "onewindow".
  for (auto _ : state) state.SetIterationTime(TimeToWindow({RIRI3Z_ONEWINDOW}, "onewindow", ""));
}
BENCHMARK(BM_StartUpBaselineOneWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

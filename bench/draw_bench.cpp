// Drawing-layer measurements, each beside its baseline:
//  - a render pass of N smooth-shaded coloured triangles through the QGL
//    table (1000 per call) against the same triangles sent straight to GL;
//  - presenting (read-back, palette map, hand-over) against the read-back
//    alone;
//  - GIF encoding of a 680 x 556 scene (and of noise, the worst case for
//    the string table) against giflib's encoder;
//  - pick refinement on a view of 680 x 556.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "imaging/gif87a.h"
#include "imaging/palette.h"
#include "vuvudod/draw/ogldriver.h"
#include "vuvudod/draw/oglpick.h"
#include "vuvudod/draw/oglwindow.h"
#include "vuvudod/draw/qgl.h"

namespace {

// Initialises graphics once per process and closes any current window before opening one of the
// requested size, so each benchmark draws into its own window.
void OpenWindow(int w, int h) {
  static bool initialised = false;
  if (!initialised) {
    QGLInitGraphics();
    initialised = true;
  }
  if (OGLState().current) QGLCloseWindow(OGLState().current->Id());
  QGLOpenWindow(1, 0, 0, w, h);
}

std::vector<QGLTriangle_c> Triangles(int n) {
  // Fixed seed 1: the same triangles on every run and in both triangle benchmarks.
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> pos(-150.0f, 150.0f);
  std::vector<QGLTriangle_c> t(static_cast<std::size_t>(n));
  for (auto& tri : t) {
    tri.lead = 3;
    float cx = pos(rng), cy = pos(rng);
    for (int k = 0; k < 3; ++k) {
      // Corners sit at angles 0, 2.1 and 4.2 radians at radius 8 around the centre, a
      // near-equilateral triangle; z lies in -15 to 15 and the colour index in 15 to 189.
      tri.v[k] = {cx + 8.0f * std::cos(2.1f * k), cy + 8.0f * std::sin(2.1f * k), pos(rng) / 10.0f,
                  15 + static_cast<int>(rng() % 175)};
    }
  }
  return t;
}

void BM_ColoredTriangles(benchmark::State& state) {
  OpenWindow(680, 556);
  auto tris = Triangles(static_cast<int>(state.range(0)));
  QGLShadeModel(1);
  for (auto _ : state) {
    QGLClearBackBuffer();
    // Batches of at most 1000: n = 10000 gives ten full calls, and min trims a last partial batch.
    for (std::size_t i = 0; i < tris.size(); i += 1000) {
      QGLColoredTriangles(tris.data() + i, static_cast<int>(std::min<std::size_t>(1000, tris.size() - i)));
    }
    // glFinish waits for rendering to complete, so the time includes rasterising and not just
    // queueing.
    glFinish();
  }
  // kIsRate divides triangles drawn in all iterations by elapsed time.
  state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ColoredTriangles)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Baseline: the same triangles straight to GL in immediate mode.
void BM_ColoredTrianglesRawGL(benchmark::State& state) {
  OpenWindow(680, 556);
  auto tris = Triangles(static_cast<int>(state.range(0)));
  glShadeModel(GL_SMOOTH);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (std::size_t i = 0; i < tris.size(); i += 1000) {
      glBegin(GL_TRIANGLES);
      // Same 1000-triangle chunks as the QGL path, one glBegin/glEnd each.
      for (std::size_t j = i; j < std::min(tris.size(), i + 1000); ++j) {
        for (const auto& v : tris[j].v) {
          // Only the red channel carries the colour index.
          glColor4ub(static_cast<GLubyte>(v.index), 0, 0, 255);
          glVertex3f(v.x, v.y, v.z);
        }
      }
      glEnd();
    }
    glFinish();
  }
  state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ColoredTrianglesRawGL)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Present(benchmark::State& state) {
  // range(0) and range(1) are width and height.
  OpenWindow(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  PaletteDefault();
  for (auto _ : state) OGLState().current->Present();
}
BENCHMARK(BM_Present)->Args({680, 556})->Args({1280, 1024})->Unit(benchmark::kMillisecond);

// Baseline: the read-back alone.
void BM_ReadBackOnly(benchmark::State& state) {
  OpenWindow(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(OGLState().current->ReadIndices(true));
}
BENCHMARK(BM_ReadBackOnly)->Args({680, 556})->Args({1280, 1024})->Unit(benchmark::kMillisecond);

// A typical scene: a few large shaded areas, lines and a flat background;
// or (noise) every pixel drawn at random from the palette's 191 entries.
std::vector<std::uint8_t> Scene(bool noise = false) {
  // 680 x 556 = 378,080 pixels, one palette index per byte.
  std::vector<std::uint8_t> px(680 * 556);
  if (noise) {
    std::mt19937 rng(1);
    // rng() % 191 gives indices 0 to 190.
    for (auto& v : px) v = static_cast<std::uint8_t>(rng() % 191);
    return px;
  }
  for (int y = 0; y < 556; ++y) {
    for (int x = 0; x < 680; ++x) {
      int dx = x - 340, dy = y - 278;
      int v = 0;
      // Inside the circle of radius 200 around (340, 278) the index changes every 4 columns: x =
      // 340 gives 15 + 85 = 100; outside stays 0.
      if (dx * dx + dy * dy < 200 * 200) v = 15 + (x / 4) % 175;
      // Every 50th row becomes index 1, drawn over the circle to make horizontal lines.
      if (y % 50 == 0) v = 1;
      px[static_cast<std::size_t>(y) * 680 + x] = static_cast<std::uint8_t>(v);
    }
  }
  return px;
}

void BM_GifEncode(benchmark::State& state) {
  auto px = Scene(state.range(0) != 0);
  PaletteDefault();
  std::string path = "/tmp/draw_bench_ours.gif";
  // Writes a file each iteration, so the time includes file output as in the giflib baseline.
  for (auto _ : state) WriteGif87a(path.c_str(), PaletteTable(), kPaletteSize, px.data(), 680, 556);
  std::remove(path.c_str());
}
BENCHMARK(BM_GifEncode)->ArgName("noise")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Baseline: giflib's encoder on the same picture.
void BM_GifEncodeGiflib(benchmark::State& state) {
  auto px = Scene(state.range(0) != 0);
  PaletteDefault();
  // 256 entries because giflib colour maps take a power-of-two count; entries past kPaletteSize
  // stay zero.
  GifColorType colours[256] = {};
  for (int i = 0; i < kPaletteSize; ++i) {
    // Each palette entry is read as 0xRRGGBB; the casts keep the low byte after each shift.
    colours[i].Red = static_cast<GifByteType>(PaletteTable()[i] >> 16);
    colours[i].Green = static_cast<GifByteType>(PaletteTable()[i] >> 8);
    colours[i].Blue = static_cast<GifByteType>(PaletteTable()[i]);
  }
  std::string path = "/tmp/draw_bench_giflib.gif";
  for (auto _ : state) {
    int error = 0;
    // false skips giflib's existence test, so each iteration overwrites the file.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(gif, 680, 556, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, 680, 556, false, nullptr);
    // giflib takes the picture one 680-pixel row at a time.
    for (int y = 0; y < 556; ++y) EGifPutLine(gif, px.data() + static_cast<std::size_t>(y) * 680, 680);
    EGifCloseFile(gif, &error);
    // The colour map is freed each iteration, after the file is closed.
    GifFreeMapObject(map);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_GifEncodeGiflib)->ArgName("noise")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PickRefine(benchmark::State& state) {
  OpenWindow(680, 556);
  QGLResetView();
  Quad q{{-150, 150, 0}, {-150, -150, 0}, {150, -150, 0}};
  int count = 0;
  for (auto _ : state) {
    Quad* out = nullptr;
    PickRefine(360, 300, 0.05f, 1, &q, &count, &out);
    // The refined regions are released each iteration; count keeps the last value for the counter
    // below.
    FreeAndClear(&out);
  }
  state.counters["regions"] = count;
}
BENCHMARK(BM_PickRefine)->Unit(benchmark::kMillisecond);

// Baseline: one 10 x 10 selection pass over the same quadrilateral.
void BM_PickQuadsOnePass(benchmark::State& state) {
  OpenWindow(680, 556);
  QGLResetView();
  Quad q{{-150, 150, 0}, {-150, -150, 0}, {150, -150, 0}};
  std::vector<PickCell_c> storage;
  // 1200 slots, the size passed to QGLPickQuads.
  unsigned buffer[1200];
  for (auto _ : state) {
    auto sets = PickSubdivide(&q, 1, &storage);
    int hits = 0;
    QGLPickQuads(360, 300, 1, 1, 1200, buffer, 1, sets.data(), &hits);
  }
}
BENCHMARK(BM_PickQuadsOnePass)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  // Overwrite flag 0 sets each variable only when absent, so the caller's environment wins.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("REZA_WINDOW", "headless", 0);
  benchmark::Initialize(&argc, argv);
  // A hand-written main instead of BENCHMARK_MAIN, so the environment is set before any benchmark
  // opens a window.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

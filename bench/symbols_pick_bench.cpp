// A pick over 10^4 coloured shapes against one drawing pass of the same
// shapes (the baseline, measured in the same run): the selection pass under
// a one-pixel pick box, then the hit records read as the pick tool reads
// them (whole records only, the nearest hit kept). Two layouts: spread (no
// symbol under the pointer: the selection pass alone) and crowded (a few
// dozen hits to read).
// Headless window, Mesa's software rasteriser (set here unless the
// environment says otherwise).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/headlessgl.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/draw/ogldriver.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/symbols/scale.h"
#include "vuvudod/symbols/shapes.h"
#include "vuvudod/symbols/tools.h"

namespace {

constexpr int kFirst = 16, kLast = 189;
// The headless window is 680 x 556.
constexpr int kWidth = 680, kHeight = 556;
using headlessgl::OpenWindow;

// n cubes around the view's centre, spread over +-spread.
std::unique_ptr<Shape> Cubes(int n, float spread) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-spread, spread), val(0.0f, 100.0f);
  std::vector<float> locations, values;
  for (int i = 0; i < n; ++i) {
    locations.insert(locations.end(), {pos(rng), pos(rng), pos(rng) / 4});
    values.push_back(val(rng));
  }
  Scale scale(nullptr, 100.0f, 0.0f, kLast, kFirst);
  auto shape = std::make_unique<Shape>(*FindShapeKind(1), n);
  shape->Build(locations.data(), values.data(), n, scale, ShapeOptions(), 1.0f, 1.0f, nullptr);
  return shape;
}

// The nearest (largest depth word) of the whole two-name records.
int ReadHits(const std::vector<unsigned>& buffer, int hits) {
  size_t at = 0;
  unsigned best = 0;
  int bestName = -1;
  for (int h = 0; h < hits; ++h) {
    if (at + 3 > buffer.size()) break;
    const unsigned names = buffer[at];
    if (names > buffer.size() - at - 3) break;
    if (names >= 1 && buffer[at + 2] >= best) {
      best = buffer[at + 2];
      bestName = static_cast<int>(buffer[at + 3 + names - 1]);
    }
    at += 3 + names;
  }
  return bestName;
}

void BM_Pick(benchmark::State& state) {
  OpenWindow();
  auto shape = Cubes(static_cast<int>(state.range(0)), static_cast<float>(state.range(1)));
  std::vector<unsigned> buffer(kPickBufferWordsLarge);
  int hits = 0, chosen = -1;
  for (auto _ : state) {
    QGLBeginPick(kWidth / 2, kHeight / 2, 1, 1, static_cast<int>(buffer.size()), buffer.data());
    QGLBeginPickScope();
    QGLLoadName(0);
    shape->Draw(true, nullptr);
    hits = QGLEndPick();
    QGLEndPickScope();
    chosen = ReadHits(buffer, hits);
    benchmark::DoNotOptimize(chosen);
  }
  state.counters["hits"] = hits;
}

// The baseline: one drawing pass of the same shapes.
void BM_DrawBaseline(benchmark::State& state) {
  OpenWindow();
  auto shape = Cubes(static_cast<int>(state.range(0)), static_cast<float>(state.range(1)));
  SigHold_c hold;
  for (auto _ : state) {
    QGLClearBackBuffer();
    shape->Draw(false, &hold);
    glFinish();
  }
}

#define REZA_PASS(name)                                                                                      \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)

// {symbols, spread}
REZA_PASS(BM_Pick)->Args({10000, 400})->Args({10000, 20});
REZA_PASS(BM_DrawBaseline)->Args({10000, 400})->Args({10000, 20});

} // namespace

int main(int argc, char** argv) { return headlessgl::RunBenchmarks(argc, argv); }

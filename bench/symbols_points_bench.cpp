// Sets of points and their neighbours, drawn per pass: 10^5 cubes (1.2
// million triangles with outlines) against raw GL of the same triangles and
// strips; 10^6 particles by height bands against raw GL points; 10^3 and
// 10^4 value labels against STPrintf of the same strings at the same
// places; a map of 10^6 points in 10^4 lines against raw GL strips. Builds
// of 10^4 and 10^5 symbols of each kind and a pick over 10^4 symbols are
// reported. Headless window, Mesa's software rasteriser (set here unless the
// environment says otherwise).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/headlessgl.h"
#include "twClib/twsigfig.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/draw/ogldriver.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/draw/stext.h"
#include "vuvudod/symbols/mapoverlay.h"
#include "vuvudod/symbols/particles.h"
#include "vuvudod/symbols/ptlabels.h"
#include "vuvudod/symbols/scale.h"
#include "vuvudod/symbols/shapes.h"

namespace {

constexpr int kFirst = 16, kLast = 189;

// Every benchmark opens the window through this wrapper. When REZA_FONT_DIR is defined, it also
// loads the stroke font into slot 1, which the label benchmarks select.
void OpenWindow() {
  headlessgl::OpenWindow();
#ifdef REZA_FONT_DIR
  // A function-local static, so the font loads on the first call only, no matter how many
  // benchmarks open the window.
  static const bool fontLoaded = STFontLoad(REZA_FONT_DIR "/romancs.fnt", 1) != 0;
  (void)fontLoaded;
#endif
}

// n points with x and y in -spread..spread, z in a quarter of that, and values in 0..100. The
// fixed seed 7 gives every benchmark with the same n identical points, which keeps each baseline's
// input the same as the drawing it is compared with.
struct Points {
  std::vector<float> locations, values;
  explicit Points(int n, float spread = 400.0f) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-spread, spread), val(0.0f, 100.0f);
    for (int i = 0; i < n; ++i) {
      locations.insert(locations.end(), {pos(rng), pos(rng), pos(rng) / 4});
      values.push_back(val(rng));
    }
  }
};

// Builds one shape of the given kind over all the points. The drawing benchmarks, the raw
// baselines and the build timing all go through here.
std::unique_ptr<Shape> Build(const Points& p, int kind) {
  Scale scale(nullptr, 100.0f, 0.0f, kLast, kFirst);
  auto shape = std::make_unique<Shape>(*FindShapeKind(kind), static_cast<int32_t>(p.values.size()));
  shape->Build(p.locations.data(), p.values.data(), static_cast<int32_t>(p.values.size()), scale,
               ShapeOptions(), 1.0f, 1.0f, nullptr);
  return shape;
}

void BM_CubesDraw(benchmark::State& state) {
  OpenWindow();
  Points p(static_cast<int>(state.range(0)));
  auto shape = Build(p, 1);
  SigHold_c hold;
  for (auto _ : state) {
    QGLClearBackBuffer();
    shape->Draw(false, &hold);
    glFinish();
  }
  // Read from the built shape after the loop; 1.2 million triangles for 10^5 cubes works out to 12
  // per cube.
  state.counters["triangles"] = shape->TriangleCount();
}

// Baseline: the same triangles (one batch per 1000, as the table's calls)
// and one line strip per outline, raw.
void BM_RawCubes(benchmark::State& state) {
  OpenWindow();
  Points p(static_cast<int>(state.range(0)));
  auto shape = Build(p, 1);
  // The baselines take the triangles and outline from the built shape, so raw GL sends the same
  // vertices.
  const auto& tris = shape->Triangles();
  const std::vector<float>& outline = shape->Outline();
  // Smooth shading is set for this pass and flat restored after it, so later benchmarks in the
  // process are not affected.
  glShadeModel(GL_SMOOTH);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Batches of 1000 triangles, so 1.2 million triangles take 1200 Begin/End pairs.
    for (size_t first = 0; first < tris.size(); first += 1000) {
      glBegin(GL_TRIANGLES);
      for (size_t t = first; t < tris.size() && t < first + 1000; ++t)
        for (const auto& v : tris[t].v) {
          glColor4ub(static_cast<GLubyte>(v.index), 0, 0, 255);
          glVertex3f(v.x, v.y, v.z);
        }
      glEnd();
    }
    glColor4ub(0, 0, 0, 255);
    // The outline is flat x, y, z floats in strips of 16 vertices, so each strip spans 48 floats.
    for (size_t first = 0; first < outline.size(); first += 16 * 3) {
      glBegin(GL_LINE_STRIP);
      for (size_t k = first; k < first + 16 * 3; k += 3) glVertex3fv(&outline[k]);
      glEnd();
    }
    glFinish();
  }
  glShadeModel(GL_FLAT);
}

// The same triangles and strips through the QGL table directly: the drawing
// layer's own share of the difference to raw GL.
void BM_QGLCubesDirect(benchmark::State& state) {
  OpenWindow();
  Points p(static_cast<int>(state.range(0)));
  auto shape = Build(p, 1);
  const auto& tris = shape->Triangles();
  const std::vector<float>& outline = shape->Outline();
  // Views the flat floats as points of three, so strips + first addresses vertex first.
  const auto* strips = reinterpret_cast<const float(*)[3]>(outline.data());
  for (auto _ : state) {
    QGLClearBackBuffer();
    for (size_t first = 0; first < tris.size(); first += 1000)
      QGLColoredTriangles(&tris[first], static_cast<int>(std::min<size_t>(1000, tris.size() - first)));
    QGLSetColor(0);
    // Here first counts vertices (outline.size() / 3), in steps of 16, the same strips the raw
    // pass draws.
    for (size_t first = 0; first < outline.size() / 3; first += 16) QGLPolyline(strips + first, 16);
    glFinish();
  }
}

// range(0) is the shape kind (1 to 3) and range(1) the count. The points are made outside the
// loop, and each built shape is destroyed within its iteration, so freeing it is timed too.
void BM_ShapeBuild(benchmark::State& state) {
  Points p(static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(Build(p, static_cast<int>(state.range(0))));
  // kIsRate divides this total by the elapsed time, giving symbols built per second.
  state.counters["symbols/s"] = benchmark::Counter(static_cast<double>(state.range(1)) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

void BM_ShapePick(benchmark::State& state) {
  OpenWindow();
  Points p(static_cast<int>(state.range(0)), 20.0f); // crowded: many hits under the pointer
  auto shape = Build(p, 1);
  std::vector<unsigned> buffer(65536);
  int hits = 0;
  for (auto _ : state) {
    // A one-pixel pick box at (340, 278), half of the 680 x 556 headless window.
    QGLBeginPick(340, 278, 1, 1, static_cast<int>(buffer.size()), buffer.data());
    shape->Draw(true, nullptr);
    // Only the last iteration's hit count is kept for the counter.
    hits = QGLEndPick();
  }
  state.counters["hits"] = hits;
}

void BM_ParticlesMode0(benchmark::State& state) {
  OpenWindow();
  Points p(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QGLClearBackBuffer();
    DrawParticleBands(p.locations.data(), static_cast<int32_t>(p.values.size()), 1e30f, -1e30f, 0.0f, 10.0f,
                      nullptr);
    glFinish();
  }
}

// Baseline: the same points already split by band, two colours, raw.
void BM_RawPoints(benchmark::State& state) {
  OpenWindow();
  Points p(static_cast<int>(state.range(0)));
  std::vector<float> even, odd;
  for (size_t i = 0; i < p.values.size(); ++i) {
    const float* q = &p.locations[3 * i];
    // The split into bands happens before timing, with the same band test (base 0, height 10), so
    // only the drawing is measured.
    std::vector<float>& to = ParticleBandIsOdd(q[2], 0.0f, 10.0f) ? odd : even;
    to.insert(to.end(), q, q + 3);
  }
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const std::vector<float>* b : {&even, &odd}) {
      // Even band first, then odd, each in its own colour; the QGL version uses the same two.
      glColor4ub(b == &even ? 12 : 13, 0, 0, 255);
      glBegin(GL_POINTS);
      for (size_t k = 0; k < b->size(); k += 3) glVertex3fv(&(*b)[k]);
      glEnd();
    }
    glFinish();
  }
}

// The same presorted points through the QGL table: the driver's own share.
void BM_QGLPointsPresorted(benchmark::State& state) {
  OpenWindow();
  Points p(static_cast<int>(state.range(0)));
  std::vector<float> even, odd;
  for (size_t i = 0; i < p.values.size(); ++i) {
    const float* q = &p.locations[3 * i];
    std::vector<float>& to = ParticleBandIsOdd(q[2], 0.0f, 10.0f) ? odd : even;
    to.insert(to.end(), q, q + 3);
  }
  for (auto _ : state) {
    QGLClearBackBuffer();
    for (const std::vector<float>* b : {&even, &odd}) {
      QGLSetColor(b == &even ? 12 : 13);
      const auto* pts = reinterpret_cast<const float(*)[3]>(b->data());
      const int n = static_cast<int>(b->size() / 3);
      // Sent in batches of kParticleBatch points, with the last batch holding the remainder.
      for (int first = 0; first < n; first += kParticleBatch)
        QGLPoints(pts + first, n - first < kParticleBatch ? n - first : kParticleBatch);
    }
    glFinish();
  }
}

// Default label options except point, set to 0.
LabelOptions NoDots() {
  LabelOptions o;
  o.point = 0;
  return o;
}

void BM_Labels(benchmark::State& state) {
  OpenWindow();
  Points p(static_cast<int>(state.range(0)));
  const LabelOptions o = NoDots();
  for (auto _ : state) {
    QGLClearBackBuffer();
    // The unit "K" matches the " K" the STPrintf baseline appends to each formatted value.
    DrawLabelSet(p.locations.data(), p.values.data(), static_cast<int32_t>(p.values.size()), o, "K", false,
                 nullptr);
    glFinish();
  }
}

// Baseline: the same strings, formatted beforehand, printed at the same
// places with the same font settings.
void BM_STPrintf(benchmark::State& state) {
  OpenWindow();
  Points p(static_cast<int>(state.range(0)));
  std::vector<std::string> texts;
  twSigFig& figures = GlobalSigFig();
  for (float v : p.values) {
    figures.SetValue(v);
    // Each value is formatted once, before timing, through the shared significant-figure
    // formatter.
    texts.push_back(std::string(static_cast<const char*>(figures)) + " K");
  }
  for (auto _ : state) {
    QGLClearBackBuffer();
    // The font, size, centring, glyph box, transform and colour are set inside each timed pass,
    // before any text is printed.
    STFontSet(1);
    STSetCentered(1);
    STSetSize(0.5f);
    STSetGlyphBox(0);
    STResetTransform();
    STSetColor(kLabelColor);
    for (size_t i = 0; i < texts.size(); ++i) {
      STSetPosition(p.locations[3 * i], p.locations[3 * i + 1], p.locations[3 * i + 2]);
      STPrintf("%s", texts[i].c_str());
    }
    glFinish();
  }
}

// Random walks: each line starts in -400..400 and moves by -2..2 per point, with seed 3. The first
// attribute is a raw draw modulo 4, so it is 0 to 3.
std::vector<MapLayer::Line> MapLines(int lines, int points) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> pos(-400.0f, 400.0f), step(-2.0f, 2.0f);
  std::vector<MapLayer::Line> out(static_cast<size_t>(lines));
  for (auto& l : out) {
    float x = pos(rng), y = pos(rng);
    for (int k = 0; k < points; ++k) {
      l.points.insert(l.points.end(), {x, y, 0.0f});
      x += step(rng);
      y += step(rng);
    }
    l.attributes = {static_cast<int32_t>(rng() % 4), 0};
  }
  return out;
}

void BM_MapDraw(benchmark::State& state) {
  OpenWindow();
  const auto lines = MapLines(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    QGLClearBackBuffer();
    DrawMapLines(lines, nullptr);
    glFinish();
  }
}

void BM_RawMapStrips(benchmark::State& state) {
  OpenWindow();
  const auto lines = MapLines(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const auto& l : lines) {
      // Each line's colour byte comes from MapLineColor of that line's attributes.
      glColor4ub(static_cast<GLubyte>(MapLineColor(l.attributes)), 0, 0, 255);
      glBegin(GL_LINE_STRIP);
      for (size_t k = 0; k < l.points.size(); k += 3) glVertex3fv(&l.points[k]);
      glEnd();
    }
    glFinish();
  }
}

// Five repetitions per benchmark, with only the mean, median and spread across them reported.
#define REZA_PASS(name)                                                                                      \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)

REZA_PASS(BM_CubesDraw)->Arg(100000);
REZA_PASS(BM_RawCubes)->Arg(100000);
REZA_PASS(BM_QGLCubesDirect)->Arg(100000);
// Kinds 1 to 3, each at 10^4 and 10^5 symbols.
REZA_PASS(BM_ShapeBuild)
    ->Args({1, 10000})
    ->Args({1, 100000})
    ->Args({2, 10000})
    ->Args({2, 100000})
    ->Args({3, 10000})
    ->Args({3, 100000});
REZA_PASS(BM_ShapePick)->Arg(10000);
REZA_PASS(BM_ParticlesMode0)->Arg(1000000);
REZA_PASS(BM_RawPoints)->Arg(1000000);
REZA_PASS(BM_QGLPointsPresorted)->Arg(1000000);
REZA_PASS(BM_Labels)->Arg(1000)->Arg(10000);
REZA_PASS(BM_STPrintf)->Arg(1000)->Arg(10000);
REZA_PASS(BM_MapDraw)->Args({10000, 100});
REZA_PASS(BM_RawMapStrips)->Args({10000, 100});

} // namespace

// Runs through headlessgl's runner, which sets up the headless context and software renderer
// before the benchmarks run.
int main(int argc, char** argv) { return headlessgl::RunBenchmarks(argc, argv); }

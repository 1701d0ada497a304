// Drawing the slice operators' cached geometry through the QGL table against
// raw GL drawing the same primitives:
// - a coloured field of about 10^6 cached triangles (a 709 x 709 slice), as
//   the operator draws it (smooth shading, batches of kColorFieldBatch
//   triangles per glBegin/glEnd), against raw GL drawing the same triangles
//   with the same colours in the same batches, and in one batch;
// - arrows on a 256 x 256 slice (shaft and two heads per point, as the
//   operator draws them), against raw GL drawing the same lines and strips
//   with one glBegin/glEnd each, and all segments as one GL_LINES batch.
// Headless window, Mesa's software rasteriser rasterising on the calling
// thread (LP_NUM_THREADS=0), so that the load of other processes does not
// scatter the timings of its worker threads (all set here unless the
// environment says otherwise).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench/headlessgl.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/draw/ogldriver.h"
#include "vuvudod/draw/oglwindow.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/fields/arrows.h"
#include "vuvudod/fields/arrowsqgl.h"
#include "vuvudod/fields/colorfield.h"

namespace {

constexpr int kFirst = 16, kLast = 101;

using headlessgl::OpenWindow;

// A horizontal slice of n x n points over [-300, 300]^2 with a smooth field.
struct SliceField {
  int n;
  std::vector<float> locations, values, u, v;
  explicit SliceField(int points) : n(points) {
    const std::size_t count = static_cast<std::size_t>(n) * n;
    locations.resize(3 * count);
    values.resize(count);
    u.resize(count);
    v.resize(count);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const std::size_t k = static_cast<std::size_t>(j) * n + i;
        const float x = -300.0f + 600.0f * i / (n - 1), y = -300.0f + 600.0f * j / (n - 1);
        locations[3 * k] = x;
        locations[3 * k + 1] = y;
        locations[3 * k + 2] = 0.0f;
        values[k] = std::sin(x / 90.0f) * std::cos(y / 70.0f) + y / 600.0f;
        u[k] = std::cos(y / 80.0f) + 0.3f;
        v[k] = std::sin(x / 60.0f);
      }
  }
};

// The coloured field's cached triangles, built once as the operator builds
// them.
const std::vector<QGLTriangle_c>& FieldTriangles() {
  static std::vector<QGLTriangle_c> triangles = [] {
    SliceField f(709);
    ColorFieldInput in;
    in.ni = in.nj = f.n;
    in.locations = f.locations.data();
    in.values = f.values.data();
    in.max = 1.5f;
    in.min = -1.5f;
    in.colorTop = kLast;
    in.colorBottom = kFirst;
    std::vector<QGLTriangle_c> out;
    BuildColorField(
        in, DefaultColorFieldOptions(),
        [](float value) {
          const int i = kFirst + static_cast<int>((value + 1.5f) / 3.0f * (kLast - kFirst));
          return i < kFirst ? kFirst : i > kLast ? kLast : i;
        },
        out);
    return out;
  }();
  return triangles;
}

void Rate(benchmark::State& state, double items, const char* what) {
  state.counters[what] = benchmark::Counter(items * state.iterations(), benchmark::Counter::kIsRate);
}

void DrawBatch(const QGLTriangle_c* t, int count) { QGLColoredTriangles(t, count); }

void BM_ColorFieldDraw(benchmark::State& state) {
  OpenWindow();
  const std::vector<QGLTriangle_c>& triangles = FieldTriangles();
  SigHold_c hold;
  for (auto _ : state) {
    QGLClearBackBuffer();
    QGLShadeModel(1);
    ForEachColorFieldBatch(triangles, &DrawBatch, &hold);
    glFinish();
  }
  QGLShadeModel(0);
  Rate(state, static_cast<double>(triangles.size()), "triangles/s");
  state.counters["triangles"] = static_cast<double>(triangles.size());
}

// Baseline: raw GL, the same triangles and colours (the index in the red
// channel, as the driver gives it), `batch` triangles per glBegin/glEnd.
void RawTriangles(benchmark::State& state, std::size_t batch) {
  OpenWindow();
  const std::vector<QGLTriangle_c>& triangles = FieldTriangles();
  glShadeModel(GL_SMOOTH);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (std::size_t first = 0; first < triangles.size(); first += batch) {
      const std::size_t end = std::min(triangles.size(), first + batch);
      glBegin(GL_TRIANGLES);
      for (std::size_t t = first; t < end; ++t)
        for (const QGLTriangleVertex_c& v : triangles[t].v) {
          glColor4ub(static_cast<GLubyte>(v.index & 0xFF), 0, 0, 255);
          glVertex3f(v.x, v.y, v.z);
        }
      glEnd();
    }
    glFinish();
  }
  glShadeModel(GL_FLAT);
  Rate(state, static_cast<double>(triangles.size()), "triangles/s");
}

void BM_RawGLTrianglesSameBatches(benchmark::State& state) { RawTriangles(state, kColorFieldBatch); }
void BM_RawGLTrianglesOneBatch(benchmark::State& state) { RawTriangles(state, ~std::size_t(0) / 2); }

// The arrows of a 256 x 256 slice, and the same primitives recorded once.
struct ArrowScene {
  SliceField field{256};
  ArrowSet set;
  ArrowStyle_c style = DefaultArrowStyle();
  struct Primitive {
    GLenum mode;
    int colour;
    int first, count; // points in `points`
  };
  std::vector<Primitive> primitives;
  std::vector<float> points;
  std::size_t segments = 0;

  ArrowScene() {
    set.count = field.n * field.n;
    set.locations = field.locations.data();
    set.component[0] = field.u.data();
    set.component[1] = field.v.data();
    set.maximum = 1.5f;
    set.symbolSize = 2.0f;
    set.sliceAxis = 2;
    Recorder r(*this);
    DrawArrowSet(set, style, {}, false, r);
  }

  class Recorder : public SymbolSink {
  public:
    explicit Recorder(ArrowScene& s) : s_(s) {}
    void Color(int index) override { colour_ = index; }
    void Line(const float a[3], const float b[3]) override {
      Add(GL_LINES, a, 1);
      for (int c = 0; c < 3; ++c) s_.points.push_back(b[c]);
      s_.primitives.back().count = 2;
      ++s_.segments;
    }
    void Polyline(int n, const float* p) override {
      Add(GL_LINE_STRIP, p, n);
      s_.segments += n > 1 ? n - 1 : 0;
    }
    void Polygon(int n, const float* p) override { Add(GL_POLYGON, p, n); }
    void Point(const float p[3]) override { Add(GL_POINTS, p, 1); }
    void PushName(int) override {}
    void PopName() override {}

  private:
    void Add(GLenum mode, const float* p, int n) {
      s_.primitives.push_back({mode, colour_, static_cast<int>(s_.points.size() / 3), n});
      s_.points.insert(s_.points.end(), p, p + 3 * n);
    }
    ArrowScene& s_;
    int colour_ = kArrowColor;
  };
};

const ArrowScene& Arrows() {
  static const ArrowScene scene;
  return scene;
}

void BM_ArrowsDraw(benchmark::State& state) {
  OpenWindow();
  const ArrowScene& a = Arrows();
  QGLSymbolSink sink;
  SigHold_c hold;
  for (auto _ : state) {
    QGLClearBackBuffer();
    DrawArrowSet(a.set, a.style, {}, false, sink, &hold);
    glFinish();
  }
  Rate(state, static_cast<double>(a.set.count), "arrows/s");
  state.counters["segments"] = static_cast<double>(a.segments);
}

// Baseline: raw GL, the same lines and strips in the same colours, one
// glBegin/glEnd each.
void BM_RawGLArrowPrimitives(benchmark::State& state) {
  OpenWindow();
  const ArrowScene& a = Arrows();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    int colour = -1;
    for (const ArrowScene::Primitive& p : a.primitives) {
      if (p.colour != colour) {
        colour = p.colour;
        glColor4ub(static_cast<GLubyte>(colour & 0xFF), 0, 0, 255);
      }
      glBegin(p.mode);
      for (int k = 0; k < p.count; ++k) {
        const float* v = &a.points[3 * static_cast<std::size_t>(p.first + k)];
        glVertex3f(v[0], v[1], v[2]);
      }
      glEnd();
    }
    glFinish();
  }
  Rate(state, static_cast<double>(a.set.count), "arrows/s");
}

// Reference: every segment in one GL_LINES batch.
void BM_RawGLArrowSegmentsOneBatch(benchmark::State& state) {
  OpenWindow();
  const ArrowScene& a = Arrows();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4ub(kArrowColor, 0, 0, 255);
    glBegin(GL_LINES);
    for (const ArrowScene::Primitive& p : a.primitives)
      for (int k = 0; k + 1 < p.count; ++k) {
        const float* v = &a.points[3 * static_cast<std::size_t>(p.first + k)];
        glVertex3f(v[0], v[1], v[2]);
        glVertex3f(v[3], v[4], v[5]);
      }
    glEnd();
    glFinish();
  }
  Rate(state, static_cast<double>(a.set.count), "arrows/s");
}

#define REZA_DRAW_BENCH(fn)                                                                                  \
  BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
REZA_DRAW_BENCH(BM_ColorFieldDraw);
REZA_DRAW_BENCH(BM_RawGLTrianglesSameBatches);
REZA_DRAW_BENCH(BM_RawGLTrianglesOneBatch);
REZA_DRAW_BENCH(BM_ArrowsDraw);
REZA_DRAW_BENCH(BM_RawGLArrowPrimitives);
REZA_DRAW_BENCH(BM_RawGLArrowSegmentsOneBatch);

} // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "0", 0);
  return headlessgl::RunBenchmarks(argc, argv);
}

// Drawing cached isosurface triangles (10^5 and 10^6) through the QGL table,
// one coloured polygon per triangle with its shading index from the normal,
// against raw GL drawing the same triangles with the same colours one
// glBegin/glEnd each, and in one batch. Headless window, Mesa's software
// rasteriser (set here unless the environment says otherwise).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/headlessgl.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/draw/ogldriver.h"
#include "vuvudod/draw/oglwindow.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/fields/isodraw.h"

namespace {

constexpr int kFirst = 16, kLast = 189;

using headlessgl::OpenWindow;

// n small triangles scattered over the view, with unit normals.
struct Mesh {
  IsoTriangleBuffer buffer;
  std::vector<float> vertices; // 9 per triangle
  std::vector<int> colours;    // 3 per triangle
  explicit Mesh(int n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> pos(-150.0f, 150.0f), dir(-1.0f, 1.0f);
    buffer.records =
        static_cast<uint8_t*>(MemAllocate(static_cast<std::size_t>(n) * kIsoTriangleBytes, "bench", 0));
    buffer.capacity = n * kIsoTriangleBytes;
    buffer.count = n;
    vertices.resize(static_cast<std::size_t>(n) * 9);
    colours.resize(static_cast<std::size_t>(n) * 3);
    const int base = kFirst + (kLast - kFirst) / 2, half = (kLast - kFirst) / 2;
    for (int t = 0; t < n; ++t) {
      IsoTriangle tri;
      tri.cls = 1;
      const float cx = pos(rng), cy = pos(rng), cz = pos(rng) / 10.0f;
      for (int k = 0; k < 3; ++k) {
        tri.vertex[k][0] = cx + 4.0f * std::cos(2.1f * k);
        tri.vertex[k][1] = cy + 4.0f * std::sin(2.1f * k);
        tri.vertex[k][2] = cz;
        float nx = dir(rng), ny = dir(rng), nz = dir(rng);
        const float l = std::sqrt(nx * nx + ny * ny + nz * nz) + 1e-6f;
        tri.normal[k][0] = nx / l, tri.normal[k][1] = ny / l, tri.normal[k][2] = nz / l;
        colours[3 * t + k] = IsoColorIndex(tri.normal[k], 1.0f, base, half);
        for (int c = 0; c < 3; ++c) vertices[9 * t + 3 * k + c] = tri.vertex[k][c];
      }
      uint8_t* r = buffer.records + static_cast<std::size_t>(t) * kIsoTriangleBytes;
      r[0] = tri.cls;
      std::memcpy(r + 1, tri.vertex, 36);
      std::memcpy(r + 37, tri.normal, 36);
    }
  }
  ~Mesh() { FreeIsoTriangles(buffer); }
};

void Rate(benchmark::State& state) {
  state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}

void BM_IsoDraw(benchmark::State& state) {
  OpenWindow();
  Mesh mesh(static_cast<int>(state.range(0)));
  SigHold_c hold;
  for (auto _ : state) {
    QGLClearBackBuffer();
    DrawIsoTriangles(mesh.buffer, kFirst, kLast, 1.0f, 0, &hold);
    glFinish();
  }
  Rate(state);
}

// Baseline: raw GL, one glBegin/glEnd per triangle, colours as the driver
// gives them (the index in the red channel); GL_TRIANGLES, or GL_POLYGON as
// the driver's coloured polygon uses (Mesa merges consecutive triangle
// primitives but not polygons).
void RawGLPerTriangle(benchmark::State& state, GLenum mode) {
  OpenWindow();
  Mesh mesh(static_cast<int>(state.range(0)));
  glShadeModel(GL_SMOOTH);
  const int n = mesh.buffer.count;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int t = 0; t < n; ++t) {
      glBegin(mode);
      for (int k = 0; k < 3; ++k) {
        glColor4ub(static_cast<GLubyte>(mesh.colours[3 * t + k]), 0, 0, 255);
        const float* v = &mesh.vertices[9 * t + 3 * k];
        glVertex3f(v[0], v[1], v[2]);
      }
      glEnd();
    }
    glFinish();
  }
  glShadeModel(GL_FLAT);
  Rate(state);
}

void BM_RawGLPerTriangle(benchmark::State& state) { RawGLPerTriangle(state, GL_TRIANGLES); }
void BM_RawGLPerPolygon(benchmark::State& state) { RawGLPerTriangle(state, GL_POLYGON); }

// Reference: raw GL, all triangles in one batch.
void BM_RawGLOneBatch(benchmark::State& state) {
  OpenWindow();
  Mesh mesh(static_cast<int>(state.range(0)));
  glShadeModel(GL_SMOOTH);
  const int n = mesh.buffer.count;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < n; ++t) {
      for (int k = 0; k < 3; ++k) {
        glColor4ub(static_cast<GLubyte>(mesh.colours[3 * t + k]), 0, 0, 255);
        const float* v = &mesh.vertices[9 * t + 3 * k];
        glVertex3f(v[0], v[1], v[2]);
      }
    }
    glEnd();
    glFinish();
  }
  glShadeModel(GL_FLAT);
  Rate(state);
}

BENCHMARK(BM_IsoDraw)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RawGLPerTriangle)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RawGLPerPolygon)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RawGLOneBatch)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) { return headlessgl::RunBenchmarks(argc, argv); }

// An index slice (a grid plane) and a level slice (halfway between two
// planes) of a 256^3 grid, made afresh every iteration (the scalar's update
// time changes), against a plain loop that copies the same grid plane into
// an array in the same order. One per axis: axis 2 reads whole rows, axes 0
// and 1 read the grid with a stride. Medians of 5; the ratio lines at the
// end are the result.
#include "bench/medianreporter.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/fields/slicetestgrid.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/fields/slice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kN = 256;

// The scene is built once, on first use through TheScene, and shared by all the benchmarks.
struct Scene {
  std::unique_ptr<scenetest::FakeFile> file;
  DataClass* cls = nullptr;
  slicetest::TestGrid* grid = nullptr;
  // The field index returned by AddField is used for both updateTimes and the GetScalar calls.
  int scalar = 0;
  Slice* index[3] = {};
  Slice* level[3] = {};
  Scene() {
    SigHold_c::DisableHolds();
    file = std::make_unique<scenetest::FakeFile>(5);
    cls = file->AddNewClass("bench");
    grid = new slicetest::TestGrid("cube", file.get(), cls, kN, kN, kN, 2,
                                   [](int i, int j, int k) { return Point3f(float(i), float(j), float(k)); });
    scalar = grid->AddField("f", [](const Point3f& p) { return std::sin(0.05f * p.x) + 0.01f * p.y * p.z; });
    for (int axis = 0; axis < 3; ++axis) {
      SliceDefinition d;
      d.classId = cls->GetId();
      d.gridId = grid->GetId();
      d.plane.axis = axis;
      d.name = "index " + std::to_string(axis);
      d.plane.kind = kIndexSliceKind;
      d.plane.position = 100.0; // cell 102.0: one plane
      index[axis] = new IndexSlice(d, cls->GetId());
      d.name = "level " + std::to_string(axis);
      d.plane.kind = kLevelSliceKind;
      d.plane.position = 1.0; // 127.245: between planes 127 and 128
      level[axis] = new LevelSlice(d, cls->GetId());
    }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void MakeSlice(benchmark::State& state, bool isLevel) {
  Scene& s = TheScene();
  // state.range(0) is the axis, 0 to 2, from DenseRange.
  Slice& slice = *(isLevel ? s.level : s.index)[state.range(0)];
  double stamp = 1.0;
  for (auto _ : state) {
    // stamp starts at 1 and grows by 1, so each iteration sets an update time the slice has not
    // seen before.
    s.grid->updateTimes[s.scalar] = stamp;
    stamp += 1.0;
    const float* v = slice.GetScalar(0, s.scalar);
    benchmark::DoNotOptimize(v);
    // Each GetScalar is paired with a ReleaseScalar in the same iteration.
    slice.ReleaseScalar(0, s.scalar);
  }
}

void BM_IndexSlice(benchmark::State& state) { MakeSlice(state, false); }
void BM_LevelSlice(benchmark::State& state) { MakeSlice(state, true); }

// The plane at index 127 of the axis, first direction fastest.
void BM_CopyPlane(benchmark::State& state) {
  Scene& s = TheScene();
  DataContainXD_c<float>* values = s.grid->GetScalar(s.scalar, 0);
  s.grid->ReleaseScalar(s.scalar, 0);
  const int axis = static_cast<int>(state.range(0));
  // i is fastest. Axis 0 walks j (stride 256) and then k (65536) at i = 127. Axis 1 walks i and
  // then k at j = 127. Axis 2 walks i and then j at k = 127. Example: on axis 0, output (j, i)
  // reads 127 + j*65536 + i*256.
  const int64_t si = 1, sj = kN, sk = int64_t(kN) * kN;
  const int64_t first = axis == 0 ? sj : si, second = axis == 2 ? sj : sk,
                plane = axis == 0   ? si
                        : axis == 1 ? sj
                                    : sk;
  std::vector<float> out(size_t(kN) * kN);
  for (auto _ : state) {
    const float* base = values->GetData() + 127 * plane;
    for (int j = 0; j < kN; ++j) {
      const float* row = base + j * second;
      float* o = out.data() + size_t(kN) * j;
      // Axes 1 and 2 have contiguous rows. Axis 0 reads one float every 256.
      if (first == 1) {
        for (int i = 0; i < kN; ++i) o[i] = row[i];
      } else {
        for (int i = 0; i < kN; ++i) o[i] = row[i * first];
      }
    }
    benchmark::DoNotOptimize(out.data());
    // ClobberMemory keeps the stores into out from being dropped.
    benchmark::ClobberMemory();
  }
}

// The same with memcpy per row (axes 1 and 2, whose rows are contiguous).
void BM_MemcpyPlane(benchmark::State& state) {
  Scene& s = TheScene();
  DataContainXD_c<float>* values = s.grid->GetScalar(s.scalar, 0);
  s.grid->ReleaseScalar(s.scalar, 0);
  const int axis = static_cast<int>(state.range(0));
  // The strides are as in BM_CopyPlane. Only axes 1 and 2 are registered, because axis 0's rows
  // are not contiguous.
  const int64_t second = axis == 2 ? kN : int64_t(kN) * kN, plane = axis == 1 ? kN : int64_t(kN) * kN;
  std::vector<float> out(size_t(kN) * kN);
  for (auto _ : state) {
    const float* base = values->GetData() + 127 * plane;
    for (int j = 0; j < kN; ++j)
      std::memcpy(out.data() + size_t(kN) * j, base + j * second, sizeof(float) * kN);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_MemcpyPlane)->DenseRange(1, 2)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CopyPlane)->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_IndexSlice)->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LevelSlice)->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int axis = 0; axis < 3; ++axis) {
    const std::string a = "/" + std::to_string(axis);
    // These are ns medians under the default time unit, so dividing by 1000 prints µs. operator[]
    // gives 0 for a missing name, which skips the axis at the next check.
    const double copy = reporter.medians["BM_CopyPlane" + a];
    if (copy <= 0) continue;
    std::printf("axis %d: index slice %.3fx, level slice %.3fx the plain loop (%.1f us)\n", axis,
                reporter.medians["BM_IndexSlice" + a] / copy, reporter.medians["BM_LevelSlice" + a] / copy,
                copy / 1000.0);
    const double mem = reporter.medians["BM_MemcpyPlane" + a];
    // Axis 0 has no memcpy run, so mem is 0 there and only the plain-loop line prints.
    if (mem > 0)
      std::printf("axis %d: index slice %.3fx, level slice %.3fx a memcpy per row (%.1f us)\n", axis,
                  reporter.medians["BM_IndexSlice" + a] / mem, reporter.medians["BM_LevelSlice" + a] / mem,
                  mem / 1000.0);
  }
  return 0;
}

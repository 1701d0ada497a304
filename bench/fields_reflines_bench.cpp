// Reference lines of x and y on a 256^2 horizontal slice (five levels per
// axis), drawn to a driver that discards the lines: with automatic levels,
// which are worked out, traced and labelled again on every pass, and with
// explicit levels, which are traced once and drawn from the cache. The
// baseline traces the same two coordinate fields with the same levels
// (DoContours alone, no labels, no drawing). Medians of 5; the ratio lines
// at the end are the result.
#include "bench/medianreporter.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "tests/vuvudod/fields/slicetestgrid.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/fields/reflines.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/scene/coordsystem.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kN = 256;

void DiscardPolyline(const float (*)[3], int) {}

struct Scene {
  std::unique_ptr<CoordinateSystem> cs;
  std::unique_ptr<scenetest::FakeFile> file;
  DataClass* cls = nullptr;
  slicetest::TestGrid* grid = nullptr;
  Slice* slice = nullptr;
  PlotRefLines* automatic = nullptr;
  PlotRefLines* fixed = nullptr;
  Scene() {
    SigHold_c::DisableHolds();
    recqgl::Install();
    qglTable.Polyline = &DiscardPolyline;
    cs = std::make_unique<CartesianCoordinateSystem>(450, -450, 450, -450, 450, -450);
    file = std::make_unique<scenetest::FakeFile>(5);
    cls = file->AddNewClass("bench");
    // A gently warped plane so that the lines are not grid lines.
    grid = new slicetest::TestGrid("plane", file.get(), cls, kN, kN, 3, 2, [](int i, int j, int k) {
      return Point3f(-400.0f + 3.0f * i + 2.0f * std::sin(0.05f * j),
                     -400.0f + 3.0f * j + 2.0f * std::cos(0.05f * i), -100.0f + 100.0f * k);
    });
    grid->AddField("f", [](const Point3f& p) { return p.x; });
    SliceDefinition d;
    d.name = "middle";
    d.classId = cls->GetId();
    d.gridId = grid->GetId();
    d.plane.axis = 2;
    d.plane.kind = kIndexSliceKind;
    d.plane.position = 0.0;
    slice = new IndexSlice(d, cls->GetId());
    automatic = dynamic_cast<PlotRefLines*>(&slice->FindOperator(PlotRefLines::kTypeCode));
    fixed = new PlotRefLines(slice);
    std::vector<uint32_t> words(kOptionWords, 0);
    const float levels[6] = {300, -300, 120, 300, -300, 120};
    std::memcpy(words.data(), levels, sizeof levels);
    fixed->SetOptions(words.data());
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_RefLinesAutomatic(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) s.automatic->Plot(s.grid->GetId(), twString(""));
}

void BM_RefLinesExplicitCached(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) s.fixed->Plot(s.grid->GetId(), twString(""));
}

// DoContours of the x and y fields with the automatic levels of each.
void BM_TraceBaseline(benchmark::State& state) {
  Scene& s = TheScene();
  const float* locations = s.slice->GetLocations(0, -1);
  std::vector<float> fields[2];
  ContourOptions levels[2];
  for (int a = 0; a < 2; ++a) {
    const RefLineRange r = RefLineField(locations, kN * kN, a, *s.cls, fields[a]);
    ComputeContourLevels(r.max, r.min, levels[a], 5);
  }
  for (auto _ : state) {
    for (int a = 0; a < 2; ++a) {
      ContourGrid g;
      g.ni = kN;
      g.nj = kN;
      g.locations = locations;
      g.values = fields[a].data();
      ContourSet set;
      DoContours(g, levels[a], set);
      benchmark::DoNotOptimize(set.levels.data());
    }
  }
  s.slice->ReleaseLocations(0, -1);
}

BENCHMARK(BM_TraceBaseline)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RefLinesAutomatic)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RefLinesExplicitCached)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double base = reporter.medians["BM_TraceBaseline"];
  if (base > 0)
    std::printf(
        "automatic reference lines per pass %.3fx, explicit (cached) %.3fx the tracing alone (%.1f us)\n",
        reporter.medians["BM_RefLinesAutomatic"] / base, reporter.medians["BM_RefLinesExplicitCached"] / base,
        base);
  return 0;
}

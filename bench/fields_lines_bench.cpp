// Contours and streamlines against their peers in the same run.
//
// Contours: DoContours on a 1024 x 1024 slice, 20 levels, against
// contourpy's 'serial' lines of the same levels on the same float32 values.
// Streamlines: both qualities on 100^2, 300^2 and 1000^2 slices of a
// uniform, a vortex and a smooth random flow, in microseconds per traced
// point, against vtkStreamTracer (RK2, 0.45-cell steps, seeds at every third
// cell centre) on 100^2 and 300^2. Peers are timed by
// bench/fields_lines_peer.py on the files this program writes; medians of
// 5 (vtkStreamTracer on 300^2: one run). The ratio lines at the end are the
// result.
//
// Set REZA_FIELDS_LINES_PEER=0 to skip the peers.
#include "bench/streamcase.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "twClib/twsigfig.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/draw/colorblock.h"
#include "vuvudod/fields/colorfield.h"
#include "vuvudod/fields/contour.h"
#include "vuvudod/fields/contourlabel.h"
#include "vuvudod/fields/streamline.h"
#include "vuvudod/symbols/scale.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Writes the vector's raw bytes with no header or count, so the reader must take the element count
// from the file size or from the sizes passed alongside it.
void WriteFloats(const std::string& path, const std::vector<float>& v) {
  std::ofstream out(path, std::ios::binary);
  // The peer reads little-endian float32, this machine's order.
  out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
}

// ---------------------------------------------------------------------------
// Contours

struct ContourCase {
  std::string name;
  int n;
  std::vector<float> loc, val, levels;
};

std::unique_ptr<ContourCase> MakeContourCase(int n) {
  // The name, for example "c1024", is the benchmark suffix, the peer's key and the stem of the
  // files written for the peer.
  std::unique_ptr<ContourCase> c(new ContourCase{"c" + std::to_string(n), n, {}, {}, {}});
  // Three floats per point: x = i, y = j, z = 0, so the grid is one unit per cell. The size_t
  // casts keep the products out of int arithmetic.
  c->loc.resize(3 * static_cast<std::size_t>(n) * n);
  c->val.resize(static_cast<std::size_t>(n) * n);
  // A fixed seed gives the same values in every run, so our timings and the peer's are taken on
  // identical data.
  uint32_t seed = 5;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const std::size_t p = static_cast<std::size_t>(j) * n + i;
      c->loc[3 * p] = static_cast<float>(i);
      c->loc[3 * p + 1] = static_cast<float>(j);
      c->loc[3 * p + 2] = 0;
      // A multiply-add on a uint32_t wraps modulo 2^32. Its top 24 bits (seed >> 8) divided by
      // 2^24 give a value in [0, 1), so the noise term adds at most 0.02.
      seed = seed * 1664525u + 1013904223u;
      // x and y run from 0 up to just under 12 across the slice, whatever n is.
      const float x = 12.0f * i / n, y = 12.0f * j / n;
      c->val[p] = std::sin(x) * std::cos(0.7f * y) + 0.5f * std::sin(0.3f * x * y) +
                  0.02f * (static_cast<float>(seed >> 8) / 16777216.0f);
    }
  float lo = c->val[0], hi = c->val[0];
  for (float v : c->val) lo = std::min(lo, v), hi = std::max(hi, v);
  ContourOptions o{};
  ComputeContourLevels(hi, lo, o, 20);
  // 20 levels inside the range, off the data's round numbers.
  const float step = (hi - lo) / 21;
  for (int k = 0; k < 20; ++k) c->levels.push_back(lo + step * (k + 1) + 1e-4f);
  return c;
}

ContourOptions Levels(const ContourCase& c) {
  // The highest level, the lowest, and their spacing, in the same high-then-low order as
  // ComputeContourLevels. There are 20 levels and so 19 gaps, so (back - front) / 19 equals the
  // step that MakeContourCase used.
  return ContourOptions{c.levels.back(), c.levels.front(), (c.levels.back() - c.levels.front()) / 19};
}

void BM_Contours(benchmark::State& state, const ContourCase* c) {
  ContourGrid g;
  g.ni = g.nj = c->n;
  g.locations = c->loc.data();
  g.values = c->val.data();
  // The counts are reset in each iteration, so the counters report one pass's output and not a sum
  // over all iterations.
  long points = 0, lines = 0;
  for (auto _ : state) {
    ContourSet set;
    DoContours(g, Levels(*c), set);
    points = lines = 0;
    for (const ContourLevel& l : set.levels)
      for (const ContourLine& line : l.lines) points += line.pointCount, ++lines;
    // Keeps the compiler from discarding the contour set as unused.
    benchmark::DoNotOptimize(set.levels.data());
  }
  // RatioReporter reads the "points" counter to print next to the median.
  state.counters["points"] = static_cast<double>(points);
  state.counters["lines"] = static_cast<double>(lines);
}

// Label mode 2: the tracing plus the label placement (a fixed-advance text
// width stands in for the stroke font).
void BM_ContoursLabelled(benchmark::State& state, const ContourCase* c) {
  ContourGrid g;
  g.ni = g.nj = c->n;
  g.locations = c->loc.data();
  g.values = c->val.data();
  twSigFig figures;
  long labels = 0;
  for (auto _ : state) {
    ContourSet set;
    std::vector<int32_t> counts;
    // The same counts vector that DoContours gets here is handed to PlaceContourLabels.
    DoContours(g, Levels(*c), set, &counts);
    // The text width is advance per character. Example: with labelScale 10, advance is 2, so the
    // label "0.25" is 8 wide.
    const float advance = set.labelScale * 0.25f * 0.8f;
    PlaceContourLabels(
        g, 2, counts, figures, [=](const char* t) { return advance * std::strlen(t); }, set);
    labels = 0;
    for (const ContourLevel& l : set.levels) labels += static_cast<long>(l.labels.size());
    benchmark::DoNotOptimize(set.levels.data());
  }
  state.counters["labels"] = static_cast<double>(labels);
}

// ---------------------------------------------------------------------------
// Coloured fields: the build of a 1000^2 slice through a linear scale and
// through a 50-point scale list.

void BM_ColorField(benchmark::State& state, const ContourCase* c, bool list) {
  // Left empty when list is false, which is the case registered as "linear".
  ScaleListRef points;
  if (list) {
    points = ScaleListMake("bench");
    float lo = c->val[0], hi = c->val[0];
    for (float v : c->val) lo = std::min(lo, v), hi = std::max(hi, v);
    // The products are in float, so row 0 sits at lo, the last row at hi, and the rows between are
    // evenly spaced.
    for (int r = 0; r < kScaleRows; ++r) points->Insert(lo + (hi - lo) * r / (kScaleRows - 1), r);
  }
  ColorFieldInput in;
  in.ni = in.nj = c->n;
  in.locations = c->loc.data();
  in.values = c->val.data();
  // Starting at the opposite extremes lets the first value replace both bounds.
  in.max = -1e30f;
  in.min = 1e30f;
  for (float v : c->val) in.max = std::max(in.max, v), in.min = std::min(in.min, v);
  in.colorTop = ScaleColorTop();
  in.colorBottom = ScaleColorBottom();
  std::vector<QGLTriangle_c> triangles;
  for (auto _ : state) {
    // The Scale is built inside the loop, so its construction is part of the timed build.
    Scale scale(points, in.max, in.min, in.colorTop, in.colorBottom);
    BuildColorField(
        in, DefaultColorFieldOptions(), [&](float v) { return scale.DataToColor(v); }, triangles);
    benchmark::DoNotOptimize(triangles.data());
  }
  // This is the size after the last iteration.
  state.counters["triangles"] = static_cast<double>(triangles.size());
}

// ---------------------------------------------------------------------------
// Streamlines

void BM_Stream(benchmark::State& state, const StreamCase* s, int quality) {
  // The grid is built once, outside the timed loop, so only the tracing is measured.
  const StreamGrid g = StreamGridOf(*s, quality);
  long points = 0, lines = 0;
  for (auto _ : state) {
    std::vector<StreamLine> out;
    TraceStreamLines(g, out);
    points = 0;
    for (const StreamLine& l : out) points += l.PointCount();
    lines = static_cast<long>(out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points"] = static_cast<double>(points);
  state.counters["lines"] = static_cast<double>(lines);
}

// Medians of our runs by benchmark name (ms), and the point counts.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> medians, points;
  // Only median aggregates are kept, keyed by the registered name, for example "Contours/c1024".
  // With Unit(kMillisecond), the adjusted real time is in ms.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        auto p = r.counters.find("points");
        if (p != r.counters.end()) points[r.run_name.function_name] = p->second;
      }
    // Forwarding keeps the usual console table.
    ConsoleReporter::ReportRuns(runs);
  }
};

struct Peer {
  double ms;
  long count;
};

std::map<std::string, Peer> RunPeers(const std::string& args) {
  std::map<std::string, Peer> peers;
  // REZA_FIELDS_LINES_PEER_PY is joined to the literal at compile time. Each entry in args starts
  // with a space.
  const std::string cmd = "/usr/bin/python3 " REZA_FIELDS_LINES_PEER_PY + args;
  FILE* p = popen(cmd.c_str(), "r");
  // If the peer cannot start, the map is empty and every peer column is simply left out.
  if (!p) return peers;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    // All of the peer's output is echoed. Only lines of the form "peer <name> <ms> <count>" are
    // parsed, and a repeated name keeps its last value.
    std::fputs(line, stdout);
    std::istringstream s(line);
    std::string kind, name;
    Peer peer{};
    if (s >> kind >> name && kind == "peer" && s >> peer.ms >> peer.count) peers[name] = peer;
  }
  pclose(p);
  return peers;
}

} // namespace

int main(int argc, char** argv) {
  // Holds are disabled before any benchmark runs.
  SigHold_c::DisableHolds();
  benchmark::Initialize(&argc, argv);
  std::vector<std::unique_ptr<ContourCase>> contours;
  contours.push_back(MakeContourCase(1024));
  // This 1000^2 case is used only for the coloured-field build and is never written for the peer.
  std::unique_ptr<ContourCase> field = MakeContourCase(1000);
  // A scale colour block of 50 indices, as the scale tests make it.
  recqgl::Install();
  std::unique_ptr<ColorBlock> filler(new ColorBlock(124, 124));
  filler->Register();
  EnsureScaleColorBlock();
  std::vector<std::unique_ptr<StreamCase>> streams;
  // Nine cases: three flows times three sizes, with names such as "vortex_1000".
  for (const char* flow : {"uniform", "vortex", "random"})
    for (int n : {100, 300, 1000}) streams.push_back(MakeStreamCase(flow, n));

  std::map<std::string, Peer> peers;
  const char* skip = std::getenv("REZA_FIELDS_LINES_PEER");
  char pattern[] = "/tmp/fieldslinesXXXXXX";
  // mkdtemp fills in pattern in place and returns null on failure, which also skips the peers. dir
  // points into pattern, which lives until main returns.
  const char* dir = (skip && std::string(skip) == "0") ? nullptr : mkdtemp(pattern);
  std::vector<std::string> files;
  if (dir) {
    std::string args;
    for (auto& c : contours) {
      const std::string v = std::string(dir) + "/" + c->name + ".raw",
                        l = std::string(dir) + "/" + c->name + ".lv";
      WriteFloats(v, c->val);
      WriteFloats(l, c->levels);
      files.push_back(v);
      files.push_back(l);
      // Example entry: " contour c1024=<dir>/c1024.raw:1024:1024:<dir>/c1024.lv".
      args +=
          " contour " + c->name + "=" + v + ":" + std::to_string(c->n) + ":" + std::to_string(c->n) + ":" + l;
    }
    for (auto& s : streams) {
      // Only the 100^2 and 300^2 flows are sent to the peer.
      if (s->n > 300) continue;
      s->pathA = std::string(dir) + "/" + s->name + ".a";
      s->pathB = std::string(dir) + "/" + s->name + ".b";
      WriteFloats(s->pathA, s->a);
      WriteFloats(s->pathB, s->b);
      files.push_back(s->pathA);
      files.push_back(s->pathB);
      // The last field is the run count: 5 runs on 100^2 and 1 on 300^2.
      args += " stream " + s->name + "=" + s->pathA + ":" + s->pathB + ":" + std::to_string(s->n) + ":" +
              (s->n > 100 ? "1" : "5");
    }
    peers = RunPeers(args);
    // The files are removed only after pclose has waited for the peer, and rmdir needs the
    // directory to be empty.
    for (const std::string& f : files) std::remove(f.c_str());
    rmdir(dir);
  }

  // Registration comes after the peers have finished, so their runs never overlap ours. Five
  // repetitions with aggregates only give RatioReporter its median.
  for (const auto& c : contours)
    benchmark::RegisterBenchmark(("Contours/" + c->name).c_str(), BM_Contours, c.get())
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  for (const auto& c : contours)
    benchmark::RegisterBenchmark(("ContoursLabelled/" + c->name).c_str(), BM_ContoursLabelled, c.get())
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  for (bool list : {false, true})
    benchmark::RegisterBenchmark(list ? "ColorFieldBuild/c1000/list50" : "ColorFieldBuild/c1000/linear",
                                 BM_ColorField, field.get(), list)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  const char* qualities[] = {"faster", "better"};
  for (const auto& s : streams)
    for (int q = 0; q < 2; ++q) {
      // Faster quality lets vortex lines spiral on until they leave the
      // slice or reach the step cap: some 5 x 10^8 points (several GB) on
      // 1000^2, so that case is left out.
      if (q == kStreamFaster && s->name == "vortex_1000") continue;
      // Iterations(1) makes each repetition a single trace, so the median is taken over 5 traces.
      benchmark::RegisterBenchmark(("Stream/" + s->name + "/" + qualities[q]).c_str(), BM_Stream, s.get(), q)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(5)
          ->Iterations(1)
          ->ReportAggregatesOnly(true);
    }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nContours, DoContours median / contourpy 'serial' median (20 levels):\n");
  for (const auto& c : contours) {
    auto ours = reporter.medians.find("Contours/" + c->name);
    auto peer = peers.find("contourpy_serial/" + c->name);
    // This case is absent when a --benchmark_filter excluded it.
    if (ours == reporter.medians.end()) continue;
    std::printf("  %-8s ours %8.2f ms (%.0f points)", c->name.c_str(), ours->second,
                reporter.points["Contours/" + c->name]);
    if (peer != peers.end())
      std::printf(" | contourpy %8.2f ms (%ld points) x%.2f", peer->second.ms, peer->second.count,
                  ours->second / peer->second.ms);
    std::printf("\n");
    auto labelled = reporter.medians.find("ContoursLabelled/" + c->name);
    if (labelled != reporter.medians.end())
      std::printf("  %-8s label mode 2 %8.2f ms (x%.2f of label mode 0)\n", c->name.c_str(), labelled->second,
                  labelled->second / ours->second);
  }
  std::printf("\nScale colour block indices %d..%d", ScaleColorBottom(), ScaleColorTop());
  for (const char* k : {"ColorFieldBuild/c1000/linear", "ColorFieldBuild/c1000/list50"})
    if (reporter.medians.count(k)) std::printf("\n%s: %.2f ms", k, reporter.medians[k]);
  std::printf("\n\nStreamlines, microseconds per traced point (median run):\n");
  for (const auto& s : streams)
    for (int q = 0; q < 2; ++q) {
      const std::string key = "Stream/" + s->name + "/" + qualities[q];
      auto ours = reporter.medians.find(key);
      if (ours == reporter.medians.end()) continue;
      const double pts = reporter.points[key];
      // ms * 1000 / points gives microseconds per point. Example: 12 ms for 40000 points is 0.300
      // us/point.
      const double us = pts > 0 ? ours->second * 1000 / pts : 0;
      std::printf("  %-14s %-6s %9.2f ms %9.0f points %7.3f us/point", s->name.c_str(), qualities[q],
                  ours->second, pts, us);
      // The peer key has no quality in it, so the same vtkStreamTracer figure appears on both
      // quality rows.
      auto peer = peers.find("vtkStreamTracer/" + s->name);
      if (peer != peers.end() && peer->second.count > 0) {
        const double vus = peer->second.ms * 1000 / peer->second.count;
        std::printf(" | vtkStreamTracer %.3f us/point (%ld points) x%.3f", vus, peer->second.count, us / vus);
      }
      std::printf("\n");
    }
  std::printf("\nStreamlines, 1000^2 time / 300^2 time (bar 15x):\n");
  for (const char* flow : {"uniform", "vortex", "random"})
    for (int q = 0; q < 2; ++q) {
      const std::string big = std::string("Stream/") + flow + "_1000/" + qualities[q];
      const std::string mid = std::string("Stream/") + flow + "_300/" + qualities[q];
      // The excluded vortex_1000 "faster" case, and any case removed by a filter, is skipped here.
      if (!reporter.medians.count(big) || !reporter.medians.count(mid)) continue;
      // 1000^2 has about 11.1 times the points of 300^2, since (1000/300)^2 ≈ 11.1.
      std::printf("  %-8s %-6s x%.2f\n", flow, qualities[q], reporter.medians[big] / reporter.medians[mid]);
    }
  return 0;
}

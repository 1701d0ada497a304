// Marching cubes (one thread, explicit location containers) against its
// peers on the same float32 volumes in the same run: VTK's vtkMarchingCubes
// with normals (the same work), vtkFlyingEdges3D without normals (one thread
// and all threads) and scikit-image, timed by bench/fields_peer.py on the
// volume files this program writes. Medians of 5; the ratio lines at the
// end are the result.
//
// Set REZA_FIELDS_PEER=0 to skip the peers.
#include "bench/isovolume.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/fields/marchcubes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Volume = IsoVolume;

// Each of the three products lies in -1 to 1, so values span -3 to 3; the gyroid volume is cut at
// 0.
float Gyroid(float x, float y, float z) {
  const float k = 3.0f * 3.14159265f;
  return std::sin(k * x) * std::cos(k * y) + std::sin(k * y) * std::cos(k * z) +
         std::sin(k * z) * std::cos(k * x);
}

uint32_t noiseSeed = 7;
float Noise(float, float, float) {
  // Coordinates are ignored; each call steps shared state, so the noise volume depends on call
  // order.
  noiseSeed = noiseSeed * 1664525u + 1013904223u;
  // The top 24 bits divided by 2^24 give a value in [0, 1).
  return static_cast<float>(noiseSeed >> 8) / 16777216.0f;
}

// unique_ptr keeps each volume's address fixed, so pointers passed to the benchmarks stay valid.
std::vector<std::unique_ptr<Volume>> volumes;

void BM_MarchCubes(benchmark::State& state, const Volume* v) {
  int32_t triangles = 0;
  for (auto _ : state) {
    // A fresh buffer per iteration, freed after, so every pass allocates from empty.
    IsoTriangleBuffer buffer;
    MarchCubes(v->Field(), v->level, buffer);
    triangles = buffer.count;
    benchmark::DoNotOptimize(buffer.records);
    FreeIsoTriangles(buffer);
  }
  // Cells per pass: n = 128 gives 127^3 = 2,048,383; the rate multiplies by iterations and divides
  // by time.
  const double cells = std::pow(static_cast<double>(v->n - 1), 3);
  state.counters["triangles"] = triangles;
  state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
}

// Medians of our runs, by benchmark name, in ms.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> medians;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

struct Peer {
  double ms;
  long triangles;
};

std::map<std::string, Peer> RunPeers(const std::string& dir) {
  std::map<std::string, Peer> peers;
  // REZA_FIELDS_PEER_PY is a string literal joined at compile time; 5 is the peer's repetition
  // count.
  std::string cmd = "/usr/bin/python3 " REZA_FIELDS_PEER_PY " 5";
  for (const auto& v : volumes) {
    char spec[512];
    // Spec fields: name, path, three sides, -1, spacing 2/(n-1) (n = 64 gives about 0.0317) and
    // level.
    std::snprintf(spec, sizeof spec, " %s=%s:%d:%d:%d:-1:%.9g:%.9g", v->name.c_str(), v->path.c_str(), v->n,
                  v->n, v->n, 2.0 / (v->n - 1), static_cast<double>(v->level));
    cmd += spec;
  }
  (void)dir;
  FILE* p = popen(cmd.c_str(), "r");
  // If the script cannot start, no peers are returned and the ratio lines show only our times.
  if (!p) return peers;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    std::fputs(line, stdout);
    std::istringstream s(line);
    std::string kind, name;
    Peer peer{};
    // Output is echoed; only "peer NAME ms triangles" lines are kept, and a repeated name
    // overwrites the earlier one.
    if (s >> kind >> name && kind == "peer" && s >> peer.ms >> peer.triangles) peers[name] = peer;
  }
  pclose(p);
  return peers;
}

} // namespace

int main(int argc, char** argv) {
  SigHold_c::DisableHolds();
  benchmark::Initialize(&argc, argv);
  volumes.push_back(MakeIsoVolume("b1_64", 64, 0.5f, TwoBumps));
  volumes.push_back(MakeIsoVolume("b1_128", 128, 0.5f, TwoBumps));
  volumes.push_back(MakeIsoVolume("b1_256", 256, 0.5f, TwoBumps));
  volumes.push_back(MakeIsoVolume("gyroid_256", 256, 0.0f, Gyroid));
  volumes.push_back(MakeIsoVolume("noise_128", 128, 0.5f, Noise));

  std::map<std::string, Peer> peers;
  const char* skip = std::getenv("REZA_FIELDS_PEER");
  char pattern[] = "/tmp/fieldsbenchXXXXXX";
  // Peers run unless the variable is exactly "0"; if mkdtemp fails, dir is null and they are
  // skipped too.
  const char* dir = (skip && std::string(skip) == "0") ? nullptr : mkdtemp(pattern);
  if (dir) {
    for (auto& v : volumes) {
      v->path = std::string(dir) + "/" + v->name + ".raw";
      // Raw float32 values in native byte order, n^3 per file.
      std::ofstream out(v->path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(v->values.data()),
                static_cast<std::streamsize>(v->values.size() * sizeof(float)));
    }
    peers = RunPeers(dir);
    for (auto& v : volumes) std::remove(v->path.c_str());
    // rmdir needs an empty directory, so the files are removed first.
    rmdir(dir);
  }

  // Registered after the peers have run; five repetitions with aggregates only yield the median
  // the reporter keeps.
  for (const auto& v : volumes)
    benchmark::RegisterBenchmark(("MarchCubes/" + v->name).c_str(), BM_MarchCubes, v.get())
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nRatios, MarchCubes (one thread) median / peer median:\n");
  const char* tools[] = {"vtkMarchingCubes_normals", "vtkFlyingEdges3D_1thread",
                         "vtkFlyingEdges3D_allthreads", "skimage_lorensen", "skimage_lewiner"};
  for (const auto& v : volumes) {
    auto ours = reporter.medians.find("MarchCubes/" + v->name);
    // A volume excluded by a benchmark filter has no median and gets no line.
    if (ours == reporter.medians.end()) continue;
    std::printf("  %-12s ours %8.2f ms", v->name.c_str(), ours->second);
    for (const char* t : tools) {
      auto peer = peers.find(std::string(t) + "/" + v->name);
      if (peer == peers.end()) continue;
      // Ours divided by peer: 20 ms against 10 ms prints x2.00, so above 1 means ours is slower.
      std::printf(" | %s %.2f ms (%ld tri) x%.2f", t, peer->second.ms, peer->second.triangles,
                  ours->second / peer->second.ms);
    }
    std::printf("\n");
  }
  return 0;
}

// Isosurface and streamline passes in a fresh process and once warm.
//
// Isosurface: marching cubes on the 256^3 two-bump field at 0.5 (126,080
// triangles) the way the isosurface's pass runs it, against VTK's
// vtkMarchingCubes with normals and one-thread vtkFlyingEdges3D without and
// with normals, timed in the same run by bench/fields_iso_peer.py. Each
// round runs this program again (--fresh-iso) and each peer in a fresh
// python process, in turn, so that a change of the machine's load falls on
// all of them:
// - fresh: the first pass of the process (after one on an 8^3 volume, so
//   that neither side's start-up is timed);
// - second: ours, the pass that follows in the same process (a new level);
// - warm: the median of the passes after that, in the same process.
// Streamlines: better quality on 300^2 slices, first, second and warm traces
// of a fresh process (--fresh-stream).
//
// Wall and CPU times in ms, and minor page faults, as medians over the
// rounds; the ratio lines at the end are the result. The Google Benchmark
// runs repeat the warm passes in this process.
// REZA_FIELDS_ISO_ROUNDS sets the rounds (default 7); set
// REZA_FIELDS_ISO_PEER=0 to skip the peers.
#include "bench/isovolume.h"
#include "bench/streamcase.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/fields/marchcubes.h"
#include "vuvudod/fields/streamline.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSide = 256;
constexpr float kLevel = 0.5f;
const char* const kFlows[] = {"random", "uniform"};
constexpr int kStreamSide = 300;

// The isosurface's passes over one cache cell: each pass recomputes the
// cell's triangles into the buffer the cell had, with the operator's kept
// work arrays.
class IsoPasses {
public:
  ~IsoPasses() { FreeIsoTriangles(cached_); }
  int32_t Pass(const IsoField& field) {
    cached_.count = 0;
    MarchCubes(field, kLevel, cached_, &work_);
    return cached_.count;
  }

private:
  IsoTriangleBuffer cached_;
  IsoWork work_;
};

// The streamlines operator's passes over one cache cell: each pass drops
// the cell's lines and traces them anew with the operator's kept work
// arrays.
class StreamPasses {
public:
  long Pass(const StreamGrid& grid) {
    std::vector<StreamLine>().swap(cached_);
    TraceStreamLines(grid, cached_, kStreamStoreUnlimited, &work_);
    long points = 0;
    for (const StreamLine& l : cached_) points += l.PointCount();
    return points;
  }

private:
  std::vector<StreamLine> cached_;
  StreamWork work_;
};

// One timing: wall and CPU ms, minor page faults, and what was made.
struct Timing {
  double wall = 0, cpu = 0;
  long faults = 0, count = 0;
};

double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

long MinorFaults() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

template <class F> Timing Measure(F&& run) {
  Timing t;
  const long faults = MinorFaults();
  const double cpu = CpuMs();
  const auto start = std::chrono::steady_clock::now();
  t.count = run();
  t.wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  t.cpu = CpuMs() - cpu;
  t.faults = MinorFaults() - faults;
  return t;
}

void Print(const char* what, const std::string& name, const Timing& t) {
  std::printf("%s %s %.3f %.3f %ld %ld\n", what, name.c_str(), t.wall, t.cpu, t.faults, t.count);
}

std::unique_ptr<IsoVolume> ReadVolume(const std::string& path) {
  std::unique_ptr<IsoVolume> v = MakeIsoVolume("b1_256", kSide, kLevel, nullptr);
  v->values.resize(static_cast<std::size_t>(kSide) * kSide * kSide);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(v->values.data()),
          static_cast<std::streamsize>(v->values.size() * sizeof(float)));
  if (!in) {
    std::fprintf(stderr, "fields_iso_bench: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return v;
}

constexpr int kWarmPasses = 5;

// The median of each field.
Timing Median(std::vector<Timing> v) {
  Timing m;
  if (v.empty()) return m;
  auto mid = [&](auto field) {
    std::sort(v.begin(), v.end(), [&](const Timing& a, const Timing& b) { return field(a) < field(b); });
    return field(v[v.size() / 2]);
  };
  m.wall = mid([](const Timing& t) { return t.wall; });
  m.cpu = mid([](const Timing& t) { return t.cpu; });
  m.faults = static_cast<long>(mid([](const Timing& t) { return static_cast<double>(t.faults); }));
  m.count = v.back().count;
  return m;
}

template <class Pass> void FirstSecondWarm(const std::string& name, Pass&& pass) {
  Print("ours fresh", name, Measure(pass));
  Print("ours second", name, Measure(pass));
  std::vector<Timing> warm;
  for (int n = 0; n < kWarmPasses; ++n) warm.push_back(Measure(pass));
  Print("ours warm", name, Median(warm));
}

// --fresh-iso=PATH: the passes of a fresh process.
int FreshIso(const std::string& path) {
  std::unique_ptr<IsoVolume> small = MakeIsoVolume("small", 8, kLevel, TwoBumps);
  {
    IsoTriangleBuffer start;
    MarchCubes(small->Field(), kLevel, start);
    FreeIsoTriangles(start);
  }
  std::unique_ptr<IsoVolume> v = ReadVolume(path);
  IsoPasses passes;
  const IsoField field = v->Field();
  FirstSecondWarm("MarchCubes", [&] { return passes.Pass(field); });
  return 0;
}

// --fresh-stream=FLOW: the better-quality traces of a fresh process.
int FreshStream(const std::string& flow) {
  std::unique_ptr<StreamCase> s = MakeStreamCase(flow, kStreamSide);
  const StreamGrid grid = StreamGridOf(*s, kStreamBetter);
  StreamPasses passes;
  FirstSecondWarm("Stream/" + s->name, [&] { return passes.Pass(grid); });
  return 0;
}

// Timings by "MODE TOOL", collected over the rounds.
using Collected = std::map<std::string, std::vector<Timing>>;

void Collect(const std::string& cmd, Collected& into) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    std::istringstream s(line);
    std::string who, mode, tool;
    Timing t;
    if (s >> who >> mode >> tool >> t.wall >> t.cpu >> t.faults >> t.count)
      into[mode + " " + tool].push_back(t);
  }
  pclose(p);
}

std::unique_ptr<IsoVolume> volume;
std::vector<std::unique_ptr<StreamCase>> flows;

void BM_IsoPass(benchmark::State& state) {
  IsoPasses passes;
  const IsoField field = volume->Field();
  int32_t triangles = 0;
  for (auto _ : state) triangles = passes.Pass(field);
  state.counters["triangles"] = triangles;
}

void BM_StreamPass(benchmark::State& state, const StreamCase* s) {
  const StreamGrid grid = StreamGridOf(*s, kStreamBetter);
  StreamPasses passes;
  long points = 0;
  for (auto _ : state) points = passes.Pass(grid);
  state.counters["points"] = static_cast<double>(points);
}

// Medians of the warm runs, by benchmark name: wall and CPU ms.
class WarmReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, Timing> medians;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        Timing& t = medians[r.run_name.function_name];
        t.wall = r.GetAdjustedRealTime();
        t.cpu = r.GetAdjustedCPUTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

void Row(const char* label, const Timing& t) {
  std::printf("  %-40s %9.2f ms wall %9.2f ms cpu %7ld faults %9ld made\n", label, t.wall, t.cpu, t.faults,
              t.count);
}

void Ratio(const char* label, const Timing& ours, const Timing& peer) {
  if (peer.wall <= 0 || peer.cpu <= 0) return;
  std::printf("  %-52s x%.2f wall  x%.2f cpu\n", label, ours.wall / peer.wall, ours.cpu / peer.cpu);
}

} // namespace

int main(int argc, char** argv) {
  SigHold_c::DisableHolds();
  if (argc == 2 && std::strncmp(argv[1], "--fresh-iso=", 12) == 0) return FreshIso(argv[1] + 12);
  if (argc == 2 && std::strncmp(argv[1], "--fresh-stream=", 15) == 0) return FreshStream(argv[1] + 15);
  benchmark::Initialize(&argc, argv);
  volume = MakeIsoVolume("b1_256", kSide, kLevel, TwoBumps);
  for (const char* flow : kFlows) flows.push_back(MakeStreamCase(flow, kStreamSide));

  const char* roundsText = std::getenv("REZA_FIELDS_ISO_ROUNDS");
  const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 7;
  const char* skip = std::getenv("REZA_FIELDS_ISO_PEER");
  const bool peers = !(skip && std::string(skip) == "0");
  char self[4096];
  const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
  if (selfLength <= 0) return 1;
  self[selfLength] = '\0';

  Collected fresh;
  char pattern[] = "/tmp/fieldsisoXXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) return 1;
  const std::string path = std::string(dir) + "/b1_256.raw";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(volume->values.data()),
              static_cast<std::streamsize>(volume->values.size() * sizeof(float)));
  }
  char args[1024];
  std::snprintf(args, sizeof args, " %s %d %.9g", path.c_str(), kSide, static_cast<double>(kLevel));
  const std::string peer = "/usr/bin/python3 " REZA_FIELDS_ISO_PEER_PY " ";
  const char* tools[] = {"vtkMarchingCubes_normals", "vtkFlyingEdges3D_1thread",
                         "vtkFlyingEdges3D_1thread_normals"};
  for (int r = 0; r < rounds; ++r) {
    Collect(std::string(self) + " --fresh-iso=" + path, fresh);
    if (peers)
      for (const char* tool : tools) Collect(peer + tool + args + " " + std::to_string(kWarmPasses), fresh);
    for (const char* flow : kFlows) Collect(std::string(self) + " --fresh-stream=" + flow, fresh);
  }
  std::remove(path.c_str());
  rmdir(dir);

  benchmark::RegisterBenchmark("IsoPass/b1_256", BM_IsoPass)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  for (const auto& s : flows)
    benchmark::RegisterBenchmark(("StreamPass/" + s->name + "/better").c_str(), BM_StreamPass, s.get())
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  WarmReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto median = [&](const std::string& key) { return Median(fresh[key]); };
  std::printf("\nIsosurface pass, 256^3 two-bump field at %.1f (medians of %d rounds):\n",
              static_cast<double>(kLevel), rounds);
  for (const char* mode : {"fresh", "second", "warm"})
    Row(("MarchCubes " + std::string(mode)).c_str(), median(std::string(mode) + " MarchCubes"));
  Row("MarchCubes warm (Google Benchmark)", reporter.medians["IsoPass/b1_256"]);
  for (const char* tool : tools)
    for (const char* mode : {"fresh", "warm"})
      Row((std::string(tool) + " " + mode).c_str(), median(std::string(mode) + " " + tool));
  std::printf("\nRatios, MarchCubes time / peer time:\n");
  for (const char* mode : {"fresh", "warm"})
    for (const char* tool : tools)
      Ratio((std::string(mode) + ", " + tool).c_str(), median(std::string(mode) + " MarchCubes"),
            median(std::string(mode) + " " + tool));
  std::printf("\nStreamlines, better quality on %d^2 (medians of %d rounds):\n", kStreamSide, rounds);
  for (const auto& s : flows) {
    const std::string key = "Stream/" + s->name;
    for (const char* mode : {"fresh", "second", "warm"})
      Row((key + " " + mode).c_str(), median(std::string(mode) + " " + key));
    Row((key + " warm (Google Benchmark)").c_str(), reporter.medians["StreamPass/" + s->name + "/better"]);
  }
  return 0;
}

// A data set's Sync, as a viewer calls it once a drawing pass, over a data
// set of 10 grid schemes of 100 frames, with every scheme open.
//
// The settled file, which no writer touches any more, against the same Sync
// reading the data-set file's tables again at every call and the raw netCDF
// reopening of the file that every Sync makes.
//
// A file a model is writing, in a process of its own, one frame of one
// scheme at a time: the Sync right after each frame, which takes it, and
// the 50 after it, which find nothing new but meet a file changed a moment
// ago. Their baselines, in the same run: the settled file's Sync, and the
// Sync of the earlier library, which reopened the file and let each scheme
// follow its header's stamp, and never read the data set's own tables
// again. The ratio lines at the end compare medians of 5.
#include <benchmark/benchmark.h>
#include <netcdf.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/mefs.h"
#include "medata/megrid.h"
#include "medianreporter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSchemes = 10;
constexpr int kFrames = 100;
// The syncs that find nothing new after each frame a writer ends.
constexpr int kQuietSyncs = 50;

// The reader's Sync as it was, and as it was before it asked whether the
// file had changed.
class BaselineDataSet : public MEDataSet {
public:
  using MEDataSet::MEDataSet;
  int SyncRereading() {
    if (ReOpenDS(-3) < 0 || TakeTablesOfFile() < 0) return -1;
    return SyncSchemes();
  }
  int SyncEarlier() {
    if (ReOpenDS(-3) < 0) return -1;
    return SyncSchemes();
  }

private:
  int SyncSchemes() {
    for (int i = 0; i < GetNumSchemes(); ++i) {
      MESchemeInfo_c* e = GetSchemeInfo(i);
      if (e && e->scheme && e->scheme->SyncUpdate() < 0) return -1;
    }
    return 1;
  }
};

void Fail(const char* what) {
  std::fprintf(stderr, "medata_sync_bench: %s\n", what);
  std::abort();
}

// Ends frame f (time 60 f s) of a 10 x 10 grid; false when a call fails.
bool WriteFrame(MEScheme& s, int f) {
  static const std::vector<float> t(100, 280.0f);
  return s.StartFrameWrite(-1) >= 0 && s.WriteScalarArray("temp", 0, -9, 0, -9, 0, 0, t.data()) >= 0 &&
         s.ReSetTimeStamp(f, 60.0 * f) >= 0 && s.EndCurrentFrame() >= 0;
}

std::string BenchDirectory(const char* name) { return (fs::temp_directory_path() / name).string() + "/"; }

// Written once by the library, then left a day old, as a finished run is.
std::string WrittenDataSet() {
  static const std::string file = [] {
    const std::string dir = BenchDirectory("medata-bench-sync");
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
      MEDataSet ds((dir + "run").c_str(), "now", nullptr, 1);
      std::vector<float> x(100, 1.0f);
      for (int k = 0; k < kSchemes; ++k) {
        const std::string name = "grid" + std::to_string(k);
        MEScheme* s = ds.CreateGrid(name.c_str(), name.c_str(), 10, 10, 1, nullptr, nullptr, nullptr);
        if (!s || s->SetCoordSystem(1) < 0 || s->ConfigureLocations(0) < 0 ||
            s->DefineScalar("temp", "Temperature", "K", nullptr, 1) < 0 || s->EndDefine() < 0 ||
            s->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), x.data(), x.data()) < 0)
          Fail("scheme");
        for (int f = 0; f < kFrames; ++f)
          if (!WriteFrame(*s, f)) Fail("frame");
        if (s->EndModelling() < 0) Fail("end");
      }
    }
    const std::string path = dir + "run.DeDOR";
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
    return path;
  }();
  return file;
}

// A copy of that data set of its own, for a writer to go on with.
std::string LiveDataSet(const char* name) {
  const std::string settled = WrittenDataSet();
  const std::string dir = BenchDirectory(name);
  fs::remove_all(dir);
  fs::copy(fs::path(settled).parent_path(), dir, fs::copy_options::recursive);
  return dir + "run.DeDOR";
}

// A reader with every scheme open.
struct Reader {
  BaselineDataSet ds;
  std::vector<std::unique_ptr<MEGrid>> grids;
  explicit Reader(const std::string& file) : ds(file.c_str(), 2) {
    if (ds.Is_Valid() < 0 || ds.GetNumSchemes() != kSchemes) Fail("open");
    for (int k = 0; k < kSchemes; ++k) {
      grids.push_back(std::make_unique<MEGrid>());
      if (ds.OpenScheme(k, grids.back().get(), -1) != 1) Fail("scheme open");
    }
  }
};

// The model: a process of its own that goes on with scheme grid0 of a data
// set, one frame at each Step(), which returns once the frame is ended.
class Writer {
public:
  explicit Writer(const std::string& file) {
    int go[2];
    int done[2];
    if (pipe(go) != 0 || pipe(done) != 0) Fail("pipe");
    pid_ = fork();
    if (pid_ < 0) Fail("fork");
    if (pid_ == 0) {
      close(go[1]);
      close(done[0]);
      // A writer whose benchmark died ends by itself.
      alarm(600);
      MEDataSet ds(file.c_str(), 1);
      MEScheme* s = ds.OpenScheme("grid0", 1);
      char byte = 0;
      for (int f = kFrames; s && read(go[0], &byte, 1) == 1; ++f) {
        byte = WriteFrame(*s, f) ? 1 : 0;
        if (write(done[1], &byte, 1) != 1) break;
      }
      _exit(0);
    }
    close(go[0]);
    close(done[1]);
    go_ = go[1];
    done_ = done[0];
  }
  ~Writer() {
    close(go_);
    close(done_);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  void Step() {
    char byte = 1;
    pollfd p{done_, POLLIN, 0};
    if (write(go_, &byte, 1) != 1 || poll(&p, 1, 60000) != 1 || read(done_, &byte, 1) != 1 || byte != 1)
      Fail("the writer's frame");
  }

private:
  pid_t pid_ = -1;
  int go_ = -1;
  int done_ = -1;
};

void BM_Sync_Settled(benchmark::State& state) {
  Reader r(WrittenDataSet());
  for (auto _ : state)
    if (r.ds.Sync() != 1) state.SkipWithError("Sync");
}

void BM_Sync_TablesReadEveryCall(benchmark::State& state) {
  Reader r(WrittenDataSet());
  for (auto _ : state)
    if (r.ds.SyncRereading() != 1) state.SkipWithError("Sync");
}

// What every Sync does at the least: the data-set file opened anew.
void BM_Sync_RawReopen(benchmark::State& state) {
  const std::string file = WrittenDataSet();
  int id = -1;
  if (nc_open(file.c_str(), NC_NOWRITE, &id) != NC_NOERR) Fail("nc_open");
  for (auto _ : state) {
    int fresh = -1;
    if (nc_open(file.c_str(), NC_NOWRITE, &fresh) != NC_NOERR) Fail("nc_open");
    nc_close(id);
    id = fresh;
  }
  nc_close(id);
}

// Argument 0: the library's Sync; 1: the earlier library's.
int SyncOf(Reader& r, int which) { return which == 0 ? r.ds.Sync() : r.ds.SyncEarlier(); }

// The Sync that takes the frame the writer has just ended.
void BM_Sync_WhileWriting_TakesAFrame(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string file = LiveDataSet("medata-bench-sync-live");
  Reader r(file);
  Writer w(file);
  const int before = r.grids[0]->NumFrames();
  for (auto _ : state) {
    state.PauseTiming();
    w.Step();
    state.ResumeTiming();
    if (SyncOf(r, which) != 1) state.SkipWithError("Sync");
  }
  if (r.grids[0]->NumFrames() != before + static_cast<int>(state.iterations()))
    state.SkipWithError("a frame was not taken");
}

// The syncs that find nothing new after each frame (the one that takes the
// frame is not timed).
void BM_Sync_WhileWriting_NothingNew(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string file = LiveDataSet("medata-bench-sync-live");
  Reader r(file);
  Writer w(file);
  int n = 0;
  for (auto _ : state) {
    if (n++ % kQuietSyncs == 0) {
      state.PauseTiming();
      w.Step();
      if (SyncOf(r, which) != 1) state.SkipWithError("Sync");
      state.ResumeTiming();
    }
    if (SyncOf(r, which) != 1) state.SkipWithError("Sync");
  }
}

} // namespace

BENCHMARK(BM_Sync_Settled)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Sync_TablesReadEveryCall)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Sync_RawReopen)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Sync_WhileWriting_TakesAFrame)
    ->DenseRange(0, 1)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Sync_WhileWriting_NothingNew)
    ->DenseRange(0, 1)
    ->Iterations(kQuietSyncs * 20)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto median = [&](const char* name) { return reporter.medians[name]; };
  const double settled = median("BM_Sync_Settled");
  if (settled > 0) {
    std::printf("settled: Sync %.1f us, %.2fx the raw reopening; the tables read every call %.2fx\n", settled,
                settled / median("BM_Sync_RawReopen"), median("BM_Sync_TablesReadEveryCall") / settled);
    std::printf("while a model writes, nothing new: Sync %.2fx the settled file's (earlier library %.2fx)\n",
                median("BM_Sync_WhileWriting_NothingNew/0") / settled,
                median("BM_Sync_WhileWriting_NothingNew/1") / settled);
  }
  const double earlier = median("BM_Sync_WhileWriting_TakesAFrame/1");
  if (earlier > 0)
    std::printf("while a model writes, a new frame: Sync %.1f us, %.2fx the earlier library's (%.1f us)\n",
                median("BM_Sync_WhileWriting_TakesAFrame/0"),
                median("BM_Sync_WhileWriting_TakesAFrame/0") / earlier, earlier);
  for (const char* dir : {"medata-bench-sync", "medata-bench-sync-live"}) fs::remove_all(BenchDirectory(dir));
  return 0;
}

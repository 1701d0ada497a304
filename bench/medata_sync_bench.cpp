// A data set's Sync, as a viewer calls it once a drawing pass, over a data
// set of 10 grid schemes of 100 frames that no writer touches any more. Its
// baselines: the same Sync reading the data-set file's tables again at every
// call, and the raw netCDF reopening of the data-set file that every Sync
// makes.
#include <benchmark/benchmark.h>
#include <netcdf.h>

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

namespace {

namespace fs = std::filesystem;

constexpr int kSchemes = 10;
constexpr int kFrames = 100;

// A data set whose tables are read again at every Sync, as every Sync did
// before it asked whether the file had changed.
class RereadingDataSet : public MEDataSet {
public:
  using MEDataSet::MEDataSet;
  int SyncRereading() {
    if (ReOpenDS(-3) < 0 || TakeTablesOfFile() < 0) return -1;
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

// Written once by the library, then left a day old, as a finished run is.
std::string WrittenDataSet() {
  static const std::string file = [] {
    const std::string dir = (fs::temp_directory_path() / "medata-bench-sync").string() + "/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
      MEDataSet ds((dir + "run").c_str(), "now", nullptr, 1);
      std::vector<float> x(100, 1.0f);
      std::vector<float> t(100, 280.0f);
      for (int k = 0; k < kSchemes; ++k) {
        const std::string name = "grid" + std::to_string(k);
        MEScheme* s = ds.CreateGrid(name.c_str(), name.c_str(), 10, 10, 1, nullptr, nullptr, nullptr);
        if (!s || s->SetCoordSystem(1) < 0 || s->ConfigureLocations(0) < 0 ||
            s->DefineScalar("temp", "Temperature", "K", nullptr, 1) < 0 || s->EndDefine() < 0 ||
            s->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), x.data(), x.data()) < 0)
          Fail("scheme");
        for (int f = 0; f < kFrames; ++f)
          if (s->StartFrameWrite(-1) < 0 || s->WriteScalarArray("temp", 0, -9, 0, -9, 0, 0, t.data()) < 0 ||
              s->ReSetTimeStamp(f, 60.0 * f) < 0 || s->EndCurrentFrame() < 0)
            Fail("frame");
        if (s->EndModelling() < 0) Fail("end");
      }
    }
    const std::string path = dir + "run.DeDOR";
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
    return path;
  }();
  return file;
}

// A reader with every scheme open.
struct Reader {
  RereadingDataSet ds;
  std::vector<std::unique_ptr<MEGrid>> grids;
  Reader() : ds(WrittenDataSet().c_str(), 2) {
    if (ds.Is_Valid() < 0 || ds.GetNumSchemes() != kSchemes) Fail("open");
    for (int k = 0; k < kSchemes; ++k) {
      grids.push_back(std::make_unique<MEGrid>());
      if (ds.OpenScheme(k, grids.back().get(), -1) != 1) Fail("scheme open");
    }
  }
};

void BM_Sync_Library(benchmark::State& state) {
  Reader r;
  for (auto _ : state)
    if (r.ds.Sync() != 1) state.SkipWithError("Sync");
}

void BM_Sync_TablesReadEveryCall(benchmark::State& state) {
  Reader r;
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

} // namespace

BENCHMARK(BM_Sync_Library)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sync_TablesReadEveryCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sync_RawReopen)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

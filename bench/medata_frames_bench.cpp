// Reading the first and the last frame of a plain netCDF file of 40,000
// records: the last costs what the first costs. The raw netCDF read of the
// same record is the baseline of each.
#include <benchmark/benchmark.h>
#include <netcdf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/megrid.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 40000;
constexpr int kPoints = 64;

void Check(int status) {
  if (status != NC_NOERR) {
    std::fprintf(stderr, "netCDF: %s\n", nc_strerror(status));
    std::abort();
  }
}

// time[r] = 60 r seconds, temp[r][i] = r + i / 100.
std::string MakePlainFile() {
  const std::string dir = (fs::temp_directory_path() / "medata-bench-frames").string() + "/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string file = dir + "long.nc";
  int id, dTime, dX, vTime, vTemp;
  Check(nc_create(file.c_str(), NC_CLOBBER, &id));
  Check(nc_def_dim(id, "time", NC_UNLIMITED, &dTime));
  Check(nc_def_dim(id, "x", kPoints, &dX));
  Check(nc_def_var(id, "time", NC_DOUBLE, 1, &dTime, &vTime));
  const std::string units = "seconds since 2000-01-01 00:00:00";
  Check(nc_put_att_text(id, vTime, "units", units.size(), units.c_str()));
  const int dims[2] = {dTime, dX};
  Check(nc_def_var(id, "temp", NC_FLOAT, 2, dims, &vTemp));
  Check(nc_enddef(id));
  std::vector<double> times(kRecords);
  std::vector<float> temp(static_cast<std::size_t>(kRecords) * kPoints);
  for (int r = 0; r < kRecords; ++r) {
    times[static_cast<std::size_t>(r)] = 60.0 * r;
    for (int i = 0; i < kPoints; ++i) temp[static_cast<std::size_t>(r) * kPoints + i] = r + i / 100.0f;
  }
  const size_t start[2] = {0, 0};
  const size_t count[2] = {kRecords, kPoints};
  Check(nc_put_vara_double(id, vTime, start, count, times.data()));
  Check(nc_put_vara_float(id, vTemp, start, count, temp.data()));
  Check(nc_close(id));
  return file;
}

const std::string& PlainFile() {
  static const std::string file = MakePlainFile();
  return file;
}

// Frame state.range(0) through the library: make it current, read its values.
void BM_PlainFrame_Library(benchmark::State& state) {
  MEDataSet ds(PlainFile().c_str(), 2);
  MEGrid grid;
  if (ds.OpenScheme(ds.GetSchemeName(0), &grid) < 0 || grid.NumFrames() != kRecords) {
    state.SkipWithError("the plain file did not open");
    return;
  }
  const int frame = static_cast<int>(state.range(0));
  std::vector<float> values(kPoints);
  for (auto _ : state) {
    if (grid.ReadFrame(frame) < 0 || grid.GetScalar(0, 0, kPoints - 1, values.data()) < 0) {
      state.SkipWithError("read failed");
      return;
    }
    benchmark::DoNotOptimize(values.data());
  }
  if (values[0] != static_cast<float>(frame)) state.SkipWithError("wrong values");
}

// The same record with one raw netCDF read.
void BM_PlainFrame_RawNetCDF(benchmark::State& state) {
  int id, var;
  Check(nc_open(PlainFile().c_str(), NC_NOWRITE, &id));
  Check(nc_inq_varid(id, "temp", &var));
  const size_t start[2] = {static_cast<size_t>(state.range(0)), 0};
  const size_t count[2] = {1, kPoints};
  std::vector<float> values(kPoints);
  for (auto _ : state) {
    Check(nc_get_vara_float(id, var, start, count, values.data()));
    benchmark::DoNotOptimize(values.data());
  }
  Check(nc_close(id));
}

} // namespace

// Frame 1 and frame 40,000 (indices 0 and 39,999).
BENCHMARK(BM_PlainFrame_Library)->Arg(0)->Arg(kRecords - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFrame_RawNetCDF)->Arg(0)->Arg(kRecords - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

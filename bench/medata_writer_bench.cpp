// Benchmark of the model data library's writer: 100 frames of a 128 x 128 x 32
// float grid written frame by frame with maxima and minima kept up to date,
// against a plain nc_put_vara_float loop writing the same data to one file.
#include <benchmark/benchmark.h>
#include <netcdf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/megrid.h"

namespace {

namespace fs = std::filesystem;
// One frame holds 128 x 128 x 32 = 524,288 floats (2 MiB), so each iteration of either benchmark
// writes 100 frames, about 200 MiB.
constexpr int kNx = 128;
constexpr int kNy = 128;
constexpr int kNz = 32;
constexpr int kFrames = 100;

// Empties and recreates the directory so each iteration starts with none of the last one's files;
// the trailing slash lets callers append a file name.
std::string Scratch(const char* tag) {
  const std::string dir = (fs::temp_directory_path() / (std::string("medata-wbench-") + tag)).string() + "/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The value at p is ((7p + 13f) mod 1000) x 0.1, so it lies in 0.0 to 99.9; for f = 1 and p = 2
// the sum is 27, giving 2.7, and each new f shifts the pattern.
std::vector<float> Frame(int f) {
  std::vector<float> values(static_cast<std::size_t>(kNx) * kNy * kNz);
  for (std::size_t p = 0; p < values.size(); ++p)
    values[p] = static_cast<float>((p * 7 + static_cast<std::size_t>(f) * 13) % 1000) * 0.1f;
  return values;
}

void Check(int status) {
  if (status != NC_NOERR) {
    std::fprintf(stderr, "netCDF: %s\n", nc_strerror(status));
    std::abort();
  }
}

void BM_WriterFramesWithMaxMin(benchmark::State& state) {
  const int maxMinState = static_cast<int>(state.range(0));
  std::vector<std::vector<float>> frames;
  // Four frames are built before timing and reused in turn by f % 4, so filling buffers is never
  // timed.
  for (int f = 0; f < 4; ++f) frames.push_back(Frame(f));
  for (auto _ : state) {
    // Creating and removing the directory happens while timing is paused, so only the data set's
    // work is measured.
    state.PauseTiming();
    const std::string dir = Scratch("lib");
    state.ResumeTiming();
    {
      MEDataSet ds((dir + "run").c_str(), "now", nullptr, 1);
      MEScheme* s = ds.CreateGrid("grid", "grid", kNx, kNy, kNz, nullptr, nullptr, nullptr);
      if (!s) std::abort();
      s->SetCoordSystem(1);
      s->ConfigureLocations(0);
      s->DefineScalar("temp", nullptr, "K", nullptr, 1);
      s->ConfigureMaxMins(maxMinState);
      s->EndDefine();
      for (int f = 0; f < kFrames; ++f) {
        if (s->StartFrameWrite(-1) < 0 ||
            s->WriteScalarArray("temp", 0, -9, 0, -9, 0, -9, frames[static_cast<std::size_t>(f % 4)].data()) <
                0 ||
            s->EndCurrentFrame() < 0)
          std::abort();
      }
      s->EndModelling();
    }
    state.PauseTiming();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
// The argument goes to ConfigureMaxMins. Two fixed iterations are used because each one writes
// about 200 MiB.
BENCHMARK(BM_WriterFramesWithMaxMin)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RawPutVaraLoop(benchmark::State& state) {
  std::vector<std::vector<float>> frames;
  for (int f = 0; f < 4; ++f) frames.push_back(Frame(f));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dir = Scratch("raw");
    state.ResumeTiming();
    int id, dims[4], var;
    Check(nc_create((dir + "raw.nc").c_str(), NC_CLOBBER, &id));
    // The unlimited frame dimension comes first and x last, so one record is one contiguous z, y,
    // x block in the frame buffer's own order.
    Check(nc_def_dim(id, "FrameNumber", NC_UNLIMITED, &dims[0]));
    Check(nc_def_dim(id, "NumberZPoints", kNz, &dims[1]));
    Check(nc_def_dim(id, "NumberYPoints", kNy, &dims[2]));
    Check(nc_def_dim(id, "NumberXPoints", kNx, &dims[3]));
    Check(nc_def_var(id, "temp", NC_FLOAT, 4, dims, &var));
    Check(nc_enddef(id));
    for (int f = 0; f < kFrames; ++f) {
      const size_t start[4] = {static_cast<size_t>(f), 0, 0, 0};
      const size_t count[4] = {1, kNz, kNy, kNx};
      Check(nc_put_vara_float(id, var, start, count, frames[static_cast<std::size_t>(f % 4)].data()));
      // Syncing after every record pushes each frame out to the file before the next one is
      // written, so the baseline pays one flush per frame.
      Check(nc_sync(id));
    }
    Check(nc_close(id));
    state.PauseTiming();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_RawPutVaraLoop)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();

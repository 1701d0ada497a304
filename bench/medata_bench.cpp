// Benchmarks of the model data library's reading side. Each case carries the
// raw netCDF calls that read the same data, so the ratio between the two is
// what the library adds.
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

// Any netCDF failure prints its message and aborts the run, so a broken data set never yields
// figures.
void Check(int status) {
  if (status != NC_NOERR) {
    std::fprintf(stderr, "netCDF: %s\n", nc_strerror(status));
    std::abort();
  }
}

// The length is size() + 1, so the terminating NUL is stored with the attribute.
void PutText(int id, int var, const char* name, const std::string& text) {
  Check(nc_put_att_text(id, var, name, text.size() + 1, text.c_str()));
}

// A version-5 data set of `schemes` gridded schemes with `vars` scalars each,
// `frames` frames of nx*ny*nz points, written with netCDF's own calls.
std::string MakeDataSet(const std::string& tag, int schemes, int vars, int frames, int nx, int ny, int nz) {
  // One directory per tag under the temporary directory, emptied first so files from an earlier
  // run cannot mix in. The trailing slash lets file names be appended directly.
  const std::string dir = (fs::temp_directory_path() / ("medata-bench-" + tag)).string() + "/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  int id;
  Check(nc_create((dir + "run.DeDOR").c_str(), NC_CLOBBER, &id));
  int dTime, dSchemes, dPaths, dVars, dVectors, dPathName, dName;
  Check(nc_def_dim(id, "TimeSteps", NC_UNLIMITED, &dTime));
  Check(nc_def_dim(id, "MaxSchemes", 33, &dSchemes));
  Check(nc_def_dim(id, "MaxPaths", 17, &dPaths));
  Check(nc_def_dim(id, "MaxVariables", vars + 5, &dVars));
  Check(nc_def_dim(id, "MaxVectors", 31, &dVectors));
  Check(nc_def_dim(id, "MaxPathName", 129, &dPathName));
  Check(nc_def_dim(id, "MaxNameLength", 65, &dName));
  int vPaths, vNames, dims2[2] = {dPaths, dPathName};
  Check(nc_def_var(id, "Paths", NC_CHAR, 2, dims2, &vPaths));
  int namesDims[2] = {dSchemes, dName};
  Check(nc_def_var(id, "SchemeNames", NC_CHAR, 2, namesDims, &vNames));
  int vTypes;
  Check(nc_def_var(id, "SchemeTypes", NC_CHAR, 2, namesDims, &vTypes));
  // The per-frame list variable ids of each scheme, collected in define mode and written after
  // nc_enddef. z stays −1 for 2-dimensional schemes.
  struct Lists {
    int time, internal, file, path, x, y, z;
  };
  std::vector<Lists> lists(static_cast<std::size_t>(schemes));
  // nz = 1 makes 2-dimensional schemes: no NumZPoints list here, and no z dimension in the data
  // files.
  const int numDims = nz > 1 ? 3 : 2;
  for (int s = 0; s < schemes; ++s) {
    const std::string h = "Scheme-" + std::to_string(s);
    int hv;
    // Each scheme is an NC_CHAR variable named Scheme-s whose attributes describe it. FileName
    // grid<s>.<s+1> plus ".1" gives the data file written below.
    Check(nc_def_var(id, h.c_str(), NC_CHAR, 1, &dName, &hv));
    PutText(id, hv, "SchemeName", "grid" + std::to_string(s));
    PutText(id, hv, "FileName", "grid" + std::to_string(s) + "." + std::to_string(s + 1));
    PutText(id, hv, "SchemeType", "Gridded");
    PutText(id, hv, "CoordSystem", "Global Spherical");
    const short nd = static_cast<short>(numDims), one = 1, zero = 0;
    Check(nc_put_att_short(id, hv, "NumberofDimensions", NC_SHORT, 1, &nd));
    Check(nc_put_att_short(id, hv, "TotalFiles", NC_SHORT, 1, &one));
    Check(nc_put_att_short(id, hv, "RecordLock", NC_SHORT, 1, &zero));
    Check(nc_put_att_int(id, hv, "TotalFrames", NC_INT, 1, &frames));
    const double base = 0.0, updated = 8e8;
    Check(nc_put_att_double(id, hv, "XBase", NC_DOUBLE, 1, &base));
    Check(nc_put_att_double(id, hv, "LastUpdateTime", NC_DOUBLE, 1, &updated));
    Lists& l = lists[static_cast<std::size_t>(s)];
    Check(nc_def_var(id, (h + "--TimeStamp").c_str(), NC_DOUBLE, 1, &dTime, &l.time));
    Check(nc_def_var(id, (h + "--InternalFrameNo").c_str(), NC_SHORT, 1, &dTime, &l.internal));
    Check(nc_def_var(id, (h + "--FileNo").c_str(), NC_INT, 1, &dTime, &l.file));
    Check(nc_def_var(id, (h + "--PathidList").c_str(), NC_SHORT, 1, &dTime, &l.path));
    int upd, updDims[2] = {dTime, dVars};
    // Defined but not written here, so reading it returns fill values.
    Check(nc_def_var(id, (h + "--VarUpdateRecord").c_str(), NC_DOUBLE, 2, updDims, &upd));
    Check(nc_def_var(id, (h + "--NumXPoints").c_str(), NC_INT, 1, &dTime, &l.x));
    Check(nc_def_var(id, (h + "--NumYPoints").c_str(), NC_INT, 1, &dTime, &l.y));
    l.z = -1;
    if (numDims == 3) Check(nc_def_var(id, (h + "--NumZPoints").c_str(), NC_INT, 1, &dTime, &l.z));
  }
  const short vido = 1005, paths = 1, nschemes = static_cast<short>(schemes);
  Check(nc_put_att_short(id, NC_GLOBAL, "VIDO", NC_SHORT, 1, &vido));
  PutText(id, NC_GLOBAL, "NameOfDataSet", "run.DeDOR");
  PutText(id, NC_GLOBAL, "CreationDate", "NoOffset since 1995-07-04 00:00:0.000000 00:00");
  PutText(id, NC_GLOBAL, "OrganizationName", "bench");
  PutText(id, NC_GLOBAL, "Description", " ");
  Check(nc_put_att_short(id, NC_GLOBAL, "NumberofPaths", NC_SHORT, 1, &paths));
  Check(nc_put_att_short(id, NC_GLOBAL, "NumberofSchemes", NC_SHORT, 1, &nschemes));
  // Every dimension, variable and attribute is defined before this call, and every value is
  // written after it.
  Check(nc_enddef(id));
  const size_t zero[2] = {0, 0};
  size_t count[2] = {1, 2};
  // count {1, 2} writes the two characters of ".\" into row 0, with no NUL.
  Check(nc_put_vara_text(id, vPaths, zero, count, ".\\"));
  for (int s = 0; s < schemes; ++s) {
    const std::string name = "grid" + std::to_string(s);
    // Row s takes the name without a terminator; only count's column count changes per scheme.
    const size_t start[2] = {static_cast<size_t>(s), 0};
    count[1] = name.size();
    Check(nc_put_vara_text(id, vNames, start, count, name.c_str()));
    const Lists& l = lists[static_cast<std::size_t>(s)];
    std::vector<double> times(static_cast<std::size_t>(frames));
    std::vector<short> internal(static_cast<std::size_t>(frames)), path(static_cast<std::size_t>(frames), 0);
    std::vector<int> file(static_cast<std::size_t>(frames), 0), xs(static_cast<std::size_t>(frames), nx),
        ys(static_cast<std::size_t>(frames), ny), zs(static_cast<std::size_t>(frames), nz);
    // Frame f is stamped 10·f with internal number f. File numbers and path ids are 0, and point
    // counts are constant.
    for (int f = 0; f < frames; ++f) {
      times[static_cast<std::size_t>(f)] = 10.0 * f;
      internal[static_cast<std::size_t>(f)] = static_cast<short>(f);
    }
    // One count of frames from start 0 grows the unlimited TimeSteps dimension to frames records.
    const size_t n = static_cast<size_t>(frames);
    Check(nc_put_vara_double(id, l.time, zero, &n, times.data()));
    Check(nc_put_vara_short(id, l.internal, zero, &n, internal.data()));
    Check(nc_put_vara_int(id, l.file, zero, &n, file.data()));
    Check(nc_put_vara_short(id, l.path, zero, &n, path.data()));
    Check(nc_put_vara_int(id, l.x, zero, &n, xs.data()));
    Check(nc_put_vara_int(id, l.y, zero, &n, ys.data()));
    if (l.z >= 0) Check(nc_put_vara_int(id, l.z, zero, &n, zs.data()));
  }
  Check(nc_close(id));

  // One data file per scheme, named grid<s>.<s+1>.1. Its dimensions run frame, z (only when 3D),
  // y, x, so x varies fastest.
  for (int s = 0; s < schemes; ++s) {
    const std::string file = dir + "grid" + std::to_string(s) + "." + std::to_string(s + 1) + ".1";
    Check(nc_create(file.c_str(), NC_CLOBBER, &id));
    int dFrame, dx, dy, dz = -1;
    Check(nc_def_dim(id, "FrameNumber", NC_UNLIMITED, &dFrame));
    Check(nc_def_dim(id, "NumberXPoints", nx, &dx));
    Check(nc_def_dim(id, "NumberYPoints", ny, &dy));
    if (numDims == 3) Check(nc_def_dim(id, "NumberZPoints", nz, &dz));
    int vTime;
    Check(nc_def_var(id, "Time", NC_DOUBLE, 1, &dFrame, &vTime));
    std::vector<int> dims = {dFrame};
    if (dz >= 0) dims.push_back(dz);
    dims.push_back(dy);
    dims.push_back(dx);
    std::vector<int> ids(static_cast<std::size_t>(vars));
    for (int v = 0; v < vars; ++v) {
      Check(nc_def_var(id, ("var" + std::to_string(v)).c_str(), NC_FLOAT, static_cast<int>(dims.size()),
                       dims.data(), &ids[static_cast<std::size_t>(v)]));
      const int type = 1039;
      Check(nc_put_att_int(id, ids[static_cast<std::size_t>(v)], "DeDORVarType", NC_INT, 1, &type));
    }
    const int available = frames;
    Check(nc_put_att_int(id, NC_GLOBAL, "FramesAvailable", NC_INT, 1, &available));
    Check(nc_enddef(id));
    // Writing Time at every frame grows FrameNumber to frames records, even though only frame 0 of
    // var0 gets values.
    for (int f = 0; f < frames; ++f) {
      const size_t at = static_cast<size_t>(f);
      const double t = 10.0 * f;
      Check(nc_put_var1_double(id, vTime, &at, &t));
    }
    // Values only for the first variable's first frame; the rest stay fill.
    std::vector<float> values(static_cast<std::size_t>(nx) * ny * nz);
    // Value i is i % 1000; index 1234 holds 234.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 1000);
    std::vector<size_t> start(dims.size(), 0), counts;
    counts.push_back(1);
    if (dz >= 0) counts.push_back(static_cast<size_t>(nz));
    counts.push_back(static_cast<size_t>(ny));
    counts.push_back(static_cast<size_t>(nx));
    // counts is {1, nz, ny, nx}, or {1, ny, nx} in 2D, which covers exactly frame 0 of var0.
    Check(nc_put_vara_float(id, ids[0], start.data(), counts.data(), values.data()));
    Check(nc_close(id));
  }
  return dir;
}

// Opens the data set, then each scheme into its own MEGrid. The files are made once, on this
// benchmark's first call.
void BM_OpenDataSet_Library(benchmark::State& state) {
  static const std::string dir = MakeDataSet("open", 10, 20, 1, 4, 3, 1);
  for (auto _ : state) {
    MEDataSet ds((dir + "run.DeDOR").c_str(), 2);
    std::vector<std::unique_ptr<MEGrid>> grids;
    for (int i = 0; i < ds.GetNumSchemes(); ++i) {
      grids.push_back(std::make_unique<MEGrid>());
      // Any result but 1 marks the run failed, but the loop goes on.
      if (ds.OpenScheme(ds.GetSchemeName(i), grids.back().get(), -1) != 1) state.SkipWithError("open failed");
    }
    // Reads the last grid's scalar count so the opens are not optimised away. The grids are then
    // destroyed before ds at the end of each iteration.
    benchmark::DoNotOptimize(grids.back()->GetNumScalars());
    grids.clear();
  }
}

// The raw netCDF reading of the same: the header file and every data file
// opened, and every variable of each inquired with its class attribute.
void BM_OpenDataSet_RawNetCDF(benchmark::State& state) {
  // The same tag "open" names the same directory, which is rebuilt once on this benchmark's first
  // call.
  static const std::string dir = MakeDataSet("open", 10, 20, 1, 4, 3, 1);
  for (auto _ : state) {
    int id;
    Check(nc_open((dir + "run.DeDOR").c_str(), NC_NOWRITE, &id));
    int found = 0;
    // 10 must match the scheme count given to MakeDataSet above.
    for (int s = 0; s < 10; ++s) {
      int header;
      Check(nc_inq_varid(id, ("Scheme-" + std::to_string(s)).c_str(), &header));
      int file;
      Check(nc_open((dir + "grid" + std::to_string(s) + "." + std::to_string(s + 1) + ".1").c_str(),
                    NC_NOWRITE, &file));
      int nvars = 0;
      Check(nc_inq_nvars(file, &nvars));
      for (int v = 0; v < nvars; ++v) {
        char name[NC_MAX_NAME + 1];
        int ndims, dims[NC_MAX_VAR_DIMS], type = 0;
        nc_type t;
        // Inquires each variable in full. found counts those carrying DeDORVarType: 20 per file
        // here, since Time has none.
        Check(nc_inq_var(file, v, name, &t, &ndims, dims, nullptr));
        if (nc_get_att_int(file, v, "DeDORVarType", &type) == NC_NOERR) ++found;
      }
      Check(nc_close(file));
    }
    Check(nc_close(id));
    benchmark::DoNotOptimize(found);
  }
}

// One scheme with one variable of 256×256×64 floats. It is opened, frame 0 is read once before
// timing, and it is kept for the whole process through Big().
struct BigGrid {
  std::string dir;
  MEDataSet* ds = nullptr;
  MEGrid* grid = nullptr;
  std::vector<float> buffer;
  BigGrid() {
    dir = MakeDataSet("big", 1, 1, 1, 256, 256, 64);
    ds = new MEDataSet((dir + "run.DeDOR").c_str(), 2);
    grid = new MEGrid;
    if (ds->OpenScheme("grid0", grid, -1) != 1) std::abort();
    grid->ReadFrame(0);
    // 256·256·64 = 4,194,304 floats, one full frame.
    buffer.resize(256u * 256u * 64u);
  }
};

BigGrid& Big() {
  static BigGrid big;
  return big;
}

void BM_ReadFrame256x256x64_MEReadVar(benchmark::State& state) {
  BigGrid& b = Big();
  for (auto _ : state) {
    // Any result but 1 marks the run failed.
    if (b.grid->MEReadVar(-1, 0, -1, 0, -9, 0, -9, 0, -9, 0, 0, b.buffer.data()) != 1)
      state.SkipWithError("read");
    benchmark::DoNotOptimize(b.buffer.data());
  }
  // 256·256·64·4 = 16,777,216 bytes per iteration, the same figure for all three frame readers.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256 * 256 * 64 * 4);
}

void BM_ReadFrame256x256x64_GetScalar(benchmark::State& state) {
  BigGrid& b = Big();
  for (auto _ : state) {
    if (b.grid->GetScalar(0, 0, -9, 0, -9, 0, -9, b.buffer.data()) != 1) state.SkipWithError("read");
    benchmark::DoNotOptimize(b.buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256 * 256 * 64 * 4);
}

void BM_ReadFrame256x256x64_RawNetCDF(benchmark::State& state) {
  BigGrid& b = Big();
  int id;
  // grid0.1.1 is scheme 0's data file. It is opened once, outside timing.
  Check(nc_open((b.dir + "grid0.1.1").c_str(), NC_NOWRITE, &id));
  int var;
  Check(nc_inq_varid(id, "var0", &var));
  const size_t start[4] = {0, 0, 0, 0};
  // Frame 0 read in z, y, x order: one record of 64·256·256 floats.
  const size_t count[4] = {1, 64, 256, 256};
  for (auto _ : state) {
    Check(nc_get_vara_float(id, var, start, count, b.buffer.data()));
    benchmark::DoNotOptimize(b.buffer.data());
  }
  nc_close(id);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256 * 256 * 64 * 4);
}

// One scheme, three variables and 1000 frames of only 4×3 points. Frame changes therefore measure
// per-frame overhead rather than data volume.
struct ManyFrames {
  std::string dir;
  std::unique_ptr<MEDataSet> ds;
  std::unique_ptr<MEGrid> grid;
  ManyFrames() {
    dir = MakeDataSet("frames", 1, 3, 1000, 4, 3, 1);
    ds = std::make_unique<MEDataSet>((dir + "run.DeDOR").c_str(), 2);
    grid = std::make_unique<MEGrid>();
    if (ds->OpenScheme("grid0", grid.get(), -1) != 1) std::abort();
  }
};

ManyFrames& Frames() {
  static ManyFrames frames;
  return frames;
}

// Reads frames 0 to 999 in each iteration. A failed frame marks the run but does not stop the
// loop.
void BM_ReadFrame1000Frames_Library(benchmark::State& state) {
  ManyFrames& m = Frames();
  for (auto _ : state) {
    for (int f = 0; f < 1000; ++f)
      if (m.grid->ReadFrame(f) != 1) state.SkipWithError("frame");
  }
}

// What a frame change reads: the frame's row of variable update times.
void BM_ReadFrame1000Frames_RawNetCDF(benchmark::State& state) {
  ManyFrames& m = Frames();
  int id;
  Check(nc_open((m.dir + "run.DeDOR").c_str(), NC_NOWRITE, &id));
  int var;
  // Row f holds MaxVariables = 3 + 5 = 8 doubles. Only the first 3 are read, one per variable
  // given to MakeDataSet.
  Check(nc_inq_varid(id, "Scheme-0--VarUpdateRecord", &var));
  double row[3];
  for (auto _ : state) {
    for (int f = 0; f < 1000; ++f) {
      const size_t start[2] = {static_cast<size_t>(f), 0};
      const size_t count[2] = {1, 3};
      Check(nc_get_vara_double(id, var, start, count, row));
    }
    benchmark::DoNotOptimize(row);
  }
  nc_close(id);
}

} // namespace

// All results are in milliseconds. Each library case sits next to its raw netCDF counterpart.
BENCHMARK(BM_OpenDataSet_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDataSet_RawNetCDF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFrame256x256x64_MEReadVar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFrame256x256x64_GetScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFrame256x256x64_RawNetCDF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFrame1000Frames_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFrame1000Frames_RawNetCDF)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

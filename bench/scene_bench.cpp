// vuvuDOD's scene: the paths a user waits on, each beside its baseline.
// - GridCellInterpolator: computing the table of 10^6 locations on a
//   100x100x40 grid (coherent and shuffled order), and WeightedMean of the
//   table, against a plain trilinear loop over the same locations; scipy's
//   RegularGridInterpolator on the same grid and locations as a peer.
// - NearestPointsInterpolator: 10^4 locations among 10^4 references, against
//   scipy's cKDTree(k=4) (build and query).
// - DeDORGrid::GetScalar of one 256x256x64 frame, uncached (the cache purged
//   before each call) and cached, against the data library's own read
//   (MEScheme::ReadFrame and GetScalar) of the same frame.
// - Spherical conversion of 10^6 points to the cube, against PROJ's
//   proj_trans_generic with the same stereographic projection.
// - A frame step of the animation (the next frame's values) under a memory
//   limit of three frames, against the library's read of one frame.
// The data sets are written by the project's model program at start-up.
#include "medata/medataset.h"
#include "medata/megrid.h"
#include "tests/vuvudod/core/coretest.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/scene/coordsystem.h"
#include "vuvudod/scene/datafile.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/dedorfile.h"
#include "vuvudod/scene/gridcellinterp.h"
#include "vuvudod/scene/interpolate.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// --- Grid-cell interpolation --------------------------------------------------

constexpr int kNX = 100, kNY = 100, kNZ = 40;
// One million locations, the 1000 x 1000 sample plane built in CellGrid; every grid-cell benchmark
// here passes it as the location count and multiplies it into items processed.
constexpr int kLocations = 1000000;

// A regular grid whose point (i, j, k) sits exactly at (i, j, k), a field that is linear in all
// three axes, and the same sample locations in two orders, so the interpolators and the plain loop
// all work on identical input.
struct CellGrid {
  std::unique_ptr<DataContainXD_c<Point3f>> points;
  std::vector<float> values; // ordering 2: i fastest
  std::vector<Point3f> coherent, shuffled;
  // The point container and the values vector both hold kNX * kNY * kNZ = 400000 entries, and both
  // are filled through points->Index, so a value and its point always share one index.
  CellGrid() : points(new DataContainXD_c<Point3f>(2, kNX, kNY, kNZ)), values(kNX * kNY * kNZ) {
    for (int k = 0; k < kNZ; ++k)
      for (int j = 0; j < kNY; ++j)
        for (int i = 0; i < kNX; ++i) {
          points->GetData()[points->Index(i, j, k)] =
              Point3f(static_cast<float>(i), static_cast<float>(j), static_cast<float>(k));
          // Because the field is linear, trilinear interpolation reproduces it exactly anywhere
          // inside the grid: at (10.5, 20, 3) every method should give 31.5 - 40 + 1.5 = -7.
          values[points->Index(i, j, k)] = 3.0f * i - 2.0f * j + 0.5f * k;
        }
    // A 1000 x 1000 sample plane, tilted through the grid, in scan order.
    coherent.reserve(kLocations);
    for (int b = 0; b < 1000; ++b)
      for (int a = 0; a < 1000; ++a) {
        // a and b run from 0 to 999, so x and y run from 0.5 to 98.5, half a cell inside the
        // grid's 0..99 range on each side.
        const float x = 0.5f + 98.0f * a / 999.0f, y = 0.5f + 98.0f * b / 999.0f;
        // z = 2 + 0.3465 x + 0.01 y, which runs from about 2.18 at x = y = 0.5 to about 37.1 at x
        // = y = 98.5; every location therefore stays below kNZ - 1 = 39.
        coherent.emplace_back(x, y, 2.0f + 0.35f * x * 0.99f + 0.01f * y);
      }
    shuffled = coherent;
    // A fixed seed gives the same permutation on every run; the shuffled list holds the same
    // points as the coherent one, so only the visiting order differs between the two compute
    // benchmarks.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
  }
};

// Built on the first call and kept for the process; each benchmark calls it before its timed loop,
// so building the million locations is never timed.
CellGrid& Grid() {
  static CellGrid g;
  return g;
}

// Setup runs once, outside the loop. Each timed iteration then calls Delete before Lock and
// Unlock, so each Lock starts with nothing kept from the previous iteration.
void ComputeTable(benchmark::State& state, const std::vector<Point3f>& locations) {
  // Called before any interpolator or data file is set up, as in every benchmark here that touches
  // the scene's own classes.
  SigHold_c::DisableHolds();
  CellGrid& g = Grid();
  GridCellInterpolator interp;
  // The bounds are the grid's first and last points, (0, 0, 0) and (99, 99, 39). The locations are
  // passed as a raw pointer with a count of kLocations, and both location lists hold exactly that
  // many.
  interp.Setup(Point3d(0, 0, 0), Point3d(kNX - 1, kNY - 1, kNZ - 1), g.points.get(), locations.data(),
               kLocations);
  for (auto _ : state) {
    interp.Delete();
    interp.Lock();
    interp.Unlock();
  }
  // Read once after the loop and divided by the million locations; comparing the coherent and
  // shuffled runs shows how the visiting order changes this count.
  state.counters["walk steps per location"] = static_cast<double>(interp.WalkSteps()) / kLocations;
  state.SetItemsProcessed(state.iterations() * kLocations);
}

// The two benchmarks differ only in the order of the same locations.
void BM_GridCellCompute_Coherent(benchmark::State& state) { ComputeTable(state, Grid().coherent); }
void BM_GridCellCompute_Shuffled(benchmark::State& state) { ComputeTable(state, Grid().shuffled); }

// The interpolator is set up on the coherent order and given one untimed WeightedMean call, so the
// loop measures repeated means over a table that already exists.
void BM_GridCellWeightedMean(benchmark::State& state) {
  SigHold_c::DisableHolds();
  CellGrid& g = Grid();
  GridCellInterpolator interp;
  interp.Setup(Point3d(0, 0, 0), Point3d(kNX - 1, kNY - 1, kNZ - 1), g.points.get(), g.coherent.data(),
               kLocations);
  std::vector<float> out(kLocations);
  interp.WeightedMean(g.values.data(), out.data()); // the table, once
  for (auto _ : state) {
    interp.WeightedMean(g.values.data(), out.data());
    // Keeps the compiler from treating the written output as unused and dropping the work.
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kLocations);
}

// Baseline: trilinear interpolation of the same regular grid at the same
// locations, cell found by truncation.
void BM_PlainTrilinearLoop(benchmark::State& state) {
  // Uses the coherent order only, the one the weighted mean also uses.
  CellGrid& g = Grid();
  std::vector<float> out(kLocations);
  const float* v = g.values.data();
  for (auto _ : state) {
    for (int n = 0; n < kLocations; ++n) {
      const Point3f& p = g.coherent[n];
      // Truncation finds the cell's lower corner; the clamp to n - 2 keeps i + 1 inside the grid.
      // For p.x = 98.5 this gives i = 98 and fx = 0.5, and a point at x = 99 would take i = 98
      // with fx = 1.
      const int i = std::min(static_cast<int>(p.x), kNX - 2), j = std::min(static_cast<int>(p.y), kNY - 2),
                k = std::min(static_cast<int>(p.z), kNZ - 2);
      const float fx = p.x - i, fy = p.y - j, fz = p.z - k;
      // This flat index has i fastest, the same layout CellGrid fills. A step in j adds 100 and a
      // step in k adds 10000.
      const int base = i + kNX * (j + kNY * k), sy = kNX, sz = kNX * kNY;
      // The four lines blend along x at the corners (j, k), (j+1, k), (j, k+1) and (j+1, k+1); the
      // last line blends those along y and then z.
      const float c00 = v[base] * (1 - fx) + v[base + 1] * fx;
      const float c10 = v[base + sy] * (1 - fx) + v[base + sy + 1] * fx;
      const float c01 = v[base + sz] * (1 - fx) + v[base + sz + 1] * fx;
      const float c11 = v[base + sy + sz] * (1 - fx) + v[base + sy + sz + 1] * fx;
      out[n] = (c00 * (1 - fy) + c10 * fy) * (1 - fz) + (c01 * (1 - fy) + c11 * fy) * fz;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kLocations);
}

// A Python peer, timed inside Python (its start-up excluded): the script
// prints the seconds of the measured part.
double PythonSeconds(const std::string& script) {
  // A private directory per run; if it cannot be made, -1 is returned, the same value as a failed
  // script.
  char pattern[] = "/tmp/scenebenchXXXXXX";
  if (!mkdtemp(pattern)) return -1;
  const std::string dir = pattern;
  // The temporary stream is flushed and closed at the end of this statement, so the script is
  // complete before Python starts.
  std::ofstream(dir + "/peer.py") << script;
  std::string out;
  // Only the script's standard output is gathered, and its first line is the timed seconds.
  // Anything sent to standard error, such as a failed import, leaves the output empty.
  if (FILE* pipe = popen(("cd " + dir + " && /usr/bin/python3 peer.py").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  (void)std::system(("rm -rf " + dir).c_str());
  // Empty output becomes -1. Otherwise atof reads the leading number, for example "0.8123\n" gives
  // 0.8123.
  return out.empty() ? -1 : std::atof(out.c_str());
}

// Each iteration is one whole Python run. SetIterationTime reports the seconds the script measured
// itself, so start-up, imports and building the input stay out of the result. The registrations
// pair this with UseManualTime and three iterations.
void PythonPeer(benchmark::State& state, const std::string& script, int items) {
  for (auto _ : state) {
    const double seconds = PythonSeconds(script);
    if (seconds < 0) {
      // One failed run ends the benchmark with an error instead of recording a negative time.
      state.SkipWithError("python3 with numpy and scipy is needed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * items);
}

// The script rebuilds CellGrid's grid, field and sample plane in numpy. With 'ij' indexing, v[i,
// j, k] = 3i - 2j + 0.5k, as in values. The timed part covers both building the interpolator and
// evaluating the million points.
void BM_ScipyRegularGridInterpolator(benchmark::State& state) {
  PythonPeer(state,
             "import numpy as np, time\n"
             "from scipy.interpolate import RegularGridInterpolator\n"
             "x=np.arange(100.);y=np.arange(100.);z=np.arange(40.)\n"
             "X,Y,Z=np.meshgrid(x,y,z,indexing='ij');v=3*X-2*Y+0.5*Z\n"
             "a=0.5+98*np.arange(1000)/999.;A,B=np.meshgrid(a,a)\n"
             "pts=np.column_stack([A.ravel(),B.ravel(),2+0.35*A.ravel()*0.99+0.01*B.ravel()])\n"
             "t=time.perf_counter();f=RegularGridInterpolator((x,y,z),v);r=f(pts)\n"
             "print(time.perf_counter()-t)\n",
             kLocations);
}

// --- Nearest four -------------------------------------------------------------

constexpr int kNearest = 10000;

// Ten thousand references and ten thousand locations are drawn uniformly in a 200-unit cube with
// seed 3. The loop uses the same Delete, Lock and Unlock cycle as ComputeTable.
void BM_NearestFour(benchmark::State& state) {
  SigHold_c::DisableHolds();
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-100, 100);
  std::vector<Point3f> refs(kNearest), locs(kNearest);
  for (auto& p : refs) p = Point3f(u(rng), u(rng), u(rng));
  for (auto& p : locs) p = Point3f(u(rng), u(rng), u(rng));
  NearestPointsInterpolator interp;
  interp.Setup(refs.data(), kNearest, locs.data(), kNearest);
  for (auto _ : state) {
    interp.Delete();
    interp.Lock();
    interp.Unlock();
  }
  state.SetItemsProcessed(state.iterations() * kNearest);
}

// The script also uses seed 3, but numpy's generator draws different points than std::mt19937, so
// the two sides share counts and distribution, not coordinates. Its timing covers both building
// the tree and querying it.
void BM_ScipyCKDTreeFour(benchmark::State& state) {
  PythonPeer(
      state,
      "import numpy as np, time\n"
      "from scipy.spatial import cKDTree\n"
      "rng=np.random.default_rng(3);r=rng.uniform(-100,100,(10000,3));l=rng.uniform(-100,100,(10000,3))\n"
      "t=time.perf_counter();d,i=cKDTree(r).query(l,k=4)\n"
      "print(time.perf_counter()-t)\n",
      kNearest);
}

// --- DeDOR reads ----------------------------------------------------------------

// A data set written by the model program, loaded as a DeDOR file.
class Loaded {
public:
  // Runs the model program to write a data set of the given size and frame count into a fresh
  // temporary directory, then loads run.DeDOR from it. If the command exits non-zero, ok_ stays
  // false, nothing is loaded, and every benchmark checks Ok() before use.
  Loaded(int32_t fileId, int size, int frames) : fileId_(fileId) {
    char pattern[] = "/tmp/scenebenchXXXXXX";
    dir_ = mkdtemp(pattern);
    // The program path is quoted and its output thrown away; only the exit status matters.
    const std::string command = std::string("'") + MEDATA_SAMPLE + "' write " + dir_ + "/run --size " +
                                std::to_string(size) + " --frames " + std::to_string(frames) + " > /dev/null";
    ok_ = std::system(command.c_str()) == 0;
    if (!ok_) return;
    SigHold_c::DisableHolds();
    // After the load and Receive, the grid used is the last one in DataGridList, and Temp() hands
    // the index of its scalar named temp to every read.
    file_ = new DeDORFile(fileId_, Path().c_str());
    riri3z_.Receive();
    grid_ = DataGridList().back();
    temp_ = grid_->FindScalar("temp");
  }
  ~Loaded() {
    // The file is unloaded only if it was loaded, but the directory is removed either way.
    if (ok_) UnloadDataFile(fileId_);
    (void)std::system(("rm -rf " + dir_).c_str());
  }
  bool Ok() const { return ok_; }
  std::string Path() const { return dir_ + "/run.DeDOR"; }
  DataGrid& Grid() { return *grid_; }
  int Temp() const { return temp_; }

private:
  int32_t fileId_;
  std::string dir_;
  bool ok_ = false;
  // Members are destroyed after the destructor body, so this stays alive while UnloadDataFile
  // runs.
  coretest::Riri3zEnd riri3z_;
  DeDORFile* file_ = nullptr;
  DataGrid* grid_ = nullptr;
  int temp_ = 0;
};

// Frame 1 of this set is read as 256 x 256 x 64 floats.
Loaded& Big() {
  static Loaded loaded(1, 256, 2);
  return loaded;
}

// Eight frames of 128 x 128 x 32 floats, 2 MiB each, for the frame-step and frame-read benchmarks.
Loaded& Steps() {
  static Loaded loaded(2, 128, 8);
  return loaded;
}

// A new render pass, then every space purged.
void PurgeAll() {
  DataSpaceCommitAll();
  // Repeats until DataSpacePurgeOne returns false, so nothing purgeable is left behind.
  while (DataSpacePurgeOne(3)) {}
}

void BM_DeDORGridGetScalar_Uncached(benchmark::State& state) {
  Loaded& l = Big();
  if (!l.Ok()) return state.SkipWithError("the model program failed");
  for (auto _ : state) {
    // The purge runs with the clock paused, so only GetScalar's reload is timed.
    state.PauseTiming();
    PurgeAll();
    state.ResumeTiming();
    DataContainXD_c<float>* values = l.Grid().GetScalar(l.Temp(), 1);
    if (!values) return state.SkipWithError("no values");
    benchmark::DoNotOptimize(values);
    // Every GetScalar here is paired with a ReleaseScalar on the same scalar and frame.
    l.Grid().ReleaseScalar(l.Temp(), 1);
  }
  // 256 * 256 * 64 floats * 4 bytes = 16,777,216 bytes per read.
  state.SetBytesProcessed(state.iterations() * 256LL * 256 * 64 * 4);
}

void BM_DeDORGridGetScalar_Cached(benchmark::State& state) {
  Loaded& l = Big();
  if (!l.Ok()) return state.SkipWithError("the model program failed");
  // One untimed read and release first, so the loop always finds frame 1 already held.
  l.Grid().GetScalar(l.Temp(), 1);
  l.Grid().ReleaseScalar(l.Temp(), 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(l.Grid().GetScalar(l.Temp(), 1));
    l.Grid().ReleaseScalar(l.Temp(), 1);
  }
}

// Baseline: the library's read of the same frame into a caller's buffer.
void BM_MESchemeGetScalar(benchmark::State& state) {
  Loaded& l = Big();
  if (!l.Ok()) return state.SkipWithError("the model program failed");
  // Reads the same file and frame 1 with the data library itself. The inclusive bounds 0..255,
  // 0..255 and 0..63 fill exactly the 4,194,304 floats in the buffer.
  MEDataSet dataSet(l.Path().c_str(), 2);
  MEGrid scheme;
  dataSet.OpenScheme("atmosphere", &scheme, -1);
  std::vector<float> buffer(256 * 256 * 64);
  for (auto _ : state) {
    scheme.ReadFrame(1, 0);
    scheme.GetScalar(l.Temp(), 0, 255, 0, 255, 0, 63, buffer.data());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * 256LL * 256 * 64 * 4);
}

// A frame step: the next frame's values with room for three frames, so each
// step purges the oldest.
void BM_FrameStepUnderLimit(benchmark::State& state) {
  Loaded& steps = Steps();
  if (!steps.Ok()) return state.SkipWithError("the model program failed");
  // Purging first keeps frames left by earlier benchmarks out of the in-use figure the limit is
  // based on.
  PurgeAll();
  // 128 * 128 * 32 floats * 4 bytes = 2,097,152 bytes per frame.
  const int64_t frameBytes = 128LL * 128 * 32 * 4;
  // The limit is set relative to memory already in use: the current amount plus 4 * 2 MiB = 8 MiB.
  MemSetLimit(MemBytesInUse() + 4 * frameBytes);
  int frame = 0;
  for (auto _ : state) {
    // Commit runs before each read, the way a render pass would.
    DataSpaceCommitAll(); // each step is a render pass
    benchmark::DoNotOptimize(steps.Grid().GetScalar(steps.Temp(), frame));
    steps.Grid().ReleaseScalar(steps.Temp(), frame);
    // Cycles through all eight frames, so after the first round each request returns to a frame
    // last read eight steps earlier.
    frame = (frame + 1) % 8;
  }
  // The count left after the last step shows how many spaces the limit let the loop keep.
  state.counters["spaces held"] = static_cast<double>(DataSpaceCount());
  MemSetLimit(0);
  // Resets the limit and purges, so the benchmarks after this one start without these frames.
  PurgeAll();
}

void BM_MESchemeFrameRead(benchmark::State& state) {
  Loaded& steps = Steps();
  if (!steps.Ok()) return state.SkipWithError("the model program failed");
  MEDataSet dataSet(steps.Path().c_str(), 2);
  MEGrid scheme;
  dataSet.OpenScheme("atmosphere", &scheme, -1);
  std::vector<float> buffer(128 * 128 * 32);
  int frame = 0;
  for (auto _ : state) {
    // Uses the same frame cycle as the step benchmark, with no cache or memory limit.
    scheme.ReadFrame(frame, 0);
    scheme.GetScalar(steps.Temp(), 0, 127, 0, 127, 0, 31, buffer.data());
    benchmark::DoNotOptimize(buffer.data());
    frame = (frame + 1) % 8;
  }
}

// --- Spherical conversion -------------------------------------------------------

constexpr int kPoints = 1000000;
// Radians per degree; both the samples and the coordinate system are given in radians.
constexpr double kDeg = 3.141592653589793 / 180.0;

// A million points in longitude 5..15 degrees, latitude 45..52 degrees and height 0..8000, with
// seed 9; the coordinate systems below are built on the same box.
struct SphericalPoints {
  std::vector<double> lon, lat, h;
  SphericalPoints() : lon(kPoints), lat(kPoints), h(kPoints) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> x(5, 15), y(45, 52), z(0, 8000);
    for (int i = 0; i < kPoints; ++i) {
      lon[i] = x(rng) * kDeg;
      lat[i] = y(rng) * kDeg;
      h[i] = z(rng);
    }
  }
};

SphericalPoints& Spherical() {
  static SphericalPoints p;
  return p;
}

void BM_SphericalToNormalized(benchmark::State& state) {
  SphericalPoints& p = Spherical();
  SphericalCoordinateSystem cs(52 * kDeg, 45 * kDeg, 5 * kDeg, 15 * kDeg, 0, 8000);
  std::vector<double> nx(kPoints), ny(kPoints), nz(kPoints);
  for (auto _ : state) {
    // Converts each point into three separate output arrays.
    for (int i = 0; i < kPoints; ++i) cs.ToNormalized(p.lon[i], p.lat[i], p.h[i], nx[i], ny[i], nz[i]);
    benchmark::DoNotOptimize(nx.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// Baseline: PROJ's stereographic projection about the same centre (the
// sphere of radius 0.5 gives the projection plane directly), then the same
// scaling to the cube.
void BM_ProjStereographic(benchmark::State& state) {
  SphericalPoints& p = Spherical();
  SphericalCoordinateSystem cs(52 * kDeg, 45 * kDeg, 5 * kDeg, 15 * kDeg, 0, 8000);
  // The projection centre is read from cs, so PROJ and the scene use the same centre;
  // std::to_string writes it with six decimals.
  const std::string definition = "+proj=stere +lat_0=" + std::to_string(cs.GetCentreLatitude() / kDeg) +
                                 " +lon_0=" + std::to_string(cs.GetCentreLongitude() / kDeg) +
                                 " +R=0.5 +k_0=1 +x_0=0 +y_0=0";
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* pj = proj_create(ctx, definition.c_str());
  // Applies the same factors the comparison needs: GetScale() times 450 for the plane coordinates,
  // and 450 over the height range for heights.
  const double scale = cs.GetScale() * 450.0, zScale = 450.0 / cs.GetZRange();
  std::vector<double> x(kPoints), y(kPoints), z(kPoints);
  for (auto _ : state) {
    // proj_trans_generic overwrites its arrays in place, so fresh radians are copied in on each
    // iteration.
    std::copy(p.lon.begin(), p.lon.end(), x.begin());
    std::copy(p.lat.begin(), p.lat.end(), y.begin());
    // The z and time arrays are passed as null with count 0, so only x and y are projected;
    // heights are scaled in the loop below.
    proj_trans_generic(pj, PJ_FWD, x.data(), sizeof(double), kPoints, y.data(), sizeof(double), kPoints,
                       nullptr, 0, 0, nullptr, 0, 0);
    for (int i = 0; i < kPoints; ++i) {
      x[i] *= scale;
      y[i] *= scale;
      z[i] = p.h[i] * zScale;
    }
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  // The projection and context are released only after the timed loop.
  proj_destroy(pj);
  proj_context_destroy(ctx);
}

} // namespace

BENCHMARK(BM_PlainTrilinearLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridCellWeightedMean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridCellCompute_Coherent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridCellCompute_Shuffled)->Unit(benchmark::kMillisecond);
// With UseManualTime, the times passed to SetIterationTime are the ones reported; three iterations
// mean three Python runs.
BENCHMARK(BM_ScipyRegularGridInterpolator)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestFour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScipyCKDTreeFour)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MESchemeGetScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeDORGridGetScalar_Uncached)->Unit(benchmark::kMillisecond);
// The cached read is far shorter than the others, so it is reported in microseconds.
BENCHMARK(BM_DeDORGridGetScalar_Cached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MESchemeFrameRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameStepUnderLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjStereographic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SphericalToNormalized)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

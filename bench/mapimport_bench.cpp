// The map import on a worldwide coastline, each reading beside its baseline:
// constructing a reader (which scans the whole file once for its bounds) and
// reading every segment, against one plain pass over the same file (getline
// and strtod for the text kinds, fread and a byte swap for the cache). The
// French map in Lambert kilometres pays for an iterated inverse per point on
// both passes; its cartesian twin shows the reading alone. The inverse
// projections run against PROJ's own inverses on the same points.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mapimport/dlgmap.h"
#include "mapimport/mapcache.h"
#include "mapimport/mapproj.h"
#include "twClib/twbyteorder.h"

namespace {

// The benchmark's map files, made once per run.
struct Files {
  // Each generated file lives under dir. points holds the non-empty segments' point total from the
  // last WriteCache call.
  std::string dir, dxf, dlg, french, frenchCartesian, cache1, cache2;
  long points = 0;

  // dir gets a random suffix. gmt coast writes the coastline at the resolution in
  // REZA_MAP_BENCH_RESOLUTION, or "i" when it is unset. The script converts that text into the
  // DXF, DLG, French and French cartesian files, and the two caches are written last.
  Files() {
    dir = (std::filesystem::temp_directory_path() /
           ("mapimport-bench-" + std::to_string(std::random_device()())))
              .string();
    std::filesystem::create_directories(dir);
    const char* res = std::getenv("REZA_MAP_BENCH_RESOLUTION");
    const std::string coast = dir + "/coast.txt";
    // Latitudes beyond 60 S are left out: the French cone has no image of
    // the south pole.
    std::system(
        ("gmt coast -R-180/180/-60/84 -D" + std::string(res ? res : "i") + " -W -M > " + coast).c_str());
    // MAPBENCH_SCRIPT_DIR must expand to a string naming the directory that holds coast_maps.py.
    const std::string script = std::string("/usr/bin/python3 ") + MAPBENCH_SCRIPT_DIR + "/coast_maps.py ";
    dxf = dir + "/coast.dxf";
    dlg = dir + "/coast.dlg";
    french = dir + "/coast.fr";
    std::system((script + "dxf " + coast + " " + dxf).c_str());
    std::system((script + "dlg8 " + coast + " " + dlg).c_str());
    std::system((script + "french " + coast + " " + french).c_str());
    frenchCartesian = dir + "/coast.frc";
    std::system((script + "frenchc " + coast + " " + frenchCartesian).c_str());
    // These must come after the DXF is written, because WriteCache reads it.
    cache1 = WriteCache(1);
    cache2 = WriteCache(2);
  }
  // remove_all with an error_code does not throw, so a failed removal cannot escape the
  // destructor.
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Reads every DXF segment as doubles and writes a cache of the given kind. Kind 2 writes the
  // doubles as read; any other kind narrows each point to float first. The header's bounds and
  // segment count come from the reader. The header is written before the segments, and
  // rewrite_new_file_header runs once they are all out.
  std::string WriteCache(int kind) {
    const std::string path = dir + "/coast" + std::to_string(kind) + ".map";
    dlg_file in(dxf.c_str());
    common_file out(path.c_str());
    new_file_header_c& h = out.Header();
    std::memset(h.description, 0, sizeof h.description);
    h.description[0] = static_cast<char>(0x80);
    h.kind = kind;
    const map_range_t r = in.GetMapRange();
    h.north = r.north;
    h.south = r.south;
    h.east = r.east;
    h.west = r.west;
    h.segments = in.GetNumLines();
    out.write_new_file_header();
    segment_record_double_t d;
    points = 0;
    // Reads until the stream state turns nonzero. Segments with no points are neither written nor
    // counted.
    while (in.GetStreamState() == 0) {
      in.get_next_line(d);
      if (d.point_count <= 0) continue;
      points += d.point_count;
      if (kind == 2) {
        out.write_line(d);
      } else {
        segment_record_single_t s;
        // s.points points into f, so f must outlive write_line. The attributes are not copied: s
        // shares d's array.
        std::vector<float> f(d.points, d.points + 2 * d.point_count);
        s.point_count = d.point_count;
        s.attribute_count = d.attribute_count;
        s.points = f.data();
        s.attributes = d.attributes;
        out.write_line(s);
      }
    }
    // d is reused for every segment, so its buffers are freed once, after the loop.
    d.Free();
    out.rewrite_new_file_header();
    return path;
  }
};

// A function-local static: the files are built on first use by any benchmark, once per run, and
// removed at exit.
Files& TheFiles() {
  static Files files;
  return files;
}

// Constructs a reader and reads every segment as a map layer does.
void ReadMap(benchmark::State& state, const std::string& path) {
  // Kept from the last iteration so the points counter reports one full read.
  long points = 0;
  for (auto _ : state) {
    dlg_file f(path.c_str());
    segment_record_single_t r;
    points = 0;
    // r is reused across segments and freed once per iteration.
    while (f.GetStreamState() == 0) {
      f.get_next_line(r);
      points += r.point_count;
    }
    r.Free();
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
  // Bytes are the file size per iteration, so each reading and its baseline report comparable
  // rates.
  state.SetBytesProcessed(state.iterations() * static_cast<long>(std::filesystem::file_size(path)));
}

// Baseline: one pass of getline and strtod over every line.
void GetlineStrtod(benchmark::State& state, const std::string& path) {
  // Each line is scanned by repeated strtod until a call consumes nothing. For "1.5 2 abc 3", the
  // sum gains 3.5 and the scan stops at "abc".
  for (auto _ : state) {
    std::ifstream in(path);
    std::string line;
    double sum = 0;
    while (std::getline(in, line)) {
      const char* p = line.c_str();
      char* end;
      for (;;) {
        const double v = std::strtod(p, &end);
        if (end == p) break;
        sum += v;
        p = end;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(std::filesystem::file_size(path)));
}

void BM_Dxf_ReadMap(benchmark::State& s) { ReadMap(s, TheFiles().dxf); }
void BM_Dxf_GetlineStrtod(benchmark::State& s) { GetlineStrtod(s, TheFiles().dxf); }
void BM_Dlg_ReadMap(benchmark::State& s) { ReadMap(s, TheFiles().dlg); }
void BM_Dlg_GetlineStrtod(benchmark::State& s) { GetlineStrtod(s, TheFiles().dlg); }
void BM_French_ReadMap(benchmark::State& s) { ReadMap(s, TheFiles().french); }
void BM_French_GetlineStrtod(benchmark::State& s) { GetlineStrtod(s, TheFiles().french); }
void BM_FrenchCartesian_ReadMap(benchmark::State& s) { ReadMap(s, TheFiles().frenchCartesian); }
void BM_FrenchCartesian_GetlineStrtod(benchmark::State& s) { GetlineStrtod(s, TheFiles().frenchCartesian); }
void BM_Cache1_ReadMap(benchmark::State& s) { ReadMap(s, TheFiles().cache1); }
void BM_Cache2_ReadMap(benchmark::State& s) { ReadMap(s, TheFiles().cache2); }

// Baseline: fread the whole cache in blocks and swap every 4-byte word (or
// every 8-byte word of the double cache).
void FreadSwap(benchmark::State& state, const std::string& path, int width) {
  // A 64 KiB buffer reused across passes. Within each block only whole words are read. A 10-byte
  // read at width 4 takes the words at 0 and 4 and drops the last 2 bytes.
  std::vector<unsigned char> buf(1 << 16);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    double sum = 0;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
      for (std::size_t i = 0; i + width <= n; i += width) {
        // GetBEF32 and GetBEF64 read big-endian words. Every word is summed, header bytes
        // included, since this only measures the pass.
        sum += width == 4 ? static_cast<double>(tw::GetBEF32(&buf[i])) : tw::GetBEF64(&buf[i]);
      }
    }
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(std::filesystem::file_size(path)));
}
void BM_Cache1_FreadSwap(benchmark::State& s) { FreadSwap(s, TheFiles().cache1, 4); }
void BM_Cache2_FreadSwap(benchmark::State& s) { FreadSwap(s, TheFiles().cache2, 8); }

// The peer: GDAL's reading of the same DXF (one run per iteration).
void BM_Dxf_OgrinfoPeer(benchmark::State& state) {
  // Runs the external ogrinfo once per iteration with all output discarded. The elapsed time
  // around the whole process is reported through SetIterationTime, which UseManualTime requires.
  const std::string command = "ogrinfo -al -q " + TheFiles().dxf + " > /dev/null 2>&1";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::system(command.c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

// Projections: 10^6 points projected forward by PROJ, then inverted by ours
// and by PROJ.
constexpr int kPoints = 1000000;
// π/180, which converts degrees to radians.
constexpr double kDeg = 0.0174532925199433;

// Draws kPoints longitude and latitude pairs from a fixed seed, so every run projects the same
// points. PROJ's forward pass turns them in place from radians into projected metres, and they are
// then divided by scale.
struct Projected {
  std::vector<double> x, y;
  PJ_CONTEXT* ctx = nullptr;
  PJ* pj = nullptr;
  Projected(const char* definition, double lon0, double lon1, double lat0, double lat1, double scale) {
    ctx = proj_context_create();
    pj = proj_create(ctx, definition);
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> lon(lon0, lon1), lat(lat0, lat1);
    x.resize(kPoints);
    y.resize(kPoints);
    for (int i = 0; i < kPoints; ++i) {
      x[i] = lon(gen) * kDeg;
      y[i] = lat(gen) * kDeg;
    }
    proj_trans_generic(pj, PJ_FWD, x.data(), sizeof(double), kPoints, y.data(), sizeof(double), kPoints,
                       nullptr, 0, 0, nullptr, 0, 0);
    // Lambert uses scale 1000, so its stored coordinates are kilometres. ProjInverse multiplies by
    // the same scale before PROJ inverts them.
    for (int i = 0; i < kPoints; ++i) {
      x[i] /= scale;
      y[i] /= scale;
    }
  }
  ~Projected() {
    proj_destroy(pj);
    proj_context_destroy(ctx);
  }
};

// Each set is built on first use, outside the timed loops, and kept for the run.
Projected& Albers() {
  static Projected p("+proj=aea +lat_1=29.5 +lat_2=45.5 +lat_0=23 +lon_0=6 +a=6378137 +es=0.006694384442",
                     -40, 50, -50, 70, 1.0);
  return p;
}
Projected& Utm() {
  static Projected p("+proj=tmerc +lat_0=0 +lon_0=-81 +k_0=0.9996 +x_0=500000 +a=6378137 +b=6356752.3", -87,
                     -75, -80, 80, 1.0);
  return p;
}
// The buffer is formatted on every call, but p is constructed only on the first, from the buffer's
// first contents.
Projected& Lambert() {
  static char definition[256];
  std::snprintf(definition, sizeof definition,
                "+proj=lcc +lat_0=%.15f +lat_1=50 +lat_2=60 +lon_0=%.15f +x_0=600000 +y_0=2200000 +a=6378137 "
                "+rf=298.257",
                0.7289686 / kDeg + 5.0343, 0.040792 / kDeg - 0.007);
  static Projected p(definition, -5, 10, 41, 52, 1000.0);
  return p;
}

// Because PROJ inverts in place, each iteration first copies the stored points back into PROJ's
// units. That copy is inside the timed loop.
void ProjInverse(benchmark::State& state, Projected& p, double scale) {
  std::vector<double> x(kPoints), y(kPoints);
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      x[i] = p.x[i] * scale;
      y[i] = p.y[i] * scale;
    }
    proj_trans_generic(p.pj, PJ_INV, x.data(), sizeof(double), kPoints, y.data(), sizeof(double), kPoints,
                       nullptr, 0, 0, nullptr, 0, 0);
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// Sums the latitudes our inverse returns, so the compiler cannot drop the calls.
void BM_Albers_Ours(benchmark::State& state) {
  const albers a;
  Projected& p = Albers();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kPoints; ++i) sum += a.axy_to_lat_lon(p.x[i], p.y[i]).lat;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
void BM_Albers_Proj(benchmark::State& state) { ProjInverse(state, Albers(), 1.0); }

void BM_Utm_Ours(benchmark::State& state) {
  const utm_convert u(17);
  Projected& p = Utm();
  for (auto _ : state) {
    double sum = 0;
    // Zone 17, whose central meridian is −81, the same as the forward definition's lon_0.
    // utm_to_ll takes the northing y before the easting x.
    for (int i = 0; i < kPoints; ++i) sum += u.utm_to_ll(p.y[i], p.x[i]).lat;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
void BM_Utm_Proj(benchmark::State& state) { ProjInverse(state, Utm(), 1.0); }

void BM_Lambert_Ours(benchmark::State& state) {
  const lambert l(5);
  Projected& p = Lambert();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kPoints; ++i) sum += l.lxy_to_lat_lon(p.x[i], p.y[i]).lat;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
void BM_Lambert_Proj(benchmark::State& state) { ProjInverse(state, Lambert(), 1000.0); }

} // namespace

// All results are in milliseconds. The ogrinfo peer runs three times on manual time.
BENCHMARK(BM_Dxf_ReadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxf_GetlineStrtod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxf_OgrinfoPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Dlg_ReadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dlg_GetlineStrtod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_French_ReadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_French_GetlineStrtod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrenchCartesian_ReadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrenchCartesian_GetlineStrtod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cache1_ReadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cache1_FreadSwap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cache2_ReadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cache2_FreadSwap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Albers_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Albers_Proj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utm_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utm_Proj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lambert_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lambert_Proj)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

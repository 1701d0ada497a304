// Each pair runs the class library's routine and its C-library counterpart on
// the same inputs; compare the times of a pair.
#include "twClib/debug.h"
#include "twClib/twctime.h"
#include "twClib/twsigfig.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Magnitudes of the times: a present-day date, the year 3170843 (the last
// with seconds), and the end of the valid range (glibc still handles it:
// the year fits its int).
const double kBases[] = {1.0e9, 1.0e14, 6.7e16};

std::vector<double> Instants(double base) {
  std::vector<double> v;
  for (int i = 0; i < 256; ++i) v.push_back(base + i * 987654.0 * 16);
  return v;
}

void BM_twCTime_FromSeconds(benchmark::State& state) {
  const std::vector<double> in = Instants(kBases[state.range(0)]);
  tm_struct f;
  std::size_t i = 0;
  for (auto _ : state) {
    twCTime::ConvertFromSeconds(&in[i++ & 255], &f);
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_twCTime_FromSeconds)->DenseRange(0, 2);

void BM_gmtime_r(benchmark::State& state) {
  std::vector<std::time_t> in;
  for (double d : Instants(kBases[state.range(0)])) in.push_back(static_cast<std::time_t>(d));
  struct tm f;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gmtime_r(&in[i++ & 255], &f));
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_gmtime_r)->DenseRange(0, 2);

// Fields to seconds, including the class's self-check back-conversion.
void BM_twCTime_ToSeconds(benchmark::State& state) {
  std::vector<tm_struct> in;
  for (double d : Instants(kBases[state.range(0)])) {
    tm_struct f;
    twCTime::ConvertFromSeconds(&d, &f);
    in.push_back(f);
  }
  double s = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    twCTime::ConvertToSeconds(&in[i++ & 255], &s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_twCTime_ToSeconds)->DenseRange(0, 2);

// A local time through SetTimeTZO: normalisation, then fields to seconds.
void BM_twCTime_SetTimeTZO(benchmark::State& state) {
  std::vector<tm_struct> in;
  for (double d : Instants(kBases[state.range(0)])) {
    tm_struct f;
    twCTime::ConvertFromSeconds(&d, &f);
    in.push_back(f);
  }
  twCTime t(3600);
  std::size_t i = 0;
  for (auto _ : state) {
    const tm_struct& f = in[i++ & 255];
    t.SetTimeTZO(f.year, f.month, f.day, f.hour, f.minute, f.second);
    benchmark::DoNotOptimize(t.GetTimeGMT());
  }
}
BENCHMARK(BM_twCTime_SetTimeTZO)->DenseRange(0, 2);

void BM_timegm(benchmark::State& state) {
  std::vector<struct tm> in;
  for (double d : Instants(kBases[state.range(0)])) {
    const std::time_t t = static_cast<std::time_t>(d);
    struct tm f;
    gmtime_r(&t, &f);
    in.push_back(f);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    struct tm f = in[i++ & 255];
    benchmark::DoNotOptimize(timegm(&f));
  }
}
BENCHMARK(BM_timegm)->DenseRange(0, 2);

// Label values of the kinds a colour bar shows: both notations.
const double kLabels[] = {0.0,    5.0,   0.05, 0.5,      1234.0, 123456.0, 0.0005, -3.14159,
                          273.15, -40.0, 1e-7, 101325.0, 0.125,  -0.0625,  9.81,   1e12};

void BM_twSigFig(benchmark::State& state) {
  twSigFig f;
  f.SetNumFigures(4);
  std::size_t i = 0;
  for (auto _ : state) {
    f.SetValue(kLabels[i++ & 15]);
    benchmark::DoNotOptimize(static_cast<const char*>(f));
  }
}
BENCHMARK(BM_twSigFig);

void BM_snprintf_g(benchmark::State& state) {
  char text[72];
  std::size_t i = 0;
  for (auto _ : state) {
    std::snprintf(text, sizeof text, "%.*g", 4, kLabels[i++ & 15]);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_snprintf_g);

// One log line flushed at once (riri3Z's setting), into /dev/null.
void BM_DebugPrint_AlwaysFlush(benchmark::State& state) {
  Dnew("/dev/null");
  DalwaysFlush(1);
  DebugSetFileLine("comm", 176);
  int i = 0;
  for (auto _ : state) DebugPrint(" Unable to open pipe.  rc = %x", i++);
  Dend();
  DebugSetFileLine(nullptr, 0);
}
BENCHMARK(BM_DebugPrint_AlwaysFlush);

void BM_fprintf_fflush(benchmark::State& state) {
  FILE* out = std::fopen("/dev/null", "w");
  int i = 0;
  for (auto _ : state) {
    std::fprintf(out, "\n%s(%d): Unable to open pipe.  rc = %x", "comm", 176, i++);
    std::fflush(out);
  }
  std::fclose(out);
}
BENCHMARK(BM_fprintf_fflush);

} // namespace

BENCHMARK_MAIN();

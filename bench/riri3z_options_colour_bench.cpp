// The editors' files against their baselines: reading and writing a colour
// file of 175 colours, a reserved-colour file and a scale file, each against
// fopen, one fread or fwrite of the same bytes and fclose. The writers put
// the bytes into a temporary file and rename it over the target, the
// readers check the magic and convert every field; the ratio is the cost of
// that on top of the raw transfer.
#include "imaging/palette.h"
#include "riri3z/options/colorfile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every benchmark shares one directory, made on the first call under TMPDIR (or /tmp when it is
// unset or empty) and kept in a static; mkdtemp fills in the XXXXXX of t in place, so t names the
// created directory, and "." is used if mkdtemp fails.
std::string Folder() {
  static std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/colourbenchXXXXXX";
    return mkdtemp(&t[0]) ? t : std::string(".");
  }();
  return folder;
}

// Reads the whole file in 8 KiB pieces; a file that cannot be opened gives an empty string.
std::string Bytes(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char b[8192];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) out.append(b, n);
    std::fclose(f);
  }
  return out;
}

// One control is shared by the benchmarks and filled only on the first call, when it has no range
// yet: the range 15 to 189 covers the 175 colours, colour i gets red i, green 255 - i and blue 3i
// mod 256 (i = 100 gives 100, 155, 44), and two colours are held.
ColorControl_c& Control() {
  static ColorControl_c control(1, 99);
  if (!control.HasRange()) {
    control.SetRange(15, 189);
    for (int i = 0; i < control.GetNumColors(); ++i) control.SetColor(i, i, 255 - i, (3 * i) % 256);
    control.Hold(10);
    control.Hold(100);
  }
  return control;
}

// The write baseline: per iteration one open, one fwrite of the real writer's bytes and one close,
// into its own path so the file under test is left alone.
void RawWrite(benchmark::State& state, const std::string& bytes, const std::string& path) {
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

void RawRead(benchmark::State& state, size_t size, const std::string& path) {
  // The buffer is sized once, outside the timed loop, so only the transfer is measured.
  std::vector<char> b(size);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(b.data(), 1, b.size(), f));
    std::fclose(f);
  }
}

void BM_ColourFileWrite(benchmark::State& state) {
  std::string path = Folder() + "/w.color";
  for (auto _ : state) benchmark::DoNotOptimize(WriteColorFile(Control(), path));
}
void BM_ColourFileWriteRaw(benchmark::State& state) {
  std::string path = Folder() + "/w.color";
  // Written once untimed so the baseline moves exactly the bytes the writer produces.
  WriteColorFile(Control(), path);
  RawWrite(state, Bytes(path), Folder() + "/raw.color");
}
void BM_ColourFileRead(benchmark::State& state) {
  std::string path = Folder() + "/r.color";
  WriteColorFile(Control(), path);
  // A second control with the same colour range as the one that wrote the file receives each read.
  ColorControl_c into(2, 98);
  into.SetRange(15, 189);
  for (auto _ : state) benchmark::DoNotOptimize(ReadColorFile(into, path));
}
void BM_ColourFileReadRaw(benchmark::State& state) {
  std::string path = Folder() + "/r.color";
  WriteColorFile(Control(), path);
  // The baseline reads as many bytes as the written colour file holds.
  RawRead(state, Bytes(path).size(), path);
}

// Only even rows are set, each to {2.5r, 1} (row 4 gives 10.0); odd rows keep whatever
// EmptyScaleTable gives them.
ScaleTable Table() {
  ScaleTable t = EmptyScaleTable();
  for (int r = 0; r < kScaleRows; r += 2) t[r] = {r * 2.5f, 1};
  return t;
}
void BM_ScaleFileWrite(benchmark::State& state) {
  std::string path = Folder() + "/w.scale";
  ScaleTable t = Table();
  for (auto _ : state) benchmark::DoNotOptimize(WriteScaleFile(t, path));
}
void BM_ScaleFileWriteRaw(benchmark::State& state) {
  std::string path = Folder() + "/w.scale";
  WriteScaleFile(Table(), path);
  RawWrite(state, Bytes(path), Folder() + "/raw.scale");
}
void BM_ScaleFileRead(benchmark::State& state) {
  std::string path = Folder() + "/r.scale";
  WriteScaleFile(Table(), path);
  ScaleTable t;
  for (auto _ : state) benchmark::DoNotOptimize(ReadScaleFile(t, path));
}
void BM_ScaleFileReadRaw(benchmark::State& state) {
  std::string path = Folder() + "/r.scale";
  WriteScaleFile(Table(), path);
  // Reads the fixed scale-file size rather than the size measured from the file.
  RawRead(state, kScaleFileBytes, path);
}

ReservedColors Reserved() {
  ReservedColors c;
  // Each reserved colour is a grey of 10k, so entry 3 is 30, 30, 30.
  for (int k = 0; k < kReservedColors; ++k) c.red[k] = c.green[k] = c.blue[k] = 10 * k;
  return c;
}
void BM_ReservedFileWrite(benchmark::State& state) {
  std::string path = Folder() + "/w.reserved";
  ReservedColors c = Reserved();
  for (auto _ : state) benchmark::DoNotOptimize(WriteReservedColorFile(c, path));
}
void BM_ReservedFileWriteRaw(benchmark::State& state) {
  std::string path = Folder() + "/w.reserved";
  WriteReservedColorFile(Reserved(), path);
  RawWrite(state, Bytes(path), Folder() + "/raw.reserved");
}
void BM_ReservedFileRead(benchmark::State& state) {
  std::string path = Folder() + "/r.reserved";
  WriteReservedColorFile(Reserved(), path);
  ReservedColors c;
  for (auto _ : state) benchmark::DoNotOptimize(ReadReservedColorFile(c, path));
}
void BM_ReservedFileReadRaw(benchmark::State& state) {
  std::string path = Folder() + "/r.reserved";
  WriteReservedColorFile(Reserved(), path);
  RawRead(state, kReservedFileBytes, path);
}

} // namespace

BENCHMARK(BM_ColourFileWrite);
BENCHMARK(BM_ColourFileWriteRaw);
BENCHMARK(BM_ColourFileRead);
BENCHMARK(BM_ColourFileReadRaw);
BENCHMARK(BM_ScaleFileWrite);
BENCHMARK(BM_ScaleFileWriteRaw);
BENCHMARK(BM_ScaleFileRead);
BENCHMARK(BM_ScaleFileReadRaw);
BENCHMARK(BM_ReservedFileWrite);
BENCHMARK(BM_ReservedFileWriteRaw);
BENCHMARK(BM_ReservedFileRead);
BENCHMARK(BM_ReservedFileReadRaw);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Runs after all benchmarks and removes the shared directory with every file they wrote.
  std::system(("rm -rf '" + Folder() + "'").c_str());
  return 0;
}

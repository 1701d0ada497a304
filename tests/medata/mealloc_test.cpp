// Refused allocations: a model program's write session and a viewer's read
// session run again and again, the n-th allocation of run n refused, until a
// run goes through with none refused. In every run no exception leaves the
// library, every call that reports success gave the values a run without
// refusals gives, nothing leaks (the sanitizer build checks that), and what
// was written before the refusal opens and reads back whole. The data set's
// and a scheme's operations run the same way one by one, from a table, each
// on a fresh copy of a small data set and followed, refused or not, by
// ordinary calls on the same objects; and the entries of refusals carry their
// operations' source tags, texts and codes.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/mefs.h"
#include "medata/megrid.h"
#include "medata/menetcdf.h"
#include "medata/meparticle.h"
#include "mefixture.h"
#include "refuseloop.h"
#include "tests/twclib/testalloc/twtestalloc.h"

namespace {

// Values read or written, in order. Reserved before a session starts, so
// that the test's own bookkeeping takes no allocation the run counts.
class Trace {
public:
  explicit Trace(std::size_t capacity) { values_.reserve(capacity); }
  void Add(double v) {
    if (values_.size() < values_.capacity())
      values_.push_back(v);
    else
      overflow_ = true;
  }
  void Clear() {
    values_.clear();
    overflow_ = false;
  }
  const std::vector<double>& Values() const { return values_; }
  bool Overflow() const { return overflow_; }

private:
  std::vector<double> values_;
  bool overflow_ = false;
};

// Values a prefix of `reference`, compared bit for bit (NaN included).
bool IsPrefix(const std::vector<double>& values, const std::vector<double>& reference) {
  if (values.size() > reference.size()) return false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const bool bothNaN = std::isnan(values[i]) && std::isnan(reference[i]);
    if (!bothNaN && values[i] != reference[i]) return false;
  }
  return true;
}

// Where two traces part, for a failure's message.
std::string Parting(const std::vector<double>& values, const std::vector<double>& reference) {
  std::size_t i = 0;
  while (i < values.size() && i < reference.size() &&
         (values[i] == reference[i] || (std::isnan(values[i]) && std::isnan(reference[i]))))
    ++i;
  return ": " + std::to_string(values.size()) + " values against " + std::to_string(reference.size()) +
         ", parting at " + std::to_string(i) +
         (i < values.size() && i < reference.size()
              ? " (" + std::to_string(values[i]) + " for " + std::to_string(reference[i]) + ")"
              : std::string());
}

// A call went through as the library's callers judge it: a result of 0 or
// more, and no entry in the list of the object called.
bool Through(int result, const MEErrHolder_c& holder) { return result >= 0 && holder.Is_Err() == 0; }

// Every entry of a list, for a failure's message.
std::string Entries(const MEErrHolder_c& holder) { return mefixture::EntryLines(holder); }

// ---------------------------------------------------------------------------
// The read session: what the viewer reads of the road data set.

constexpr int kMaxValues = 64;

// Reads one opened scheme; false at the first call that fails.
bool ReadScheme(MEScheme& s, Trace& trace) {
  const int frames = s.NumFrames();
  trace.Add(frames);
  // What the scheme has is part of what is read: a location or a max-min
  // file lost to a refusal must not pass for one the data set lacks.
  trace.Add(s.MaxMinInq(nullptr, nullptr));
  for (int a = 0; a < 3; ++a) trace.Add(s.GetLocationVar(a));
  const double* chart = s.GetTimeChart();
  if (!chart || s.Is_Err()) return false;
  for (int f = 0; f < frames; ++f) trace.Add(chart[f]);
  for (int f = 0; f < frames; ++f) {
    if (!Through(s.ReadFrame(f), s)) return false;
    // Masks apply in the first frame (a later one of the road data set
    // names a condition that does not exist).
    if (s.ExistsMaskforScheme()) s.ToggleAutomaticVarMasking(f == 0 ? 1 : 0);
    int nx = 0, ny = 0, nz = 0;
    if (!Through(s.GetNumPoints(&nx, &ny, &nz), s) || nx * ny * nz * 3 > kMaxValues) return false;
    trace.Add(nx * ny * nz);
    float values[kMaxValues];
    if (s.GetLocationVar(0) >= 0) {
      if (!Through(s.GetXYZLocations(0, nx - 1, 0, ny - 1, 0, nz - 1, values), s)) return false;
      for (int i = 0; i < nx * ny * nz * 3; ++i) trace.Add(values[i]);
    }
    for (int k = 0; k < s.GetNumScalars(); ++k) {
      std::string name, units;
      int maxMin = 0;
      if (!Through(s.ScalarInq(k, &name, &units, nullptr, nullptr, &maxMin, nullptr), s)) return false;
      trace.Add(static_cast<double>(name.size() + units.size()));
      if (!Through(s.GetScalar(k, 0, nx - 1, 0, ny - 1, 0, nz - 1, values), s)) return false;
      for (int i = 0; i < nx * ny * nz; ++i) trace.Add(values[i]);
    }
    for (int k = 0; k < s.GetNumVectors(); ++k) {
      std::string name, x, y, z;
      if (!Through(s.VectorInq(k, &name, &x, &y, &z), s)) return false;
      if (!Through(s.GetVector(k, 0, nx - 1, 0, ny - 1, 0, nz - 1, values), s)) return false;
      for (int i = 0; i < nx * ny * nz; ++i) trace.Add(values[i]);
      if (!Through(s.GetVectorMax(k, 0, nx - 1, 0, ny - 1, 0, nz - 1, values), s)) return false;
      for (int i = 0; i < nx * ny * nz; ++i) trace.Add(values[i]);
    }
  }
  return true;
}

// Opens the data set and every scheme of it and reads them; false at the
// first call that fails.
bool ReadSession(const std::string& file, Trace& trace) {
  MEDataSet ds(file.c_str(), 2);
  if (!Through(ds.Is_Valid(), ds)) return false;
  trace.Add(ds.GetNumSchemes());
  for (int i = 0; i < ds.GetNumSchemes(); ++i) {
    const char* type = ds.GetSchemeType(i);
    if (!type) return false;
    // The kinds as the viewer makes them: empty, then opened by the data set.
    MEGrid grid;
    MEDiscrete discrete;
    MEParticle particle;
    MEScheme& s = std::strcmp(type, "Discrete") == 0   ? static_cast<MEScheme&>(discrete)
                  : std::strcmp(type, "Particle") == 0 ? static_cast<MEScheme&>(particle)
                                                       : static_cast<MEScheme&>(grid);
    if (!Through(ds.OpenScheme(i, &s, -1), s) || ds.Is_Err()) return false;
    if (!ReadScheme(s, trace)) return false;
    if (&s == &discrete) {
      char names[3][8] = {};
      if (!Through(discrete.GetVar("TowerName", 0, 2, 0, -1, names), discrete)) return false;
      for (auto& n : names) trace.Add(static_cast<double>(strnlen(n, 8)));
      int16_t substances[3] = {};
      if (!Through(discrete.GetSubstance(0, 2, substances), discrete)) return false;
      for (int16_t v : substances) trace.Add(v);
    }
    if (&s == &particle) {
      int32_t ids[2] = {};
      if (!Through(particle.GetPartID(0, 1, ids), particle)) return false;
      for (int32_t v : ids) trace.Add(v);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// The write session: a model program writing a grid (its second frame into a
// data file of its own) and a station list.

constexpr int kNx = 3;
constexpr int kNy = 2;
constexpr int kFrames = 2;
constexpr int kStations = 3;
constexpr int kParticles = 2;

float Value(int scheme, int f, int p) { return 100.0f * scheme + 10.0f * f + 0.5f * p; }

// How far a write session got: the schemes whose definitions ended, and the
// frames each ended.
struct Progress {
  bool created = false;
  bool defined[3] = {false, false, false};
  int frames[3] = {0, 0, 0};
};

// Writes frames of a defined scheme's scalar "temp" (and locations); false
// at the first call that fails.
// `more` writes what else the scheme holds in frame f.
bool WriteFrames(MEScheme& s, int scheme, int points, Progress& progress,
                 const std::function<bool(int f)>& more = nullptr) {
  for (int f = 0; f < kFrames; ++f) {
    if (!Through(s.StartFrameWrite(-1), s)) return false;
    float values[kMaxValues];
    for (int p = 0; p < points; ++p) values[p] = Value(scheme, f, p);
    if (!Through(s.WriteScalarArray("temp", 0, -9, 0, -9, 0, -9, values), s)) return false;
    if (more && !more(f)) return false;
    if (!Through(s.ReSetTimeStamp(f, 60.0 * f), s)) return false;
    if (!Through(s.EndCurrentFrame(), s)) return false;
    progress.frames[scheme] = f + 1;
  }
  return Through(s.EndModelling(), s);
}

// `base`: the data set's path without its extension.
bool WriteSession(const std::string& base, Progress& progress) {
  MEDataSet ds(base.c_str(), "now", "Test Org", 1);
  if (!Through(ds.Is_Valid(), ds)) return false;
  progress.created = true;

  MEScheme* grid = ds.CreateGrid("wind", "wind", kNx, kNy, 1, "Meteorology", "unit test", "model");
  if (!grid || ds.Is_Err() || grid->SetCoordSystem(1) < 0 || grid->SetCoordUnits("meters") < 0 ||
      grid->ConfigureLocations(0) < 0 || grid->DefineScalar("temp", "Temperature", "K", nullptr, 1) < 0 ||
      grid->DefineScalar("u", nullptr, "m/s", nullptr, 1) < 0 ||
      grid->DefineScalar("v", nullptr, "m/s", nullptr, 1) < 0 ||
      grid->DefineVector("wind", "Wind", "u", "v", nullptr) < 0 ||
      grid->SetTimeBase("seconds", 1995, 7, 4, 0, 0, 0.0, 0, 0) < 0 || grid->EndDefine() < 0 ||
      grid->Is_Err())
    return false;
  float x[kNx * kNy], y[kNx * kNy], z[kNx * kNy];
  for (int p = 0; p < kNx * kNy; ++p) {
    x[p] = 10.0f * (p % kNx);
    y[p] = 20.0f * (p / kNx);
    z[p] = 5.0f;
  }
  if (!Through(grid->SetXYZLocations(0, -9, 0, -9, 0, -9, x, y, z), *grid)) return false;
  // Room for the definitions and no more: the second frame starts a data
  // file of its own.
  grid->SetMaxFileSize(grid->CalculateDataSize(1, kNx * kNy) / 1024.0f + 0.01f);
  progress.defined[0] = true;
  if (!WriteFrames(*grid, 0, kNx * kNy, progress)) return false;

  auto* stations = static_cast<MEDiscrete*>(ds.CreateDiscrete("stations", nullptr, kStations));
  if (!stations || ds.Is_Err() || stations->SetCoordSystem(1) < 0 || stations->ConfigureLocations(0) < 0)
    return false;
  const int names = stations->DefineVariable("TowerName", nullptr, NC_CHAR, 8, 0, 1);
  const int temp = stations->DefineScalar("temp", nullptr, "K", nullptr, 1);
  if (names < 0 || temp < 0 || stations->ConfigureMasking() < 0 || stations->ConfigureVarMask(temp, 1) < 0 ||
      stations->DefineGroup("Pairs", 2, 1, "groups") < 0 || stations->EndDefine() < 0 || stations->Is_Err())
    return false;
  const char text[kStations][8] = {"north", "south", "east"};
  if (!Through(stations->WriteVarArray(names, 0, kStations - 1, 0, 7, 0, 0, 0, 0, text), *stations))
    return false;
  const float loc[kStations] = {1, 2, 3};
  if (!Through(stations->SetXYZLocations(0, -9, 0, 0, 0, 0, loc, loc, loc), *stations)) return false;
  progress.defined[1] = true;
  if (!WriteFrames(*stations, 1, kStations, progress, [&](int) {
        const int16_t mask[kStations] = {0, 0, 0};
        return Through(stations->WriteVarMask(temp, 0, -9, mask), *stations);
      }))
    return false;

  auto* plume = static_cast<MEParticle*>(ds.CreateParticle("plume", nullptr, kParticles));
  int16_t source = -1;
  if (!plume || ds.Is_Err() || plume->SetCoordSystem(1) < 0 || plume->ConfigureLocations(1) < 0 ||
      plume->ConfigureParticles(kParticles, 1) < 0 ||
      plume->DefineSource("stack", nullptr, nullptr, 0, 5.0f, 6.0f, 7.0f, nullptr, &source) < 0 ||
      plume->DefineScalar("temp", nullptr, "K", nullptr, 1) < 0 || plume->EndDefine() < 0 || plume->Is_Err())
    return false;
  progress.defined[2] = true;
  return WriteFrames(*plume, 2, kParticles, progress, [&](int f) {
    const float x[kParticles] = {1.0f + f, 2.0f + f};
    const int16_t sources[kParticles] = {0, 0};
    const int32_t ids[kParticles] = {100 + f, 200 + f};
    return Through(plume->SetXYZLocations(0, -9, 0, 0, 0, 0, x, x, x), *plume) &&
           Through(plume->WriteParticle(0, kParticles - 1, nullptr, sources, ids), *plume);
  });
}

// What a run's data set must hold: a data set that was made opens, every
// scheme whose definitions ended opens, and every frame it ended reads back.
void CheckWritten(const std::string& dir, const Progress& progress, const std::string& run) {
  if (!progress.created) return;
  MEDataSet ds((dir + "run.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << run << Entries(ds);
  if (!progress.defined[0]) return;
  const int schemes = progress.defined[2] ? 3 : progress.defined[1] ? 2 : 1;
  ASSERT_GE(ds.GetNumSchemes(), schemes) << run;
  for (int i = 0; i < schemes; ++i) {
    MEGrid grid;
    MEDiscrete discrete;
    MEParticle particle;
    MEScheme& s = i == 0   ? static_cast<MEScheme&>(grid)
                  : i == 1 ? static_cast<MEScheme&>(discrete)
                           : static_cast<MEScheme&>(particle);
    ASSERT_EQ(ds.OpenScheme(i, &s, -1), 1) << run << " scheme " << i << Entries(s);
    ASSERT_GE(s.NumFrames(), progress.frames[i]) << run << " scheme " << i;
    const int points = i == 0 ? kNx * kNy : i == 1 ? kStations : kParticles;
    for (int f = 0; f < progress.frames[i]; ++f) {
      ASSERT_GE(s.ReadFrame(f), 0) << run << " scheme " << i << " frame " << f;
      float values[kMaxValues] = {};
      ASSERT_EQ(s.GetScalar("temp", 0, -9, 0, -9, 0, -9, values), 1) << run << " frame " << f;
      for (int p = 0; p < points; ++p) EXPECT_EQ(values[p], Value(i, f, p)) << run << " frame " << f;
      float xyz[3 * kMaxValues] = {};
      ASSERT_EQ(s.GetXYZLocations(0, i == 0 ? kNx - 1 : points - 1, 0, i == 0 ? kNy - 1 : 0, 0, 0, xyz), 1)
          << run << " frame " << f;
      EXPECT_EQ(xyz[3], i == 0 ? 10.0f : i == 1 ? 2.0f : 2.0f + f) << run << " frame " << f;
      if (i == 2) {
        int32_t ids[kParticles] = {};
        ASSERT_EQ(particle.GetPartID(0, kParticles - 1, ids), 1) << run << " frame " << f;
        EXPECT_EQ(ids[1], 200 + f) << run << " frame " << f;
      }
    }
    if (i == 1 && progress.frames[1] > 0) {
      char names[kStations][8] = {};
      ASSERT_EQ(discrete.GetVar("TowerName", 0, kStations - 1, 0, -1, names), 1) << run;
      EXPECT_STREQ(names[2], "east") << run;
    }
  }
}

// The same values, bit for bit.
bool SameValues(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && IsPrefix(a, b);
}

const char* const kPlain = mefixture::kPlainGridCdl;

// The road data set and a plain file, one after the other.
bool ReadSessions(const std::string& road, const std::string& plain, Trace& trace) {
  return ReadSession(road, trace) && ReadSession(plain, trace);
}

TEST(MEAllocTest, ReadSessionSurvivesEveryRefusedAllocation) {
  mefixture::TempDir dir;
  mefixture::WriteRoadDataSet(dir.Path());
  mefixture::MakeNetCDF(dir.File("plain.nc"), kPlain);
  mefixture::SleepCounter noSleeps;
  const std::string file = dir.File("run1.DeDOR");
  const std::string plain = dir.File("plain.nc");
  Trace reference(4096);
  ASSERT_TRUE(ReadSessions(file, plain, reference));
  ASSERT_FALSE(reference.Overflow());
  Trace trace(4096);
  const int runs = mefixture::RefuseEachInTurn(
      [&](int) { trace.Clear(); }, [&] { return ReadSessions(file, plain, trace); },
      [&](int n, bool completed) {
        // What was read before the refusal is
        // what a run without one reads.
        EXPECT_TRUE(IsPrefix(trace.Values(), reference.Values()))
            << "run " << n << Parting(trace.Values(), reference.Values());
        if (completed) {
          EXPECT_TRUE(SameValues(trace.Values(), reference.Values()))
              << "run " << n << Parting(trace.Values(), reference.Values());
        }
        trace.Clear();
        EXPECT_TRUE(ReadSessions(file, plain, trace)) << "run " << n;
        EXPECT_TRUE(SameValues(trace.Values(), reference.Values()))
            << "run " << n << Parting(trace.Values(), reference.Values());
      },
      true);
  EXPECT_GT(runs, 100);
}

// Works in an empty directory of its own while it lives: a file that a
// refusal sends to the working directory instead of the data set's shows
// there, and goes with it.
class EmptyWorkingDirectory {
public:
  EmptyWorkingDirectory() : kept_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.Path());
  }
  ~EmptyWorkingDirectory() { std::filesystem::current_path(kept_); }
  std::string Listing() const {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
      names += " " + entry.path().filename().string();
    return names;
  }

private:
  mefixture::TempDir dir_;
  std::filesystem::path kept_;
};

TEST(MEAllocTest, WriteSessionSurvivesEveryRefusedAllocation) {
  mefixture::SleepCounter noSleeps;
  EmptyWorkingDirectory working;
  std::unique_ptr<mefixture::TempDir> dir;
  std::string base;
  Progress progress;
  {
    // A run without refusals writes everything.
    dir = std::make_unique<mefixture::TempDir>();
    ASSERT_TRUE(WriteSession(dir->File("run"), progress));
    CheckWritten(dir->Path(), progress, "without refusals");
    EXPECT_EQ(progress.frames[1], kFrames);
  }
  const int runs = mefixture::RefuseEachInTurn(
      [&](int) {
        dir = std::make_unique<mefixture::TempDir>();
        base = dir->File("run");
        progress = Progress();
      },
      [&] { return WriteSession(base, progress); },
      [&](int n, bool) { CheckWritten(dir->Path(), progress, "run " + std::to_string(n)); }, true);
  EXPECT_GT(runs, 100);
  EXPECT_EQ(working.Listing(), "");
}

// ---------------------------------------------------------------------------
// The library's operations one by one: a small data set of three grids, a
// station list and a particle scheme, each with a frame, copied afresh for
// every run; the data set opened for writing with two of its schemes open.
// After the call the objects carry on, and the data set they leave is
// judged once it is closed.

// What a data set holds as a reader finds it on disk.
struct SchemeState {
  std::string name, type;
  std::string header; // the name its header gives
  std::string file;   // the base name of its files
  bool opens = false;
  int frames = 0;
  std::string variables;     // every variable's name
  std::vector<float> values; // every scalar of every frame
  std::vector<float> range;  // "temp"'s largest and smallest value, as the max-min file keeps them
  bool operator==(const SchemeState& o) const {
    return name == o.name && type == o.type && header == o.header && file == o.file && opens == o.opens &&
           frames == o.frames && variables == o.variables && values == o.values && range == o.range;
  }
};

struct DataSetState {
  bool opens = false;
  std::string name;
  std::string kinds; // the counts of grids, stations and particle schemes the file states
  std::string file;  // the data-set file's name
  std::vector<SchemeState> schemes;
  bool operator==(const DataSetState& o) const {
    return opens == o.opens && name == o.name && kinds == o.kinds && file == o.file && schemes == o.schemes;
  }
  std::string Text() const {
    if (!opens) return "(does not open)";
    std::string t = "\"" + name + "\" " + file + " " + kinds + ":";
    for (std::size_t i = 0; i < schemes.size(); ++i) {
      const SchemeState& s = schemes[i];
      t += " " + std::to_string(i) + "=" + s.name + "/" + s.header + "/" + s.file + "/" + s.type +
           (s.opens ? "" : "(does not open)") + "/" + s.variables + "/" + std::to_string(s.frames) + "f";
      for (float v : s.values) t += "," + std::to_string(static_cast<int>(v));
      if (s.range.size() == 2)
        t += " range " + std::to_string(s.range[0]) + ".." + std::to_string(s.range[1]);
    }
    return t;
  }
};

// A text attribute as netCDF reads it; empty when it is missing.
std::string TextAttribute(int file, int var, const char* name) {
  std::size_t length = 0;
  if (nc_inq_attlen(file, var, name, &length) != NC_NOERR) return "";
  std::string text(length, '\0');
  nc_get_att_text(file, var, name, &text[0]);
  return text.substr(0, strnlen(text.c_str(), length));
}

DataSetState ReadState(const std::string& file) {
  DataSetState state;
  MEDataSet ds(file.c_str(), 2);
  if (ds.Is_Valid() < 0 || ds.Is_Err()) return state;
  state.opens = true;
  state.name = ds.GetName();
  for (const char* kind : {"NumberofGrids", "NumberofDiscretes", "NumberofParticles"}) {
    short count = -1;
    nc_get_att_short(ds.GetVidoID(), NC_GLOBAL, kind, &count);
    state.kinds += std::to_string(count) + "/";
  }
  state.file = ds.GetFileName();
  for (int i = 0; i < ds.GetNumSchemes(); ++i) {
    SchemeState s;
    const char* name = ds.GetSchemeName(i);
    const char* type = ds.GetSchemeType(i);
    s.name = name ? name : "";
    s.type = type ? type : "";
    const char* base = ds.GetSchemeFileName(i);
    s.file = base ? base : "";
    if (MESchemeInfo_c* info = ds.GetSchemeInfo(i))
      s.header = TextAttribute(ds.GetVidoID(), info->headerVar, "SchemeName");
    MEGrid grid;
    MEDiscrete discrete;
    MEParticle particle;
    MEScheme& scheme = s.type == "Discrete"   ? static_cast<MEScheme&>(discrete)
                       : s.type == "Particle" ? static_cast<MEScheme&>(particle)
                                              : static_cast<MEScheme&>(grid);
    s.opens = ds.OpenScheme(i, &scheme, -1) == 1 && scheme.Is_Err() == 0;
    if (s.opens) {
      for (int v = 0; v < scheme.GetNumVariables(); ++v)
        if (MEVar_c* var = scheme.GetVarRec(v)) s.variables += var->name + ",";
      s.frames = scheme.NumFrames();
      for (int f = 0; f < s.frames && s.opens; ++f) {
        int nx = 0, ny = 0, nz = 0;
        s.opens =
            scheme.ReadFrame(f) >= 0 && scheme.GetNumPoints(&nx, &ny, &nz) >= 0 && nx * ny * nz <= kMaxValues;
        for (int k = 0; k < scheme.GetNumScalars() && s.opens; ++k) {
          float values[kMaxValues] = {};
          s.opens = scheme.GetScalar(k, 0, nx - 1, 0, ny - 1, 0, nz - 1, values) >= 0;
          s.values.insert(s.values.end(), values, values + nx * ny * nz);
        }
      }
      float hi = 0, lo = 0;
      if (s.opens && scheme.GetGlobalMaxMin("temp", &hi, &lo) == 1) s.range = {lo, hi};
    }
    state.schemes.push_back(s);
  }
  return state;
}

// Writes the small data set `base`.DeDOR: grids a, b and c, station list d
// and particle scheme p.
void WriteSmallDataSet(const std::string& base) {
  MEDataSet ds(base.c_str(), "now", "Test Org", 1);
  ASSERT_EQ(ds.Is_Err(), 0) << Entries(ds);
  for (int k = 0; k < 5; ++k) {
    const char name[2] = {"abcdp"[k], 0};
    MEScheme* s = k < 3    ? ds.CreateGrid(name, name, 2, 2, 1)
                  : k == 3 ? ds.CreateDiscrete(name, nullptr, 2)
                           : ds.CreateParticle(name, nullptr, 2);
    ASSERT_NE(s, nullptr) << Entries(ds);
    ASSERT_EQ(s->SetCoordSystem(1), 1);
    ASSERT_EQ(s->ConfigureLocations(k == 4 ? 1 : 0), 1) << Entries(*s);
    int16_t source = -1;
    if (k == 4) {
      auto* p = static_cast<MEParticle*>(s);
      ASSERT_EQ(p->ConfigureParticles(2, 1), 1) << Entries(*s);
      ASSERT_EQ(p->DefineSource("stack", nullptr, nullptr, 0, 5.0f, 6.0f, 7.0f, nullptr, &source), 1);
    }
    ASSERT_GE(s->DefineScalar("temp", nullptr, "K", nullptr, 1), 0) << Entries(*s);
    ASSERT_EQ(s->EndDefine(), 1) << Entries(*s);
    ASSERT_EQ(s->StartFrameWrite(-1), 1) << Entries(*s);
    const float loc[4] = {1, 2, 3, 4};
    ASSERT_EQ(s->SetXYZLocations(0, -9, 0, -9, 0, 0, loc, loc, loc), 1) << Entries(*s);
    float values[4];
    for (int p = 0; p < 4; ++p) values[p] = Value(k, 0, p);
    ASSERT_EQ(s->WriteScalarArray("temp", 0, -9, 0, -9, 0, -9, values), 1) << Entries(*s);
    if (k == 4) {
      const int16_t sources[2] = {0, 0};
      const int32_t ids[2] = {100, 200};
      ASSERT_EQ(static_cast<MEParticle*>(s)->WriteParticle(0, 1, nullptr, sources, ids), 1) << Entries(*s);
    }
    ASSERT_EQ(s->EndCurrentFrame(), 1) << Entries(*s);
    ASSERT_EQ(s->EndModelling(), 1) << Entries(*s);
  }
}

// A call's outcome: a number, or a scheme for the calls that hand one back.
struct Outcome {
  int value = -1;
  MEScheme* scheme = nullptr;
  bool isScheme = false;
  bool Succeeded() const { return isScheme ? scheme != nullptr : value >= 0; }
};
Outcome Number(int value) { return {value, nullptr, false}; }
Outcome Scheme(MEScheme* scheme) { return {0, scheme, true}; }

// The files of a run: the copied data set and its working directory.
struct RunFiles {
  std::string dir;
  std::string file;  // the data set's file
  std::string other; // another name in the folder, made before the count
  std::string Base() const { return dir + "run"; }
};

// One public operation. `prepare` readies the data set before the call,
// outside the count; `after` names the data-set file a successful call leaves
// (empty: the same one). After the call, whatever it gave, `then` carries on
// with ordinary calls on the same objects (told whether the call went
// through; empty: CarryOn alone), each of which must go through. A call that
// fails must leave the data set as it was, so that they leave it as they
// would without the call, or, where `failedMayFinish`, as they would after
// it; `then` may make a refused call again where that is the way on.
struct Operation {
  const char* name;
  std::function<Outcome(MEDataSet&, const RunFiles&)> call;
  std::function<void(MEDataSet&, const RunFiles&)> prepare;
  const char* after;
  bool failedMayFinish;
  std::function<void(MEDataSet&, const RunFiles&, bool through)> then = nullptr;
};

// The scheme object registered under number `n`, or null.
MEScheme* Registered(MEDataSet& ds, int n) {
  MESchemeInfo_c* info = ds.GetSchemeInfo(n);
  return info ? info->scheme : nullptr;
}

// Writes a frame of every scalar of `s` but its locations, its values told
// apart by `scheme`, and ends the model's run.
void WriteFrame(MEScheme& s, int scheme) {
  const int frame = s.NumFrames();
  EXPECT_EQ(s.StartFrameWrite(-1), 1) << Entries(s);
  for (int k = 0; k < s.GetNumScalars(); ++k) {
    std::string name;
    EXPECT_GE(s.ScalarInq(k, &name, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << Entries(s);
    if (name.size() == 5 && name.compare(1, 4, "-Loc") == 0) continue;
    float values[4];
    for (int p = 0; p < 4; ++p) values[p] = Value(scheme, frame, p) + static_cast<float>(k);
    EXPECT_EQ(s.WriteScalarArray(name.c_str(), 0, -9, 0, -9, 0, -9, values), 1) << name << Entries(s);
  }
  EXPECT_EQ(s.EndCurrentFrame(), 1) << Entries(s);
  EXPECT_EQ(s.EndModelling(), 1) << Entries(s);
}

// The ordinary calls after every operation: scheme 0's open object writes a
// frame more, and a grid made anew, its base file name left to the data set,
// is defined and written.
void CarryOn(MEDataSet& ds) {
  MEScheme* a = Registered(ds, 0);
  ASSERT_NE(a, nullptr);
  WriteFrame(*a, 0);
  MEScheme* f = ds.CreateGrid("f", nullptr, 2, 2, 1);
  ASSERT_NE(f, nullptr) << Entries(ds);
  EXPECT_GE(f->DefineScalar("temp", nullptr, "K", nullptr, 1), 0) << Entries(*f);
  EXPECT_EQ(f->EndDefine(), 1) << Entries(*f);
  WriteFrame(*f, 6);
}

// A grid e still defining: temp, u and v defined, with `ended` its
// definitions ended once (the max-min file made), so that the next
// definition opens them again.
void MakeDefining(MEDataSet& ds, bool ended) {
  MEScheme* e = ds.CreateGrid("e", nullptr, 2, 2, 1);
  ASSERT_NE(e, nullptr) << Entries(ds);
  for (const char* name : {"temp", "u", "v"}) ASSERT_GE(e->DefineScalar(name, nullptr, "K", nullptr, 1), 0);
  if (ended) {
    ASSERT_EQ(e->EndDefine(), 1) << Entries(*e);
  }
}

// After an opening: every scheme opens, the one asked for again, and reads
// its frame; then CarryOn.
void OpenAgain(MEDataSet& ds, const RunFiles&, bool) {
  for (int i = 0; i < ds.GetNumSchemes(); ++i) {
    MEScheme* s = ds.OpenScheme(i, -1);
    ASSERT_NE(s, nullptr) << i << Entries(ds);
    EXPECT_GE(s->ReadFrame(0), 0) << i << Entries(*s);
  }
  CarryOn(ds);
}

// Grid e's definition of the definition rows.
int DefineDew(MEScheme& e) { return e.DefineScalar("dew", "Dew point", "K", nullptr, 1); }
int DefineWind(MEScheme& e) { return e.DefineVector("wind", nullptr, "u", "v", nullptr); }

// After a definition: a refused one is made again (unless `define` is
// null: given up), then grid e's definitions end and it writes a frame; then
// CarryOn.
std::function<void(MEDataSet&, const RunFiles&, bool)> EndDefining(int (*define)(MEScheme&)) {
  return [define](MEDataSet& ds, const RunFiles&, bool through) {
    MEScheme* e = Registered(ds, 5);
    ASSERT_NE(e, nullptr);
    e->KillErr(-9);
    if (!through && define) {
      EXPECT_GE(define(*e), 0) << "made again" << Entries(*e);
    }
    EXPECT_EQ(e->EndDefine(), 1) << Entries(*e);
    WriteFrame(*e, 5);
    CarryOn(ds);
  };
}

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> rows = {
      {"Sync", [](MEDataSet& ds, const RunFiles&) { return Number(ds.Sync()); }, nullptr, nullptr, false},
      {"MakeBackup", [](MEDataSet& ds, const RunFiles&) { return Number(ds.MakeBackup()); }, nullptr, nullptr,
       false},
      // The backup holds the name "z" of scheme 0; restoring it brings "z"
      // back. Once the backup's copy stands in the file's place, the restore
      // has finished, whatever a later step returns.
      {"RestoreBackup", [](MEDataSet& ds, const RunFiles&) { return Number(ds.RestoreBackup()); },
       [](MEDataSet& ds, const RunFiles&) {
         ASSERT_EQ(ds.ChangeSchemeName(0, "z"), 1) << Entries(ds);
         ASSERT_GE(ds.MakeBackup(), 0) << Entries(ds);
         ASSERT_EQ(ds.ChangeSchemeName(0, "a"), 1) << Entries(ds);
       },
       nullptr, true},
      // Renaming every file of every scheme is no single step: a refused
      // call may have finished, or stopped partway; asked again, it finishes.
      {"ChangeFileNameFormat",
       [](MEDataSet& ds, const RunFiles&) { return Number(ds.ChangeFileNameFormat(0)); }, nullptr,
       "run_____.MRF", true,
       [](MEDataSet& ds, const RunFiles&, bool) {
         EXPECT_EQ(ds.ChangeFileNameFormat(0), 1) << Entries(ds);
         CarryOn(ds);
       }},
      {"RenameDataSetFile",
       [](MEDataSet& ds, const RunFiles& r) { return Number(ds.RenameDataSetFile(r.other.c_str())); },
       nullptr, "other.DeDOR", true},
      // Removing rebuilds the data-set file beside the old one: the call
      // gives back the data set as it was, or finishes.
      {"RemoveScheme", [](MEDataSet& ds, const RunFiles&) { return Number(ds.RemoveScheme(1)); }, nullptr,
       nullptr, true},
      {"RemoveScheme by name", [](MEDataSet& ds, const RunFiles&) { return Number(ds.RemoveScheme("b")); },
       nullptr, nullptr, true,
       [](MEDataSet& ds, const RunFiles&, bool) {
         EXPECT_EQ(ds.RemoveScheme("d"), 1) << Entries(ds);
         CarryOn(ds);
       }},
      {"OpenScheme by number", [](MEDataSet& ds, const RunFiles&) { return Scheme(ds.OpenScheme(1, -1)); },
       nullptr, nullptr, false, OpenAgain},
      {"OpenScheme by name", [](MEDataSet& ds, const RunFiles&) { return Scheme(ds.OpenScheme("b", -1)); },
       nullptr, nullptr, false, OpenAgain},
      {"OpenGrid", [](MEDataSet& ds, const RunFiles&) { return Scheme(ds.OpenGrid("b")); }, nullptr, nullptr,
       false, OpenAgain},
      {"OpenDiscrete", [](MEDataSet& ds, const RunFiles&) { return Scheme(ds.OpenDiscrete("d")); }, nullptr,
       nullptr, false, OpenAgain},
      {"OpenParticle", [](MEDataSet& ds, const RunFiles&) { return Scheme(ds.OpenParticle("p")); }, nullptr,
       nullptr, false, OpenAgain},
      {"CreateGrid",
       [](MEDataSet& ds, const RunFiles&) {
         return Scheme(ds.CreateGrid("e", "e", 2, 2, 1, nullptr, nullptr, nullptr));
       },
       nullptr, nullptr, false},
      {"CreateDiscrete",
       [](MEDataSet& ds, const RunFiles&) { return Scheme(ds.CreateDiscrete("e", nullptr, 2)); }, nullptr,
       nullptr, false},
      {"CreateParticle",
       [](MEDataSet& ds, const RunFiles&) { return Scheme(ds.CreateParticle("e", nullptr, 2)); }, nullptr,
       nullptr, false},
      {"AddScheme",
       [](MEDataSet& ds, const RunFiles&) { return Number(ds.AddScheme("e", "Discrete", nullptr)); }, nullptr,
       nullptr, false},
      // Asked again, the renaming goes through (a table that took the name
      // without the file would say it has it already).
      {"ChangeSchemeName", [](MEDataSet& ds, const RunFiles&) { return Number(ds.ChangeSchemeName(0, "z")); },
       nullptr, nullptr, false,
       [](MEDataSet& ds, const RunFiles&, bool) {
         EXPECT_EQ(ds.ChangeSchemeName(0, "z"), 1) << Entries(ds);
         CarryOn(ds);
       }},
      {"ChangeName", [](MEDataSet& ds, const RunFiles&) { return Number(ds.ChangeName("renamed")); }, nullptr,
       nullptr, false},
      // A scheme's own changes, on scheme 0's open object.
      {"scheme ChangeName",
       [](MEDataSet& ds, const RunFiles&) { return Number(Registered(ds, 0)->ChangeName("z")); }, nullptr,
       nullptr, false},
      {"Rename", [](MEDataSet& ds, const RunFiles&) { return Number(Registered(ds, 0)->Rename("gust")); },
       nullptr, nullptr, false},
      // Definitions in grid e: from its creation on, or opened again once
      // they had ended. A refused one is simply made again.
      {"DefineScalar", [](MEDataSet& ds, const RunFiles&) { return Number(DefineDew(*Registered(ds, 5))); },
       [](MEDataSet& ds, const RunFiles&) { MakeDefining(ds, false); }, nullptr, false,
       EndDefining(DefineDew)},
      // Given up, a refused definition leaves nothing of itself.
      {"DefineScalar given up",
       [](MEDataSet& ds, const RunFiles&) { return Number(DefineDew(*Registered(ds, 5))); },
       [](MEDataSet& ds, const RunFiles&) { MakeDefining(ds, false); }, nullptr, false, EndDefining(nullptr)},
      {"DefineScalar once ended",
       [](MEDataSet& ds, const RunFiles&) { return Number(DefineDew(*Registered(ds, 5))); },
       [](MEDataSet& ds, const RunFiles&) { MakeDefining(ds, true); }, nullptr, false,
       EndDefining(DefineDew)},
      {"DefineVector", [](MEDataSet& ds, const RunFiles&) { return Number(DefineWind(*Registered(ds, 5))); },
       [](MEDataSet& ds, const RunFiles&) { MakeDefining(ds, true); }, nullptr, false,
       EndDefining(DefineWind)},
      {"Describe", [](MEDataSet& ds, const RunFiles&) { return Number(ds.Describe("a description", 1)); },
       nullptr, nullptr, false},
      {"ChangeDate", [](MEDataSet& ds, const RunFiles&) { return Number(ds.ChangeDate("tomorrow")); },
       nullptr, nullptr, false},
      {"ChangeOrganization",
       [](MEDataSet& ds, const RunFiles&) { return Number(ds.ChangeOrganization("Other")); }, nullptr,
       nullptr, false},
      {"RemoveBackup", [](MEDataSet& ds, const RunFiles&) { return Number(ds.RemoveBackup()); },
       [](MEDataSet& ds, const RunFiles&) { ASSERT_GE(ds.MakeBackup(), 0) << Entries(ds); }, nullptr, false},
      {"SetMaxPathSize", [](MEDataSet& ds, const RunFiles&) { return Number(ds.SetMaxPathSize(0, 1000.0f)); },
       nullptr, nullptr, false},
      {"UpdatePathSizeUsed",
       [](MEDataSet& ds, const RunFiles&) { return Number(ds.UpdatePathSizeUsed(0, 5.0f)); }, nullptr,
       nullptr, false},
      {"ChangeSchemeFileName",
       [](MEDataSet& ds, const RunFiles&) {
         return Number(ds.ChangeSchemeFileName(3, "stations-elsewhere", 1));
       },
       nullptr, nullptr, false},
      {"SetVL", [](MEDataSet& ds, const RunFiles&) { return Number(ds.SetVL(5)); }, nullptr, nullptr, false},
      {"AddPath", [](MEDataSet& ds, const RunFiles& r) { return Number(ds.AddPath(r.dir.c_str())); }, nullptr,
       nullptr, false},
      {"GetPathSizeUsed",
       [](MEDataSet& ds, const RunFiles&) { return Number(static_cast<int>(ds.GetPathSizeUsed(99))); },
       nullptr, nullptr, false},
      {"GetMaxPathSize",
       [](MEDataSet& ds, const RunFiles&) { return Number(static_cast<int>(ds.GetMaxPathSize(99))); },
       nullptr, nullptr, false},
      // A frame written again with buffered writes: the buffers get room for
      // its points; a refusal leaves no frame open.
      {"StartFrameWrite of a frame written again, buffered",
       [](MEDataSet& ds, const RunFiles&) {
         MEScheme& a = *ds.GetSchemeInfo(0)->scheme;
         const int started = a.StartFrameWrite(0);
         EXPECT_EQ(a.GetCurrentWriteFrame(), started == 1 ? 0 : -1);
         return Number(started);
       },
       [](MEDataSet& ds, const RunFiles&) {
         MEScheme* a = ds.OpenScheme(0, -1);
         ASSERT_NE(a, nullptr) << Entries(ds);
         ASSERT_EQ(a->SetBufferedWrite(), 1) << Entries(*a);
       },
       nullptr, false},
      // A frame's end folds its values into the scheme's maxima and minima,
      // which takes memory. The frame is written before the count; a frame
      // the call leaves open is ended when the scheme closes.
      {"EndCurrentFrame",
       [](MEDataSet& ds, const RunFiles&) { return Number(ds.GetSchemeInfo(0)->scheme->EndCurrentFrame()); },
       [](MEDataSet& ds, const RunFiles&) {
         MEScheme* a = ds.OpenScheme(0, -1);
         ASSERT_NE(a, nullptr) << Entries(ds);
         float values[4];
         for (int p = 0; p < 4; ++p) values[p] = Value(0, 1, p);
         ASSERT_EQ(a->StartFrameWrite(-1), 1) << Entries(*a);
         ASSERT_EQ(a->WriteScalarArray("temp", 0, -9, 0, -9, 0, -9, values), 1) << Entries(*a);
       },
       nullptr, false},
  };
  return rows;
}

// Whether netCDF knows `id` as an open file, and which.
std::string OpenPath(int id) {
  std::size_t length = 0;
  if (id < 0 || nc_inq_path(id, &length, nullptr) != NC_NOERR) return "";
  std::string path(length, '\0');
  nc_inq_path(id, nullptr, &path[0]);
  return path;
}

// After the call: the data set and every scheme registered in it still hold
// ids netCDF knows, each scheme under the number the table gives it, and
// each reads its frame through them.
void CheckLiveObjects(MEDataSet& ds, const std::string& run) {
  // Whatever the call's result, the data set stays open under its schemes.
  EXPECT_EQ(ds.Is_Valid(), 1) << run << ": the data set was closed";
  const std::string file = METoSystemPath(ds.GetDirectory() + ds.GetFileName());
  EXPECT_EQ(OpenPath(ds.GetVidoID()), file) << run << ": the data set's id";
  for (int i = 0; i < ds.GetNumSchemes(); ++i) {
    MESchemeInfo_c* info = ds.GetSchemeInfo(i);
    if (!info || !info->scheme) continue;
    MEScheme& s = *info->scheme;
    SCOPED_TRACE(run + ", registered scheme " + std::to_string(i));
    EXPECT_EQ(s.Is_Valid(), 1);
    EXPECT_EQ(s.GetSchemeNumber(), i);
    if (s.NumFrames() == 0) continue; // made by the call: nothing to read yet
    EXPECT_EQ(s.GetSchemeDataSetFileId(), ds.GetVidoID());
    EXPECT_NE(OpenPath(s.GetFirstFileId()), "");
    EXPECT_GE(s.ReadFrame(0), 0) << Entries(s);
  }
}

class MEAllocOperationTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MEAllocOperationTest, SurvivesEveryRefusedAllocation) {
  const Operation& op = Operations()[GetParam()];
  mefixture::SleepCounter noSleeps;
  EmptyWorkingDirectory working;
  mefixture::TempDir model;
  WriteSmallDataSet(model.File("run"));
  if (HasFatalFailure()) return;

  std::unique_ptr<mefixture::TempDir> dir;
  RunFiles run;
  std::unique_ptr<MEDataSet> ds;
  // A fresh copy of the data set, opened for writing, with a and c open.
  auto fresh = [&] {
    ds.reset();
    dir = std::make_unique<mefixture::TempDir>();
    for (const auto& entry : std::filesystem::directory_iterator(model.Path()))
      std::filesystem::copy(entry.path(), dir->Path() + entry.path().filename().string());
    run = {dir->Path(), dir->File("run.DeDOR"), dir->File("other")};
    ds = std::make_unique<MEDataSet>(run.file.c_str(), 1);
    ASSERT_EQ(ds->Is_Err(), 0) << Entries(*ds);
    // The copy's files lie in its own folder.
    ASSERT_EQ(ds->ChangePath(int16_t{0}, METoInternalPath(run.dir).c_str()), 1) << Entries(*ds);
    if (op.prepare) op.prepare(*ds, run);
    ASSERT_NE(ds->OpenScheme(0, -1), nullptr) << Entries(*ds);
    ASSERT_NE(ds->OpenScheme(2, -1), nullptr) << Entries(*ds);
    ds->KillErr(-9);
  };
  // The ordinary calls after the call, whatever it gave.
  auto carryOn = [&](bool through) {
    if (op.then)
      op.then(*ds, run, through);
    else
      CarryOn(*ds);
  };
  // The data set as a reader finds it once the writer has closed it, under
  // the name the data set gives its file.
  auto close = [&] {
    const std::string file = METoSystemPath(ds->GetDirectory() + ds->GetFileName());
    ds.reset();
    return ReadState(file);
  };

  fresh();
  if (HasFatalFailure()) return;
  carryOn(false);
  if (HasFatalFailure()) return;
  const DataSetState without = close();
  ASSERT_TRUE(without.opens);
  fresh();
  if (HasFatalFailure()) return;
  const Outcome unrefused = op.call(*ds, run);
  ASSERT_TRUE(unrefused.Succeeded() || std::string(op.name).rfind("Get", 0) == 0) << Entries(*ds);
  EXPECT_EQ(ds->GetFileName(), op.after ? op.after : "run.DeDOR");
  carryOn(true);
  if (HasFatalFailure()) return;
  const DataSetState with = close();

  int files = 0;
  Outcome outcome;
  const int n = mefixture::RefuseEachInTurn(
      [&](int) {
        files = mefixture::OpenFileCount();
        fresh();
      },
      [&] {
        outcome = Outcome();
        outcome = op.call(*ds, run);
        return outcome.Succeeded();
      },
      [&](int n, bool) {
        const std::string label = std::string(op.name) + ", run " + std::to_string(n);
        if (!outcome.isScheme && !outcome.Succeeded()) {
          EXPECT_EQ(outcome.value, -1) << label;
        }
        if (outcome.isScheme && outcome.scheme) {
          // A scheme handed back is a whole one, and the data set lists it.
          EXPECT_EQ(outcome.scheme->Is_Valid(), 1) << label << Entries(*outcome.scheme);
          bool listed = false;
          for (int i = 0; i < ds->GetNumSchemes(); ++i)
            listed = listed || (ds->GetSchemeInfo(i) && ds->GetSchemeInfo(i)->scheme == outcome.scheme);
          EXPECT_TRUE(listed) << label << ": the scheme handed back is not listed";
        }
        CheckLiveObjects(*ds, label);
        const std::string entries = Entries(*ds);
        {
          SCOPED_TRACE(label + ", carrying on");
          carryOn(outcome.Succeeded());
        }
        const DataSetState found = close();
        EXPECT_EQ(mefixture::OpenFileCount(), files) << label << ": files left open";
        if (outcome.Succeeded()) {
          EXPECT_TRUE(found == with) << label << " succeeded, leaving\n  " << found.Text() << "\nfor\n  "
                                     << with.Text();
        } else {
          EXPECT_TRUE(found == without || (op.failedMayFinish && found == with))
              << label << " failed" << entries << "\nleaving\n  " << found.Text() << "\nfor\n  "
              << without.Text() << (op.failedMayFinish ? "\nor\n  " + with.Text() : std::string());
        }
      });
  EXPECT_GT(n, 1) << "the call took no allocation to refuse";
  EXPECT_EQ(working.Listing(), "");
}

std::string OperationName(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name = Operations()[info.param].name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Operations, MEAllocOperationTest,
                         ::testing::Range<std::size_t>(0, Operations().size()), OperationName);

// Refusals carry their operations' source tags, texts and codes. A row
// refuses the call's first allocation, the next one of a given size (the
// block of the text or record the operation makes), or each allocation in
// turn until a run shows the entry (the allocation that matters lies behind
// others the call makes first).
TEST(MEAllocTest, RefusedAllocationsCarryTheirOperationsTagsAndTexts) {
  mefixture::TempDir dir;
  mefixture::TempDir roadDir;
  mefixture::WriteRoadDataSet(roadDir.Path());
  mefixture::SleepCounter noSleeps;
  MEDataSet ds(dir.File("run").c_str(), "now", "Test Org", 1);
  ASSERT_EQ(ds.Is_Err(), 0);
  MEScheme* grid = ds.CreateGrid("wind", "wind", kNx, kNy, 1, nullptr, nullptr, nullptr);
  auto* stations = static_cast<MEDiscrete*>(ds.CreateDiscrete("stations", nullptr, kStations));
  MEScheme* gust = ds.CreateGrid("gust", "gust", kNx, kNy, 1, nullptr, nullptr, nullptr);
  ASSERT_TRUE(grid && stations && gust);
  ASSERT_EQ(grid->EndDefine(), 1);
  // A scheme with a frame and maxima and minima.
  ASSERT_GE(gust->DefineScalar("temp", nullptr, "K", nullptr, 1), 0);
  ASSERT_EQ(gust->ConfigureMaxMins(4), 1) << Entries(*gust);
  ASSERT_EQ(gust->EndDefine(), 1) << Entries(*gust);
  ASSERT_EQ(gust->StartFrameWrite(-1), 1) << Entries(*gust);
  const float zeros[kNx * kNy] = {};
  ASSERT_EQ(gust->WriteScalarArray("temp", 0, -9, 0, -9, 0, -9, zeros), 1) << Entries(*gust);
  ASSERT_EQ(gust->EndCurrentFrame(), 1) << Entries(*gust);
  const int temp = gust->GetVarID("temp", MEClassScalar);
  ASSERT_GE(temp, 0);
  const std::string extra = METoInternalPath(dir.File("extra.nc"));

  // The reading side: the road data set, its grid opened afresh where a row
  // changes it.
  MEDataSet road(roadDir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(road.Is_Err(), 0) << Entries(road);
  std::optional<MEGrid> wind;
  std::optional<MEParticle> plume;
  auto openWind = [&] {
    wind.reset();
    wind.emplace();
    ASSERT_EQ(road.OpenScheme(0, &*wind, -1), 1) << Entries(*wind);
  };
  openWind();
  plume.emplace();
  MEFloatVar_c noRecords;
  noRecords.name = "a variable without records";
  MEVar_c* first = wind->GetVarRec(0);
  ASSERT_NE(first, nullptr);
  MEVar_c* vector = wind->GetVarRec(wind->GetVarID("ve-wind"));
  ASSERT_NE(vector, nullptr);
  const long outside[MEMaxVarDims] = {50, 50, 50, 50, 50};
  // The class library's text for a bad index is made once, at its first use.
  MEBadEntryText();
  float out[kMaxValues];

  // Texts longer than any the data set holds, so that taking them needs a
  // block of their own, of a size nothing else asks for.
  const std::string text(150, 'n');
  const std::size_t textBlock = text.size() + 1;
  const int16_t value = 1;
  enum Refuse { kFirst, kOfSize, kEach };
  const struct {
    const char* call;
    MEErrHolder_c* holder;
    std::function<void()> prepare; // before each run, outside the count
    std::function<int()> run;
    Refuse refuse;
    std::size_t refusedSize; // kOfSize
    const char* tag;
    const char* entry;
    int code;
    int origin; // -1: any
    int line;   // 0: any
  } rows[] = {
      {"ChangeName", &ds, nullptr, [&] { return ds.ChangeName(text.c_str()); }, kOfSize, textBlock,
       "mdataset", "Cannot ChangeName", 34, -1, 0},
      {"ChangeDate", &ds, nullptr, [&] { return ds.ChangeDate(text.c_str()); }, kOfSize, textBlock,
       "mdataset", "Cannot ChangeDate", 34, -1, 0},
      {"ChangeOrganization", &ds, nullptr, [&] { return ds.ChangeOrganization(text.c_str()); }, kOfSize,
       textBlock, "mdataset", "Cannot ChangeOrg", 34, -1, 0},
      {"Describe", &ds, nullptr, [&] { return ds.Describe(text.c_str(), 0); }, kOfSize, textBlock, "mdataset",
       "A call to allocate memory has failed", 44, -1, 0},
      {"ChangeSchemeName", &ds, nullptr, [&] { return ds.ChangeSchemeName(0, text.c_str()); }, kOfSize,
       textBlock, "mdataset", "A call to allocate memory has failed", 44, -1, 0},
      {"AddPath", &ds, nullptr, [&] { return ds.AddPath(dir.Path().c_str()); }, kFirst, 0, "mdataset",
       "A call to allocate memory has failed", 44, -1, 0},
      {"GetPathSizeUsed", &ds, nullptr, [&] { return static_cast<int>(ds.GetPathSizeUsed(99)); }, kFirst, 0,
       "mdataset", "Alloc Failed", 34, -1, 0},
      {"GetMaxPathSize", &ds, nullptr, [&] { return static_cast<int>(ds.GetMaxPathSize(99)); }, kFirst, 0,
       "mdataset", "Alloc Failed", 34, -1, 0},
      {"Define", grid, nullptr, [&] { return grid->Define(); }, kFirst, 0, "scheme0", "Alloc Failed", 44, -1,
       0},
      // A value of a one-value short variable, queued for the end of the
      // definitions.
      {"AddWriteVar", grid,
       [&] {
         if (grid->GetVarID("queued", -1) < 0) grid->DefineVariable("queued", nullptr, NC_SHORT, 1, 0, 0);
       },
       [&] {
         return grid->Define() < 0 ? 0
                                   : grid->AddWriteVar(grid->GetVarID("queued", -1), &value, sizeof value);
       },
       kOfSize, sizeof value, "mscheme", "Alloc Failed", 44, -1, 0},
      {"ConfigureMasking", stations, nullptr, [&] { return stations->ConfigureMasking(); }, kFirst, 0,
       "scheme1", "A call to allocate memory has failed", 44, -1, 0},
      {"DefineGroup", stations, nullptr, [&] { return stations->DefineGroup(text.c_str(), 2, 1, nullptr); },
       kFirst, 0, "mdisc0", "Alloc Failed", 44, -1, 0},
      // The scheme data files' operations.
      {"MECreate", grid, nullptr,
       [&] {
         const int id = grid->MECreate(extra.c_str(), nullptr, nullptr, nullptr, nullptr);
         if (id >= 0) MECloseFile(id);
         return id;
       },
       kEach, 0, "scheme2", "Alloc Failed", 34, -1, 0},
      {"MEVarDefn", grid, nullptr,
       [&] {
         return grid->MEVarDefn(grid->GetFirstFileId(), text.c_str(), nullptr, NC_FLOAT, 1, 1, 1,
                                MEClassScalar);
       },
       kFirst, 0, "scheme2", "Alloc Failed", 34, -1, 0},
      {"MEGetVarToc", &*wind, nullptr,
       [&] {
         return wind->MEGetVarToc(text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
       },
       kFirst, 0, "scheme2", "Alloc Failed", 34, -1, 0},
      {"ReadInVarTOC", &*wind, nullptr, [&] { return wind->ReadInVarTOC(text.c_str()) ? 1 : -1; }, kFirst, 0,
       "scheme2", "Alloc Failed", 34, -1, 0},
      {"MEReadVar", &*wind, nullptr,
       [&] { return wind->MEReadVar(wind->GetFirstFileId(), 0, 99, 0, -9, 0, -9, 0, -9, 0, 0, out); }, kFirst,
       0, "scheme2", "Alloc Failed", 34, -1, 0},
      {"CheckBounds", &*wind, nullptr, [&] { return wind->CheckBounds(0, first, outside, outside); }, kFirst,
       0, "scheme2", "Alloc Failed", 34, -1, 0},
      {"MEWriteVar", grid, nullptr,
       [&] { return grid->MEWriteVar(-1, 99, 0, 0, -9, 0, -9, 0, -9, 0, 0, zeros); }, kFirst, 0, "scheme2",
       "Alloc Failed", 34, -1, 0},
      // Maxima and minima, frames, vectors and point counts.
      {"MaxMinRead", &*wind, nullptr, [&] { return wind->MaxMinRead(&noRecords, 1, 0, 0, 0, 0, 0, 0, out); },
       kFirst, 0, "scheme3", "Alloc Failed", 34, -1, 0},
      {"SCUpdate", gust, nullptr, [&] { return gust->SCUpdate(gust->GetFirstFileId(), temp, 0); }, kEach, 0,
       "scheme3", "A call to allocate memory has failed", 44, -1, 109},
      {"SCWrite", grid, nullptr, [&] { return grid->SCWrite(-1, 99, 0, 0, -9, 0, -9, 0, -9, zeros); }, kFirst,
       0, "scheme3", "Alloc Failed", 34, -1, 0},
      {"FindVectorComponents", &*wind, nullptr, [&] { return wind->FindVectorComponents(vector); }, kEach, 0,
       "scheme3", "Alloc Failed", 34, -1, 0},
      {"GetNumPoints", &*wind, nullptr, [&] { return wind->GetNumPoints(99, nullptr, nullptr, nullptr); },
       kFirst, 0, "scheme1", "Alloc Failed", 34, -1, 0},
      {"GetNumPoints of a frame", &*wind, nullptr, [&] { return wind->GetNumPoints(99); }, kFirst, 0,
       "scheme1", "Alloc Failed", 34, -1, 0},
      // The list of variables, and a particle scheme's source names.
      {"AddVar", &*wind,
       [&] {
         wind.reset();
         wind.emplace();
       },
       [&] { return road.OpenScheme(0, &*wind, -1); }, kEach, 0, "scheme0",
       "Unable to setup VarList : Alloc Failed", 44, -1, 0},
      {"OpenParticle", &*plume,
       [&] {
         plume.reset();
         plume.emplace();
       },
       [&] { return road.OpenScheme(2, &*plume, -1); }, kEach, 0, "Unknown",
       "A call to allocate memory has failed", 44, MEGrid_Read, 0},
      {"PointUpdate", &*wind, openWind, [&] { return wind->PointUpdate(200, 1, 1, 1); }, kFirst, 0, "scheme1",
       "Alloc Failed", 34, -1, 0},
      // A frame written again with buffered writes gives the buffers room
      // for its points.
      {"StartFrameWrite of a frame written again, buffered", gust,
       [&] {
         if (gust->GetCurrentWriteFrame() >= 0) gust->EndCurrentFrame();
         gust->SetBufferedWrite();
       },
       [&] { return gust->StartFrameWrite(0); }, kEach, 0, "scheme0", "Alloc Failed", 34, -1, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.call);
    bool found = false;
    for (int n = 1; !found && n < 2000; ++n) {
      if (r.prepare) {
        r.prepare();
      }
      r.holder->KillErr(-9);
      twtestalloc::Start();
      if (r.refuse == kOfSize)
        twtestalloc::FailNextOfSize(r.refusedSize);
      else
        twtestalloc::FailNth(r.refuse == kFirst ? 1 : n);
      int result = 0;
      try {
        result = r.run();
      } catch (...) {
        ADD_FAILURE() << "an exception left the library in run " << n;
      }
      twtestalloc::Stop();
      const long refused = twtestalloc::Refusals();
      // The refusal's entry, wherever it stands in the list.
      std::string seen;
      for (int i = 0; i < r.holder->Is_Err(); ++i) {
        std::string entry;
        int code = 0;
        int origin = 0;
        r.holder->GetErr(entry, &origin, &code, nullptr, i);
        const std::string tag = r.holder->Errors().GetSourceFile(i);
        const int line = r.holder->Errors().GetLine(i);
        found = found ||
                (refused == 1 && entry == r.entry && code == r.code && (r.origin < 0 || origin == r.origin) &&
                 (r.line == 0 || line == r.line) && tag == r.tag);
        seen += "\n  \"" + entry + "\" code " + std::to_string(code) + " origin " + std::to_string(origin) +
                " from " + tag + ":" + std::to_string(line);
      }
      if (found) {
        // A refusal of the call's own allocation fails it; one behind other
        // steps fails the step, whose caller decides.
        if (r.refuse != kEach) {
          EXPECT_EQ(result, -1) << "run " << n << seen;
        }
        // A guarded step's text names the refusal: whoever looks for one
        // among the entries finds it.
        if (std::strstr(r.entry, " : ")) {
          EXPECT_TRUE(r.holder->RefusalSince(0));
        }
      }
      if (r.refuse != kEach || refused == 0) {
        EXPECT_TRUE(found) << "refused " << refused << " in run " << n << ", entries:" << seen;
        break;
      }
    }
  }
}

} // namespace

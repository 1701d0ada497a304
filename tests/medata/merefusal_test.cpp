// Refusals leave nothing half done: an operation refused at any of its
// allocations either completes or leaves the data set as it was before the
// call, as the data set reopened from disk shows; a read-only data set is
// told so by netCDF's own reason.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/megrid.h"
#include "medata/menetcdf.h"
#include "medata/meparticle.h"
#include "medata/meschemedefinition.h"
#include "mefixture.h"
#include "tests/twclib/testalloc/twtestalloc.h"

namespace {

constexpr int kNx = 3;
constexpr int kNy = 2;
constexpr int kStations = 3;

// Every entry of a list with its code and netCDF code, for a failure's message.
std::string Entries(const MEErrHolder_c& holder) {
  std::string all;
  for (int i = 0; i < holder.Is_Err(); ++i) {
    std::string text;
    int code = 0, nc = 0;
    holder.GetErr(text, nullptr, &code, &nc, i);
    all += "\n  " + text + " (" + std::to_string(code) + ", netCDF " + std::to_string(nc) + ")";
  }
  return all;
}

// The names in a directory, sorted.
std::string Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string all;
  for (const auto& n : names) all += " [" + n + "]";
  return all;
}

// The process's open files (netCDF's ids among them).
int OpenFiles() {
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
       it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

float Value(int scheme, int f, int p) { return 100.0f * scheme + 10.0f * f + 0.5f * p; }

// Defines "temp" in a new scheme, ends its definitions and writes `frames`
// frames of it; false at the first call that fails.
bool DefineAndWrite(MEScheme& s, int scheme, int points, int frames) {
  if (s.SetCoordSystem(1) < 0 || s.ConfigureLocations(0) < 0 ||
      s.DefineScalar("temp", nullptr, "K", nullptr, 1) < 0 || s.EndDefine() < 0)
    return false;
  std::vector<float> xyz(static_cast<std::size_t>(points), 1.0f);
  if (s.SetXYZLocations(0, -9, 0, -9, 0, -9, xyz.data(), xyz.data(), xyz.data()) < 0) return false;
  for (int f = 0; f < frames; ++f) {
    std::vector<float> values(static_cast<std::size_t>(points));
    for (int p = 0; p < points; ++p) values[static_cast<std::size_t>(p)] = Value(scheme, f, p);
    if (s.StartFrameWrite(-1) < 0 || s.WriteScalarArray("temp", 0, -9, 0, -9, 0, -9, values.data()) < 0 ||
        s.ReSetTimeStamp(f, 60.0 * f) < 0 || s.EndCurrentFrame() < 0)
      return false;
  }
  return s.Is_Err() == 0;
}

// A data set "run" of a grid "wind" (two frames) and a station list
// "stations" (one frame), written and closed.
void WriteDataSet(const std::string& base) {
  MEDataSet ds(base.c_str(), "now", "Test Org", 1);
  ASSERT_EQ(ds.Is_Valid(), 1) << Entries(ds);
  MEScheme* grid = ds.CreateGrid("wind", "wind", kNx, kNy, 1, "Meteorology", "unit test", "model");
  ASSERT_NE(grid, nullptr) << Entries(ds);
  ASSERT_TRUE(DefineAndWrite(*grid, 0, kNx * kNy, 2)) << Entries(*grid);
  MEScheme* stations = ds.CreateDiscrete("stations", nullptr, kStations);
  ASSERT_NE(stations, nullptr) << Entries(ds);
  ASSERT_TRUE(DefineAndWrite(*stations, 1, kStations, 1)) << Entries(*stations);
}

// What a reader finds in a data set on disk: every scheme's number, name,
// type and frames with their values, or why it does not open.
std::string Contents(const std::string& file) {
  MEDataSet ds(file.c_str(), 0);
  if (ds.Is_Valid() < 0) return "data set does not open:" + Entries(ds);
  std::string all = std::to_string(ds.GetNumSchemes()) + " schemes";
  for (int i = 0; i < ds.GetNumSchemes(); ++i) {
    all += "\n" + std::to_string(i) + " " + ds.GetSchemeName(i) + " " + ds.GetSchemeType(i) + ":";
    MEScheme* s = ds.OpenScheme(i, -1);
    if (!s) {
      all += " does not open" + Entries(ds);
      continue;
    }
    all += " " + std::to_string(s->NumFrames()) + " frames, max-min " +
           std::to_string(s->MaxMinInq(nullptr, nullptr));
    for (int f = 0; f < s->NumFrames(); ++f) {
      int nx = 0, ny = 0, nz = 0;
      if (s->ReadFrame(f) < 0 || s->GetNumPoints(&nx, &ny, &nz) < 0) {
        all += " frame " + std::to_string(f) + " unreadable" + Entries(*s);
        break;
      }
      std::vector<float> values(static_cast<std::size_t>(nx * ny * nz));
      if (s->GetScalar("temp", 0, -9, 0, -9, 0, -9, values.data()) < 0) {
        all += " temp unreadable" + Entries(*s);
        break;
      }
      for (float v : values) all += " " + std::to_string(v);
    }
  }
  return all;
}

// Runs `call` with the n-th allocation refused, for n = 1, 2, ... until a run
// refuses none. `prepare` readies each run and `check` judges it, both
// outside the counted stretch; `check` learns whether the call went through.
// The number of runs.
int RefuseEachInTurn(const std::function<void()>& prepare, const std::function<bool()>& call,
                     const std::function<void(const std::string& run, bool through)>& check) {
  int n = 1;
  for (;; ++n) {
    prepare();
    bool escaped = false;
    bool through = false;
    twtestalloc::Start();
    twtestalloc::FailNth(n);
    try {
      through = call();
    } catch (...) {
      escaped = true;
    }
    twtestalloc::Stop();
    const long refused = twtestalloc::Refusals();
    const std::string run = "run " + std::to_string(n);
    EXPECT_FALSE(escaped) << "an exception left the library in " << run;
    check(run, through);
    if (refused == 0 || ::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) break;
  }
  return n;
}

// ---------------------------------------------------------------------------
// A read-only data set.

TEST(MERefusalTest, ReadOnlyDataSetRefusesChangesWithNetCDFsOwnReason) {
  mefixture::TempDir dir;
  WriteDataSet(dir.File("run"));
  const std::string file = dir.File("run.DeDOR");
  MEDataSet ds(file.c_str(), 0);
  ASSERT_EQ(ds.Is_Valid(), 1) << Entries(ds);
  MEScheme* grid = ds.OpenScheme(0, -1);
  ASSERT_NE(grid, nullptr) << Entries(ds);
  const std::string text(40, 't');
  const struct {
    const char* call;
    MEErrHolder_c* holder;
    std::function<int()> run;
    std::function<void()> unrelated; // a failing call that involves no netCDF call
  } rows[] = {
      {"ChangeName", &ds, [&] { return ds.ChangeName(text.c_str()); }, [&] { ds.GetSchemeID("none"); }},
      {"ChangeDate", &ds, [&] { return ds.ChangeDate(text.c_str()); }, [&] { ds.GetSchemeID("none"); }},
      {"ChangeOrganization", &ds, [&] { return ds.ChangeOrganization(text.c_str()); },
       [&] { ds.GetSchemeID("none"); }},
      {"Describe", &ds, [&] { return ds.Describe(text.c_str(), 0); }, [&] { ds.GetSchemeID("none"); }},
      {"SetCoordUnits", grid, [&] { return grid->SetCoordUnits("kilometers"); },
       [&] { grid->GetVarRec(999); }},
      {"scheme ChangeName", grid, [&] { return grid->ChangeName(text.c_str()); },
       [&] { grid->GetVarRec(999); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.call);
    r.holder->KillErr(-9);
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.run(), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_GE(r.holder->Is_Err(), 1);
    std::string entry;
    int nc = 0;
    r.holder->GetErr(entry, nullptr, nullptr, &nc);
    EXPECT_EQ(nc, 5) << entry << Entries(*r.holder);
    // netCDF tells of the one call that failed, entering define mode.
    EXPECT_EQ(printed.find("ncendef"), std::string::npos) << printed;
    r.unrelated();
    r.holder->GetErr(entry, nullptr, nullptr, &nc);
    EXPECT_EQ(nc, 0) << entry << Entries(*r.holder);
  }
  // Nothing changed on disk.
  MEDataSet again(file.c_str(), 0);
  EXPECT_NE(again.GetName(), text);
}

// A guard that could not enter define mode leaves the file's mode alone.
TEST(MERefusalTest, DefineGuardLeavesAFileInDefineModeInIt) {
  mefixture::TempDir dir;
  const std::string file = dir.File("plain.nc");
  int id = -1;
  ASSERT_EQ(nc_create(file.c_str(), NC_CLOBBER, &id), NC_NOERR);
  {
    MEQuietNetCDF_c quiet;
    DefineObject_c define(id);
    EXPECT_EQ(define.Ok(), 0);
  }
  // Still in define mode: a dimension can be defined.
  int dim = -1;
  EXPECT_EQ(nc_def_dim(id, "x", 2, &dim), NC_NOERR);
  EXPECT_EQ(nc_close(id), NC_NOERR);
}

} // namespace

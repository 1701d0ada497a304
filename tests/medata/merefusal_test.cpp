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
#include <ostream>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/megrid.h"
#include "medata/menetcdf.h"
#include "medata/meparticle.h"
#include "medata/meschemedefinition.h"
#include "mefixture.h"
#include "refuseloop.h"
#include "tests/twclib/testalloc/twtestalloc.h"

namespace {

constexpr int kNx = 3;
constexpr int kNy = 2;
constexpr int kStations = 3;

// Every entry of a list with its code and netCDF code, for a failure's message.
std::string Entries(MEErrHolder_c& holder) {
  std::string all;
  for (int i = 0; i < holder.Is_Err(); ++i) {
    std::string text;
    int code = 0, nc = 0;
    holder.GetErr(text, nullptr, &code, &nc, i);
    all += "\n  " + text + " (" + std::to_string(code) + ", netCDF " + std::to_string(nc) + ", " +
           holder.Errors().GetSourceFile(i) + ":" + std::to_string(holder.Errors().GetLine(i)) + ")";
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

// A netCDF file's variables and attributes with their values, read with
// netCDF's own calls: what ncdump -h shows, fast enough for every run.
std::string Header(const std::string& file) {
  int id = -1;
  if (nc_open(file.c_str(), NC_NOWRITE, &id) != NC_NOERR) return "unopenable";
  int nvars = 0;
  nc_inq_nvars(id, &nvars);
  std::string all;
  for (int v = NC_GLOBAL; v < nvars; ++v) {
    char name[NC_MAX_NAME + 1] = "";
    nc_type type = NC_NAT;
    int ndims = 0, natts = 0;
    int dims[NC_MAX_VAR_DIMS] = {0};
    if (v == NC_GLOBAL)
      nc_inq_natts(id, &natts);
    else
      nc_inq_var(id, v, name, &type, &ndims, dims, &natts);
    all += std::string("\n") + name + " " + std::to_string(type);
    for (int d = 0; d < ndims; ++d) all += " " + std::to_string(dims[d]);
    for (int a = 0; a < natts; ++a) {
      char att[NC_MAX_NAME + 1] = "";
      nc_type attType = NC_NAT;
      std::size_t length = 0;
      nc_inq_attname(id, v, a, att);
      nc_inq_att(id, v, att, &attType, &length);
      std::vector<unsigned char> bytes(length * 8 + 1);
      nc_get_att(id, v, att, bytes.data());
      all += std::string(" ") + att + "=";
      for (std::size_t i = 0; i < length * 8 && attType != NC_CHAR; ++i)
        all += std::to_string(bytes[i]) + ".";
      if (attType == NC_CHAR) all.append(reinterpret_cast<const char*>(bytes.data()), length);
    }
  }
  nc_close(id);
  return all;
}

// What a reader reads of an opened scheme: its frames, its max-min file,
// locations and every scalar's values; the first failing call ends it.
std::string Reading(MEScheme& s) {
  std::string all = std::to_string(s.NumFrames()) + " frames, max-min " +
                    std::to_string(s.MaxMinInq(nullptr, nullptr)) + ", locations";
  for (int a = 0; a < 3; ++a) all += " " + std::to_string(s.GetLocationVar(a));
  for (int f = 0; f < s.NumFrames(); ++f) {
    int nx = 0, ny = 0, nz = 0;
    if (s.ReadFrame(f) < 0 || s.GetNumPoints(&nx, &ny, &nz) < 0)
      return all + " frame " + std::to_string(f) + " unreadable" + Entries(s);
    std::vector<float> values(static_cast<std::size_t>(nx * ny * nz));
    for (int k = 0; k < s.GetNumScalars(); ++k) {
      if (s.GetScalar(k, 0, nx - 1, 0, ny - 1, 0, nz - 1, values.data()) < 0)
        return all + " scalar " + std::to_string(k) + " unreadable" + Entries(s);
      for (float v : values) all += " " + std::to_string(v);
    }
  }
  return all;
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
    all += " " + Reading(*s);
  }
  return all;
}

// Runs `call` with each of its allocations refused in turn (see
// mefixture::RefuseEachInTurn); `check` is told the run by its name.
int RefuseEachInTurn(const std::function<void()>& prepare, const std::function<bool()>& call,
                     const std::function<void(const std::string& run, bool through)>& check) {
  return mefixture::RefuseEachInTurn(
      [&](int) { prepare(); }, call,
      [&](int n, bool through) { check("run " + std::to_string(n), through); });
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

// ---------------------------------------------------------------------------
// Opening a scheme.

const char* const kPlain = mefixture::kPlainGridCdl;

// The ways a caller opens a scheme: the data set makes the object, or the
// caller hands its own.
enum class OpenForm { ByNumber, ByName, ByKindName, CallersByNumber, CallersByName };

struct OpenCase {
  const char* label;
  OpenForm form;
};
// Printed by its label, not its bytes (their padding is never set).
void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.label; }

// Opens scheme `number` of `ds` the way `form` says; the scheme made or
// `own` opened, or null.
MEScheme* OpenAs(MEDataSet& ds, int number, OpenForm form, MEScheme& own) {
  const char* name = ds.GetSchemeName(number);
  const std::string type = ds.GetSchemeType(number);
  switch (form) {
  case OpenForm::ByNumber:
    return ds.OpenScheme(number, -1);
  case OpenForm::ByName:
    return ds.OpenScheme(name, -1);
  case OpenForm::ByKindName:
    return type == "Discrete"   ? ds.OpenDiscrete(name)
           : type == "Particle" ? ds.OpenParticle(name)
                                : ds.OpenGrid(name);
  case OpenForm::CallersByNumber:
    return ds.OpenScheme(number, &own, -1) == 1 ? &own : nullptr;
  case OpenForm::CallersByName:
    return ds.OpenScheme(name, &own, -1) == 1 ? &own : nullptr;
  }
  return nullptr;
}

// The caller's own object of a scheme's kind.
std::unique_ptr<MEScheme> OwnObject(const std::string& type) {
  if (type == "Discrete") return std::make_unique<MEDiscrete>();
  if (type == "Particle") return std::make_unique<MEParticle>();
  return std::make_unique<MEGrid>();
}

class MERefusedOpenTest : public ::testing::TestWithParam<OpenCase> {};

// A refused open leaves the object invalid, registered nowhere and without
// open files, and the scheme opens whole afterwards; an open that goes
// through reads what an open without refusals reads (its max-min file too).
TEST_P(MERefusedOpenTest, LeavesNoHalfOpenedScheme) {
  mefixture::TempDir dir;
  mefixture::WriteRoadDataSet(dir.Path());
  mefixture::MakeNetCDF(dir.File("plain.nc"), kPlain);
  mefixture::SleepCounter noSleeps;
  for (const std::string& file : {dir.File("run1.DeDOR"), dir.File("plain.nc")}) {
    const int schemes = MEDataSet(file.c_str(), 0).GetNumSchemes();
    ASSERT_GE(schemes, 1);
    for (int i = 0; i < schemes; ++i) {
      SCOPED_TRACE(file + " scheme " + std::to_string(i));
      std::string reference;
      {
        MEDataSet ds(file.c_str(), 0);
        MEScheme* s = ds.OpenScheme(i, -1);
        ASSERT_NE(s, nullptr) << Entries(ds);
        reference = Reading(*s);
      }
      std::unique_ptr<MEDataSet> ds;
      std::unique_ptr<MEScheme> own;
      MEScheme* opened = nullptr;
      int files = 0;
      RefuseEachInTurn(
          [&] {
            own.reset();
            ds = std::make_unique<MEDataSet>(file.c_str(), 0);
            own = OwnObject(ds->GetSchemeType(i));
            files = mefixture::OpenFileCount();
          },
          [&] { return (opened = OpenAs(*ds, i, GetParam().form, *own)) != nullptr; },
          [&](const std::string& run, bool through) {
            MESchemeInfo_c* entry = ds->GetSchemeInfo(i);
            ASSERT_NE(entry, nullptr) << run;
            if (through) {
              EXPECT_EQ(opened->Is_Valid(), 1) << run;
              EXPECT_EQ(opened->Is_Err(), 0) << run << Entries(*opened);
              // A refusal met on the scheme's behalf is no file missing.
              EXPECT_EQ(ds->Is_Err(), 0) << run << Entries(*ds);
              EXPECT_EQ(entry->scheme, opened) << run;
              EXPECT_EQ(Reading(*opened), reference) << run;
              return;
            }
            EXPECT_EQ(entry->scheme, nullptr) << run << ": a scheme not opened stays registered";
            EXPECT_EQ(own->Is_Valid(), -1) << run;
            EXPECT_EQ(mefixture::OpenFileCount(), files) << run << ": files of the refused open left open";
            MEScheme* again = ds->OpenScheme(i, -1);
            ASSERT_NE(again, nullptr) << run << Entries(*ds);
            EXPECT_EQ(again->Is_Err(), 0) << run << Entries(*again);
            EXPECT_EQ(Reading(*again), reference) << run;
          });
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, MERefusedOpenTest,
                         ::testing::Values(OpenCase{"ByNumber", OpenForm::ByNumber},
                                           OpenCase{"ByName", OpenForm::ByName},
                                           OpenCase{"ByKindName", OpenForm::ByKindName},
                                           OpenCase{"CallersByNumber", OpenForm::CallersByNumber},
                                           OpenCase{"CallersByName", OpenForm::CallersByName}),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return info.param.label; });

// ---------------------------------------------------------------------------
// Creating a scheme.

struct CreateCase {
  const char* label;
  int points;
  std::function<MEScheme*(MEDataSet&, const char* name, const char* base)> create;
};
void PrintTo(const CreateCase& c, std::ostream* out) { *out << c.label; }

class MERefusedCreateTest : public ::testing::TestWithParam<CreateCase> {};

// A base name long enough that forming the files' names takes memory.
const char* const kLongBase = "second_scheme_with_a_long_base_name";

// A refused creation hands back no scheme and gives the scheme's number
// back: the data set on disk holds the schemes it held, and the next
// creation takes the number, the files and the names a creation without
// refusals takes. A creation that goes through hands back a listed scheme
// that writes.
TEST_P(MERefusedCreateTest, LeavesNoSchemeBehind) {
  mefixture::SleepCounter noSleeps;
  mefixture::FixedClock clock(1.0e9);
  const CreateCase& c = GetParam();
  std::unique_ptr<mefixture::TempDir> dir;
  std::unique_ptr<MEDataSet> ds;
  auto prepare = [&] {
    ds.reset();
    dir = std::make_unique<mefixture::TempDir>();
    ds = std::make_unique<MEDataSet>(dir->File("run").c_str(), "now", "Test Org", 1);
    MEScheme* first = ds->CreateGrid("first", "first", kNx, kNy, 1, nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr) << Entries(*ds);
    ASSERT_TRUE(DefineAndWrite(*first, 0, kNx * kNy, 1)) << Entries(*first);
  };
  // What a creation without refusals leaves.
  prepare();
  MEScheme* made = c.create(*ds, "second", kLongBase);
  ASSERT_NE(made, nullptr) << Entries(*ds);
  const std::string fileName = made->GetFileName();
  ASSERT_TRUE(DefineAndWrite(*made, 1, c.points, 1)) << Entries(*made);
  ds.reset();
  const std::string contents = Contents(dir->File("run.DeDOR"));
  const std::string listing = Listing(dir->Path());
  const std::string header = Header(dir->File("run.DeDOR"));
  MEScheme* second = nullptr;
  RefuseEachInTurn(
      prepare, [&] { return (second = c.create(*ds, "second", kLongBase)) != nullptr; },
      [&](const std::string& run, bool through) {
        if (through) {
          EXPECT_EQ(second->Is_Valid(), 1) << run;
          EXPECT_EQ(second->Is_Err(), 0) << run << Entries(*second);
          EXPECT_EQ(ds->OpenScheme(1, -1), second) << run << ": the scheme handed back is not listed";
        } else {
          EXPECT_GT(ds->Is_Err(), 0) << run << ": no entry tells why";
          EXPECT_EQ(ds->GetNumSchemes(), 1) << run << ": the number was not given back";
          ds->KillErr(-9);
          second = c.create(*ds, "second", kLongBase);
          ASSERT_NE(second, nullptr) << run << Entries(*ds);
        }
        EXPECT_EQ(second->GetFileName(), fileName) << run;
        EXPECT_TRUE(DefineAndWrite(*second, 1, c.points, 1)) << run << Entries(*second);
        ds.reset();
        EXPECT_EQ(Contents(dir->File("run.DeDOR")), contents) << run;
        EXPECT_EQ(Listing(dir->Path()), listing) << run;
        // The variables and attributes as netCDF lists them: what a failed
        // creation left was taken over whole.
        EXPECT_EQ(Header(dir->File("run.DeDOR")), header) << run;
      });
}

INSTANTIATE_TEST_SUITE_P(Kinds, MERefusedCreateTest,
                         ::testing::Values(CreateCase{"Grid", kNx* kNy,
                                                      [](MEDataSet& ds, const char* name, const char* base) {
                                                        return ds.CreateGrid(name, base, kNx, kNy, 1, nullptr,
                                                                             nullptr, nullptr);
                                                      }},
                                           CreateCase{"Discrete", kStations,
                                                      [](MEDataSet& ds, const char* name, const char* base) {
                                                        return ds.CreateDiscrete(name, base, kStations);
                                                      }},
                                           CreateCase{"Particle", kStations,
                                                      [](MEDataSet& ds, const char* name, const char* base) {
                                                        return ds.CreateParticle(name, base, kStations);
                                                      }}),
                         [](const ::testing::TestParamInfo<CreateCase>& info) { return info.param.label; });

// ---------------------------------------------------------------------------
// Changing a data set's files.

// The data-set file in a directory, whatever form its name has.
std::string DataSetFile(const std::string& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    const std::string end = name.size() > 5 ? name.substr(name.size() - 5) : name;
    if (end == "DeDOR" || end.substr(1) == ".MRF") return e.path().string();
  }
  return dir + "none";
}

// A change of the name form refused at any allocation leaves every scheme
// named whole in one form or the other (the data-set file, renamed last,
// keeps its name until every scheme has its new one), reading as before,
// with no file named after the blank that stands for a name still to be
// formed, and says why.
TEST(MERefusalTest, RefusedNameFormChangeLeavesEverySchemeReadable) {
  mefixture::SleepCounter noSleeps;
  std::unique_ptr<mefixture::TempDir> dir;
  std::unique_ptr<MEDataSet> ds;
  auto prepare = [&] {
    ds.reset();
    dir = std::make_unique<mefixture::TempDir>();
    // A name long enough that forming the schemes' names takes memory.
    WriteDataSet(dir->File("a_data_set_with_a_long_name"));
    ds = std::make_unique<MEDataSet>(dir->File("a_data_set_with_a_long_name.DeDOR").c_str(), 1);
  };
  prepare();
  const std::string contents = Contents(DataSetFile(dir->Path()));
  const int form = ds->IsLongFileName() ? 0 : 1;
  ASSERT_EQ(ds->ChangeFileNameFormat(form), 1) << Entries(*ds);
  ds.reset();
  const std::string listing = Listing(dir->Path());
  RefuseEachInTurn(
      prepare, [&] { return ds->ChangeFileNameFormat(form) == 1; },
      [&](const std::string& run, bool through) {
        const std::string why = Entries(*ds);
        // A refused change tells why, whatever step was refused.
        if (!through) {
          EXPECT_GT(ds->Is_Err(), 0) << run;
        }
        ds.reset();
        if (through) {
          EXPECT_EQ(Listing(dir->Path()), listing) << run;
        }
        EXPECT_EQ(Listing(dir->Path()).find("[ "), std::string::npos) << run << Listing(dir->Path());
        EXPECT_EQ(Contents(DataSetFile(dir->Path())), contents) << run << Listing(dir->Path()) << why;
      });
}

// A file moved within an open frame, refused at any allocation, leaves the
// frame writable: its values and its end still go to the frame's file.
TEST(MERefusalTest, RefusedMoveLeavesTheOpenFrameWritable) {
  mefixture::SleepCounter noSleeps;
  std::unique_ptr<mefixture::TempDir> dir;
  std::unique_ptr<MEDataSet> ds;
  MEScheme* grid = nullptr;
  int16_t other = -1;
  const std::vector<float> values(kNx * kNy, 7.0f);
  auto prepare = [&] {
    ds.reset();
    dir = std::make_unique<mefixture::TempDir>();
    std::filesystem::create_directory(dir->File("other"));
    ds = std::make_unique<MEDataSet>(dir->File("run").c_str(), "now", "Test Org", 1);
    ASSERT_EQ(ds->AddPath(dir->File("other").c_str(), &other), 1) << Entries(*ds);
    grid = ds->CreateGrid("wind", "wind", kNx, kNy, 1, nullptr, nullptr, nullptr);
    ASSERT_NE(grid, nullptr) << Entries(*ds);
    ASSERT_TRUE(DefineAndWrite(*grid, 0, kNx * kNy, 1)) << Entries(*grid);
    ASSERT_EQ(grid->StartFrameWrite(-1), 1) << Entries(*grid);
  };
  RefuseEachInTurn(
      prepare, [&] { return grid->MoveFile(0, other) == 1; },
      [&](const std::string& run, bool) {
        grid->KillErr(-9);
        EXPECT_EQ(grid->WriteScalarArray("temp", 0, -9, 0, -9, 0, -9, values.data()), 1)
            << run << Entries(*grid);
        EXPECT_EQ(grid->ReSetTimeStamp(1, 60.0), 1) << run << Entries(*grid);
        EXPECT_EQ(grid->EndCurrentFrame(), 1) << run << Entries(*grid);
        ds.reset();
        const std::string contents = Contents(DataSetFile(dir->Path()));
        EXPECT_NE(contents.find("2 frames"), std::string::npos) << run << contents;
        EXPECT_NE(contents.find(" 7.000000 7.000000"), std::string::npos) << run << contents;
      });
}

// A kind count read with netCDF's own calls; -1 when absent.
int KindCount(const std::string& file, const char* name) {
  int id = -1;
  short value = -1;
  if (nc_open(file.c_str(), NC_NOWRITE, &id) != NC_NOERR) return -2;
  if (nc_get_att_short(id, NC_GLOBAL, name, &value) != NC_NOERR) value = -1;
  nc_close(id);
  return value;
}

// A scheme not added is not counted among its kind either.
TEST(MERefusalTest, RefusedAddSchemeTakesItsKindCountBack) {
  mefixture::SleepCounter noSleeps;
  std::unique_ptr<mefixture::TempDir> dir;
  std::unique_ptr<MEDataSet> ds;
  auto prepare = [&] {
    ds.reset();
    dir = std::make_unique<mefixture::TempDir>();
    ds = std::make_unique<MEDataSet>(dir->File("run").c_str(), "now", "Test Org", 1);
    ASSERT_NE(ds->CreateDiscrete("first", nullptr, kStations), nullptr) << Entries(*ds);
  };
  RefuseEachInTurn(
      prepare, [&] { return ds->AddScheme("second", "Discrete", nullptr) == 1; },
      [&](const std::string& run, bool through) {
        EXPECT_EQ(ds->GetNumSchemes(), through ? 2 : 1) << run;
        ds.reset();
        const std::string file = dir->File("run.DeDOR");
        EXPECT_EQ(KindCount(file, "NumberofSchemes"), through ? 2 : 1) << run;
        EXPECT_EQ(KindCount(file, "NumberofDiscretes"), through ? 2 : 1) << run;
      });
}

// A frame end refused inside its maxima and minima has ended the frame all
// the same: the next frame's end goes through, and the data set holds both.
// One refused before the frame's records were all written leaves the frame
// open, and ending it again goes through.
TEST(MERefusalTest, RefusedFoldStillEndsTheFrame) {
  mefixture::SleepCounter noSleeps;
  std::unique_ptr<mefixture::TempDir> dir;
  std::unique_ptr<MEDataSet> ds;
  MEScheme* grid = nullptr;
  auto writeFrame = [&](int f) {
    std::vector<float> values(kNx * kNy);
    for (int p = 0; p < kNx * kNy; ++p) values[static_cast<std::size_t>(p)] = Value(0, f, p);
    return grid->WriteScalarArray("temp", 0, -9, 0, -9, 0, -9, values.data()) == 1 &&
           grid->ReSetTimeStamp(f, 60.0 * f) == 1;
  };
  auto prepare = [&] {
    ds.reset();
    dir = std::make_unique<mefixture::TempDir>();
    ds = std::make_unique<MEDataSet>(dir->File("run").c_str(), "now", "Test Org", 1);
    grid = ds->CreateGrid("wind", "wind", kNx, kNy, 1, nullptr, nullptr, nullptr);
    ASSERT_NE(grid, nullptr) << Entries(*ds);
    ASSERT_TRUE(DefineAndWrite(*grid, 0, kNx * kNy, 1)) << Entries(*grid);
    ASSERT_TRUE(grid->StartFrameWrite(-1) == 1 && writeFrame(1)) << Entries(*grid);
  };
  int endedWithFailure = 0;
  RefuseEachInTurn(
      prepare, [&] { return grid->EndCurrentFrame() == 1; },
      [&](const std::string& run, bool through) {
        if (!through && grid->GetCurrentWriteFrame() < 0) {
          ++endedWithFailure;
          EXPECT_EQ(grid->NumFrames(), 2) << run;
        } else if (!through) {
          EXPECT_EQ(grid->EndCurrentFrame(), 1) << run << Entries(*grid);
        }
        grid->KillErr(-9);
        EXPECT_TRUE(grid->StartFrameWrite(-1) == 1 && writeFrame(2)) << run << Entries(*grid);
        EXPECT_EQ(grid->EndCurrentFrame(), 1) << run << Entries(*grid);
        EXPECT_EQ(grid->EndModelling(), 1) << run << Entries(*grid);
        ds.reset();
        const std::string contents = Contents(DataSetFile(dir->Path()));
        EXPECT_NE(contents.find("3 frames"), std::string::npos) << run << contents;
      });
  EXPECT_GT(endedWithFailure, 0) << "no refusal fell inside the maxima and minima";
}

} // namespace

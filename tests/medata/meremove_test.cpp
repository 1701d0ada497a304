// Removing a scheme, and the operations that reopen the data-set file (Sync,
// the backups, renaming), run again and again with the n-th allocation
// refused, or the n-th netCDF call of a kind failing, until a run goes
// through untouched. Each run ends either finished or with the data set as
// it was before the call: the data set read anew from disk has the same
// schemes under the same names and numbers with every frame readable, no
// ".New" or ".Old" file is left, and every live scheme object holds the data
// set's open file and still writes frames.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/mefs.h"
#include "medata/megrid.h"
#include "medata/menetcdf.h"
#include "mefixture.h"
#include "tests/twclib/testalloc/twtestalloc.h"

namespace {

constexpr int kNx = 3;
constexpr int kNy = 2;
const char* const kNames[3] = {"a", "b", "c"};

// The value a scheme (by its first number) holds at a point of a frame.
float Value(int scheme, int f, int p) { return 100.0f * scheme + 10.0f * f + p; }

std::string Entries(const MEErrHolder_c& holder) { return mefixture::EntryLines(holder); }

int WriteFrame(MEScheme& s, int scheme, int f) {
  float values[kNx * kNy];
  for (int p = 0; p < kNx * kNy; ++p) values[p] = Value(scheme, f, p);
  if (s.StartFrameWrite(-1) < 0 || s.WriteScalarArray("temp", 0, -9, 0, -9, 0, 0, values) < 0 ||
      s.ReSetTimeStamp(f, 60.0 * f) < 0)
    return -1;
  return s.EndCurrentFrame();
}

// A data set open for writing with `count` grid schemes a, b, c..., each
// with its frame 0 written and its object alive.
struct Scene {
  explicit Scene(int count) {
    ds = std::make_unique<MEDataSet>(dir.File("run").c_str(), "now", "Test Org", 1);
    for (int i = 0; i < count; ++i) {
      MEScheme* g = ds->CreateGrid(kNames[i], kNames[i], kNx, kNy, 1, nullptr, nullptr, nullptr);
      float xyz[kNx * kNy] = {};
      if (!g || g->ConfigureLocations(0) < 0 || g->DefineScalar("temp", nullptr, "K", nullptr, 1) < 0 ||
          g->EndDefine() < 0 || g->SetXYZLocations(0, -9, 0, -9, 0, 0, xyz, xyz, xyz) < 0 ||
          WriteFrame(*g, i, 0) < 0) {
        ADD_FAILURE() << "scheme " << kNames[i] << Entries(*ds) << (g ? Entries(*g) : "");
        return;
      }
      schemes.push_back(g);
    }
    built = true;
  }
  // The data set opened anew for writing, without any scheme object.
  void ReopenWithoutObjects() {
    const std::string file = METoSystemPath(ds->GetDirectory() + ds->GetFileName());
    schemes.clear();
    ds.reset();
    ds = std::make_unique<MEDataSet>(file.c_str(), 1);
    ASSERT_EQ(ds->Is_Err(), 0) << Entries(*ds);
  }
  // The files of the data set's directory whose names end in `suffix`.
  int Leftovers(const std::string& suffix) const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
      const std::string name = e.path().filename().string();
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        ++n;
    }
    return n;
  }

  mefixture::TempDir dir;
  // A new name for the data set, made before any counted stretch.
  const std::string renamed = dir.File("renamed");
  std::unique_ptr<MEDataSet> ds;
  std::vector<MEScheme*> schemes; // by first number
  bool built = false;
};

// A live scheme object holds the data set's own file id, and that file is
// open.
void ExpectHoldsOpenFile(const MEDataSet& ds, const MEScheme& s, const std::string& run) {
  EXPECT_EQ(s.GetSchemeDataSetFileId(), ds.GetVidoID()) << run;
  int ndims = 0;
  EXPECT_EQ(nc_inq(s.GetSchemeDataSetFileId(), &ndims, nullptr, nullptr, nullptr), NC_NOERR) << run;
}

// The data set in `file`, read anew: the schemes `order` (first numbers) in
// that order, scheme k with frames[k] frames that read back whole.
void ExpectOnDisk(const std::string& file, const std::vector<int>& order, const std::vector<int>& frames,
                  const std::string& run) {
  MEDataSet ds(file.c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << run << Entries(ds);
  ASSERT_EQ(ds.GetNumSchemes(), static_cast<int>(order.size())) << run;
  for (int i = 0; i < static_cast<int>(order.size()); ++i) {
    const int k = order[static_cast<std::size_t>(i)];
    EXPECT_STREQ(ds.GetSchemeName(i), kNames[k]) << run;
    MEGrid g;
    ASSERT_EQ(ds.OpenScheme(i, &g, -1), 1) << run << " scheme " << kNames[k] << Entries(g);
    EXPECT_STREQ(g.GetName(), kNames[k]) << run;
    ASSERT_EQ(g.NumFrames(), frames[static_cast<std::size_t>(k)]) << run << " scheme " << kNames[k];
    for (int f = 0; f < g.NumFrames(); ++f) {
      ASSERT_GE(g.ReadFrame(f), 0) << run << " scheme " << kNames[k] << " frame " << f << Entries(g);
      float values[kNx * kNy] = {};
      ASSERT_EQ(g.GetScalar("temp", 0, -9, 0, -9, 0, 0, values), 1) << run << Entries(g);
      for (int p = 0; p < kNx * kNy; ++p)
        EXPECT_EQ(values[p], Value(k, f, p)) << run << " scheme " << kNames[k] << " frame " << f;
    }
  }
}

// Runs `call` on a fresh scene with the n-th of something refused, for
// n = 1, 2, ... until `refuse(n)` tells that run n refused nothing.
// `refuse` arms the refusal and `refused` tells whether it struck; `check`
// judges the run from the scene and the call's result.
void EachInTurn(int schemes, const std::function<void(Scene&)>& prepare,
                const std::function<int(Scene&)>& call, const std::function<void(int)>& arm,
                const std::function<bool()>& disarm,
                const std::function<void(Scene&, int, bool, const std::string&)>& check, int atLeast) {
  int n = 1;
  for (;; ++n) {
    const std::string run = "run " + std::to_string(n);
    Scene scene(schemes);
    if (!scene.built) return;
    if (prepare) prepare(scene);
    const int files = mefixture::OpenFileCount();
    int result = 0;
    bool escaped = false;
    arm(n);
    try {
      result = call(scene);
    } catch (...) {
      escaped = true;
    }
    const bool struck = disarm();
    EXPECT_FALSE(escaped) << run;
    EXPECT_TRUE(result >= 0 || result == -1) << run;
    if (!struck) {
      EXPECT_GE(result, 0) << run << Entries(*scene.ds);
    }
    check(scene, result, files == mefixture::OpenFileCount(), run);
    if (!struck || ::testing::Test::HasFatalFailure()) break;
  }
  EXPECT_GE(n, atLeast);
}

// Refusing the n-th allocation.
void ArmAllocation(int n) {
  twtestalloc::Start();
  twtestalloc::FailNth(n);
}
bool DisarmAllocation() {
  twtestalloc::Stop();
  return twtestalloc::Refusals() > 0;
}

// Failing the n-th call of one netCDF call (the table's entry named).
int ncCountdown = 0;
bool Strike() { return ncCountdown > 0 && --ncCountdown == 0; }
struct NcFault {
  const char* call;
  void (*install)();
};
const NcFault kNcFaults[] = {
    {"create",
     [] { MENc.create = [](const char* p, int m) { return Strike() ? -1 : MENcDefault.create(p, m); }; }},
    {"open", [] { MENc.open = [](const char* p, int m) { return Strike() ? -1 : MENcDefault.open(p, m); }; }},
    {"close", [] { MENc.close = [](int id) { return Strike() ? -1 : MENcDefault.close(id); }; }},
    {"sync", [] { MENc.sync = [](int id) { return Strike() ? -1 : MENcDefault.sync(id); }; }},
    {"endef", [] { MENc.endef = [](int id) { return Strike() ? -1 : MENcDefault.endef(id); }; }},
    {"vardef",
     [] {
       MENc.vardef = [](int id, const char* name, nc_type t, int nd, const int* dims) {
         return Strike() ? -1 : MENcDefault.vardef(id, name, t, nd, dims);
       };
     }},
    {"varid",
     [] {
       MENc.varid = [](int id, const char* name) { return Strike() ? -1 : MENcDefault.varid(id, name); };
     }},
    {"varput",
     [] {
       MENc.varput = [](int id, int v, const long* s, const long* c, const void* x) {
         return Strike() ? -1 : MENcDefault.varput(id, v, s, c, x);
       };
     }},
    {"varget",
     [] {
       MENc.varget = [](int id, int v, const long* s, const long* c, void* x) {
         return Strike() ? -1 : MENcDefault.varget(id, v, s, c, x);
       };
     }},
    {"attput",
     [] {
       MENc.attput = [](int id, int v, const char* name, nc_type t, int len, const void* x) {
         return Strike() ? -1 : MENcDefault.attput(id, v, name, t, len, x);
       };
     }},
    {"attcopy",
     [] {
       MENc.attcopy = [](int in, int iv, const char* name, int out, int ov) {
         return Strike() ? -1 : MENcDefault.attcopy(in, iv, name, out, ov);
       };
     }},
};

// The state a removal of scheme `removed` of three may leave: finished, or
// nothing changed but the removed scheme's object, which the call deletes
// first of all.
void CheckRemoval(Scene& scene, int removed, int result, const std::string& run) {
  MEDataSet& ds = *scene.ds;
  const bool finished = result == 1;
  EXPECT_EQ(ds.Is_Valid(), 1) << run;
  EXPECT_EQ(scene.Leftovers(".New"), 0) << run;
  EXPECT_EQ(scene.Leftovers(".Old"), 0) << run;
  std::vector<int> order;
  for (int k = 0; k < 3; ++k)
    if (!finished || k != removed) order.push_back(k);
  ASSERT_EQ(ds.GetNumSchemes(), static_cast<int>(order.size())) << run << Entries(ds);
  std::vector<int> frames(3, 1);
  for (int i = 0; i < static_cast<int>(order.size()); ++i) {
    const int k = order[static_cast<std::size_t>(i)];
    EXPECT_STREQ(ds.GetSchemeName(i), kNames[k]) << run;
    if (k == removed || scene.schemes.empty()) continue;
    // The live objects of the other schemes go on writing under their
    // numbers of now.
    MEScheme& s = *scene.schemes[static_cast<std::size_t>(k)];
    EXPECT_EQ(s.GetSchemeNumber(), i) << run;
    ExpectHoldsOpenFile(ds, s, run);
    EXPECT_EQ(WriteFrame(s, k, 1), 1) << run << " scheme " << kNames[k] << Entries(s);
    EXPECT_EQ(s.Is_Err(), 0) << run << Entries(s);
    frames[static_cast<std::size_t>(k)] = 2;
  }
  const std::string file = METoSystemPath(ds.GetDirectory() + ds.GetFileName());
  scene.ds.reset();
  ExpectOnDisk(file, order, frames, run);
}

class MERemoveTest : public ::testing::TestWithParam<int> {};

TEST_P(MERemoveTest, RefusedAllocationLeavesDataSetAsItWasOrFinishes) {
  mefixture::SleepCounter noSleeps;
  const int removed = GetParam();
  EachInTurn(
      3, nullptr, [&](Scene& s) { return s.ds->RemoveScheme(removed); }, ArmAllocation, DisarmAllocation,
      [&](Scene& s, int result, bool, const std::string& run) { CheckRemoval(s, removed, result, run); }, 30);
}

INSTANTIATE_TEST_SUITE_P(FirstMiddleLast, MERemoveTest, ::testing::Values(0, 1, 2));

// Without scheme objects to check against, the names of the variables of the
// schemes that move down alone tell where their data are.
TEST(MERemoveTest, RefusedAllocationWithoutSchemeObjectsLeavesDataSetAsItWasOrFinishes) {
  mefixture::SleepCounter noSleeps;
  EachInTurn(
      3, [](Scene& s) { s.ReopenWithoutObjects(); }, [](Scene& s) { return s.ds->RemoveScheme(0); },
      ArmAllocation, DisarmAllocation,
      [](Scene& s, int result, bool, const std::string& run) { CheckRemoval(s, 0, result, run); }, 30);
}

// Failed netCDF calls take the same ways out wherever the scheme removed
// lies: the middle one is enough.
TEST(MERemoveTest, FailedNetCDFCallLeavesDataSetAsItWasOrFinishes) {
  mefixture::SleepCounter noSleeps;
  const int removed = 1;
  for (const NcFault& fault : kNcFaults) {
    SCOPED_TRACE(fault.call);
    EachInTurn(
        3, nullptr,
        [&](Scene& s) {
          fault.install();
          const int result = s.ds->RemoveScheme(removed);
          MENc = MENcDefault;
          return result;
        },
        [](int n) { ncCountdown = n; }, [] { return ncCountdown == 0; },
        [&](Scene& s, int result, bool, const std::string& run) { CheckRemoval(s, removed, result, run); },
        1);
    MENc = MENcDefault;
    ncCountdown = 0;
  }
}

TEST(MERemoveTest, DecrementNameLowersTheSchemeNumberOnly) {
  std::string out;
  EXPECT_EQ(MEDataSet::DecrementName("Scheme-2--TimeStamp", out, 32), 1);
  EXPECT_EQ(out, "Scheme-1--TimeStamp");
  EXPECT_EQ(MEDataSet::DecrementName("Scheme-10:temp", out, 32), 1);
  EXPECT_EQ(out, "Scheme-9:temp");
  EXPECT_EQ(MEDataSet::DecrementName("Scheme-0--FileNo", out, 32), -1);
  EXPECT_EQ(out, "Scheme-0--FileNo");
  EXPECT_EQ(MEDataSet::DecrementName("Paths", out, 32), -1);
  EXPECT_EQ(out, "Paths");
}

// The operations that reopen the data-set file, each with what it needs
// made beforehand.
struct Reopening {
  const char* call;
  std::function<void(Scene&)> prepare;
  std::function<int(Scene&)> run;
};

const Reopening kReopenings[] = {
    {"Sync", nullptr, [](Scene& s) { return s.ds->Sync(); }},
    {"ReOpenDS", nullptr, [](Scene& s) { return s.ds->ReOpenDS(); }},
    {"MakeBackup", nullptr, [](Scene& s) { return s.ds->MakeBackup(); }},
    {"RestoreBackup", [](Scene& s) { ASSERT_GE(s.ds->MakeBackup(), 0) << Entries(*s.ds); },
     [](Scene& s) { return s.ds->RestoreBackup(); }},
    {"RenameDataSetFile", nullptr, [](Scene& s) { return s.ds->RenameDataSetFile(s.renamed.c_str()); }},
};

// After a reopening, refused or not: the data set is open on its one file,
// without a second handle left open, its live schemes hold that file, write
// on, and everything reads back from disk.
void CheckReopened(Scene& scene, int result, bool sameFiles, const std::string& run) {
  MEDataSet& ds = *scene.ds;
  ASSERT_EQ(ds.Is_Valid(), 1) << run << Entries(ds);
  EXPECT_TRUE(sameFiles) << run;
  const std::string file = METoSystemPath(ds.GetDirectory() + ds.GetFileName());
  const bool renamed = file == scene.renamed + ".DeDOR";
  EXPECT_TRUE(std::filesystem::exists(file)) << run;
  EXPECT_NE(std::filesystem::exists(scene.dir.File("run.DeDOR")), renamed) << run;
  if (result < 0) {
    EXPECT_FALSE(renamed) << run;
  }
  for (int k = 0; k < 2; ++k) {
    MEScheme& s = *scene.schemes[static_cast<std::size_t>(k)];
    ExpectHoldsOpenFile(ds, s, run);
    EXPECT_EQ(WriteFrame(s, k, 1), 1) << run << " scheme " << kNames[k] << Entries(s);
  }
  EXPECT_EQ(ds.Describe("still written", 0), 1) << run << Entries(ds);
  scene.ds.reset();
  ExpectOnDisk(file, {0, 1}, {2, 2}, run);
}

class MEReopenTest : public ::testing::TestWithParam<int> {};

TEST_P(MEReopenTest, RefusedAllocationKeepsDataSetOpenUnderItsSchemes) {
  mefixture::SleepCounter noSleeps;
  const Reopening& r = kReopenings[GetParam()];
  EachInTurn(2, r.prepare, r.run, ArmAllocation, DisarmAllocation, CheckReopened, 2);
}

TEST_P(MEReopenTest, FailedNetCDFCallKeepsDataSetOpenUnderItsSchemes) {
  mefixture::SleepCounter noSleeps;
  const Reopening& r = kReopenings[GetParam()];
  for (const NcFault& fault : kNcFaults) {
    SCOPED_TRACE(fault.call);
    EachInTurn(
        2, r.prepare,
        [&](Scene& s) {
          fault.install();
          const int result = r.run(s);
          MENc = MENcDefault;
          return result;
        },
        [](int n) { ncCountdown = n; }, [] { return ncCountdown == 0; },
        // A close made to fail leaves its file open: the count of open
        // files says nothing then.
        [](Scene& s, int result, bool, const std::string& run) { CheckReopened(s, result, true, run); }, 1);
    MENc = MENcDefault;
    ncCountdown = 0;
  }
}

INSTANTIATE_TEST_SUITE_P(Reopenings, MEReopenTest,
                         ::testing::Range(0, static_cast<int>(sizeof kReopenings / sizeof kReopenings[0])),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return kReopenings[info.param].call;
                         });

} // namespace

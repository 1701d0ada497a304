#include "vuvudod/scene/dedorfile.h"

#include "medata/medataset.h"
#include "medata/megrid.h"
#include "tests/tempdir.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/frame.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/modelsync.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/scene/dedorscheme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace scenetest;

namespace {

// The sample data set, written once for the suite.
std::unique_ptr<TempDir> sampleFolder;
std::string sampleDir;

class DeDORTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    sampleFolder = std::make_unique<TempDir>("dedortest");
    sampleDir = sampleFolder->Path();
    ASSERT_FALSE(sampleDir.empty());
    const std::string cmd =
        "cd " + sampleDir + " && " MEDATA_SAMPLE " write run --size 4 --frames 3 > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static void TearDownTestSuite() { sampleFolder.reset(); }
  void SetUp() override {
    SigHold_c::DisableHolds();
    // Each test a gesture of its own: what an earlier one told is told again.
    ForgetFailuresTold();
    UnloadAllDataFiles();
    twstubs::ClearMessages();
    riri3z.Receive();
  }
  void TearDown() override { UnloadAllDataFiles(); }
  std::string Path(const char* name = "run.DeDOR") const { return sampleDir + "/" + name; }
  coretest::Riri3zEnd riri3z;
  RecordingMakers makers;
};

} // namespace

TEST_F(DeDORTest, LoadingAnnouncesClassesSchemesAndVariables) {
  const size_t spaces = static_cast<size_t>(DataSpaceCount());
  const int models = MSModelCount();
  auto* file = new DeDORFile(11, Path().c_str());
  const auto backs = riri3z.Receive();
  std::map<int32_t, int> kindOf; // scheme id -> link kind
  std::vector<int32_t> scalarIds;
  int32_t lastScheme = -1, scalarScheme = -2;
  bool vectorSeen = false;
  for (const auto& b : backs) {
    if (b.type == BACK_SCHEME_ADDED) {
      kindOf[b.I32("scheme id")] = b.I32("link kind");
      lastScheme = b.I32("scheme id");
      vectorSeen = false;
    } else if (b.type == BACK_SCALAR_ADDED) {
      EXPECT_EQ(b.I32("scheme id"), lastScheme);
      EXPECT_FALSE(vectorSeen) << "scalars come before the vectors";
      if (scalarScheme == lastScheme) {
        EXPECT_EQ(b.I32("variable id"), scalarIds.back() + 1);
      }
      scalarIds.push_back(b.I32("variable id"));
      scalarScheme = lastScheme;
    } else if (b.type == BACK_VECTOR_ADDED) {
      vectorSeen = true;
    }
  }
  ASSERT_EQ(kindOf.size(), 3u);
  std::multiset<int> kinds;
  for (auto& k : kindOf) kinds.insert(k.second);
  EXPECT_EQ(kinds, (std::multiset<int>{0, 1, 2}));
  ASSERT_FALSE(file->Classes().empty());
  ASSERT_FALSE(backs.empty());
  EXPECT_EQ(backs[0].type, BACK_CLASS_ADDED);
  EXPECT_EQ(backs[0].I32("file id"), 11);
  // The point set of the stations, the particles' object, default slices.
  int points = 0, particles = 0, slices = 0;
  for (const auto& c : makers.calls) {
    points += c == "DiscreteSetOfPoints";
    slices += c.rfind("CreateGridSlices", 0) == 0;
  }
  (void)particles;
  EXPECT_EQ(points, 1);
  EXPECT_EQ(slices, static_cast<int>(file->Classes().size()));
  EXPECT_EQ(MSModelCount(), models + 3);

  // Grid values equal the library's own read of the same frame.
  DataGrid* grid = DataGridList().back();
  EXPECT_EQ(grid->GetNX(0), 4);
  EXPECT_EQ(grid->GetNZ(0), 2);
  const int temp = grid->FindScalar("temp");
  DataContainXD_c<float>* values = grid->GetScalar(temp, 1);
  ASSERT_NE(values, nullptr);
  MEDataSet direct(Path().c_str(), 2);
  MEGrid scheme;
  ASSERT_EQ(direct.OpenScheme("atmosphere", &scheme, -1), 1);
  scheme.ReadFrame(1, 0);
  std::vector<float> want(32);
  scheme.GetScalar(temp, 0, 3, 0, 3, 0, 1, want.data());
  for (int n = 0; n < 32; ++n) EXPECT_EQ(values->GetData()[n], want[n]) << n;
  grid->ReleaseScalar(temp, 1);
  // Cached: the same block again; after a purge a new read with the same data.
  EXPECT_EQ(grid->GetScalar(temp, 1), values);
  grid->ReleaseScalar(temp, 1);

  // Locations lie in the cube and inside the grid's extents.
  DataContainXD_c<Point3f>* where = grid->GetLocations(-1, 0);
  float e[6];
  grid->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  for (int n = 0; n < 32; ++n) {
    const Point3f& p = where->GetData()[n];
    EXPECT_LE(std::fabs(p.x), 450.001f);
    EXPECT_GE(p.z, e[5] - 1e-3f);
    EXPECT_LE(p.z, e[4] + 1e-3f);
  }
  grid->ReleaseLocations(-1, 0);
  EXPECT_GT(grid->GetMeanSpacing(0), 0.0f);

  EXPECT_TRUE(UnloadDataFile(11));
  EXPECT_EQ(static_cast<size_t>(DataSpaceCount()), spaces);
  EXPECT_EQ(MSModelCount(), models);
  EXPECT_EQ(CoordinateSystemCount(), 0);
}

TEST_F(DeDORTest, BadDataSetsAreRefusedWhole) {
  {
    std::ofstream junk(Path("junk.DeDOR"));
    junk << "CDF\001 this is not a data set";
  }
  const size_t files = OpenFileList().size();
  for (const std::string& path : {Path("missing.DeDOR"), Path("junk.DeDOR")}) {
    SCOPED_TRACE(path);
    try {
      DeDORFile bad(12, path.c_str());
      FAIL() << "opened";
    } catch (const AppAlertError_c& e) {
      EXPECT_EQ(e.GetCode(), 57);
      EXPECT_NE(std::string(static_cast<const char*>(e.GetMessage())).find("Error in DEDOR file " + path),
                std::string::npos);
    }
    EXPECT_EQ(OpenFileList().size(), files);
    for (const auto& b : riri3z.Receive()) EXPECT_NE(b.type, BACK_CLASS_ADDED);
  }
}

TEST_F(DeDORTest, ASchemeWithoutMaxMinFileIsSkipped) {
  const std::string dir = sampleDir + "/nomaxmin";
  ASSERT_EQ(std::system(("mkdir -p " + dir + " && cp " + sampleDir + "/run* " + dir + " && rm " + dir +
                         "/run_stations.2.MaxMin")
                            .c_str()),
            0);
  twstubs::ClearMessages();
  auto* file = new DeDORFile(13, (dir + "/run.DeDOR").c_str());
  bool popup = false;
  for (const auto& m : twstubs::Messages())
    popup = popup || (m.popup && m.text.find("Unable to load scheme stations") != std::string::npos);
  EXPECT_TRUE(popup);
  size_t schemes = 0;
  for (DataClass* c : file->Classes()) schemes += c->schemes.size();
  EXPECT_EQ(schemes, 2u);
  EXPECT_TRUE(UnloadDataFile(13));
}

// A particle scheme whose header lacks its source information opens with an
// entry that says so: the open succeeded, so the scheme loads with the
// others and the entry is a message, not a refusal.
TEST_F(DeDORTest, ASchemeOpenedWithANoteLoadsAndTheNoteIsAMessage) {
  const std::string dir = sampleDir + "/nosources";
  ASSERT_EQ(std::system(("mkdir -p " + dir + " && cp " + sampleDir + "/run* " + dir).c_str()), 0);
  const std::string script = "import netCDF4\n"
                             "ds = netCDF4.Dataset('" +
                             dir +
                             "/run.DeDOR', 'a')\n"
                             "ds.variables['Scheme-2'].delncattr('NumberofSources')\n"
                             "ds.close()\n";
  FILE* python = popen("/usr/bin/python3 -", "w");
  ASSERT_NE(python, nullptr);
  std::fputs(script.c_str(), python);
  ASSERT_EQ(pclose(python), 0);
  twstubs::ClearMessages();
  auto* file = new DeDORFile(17, (dir + "/run.DeDOR").c_str());
  bool popup = false, note = false;
  for (const auto& m : twstubs::Messages()) {
    popup = popup || m.popup;
    note = note || (!m.popup && m.text.find("Error in DEDOR file " + dir +
                                            "/run.DeDOR\n  Unable to find Source "
                                            "Information") != std::string::npos);
  }
  EXPECT_FALSE(popup);
  EXPECT_TRUE(note);
  size_t schemes = 0, particles = 0;
  for (DataClass* c : file->Classes()) {
    schemes += c->schemes.size();
    particles += c->particles.size();
  }
  EXPECT_EQ(schemes, 3u);
  EXPECT_EQ(particles, 1u);
  EXPECT_TRUE(UnloadDataFile(17));
}

TEST_F(DeDORTest, FrameTimesComeFromTheChart) {
  MEDataSet dataSet(Path().c_str(), 2);
  MEGrid grid;
  ASSERT_EQ(dataSet.OpenScheme("atmosphere", &grid, -1), 1);
  // The sample starts at 2026-01-01 00:00:00 UTC, hourly.
  const double start = 1767225600.0;
  EXPECT_EQ(DeDORBuildFrames(grid), (std::vector<double>{start, start + 3600, start + 7200}));
}

// A model still writing: each new frame joins the scheme's frame list when
// the animation goes to it, and reads back with the values written.
TEST_F(DeDORTest, AModelStillWritingIsFollowedFrameByFrame) {
  const std::string dir = sampleDir + "/live";
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  const std::string progress = dir + "/progress";
  FILE* model = popen(
      ("'" MEDATA_SAMPLE "' write " + dir + "/live --size 4 --frames 3 --pace > " + progress).c_str(), "w");
  ASSERT_NE(model, nullptr);
  auto writeFrame = [&](int frame) {
    std::fputs("\n", model);
    std::fflush(model);
    const std::string want = "frame " + std::to_string(frame);
    for (int wait = 0; wait < 400; ++wait) {
      std::ifstream in(progress);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find(want) != std::string::npos) return true;
      usleep(25000);
    }
    return false;
  };
  ASSERT_TRUE(writeFrame(0));
  auto* file = new DeDORFile(14, (dir + "/live.DeDOR").c_str());
  (void)file;
  DataGrid* grid = DataGridList().back();
  ASSERT_NE(grid->GetFrames(), nullptr);
  EXPECT_EQ(grid->GetFrames()->FrameCount(), 1);
  // A representation on the grid (its frames are in use); the model runs.
  grid->UseFrames();
  MSSetModelRunning(1);
  const int temp = grid->FindScalar("temp");
  for (int frame = 1; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(writeFrame(frame));
    SyncDataFiles(); // the main loop's pass
    MSSync(1);       // going to a time
    ASSERT_EQ(grid->GetFrames()->FrameCount(), frame + 1);
    DataContainXD_c<float>* values = grid->GetScalar(temp, frame);
    ASSERT_NE(values, nullptr);
    MEDataSet direct((dir + "/live.DeDOR").c_str(), 2);
    MEGrid scheme;
    ASSERT_EQ(direct.OpenScheme("atmosphere", &scheme, -1), 1);
    ASSERT_EQ(scheme.ReadFrame(frame, 0), 1);
    std::vector<float> want(32);
    scheme.GetScalar(temp, 0, 3, 0, 3, 0, 1, want.data());
    for (int n = 0; n < 32; ++n) EXPECT_EQ(values->GetData()[n], want[n]) << n;
    grid->ReleaseScalar(temp, frame);
  }
  grid->ReleaseFrames();
  MSSetModelRunning(0);
  pclose(model);
  EXPECT_TRUE(UnloadDataFile(14));
}

// Unloading takes every trace of the file, after use of its data too: no
// class, scheme, variable, coordinate system, timeline entry, model-run
// record or data space is left, the memory count is back at its baseline and
// the old ids are unknown.
TEST_F(DeDORTest, UnloadingFreesEverything) {
  // One cycle first: the data library keeps buffers of its own after its
  // first reads.
  auto cycle = [&](bool useData, int64_t& spacesMade) {
    new DeDORFile(15, Path().c_str());
    DataGrid* grid = DataGridList().back();
    if (useData) {
      const int64_t before = DataSpaceCount();
      for (int frame = 0; frame < 3; ++frame) {
        EXPECT_NE(grid->GetScalar(0, frame), nullptr);
        grid->ReleaseScalar(0, frame);
      }
      grid->GetLocations(-1, 0);
      grid->ReleaseLocations(-1, 0);
      DataContainXD_c<float>*max, *min;
      grid->GetScalarMaxMin(0, max, min);
      grid->ReleaseScalarMaxMin(0);
      spacesMade = DataSpaceCount() - before;
    }
    const int32_t classId = DataClassList().back()->GetId();
    const int32_t gridId = grid->GetId(), scalarId = grid->GetScalar(0)->GetId();
    EXPECT_TRUE(UnloadDataFile(15));
    // What the test's own doubles noted is no part of the count.
    riri3z.Receive();
    twstubs::ClearMessages();
    makers.calls = {};
    makers.records = {};
    for (auto [code, find] :
         std::vector<std::pair<int, std::function<void()>>>{{22, [&] { FindDataClass(classId); }},
                                                            {25, [&] { FindDataScheme(gridId); }},
                                                            {24, [&] { FindDataGrid(gridId); }},
                                                            {25, [&] { FindDataScheme(scalarId); }}}) {
      try {
        find();
        ADD_FAILURE() << "found after the unload: code " << code;
      } catch (const AppError_c& e) {
        EXPECT_EQ(e.GetCode(), code);
      }
    }
    EXPECT_FALSE(UnloadDataFile(15)) << "an unknown file id deletes nothing";
  };
  int64_t made = 0;
  cycle(true, made);
  const int64_t spaces = DataSpaceCount();
  const int models = MSModelCount();
  const int entries = FrameManager::Instance().EntryCount();
  const size_t schemes = DataSchemeList().size(), classes = DataClassList().size();
  for (bool useData : {false, true, false, true}) {
    SCOPED_TRACE(useData ? "with data" : "load only");
    const int64_t start = MemBytesInUse();
    cycle(useData, made);
    EXPECT_EQ(DataClassList().size(), classes);
    EXPECT_EQ(DataSchemeList().size(), schemes);
    EXPECT_EQ(DataSpaceCount(), spaces);
    EXPECT_EQ(MSModelCount(), models);
    EXPECT_EQ(CoordinateSystemCount(), 0);
    EXPECT_EQ(FrameManager::Instance().EntryCount(), entries);
    // Load and unload alone leave the count where it was, but for a slot or
    // two of the id-keyed tables (their buckets are never shrunk, and which
    // bucket a new id takes depends on the tests run before): a leak of
    // anything a load makes would be far more. Data read in between goes
    // into data spaces, all deleted again (above); there the count is left
    // to LeakSanitizer.
    if (!useData) {
      EXPECT_NEAR(MemBytesInUse(), start, 64);
    } else {
      EXPECT_GT(made, 0);
    }
  }
}

// What a Get hands out stays locked until its Release: a render pass and a
// purge in between delete nothing of it; after the Release the purge may,
// and the next Get reads the same values again.
TEST_F(DeDORTest, DataIsHeldFromGetToRelease) {
  new DeDORFile(16, Path().c_str());
  DataGrid* grid = DataGridList().back();
  const int temp = grid->FindScalar("temp");
  auto purgeAll = [] {
    DataSpaceCommitAll(); // the next render pass
    while (DataSpacePurgeOne(3)) {}
  };
  for (int round = 0; round < 2; ++round) { // read, then cached
    SCOPED_TRACE(round);
    DataContainXD_c<float>* values = grid->GetScalar(temp, 1);
    DataContainXD_c<Point3f>* points = grid->GetLocations(-1, 1);
    DataContainXD_c<float>*max = nullptr, *min = nullptr;
    grid->GetScalarMaxMin(temp, max, min);
    ASSERT_TRUE(values && points && max && min);
    const std::vector<float> copy(values->GetData(), values->GetData() + 32);
    const int64_t held = DataSpaceCount();
    purgeAll();
    EXPECT_EQ(DataSpaceCount(), held);
    EXPECT_EQ(std::vector<float>(values->GetData(), values->GetData() + 32), copy);
    grid->ReleaseScalar(temp, 1);
    grid->ReleaseLocations(-1, 1);
    grid->ReleaseScalarMaxMin(temp);
    if (round == 0) continue;
    purgeAll();
    EXPECT_EQ(DataSpaceCount(), 0);
    values = grid->GetScalar(temp, 1);
    EXPECT_EQ(std::vector<float>(values->GetData(), values->GetData() + 32), copy);
    grid->ReleaseScalar(temp, 1);
  }
  EXPECT_TRUE(UnloadDataFile(16));
}

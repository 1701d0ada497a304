#include "vuvudod/fields/isosurface.h"

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "tests/vuvudod/fields/fieldtestutil.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "twClib/twalloc.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/fields/isodraw.h"
#include "vuvudod/scene/scenemakers.h"
#include "vuvudod/symbols/scale.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace scenetest;

namespace {

// A grid (points at (i, 2j, 3k)) with one scalar "temp" valued fn(x, y, z),
// a settable range and update time, and counted value locks.
class ValueGrid : public FakeGrid {
public:
  ValueGrid(DataFile* file, DataClass* cls, int nx, int ny, int nz,
            const std::function<float(float, float, float)>& fn)
      : FakeGrid("grid", file, cls, nx, ny, nz, {100.0}),
        values_(std::make_unique<DataContainXD_c<float>>(2, nx, ny, nz)) {
    AddTestScalar("temp");
    DataContainXD_c<Point3f>* points = FakeGrid::GetLocations(0, 0);
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          const Point3f& p = *(*points)(i, j, k);
          *(*values_)(i, j, k) = fn(p.x, p.y, p.z);
        }
    FakeGrid::ReleaseLocations(0, 0);
  }
  DataContainXD_c<float>* GetScalar(int32_t, int32_t) override {
    if (noValues) return nullptr;
    ++valueLocks;
    return values_.get();
  }
  void ReleaseScalar(int32_t, int32_t) override { --valueLocks; }
  void GetScalarGlobalMaxMin(int32_t, float& max, float& min) override {
    max = rangeMax;
    min = rangeMin;
  }
  double GetUpdateTime(int32_t) override { return updateTime; }

  float rangeMax = 10.0f, rangeMin = 1.0f;
  double updateTime = 1.0;
  bool noValues = false;
  int valueLocks = 0;

private:
  std::unique_ptr<DataContainXD_c<float>> values_;
};

struct Polygon {
  int colour[3];
  float z[3];
  float point[3][3];
};
std::vector<Polygon> polygons;
void RecordPolygon(const int colour[], const float p[][3], int count) {
  if (count != 3) return;
  Polygon poly;
  for (int v = 0; v < 3; ++v) {
    poly.colour[v] = colour[v];
    poly.z[v] = p[v][2];
    for (int c = 0; c < 3; ++c) poly.point[v][c] = p[v][c];
  }
  polygons.push_back(poly);
}
// The drawn polygons, colours and points, in drawing order.
std::vector<float> Drawn() {
  std::vector<float> out;
  for (const Polygon& p : polygons)
    for (int v = 0; v < 3; ++v) {
      out.push_back(static_cast<float>(p.colour[v]));
      out.insert(out.end(), p.point[v], p.point[v] + 3);
    }
  return out;
}

// Bytes held by the work arrays of a work space (0 when it is gone).
std::size_t WorkBytes(int32_t id) {
  auto* space = static_cast<IsoWorkSpace*>(DataSpaceLockHeldObject(0, id));
  const std::size_t bytes = space ? space->arrays.Bytes() : 0;
  DataSpaceUnlock(id);
  return bytes;
}

std::vector<uint8_t> CreateRecord(const char* name, int32_t classId, int32_t schemeId) {
  std::vector<uint8_t> r(kCreateObjectRecordSize, 0);
  std::memcpy(r.data(), name, strnlen(name, 256));
  for (int b = 0; b < 4; ++b) {
    r[260 + b] = static_cast<uint8_t>(static_cast<uint32_t>(classId) >> (8 * b));
    r[264 + b] = static_cast<uint8_t>(static_cast<uint32_t>(schemeId) >> (8 * b));
  }
  return r;
}

std::vector<uint32_t> OptionWords(float level, int32_t transparency) {
  std::vector<uint32_t> words(kOptionWords, 0);
  words[1] = words[2] = words[3] = 0xFFFFFFFFu;
  std::memcpy(&words[4], &level, 4);
  words[5] = static_cast<uint32_t>(transparency);
  return words;
}

using fieldtest::F32At;
using fieldtest::I32At;

class IsosurfaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test a gesture of its own: what an earlier one told is told again.
    ForgetFailuresTold();
    recqgl::Install();
    qglTable.ColoredPolygon = &RecordPolygon;
    polygons.clear();
    ColormapManager::DestroyForTest();
    ResetScalesForTest();
    DataSpaceResetAll();
    SigHold_c::DisableHolds();
    Vuvu.zStretch = 1.0f;
    InstallIsosurfaces();
    file = std::make_unique<FakeFile>(5);
    cls = file->AddNewClass("class");
    twstubs::ClearMessages();
  }
  void TearDown() override {
    file.reset();
    SceneMakers() = SceneMakers_c();
    SigHold_c::DisableHolds();
    SigSetPipeProbe(nullptr);
    ResetScalesForTest();
    ColormapManager::DestroyForTest();
    DataSpaceResetAll();
    Vuvu.zStretch = 1.0f;
  }
  // A 6 x 6 x 6 grid of fn and an isosurface over it, made the way
  // MSG_CREATE_OBJECT makes it; the operator on "temp".
  Isosurface& Make(const std::function<float(float, float, float)>& fn, int n = 6) {
    grid = new ValueGrid(file.get(), cls, n, n, n, fn);
    riri3z.Receive();
    CreateObject(CreateRecord("Iso", cls->GetId(), grid->GetId()).data());
    Isosurface* iso = dynamic_cast<Isosurface*>(DataObjectList().back());
    EXPECT_NE(iso, nullptr);
    iso->Operator().SetVariableName("temp");
    return *iso;
  }
  RenderIsosurface& Op(Isosurface& iso) { return iso.Operator(); }
  void Plot(Isosurface& iso) {
    polygons.clear();
    recqgl::Clear();
    Op(iso).Plot(grid->GetId(), twString("temp"));
  }

  coretest::Riri3zEnd riri3z;
  std::unique_ptr<FakeFile> file;
  DataClass* cls = nullptr;
  ValueGrid* grid = nullptr;
};

// Height plus a half: nodes sit off every whole level.
float Height(float, float, float z) { return z + 0.5f; }

TEST_F(IsosurfaceTest, ColourIndexAndDefaultLevelTables) {
  struct ColourCase {
    float n[3];
    float stretch;
    int index;
  } colours[] = {
      {{0, 0, 1}, 1.0f, 100 + 50},
      {{0, 0, 1}, 2.0f, 100 + 50},
      {{0, 0, -1}, 1.0f, 100 - 50},
      {{0.7071068f, 0, 0.7071068f}, 1.0f, 100 + 35},
      {{0.7071068f, 0, 0.7071068f}, 2.0f, 100 + 22},
      {{0, 0, 0}, 1.0f, 100},
  };
  for (const ColourCase& c : colours) EXPECT_EQ(IsoColorIndex(c.n, c.stretch, 100, 50), c.index);
  struct LevelCase {
    float max, min, level;
  } levels[] = {{10, 2, 6}, {10, -1, 0}, {-2, -10, -6}, {0, -4, 0}, {5, 5, 5}};
  for (const LevelCase& c : levels)
    EXPECT_FLOAT_EQ(DefaultIsoLevel(c.max, c.min), c.level) << c.max << " " << c.min;
}

TEST_F(IsosurfaceTest, CreationAnnouncesObjectTypeZero) {
  Isosurface& iso = Make(Height);
  std::vector<coretest::Back> backs = riri3z.Receive();
  ASSERT_GE(backs.size(), 1u);
  const coretest::Back* added = nullptr;
  for (const auto& b : backs)
    if (b.type == BACK_OBJECT_ADDED) added = &b;
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Text("name"), "Iso");
  EXPECT_EQ(added->I32("object type"), 0);
  EXPECT_EQ(added->I32("object id"), iso.GetId());
  EXPECT_EQ(added->I32("value"), grid->GetId());
  EXPECT_EQ(&iso.FindOperator(RenderIsosurface::kTypeCode), static_cast<Operator*>(&Op(iso)));
}

TEST_F(IsosurfaceTest, FirstPlotTakesTheDefaultLevelAndDrawsTheSheet) {
  Isosurface& iso = Make(Height);
  grid->rangeMax = 15.5f;
  grid->rangeMin = 0.5f;
  Plot(iso);
  IsoOptions o;
  ASSERT_TRUE(Op(iso).FindOptions("temp", &o));
  EXPECT_FLOAT_EQ(o.level, 8.0f);
  // One sheet at z = 7.5 over 5 x 5 cells, two triangles each, facing down
  // (a positive level's normals point to decreasing values).
  ASSERT_EQ(polygons.size(), 50u);
  const int F = Op(iso).GetFirstIndex(), L = Op(iso).GetLastIndex();
  const int base = F + (L - F) / 2, half = (L - F) / 2;
  for (const Polygon& p : polygons)
    for (int v = 0; v < 3; ++v) {
      EXPECT_FLOAT_EQ(p.z[v], 7.5f);
      EXPECT_EQ(p.colour[v], base - half);
    }
  EXPECT_EQ(recqgl::Count("ShadeModel"), 2);
  EXPECT_EQ(grid->valueLocks, 0);
  EXPECT_EQ(grid->locks, 0);
}

TEST_F(IsosurfaceTest, OptionsAndReplyRecord) {
  Isosurface& iso = Make(Height);
  uint8_t reply[kOptionReplySize] = {};
  // Without a variable: zeros and the unset level.
  Op(iso).SetVariableName("");
  Op(iso).GetOptions(reply);
  EXPECT_EQ(F32At(reply), 0.0f);
  EXPECT_EQ(F32At(reply + 4), 0.0f);
  EXPECT_EQ(I32At(reply + 8), Op(iso).ColorBlock::GetId());
  EXPECT_EQ(I32At(reply + 12), -1);
  EXPECT_EQ(F32At(reply + 16), FLT_MAX);
  EXPECT_EQ(I32At(reply + 20), 0);
  Op(iso).SetOptions(OptionWords(3.0f, 4).data()); // ignored without a variable
  EXPECT_FALSE(Op(iso).FindOptions("", nullptr));
  // The dialog's empty level stays unset until a drawing chooses one.
  Op(iso).SetVariableName("temp");
  Op(iso).SetOptions(OptionWords(FLT_MAX, 2).data());
  Plot(iso);
  IsoOptions o;
  ASSERT_TRUE(Op(iso).FindOptions("temp", &o));
  EXPECT_FLOAT_EQ(o.level, 5.5f); // range 1 .. 10
  EXPECT_EQ(o.transparency, 2);
  Op(iso).GetOptions(reply);
  EXPECT_EQ(F32At(reply), 10.0f);
  EXPECT_EQ(F32At(reply + 4), 1.0f);
  EXPECT_FLOAT_EQ(F32At(reply + 16), 5.5f);
  EXPECT_EQ(I32At(reply + 20), 2);
}

// A new isosurface's operator has never been bound (its name is a null
// text): the defaults riri3Z's dialog sends at once and a query are taken as
// for an empty name.
TEST_F(IsosurfaceTest, OptionsBeforeAnyVariableAreTakenAsForAnEmptyName) {
  grid = new ValueGrid(file.get(), cls, 6, 6, 6, Height);
  riri3z.Receive();
  CreateObject(CreateRecord("Iso", cls->GetId(), grid->GetId()).data());
  Isosurface* iso = dynamic_cast<Isosurface*>(DataObjectList().back());
  ASSERT_NE(iso, nullptr);
  Op(*iso).SetOptions(OptionWords(3.0f, 4).data());
  uint8_t reply[kOptionReplySize] = {};
  Op(*iso).GetOptions(reply);
  EXPECT_EQ(F32At(reply + 16), FLT_MAX);
  EXPECT_EQ(I32At(reply + 20), 0);
}

TEST_F(IsosurfaceTest, CacheIsKeptForTransparencyAndRemadeForPurgeLevelAndUpdate) {
  Isosurface& iso = Make(Height);
  Op(iso).SetOptions(OptionWords(7.0f, 0).data());
  Plot(iso);
  EXPECT_EQ(Op(iso).ComputeCount(), 1);
  const std::size_t drawn = polygons.size();
  ASSERT_GT(drawn, 0u);
  // Transparency alone: the new pattern, no computation.
  Op(iso).SetOptions(OptionWords(7.0f, 8).data());
  Plot(iso);
  EXPECT_EQ(Op(iso).ComputeCount(), 1);
  EXPECT_EQ(recqgl::Count("FillPattern(8)"), 1);
  EXPECT_EQ(polygons.size(), drawn);
  // A purge of the space.
  DataSpaceCommitAll();
  while (MemPurge(3)) {}
  Plot(iso);
  EXPECT_EQ(Op(iso).ComputeCount(), 2);
  // New data of the scalar.
  grid->updateTime = 2.0;
  Plot(iso);
  EXPECT_EQ(Op(iso).ComputeCount(), 3);
  // Another level.
  Op(iso).SetOptions(OptionWords(4.0f, 8).data());
  Plot(iso);
  EXPECT_EQ(Op(iso).ComputeCount(), 4);
  Plot(iso);
  EXPECT_EQ(Op(iso).ComputeCount(), 4);
}

TEST_F(IsosurfaceTest, ZStretchTiltsTheShadingOfSlopedSheets) {
  // v = x + z - 4.2 at level 0: the sheet's normal is (1, 0, 1) / sqrt 2.
  Isosurface& iso = Make([](float x, float, float z) { return x + z - 4.2f; });
  Op(iso).SetOptions(OptionWords(0.0f, 0).data());
  const int F = Op(iso).GetFirstIndex(), L = Op(iso).GetLastIndex();
  const int base = F + (L - F) / 2, half = (L - F) / 2;
  for (float stretch : {1.0f, 2.0f}) {
    SCOPED_TRACE(stretch);
    Vuvu.zStretch = stretch;
    Plot(iso);
    ASSERT_FALSE(polygons.empty());
    const double nz = 1.0 / stretch / std::sqrt(1.0 + 1.0 / (stretch * stretch));
    for (const Polygon& p : polygons)
      for (int v = 0; v < 3; ++v) EXPECT_EQ(p.colour[v], base + static_cast<int>(half * nz));
  }
}

TEST_F(IsosurfaceTest, FailuresDisableTheOperatorAndLeaveNothingLocked) {
  Isosurface& iso = Make(Height);
  Op(iso).TurnOn();
  grid->noValues = true;
  twstubs::ClearMessages();
  iso.PlotOperators();
  EXPECT_FALSE(Op(iso).IsOn());
  bool read = false, disabled = false;
  for (const auto& m : twstubs::Messages()) {
    read = read || m.text.find("Unable to read data for Isosurface Iso") != std::string::npos;
    disabled = disabled || m.text.find("Disabling Operator: Render Isosurface") != std::string::npos;
  }
  EXPECT_TRUE(read);
  EXPECT_TRUE(disabled);
  EXPECT_EQ(grid->locks, 0);
  // An unknown variable fails the lookup and disables it too.
  grid->noValues = false;
  Op(iso).SetVariableName("nope");
  Op(iso).TurnOn();
  twstubs::ClearMessages();
  iso.PlotOperators();
  EXPECT_FALSE(Op(iso).IsOn());
}

TEST_F(IsosurfaceTest, UnknownIdsMakeNothingOrDisable) {
  grid = new ValueGrid(file.get(), cls, 4, 4, 4, Height);
  const std::size_t objects = DataObjectList().size();
  // An unknown class: no object, a report.
  CreateObject(CreateRecord("Lost", cls->GetId() + 1000, grid->GetId()).data());
  EXPECT_EQ(DataObjectList().size(), objects);
  ASSERT_FALSE(twstubs::Messages().empty());
  // An unknown scheme: the object exists, its drawing finds no grid (code
  // 24) and switches the operator off.
  CreateObject(CreateRecord("Stray", cls->GetId(), grid->GetId() + 1000).data());
  ASSERT_EQ(DataObjectList().size(), objects + 1);
  Isosurface* iso = dynamic_cast<Isosurface*>(DataObjectList().back());
  ASSERT_NE(iso, nullptr);
  iso->Operator().SetVariableName("temp");
  twstubs::ClearMessages();
  EXPECT_THROW(iso->Operator().Plot(grid->GetId() + 1000, twString("temp")), AppError_c);
  EXPECT_EQ(grid->locks, 0);
}

// The work arrays stay in their data space from one computation to the
// next; a purge takes them with the cache, and the next pass makes them
// anew and draws the same triangles; the object's end deletes them.
TEST_F(IsosurfaceTest, WorkArraysStayBetweenComputationsAndGoWithAPurgeOrTheObject) {
  Isosurface& iso =
      Make([](float x, float y, float z) { return (x - 7) * (x - 7) + (y - 14) * (y - 14) + z; }, 16);
  Op(iso).SetOptions(OptionWords(40.0f, 0).data());
  Plot(iso);
  const std::vector<float> first = Drawn();
  ASSERT_FALSE(first.empty());
  const int32_t work = Op(iso).WorkSpaceId();
  ASSERT_NE(work, 0);
  EXPECT_TRUE(DataSpaceIsActive(work));
  const std::size_t held = WorkBytes(work);
  EXPECT_GT(held, 0u);

  Op(iso).SetOptions(OptionWords(35.0f, 0).data());
  Plot(iso);
  EXPECT_EQ(Op(iso).ComputeCount(), 2);
  EXPECT_NE(Drawn(), first);
  EXPECT_EQ(Op(iso).WorkSpaceId(), work);
  EXPECT_EQ(WorkBytes(work), held);

  Op(iso).SetOptions(OptionWords(40.0f, 0).data());
  DataSpaceCommitAll();
  const int64_t before = MemBytesInUse();
  while (MemPurge(3)) {}
  EXPECT_FALSE(DataSpaceIsActive(work));
  EXPECT_LE(MemBytesInUse(), before - static_cast<int64_t>(held));
  Plot(iso);
  EXPECT_EQ(Op(iso).ComputeCount(), 3);
  EXPECT_EQ(Drawn(), first);
  const int32_t remade = Op(iso).WorkSpaceId();
  EXPECT_TRUE(DataSpaceIsActive(remade));
  EXPECT_EQ(WorkBytes(remade), held);

  const int64_t drawn = MemBytesInUse();
  DeleteObject(iso.GetId());
  EXPECT_FALSE(DataSpaceIsActive(remade));
  EXPECT_LE(MemBytesInUse(), drawn - static_cast<int64_t>(held));
}

int pollsLeft = 0;
int ProbeAfterPolls() { return --pollsLeft < 0; }

TEST_F(IsosurfaceTest, InterruptedComputationIsRedoneNextPass) {
  Isosurface& iso = Make(Height, 20);
  Op(iso).SetOptions(OptionWords(30.0f, 0).data());
  pollsLeft = 6;
  SigSetPipeProbe(&ProbeAfterPolls);
  SigHold_c::ResetHolds();
  SigHold_c::EnableHolds();
  EXPECT_THROW(Plot(iso), SigInterrupt_c);
  EXPECT_EQ(grid->locks, 0);
  EXPECT_EQ(grid->valueLocks, 0);
  EXPECT_TRUE(polygons.empty());
  SigHold_c::DisableHolds();
  SigSetPipeProbe(nullptr);
  Plot(iso);
  EXPECT_EQ(Op(iso).ComputeCount(), 2);
  EXPECT_EQ(polygons.size(), 19u * 19u * 2u);
}

} // namespace

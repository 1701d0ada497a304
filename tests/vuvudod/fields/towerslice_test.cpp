// The tower display's wind slice: a "3d_Atmos" grid gets the level slice
// "Height = 10m" with its streamlines of "Wind" on, the preset options and
// their BACK_OPERATOR_STATE; a grid without "Wind" gets nothing.
#include "vuvudod/fields/towerslice.h"

#include "link/msgcatalog.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "tests/vuvudod/fields/sliceopfixture.h"
#include "tests/vuvudod/fields/slicetestgrid.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/fields/streamlineop.h"
#include "vuvudod/scene/datavariable.h"
#include "vuvudod/scene/scenemakers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace slicetest;

namespace {

class TowerSliceTest : public SliceOpFixture {
protected:
  void SetUp() override {
    recqgl::Install();
    SliceOpFixture::SetUp();
  }
  // A grid of heights 0..900 (data and display alike) named "3d_Atmos".
  TestGrid& Make(bool wind) {
    grid = new TestGrid("3d_Atmos", file.get(), cls, 4, 4, 4, 2,
                        [](int i, int j, int k) { return Point3f(100.0f * i, 100.0f * j, 300.0f * k); });
    grid->AddField("u", [](const Point3f& p) { return p.x; });
    grid->AddField("v", [](const Point3f& p) { return p.y; });
    if (wind) grid->AddVectorOf("Wind", "u", "v", "u");
    riri3z.Receive();
    return *grid;
  }
};

TEST_F(TowerSliceTest, AGridWithWindGetsTheTenMetreSliceWithStreamlines) {
  TestGrid& grid = Make(true);
  const std::size_t before = SliceList().size();
  CreateAtmosWindSlice(grid);
  ASSERT_EQ(SliceList().size(), before + 1);
  auto* slice = dynamic_cast<LevelSlice*>(SliceList().back());
  ASSERT_NE(slice, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(slice->GetName())), "Height = 10m");
  EXPECT_EQ(slice->GetAxis(), 2);
  EXPECT_EQ(slice->GetKind(), kLevelSliceKind);
  EXPECT_EQ(slice->GetPosition(), 487.4);
  EXPECT_EQ(slice->GetSchemeId(), grid.GetId());
  // The grid is in the slice's scheme list, so its operators can draw it.
  EXPECT_EQ(slice->IndexOfScheme(grid.GetId()), 0);
  EXPECT_EQ(slice->GetDataClassId(), cls->GetId());

  auto& streamlines = dynamic_cast<StreamLines&>(slice->FindOperator(StreamLines::kTypeCode));
  EXPECT_TRUE(streamlines.IsOn());
  EXPECT_EQ(std::string(static_cast<const char*>(streamlines.GetVariableName())), "Wind");
  const StreamOptions o = streamlines.OptionsOf("Wind");
  EXPECT_EQ(o.multiplier[0], 1.0f);
  EXPECT_EQ(o.multiplier[1], 1.0f);
  EXPECT_EQ(o.multiplier[2], 1.0f);
  EXPECT_EQ(o.quality, kStreamBetter);
  // Every other operator of the slice stays off.
  for (Operator* op : slice->Operators()) {
    if (op != &streamlines) {
      EXPECT_FALSE(op->IsOn()) << static_cast<const char*>(op->GetName());
    }
  }

  slice->PlotOperators();
  EXPECT_TRUE(streamlines.IsOn());
  EXPECT_GT(streamlines.ComputeCount(), 0);

  int states = 0;
  for (const coretest::Back& b : riri3z.Receive()) {
    if (b.type != BACK_OPERATOR_STATE) continue;
    ++states;
    EXPECT_EQ(b.I32("object type"), 4);
    EXPECT_EQ(b.I32("object id"), slice->GetId());
    EXPECT_EQ(b.I32("operator"), 16);
    EXPECT_EQ(b.I32("on"), 1);
    EXPECT_EQ(b.I32("value"), grid.GetId());
    EXPECT_EQ(b.I32("value2"), grid.GetVectorByName(twString("Wind"))->GetId());
  }
  EXPECT_EQ(states, 1);
}

// Installed, the slice goes to the first "3d_Atmos" grid of a class opened
// in the special mode.
TEST_F(TowerSliceTest, InstalledForTheAtmosphericGrid) {
  InstallAtmosWindSlice();
  InstallAtmosWindSlice(); // again: one row
  ASSERT_EQ(SceneMakers().gridDisplays.size(), 1u);
  EXPECT_STREQ(SceneMakers().gridDisplays[0].schemeName, "3d_Atmos");
  TestGrid& grid = Make(true);
  const std::size_t before = SliceList().size();
  SceneMakers().gridDisplays[0].make(grid);
  EXPECT_EQ(SliceList().size(), before + 1);
  SceneMakers() = SceneMakers_c();
}

TEST_F(TowerSliceTest, AGridWithoutWindGetsNothingAndTheLookupIsReported) {
  TestGrid& grid = Make(false);
  const std::size_t before = SliceList().size();
  CreateAtmosWindSlice(grid);
  EXPECT_EQ(SliceList().size(), before);
  for (int32_t type : riri3z.ReceiveTypes()) EXPECT_NE(type, BACK_OPERATOR_STATE);
  EXPECT_FALSE(twstubs::Messages().empty());
}

} // namespace

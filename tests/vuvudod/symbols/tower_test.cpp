// Tower displays: the presets written into the operators of the known
// station schemes (with their BACK_OPERATOR_STATE records), nothing at all
// when a variable is missing, the station heights only in tower mode, and
// the zoom table of the label size.
#include "vuvudod/symbols/tower.h"

#include "tests/vuvudod/symbols/colorbar_overlaykit.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/scene/scenemakers.h"
#include "vuvudod/symbols/points.h"
#include "vuvudod/symbols/ptlabels.h"
#include "vuvudod/symbols/shapes.h"

#include <cfloat>
#include <cstring>

using namespace ptkit;

namespace {

// The arrows of the field layer stand in here as a recorder of its words
// and tower settings.
struct Arrows : PlotOperator, TowerArrowSettings {
  explicit Arrows(DataObject* o) : PlotOperator("Plot Arrows", o) { SetType(0); }
  void SetOptions(const uint32_t* w) override { words.assign(w, w + 13); }
  void GetOptions(uint8_t*) override {}
  void SetHighlightHeight(float h) override { highlight = h; }
  void SetNameHeight(float h) override { name = h; }
  void SetTowerFlag(int32_t f) override { flag = f; }
  std::vector<uint32_t> words;
  float highlight = -1, name = -1;
  int32_t flag = 0;
};

class TowerTest : public PointsFixture {
protected:
  void SetUp() override {
    PointsFixture::SetUp();
    SceneMakers().pointsArrows = [](DataObject& owner) { new Arrows(&owner); };
  }
  void TearDown() override {
    SceneMakers().pointsArrows = SceneMakers_c().pointsArrows;
    Vuvu.specialMode = 0;
    ViewValues = ViewValues_c();
    PointsFixture::TearDown();
  }
  // A scheme of that name with the given scalars and "Wind", and its set of
  // points.
  SetOfPoints& Make(const char* name, const std::vector<const char*>& scalars) {
    scheme = new Stations(name, file.get(), cls);
    cls->schemes.push_back(scheme);
    cls->discretes.push_back(scheme);
    scheme->locations = {0, 0, 10, 5, 5, 60};
    for (const char* s : scalars) scheme->AddScalar(s, "u", {10, 60}, {60}, {10});
    scheme->AddVector("Wind", scalars[0], scalars[0], scalars[0], {1}, {0});
    auto record = CreationRecord(name, cls->GetId(), scheme->GetId());
    MakeDiscreteSetOfPoints(record.data());
    received.clear();
    Backs(BACK_OPERATOR_STATE);
    received.clear();
    return *dynamic_cast<SetOfPoints*>(DataObjectList().back());
  }
  PlotOperator& Op(SetOfPoints& p, int type) { return dynamic_cast<PlotOperator&>(p.FindOperator(type)); }
  Stations* scheme = nullptr;
};

TEST_F(TowerTest, TelTowersGetWindSymbolsAndFourCornerLabels) {
  SetOfPoints& p =
      Make("TelTowers", {"BarometricAvg", "Temperature", "RainFall", "DeltaTheta_60-10", "Height"});
  CreateTelTowerDisplays(*scheme);
  auto states = Backs(BACK_OPERATOR_STATE);
  ASSERT_EQ(states.size(), 5u);
  struct Row {
    int type;
    const char* variable;
    float dx, dy;
  } rows[] = {{0, "Wind", 0, 0},
              {4, "BarometricAvg", -1.5f, 1.25f},
              {5, "Temperature", -1.5f, -1.25f},
              {6, "RainFall", 1.5f, -1.25f},
              {7, "DeltaTheta_60-10", 1.5f, 1.25f}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(rows[i].variable);
    PlotOperator& op = Op(p, rows[i].type);
    EXPECT_TRUE(op.IsOn());
    EXPECT_EQ(TextOf(op.GetVariableName()), rows[i].variable);
    EXPECT_EQ(states[i].I32("object type"), 3);
    EXPECT_EQ(states[i].I32("object id"), p.GetId());
    EXPECT_EQ(states[i].I32("operator"), rows[i].type);
    EXPECT_EQ(states[i].I32("on"), 1);
    EXPECT_EQ(states[i].I32("value"), scheme->GetId());
    const int32_t variable = rows[i].type == 0 ? scheme->GetVectorByName("Wind")->GetId()
                                               : scheme->GetScalarByName(rows[i].variable)->GetId();
    EXPECT_EQ(states[i].I32("value2"), variable);
    if (auto* labels = dynamic_cast<PlotLabels*>(&op)) {
      const LabelOptions& o = labels->Options();
      EXPECT_EQ(o.size, 1.0f);
      EXPECT_EQ(o.offset[0], rows[i].dx);
      EXPECT_EQ(o.offset[1], rows[i].dy);
      EXPECT_EQ(o.offset[2], 0.0f);
      EXPECT_EQ(o.facing, 2);
      EXPECT_EQ(labels->GetTowerTop(), 60.0f);
      EXPECT_TRUE(labels->NameAtHeight(10.0f));
      EXPECT_FALSE(labels->NameAtHeight(60.0f));
      EXPECT_EQ(labels->ShowsTowerNames(), 1);
    }
  }
  // Wind symbols, no z component, length factor 0.5; stations at 60 m
  // highlighted, those at 10 m named.
  const Arrows& arrows = dynamic_cast<Arrows&>(Op(p, 0));
  EXPECT_EQ(arrows.highlight, 60.0f);
  EXPECT_EQ(arrows.name, 10.0f);
  EXPECT_EQ(arrows.flag, 1);
  const auto& w = arrows.words;
  ASSERT_EQ(w.size(), 13u);
  float length;
  std::memcpy(&length, &w[9], 4);
  EXPECT_EQ(w[2], 0u);
  EXPECT_EQ(length, 0.5f);
  EXPECT_EQ(w[10], 0u);
  EXPECT_EQ(w[11], 2u);
}

TEST_F(TowerTest, AMissingVariableChangesNothing) {
  SetOfPoints& p = Make("TelTowers", {"BarometricAvg", "Temperature", "DeltaTheta_60-10"}); // no RainFall
  CreateTelTowerDisplays(*scheme);
  EXPECT_TRUE(Backs(BACK_OPERATOR_STATE).empty());
  for (int type : {0, 4, 5, 6, 7}) EXPECT_FALSE(Op(p, type).IsOn()) << type;
}

TEST_F(TowerTest, MetTowerAndSodarsPresets) {
  SetOfPoints& met = Make("MetTower", {"Temperature"});
  CreateMetTowerDisplays(*scheme);
  EXPECT_EQ(Backs(BACK_OPERATOR_STATE).size(), 2u);
  received.clear();
  PlotOperator& shapes = Op(met, 13);
  EXPECT_TRUE(shapes.IsOn());
  EXPECT_EQ(TextOf(shapes.GetVariableName()), "Temperature");
  const auto& mw = dynamic_cast<Arrows&>(Op(met, 0)).words;
  EXPECT_EQ(mw[10], 1u);
  EXPECT_EQ(mw[11], 2u);
  SetOfPoints& sodars = Make("Sodars", {"Height"});
  CreateSodarDisplays(*scheme);
  EXPECT_EQ(Backs(BACK_OPERATOR_STATE).size(), 1u);
  const auto& sw = dynamic_cast<Arrows&>(Op(sodars, 0)).words;
  float length;
  std::memcpy(&length, &sw[9], 4);
  EXPECT_EQ(sw[11], 1u);
  EXPECT_EQ(length, 0.8f);
  scheme = new Stations("Sodars", file.get(), cls);
  cls->schemes.push_back(scheme);
  scheme->AddScalar("Height", "m", {1}, {1}, {1});
  scheme->AddVector("Wind", "Height", "Height", "Height", {1}, {0});
  // A second scheme of that name in the class takes the first set of the name.
  CreateSodarDisplays(*scheme);
  EXPECT_EQ(Backs(BACK_OPERATOR_STATE).size(), 2u);
}

// The name sits 6.875 units under the point, closer while the text is
// small.
TEST_F(TowerTest, TheNameOffsetShrinksWithTheLabelSize) {
  const struct {
    float size, offset;
  } cases[] = {{0.64f, 6.875f}, {0.36f, 6.875f}, {0.18f, 3.4375f}, {0.01f, 6.875f * 0.01f / 0.36f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(TowerNameOffset(c.size), c.offset) << c.size;
  // A scheme that is not read from a model data set has no names.
  Make("TelTowers", {"BarometricAvg", "Height"});
  std::string name = "unchanged";
  EXPECT_FALSE(ReadTowerName(*scheme, 0, &name));
  EXPECT_EQ(name, "unchanged");
}

// The displays go to the schemes of the networks' own names.
TEST_F(TowerTest, InstalledForTheNetworksSchemeNames) {
  InstallTowerDisplays();
  InstallTowerDisplays(); // again: each name once
  std::vector<std::pair<std::string, void (*)(DataDiscrete&)>> rows;
  for (const DiscreteDisplay_c& d : SceneMakers().discreteDisplays) rows.push_back({d.schemeName, d.make});
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, void (*)(DataDiscrete&)>>{
                      {"TelTowers", &CreateTelTowerDisplays},
                      {"MetTower", &CreateMetTowerDisplays},
                      {"Sodars", &CreateSodarDisplays}}));
  EXPECT_TRUE(SceneMakers().gridDisplays.empty());
}

TEST_F(TowerTest, HeightsOnlyInTowerModeAndTheZoomTable) {
  SetOfPoints& p = Make("TelTowers", {"Height"});
  EXPECT_EQ(GetTowerHeights(*scheme, p, 0), nullptr);
  Vuvu.specialMode = 1;
  float* h = GetTowerHeights(*scheme, p, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h[1], 60.0f);
  ReleaseTowerHeights(*scheme, p, 0);
  EXPECT_EQ(scheme->locks, 0);
  struct Case {
    float z, size;
  } cases[] = {{-600, 1.0f}, {-500, 1.0f}, {0, 0.64f}, {1, 0.56f}, {900, 0.14f}, {960, 0.04f}, {981, 0.01f}};
  for (const Case& c : cases) {
    ViewValues.tz = c.z;
    EXPECT_FLOAT_EQ(TowerLabelSize(), c.size) << c.z;
  }
}

} // namespace

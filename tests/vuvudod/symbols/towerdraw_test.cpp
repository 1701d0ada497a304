// Tower mode in the drawing of the point sets' arrows and labels: stations
// at the highlight height take index 12, symbols and texts are sized by the
// zoom and label offsets shrink with it; outside tower mode (or without the
// tower flag) heights are not read and nothing changes. No lock survives.
#include "tests/vuvudod/symbols/points_testkit.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/draw/stext.h"
#include "vuvudod/fields/pointsarrows.h"
#include "vuvudod/scene/scenemakers.h"
#include "vuvudod/symbols/points.h"
#include "vuvudod/symbols/ptlabels.h"
#include "vuvudod/symbols/tower.h"

#include "twClib/twsigfig.h"

#include <cmath>

using namespace ptkit;

namespace {

class TowerDrawTest : public PointsFixture {
protected:
  void SetUp() override {
    PointsFixture::SetUp();
    InstallPointsArrows();
    GlobalSigFig().SetNumFigures(4);
  }
  void TearDown() override {
    SceneMakers().pointsArrows = SceneMakers_c().pointsArrows;
    Vuvu.specialMode = 0;
    ViewValues = ViewValues_c();
    PointsFixture::TearDown();
  }
  // Three stations at heights 60, 10 and 30 with wind along x.
  void Make() {
    stations = &MakeStations({1, 2, 3}, {0, 0, 0});
    stations->AddScalar("Height", "m", {60, 10, 30}, {60}, {10});
    stations->AddScalar("zero", "", {0, 0, 0}, {0}, {0});
    stations->AddVector("Wind", "temp", "speed", "zero", {4}, {0});
    auto record = CreationRecord("Stations", cls->GetId(), stations->GetId());
    MakeDiscreteSetOfPoints(record.data());
    points = dynamic_cast<SetOfPoints*>(DataObjectList().back());
  }
  PointsPlotArrows& Arrows() {
    auto& op = dynamic_cast<PointsPlotArrows&>(points->FindOperator(0));
    op.SetVariableName("Wind");
    op.SetHighlightHeight(60.0f);
    op.SetNameHeight(10.0f);
    op.SetTowerFlag(1);
    return op;
  }
  // Shaft colours and lengths of one pass.
  void Shafts(PlotOperator& op, std::vector<int>* colours, std::vector<float>* lengths) {
    Clear();
    op.Plot(stations->GetId(), op.GetVariableName());
    for (const Call& c : Only("Line")) {
      colours->push_back(c.colour);
      lengths->push_back(std::fabs(c.points[1][0] - c.points[0][0]));
    }
  }
  Stations* stations = nullptr;
  SetOfPoints* points = nullptr;
};

TEST_F(TowerDrawTest, ArrowsHighlightAndSizeOnlyInTowerModeWithTheFlag) {
  Make();
  PointsPlotArrows& op = Arrows();
  ViewValues.tz = 875.0f; // label size 0.28
  struct Case {
    const char* name;
    int32_t mode, flag;
    std::vector<int> colours;
    float scale;
  } cases[] = {{"tower mode", 1, 1, {12, kArrowColor, kArrowColor}, 0.28f},
               {"tower mode, no flag", 1, 0, {kArrowColor, kArrowColor, kArrowColor}, 0.28f},
               {"mode off", 0, 1, {kArrowColor, kArrowColor, kArrowColor}, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vuvu.specialMode = c.mode;
    op.SetTowerFlag(c.flag);
    std::vector<int> colours;
    std::vector<float> lengths;
    Shafts(op, &colours, &lengths);
    EXPECT_EQ(colours, c.colours);
    ASSERT_EQ(lengths.size(), 3u);
    // Station 3: |v| = 3 of a maximum 4.
    EXPECT_NEAR(lengths[2], PointsPlotArrows::kSymbolSize * c.scale * 3.0f / 4.0f, 1e-3f);
    EXPECT_EQ(stations->locks, 0);
  }
}

TEST_F(TowerDrawTest, AFailedHeightLookupDrawsWithoutHighlights) {
  stations = &MakeStations({1, 2}, {0, 0});
  stations->AddScalar("zero", "", {0, 0}, {0}, {0});
  stations->AddVector("Wind", "temp", "speed", "zero", {2}, {0});
  auto record = CreationRecord("Stations", cls->GetId(), stations->GetId());
  MakeDiscreteSetOfPoints(record.data());
  points = dynamic_cast<SetOfPoints*>(DataObjectList().back());
  PointsPlotArrows& op = Arrows();
  Vuvu.specialMode = 1;
  std::vector<int> colours;
  std::vector<float> lengths;
  Shafts(op, &colours, &lengths);
  EXPECT_EQ(colours, (std::vector<int>{kArrowColor, kArrowColor}));
  EXPECT_EQ(stations->locks, 0);
}

// In tower mode the text is drawn at label size x options size x 0.25, and
// below a label size of 0.36 the x and y offsets shrink with it.
TEST_F(TowerDrawTest, LabelsTakeTheZoomSize) {
  Make();
  auto& op = dynamic_cast<PlotLabels&>(points->FindOperator(4));
  op.SetVariableName("temp");
  LabelOptions o;
  o.units = 0;
  o.point = 0;
  o.offset[1] = 2.0f;
  std::vector<uint8_t> b(kLabelOptionBytes);
  WriteLabelOptions(o, b.data());
  op.SetOptions(Words(b).data());
  struct Case {
    const char* name;
    int32_t mode;
    float tz, textSize, offsetScale;
  } cases[] = {{"mode off", 0, 875.0f, 0.5f, 1.0f},
               {"large", 1, 0.0f, 0.64f * 0.25f, 1.0f},
               {"small", 1, 875.0f, 0.28f * 0.25f, 0.28f / 0.36f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vuvu.specialMode = c.mode;
    ViewValues.tz = c.tz;
    Clear();
    op.Plot(stations->GetId(), op.GetVariableName());
    const auto texts = DrawnTexts(c.textSize);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1].text, "2.000");
    // Station 1 at y = 20; the y step is 2.2 x 0.5.
    EXPECT_NEAR(texts[1].y, 20.0f + 2.0f * c.offsetScale * 2.2f * 0.5f, 1e-4f);
    EXPECT_EQ(stations->locks, 0);
  }
}

} // namespace

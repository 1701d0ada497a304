// The arrows of a set of points: made first among its eight operators,
// arrows whose length follows the vector, styles per vector, the reply
// record, the colour-bar answer, a vector without a third component,
// picking, and no lock left by an interrupt.
#include "vuvudod/fields/pointsarrows.h"

#include "tests/vuvudod/symbols/points_testkit.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/scene/scenemakers.h"
#include "vuvudod/symbols/points.h"

#include <cfloat>
#include <cmath>

using namespace ptkit;

namespace {

class PointsArrowsTest : public PointsFixture {
protected:
  void SetUp() override {
    PointsFixture::SetUp();
    InstallPointsArrows();
  }
  void TearDown() override {
    SceneMakers().pointsArrows = SceneMakers_c().pointsArrows;
    PointsFixture::TearDown();
  }
  // Stations with wind (u = "temp", v = "speed", w = "rain").
  PointsPlotArrows& Op(const std::vector<float>& u, const std::vector<float>& v, float maxMagnitude) {
    stations = &MakeStations(u, v);
    stations->AddScalar("rain", "mm", std::vector<float>(u.size(), 0.0f), {0}, {0});
    stations->AddVector("wind", "temp", "speed", "rain", {maxMagnitude}, {0});
    auto record = CreationRecord("Stations", cls->GetId(), stations->GetId());
    MakeDiscreteSetOfPoints(record.data());
    points = dynamic_cast<SetOfPoints*>(DataObjectList().back());
    auto& op = dynamic_cast<PointsPlotArrows&>(points->FindOperator(0));
    op.SetVariableName("wind");
    return op;
  }
  void Set(PointsPlotArrows& op, const ArrowStyle_c& style) {
    std::vector<uint8_t> b(kArrowStyleBytes);
    WriteArrowStyle(style, b.data());
    op.SetOptions(Words(b).data());
  }
  void Plot(PointsPlotArrows& op, bool pick = false) {
    Clear();
    if (pick)
      op.Pick(stations->GetId(), op.GetVariableName());
    else
      op.Plot(stations->GetId(), op.GetVariableName());
  }
  Stations* stations = nullptr;
  SetOfPoints* points = nullptr;
};

TEST_F(PointsArrowsTest, FirstOfEightOperators) {
  PointsPlotArrows& op = Op({1}, {1}, 1);
  ASSERT_EQ(points->Operators().size(), 8u);
  EXPECT_EQ(points->Operators()[0], static_cast<Operator*>(&op));
  EXPECT_EQ(scenetest::Str(op.GetName()), "Plot Arrows");
  EXPECT_EQ(points->Operators()[1]->GetType(), 13);
}

TEST_F(PointsArrowsTest, ArrowLengthFollowsTheVector) {
  // |v| of the two stations: 3 and 4 along x; maximum 5.
  PointsPlotArrows& op = Op({3, 4}, {0, 0}, 5);
  ArrowStyle_c style = DefaultArrowStyle();
  style.on[1] = style.on[2] = 0;
  style.multiplier[0] = 2.0f;
  style.lengthFactor = 0.5f;
  Set(op, style);
  Vuvu.zStretch = 3.0f;
  Plot(op);
  auto shafts = Only("Line");
  ASSERT_EQ(shafts.size(), 2u);
  auto heads = Only("Polyline");
  ASSERT_EQ(heads.size(), 4u); // two heads per arrow
  // Tip of arrow 1: p + s x multiplier x length factor x v / max; z stretched.
  const float tip = 10.0f + PointsPlotArrows::kSymbolSize * 2.0f * 0.5f * 4.0f / 5.0f;
  EXPECT_NEAR(shafts[1].points[0][0], 10.0f, 1e-3f);
  EXPECT_NEAR(shafts[1].points[1][0], tip, 1e-3f);
  EXPECT_NEAR(shafts[1].points[1][1], 20.0f, 1e-3f);
  EXPECT_NEAR(shafts[1].points[1][2], 3.0f * 30.0f, 1e-3f);
  EXPECT_NEAR(heads[2].points[1][0], tip, 1e-3f);
  EXPECT_EQ(shafts[1].zScaling, 0);
  for (const Call& h : heads) EXPECT_EQ(h.colour, kArrowColor);
  EXPECT_EQ(stations->locks, 0);
}

TEST_F(PointsArrowsTest, StylesPerVectorAndTheReply) {
  PointsPlotArrows& op = Op({1, -2}, {5, 6}, 8);
  ArrowStyle_c style = DefaultArrowStyle();
  style.colorByMagnitude = 1;
  style.symbolMode = kArrowWind;
  Set(op, style);
  std::vector<uint8_t> record(kOptionReplySize, 0);
  op.GetOptions(record.data());
  const float expected[6] = {1, 6, 0, -2, 5, 0};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(F32At(&record[static_cast<size_t>(4 * k)]), expected[k]) << k;
  EXPECT_EQ(I32At(&record[24 + 40]), 1);
  EXPECT_EQ(I32At(&record[24 + 44]), kArrowWind);
  EXPECT_EQ(op.UsesColorScale(), 0); // off
  op.TurnOn();
  EXPECT_EQ(op.UsesColorScale(), 1);
  op.TurnOff();
  // Without a vector: no style stored, zero ranges, the default style.
  op.SetVariableName("");
  Set(op, DefaultArrowStyle());
  op.GetOptions(record.data());
  for (int k = 0; k < 6; ++k) EXPECT_EQ(F32At(&record[static_cast<size_t>(4 * k)]), 0.0f);
  EXPECT_EQ(I32At(&record[24 + 40]), 0);
  op.SetVariableName("wind");
  EXPECT_EQ(op.StyleOf("wind").colorByMagnitude, 1);
}

// A vector without a third component (the data library names it "NULL")
// draws as though that component were switched off, as arrows and as wind
// symbols, whether it is switched on or not: every line stays at its
// station's height. A third component that the vector names but the scheme lacks is
// still the lookup's error (code 28). The reply gives the missing component
// the extremes of one without data.
TEST_F(PointsArrowsTest, AVectorWithoutAThirdComponentDraws) {
  PointsPlotArrows& op = Op({3, 4}, {5, 6}, 8);
  stations->AddVector("flat", "temp", "speed", "NULL", {8}, {0});
  stations->AddVector("lost", "temp", "speed", "nothing", {8}, {0});
  op.SetVariableName("flat");
  for (int mode : {kArrowArrows, kArrowWind})
    for (int zOn : {1, 0}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " z " + std::to_string(zOn));
      ArrowStyle_c style = DefaultArrowStyle();
      style.symbolMode = mode;
      style.on[2] = zOn;
      Set(op, style);
      EXPECT_NO_THROW(Plot(op));
      const std::vector<Call> lines = Only("Line");
      EXPECT_GE(lines.size(), 2u);
      for (const Call& line : lines) {
        ASSERT_EQ(line.points.size(), 2u);
        EXPECT_EQ(line.points[1][2], line.points[0][2]);
      }
      EXPECT_EQ(stations->locks, 0);
    }
  std::vector<uint8_t> record(kOptionReplySize, 0);
  EXPECT_NO_THROW(op.GetOptions(record.data()));
  const float expected[6] = {4, 6, -FLT_MAX, 3, 5, FLT_MAX};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(F32At(&record[static_cast<size_t>(4 * k)]), expected[k]) << k;
  op.SetVariableName("lost");
  ArrowStyle_c style = DefaultArrowStyle();
  style.on[2] = 0;
  Set(op, style);
  try {
    Plot(op);
    ADD_FAILURE() << "drew a vector whose z component the scheme lacks";
  } catch (const twError& e) {
    EXPECT_EQ(e.GetCode(), 28);
  }
  EXPECT_EQ(stations->locks, 0);
}

TEST_F(PointsArrowsTest, PickWrapsEachSymbolInItsIndex) {
  PointsPlotArrows& op = Op({1, 2, 3}, {1, 1, 1}, 4);
  Plot(op, true);
  std::vector<int> names;
  for (const Call& c : Only("PushName")) names.push_back(c.arg);
  EXPECT_EQ(names, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Only("Polygon").size(), 3u * 2u);
}

TEST_F(PointsArrowsTest, AnInterruptLeavesNoLock) {
  PointsPlotArrows& op = Op(std::vector<float>(1200, 1.0f), std::vector<float>(1200, 1.0f), 2);
  SigHold_c::EnableHolds();
  SigSetPipeProbe([] { return 1; });
  EXPECT_THROW(Plot(op), SigInterrupt_c);
  SigHold_c::DisableHolds();
  SigSetPipeProbe(nullptr);
  EXPECT_EQ(stations->locks, 0);
}

} // namespace

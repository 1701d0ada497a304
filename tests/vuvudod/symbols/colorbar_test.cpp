// Colour bars: the rectangle, orientation and direction of a drag, the
// look-up by id, one bar per object, the cells through the scale block, the
// columns (one per variable, units, labels at most once per 60 pixels) and
// a bar whose owner has gone.
#include "vuvudod/symbols/colorbar.h"

#include "imaging/palette.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/symbols/colorbar_overlaykit.h"
#include "twClib/twsigfig.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/scene.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/scene/scenemakers.h"
#include "vuvudod/symbols/points.h"
#include "vuvudod/symbols/scale.h"
#include "vuvudod/symbols/shapes.h"

#include <algorithm>
#include <cmath>

using namespace ptkit;

namespace {

class ColorBarTest : public PointsFixture {
protected:
  void SetUp() override {
    PointsFixture::SetUp();
    overlaykit::Install();
    overlaykit::LoadTestFontAt(0);
    GlobalSigFig().SetNumFigures(3);
    EnsureScaleColorBlock();
    InstallColorBars();
  }
  void TearDown() override {
    while (!ColorBarList().empty()) delete ColorBarList().back();
    SceneMakers().colorBar = SceneMakers_c().colorBar;
    SceneMakers().deleteColorBar = SceneMakers_c().deleteColorBar;
    SceneTable() = SceneTable_c();
    PointsFixture::TearDown();
  }
  SetOfPoints& Points(const std::vector<float>& speed = {1, 5, 3}) {
    stations = &MakeStations(std::vector<float>(speed.size(), 280.0f), speed);
    auto record = CreationRecord("Stations", cls->GetId(), stations->GetId());
    MakeDiscreteSetOfPoints(record.data());
    return *dynamic_cast<SetOfPoints*>(DataObjectList().back());
  }
  void Show(SetOfPoints& p, int typeCode, const char* variable) {
    auto& op = dynamic_cast<PlotOperator&>(p.FindOperator(typeCode));
    op.SetVariableName(variable);
    op.TurnOn();
  }
  std::vector<std::string> Texts(float size) {
    std::vector<std::string> out;
    for (const Text& t : DrawnTexts(size)) out.push_back(t.text);
    return out;
  }
  // The value labels (texts of other sizes read back as noise).
  std::vector<std::string> Labels() {
    std::vector<std::string> out;
    for (const std::string& t : Texts(0.532f))
      if (t.size() > 2 && t.compare(0, 2, "  ") == 0 &&
          t.find_first_not_of("0123456789.-+e", 2) == std::string::npos)
        out.push_back(t);
    return out;
  }
  Stations* stations = nullptr;
};

TEST_F(ColorBarTest, DragGivesRectangleOrientationAndDirection) {
  struct Case {
    int x0, y0, x1, y1;
    int orientation, direction;
    float left, bottom, right, top, length, breadth;
  } cases[] = {
      {10, 200, 40, 20, 1, 2, 10, 20, 40, 200, 180, 30}, // downward: top end up
      {10, 20, 40, 200, 1, 3, 10, 20, 40, 200, 180, 30}, // upward: top end down
      {0, 0, 50, 50, 1, 3, 0, 0, 50, 50, 50, 50},        // square: vertical
      {300, 10, 20, 40, 0, 3, 20, 10, 300, 40, 280, 30}, // leftward: top end right
      {20, 10, 300, 40, 0, 2, 20, 10, 300, 40, 280, 30}, // rightward: top end left
      {-30, 100, 60, -5, 1, 2, 0, 0, 60, 100, 100, 60},  // negative corners become 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x0 * 1000 + c.y0);
    ColorBar bar(1, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(bar.GetOrientation(), c.orientation);
    EXPECT_EQ(bar.GetDirection(), c.direction);
    EXPECT_EQ(bar.GetLeft(), c.left);
    EXPECT_EQ(bar.GetBottom(), c.bottom);
    EXPECT_EQ(bar.GetRight(), c.right);
    EXPECT_EQ(bar.GetTop(), c.top);
    EXPECT_EQ(bar.GetLength(), c.length);
    EXPECT_EQ(bar.GetBreadth(), c.breadth);
    EXPECT_TRUE(bar.Contains(c.left + 1, c.bottom + 1));
    EXPECT_FALSE(bar.Contains(c.left, c.bottom + 1)); // strictly inside
  }
  EXPECT_TRUE(ColorBarList().empty());
}

TEST_F(ColorBarTest, OneBarPerObjectAndUnknownIdsAreCodeFive) {
  SetOfPoints& p = Points();
  p.MakeColorBar(10, 10, 40, 200);
  const int32_t first = p.GetColorBarId();
  ASSERT_EQ(ColorBarList().size(), 1u);
  EXPECT_EQ(&ColorBar::Find(first), ColorBarList()[0]);
  p.MakeColorBar(100, 10, 140, 200);
  ASSERT_EQ(ColorBarList().size(), 1u);
  EXPECT_NE(p.GetColorBarId(), first);
  EXPECT_EQ(ColorBarList()[0]->GetLeft(), 100.0f);
  try {
    ColorBar::Find(first);
    ADD_FAILURE() << "found a deleted bar";
  } catch (AppError_c& e) {
    EXPECT_EQ(e.GetCode(), 5);
    EXPECT_NE(
        std::string(static_cast<const char*>(e.ErrorStr())).find("Unable to find a Colorbar with the id of"),
        std::string::npos);
  }
  EXPECT_EQ(ColorBarList().size(), 1u);
  delete &p; // the object takes its bar with it
  EXPECT_EQ(ColorBarList().size(), 0u);
}

TEST_F(ColorBarTest, CellsRunThroughTheScaleBlockFromTheStartOfTheDrag) {
  const int t = ScaleColorTop(), b = ScaleColorBottom();
  ASSERT_GT(std::abs(t - b), 1);
  const int n = std::abs(t - b);
  SetOfPoints& p = Points();
  Show(p, 13, "speed");
  for (int direction : {2, 3}) {
    SCOPED_TRACE(direction);
    while (!ColorBarList().empty()) delete ColorBarList().back();
    ColorBar* bar =
        direction == 2 ? new ColorBar(p.GetId(), 10, 300, 40, 20) : new ColorBar(p.GetId(), 10, 20, 40, 300);
    Clear();
    ColorBarList()[0]->Draw();
    auto cells = Only("ColoredPolygon2D");
    ASSERT_EQ(cells.size(), static_cast<size_t>(n));
    // The top colour at the end where the drag began, steps of one index,
    // the cells edge to edge, the last one ending at the far edge in B.
    const float topEnd = direction == 2 ? 300.0f : 20.0f;
    const float farEnd = direction == 2 ? 20.0f : 300.0f;
    EXPECT_EQ(cells.front().points[0][1], topEnd);
    EXPECT_EQ(cells.front().points[0][2], static_cast<float>(t));
    EXPECT_EQ(cells.back().points[2][1], farEnd);
    EXPECT_EQ(cells.back().points[2][2], static_cast<float>(b));
    for (size_t k = 1; k < cells.size(); ++k) {
      EXPECT_FLOAT_EQ(cells[k].points[0][1], cells[k - 1].points[3][1]);
      EXPECT_EQ(cells[k].points[0][2], cells[k - 1].points[3][2]);
      EXPECT_EQ(std::fabs(cells[k].points[3][2] - cells[k].points[0][2]), 1.0f);
    }
    auto outline = Only("Polyline2D");
    ASSERT_EQ(outline.size(), 1u);
    ASSERT_EQ(outline[0].points.size(), 5u);
    EXPECT_EQ(outline[0].points[0], outline[0].points[4]);
    EXPECT_EQ(outline[0].colour, ColorIndexBackground());
    EXPECT_EQ(bar->GetDirection(), direction);
  }
  // A visual without index steps: one polygon T, T, B, B.
  overlaykit::St().visualClass = 6;
  Clear();
  ColorBarList()[0]->Draw();
  auto one = Only("ColoredPolygon2D");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].points[0][2], static_cast<float>(t));
  EXPECT_EQ(one[0].points[3][2], static_cast<float>(b));
}

TEST_F(ColorBarTest, OneColumnPerVariableWithUnitsAndSparseLabels) {
  SetOfPoints& p = Points({0, 100, 50});
  Show(p, 13, "speed");
  Show(p, 14, "speed"); // the same variable: one column
  Show(p, 15, "");      // no variable: no column
  Show(p, 4, "temp");   // labels never show in a colour bar
  // 300 pixels over 0..100: five wanted intervals, nice labels every 20.
  new ColorBar(p.GetId(), 10, 320, 40, 20);
  Clear();
  ColorBarList()[0]->Draw();
  auto names = Texts(0.6f);
  EXPECT_EQ(std::count(names.begin(), names.end(), "  speed"), 2); // halo and text
  EXPECT_EQ(std::count(names.begin(), names.end(), "  m/s"), 2);
  EXPECT_EQ(std::count(names.begin(), names.end(), "  temp"), 0);
  auto labels = Labels();
  std::vector<std::string> values;
  for (size_t i = 0; i + 1 < labels.size(); i += 2) {
    EXPECT_EQ(labels[i], labels[i + 1]); // every text with its halo
    values.push_back(labels[i]);
  }
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"  0.00", "  100", "  20.0", "  40.0", "  60.0", "  80.0"}));
  // Highest values at the top end (the drag began at the top).
  for (const Text& t : DrawnTexts(0.532f)) {
    if (t.text == "  100") {
      EXPECT_NEAR(t.y, 320.0f, 1.0f);
    }
    if (t.text == "  0.00") {
      EXPECT_NEAR(t.y, 20.0f, 1.0f);
    }
    if (t.text == "  40.0") {
      EXPECT_NEAR(t.y, 140.0f, 4.0f);
    }
  }
  // The title: the object's name above the bar.
  auto titles = Texts(0.8f);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Stations"), 2);
}

TEST_F(ColorBarTest, ShortBarsLabelOnlyTheEndsAndEmptyUnitsShowDashes) {
  SetOfPoints& p = Points({0, 100, 50});
  stations->AddScalar("count", "", {1, 2, 3}, {3}, {1});
  Show(p, 13, "count");
  new ColorBar(p.GetId(), 10, 70, 40, 20); // 50 pixels: no room for a label between
  Clear();
  ColorBarList()[0]->Draw();
  auto names = Texts(0.6f);
  EXPECT_EQ(std::count(names.begin(), names.end(), "  -----"), 2);
  EXPECT_EQ(Labels().size(), 4u); // the two ends, each with its halo
}

TEST_F(ColorBarTest, ABarWhoseOwnerHasGoneFails) {
  new ColorBar(987654, 10, 10, 40, 200);
  try {
    ColorBarList()[0]->Draw();
    ADD_FAILURE() << "drawn without an owner";
  } catch (AppError_c& e) {
    EXPECT_EQ(e.GetCode(), 65);
  }
}

// The bars are an overlay after the objects while view flag 3 is set; one
// failing bar is reported and the others still draw. Drawn again as it
// failed, it says nothing more until a gesture of the user.
TEST_F(ColorBarTest, TheOverlayDrawsEveryBarAndReportsAFailingOne) {
  const auto& overlays = SceneTable().overlays;
  ASSERT_EQ(overlays.size(), 1u);
  const Overlay_c& bars = overlays[0];
  EXPECT_EQ(bars.pass, kOverlayAfterObjects);
  EXPECT_EQ(bars.viewFlag, 3);
  EXPECT_FALSE(bars.showsGridOutlines);
  EXPECT_FALSE(bars.hasSomething());
  SetOfPoints& p = Points();
  Show(p, 13, "speed");
  new ColorBar(987654, 10, 10, 40, 200);
  new ColorBar(p.GetId(), 10, 300, 40, 20);
  EXPECT_TRUE(bars.hasSomething());
  Clear();
  twstubs::ClearMessages();
  ForgetFailuresTold();
  bars.draw();
  EXPECT_EQ(Only("ColoredPolygon2D").size(),
            static_cast<size_t>(std::abs(ScaleColorTop() - ScaleColorBottom())));
  const size_t told = twstubs::Messages().size();
  ASSERT_GT(told, 0u);
  bars.draw();
  EXPECT_EQ(twstubs::Messages().size(), told) << "the bar's failure told at every pass";
  InstallColorBars(); // again: one overlay still
  EXPECT_EQ(overlays.size(), 1u);
}

} // namespace

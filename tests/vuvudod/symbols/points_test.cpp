// Sets of points: the operators they make, their announcement, the type-code
// sequences, ranges over the max-min records, point locations without a
// lock left behind, colour bars replaced, and the scene's maker that makes them.
#include "vuvudod/symbols/points.h"

#include "tests/vuvudod/symbols/points_testkit.h"
#include "vuvudod/scene/scenemakers.h"
#include "vuvudod/symbols/particles.h"
#include "vuvudod/symbols/ptlabels.h"
#include "vuvudod/symbols/shapes.h"

#include <cfloat>
#include <cmath>
#include <set>

using namespace ptkit;

namespace {

// Fixture for the discrete set-of-points object, built on PointsFixture's file, class and Stations
// schemes.
class SetOfPointsTest : public PointsFixture {
protected:
  // Packs a creation record for the class and scheme and hands it to MakeDiscreteSetOfPoints; the
  // newest entry of DataObjectList is taken as the object it made.
  DiscreteSetOfPoints& Make(Stations& s, const char* name = "Stations") {
    auto record = CreationRecord(name, cls->GetId(), s.GetId());
    MakeDiscreteSetOfPoints(record.data());
    auto* points = dynamic_cast<DiscreteSetOfPoints*>(DataObjectList().back());
    EXPECT_NE(points, nullptr);
    return *points;
  }
};

TEST_F(SetOfPointsTest, AnnouncesTypeThreeWithItsSevenOperatorsInOrder) {
  Stations& s = MakeStations({1, 2, 3});
  DiscreteSetOfPoints& points = Make(s);
  auto added = Backs(BACK_OBJECT_ADDED);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].Text("name"), "Stations");
  EXPECT_EQ(added[0].I32("object type"), 3);
  EXPECT_EQ(added[0].I32("object id"), points.GetId());
  EXPECT_EQ(added[0].I32("value"), s.GetId());
  struct Row {
    const char* name;
    int32_t type;
  } rows[] = {{"Plot Shapes 1", 13}, {"Plot Shapes 2", 14}, {"Plot Shapes 3", 15}, {"Plot Labels 1", 4},
              {"Plot Labels 2", 5},  {"Plot Labels 3", 6},  {"Plot Labels 4", 7}};
  // No layer has installed an arrows maker here: the shapes come first.
  ASSERT_EQ(points.Operators().size(), 7u);
  // Names and type codes are checked by position, so adding or reordering an operator shifts every
  // later row: shapes are 13 to 15 and labels 4 to 7.
  for (size_t k = 0; k < 7; ++k) {
    EXPECT_EQ(scenetest::Str(points.Operators()[k]->GetName()), rows[k].name);
    EXPECT_EQ(points.Operators()[k]->GetType(), rows[k].type);
  }
  EXPECT_NE(dynamic_cast<PointsPlotShapes*>(&points.FindOperator(14)), nullptr);
  EXPECT_NE(dynamic_cast<PlotLabels*>(&points.FindOperator(6)), nullptr);
}

// NextShapesType gives 12 on both calls, so asking does not use the code up; a labels operator
// built afterwards takes the 3 that NextLabelsType reported.
TEST_F(SetOfPointsTest, FurtherOperatorsTakeTwelveAndThree) {
  Stations& s = MakeStations({1});
  DiscreteSetOfPoints& points = Make(s);
  EXPECT_EQ(points.NextShapesType(), 12);
  EXPECT_EQ(points.NextShapesType(), 12);
  EXPECT_EQ(points.NextLabelsType(), 3);
  auto* fifth = new PlotLabels(&points, "Plot Labels 5");
  EXPECT_EQ(fifth->GetType(), 3);
}

// Arrows is the smallest operator that builds here: type 0, with options that neither read nor
// write.
TEST_F(SetOfPointsTest, AnArrowsMakerGivesTheFirstOperator) {
  struct Arrows : PlotOperator {
    explicit Arrows(DataObject* o) : PlotOperator("Plot Arrows", o) { SetType(0); }
    void SetOptions(const uint32_t*) override {}
    void GetOptions(uint8_t*) override {}
  };
  SceneMakers().pointsArrows = [](DataObject& owner) { new Arrows(&owner); };
  Stations& s = MakeStations({1});
  DiscreteSetOfPoints& points = Make(s);
  // The default maker is restored before the assertions, so a failing ASSERT still leaves later
  // objects without the arrows operator.
  SceneMakers().pointsArrows = SceneMakers_c().pointsArrows;
  ASSERT_EQ(points.Operators().size(), 8u);
  EXPECT_EQ(points.Operators()[0]->GetType(), 0);
  EXPECT_EQ(points.Operators()[1]->GetType(), 13);
}

// Ranges fold every frame record: rain's maxima 3, 9, 5 give 9 and its minima 1, -4, 2 give -4;
// temp's single record gives 2 and 1; a scalar with no records keeps the fold's start values.
TEST_F(SetOfPointsTest, RangesCoverEveryFrameOfTheRecords) {
  Stations& s = MakeStations({1, 2});
  s.AddScalar("rain", "mm", {0, 0}, {3, 9, 5}, {1, -4, 2});
  s.AddScalar("empty", "", {0, 0}, {}, {});
  DiscreteSetOfPoints& points = Make(s);
  struct Case {
    const char* name;
    float max, min;
  } cases[] = {{"rain", 9, -4}, {"temp", 2, 1}, {"empty", -FLT_MAX, FLT_MAX}};
  for (const Case& c : cases) {
    float max = 0, min = 0;
    points.GetScalarRange(c.name, &max, &min);
    EXPECT_EQ(max, c.max) << c.name;
    EXPECT_EQ(min, c.min) << c.name;
  }
  EXPECT_EQ(s.locks, 0);
  float max = 0, min = 0;
  // An unknown name throws, and the lock count must still be back at zero afterwards.
  EXPECT_THROW(points.GetScalarRange("nothing", &max, &min), AppError_c);
  EXPECT_EQ(s.locks, 0);
}

// MakeStations puts point i at (10i, 20i, 30i), so index 2 of three is (20, 40, 60).
TEST_F(SetOfPointsTest, PointLocationLeavesNoLock) {
  Stations& s = MakeStations({1, 2, 3});
  DiscreteSetOfPoints& points = Make(s);
  const Point3f p = points.GetPointLocation(2);
  EXPECT_EQ(p.x, 20.0f);
  EXPECT_EQ(p.y, 40.0f);
  EXPECT_EQ(p.z, 60.0f);
  EXPECT_EQ(s.locks, 0);
  // Outside the points: missing, still no lock.
  EXPECT_FALSE(std::isfinite(points.GetPointLocation(3).x));
  EXPECT_FALSE(std::isfinite(points.GetPointLocation(-1).x));
  EXPECT_EQ(s.locks, 0);
}

// Ids handed out by MakeBar, in order, and those not yet removed; both are globals, so the test
// clears them first.
std::vector<int32_t> bars;
std::set<int32_t> alive;
int32_t MakeBar(int32_t, int32_t, int32_t, int32_t, int32_t) {
  const int32_t id = 100 + static_cast<int32_t>(bars.size());
  bars.push_back(id);
  alive.insert(id);
  return id;
}
// Erases the id and returns true only when it was still alive.
bool RemoveBar(int32_t id) { return alive.erase(id) == 1; }

TEST_F(SetOfPointsTest, ASecondColorBarReplacesTheFirst) {
  bars.clear();
  alive.clear();
  Stations& s = MakeStations({1});
  DiscreteSetOfPoints& points = Make(s);
  // Without a colour-bar maker: the object cannot make one (code 67).
  EXPECT_THROW(points.MakeColorBar(0, 0, 10, 10), AppError_c);
  SceneMakers().colorBar = &MakeBar;
  SceneMakers().deleteColorBar = &RemoveBar;
  // The second call must remove the first bar through deleteColorBar, leaving one alive, and the
  // object must hold the new id.
  points.MakeColorBar(0, 0, 10, 10);
  points.MakeColorBar(5, 5, 20, 20);
  EXPECT_EQ(alive.size(), 1u);
  EXPECT_EQ(points.GetColorBarId(), *alive.begin());
  // A bar that went meanwhile is forgotten silently.
  alive.clear();
  points.MakeColorBar(1, 1, 30, 30);
  EXPECT_EQ(alive.size(), 1u);
  // Deleting the object removes its remaining bar.
  DeleteObject(points.GetId());
  EXPECT_TRUE(alive.empty());
  SceneMakers().colorBar = SceneMakers_c().colorBar;
  SceneMakers().deleteColorBar = SceneMakers_c().deleteColorBar;
}

// Installed, the scene's set-of-points maker makes the point sets of discrete
// schemes; the makers of other types stay those of their own layers.
TEST_F(SetOfPointsTest, TheInstalledMakerMakesTheSetsOfPoints) {
  InstallPointSets();
  Stations& s = MakeStations({1});
  s.MakeSetOfPoints(*cls);
  EXPECT_EQ(DataObjectList().back()->GetType(), Object::kSetOfPoints);
  const size_t objects = DataObjectList().size();
  SceneMakers().isosurface(CreationRecord("Iso", cls->GetId(), s.GetId()).data());
  EXPECT_EQ(DataObjectList().size(), objects);
}

} // namespace

// The slicer conversation: set, move, queue, build and cancel over slice
// definition records, the preview planes drawn in XOR, the answers sent to
// riri3Z, the oblique plane's incremental state, and bad input.
#include "vuvudod/fields/slicer.h"

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "tests/vuvudod/fields/slicetestgrid.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/scene.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/scenemakers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace slicetest;

namespace {

// Counters fed by the QGL hooks that SetUp installs: Line and Polyline count drawn segments, and
// XorMode counts only the calls that switch XOR on. So one erase of an old plane plus one draw of
// a new one shows as xorOn == 2.
int lines = 0, polylines = 0, xorOn = 0;
void CountLine(float, float, float, float, float, float) { ++lines; }
void CountPolyline(const float[][3], int) { ++polylines; }
void CountXor(int on, int) { xorOn += on ? 1 : 0; }
void ClearCounts() { lines = polylines = xorOn = 0; }

// The popup text the slicer shows when a plane that cannot be set is queued; tests match it as a
// substring through Popped.
const char kInvalid[] = "Invalid slice (not within bounds of data).  Cannot issue Set command.";

class SlicerTest : public ::testing::Test {
protected:
  // Order matters: recqgl::Install runs first so that the three counting hooks below replace its
  // recorders. The slicer and the oblique state are reset before InstallSlicer registers them
  // again. The class must exist before any Grid call. The final Receive and ClearMessages drop
  // whatever the setup itself sent or popped.
  void SetUp() override {
    // Each test a gesture of its own: what an earlier one told is told again.
    ForgetFailuresTold();
    recqgl::Install();
    qglTable.Line = &CountLine;
    qglTable.Polyline = &CountPolyline;
    qglTable.XorMode = &CountXor;
    ClearCounts();
    DataSpaceResetAll();
    SigHold_c::DisableHolds();
    Slicer::Instance().ResetForTest();
    ResetObliqueState();
    InstallSlicer();
    file = std::make_unique<scenetest::FakeFile>(5);
    cls = file->AddNewClass("class");
    riri3z.Receive();
    twstubs::ClearMessages();
  }
  // The scene makers and the scene table are replaced with fresh defaults so the overlay and the
  // schemeSelected hook that InstallSlicer added do not pile up; ThePlaneIsAnOverlayAfterTheSwap
  // expects exactly one overlay.
  void TearDown() override {
    Slicer::Instance().ResetForTest();
    ResetObliqueState();
    file.reset();
    SceneMakers() = SceneMakers_c();
    SceneTable() = SceneTable_c();
    DataSpaceResetAll();
  }
  // Each grid belongs to the fixture's class in the fake file, so file.reset() in a test takes the
  // grid away with the file.
  TestGrid* Grid(int nx, int ny, int nz, const Where& where = Spaced, const char* name = "grid") {
    return new TestGrid(name, file.get(), cls, nx, ny, nz, 2, where);
  }
  // Sends one definition as MSG_CREATE_OBJECT does.
  void Send(int32_t action, int32_t kind, int32_t axis, double position, int32_t gridId,
            const char* name = "", int32_t u = 60, int32_t v = 60, double pitch = 0, double yaw = 0,
            int32_t reset = 0, int32_t classId = -2) {
    // classId -2 stands for the fixture's class. Tests pass other ids to name an unknown class, or
    // -1 once the class is gone. The record goes through SliceDefinition::Write and CreateObject,
    // the same path a MSG_CREATE_OBJECT of object type 4 takes.
    SliceDefinition d;
    d.name = name;
    d.classId = classId == -2 ? cls->GetId() : classId;
    d.gridId = gridId;
    d.action = action;
    d.plane.kind = kind;
    d.plane.axis = axis;
    d.plane.position = position;
    d.plane.cellsU = u;
    d.plane.cellsV = v;
    d.plane.pitch = pitch;
    d.plane.yaw = yaw;
    d.plane.reset = reset;
    uint8_t record[kSliceDefinitionSize];
    d.Write(record);
    CreateObject(record);
  }
  // Receive drains every pending back-message, so messages of other types are lost as well as
  // filtered out.
  std::vector<coretest::Back> Backs(int32_t type) {
    std::vector<coretest::Back> out;
    for (auto& b : riri3z.Receive())
      if (b.type == type) out.push_back(b);
    return out;
  }
  // Substring match over all messages the stubs have collected since the last ClearMessages.
  bool Popped(const std::string& text) {
    for (const auto& m : twstubs::Messages())
      if (m.text.find(text) != std::string::npos) return true;
    return false;
  }
  Slicer& slicer() { return Slicer::Instance(); }

  coretest::Riri3zEnd riri3z;
  std::unique_ptr<scenetest::FakeFile> file;
  DataClass* cls = nullptr;
};

TEST_F(SlicerTest, IndexPlanePositionsValuesAndAnswers) {
  TestGrid* g = Grid(3, 3, 11);
  struct Case {
    int32_t action;
    double given;
    int32_t position;
    int32_t index;
  } cases[] = {{6, 1.0, 500, 0}, {6, 11.0, -500, 10}, {5, 0.0, 0, 5}, {5, 250.7, 250, 2}};
  for (const Case& c : cases) {
    riri3z.Receive();
    Send(c.action, kIndexSliceKind, 2, c.given, g->GetId());
    auto* plane = dynamic_cast<AxisPlane*>(slicer().Plane());
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->GetPosition(), c.position) << c.given;
    int32_t index;
    double fraction;
    EXPECT_EQ(plane->Locate(*g, index, fraction), 1);
    EXPECT_EQ(index, c.index) << c.given;
    EXPECT_TRUE(plane->IsVisible());
    const auto backs = riri3z.Receive();
    ASSERT_GE(backs.size(), 2u);
    EXPECT_EQ(backs[0].type, BACK_SLICE_STATUS);
    // Each of s0, s1 and s2 is 1 when its axis allows a plane; a 3 x 3 x 11 grid allows all three
    // axes.
    EXPECT_EQ(backs[0].I32("s0") + backs[0].I32("s1") + backs[0].I32("s2"), 3);
    EXPECT_EQ(backs.back().type, BACK_SLICE_ADDED);
    EXPECT_EQ(backs.back().I32("axis"), 2);
    // Bytes 8-11: an int32 position after a set by value, a float32 value
    // after a set by position.
    const uint8_t* word = backs.back().record.Payload() + 8;
    int32_t asInt;
    float asFloat;
    std::memcpy(&asInt, word, 4);
    std::memcpy(&asFloat, word, 4);
    if (c.action == 6) {
      EXPECT_EQ(backs.back().I32("kind"), 1);
      EXPECT_EQ(asInt, c.position);
    } else {
      EXPECT_EQ(backs.back().I32("kind"), 2);
      // Worked example for position 250: (500 - 250) * 10 / 1000 + 1 = 3.5, which is node index 2
      // plus half a cell, counted from 1. For position 0 it gives 6.
      EXPECT_FLOAT_EQ(asFloat, float((500 - c.position) * 10 / 1000.0 + 1)); // counted from 1
    }
  }
}

TEST_F(SlicerTest, RepeatedMovesKeepThePlaneWhileGridPlanesAlwaysRebuild) {
  TestGrid* g = Grid(4, 4, 6);
  Send(5, kIndexSliceKind, 2, 100, g->GetId());
  ClearCounts();
  // Repeating the same index plane at the same position neither erases nor redraws. A new position
  // switches XOR on twice. A grid plane is redrawn on every send, so two sends count 4 even when
  // nothing changed.
  Send(5, kIndexSliceKind, 2, 100, g->GetId());
  EXPECT_EQ(xorOn, 0);
  EXPECT_EQ(polylines, 0);
  Send(5, kIndexSliceKind, 2, 300, g->GetId());
  EXPECT_EQ(xorOn, 2); // the old plane erased, the new one drawn
  ClearCounts();
  Send(5, kGridSliceKind, 2, 300, g->GetId());
  Send(5, kGridSliceKind, 2, 300, g->GetId());
  EXPECT_EQ(xorOn, 4);
}

TEST_F(SlicerTest, QueueReservesNamesAndBuildGivesTheSliceItsQueuedName) {
  TestGrid* g = Grid(4, 4, 6);
  Send(5, kIndexSliceKind, 2, 0, g->GetId());
  Send(4, kIndexSliceKind, 2, 0, g->GetId(), "Cut");
  // Queueing reserves the name at once, so it is no longer free; queueing the same name a second
  // time adds nothing.
  EXPECT_EQ(ONR_IsObjectNameFree("Cut"), 0);
  Send(4, kIndexSliceKind, 2, 0, g->GetId(), "Cut"); // taken: nothing queued
  EXPECT_EQ(slicer().QueueEntries().size(), 1u);
  riri3z.Receive();
  Send(2, 0, 0, 0, g->GetId());
  ASSERT_EQ(SliceList().size(), 1u);
  EXPECT_EQ(std::string(SliceList()[0]->GetName()), "Cut");
  EXPECT_EQ(SliceList()[0]->GetKind(), kIndexSliceKind);
  bool added = false;
  for (const auto& b : riri3z.Receive())
    added = added || (b.type == BACK_OBJECT_ADDED && b.I32("object type") == 4 && b.Text("name") == "Cut");
  EXPECT_TRUE(added);
  // Building consumes the queue, removes the preview plane and announces each built slice as
  // BACK_OBJECT_ADDED with object type 4.
  EXPECT_FALSE(SlicerHasPlane());
  // Build with an empty queue only removes the plane.
  Send(5, kIndexSliceKind, 2, 0, g->GetId());
  EXPECT_TRUE(SlicerHasPlane());
  Send(2, 0, 0, 0, g->GetId());
  EXPECT_FALSE(SlicerHasPlane());
  EXPECT_EQ(SliceList().size(), 1u);
  // Cancel releases the names still queued.
  Send(5, kIndexSliceKind, 2, 0, g->GetId());
  Send(4, kIndexSliceKind, 2, 0, g->GetId(), "Later");
  Send(1, 0, 0, 0, g->GetId());
  EXPECT_EQ(ONR_IsObjectNameFree("Later"), 1);
  EXPECT_EQ(SliceList().size(), 1u);
}

TEST_F(SlicerTest, AFailingQueuedSliceNeitherBlocksNorKeepsItsName) {
  // A 5 x 5 x 5 cube centred on the origin, from -2 to 2 on every axis; the oblique tests reuse
  // it.
  TestGrid* g = Grid(5, 5, 5, [](int i, int j, int k) { return Point3f(i - 2.0f, j - 2.0f, k - 2.0f); });
  Send(5, kObliqueSliceKind, 2, 0, g->GetId(), "", 4, 4);
  ASSERT_TRUE(slicer().Plane()->IsVisible());
  Send(4, kObliqueSliceKind, 2, 0, 999999, "A", 4, 4); // no such grid: fails when built
  Send(4, 5, 2, 0, g->GetId(), "C");                   // no such kind: dropped
  Send(4, kObliqueSliceKind, 2, 0, g->GetId(), "B", 4, 4);
  // All three entries are queued. The bad grid is only found when the queue is built, and the
  // unknown kind is dropped then too, so build yields only "B" and releases both "A" and "C".
  EXPECT_EQ(slicer().QueueEntries().size(), 3u);
  Send(2, 0, 0, 0, g->GetId());
  ASSERT_EQ(SliceList().size(), 1u);
  EXPECT_EQ(std::string(SliceList()[0]->GetName()), "B");
  EXPECT_TRUE(slicer().QueueEntries().empty());
  EXPECT_EQ(ONR_IsObjectNameFree("A"), 1);
  EXPECT_EQ(ONR_IsObjectNameFree("C"), 1);
  EXPECT_TRUE(Popped("999999"));
}

TEST_F(SlicerTest, ZeroRangesAndSizeOneGridsAreNeverDrawnNorQueued) {
  // The thin grid has a single node on axis 0. For both axes tried here the status reports no
  // allowed axis, nothing is drawn, and queueing pops the invalid-slice text.
  TestGrid* thin = Grid(1, 5, 5, Spaced, "thin");
  for (int axis : {0, 1}) {
    riri3z.Receive();
    Send(5, kIndexSliceKind, axis, 0, thin->GetId());
    const auto status = Backs(BACK_SLICE_STATUS);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].I32("s0") + status[0].I32("s1") + status[0].I32("s2"), 0);
    EXPECT_EQ(polylines, 0);
    twstubs::ClearMessages();
    Send(4, kIndexSliceKind, axis, 0, thin->GetId(), "Thin");
    EXPECT_TRUE(Popped(kInvalid));
    EXPECT_TRUE(slicer().QueueEntries().empty());
  }
  // A position outside -500..500 is refused: not drawn, not even by the
  // render pass, and not queued.
  TestGrid* g = Grid(4, 4, 6);
  ClearCounts();
  Send(5, kIndexSliceKind, 2, -600, g->GetId());
  SlicerDrawPlane();
  EXPECT_EQ(polylines, 0);
  EXPECT_FALSE(slicer().Plane()->IsVisible());
  twstubs::ClearMessages();
  Send(4, kIndexSliceKind, 2, -600, g->GetId(), "Beyond");
  EXPECT_TRUE(Popped(kInvalid));
  // Coincident end nodes along the axis: a level plane has no range.
  TestGrid* folded = Grid(
      3, 3, 3, [](int i, int j, int k) { return Point3f(float(i), float(j), k == 1 ? 5.0f : 0.0f); },
      "folded");
  Send(6, kLevelSliceKind, 2, 2.0, folded->GetId());
  EXPECT_FALSE(slicer().Plane()->IsSet());
  EXPECT_FALSE(slicer().Plane()->IsVisible());
  // A flat box refuses an oblique plane.
  TestGrid* flat = Grid(
      3, 3, 3, [](int i, int j, int) { return Point3f(float(i), float(j), 0.0f); }, "flat");
  Send(5, kObliqueSliceKind, 2, 0, flat->GetId());
  EXPECT_FALSE(slicer().Plane()->IsVisible());
  twstubs::ClearMessages();
  Send(4, kObliqueSliceKind, 2, 0, flat->GetId(), "Flat");
  EXPECT_TRUE(Popped(kInvalid));
}

TEST_F(SlicerTest, BadInputTable) {
  TestGrid* g = Grid(4, 4, 6);
  // Kinds 0 and 5 make no plane (and remove the one there was).
  for (int kind : {0, 5}) {
    Send(5, kIndexSliceKind, 2, 0, g->GetId());
    ASSERT_TRUE(SlicerHasPlane());
    Send(5, kind, 2, 0, g->GetId());
    EXPECT_FALSE(SlicerHasPlane()) << kind;
  }
  // Axis 3 with an index plane: never drawn, not queued.
  ClearCounts();
  Send(5, kIndexSliceKind, 3, 0, g->GetId());
  EXPECT_FALSE(slicer().Plane()->IsVisible());
  EXPECT_EQ(polylines, 0);
  // Unknown ids are reported, nothing else happens.
  twstubs::ClearMessages();
  // An unknown grid id and an unknown class id both pop a message that contains the id itself; no
  // plane changes.
  Send(5, kIndexSliceKind, 2, 0, 424242);
  EXPECT_TRUE(Popped("424242"));
  twstubs::ClearMessages();
  Send(5, kIndexSliceKind, 2, 0, g->GetId(), "", 60, 60, 0, 0, 0, 535353);
  EXPECT_TRUE(Popped("535353"));
  // An unterminated name is read with its 256-byte width.
  Send(5, kIndexSliceKind, 2, 0, g->GetId());
  const std::string longName(256, 'x');
  // Exactly 256 bytes fill the name field with no terminator. The queued definition keeps all 256,
  // while the built slice's name is cut to 255.
  Send(4, kIndexSliceKind, 2, 0, g->GetId(), longName.c_str());
  ASSERT_EQ(slicer().QueueEntries().size(), 1u);
  EXPECT_EQ(slicer().QueueEntries()[0]->definition.name, longName);
  Send(2, 0, 0, 0, g->GetId());
  ASSERT_EQ(SliceList().size(), 1u);
  EXPECT_EQ(std::string(SliceList()[0]->GetName()), longName.substr(0, 255));
  // Actions outside 1 to 6 do nothing.
  Send(7, kIndexSliceKind, 2, 0, g->GetId());
  Send(0, kIndexSliceKind, 2, 0, g->GetId());
  EXPECT_FALSE(SlicerHasPlane());
}

TEST_F(SlicerTest, UnloadingUnderAnOpenPlaneAndQueueIsSafe) {
  TestGrid* g = Grid(4, 4, 6);
  Send(5, kIndexSliceKind, 2, 0, g->GetId());
  Send(4, kIndexSliceKind, 2, 0, g->GetId(), "Orphan");
  // Destroying the file takes the class and grid with it. The next draw pass finds the plane's
  // grid gone and drops the plane without switching XOR on.
  file.reset(); // the data file goes with its class and grid
  ClearCounts();
  SlicerDrawPlane();
  EXPECT_FALSE(SlicerHasPlane());
  EXPECT_EQ(xorOn, 0);
  twstubs::ClearMessages();
  cls = nullptr;
  // A build with no class (-1) and no grid creates nothing, yet still releases the queued name.
  Send(2, 0, 0, 0, 0, "", 60, 60, 0, 0, 0, -1);
  EXPECT_TRUE(SliceList().empty());
  EXPECT_EQ(ONR_IsObjectNameFree("Orphan"), 1);
}

TEST_F(SlicerTest, SelectingAnotherSchemeReportsItAndRebuildsOnTheDefinitionsGrid) {
  TestGrid* g = Grid(4, 4, 6);
  TestGrid* thin = Grid(1, 4, 4, Spaced, "thin");
  Send(5, kIndexSliceKind, 2, 0, g->GetId());
  riri3z.Receive();
  // As the scene follows MSG_SELECT_SCHEME.
  SetCurrentSchemeId(thin->GetId());
  SceneMakers().schemeSelected();
  const auto status = Backs(BACK_SLICE_STATUS);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].I32("s1"), 0);
  EXPECT_EQ(slicer().Plane()->GridId(), g->GetId());
  EXPECT_TRUE(slicer().Plane()->IsVisible());
  // A scheme that is not a grid: swallowed, the plane stays.
  SetCurrentSchemeId(-1);
  SceneMakers().schemeSelected();
  EXPECT_TRUE(SlicerHasPlane());
}

// The plane is drawn after the swap, with the grids' boxes around it, while
// there is one.
TEST_F(SlicerTest, ThePlaneIsAnOverlayAfterTheSwap) {
  // InstallSlicer registers one overlay. It is drawn after the swap with the grid outlines, its
  // view flag is -1, and it reports something to draw only while a plane is set.
  ASSERT_EQ(SceneTable().overlays.size(), 1u);
  const Overlay_c& plane = SceneTable().overlays[0];
  EXPECT_EQ(plane.pass, kOverlayAfterSwap);
  EXPECT_EQ(plane.viewFlag, -1);
  EXPECT_TRUE(plane.showsGridOutlines);
  EXPECT_FALSE(plane.hasSomething());
  TestGrid* g = Grid(4, 4, 6);
  Send(5, kIndexSliceKind, 2, 0, g->GetId());
  EXPECT_TRUE(plane.hasSomething());
  ClearCounts();
  plane.draw();
  EXPECT_GT(lines + polylines, 0);
}

TEST_F(SlicerTest, AngleDeltaTable) {
  struct Case {
    // AngleDelta takes the short way round the circle. From 6.0 to 0.2 the plain difference is
    // 5.8, which is above pi, so the delta is 2*pi - 5.8 = 0.4832. A difference below pi is just b
    // - a.
    double a, b, d;
  } cases[] = {{6.0, 0.2, 0.48318530717958645},
               {0.2, 6.0, -0.48318530717958645},
               {1.0, 2.0, 1.0},
               {2.0, 1.0, -1.0},
               {0.0, 0.0, 0.0}};
  for (const Case& c : cases) EXPECT_NEAR(AngleDelta(c.a, c.b), c.d, 1e-12) << c.a << " " << c.b;
}

TEST_F(SlicerTest, ObliquePlaneMovesAndTurnsIncrementally) {
  TestGrid* g = Grid(5, 5, 5, [](int i, int j, int k) { return Point3f(i - 2.0f, j - 2.0f, k - 2.0f); });
  float m[16], offset[3];
  Send(5, kObliqueSliceKind, 2, 0, g->GetId());
  ObliqueState(m, offset);
  // The state starts as the identity: the diagonal entries 0, 5, 10 and 15 of the 4 x 4 matrix are
  // 1 and all others are 0.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(m[k], k % 5 == 0 ? 1.0f : 0.0f);
  EXPECT_TRUE(slicer().Plane()->IsVisible());
  EXPECT_GT(lines, 0);
  // Sent again unchanged: no move, no redraw.
  ClearCounts();
  Send(5, kObliqueSliceKind, 2, 0, g->GetId());
  EXPECT_EQ(lines, 0);
  // +250 moves 0.4330127 towards -z; -500 leaves the cube.
  Send(5, kObliqueSliceKind, 2, 250, g->GetId());
  ObliqueState(m, offset);
  EXPECT_NEAR(offset[2], -0.4330127f, 1e-6f);
  Send(5, kObliqueSliceKind, 2, -500, g->GetId());
  EXPECT_FALSE(slicer().Plane()->IsVisible());
  twstubs::ClearMessages();
  Send(4, kObliqueSliceKind, 2, -500, g->GetId(), "Outside");
  EXPECT_TRUE(Popped(kInvalid));
  // Turning the yaw from 6.0 to 0.2 turns by +0.483.
  Send(5, kObliqueSliceKind, 3, -500, g->GetId(), "", 60, 60, 0, 6.0);
  Send(5, kObliqueSliceKind, 3, -500, g->GetId(), "", 60, 60, 0, 0.2);
  ObliqueState(m, offset);
  // The yaw goes 0 to 6.0, then turns by +0.4832 for 0.2, which makes 6.4832 in all. That is 0.2
  // once 2*pi is taken off, so the matrix holds a turn of 0.2.
  EXPECT_NEAR(m[0], std::cos(0.2f), 1e-6f); // turned by 0.2 in all
  EXPECT_NEAR(m[8], std::sin(0.2f), 1e-6f);
  // A reset of 1 brings both the matrix and the offset back to the identity and zero, whatever the
  // earlier turns were.
  Send(5, kObliqueSliceKind, 3, 0, g->GetId(), "", 60, 60, 0, 0.0, 1); // reset
  ObliqueState(m, offset);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(m[k], k % 5 == 0 ? 1.0f : 0.0f);
  for (float o : offset) EXPECT_EQ(o, 0.0f);
  // One line each way counts as two, on the square's edges, which lie
  // outside the cube of an unturned plane; three each way show the middle.
  Send(5, kObliqueSliceKind, 2, 10, g->GetId(), "", 1, 1);
  ClearCounts();
  SlicerDrawPlane();
  EXPECT_EQ(lines, 0);
  Send(5, kObliqueSliceKind, 2, 10, g->GetId(), "", 3, 3);
  ClearCounts();
  SlicerDrawPlane();
  EXPECT_EQ(lines, 2);
}

TEST_F(SlicerTest, AccumulatedRotationMatchesScipy) {
  TestGrid* g = Grid(5, 5, 5, [](int i, int j, int k) { return Point3f(i - 2.0f, j - 2.0f, k - 2.0f); });
  const double steps[][2] = {{0.3, 0.5}, {1.1, 6.0}, {5.9, 0.2}, {3.0, 3.3}, {0.0, 1.0}};
  // The script mirrors the slicer's composition: each step multiplies in a y turn by the yaw
  // delta, then an x turn by the negated pitch delta. Its d() uses the same rule as AngleDelta.
  std::string python =
      "from scipy.spatial.transform import Rotation as R\n"
      "import math\n"
      "def d(a, b):\n"
      "    x = abs(a - b)\n"
      "    return (x - 2*math.pi if b >= math.pi else 2*math.pi - x) if x > math.pi else b - a\n"
      "C = R.identity(); p0 = y0 = 0.0\n";
  for (const auto& s : steps) {
    Send(5, kObliqueSliceKind, 3, 0, g->GetId(), "", 60, 60, s[0], s[1]);
    char line[400];
    std::snprintf(
        line, sizeof line,
        "C = C * R.from_euler('y', d(y0, %.17g)) * R.from_euler('x', -d(p0, %.17g)); p0 = %.17g; y0 = "
        "%.17g\n",
        s[1], s[0], s[0], s[1]);
    python += line;
  }
  python += "print(' '.join(repr(float(v)) for v in C.as_matrix().flatten()))\n";
  // The whole script sits inside one pair of double quotes on the shell line, which holds because
  // the script uses single quotes only. The test needs python3 with scipy at that path.
  FILE* py = popen(("/usr/bin/python3 -c \"" + python + "\"").c_str(), "r");
  ASSERT_NE(py, nullptr);
  double c[9];
  int read = 0;
  while (read < 9 && std::fscanf(py, "%lf", &c[read]) == 1) ++read;
  pclose(py);
  ASSERT_EQ(read, 9);
  float m[16], offset[3];
  ObliqueState(m, offset);
  // The state multiplies row vectors: its 3 x 3 part is the transpose of
  // the column-vector rotation.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[4 * j + i], c[3 * i + j], 2e-6) << i << j;
}

TEST_F(SlicerTest, QueuedObliqueSliceTakesThePlanesPlacement) {
  TestGrid* g = Grid(5, 5, 5, [](int i, int j, int k) { return Point3f(i - 2.0f, j - 2.0f, k - 2.0f); });
  g->AddField("x", [](const Point3f& p) { return p.x; });
  Send(5, kObliqueSliceKind, 2, 100, g->GetId(), "", 6, 7, 0.2, 0.3);
  Send(4, kObliqueSliceKind, 2, 100, g->GetId(), "Tilt", 6, 7, 0.2, 0.3);
  // The placement is copied from the live plane when the entry is queued. The built slice's
  // placement must match it byte for byte, and its cell counts come from u and v (6 and 7).
  const ObliquePlacement placed = slicer().QueueEntries().at(0)->placement;
  Send(2, 0, 0, 0, g->GetId());
  ASSERT_EQ(SliceList().size(), 1u);
  auto* s = dynamic_cast<ObliqueSlice*>(SliceList()[0]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetNX(*g), 6);
  EXPECT_EQ(s->GetNY(*g), 7);
  EXPECT_EQ(std::memcmp(&s->Placement(), &placed, sizeof placed), 0);
  // Each expected stretch of 4 equals the cube's width from -2 to 2 on that axis.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(placed.stretch[k], 4.0f);
}

} // namespace

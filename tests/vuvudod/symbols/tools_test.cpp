// Interactive tools: creation from the 390-byte record (bounded name and
// cursor text, types that make nothing), selection and deletion, the press
// without a current tool, and the annotate, colour-bar and pick tools over
// scripted drags and selection buffers, read back as riri3Z receives them.
#include "vuvudod/symbols/tools.h"

#include "link/msgcatalog.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/symbols/colorbar_overlaykit.h"
#include "vuvudod/core/dispatch.h"
#include "vuvudod/core/scene.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/oglpick.h"
#include "vuvudod/scene/coordsystem.h"
#include "vuvudod/scene/scenemakers.h"
#include "vuvudod/symbols/annot.h"
#include "vuvudod/symbols/colorbar.h"
#include "vuvudod/symbols/points.h"

#include <cmath>
#include <cstring>

using namespace ptkit;

namespace {

// Scripted answers for the graphics table's hooks, plus a record of what the tool code passed to
// them; one instance is shared by every hook and reset by each SetUp.
struct Script {
  std::string cursorLoaded;
  QGLCursor_t cursorSet = 0;
  int bandX = 0, bandY = 0;                       // the rubber band's end
  int dragDx = 0, dragDy = 0;                     // the drag's move
  std::vector<std::vector<unsigned>> pickRecords; // per attempt: the buffer's words
  std::vector<int> pickHits;                      // per attempt
  std::vector<int> bufferSizes;
  unsigned* buffer = nullptr;
  int attempt = 0;
};
// The hooks installed below capture nothing, so they reach the script only through this
// function-local static instance.
Script& Sc() {
  static Script s;
  return s;
}

class ToolsTest : public PointsFixture {
protected:
  void SetUp() override {
    PointsFixture::SetUp();
    overlaykit::Install();
    // The script is reset before the hooks are installed, so band ends, pick scripts or an attempt
    // count from an earlier test cannot leak into this one.
    Sc() = Script();
    qglTable.LoadCursor = [](const char* name) {
      Sc().cursorLoaded = name;
      // The handle is 0x1000 plus the name's length: the cursor text "1000" that Make sends gives
      // 0x1004, which the select test expects from SetCursor.
      return static_cast<QGLCursor_t>(0x1000 + std::strlen(name));
    };
    qglTable.SetCursor = [](QGLCursor_t c) { Sc().cursorSet = c; };
    // The start point is ignored and the scripted end is always reported, so a tool sees a band
    // from the press to (bandX, bandY) wherever the press was.
    qglTable.RubberBand = [](int, int, int, int* x, int* y) {
      *x = Sc().bandX;
      *y = Sc().bandY;
    };
    // The rectangle's corner is moved in place by the scripted offsets: with dragDx 30 and dragDy
    // -20, a corner at (100, 100) ends at (130, 80), as the annotate test expects.
    qglTable.DragRectangle = [](int, int, int, int* x1, int* y1, int, int) {
      *x1 += Sc().dragDx;
      *y1 += Sc().dragDy;
    };
    // Each requested buffer size is recorded so the pick test can check for a retry with a larger
    // buffer, and the buffer is kept so EndPick can fill it.
    qglTable.BeginPick = [](int, int, int, int, int size, unsigned buffer[]) {
      Sc().bufferSizes.push_back(size);
      Sc().buffer = buffer;
    };
    qglTable.BeginPickScope = []() {};
    qglTable.EndPickScope = []() {};
    qglTable.LoadName = [](int) {};
    // EndPick copies the current attempt's words into the kept buffer, returns that attempt's hit
    // count, and advances to the next attempt; pickRecords and pickHits need one entry for every
    // pick a press makes.
    qglTable.EndPick = []() {
      Script& s = Sc();
      const auto& words = s.pickRecords[static_cast<size_t>(s.attempt)];
      std::copy(words.begin(), words.end(), s.buffer);
      return s.pickHits[static_cast<size_t>(s.attempt++)];
    };
    qglTable.TransformPoint = [](float*, int) {}; // depth = data z
    InstallColorBars();
    InstallTools();
    // Any tool-added backs left from installation are read off and `received` is emptied, so each
    // test starts with no backs.
    Backs(BACK_TOOL_ADDED);
    received.clear();
  }
  void TearDown() override {
    DeleteAllTools();
    AnnoList::Clear();
    while (!ColorBarList().empty()) delete ColorBarList().back();
    SelectionClear();
    Vuvu.viewFlags[3] = 0;
    // The colour-bar makers and the scene table are restored from their _c counterparts, so
    // settings made during the test do not reach later tests.
    SceneMakers().colorBar = SceneMakers_c().colorBar;
    SceneMakers().deleteColorBar = SceneMakers_c().deleteColorBar;
    SceneTable() = SceneTable_c();
    ResetRecordHandlersForTest();
    PointsFixture::TearDown();
  }
  // MSG_TOOL_CREATE, its fields set through the catalogue.
  MessageRecord Record(const std::string& name, int32_t type, const std::string& cursor) {
    return coretest::Msg(MSG_TOOL_CREATE)
        .Set("name", name)
        .Set("tool type", type)
        .Set("tool data", cursor)
        .record;
  }
  // Creates and selects a tool; its id.
  int32_t Make(int32_t type, const char* name = "Tool") {
    // The cursor text "1000" is sent each time, which makes the cursor handle predictable. If no
    // tool-added back arrives, Make returns -1 instead of indexing an empty list.
    DispatchRecord(Record(name, type, "1000"));
    auto added = Backs(BACK_TOOL_ADDED);
    received.clear();
    EXPECT_EQ(added.size(), 1u);
    if (added.empty()) return -1;
    const int32_t id = added[0].I32("tool id");
    SelectTool(id);
    return id;
  }
  // Presses go straight to the scene table's press hook, which acts on whichever tool is current.
  void Press(int x, int y) { SceneTable().press(x, y); }
  SetOfPoints& Points() {
    // Each call builds stations 1, 2 and 3 and repoints `stations` at them; the new set of points
    // is the last entry in the data-object list.
    stations = &MakeStations({1, 2, 3});
    auto record = CreationRecord("Stations", cls->GetId(), stations->GetId());
    MakeDiscreteSetOfPoints(record.data());
    return *dynamic_cast<SetOfPoints*>(DataObjectList().back());
  }
  Stations* stations = nullptr;
};

TEST_F(ToolsTest, OnlyKnownTypesMakeToolsAndFieldsAreReadWithTheirWidths) {
  // Each of these types should make no tool. Of the types that do, 0, 1, 2, 4, 5 and 6 are made
  // below, and the location tool made here makes the seventh.
  for (int32_t type : {-1, 3, 7}) DispatchRecord(Record("Nothing", type, "1000"));
  // The type is the link's little-endian int32: 4 written most significant
  // byte first is another number, and no tool.
  MessageRecord swapped = Record("Nothing", 0, "1000");
  const int typeAt = MsgField<int32_t>(MSG_TOOL_CREATE, "tool type").Offset();
  // Writing into the highest byte of a zero type gives kLocationTool times 2^24 when the field is
  // read as little-endian. That is not a known type, so no tool should appear.
  swapped.Payload()[typeAt + 3] = static_cast<uint8_t>(kLocationTool);
  DispatchRecord(swapped);
  EXPECT_TRUE(ToolList().empty());
  EXPECT_TRUE(Backs(BACK_TOOL_ADDED).empty());
  // A 128-character name with the unwritten byte 128 set, a 256-character
  // cursor text without a terminator: neither is read past its width.
  const std::string name(128, 'n');
  const std::string cursor(256, 'c');
  MessageRecord r = Record(name, kLocationTool, cursor);
  // This is the name field's last byte. The 128 characters do not write it, so an 'X' there would
  // show up only if the name were read past its width.
  const int nameEnd = MsgField<std::string>(MSG_TOOL_CREATE, "name").Width() - 1;
  const MsgField<const uint8_t*> data(MSG_TOOL_CREATE, "tool data");
  r.Payload()[nameEnd] = 'X';
  // The 'Y' sits on the byte just past the tool-data width. A cursor read that ran over the
  // unterminated 256 characters would end with it.
  r.Payload()[data.Offset() + data.Width()] = 'Y';
  DispatchRecord(r);
  EXPECT_EQ(Sc().cursorLoaded, cursor);
  auto added = Backs(BACK_TOOL_ADDED);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].Text("name"), name);
  ASSERT_EQ(ToolList().size(), 1u);
  EXPECT_EQ(added[0].I32("tool id"), ToolList()[0]->GetId());
  EXPECT_EQ(TextOf(ToolList()[0]->GetName()), name);
  received.clear();
  for (int32_t type : {0, 1, 2, 4, 5, 6}) Make(type);
  EXPECT_EQ(ToolList().size(), 7u);
}

TEST_F(ToolsTest, SelectDeleteAndPressWithoutATool) {
  Press(10, 10); // no current tool: nothing
  EXPECT_TRUE(Backs(BACK_LOCATION).empty());
  const int32_t id = Make(kColorBarTool);
  EXPECT_EQ(CurrentTool()->GetId(), id);
  // This is 0x1000 plus 4, the length of "1000".
  EXPECT_EQ(Sc().cursorSet, static_cast<QGLCursor_t>(0x1004));
  try {
    SelectTool(id + 1000);
    ADD_FAILURE() << "selected an unknown tool";
  } catch (AppError_c& e) {
    // An unknown id throws code 107 and leaves the current tool as it was, which the next check
    // confirms.
    EXPECT_EQ(e.GetCode(), 107);
  }
  EXPECT_EQ(CurrentTool()->GetId(), id);
  DeleteTool(id + 1000); // unknown: nothing
  EXPECT_EQ(ToolList().size(), 1u);
  DeleteTool(id);
  EXPECT_EQ(CurrentTool(), nullptr);
  Press(10, 10);
  EXPECT_TRUE(Backs(BACK_LOCATION).empty());
}

// The three tool records reach the tools through their rows in the dispatch
// table, each field read where the catalogue puts it.
TEST_F(ToolsTest, TheToolRecordsReachTheTools) {
  // The create record leaves the dispatcher nothing further to do.
  EXPECT_EQ(DispatchRecord(coretest::Msg(MSG_TOOL_CREATE)
                               .Set("name", "Where")
                               .Set("tool type", static_cast<int32_t>(kLocationTool))
                               .Set("tool data", "1000")
                               .record),
            kThenNothing);
  auto added = Backs(BACK_TOOL_ADDED);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].Text("name"), "Where");
  EXPECT_EQ(Sc().cursorLoaded, "1000");
  const int32_t id = added[0].I32("tool id");
  DispatchRecord(coretest::Msg(MSG_TOOL_SELECT).Set("tool id", id).record);
  ASSERT_NE(CurrentTool(), nullptr);
  EXPECT_EQ(CurrentTool()->GetId(), id);
  DispatchRecord(coretest::Msg(MSG_TOOL_DESTROY).Set("tool id", id).record);
  EXPECT_EQ(CurrentTool(), nullptr);
  EXPECT_TRUE(ToolList().empty());
}

TEST_F(ToolsTest, ColorBarToolMakesOnADragAndDeletesOnAClick) {
  SetOfPoints& p = Points();
  const int32_t id = Make(kColorBarTool);
  // A drag with nothing selected: code 6, no bar.
  Sc().bandX = 40;
  Sc().bandY = 20;
  try {
    Press(10, 300);
    ADD_FAILURE() << "no error";
  } catch (AppError_c& e) {
    EXPECT_EQ(e.GetCode(), 6);
  }
  EXPECT_TRUE(ColorBarList().empty());
  // Once the set of points is selected, the same drag makes a bar owned by that object.
  SelectionAdd(3, p.GetId());
  Press(10, 300);
  ASSERT_EQ(ColorBarList().size(), 1u);
  EXPECT_EQ(ColorBarList()[0]->GetOwner(), p.GetId());
  EXPECT_EQ(ColorBarList()[0]->GetDirection(), 2); // the top where the drag began
  // Making a bar sets view flag 3.
  EXPECT_EQ(Vuvu.viewFlags[3], 1);
  auto sent = Backs(BACK_LOCATION);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].I32("tool id"), id);
  received.clear();
  // 5 pixels or less is a click: outside the bar nothing, inside it goes.
  Sc().bandX = 505;
  Sc().bandY = 500;
  Press(500, 495);
  EXPECT_EQ(ColorBarList().size(), 1u);
  // This 5-pixel click at x 20 to 25, y 100 falls inside the bar's span from (10, 300) to (40,
  // 20), so the bar is deleted.
  Sc().bandX = 20;
  Sc().bandY = 100;
  Press(25, 100);
  EXPECT_TRUE(ColorBarList().empty());
  // The object's stale bar id is harmless: the next bar replaces nothing.
  p.MakeColorBar(10, 10, 40, 100);
  EXPECT_EQ(ColorBarList().size(), 1u);
}

// The selected object gone (removed, or its file unloaded), a colour-bar
// drag acts as with nothing selected: code 6, no bar, and no look-up of the
// gone object.
TEST_F(ToolsTest, ColorBarToolActsAsWithNothingSelectedWhenTheSelectedObjectIsGone) {
  Make(kColorBarTool);
  Sc().bandX = 40;
  Sc().bandY = 20;
  for (const char* road : {"removed", "unloaded"}) {
    SCOPED_TRACE(road);
    // A pass that unloads the file leaves `file` and `cls` null, so they are rebuilt before the
    // next pass makes its points.
    if (!file) file = std::make_unique<scenetest::FakeFile>(9);
    if (!cls) cls = file->AddNewClass("class");
    SetOfPoints& p = Points();
    // The selection is cleared first, so only this pass's object is selected when it goes.
    SelectionClear();
    SelectionAdd(3, p.GetId());
    if (std::string(road) == "removed") {
      DeleteObject(p.GetId());
    } else {
      // Dropping the fake file stands for unloading it; `cls` is nulled with it so no pointer into
      // the dropped file remains.
      file.reset();
      cls = nullptr;
    }
    try {
      Press(10, 300);
      ADD_FAILURE() << "no error";
    } catch (AppError_c& e) {
      EXPECT_EQ(e.GetCode(), 6) << static_cast<const char*>(e.GetMessage());
    }
    EXPECT_TRUE(ColorBarList().empty());
  }
}

TEST_F(ToolsTest, AnnotateToolOpensOrDragsTheNewestItemUnderThePress) {
  Make(kAnnotateTool);
  // A press on empty space sends kind 1 with id 0, the press position, size 5 and empty text.
  Press(300, 400); // empty space: open a new one
  auto sent = Backs(BACK_ANNOTATION);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].I32("kind"), 1);
  EXPECT_EQ(sent[0].I32("id"), 0);
  EXPECT_EQ(sent[0].I32("x"), 300);
  EXPECT_EQ(sent[0].I32("y"), 400);
  EXPECT_EQ(sent[0].I32("size"), 5);
  EXPECT_EQ(sent[0].Text("text"), "");
  received.clear();
  AnnoList::Add(100, 100, 5, "older");
  AnnoList::Find(0);
  const int32_t newer = AnnoList::Add(100, 100, 5, "newer");
  // The scripted drag offsets are still zero here, so the item does not move and is opened rather
  // than dragged.
  Press(105, 100); // on the items without moving: open the newer one
  sent = Backs(BACK_ANNOTATION);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].I32("kind"), 1);
  EXPECT_EQ(sent[0].I32("id"), newer);
  EXPECT_EQ(sent[0].Text("text"), "newer");
  received.clear();
  // With nonzero offsets the same press moves the newer item. It is reported as kind 2 at (130,
  // 80), and the list entry itself holds the new x.
  Sc().dragDx = 30;
  Sc().dragDy = -20;
  Clear();
  Press(105, 100);
  sent = Backs(BACK_ANNOTATION);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].I32("kind"), 2);
  EXPECT_EQ(sent[0].I32("id"), newer);
  EXPECT_EQ(sent[0].I32("x"), 130);
  EXPECT_EQ(sent[0].I32("y"), 80);
  AnnoList::Find(newer);
  EXPECT_EQ(AnnoList::Cursor()->GetX(), 130);
  bool redraw = false;
  // A redraw is taken to be a recorded GenEvent call with argument 9.
  for (const Call& c : Calls()) redraw |= c.op == "GenEvent" && c.arg == 9;
  EXPECT_TRUE(redraw);
}

TEST_F(ToolsTest, PickToolTakesTheNearestPointAndSurvivesAFullBuffer) {
  Points(); // stations at z = 0, 30, 60
  const int32_t id = Make(kPickTool);
  struct Case {
    const char* what;
    std::vector<std::vector<unsigned>> records;
    std::vector<int> hits;
    int point;
    std::vector<int> sizes;
  } cases[] = {
      {"nearest of two, a three-name record skipped",
       {{2, 0, 0, 0, 1, 3, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2}},
       {3},
       2,
       {kPickBufferWords}},
      {"equal depths keep the first", {{2, 0, 0, 0, 1, 2, 0, 0, 0, 1}}, {2}, 1, {kPickBufferWords}},
      {"an overflow picks again with a large buffer",
       {{}, {2, 0, 0, 0, 2, 2, 0, 0, 0, 1}},
       {-1, -1},
       2,
       {kPickBufferWords, kPickBufferWordsLarge}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sc().pickRecords = c.records;
    Sc().pickHits = c.hits;
    Sc().attempt = 0;
    Sc().bufferSizes.clear();
    // The debug flag is set only around the press and put back to 0, so it reaches no later press.
    Vuvu.debugFlags = 16;
    Press(5, 5);
    Vuvu.debugFlags = 0;
    EXPECT_EQ(Sc().bufferSizes, c.sizes);
    auto sent = Backs(BACK_LOCATION);
    received.clear();
    ASSERT_EQ(sent.size(), 1u);
    // The result is raw bytes, so integers are copied out with memcpy at the offsets in toolresult
    // rather than read through a cast pointer.
    const uint8_t* r = sent[0].record.Payload();
    int32_t tool, point, frame;
    std::memcpy(&tool, r + toolresult::kToolId, 4);
    std::memcpy(&point, r + toolresult::kPoint, 4);
    std::memcpy(&frame, r + toolresult::kFrame, 4);
    EXPECT_EQ(tool, id);
    EXPECT_EQ(point, c.point);
    EXPECT_EQ(frame, -1);
    EXPECT_STREQ(reinterpret_cast<const char*>(r + toolresult::kFile), "/data/fake.dedor");
    EXPECT_STREQ(reinterpret_cast<const char*>(r + toolresult::kScheme), "Stations");
  }
  // Nothing under the press: nothing sent.
  Sc().pickRecords = {{}};
  Sc().pickHits = {0};
  Sc().attempt = 0;
  Press(5, 5);
  EXPECT_TRUE(Backs(BACK_LOCATION).empty());
}

} // namespace

namespace {

// A flat screen: pixel (x, y) lies over the display point (x - 500, y - 500);
// a refine's cells are hit when they hold that point.
void ScreenPickQuads() {
  // For each cell, the bounding box of its vertices in x and y is taken. The cell is hit when the
  // press's display point lies inside, edges included; for example, pixel (700, 350) is the point
  // (200, -150). Hits are counted per cell, per set and in total.
  auto pick = [](int x, int y, int, int, int, unsigned[], int count, PickSet_c* sets, int* hits) {
    const float px = static_cast<float>(x - 500), py = static_cast<float>(y - 500);
    *hits = 0;
    for (int i = 0; i < count; ++i) {
      sets[i].hits = 0;
      for (int j = 0; j < sets[i].cellCount; ++j) {
        PickCell_c& c = sets[i].cells[j];
        float x0 = c.v[0][0], x1 = c.v[0][0], y0 = c.v[0][1], y1 = c.v[0][1];
        for (const auto& v : c.v) {
          x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]);
          y0 = std::min(y0, v[1]), y1 = std::max(y1, v[1]);
        }
        c.hits = px >= x0 && px <= x1 && py >= y0 && py <= y1;
        sets[i].hits += c.hits;
        *hits += c.hits;
      }
    }
    return *hits;
  };
  // Both pick hooks get the same lambda, so either path sees the same flat screen.
  qglTable.PickQuads = pick;
  qglTable.PickQuadsAlt = pick;
}

// The view starts translated to (10, 20, -900). Every translation the tools set is appended to
// `set`, so a test can check both the values and the number of calls.
struct View {
  float tx = 10, ty = 20, tz = -900;
  std::vector<std::array<float, 3>> set;
};
View& V() {
  static View v;
  return v;
}

class BoxToolsTest : public ToolsTest {
protected:
  void SetUp() override {
    ToolsTest::SetUp();
    ScreenPickQuads();
    V() = View();
    qglTable.GetViewTranslation = [](float* x, float* y, float* z) { *x = V().tx, *y = V().ty, *z = V().tz; };
    qglTable.SetViewTranslation = [](float x, float y, float z) { V().set.push_back({x, y, z}); };
    cs = std::make_unique<CartesianCoordinateSystem>(1000, 0, 2000, 0, 100, 0);
  }
  void TearDown() override {
    cs.reset();
    ToolsTest::TearDown();
  }
  std::unique_ptr<CoordinateSystem> cs;
};

TEST_F(BoxToolsTest, LocationToolReportsTheDataPointUnderThePress) {
  const int32_t id = Make(kLocationTool);
  struct Case {
    int x, y;
  } cases[] = {{500, 500}, {700, 350}, {100, 900}, {2500, 2600}}; // the last beyond the box, inside 5x
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x * 10000 + c.y);
    Press(c.x, c.y);
    auto sent = Backs(BACK_LOCATION);
    received.clear();
    ASSERT_EQ(sent.size(), 1u);
    float x, y, z;
    // The expected data point comes from the display point (x - 500, y - 500) at depth 0, matching
    // ScreenPickQuads.
    cs->FromNormalizedF(static_cast<float>(c.x - 500), static_cast<float>(c.y - 500), 0.0f, x, y, z);
    // Refined to cells of 0.05 display units or less.
    float dx, dy, dz;
    // The tolerance on each axis is the data distance spanned by 0.1 display units, twice the
    // largest refined cell.
    cs->FromNormalizedF(0.1f, 0.1f, 0.0f, dx, dy, dz);
    float ox, oy, oz;
    cs->FromNormalizedF(0.0f, 0.0f, 0.0f, ox, oy, oz);
    const uint8_t* r = sent[0].record.Payload();
    EXPECT_EQ(I32At(r + toolresult::kToolId), id);
    EXPECT_NEAR(F32At(r + toolresult::kX), x, std::fabs(dx - ox));
    EXPECT_NEAR(F32At(r + toolresult::kY), y, std::fabs(dy - oy));
    EXPECT_EQ(I32At(r + toolresult::kZero), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + toolresult::kXText)), TextOf(cs->GetXAxisText()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + toolresult::kYText)), TextOf(cs->GetYAxisText()));
    EXPECT_EQ(r[toolresult::kTextEnd], 0);
  }
  // Pixel x 4000 is display x 3500, beyond even the enlarged plane, so nothing is sent.
  Press(4000, 500); // off the enlarged plane: nothing
  EXPECT_TRUE(Backs(BACK_LOCATION).empty());
}

TEST_F(BoxToolsTest, LocationToolReportsDegreesOnASphere) {
  cs.reset();
  // Making the spherical system makes it the current kind, as the assertion checks.
  cs = std::make_unique<SphericalCoordinateSystem>(40.0, 41.0, -105.0, -104.0, 0.0, 1000.0);
  ASSERT_EQ(CurrentCoordinateSystemKind(), CoordinateSystem::kSpherical);
  Make(kLocationTool);
  // Pixel (600, 450) is display (100, -50), the point converted below.
  Press(600, 450);
  auto sent = Backs(BACK_LOCATION);
  ASSERT_EQ(sent.size(), 1u);
  float x, y, z;
  cs->FromNormalizedF(100.0f, -50.0f, 0.0f, x, y, z);
  // The result is expected in degrees, so the converted values are scaled from radians and
  // compared with a 1e-3 relative tolerance plus 1e-3 absolute.
  const double toDegrees = 360.0 / (2.0 * 3.14159265358979);
  const uint8_t* r = sent[0].record.Payload();
  EXPECT_NEAR(F32At(r + toolresult::kX), x * toDegrees, 1e-3 * std::fabs(x * toDegrees) + 1e-3);
  EXPECT_NEAR(F32At(r + toolresult::kY), y * toDegrees, 1e-3 * std::fabs(y * toDegrees) + 1e-3);
}

TEST_F(BoxToolsTest, CenterToolClampsTheNewCentreAndSendsTheView) {
  Make(kCenterTool);
  struct Case {
    int x, y;
    float nx, ny;
  } cases[] = {{600, 450, 110, -30}, {2500, 2500, 700, 800}, {-1500, -1500, -700, -700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    V().set.clear();
    Press(c.x, c.y);
    ASSERT_EQ(V().set.size(), 1u);
    EXPECT_NEAR(V().set[0][0], c.nx, 0.1f);
    EXPECT_NEAR(V().set[0][1], c.ny, 0.1f);
    EXPECT_EQ(V().set[0][2], -900.0f);
    // Each press sends one view back and one location back.
    EXPECT_EQ(Backs(BACK_VIEW).size(), 1u);
    EXPECT_EQ(Backs(BACK_LOCATION).size(), 1u);
    received.clear();
  }
}

} // namespace

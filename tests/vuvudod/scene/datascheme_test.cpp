/*
 * Tests of the scene's data schemes against fake files, grids and discretes, with the QGL drawing
 * table replaced by recorders that append one string per call to qglCalls. Each SchemeTest starts
 * from a fresh FakeFile holding one class, and each grid or discrete made in a test is attached to
 * that class. The tests check four things: lookups by id and by name, the codes and texts of the
 * errors for failed lookups, the strips an outline draws, and the frame chosen for the current
 * time. They also check the byte layout of the record a discrete's point set produces and the
 * bounds a class takes from its grids.
 */
#include "tests/vuvudod/scene/scenetest.h"

#include "imaging/palette.h"
#include "tests/vuvudod/core/coretest.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/scene/raffile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace scenetest;

namespace {

// A QGL table that notes the outline calls.
std::vector<std::string> qglCalls;
// Arguments are cast to int before formatting, so the expected strings only match whole-number
// vertices such as the fake grid's points (i, 2j, 3k).
void RecSetColor(int index) { qglCalls.push_back("SetColor(" + std::to_string(index) + ")"); }
void RecBegin(float x, float y, float z) {
  qglCalls.push_back("Begin(" + std::to_string(int(x)) + "," + std::to_string(int(y)) + "," +
                     std::to_string(int(z)) + ")");
}
void RecVertex(float x, float y, float z) {
  qglCalls.push_back("V(" + std::to_string(int(x)) + "," + std::to_string(int(y)) + "," +
                     std::to_string(int(z)) + ")");
}
void RecEnd() { qglCalls.push_back("End"); }

class SchemeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The table starts from the warning table, so only the four outline entries record and any
    // other QGL call keeps its warning behaviour.
    QGLTable_c table = QGLWarningTable();
    table.SetColor = RecSetColor;
    table.BeginLineStrip = RecBegin;
    table.Vertex = RecVertex;
    table.End = RecEnd;
    QGLInstallTable(table);
    // Cleared after the install so each test's record holds only its own calls.
    qglCalls.clear();
    file = std::make_unique<FakeFile>(8);
    cls = file->AddNewClass("class");
  }
  void TearDown() override {
    // The file goes before the QGL reset, so anything it draws or releases while being destroyed
    // still reaches the recording table.
    file.reset();
    QGLResetForTest();
  }
  coretest::Riri3zEnd riri3z;
  std::unique_ptr<FakeFile> file;
  DataClass* cls = nullptr;
};

} // namespace

TEST_F(SchemeTest, LookupsByIdAndName) {
  auto* grid = new FakeGrid("grid", file.get(), cls, 2, 2, 2);
  auto* points = new FakeDiscrete("points", file.get(), cls);
  cls->discretes.push_back(points);
  cls->schemes.push_back(points);
  grid->AddTestScalar("T");
  grid->AddTestVector("wind");
  struct Case {
    std::function<void()> lookup;
    int code;
    std::string text;
  };
  const int32_t pid = points->GetId();
  // Each kind of lookup has its own code, 22 to 29; an id of the wrong kind fails like an unknown
  // one, and name lookups are case-sensitive ("t" and "Wind" miss "T" and "wind").
  const Case cases[] = {
      {[&] { FindDataGrid(pid); }, 24, "Unable to find DataGrid with Id of " + std::to_string(pid)},
      {[&] { FindDataGrid(-1); }, 24, "Unable to find DataGrid with Id of -1"},
      {[&] { FindDataScheme(-1); }, 25, "Unable to find DataScheme with Id of -1"},
      {[&] { FindDataDiscrete(grid->GetId()); }, 23,
       "Unable to find DataDiscrete with Id of " + std::to_string(grid->GetId())},
      {[&] { FindDataParticle(-1); }, 26, "Unable to find DataParticle with Id of -1"},
      {[&] { grid->FindScalar("t"); }, 28, "Unable to find the Scalar t"},
      {[&] { grid->FindVector("Wind"); }, 29, "Unable to find the Vector Wind"},
      // A name never chosen (an operator whose variable was not selected)
      // prints as nothing.
      {[&] { grid->FindScalar(twString()); }, 28, "Unable to find the Scalar "},
      {[&] { grid->FindVector(twString()); }, 29, "Unable to find the Vector "},
      {[&] { FindDataClass(-1); }, 22, "Unable to find Dataclass with Id of -1"},
  };
  // A lookup that returns instead of throwing AppMsgError_c reaches FAIL; any other exception type
  // escapes the test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      c.lookup();
      FAIL() << "found";
    } catch (const AppMsgError_c& e) {
      EXPECT_EQ(e.GetCode(), c.code);
      EXPECT_EQ(Str(e.GetMessage()), c.text);
    }
  }
  // The same objects answer the correct id or name: the discrete's id is a valid scheme id, and
  // "T" is scalar 0.
  EXPECT_EQ(&FindDataScheme(pid), points);
  EXPECT_EQ(grid->FindScalar("T"), 0);
  twString x, y, z;
  grid->GetVectorComponents("wind", x, y, z);
  EXPECT_EQ(Str(y), "v");
  float max, min;
  grid->GetScalarGlobalMaxMinByName("T", max, min);
  EXPECT_EQ(max, 10.0f);
}

// Names that were never set go into the texts as nothing, not as "(null)".
TEST(SceneErrorNames, NullNamesPrintEmpty) {
  const twString none;
  struct Case {
    twError error;
    const char* text;
  } cases[] = {
      {OperatorFailure_c("op", 1, 75, none, none), "Unable to do '' for object ''"},
      {RAFError_c(1, 37, nullptr, nullptr), "Unable to find necessary data class  for grid "},
      {RAFAlert_c(1, 27, nullptr, "gone"), "Unable to open the datafile , gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Str(c.error.GetMessage()), c.text);
  }
}

// For a 2 x 3 x 4 grid the outline is 12 strips: 4 along i of 2 vertices, 4 along j of 3 and 4
// along k of 4, which gives 8 + 12 + 16 = 36 vertices.
TEST_F(SchemeTest, OutlineDrawsTwelveEdgesThroughEveryPoint) {
  auto* grid = new FakeGrid("grid", file.get(), cls, 2, 3, 4);
  grid->DrawOutline(0);
  EXPECT_EQ(grid->locks, 0);
  ASSERT_FALSE(qglCalls.empty());
  EXPECT_EQ(qglCalls[0], "SetColor(" + std::to_string(ColorIndexTable()[0]) + ")");
  int strips = 0, vertices = 0;
  for (const auto& c : qglCalls) {
    // rfind with position 0 only matches at the start, so this counts strings that begin with
    // "Begin".
    strips += c.rfind("Begin", 0) == 0;
    vertices += c.rfind("V(", 0) == 0;
  }
  EXPECT_EQ(strips, 12);
  EXPECT_EQ(vertices, 4 * 2 + 4 * 3 + 4 * 4);
  // The first edge runs along i at (j, k) = (0, 0); the last along k at
  // (i, j) = (0, NY - 1): points (i, 2j, 3k).
  EXPECT_EQ(qglCalls[1], "Begin(0,0,0)");
  EXPECT_EQ(qglCalls[2], "V(0,0,0)");
  EXPECT_EQ(qglCalls[3], "V(1,0,0)");
  const size_t lastBegin = std::string::npos;
  (void)lastBegin;
  // The last strip is Begin, four vertices and End, so it begins six entries from the end and its
  // last vertex, at k = 3, is z = 3 * 3 = 9.
  EXPECT_EQ(qglCalls[qglCalls.size() - 6], "Begin(0,4,0)");
  EXPECT_EQ(qglCalls[qglCalls.size() - 2], "V(0,4,9)");

  qglCalls.clear();
  // A 1 x 1 x 5 grid still draws all 12 strips, even though most of them have a single vertex.
  auto* line = new FakeGrid("line", file.get(), cls, 1, 1, 5);
  line->DrawOutline(0);
  int lineStrips = 0;
  for (const auto& c : qglCalls) lineStrips += c.rfind("Begin", 0) == 0;
  EXPECT_EQ(lineStrips, 12);
}

TEST_F(SchemeTest, OutlineNowPicksTheFrameOfTheCurrentTime) {
  // A grid without frames draws nothing and reports a mean spacing of 0.
  auto* noFrames = new FakeGrid("none", file.get(), cls, 2, 2, 2);
  noFrames->DrawOutlineNow();
  EXPECT_TRUE(noFrames->drawnFrames.empty());
  EXPECT_EQ(noFrames->CurrentMeanSpacing(), 0.0f);
  auto* timed = new FakeGrid("timed", file.get(), cls, 2, 2, 2, {1000.0, 2000.0, 3000.0});
  // The second grid's times, 500 and 4000, let FrameGoTo reach times before and after the first
  // grid's 1000 to 3000.
  auto* other = new FakeGrid("other", file.get(), cls, 2, 2, 2, {500.0, 4000.0});
  timed->UseFrames();
  other->UseFrames();
  struct Case {
    double time;
    int32_t frame;
  };
  // 500 lies before the first frame and picks frame 0; 2000 matches frame 1; 4000 lies past the
  // end and stays on the last frame, 2.
  const Case cases[] = {{500, 0}, {2000, 1}, {4000, 2}};
  for (const Case& c : cases) {
    FrameGoTo(DataTime_c(c.time));
    timed->drawnFrames.clear();
    timed->DrawOutlineNow();
    ASSERT_EQ(timed->drawnFrames.size(), 1u);
    EXPECT_EQ(timed->drawnFrames[0], c.frame) << c.time;
    EXPECT_EQ(timed->CurrentMeanSpacing(), 1.0f + static_cast<float>(c.frame));
  }
  timed->ReleaseFrames();
  other->ReleaseFrames();
}

TEST_F(SchemeTest, DiscreteSchemesMakeTheirPointSets) {
  RecordingMakers makers;
  // A 300-character name is longer than the record's name field.
  const std::string longName(300, 's');
  auto* points = new FakeDiscrete(longName.c_str(), file.get(), cls);
  cls->discretes.push_back(points);
  cls->schemes.push_back(points);
  points->MakeSetOfPoints(*cls);
  ASSERT_EQ(makers.records.size(), 1u);
  const std::vector<uint8_t>& r = makers.records[0];
  // The record opens with a 256-byte name field: the name is cut to 255 characters, and strnlen
  // never reads past the field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()),
                        strnlen(reinterpret_cast<const char*>(r.data()), 256)),
            std::string(255, 's'));
  int32_t words[3];
  // Three int32 words follow the name at bytes 256 to 267: the value 3, the class id and the
  // scheme id.
  std::memcpy(words, r.data() + 256, sizeof words);
  EXPECT_EQ(words[0], 3);
  EXPECT_EQ(words[1], cls->GetId());
  EXPECT_EQ(words[2], points->GetId());
  // The remaining bytes, 268 to 315, must all be zero.
  for (int n = 268; n < 316; ++n) EXPECT_EQ(r[n], 0);
}

TEST_F(SchemeTest, ClassBoundsCoverItsGrids) {
  float b[6];
  // With no grids, each axis starts at its max = -FLT_MAX and min = FLT_MAX, so the first grid
  // overwrites both.
  cls->GetGridBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
  EXPECT_EQ(b[0], -3.4028235e38f);
  EXPECT_EQ(b[1], 3.4028235e38f);
  new FakeGrid("a", file.get(), cls, 2, 2, 2);
  // This grid is offset by -5.0f, which sets the minimum to -5 while grid "a" sets the maximum to
  // 1.
  new FakeGrid("b", file.get(), cls, 3, 1, 1, {}, -5.0f);
  cls->GetGridBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
  EXPECT_EQ(b[0], 1.0f);
  EXPECT_EQ(b[1], -5.0f);
  EXPECT_EQ(b[2], 2.0f);
  EXPECT_EQ(b[5], -5.0f);
}

// The contours operator of a slice: its options per variable and reply
// record, its cache key, the colours, stipple and offsets of its drawing,
// bad options, and an interrupted tracing.
#include "vuvudod/fields/contourop.h"

#include "imaging/palette.h"
#include "tests/tempdir.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "tests/vuvudod/fields/fieldtestutil.h"
#include "tests/vuvudod/fields/sliceopfixture.h"
#include "tests/vuvudod/fields/slicetestgrid.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "twClib/twsigfig.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/draw/stext.h"
#include "vuvudod/fields/slice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace slicetest;

namespace {

struct Line {
  int color;
  bool dashed;
  std::vector<Point3f> points;
};
std::vector<Line> lines;
int currentColor = -1;
bool stippleOn = false;
bool turnedAway = false;

// The boxes behind the label glyphs, corners as drawn: (left, bottom),
// (right, bottom), (right, top), (left, top) of the text.
std::vector<std::vector<Point3f>> boxes;
void RecordPolygon(int count, const float p[][3]) {
  std::vector<Point3f> box;
  for (int n = 0; n < count; ++n) box.emplace_back(p[n][0], p[n][1], p[n][2]);
  boxes.push_back(box);
}
void RecordColor(int index) { currentColor = index; }
void RecordStipple(int on) { stippleOn = on != 0; }
void RecordPolyline(const float p[][3], int count) {
  Line l{currentColor, stippleOn, {}};
  for (int n = 0; n < count; ++n) l.points.emplace_back(p[n][0], p[n][1], p[n][2]);
  lines.push_back(l);
}
// The view: identity, or turned by pi about y (z reversed).
void Transform(float p[3], int) {
  if (turnedAway) p[0] = -p[0], p[2] = -p[2];
}

std::vector<uint32_t> Words(float high, float low, float interval) {
  std::vector<uint32_t> w(kOptionWords, 0);
  std::memcpy(&w[0], &high, 4);
  std::memcpy(&w[1], &low, 4);
  std::memcpy(&w[2], &interval, 4);
  return w;
}

using fieldtest::F32At;

// Font 0 for the labels, the same in every test: each glyph one upright
// stroke eight units high, advances 5 before and after.
void LoadLabelFont() {
  std::string bytes;
  for (int i = 0; i < kSTGlyphCount; ++i) {
    const char glyph[] = {0, 3, 5, 5, 0, 0, 0, 8};
    bytes.append(glyph, sizeof glyph);
  }
  TempDir dir("contourop-");
  ASSERT_FALSE(dir.Path().empty());
  ASSERT_EQ(STFontLoad(dir.Write("label.fnt", bytes).c_str(), 0), 1);
}

int pollsLeft = 0;
int ProbeAfterPolls() { return --pollsLeft < 0; }

class ContourOpTest : public SliceOpFixture {
protected:
  void SetUp() override {
    recqgl::Install();
    qglTable.Polyline = &RecordPolyline;
    qglTable.Polygon = &RecordPolygon;
    boxes.clear();
    LoadLabelFont();
    qglTable.SetColor = &RecordColor;
    qglTable.EnableLineStipple = &RecordStipple;
    qglTable.TransformPoint = &Transform;
    lines.clear();
    currentColor = -1;
    stippleOn = turnedAway = false;
    Vuvu.displayMode = 2;
    GlobalSigFig().SetNumFigures(4);
    SliceOpFixture::SetUp();
  }
  void TearDown() override {
    SliceOpFixture::TearDown();
    Vuvu.displayMode = 2;
    if (ColorIndexSwapped()) ColorIndexSwapColors();
  }
  // A 6 x 5 x 3 grid of f = x - 1.5 (x = i) and the index slice at its
  // middle z plane (z = 3), with its contours operator on "f".
  PlotContours& Make(int nx = 6) {
    grid = new TestGrid("grid", file.get(), cls, nx, 5, 3);
    scalar = grid->AddField(
        "f", [](const Point3f& p) { return p.x - 1.5f; }, 3.5f, -1.5f);
    slice = new IndexSlice(IndexDefinition(2), cls->GetId());
    PlotContours* op = new PlotContours(slice);
    op->SetVariableName("f");
    return *op;
  }
  void Plot(PlotContours& op) {
    lines.clear();
    op.Plot(grid->GetId(), twString("f"));
  }
  Slice* slice = nullptr;
  int scalar = -1;
};

TEST_F(ContourOpTest, AutomaticOptionsAreStoredComputedAndRepliesAreLaidDown) {
  PlotContours& op = Make();
  float maxv = 0, minv = 0;
  slice->GetScalarRange(twString("f"), &maxv, &minv);
  ContourOptions expected;
  ComputeContourLevels(maxv, minv, expected, 20);

  // Without stored options the reply carries the automatic levels, and
  // nothing is stored.
  uint8_t record[kOptionReplySize];
  std::memset(record, 0xAB, sizeof record);
  op.GetOptions(record);
  EXPECT_EQ(F32At(record), maxv);
  EXPECT_EQ(F32At(record + 4), minv);
  EXPECT_EQ(F32At(record + 8), expected.high);
  EXPECT_EQ(F32At(record + 12), expected.low);
  EXPECT_EQ(F32At(record + 16), expected.interval);
  for (int b = 20; b < kOptionReplySize; ++b) ASSERT_EQ(record[b], 0xAB) << b;
  ContourOptions stored;
  EXPECT_FALSE(op.FindOptions("f", &stored));

  // Three FLT_MAX store the computed levels.
  op.SetOptions(Words(FLT_MAX, FLT_MAX, FLT_MAX).data());
  ASSERT_TRUE(op.FindOptions("f", &stored));
  EXPECT_EQ(stored.high, expected.high);
  EXPECT_EQ(stored.low, expected.low);
  EXPECT_EQ(stored.interval, expected.interval);

  // Options are kept per variable; without a variable nothing is stored or
  // written.
  op.SetVariableName("");
  op.SetOptions(Words(1, 0, 1).data());
  std::memset(record, 0xAB, sizeof record);
  op.GetOptions(record);
  for (uint8_t b : record) ASSERT_EQ(b, 0xAB);
  op.SetVariableName("f");
  op.SetOptions(Words(3, -1, 1).data());
  op.GetOptions(record);
  EXPECT_EQ(F32At(record + 8), 3.0f);
  EXPECT_EQ(F32At(record + 12), -1.0f);
  EXPECT_EQ(F32At(record + 16), 1.0f);
}

// Levels -1, 0, 1, 2 of f = x - 1.5 lie at x = 0.5 .. 3.5 on the z = 3
// plane; every line is drawn once, one unit along its normal towards the
// viewer, in the colour and dash its level and the slice's field ask for.
TEST_F(ContourOpTest, ColoursDashesAndOffsetsFollowTheFieldAndTheFacing) {
  PlotContours& op = Make();
  op.SetOptions(Words(2, -1, 1).data());
  struct Case {
    const char* name;
    int shown, distorted;
    bool swapped, away;
    int positive, negative;
    bool dashed;
    float z;
  };
  const Case cases[] = {
      {"no field", 0, 0, false, false, 8, 9, false, 4.0f},
      {"undistorted field", 1, 0, false, false, 6, 7, true, 4.0f},
      {"distorted field", 1, 1, false, false, 8, 9, false, 4.0f},
      {"swapped colours", 0, 0, true, false, 6, 7, true, 4.0f},
      {"turned away", 0, 0, false, true, 8, 9, false, 2.0f},
  };
  Vuvu.displayMode = 1; // running: lines only, no labels
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    slice->FieldShown = c.shown;
    slice->FieldDistorted = c.distorted;
    if (c.swapped != (ColorIndexSwapped() != 0)) ColorIndexSwapColors();
    turnedAway = c.away;
    Plot(op);
    ASSERT_EQ(lines.size(), 4u);
    for (const Line& l : lines) {
      ASSERT_GE(l.points.size(), 2u);
      const float level = l.points[0].x - 1.5f;
      for (const Point3f& p : l.points) {
        EXPECT_NEAR(p.x - 1.5f, level, 1e-5f);
        EXPECT_NEAR(p.z, c.z, 1e-5f);
      }
      EXPECT_EQ(l.color, level < 0 ? c.negative : c.positive) << level;
      EXPECT_EQ(l.dashed, c.dashed && level < 0) << level;
    }
    EXPECT_FALSE(stippleOn);
  }
  EXPECT_EQ(op.ComputeCount(), 1); // the drawing state is not part of the key
  EXPECT_EQ(grid->locks, 0);
}

// The cache is reused while its key holds and traced again for every change
// of one of its fields, or after a purge.
TEST_F(ContourOpTest, CacheKeyFields) {
  PlotContours& op = Make();
  op.SetOptions(Words(2, -1, 1).data());
  Plot(op);
  Plot(op);
  EXPECT_EQ(op.ComputeCount(), 1);
  struct Step {
    const char* name;
    std::function<void()> change;
    int computes;
  };
  const Step steps[] = {
      {"z stretch", [] { Vuvu.zStretch = 2.0f; }, 2},
      {"same z stretch", [] {}, 2},
      {"significant figures", [] { GlobalSigFig().SetNumFigures(3); }, 3},
      {"animation runs: no labels", [] { Vuvu.displayMode = 1; }, 4},
      {"still running", [] { Vuvu.displayMode = 0; }, 4},
      {"stopped: labels once", [] { Vuvu.displayMode = 2; }, 5},
      {"levels", [&] { op.SetOptions(Words(2, -1, 0.5f).data()); }, 6},
      {"update time", [&] { grid->updateTimes[scalar] = 5.0; }, 7},
      {"purge",
       [] {
         for (int32_t id = 1; id < 64; ++id) DataSpaceDeleteActive(id);
       },
       8},
      {"nothing", [] {}, 8},
      {"running again", [] { Vuvu.displayMode = 1; }, 9},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    Plot(op);
    EXPECT_EQ(op.ComputeCount(), s.computes);
    EXPECT_FALSE(lines.empty());
  }
  // Lines carry the z stretch: the plane z = 3 stretched by 2, plus 1.
  ASSERT_EQ(lines.size(), 7u); // levels -1 to 2 by 0.5
  for (const Line& l : lines) EXPECT_NEAR(l.points.at(0).z, 7.0f, 1e-5f);
  EXPECT_EQ(grid->locks, 0);
}

// Bad options draw nothing or a bounded set, and never crash.
TEST_F(ContourOpTest, BadOptions) {
  PlotContours& op = Make();
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    float high, low, interval;
    size_t lines;
  };
  const Case cases[] = {
      {"NaN", nan, -1, 1, 0},
      {"high below low", -1, 2, 1, 4},
      {"negative interval", 2, -1, -1, 4},
      {"zero interval", 2, -1, 0, 0},
      {"zero range", 1, 1, 1, 0},
      {"tiny interval: the lowest 1000 levels", 100, -1, 1e-6f, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    op.SetOptions(Words(c.high, c.low, c.interval).data());
    Vuvu.displayMode = 1;
    twstubs::ClearMessages();
    Plot(op);
    EXPECT_EQ(lines.size(), c.lines);
    EXPECT_EQ(grid->locks, 0);
  }
}

// Labels are drawn while the animation is stopped (the start state), not
// while it runs; each is drawn as stroke text before the lines.
TEST_F(ContourOpTest, LabelsOnlyWhileStopped) {
  PlotContours& op = Make(40);
  op.SetOptions(Words(30, 0, 10).data());
  Plot(op);
  const size_t stopped = lines.size();
  Vuvu.displayMode = 1;
  Plot(op);
  const size_t running = lines.size();
  EXPECT_EQ(running, 4u);
  EXPECT_GT(stopped, running);
  EXPECT_EQ(op.ComputeCount(), 2);
}

// Labels read the right way round from the viewer: on a slice that faces
// away (the view turned by pi about y) they are drawn flipped, so that seen
// through the view their text runs left to right with its top up (text x
// cross text y points at the viewer), and their boxes lie on the viewer's
// side of the slice, as when it faces the viewer.
TEST_F(ContourOpTest, LabelsFlipOnASliceFacingAway) {
  PlotContours& op = Make(40);
  op.SetOptions(Words(30, 0, 10).data());
  for (bool away : {false, true}) {
    SCOPED_TRACE(away ? "facing away" : "facing");
    turnedAway = away;
    boxes.clear();
    Plot(op);
    ASSERT_FALSE(boxes.empty());
    // The view: (x, y, z) -> (-x, y, -z) when turned away.
    auto view = [away](const Point3f& p) { return away ? Point3f(-p.x, p.y, -p.z) : p; };
    const float slice = view(Point3f(0, 0, 3)).z;
    for (const std::vector<Point3f>& box : boxes) {
      ASSERT_EQ(box.size(), 4u);
      const Point3f a = view(box[0]), b = view(box[1]), d = view(box[3]);
      const float rx = b.x - a.x, ry = b.y - a.y, ux = d.x - a.x, uy = d.y - a.y;
      EXPECT_GT(rx * uy - ry * ux, 0.0f); // the text's normal points at the viewer
      for (const Point3f& corner : box) EXPECT_GT(view(corner).z, slice);
    }
  }
}

// An interrupt between two levels unwinds with nothing locked and nothing
// committed; the next pass traces again.
TEST_F(ContourOpTest, InterruptedTracingIsRedoneNextPass) {
  PlotContours& op = Make(40);
  op.SetOptions(Words(30, 0, 1).data());
  pollsLeft = 5;
  SigSetPipeProbe(&ProbeAfterPolls);
  SigHold_c::ResetHolds();
  SigHold_c::EnableHolds();
  EXPECT_THROW(Plot(op), SigInterrupt_c);
  EXPECT_EQ(grid->locks, 0);
  EXPECT_TRUE(lines.empty());
  SigHold_c::DisableHolds();
  SigSetPipeProbe(nullptr);
  Vuvu.displayMode = 1;
  Plot(op);
  EXPECT_EQ(op.ComputeCount(), 2);
  EXPECT_EQ(lines.size(), 31u);
  Plot(op);
  EXPECT_EQ(op.ComputeCount(), 2);
}

// Work arrays the memory manager refuses to the tracing (a hard limit of
// half the bytes in use refuses each allocation it checks, and one of at
// least the check step is checked at once): said once, nothing drawn, the
// operator stays on, nothing stays locked. With the limit lifted, new levels
// are drawn.
TEST_F(ContourOpTest, RefusedWorkArraysDrawNothingAndKeepTheOperatorOn) {
  // A plane whose values are well above the check step under that limit.
  const double points = std::max(4096.0, static_cast<double>(MemBytesInUse()) / 20.0);
  const int side = static_cast<int>(std::ceil(std::sqrt(points)));
  grid = new TestGrid("grid", file.get(), cls, side, side, 2);
  scalar = grid->AddField(
      "f", [side](const Point3f& p) { return p.x / side; }, 1.0f, 0.0f);
  slice = new IndexSlice(IndexDefinition(2), cls->GetId());
  PlotContours& op = *new PlotContours(slice);
  op.SetVariableName("f");
  Vuvu.displayMode = 1; // no labels: lines only
  op.SetOptions(Words(0.75f, 0.25f, 0.25f).data());
  op.TurnOn();
  slice->PlotOperators();
  ASSERT_EQ(lines.size(), 3u);

  op.SetOptions(Words(0.8f, 0.2f, 0.2f).data());
  lines.clear();
  twstubs::ClearMessages();
  {
    struct LimitScope {
      LimitScope() {
        DataSpaceCommitAll(); // a new render pass; the slice's arrays stay cached
        MemSetLimit(MemBytesInUse() / 2);
      }
      ~LimitScope() { MemResetLimits(); }
    } limit;
    ASSERT_GE(static_cast<int64_t>(sizeof(float)) * side * side, MemCheckStep());
    slice->PlotOperators();
  }
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(op.IsOn());
  ASSERT_EQ(twstubs::Messages().size(), 1u);
  EXPECT_NE(twstubs::Messages()[0].text.find("DoContours: Unable to allocate work space"), std::string::npos);
  EXPECT_EQ(grid->locks, 0);

  op.SetOptions(Words(0.9f, 0.1f, 0.2f).data());
  slice->PlotOperators();
  EXPECT_EQ(lines.size(), 5u);
}

// The stored levels go back in the reply with the bits they came with: a
// signalling NaN keeps its payload, a negative zero its sign.
TEST_F(ContourOpTest, StoredLevelsComeBackBitForBit) {
  PlotContours& op = Make();
  const uint32_t sent[3] = {0x7FA00001u, 0x80000000u, 0x00000001u};
  std::vector<uint32_t> words(kOptionWords, 0);
  std::copy(sent, sent + 3, words.begin());
  op.SetOptions(words.data());
  uint8_t record[kOptionReplySize];
  std::memset(record, 0xAB, sizeof record);
  op.GetOptions(record);
  for (int k = 0; k < 3; ++k) {
    const uint8_t* p = record + 8 + 4 * k;
    const uint32_t back = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    EXPECT_EQ(back, sent[k]) << k;
  }
}

} // namespace

// The streamlines operator of a slice: lines of a uniform flow, their
// colours and offset, the cache key, the reply record of a slice across x,
// an unknown axis, a missing component (code 96) and an interrupted trace.
#include "vuvudod/fields/streamlineop.h"

#include "imaging/palette.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "tests/vuvudod/fields/fieldtestutil.h"
#include "tests/vuvudod/fields/sliceopfixture.h"
#include "tests/vuvudod/fields/slicetestgrid.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/fields/slice.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace slicetest;

namespace {

struct Strip {
  int color;
  std::vector<Point3f> points;
};
std::vector<Strip> strips;
int currentColor = -1;
bool turnedAway = false;
void RecordColor(int index) { currentColor = index; }
void RecordPolyline(const float p[][3], int count) {
  Strip s{currentColor, {}};
  for (int n = 0; n < count; ++n) s.points.emplace_back(p[n][0], p[n][1], p[n][2]);
  strips.push_back(s);
}
void Transform(float p[3], int) {
  if (turnedAway) p[0] = -p[0], p[2] = -p[2];
}

std::vector<uint32_t> Words(float mx, float my, float mz, int32_t quality) {
  std::vector<uint32_t> w(kOptionWords, 0);
  std::memcpy(&w[0], &mx, 4);
  std::memcpy(&w[1], &my, 4);
  std::memcpy(&w[2], &mz, 4);
  w[3] = static_cast<uint32_t>(quality);
  return w;
}

using fieldtest::F32At;
using fieldtest::I32At;

int pollsLeft = 0;
int ProbeAfterPolls() { return --pollsLeft < 0; }

// A slice whose axis a test can set to a value no slice kind uses.
class OddSlice : public IndexSlice {
public:
  using IndexSlice::IndexSlice;
  void SetAxis(int32_t axis) { plane_.axis = axis; }
};

class StreamLineOpTest : public SliceOpFixture {
protected:
  void SetUp() override {
    recqgl::Install();
    qglTable.Polyline = &RecordPolyline;
    qglTable.SetColor = &RecordColor;
    qglTable.TransformPoint = &Transform;
    strips.clear();
    currentColor = -1;
    turnedAway = false;
    SliceOpFixture::SetUp();
  }
  void TearDown() override {
    SliceOpFixture::TearDown();
    if (ColorIndexSwapped()) ColorIndexSwapColors();
  }
  // An n x n x 3 grid (points (i, 2j, 3k)) with a uniform flow along x
  // (u = 1, v = 0, w = 0.5), vectors "wind" and "broken" (no v), and the
  // index slice across axis at its middle plane.
  StreamLines& Make(int axis = 2, int n = 30) {
    grid = new TestGrid("grid", file.get(), cls, n, n, n == 30 ? 3 : n);
    u = grid->AddField(
        "u", [](const Point3f&) { return 1.0f; }, 1.0f, 1.0f);
    grid->AddField(
        "v", [](const Point3f&) { return 0.0f; }, 0.0f, 0.0f);
    grid->AddField(
        "w", [](const Point3f&) { return 0.5f; }, 0.5f, 0.5f);
    grid->AddVectorOf("wind", "u", "v", "w");
    grid->AddVectorOf("broken", "u", "", "w");
    slice = new OddSlice(IndexDefinition(axis), cls->GetId());
    StreamLines* op = new StreamLines(slice);
    op->SetVariableName("wind");
    return *op;
  }
  void Plot(StreamLines& op, const char* vector = "wind") {
    strips.clear();
    op.Plot(grid->GetId(), twString(vector));
  }
  std::vector<const Strip*> Lines() const {
    std::vector<const Strip*> out;
    for (const Strip& s : strips)
      if (s.points.size() > 3) out.push_back(&s);
    return out;
  }
  OddSlice* slice = nullptr;
  int u = -1;
};

// A uniform flow along x gives straight lines of constant y, 1.5 units in
// front of the slice (z = 3), in colour 11, or 10 over an opaque field or
// with the colours swapped.
TEST_F(StreamLineOpTest, UniformFlowColoursAndOffset) {
  StreamLines& op = Make();
  struct Case {
    const char* name;
    int shown, distorted;
    bool swapped, away;
    int color;
    float z;
  };
  const Case cases[] = {
      {"plain", 0, 0, false, false, 11, 4.5f},      {"opaque field", 1, 0, false, false, 10, 4.5f},
      {"relief", 1, 1, false, false, 11, 4.5f},     {"swapped", 0, 0, true, false, 10, 4.5f},
      {"turned away", 0, 0, false, true, 11, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    slice->FieldShown = c.shown;
    slice->FieldDistorted = c.distorted;
    if (c.swapped != (ColorIndexSwapped() != 0)) ColorIndexSwapColors();
    turnedAway = c.away;
    Plot(op);
    const std::vector<const Strip*> lines = Lines();
    ASSERT_GE(lines.size(), 3u);
    for (const Strip& s : strips) {
      EXPECT_EQ(s.color, c.color);
      for (const Point3f& p : s.points) EXPECT_NEAR(p.z, c.z, 1e-5f);
    }
    for (const Strip* s : lines)
      for (const Point3f& p : s->points) EXPECT_NEAR(p.y, s->points[0].y, 1e-4f);
  }
  EXPECT_EQ(op.ComputeCount(), 1);
  EXPECT_EQ(grid->locks, 0);
}

TEST_F(StreamLineOpTest, CacheKeyFields) {
  StreamLines& op = Make();
  Plot(op);
  struct Step {
    const char* name;
    std::function<void()> change;
    int computes;
  };
  const Step steps[] = {
      {"nothing", [] {}, 1},
      {"view turned", [] { turnedAway = true; }, 1},
      {"x multiplier", [&] { op.SetOptions(Words(2.0f, FLT_MAX, FLT_MAX, INT_MAX).data()); }, 2},
      {"z multiplier: not in the plane", [&] { op.SetOptions(Words(2.0f, FLT_MAX, 7.0f, INT_MAX).data()); },
       2},
      {"quality", [&] { op.SetOptions(Words(2.0f, FLT_MAX, 7.0f, 1).data()); }, 3},
      {"z stretch", [] { Vuvu.zStretch = 2.0f; }, 4},
      {"update time", [&] { grid->updateTimes[u] = 4.0; }, 5},
      {"purge",
       [] {
         for (int32_t id = 1; id < 64; ++id) DataSpaceDeleteActive(id);
       },
       6},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    Plot(op);
    EXPECT_EQ(op.ComputeCount(), s.computes);
    EXPECT_FALSE(Lines().empty());
  }
  EXPECT_EQ(grid->locks, 0);
}

// A slice across x follows y and z: x is not applicable in the reply.
TEST_F(StreamLineOpTest, ReplyOfASliceAcrossX) {
  StreamLines& op = Make(0, 8);
  uint8_t record[kOptionReplySize];
  std::memset(record, 0xAB, sizeof record);
  op.GetOptions(record);
  float mx = 0, mn = 0;
  EXPECT_EQ(I32At(record), 0);
  EXPECT_EQ(F32At(record + 4), 0.0f);
  EXPECT_EQ(F32At(record + 8), FLT_MAX);
  const char* names[3] = {"u", "v", "w"};
  for (int c = 1; c < 3; ++c) {
    slice->GetScalarRange(twString(names[c]), &mx, &mn);
    EXPECT_EQ(I32At(record + 12 * c), 1);
    EXPECT_EQ(F32At(record + 12 * c + 4), mx);
    EXPECT_EQ(F32At(record + 12 * c + 8), mn);
  }
  EXPECT_EQ(F32At(record + 36), FLT_MAX);
  EXPECT_EQ(F32At(record + 40), 1.0f);
  EXPECT_EQ(F32At(record + 44), 1.0f);
  EXPECT_EQ(I32At(record + 48), 0);
  EXPECT_EQ(record[52], 0xAB);
  // The stored options come back completed.
  op.SetOptions(Words(5.0f, 3.0f, FLT_MAX, 1).data());
  op.GetOptions(record);
  EXPECT_EQ(F32At(record + 36), FLT_MAX);
  EXPECT_EQ(F32At(record + 40), 3.0f);
  EXPECT_EQ(F32At(record + 44), 1.0f);
  EXPECT_EQ(I32At(record + 48), 1);
  // The lines follow v and w: w = 0.5 along z, v = 0 along y.
  Plot(op);
  EXPECT_FALSE(Lines().empty());
  EXPECT_EQ(grid->locks, 0);
}

// An oblique slice (here the identity placement: the plane z = 0, rows
// along -y, columns along -x) follows the flow projected into its plane:
// a flow along x gives lines of constant y, drawn 1.5 units towards the
// viewer (+z), and every component counts as in the plane.
TEST_F(StreamLineOpTest, ObliqueSliceFollowsTheProjectedFlow) {
  grid = new TestGrid("grid", file.get(), cls, 3, 3, 3, 2,
                      [](int i, int j, int k) { return Point3f(i - 1.0f, j - 1.0f, k - 1.0f); });
  u = grid->AddField(
      "u", [](const Point3f&) { return 1.0f; }, 1.0f, 1.0f);
  grid->AddField(
      "v", [](const Point3f&) { return 0.0f; }, 0.0f, 0.0f);
  grid->AddField(
      "w", [](const Point3f&) { return 0.0f; }, 0.0f, 0.0f);
  grid->AddVectorOf("wind", "u", "v", "w");
  SliceDefinition d;
  d.name = "O";
  d.classId = cls->GetId();
  d.gridId = grid->GetId();
  d.action = kSliceSetPosition;
  d.plane.kind = kObliqueSliceKind;
  d.plane.axis = 3;
  ObliquePlacement m;
  for (int k = 0; k < 16; ++k) m.rotation[k] = k % 5 == 0 ? 1.0f : 0.0f;
  for (int k = 0; k < 3; ++k) m.stretch[k] = 1.0f;
  m.linesU = m.linesV = 30;
  ObliqueSlice* oblique = new ObliqueSlice(d, cls->GetId(), m);
  StreamLines& op = *new StreamLines(oblique);
  op.SetVariableName("wind");
  Plot(op);
  const std::vector<const Strip*> lines = Lines();
  ASSERT_FALSE(lines.empty());
  for (const Strip* s : lines)
    for (const Point3f& p : s->points) {
      EXPECT_NEAR(p.y, s->points[0].y, 1e-4f);
      EXPECT_NEAR(p.z, 1.5f, 1e-5f);
    }
  uint8_t record[kOptionReplySize];
  op.GetOptions(record);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(I32At(record + 12 * c), 1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(F32At(record + 36 + 4 * c), 1.0f);
  EXPECT_EQ(grid->locks, 0);
  Plot(op);
  EXPECT_EQ(op.ComputeCount(), 1);
}

// An axis no slice kind has draws nothing with a message; a missing
// in-plane component is code 96 with nothing locked.
TEST_F(StreamLineOpTest, UnknownAxisAndMissingComponent) {
  StreamLines& op = Make();
  EXPECT_EQ(SliceCode([&] { Plot(op, "broken"); }), 96);
  EXPECT_EQ(grid->locks, 0);
  EXPECT_TRUE(strips.empty());
  slice->SetAxis(7);
  twstubs::ClearMessages();
  EXPECT_EQ(SliceCode([&] { Plot(op); }), 0);
  EXPECT_TRUE(strips.empty());
  EXPECT_FALSE(twstubs::Messages().empty());
  EXPECT_EQ(op.ComputeCount(), 0);
}

// Bytes held by the work arrays of a work space (0 when it is gone).
std::size_t WorkBytes(int32_t id) {
  auto* space = static_cast<StreamWorkSpace*>(DataSpaceLockHeldObject(0, id));
  const std::size_t bytes = space ? space->arrays.Bytes() : 0;
  DataSpaceUnlock(id);
  return bytes;
}

std::vector<float> Drawn() {
  std::vector<float> out;
  for (const Strip& s : strips)
    for (const Point3f& p : s.points) out.insert(out.end(), {p.x, p.y, p.z});
  return out;
}

// The tracer's work arrays stay in their data space from one tracing to
// the next; a purge takes them with the cache, and the next pass makes them
// anew and draws the same lines; the slice's end deletes them.
TEST_F(StreamLineOpTest, WorkArraysStayBetweenTracingsAndGoWithAPurgeOrTheSlice) {
  StreamLines& op = Make(2, 40);
  op.SetOptions(Words(FLT_MAX, FLT_MAX, FLT_MAX, kStreamBetter).data());
  Plot(op);
  const std::vector<float> first = Drawn();
  ASSERT_FALSE(Lines().empty());
  const int32_t work = op.WorkSpaceId();
  ASSERT_NE(work, 0);
  EXPECT_TRUE(DataSpaceIsActive(work));
  const std::size_t held = WorkBytes(work);
  EXPECT_GT(held, 0u);

  op.SetOptions(Words(FLT_MAX, FLT_MAX, FLT_MAX, kStreamFaster).data());
  Plot(op);
  EXPECT_EQ(op.ComputeCount(), 2);
  EXPECT_EQ(op.WorkSpaceId(), work);
  EXPECT_EQ(WorkBytes(work), held);

  op.SetOptions(Words(FLT_MAX, FLT_MAX, FLT_MAX, kStreamBetter).data());
  DataSpaceCommitAll();
  const int64_t before = MemBytesInUse();
  while (MemPurge(3)) {}
  EXPECT_FALSE(DataSpaceIsActive(work));
  EXPECT_LE(MemBytesInUse(), before - static_cast<int64_t>(held));
  Plot(op);
  EXPECT_EQ(op.ComputeCount(), 3);
  EXPECT_EQ(Drawn(), first);
  const int32_t remade = op.WorkSpaceId();
  EXPECT_TRUE(DataSpaceIsActive(remade));
  EXPECT_EQ(WorkBytes(remade), held);

  const int64_t drawn = MemBytesInUse();
  DeleteObject(slice->GetId());
  EXPECT_FALSE(DataSpaceIsActive(remade));
  EXPECT_LE(MemBytesInUse(), drawn - static_cast<int64_t>(held));
}

// An interrupt during the trace unwinds with nothing locked and nothing
// committed; the next pass traces again.
TEST_F(StreamLineOpTest, InterruptedTraceIsRedoneNextPass) {
  StreamLines& op = Make();
  pollsLeft = 0;
  SigSetPipeProbe(&ProbeAfterPolls);
  SigHold_c::ResetHolds();
  SigHold_c::EnableHolds();
  EXPECT_THROW(Plot(op), SigInterrupt_c);
  EXPECT_EQ(grid->locks, 0);
  EXPECT_TRUE(strips.empty());
  SigHold_c::DisableHolds();
  SigSetPipeProbe(nullptr);
  Plot(op);
  EXPECT_FALSE(Lines().empty());
  Plot(op);
  EXPECT_EQ(op.ComputeCount(), 2);
}

} // namespace

// The coloured fields operator of a slice: switching the slice's flags, the
// option and reply records, the cache key (options, range, scale block,
// scale list, update time, purge), batches, bad options and an interrupted
// build.
#include "vuvudod/fields/colorfieldop.h"

#include "imaging/palette.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "tests/vuvudod/fields/fieldtestutil.h"
#include "tests/vuvudod/fields/sliceopfixture.h"
#include "tests/vuvudod/fields/slicetestgrid.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/colorblock.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/symbols/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace slicetest;

namespace {

std::vector<int> batches;
std::vector<QGLTriangle_c> drawn;
std::vector<int> patterns;
void RecordTriangles(const QGLTriangle_c* t, int count) {
  batches.push_back(count);
  drawn.insert(drawn.end(), t, t + count);
}
void RecordPattern(int n) { patterns.push_back(n); }

std::vector<uint32_t> Words(float distortion, int32_t on, int32_t reserved, int32_t transparency) {
  std::vector<uint32_t> w(kOptionWords, 0);
  std::memcpy(&w[0], &distortion, 4);
  w[1] = static_cast<uint32_t>(on);
  w[2] = static_cast<uint32_t>(reserved);
  w[3] = static_cast<uint32_t>(transparency);
  return w;
}

using fieldtest::F32At;
using fieldtest::I32At;

int pollsLeft = 0;
int ProbeAfterPolls() { return --pollsLeft < 0; }

class ColorFieldOpTest : public SliceOpFixture {
protected:
  void SetUp() override {
    recqgl::Install();
    qglTable.ColoredTriangles = &RecordTriangles;
    qglTable.FillPattern = &RecordPattern;
    batches.clear();
    drawn.clear();
    patterns.clear();
    ColormapManager::DestroyForTest();
    ResetScalesForTest();
    SliceOpFixture::SetUp();
    EnsureScaleColorBlock();
  }
  void TearDown() override {
    SliceOpFixture::TearDown();
    ResetScalesForTest();
    ColormapManager::DestroyForTest();
  }
  // An nx x ny x 3 grid of f = x + y (x = i, y = 2j), the index slice at its
  // middle z plane (z = 3), and its coloured fields operator on "f".
  ColoredFields& Make(int nx = 6, int ny = 5) {
    grid = new TestGrid("grid", file.get(), cls, nx, ny, 3);
    scalar = grid->AddField(
        "f", [](const Point3f& p) { return p.x + p.y; }, 20.0f, 0.0f);
    slice = new IndexSlice(IndexDefinition(2), cls->GetId());
    ColoredFields* op = new ColoredFields(slice);
    op->SetVariableName("f");
    return *op;
  }
  void Plot(ColoredFields& op) {
    batches.clear();
    drawn.clear();
    patterns.clear();
    op.Plot(grid->GetId(), twString("f"));
  }
  Slice* slice = nullptr;
  int scalar = -1;
};

TEST_F(ColorFieldOpTest, SwitchingSetsTheSliceFlagsAndTheColourBarAnswer) {
  ColoredFields& op = Make();
  EXPECT_EQ(slice->FieldShown, 0);
  EXPECT_EQ(op.UsesColorScale(), 0);
  op.TurnOn();
  EXPECT_EQ(slice->FieldShown, 1);
  EXPECT_EQ(op.UsesColorScale(), 1);
  op.SetOptions(Words(10.0f, 1, 0, 0).data());
  EXPECT_EQ(slice->FieldDistorted, 1);
  op.SetOptions(Words(10.0f, 0, 0, 0).data());
  EXPECT_EQ(slice->FieldDistorted, 0);
  op.TurnOff();
  EXPECT_EQ(slice->FieldShown, 0);
  EXPECT_EQ(op.UsesColorScale(), 0);
}

TEST_F(ColorFieldOpTest, ReplyRecordLayout) {
  ColoredFields& op = Make();
  op.SetOptions(Words(2.5f, 1, 77, 9).data());
  uint8_t record[kOptionReplySize];
  std::memset(record, 0xAB, sizeof record);
  op.GetOptions(record);
  float maxv = 0, minv = 0;
  slice->GetScalarRange(twString("f"), &maxv, &minv);
  EXPECT_EQ(F32At(record), maxv);
  EXPECT_EQ(F32At(record + 4), minv);
  EXPECT_STREQ(reinterpret_cast<const char*>(record + 8), "f");
  EXPECT_EQ(F32At(record + 72), 2.5f);
  EXPECT_EQ(I32At(record + 76), 1);
  EXPECT_EQ(I32At(record + 80), 77);
  EXPECT_EQ(I32At(record + 84), 9);
  for (int b = 88; b < kOptionReplySize; ++b) ASSERT_EQ(record[b], 0xAB) << b;
  // Without a variable only the option words are written.
  op.SetVariableName("");
  std::memset(record, 0xAB, sizeof record);
  op.GetOptions(record);
  for (int b = 0; b < 72; ++b) ASSERT_EQ(record[b], 0xAB) << b;
  EXPECT_EQ(I32At(record + 84), 9);
}

// A name longer than its field goes out cut to 63 characters and the NUL,
// before the option words.
TEST_F(ColorFieldOpTest, ALongVariableNameIsCutInsideItsField) {
  ColoredFields& op = Make();
  const std::string name(70, 'n');
  grid->AddField(
      name.c_str(), [](const Point3f& p) { return p.x; }, 5.0f, 0.0f);
  op.SetVariableName(name.c_str());
  op.SetOptions(Words(2.5f, 1, 77, 9).data());
  uint8_t record[kOptionReplySize];
  std::memset(record, 0xAB, sizeof record);
  op.GetOptions(record);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 8)), name.substr(0, 63));
  EXPECT_EQ(record[71], 0);
  EXPECT_EQ(F32At(record + 72), 2.5f);
  EXPECT_EQ(I32At(record + 84), 9);
}

// The triangles are the field's; a change of any key field builds again,
// anything else draws from the cache.
TEST_F(ColorFieldOpTest, CacheKeyFields) {
  ColoredFields& op = Make();
  Plot(op);
  ASSERT_EQ(drawn.size(), 5u * 4u * 2u);
  EXPECT_EQ(batches, std::vector<int>{40});
  for (const QGLTriangle_c& t : drawn)
    for (const QGLTriangleVertex_c& v : t.v) {
      EXPECT_EQ(v.z, 3.0f);
      EXPECT_GE(v.index, ScaleColorBottom());
      EXPECT_LE(v.index, ScaleColorTop());
    }
  Plot(op);
  EXPECT_EQ(op.BuildCount(), 1);
  struct Step {
    const char* name;
    std::function<void()> change;
    int builds;
  };
  const Step steps[] = {
      {"transparency", [&] { op.SetOptions(Words(10.0f, 0, 0, 5).data()); }, 2},
      {"same options", [&] { op.SetOptions(Words(10.0f, 0, 0, 5).data()); }, 2},
      {"reserved word", [&] { op.SetOptions(Words(10.0f, 0, 1, 5).data()); }, 3},
      {"scale block refilled", [] { ScaleColorBlockIfAny()->Fill(); }, 4},
      {"scale list edited", [] { ScaleListMake("f")->Insert(3.0f, 10); }, 5},
      {"update time", [&] { grid->updateTimes[scalar] = 9.0; }, 6},
      {"purge",
       [] {
         for (int32_t id = 1; id < 64; ++id) DataSpaceDeleteActive(id);
       },
       7},
      {"z stretch is no key", [] { Vuvu.zStretch = 3.0f; }, 7},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    Plot(op);
    EXPECT_EQ(op.BuildCount(), s.builds);
    EXPECT_EQ(drawn.size(), 40u);
    // The stipple of the transparency level, then solid again.
    EXPECT_EQ(patterns, (std::vector<int>{5, 0}));
  }
  EXPECT_EQ(grid->locks, 0);
}

// Relief: every vertex moves along +z by (value - min) x d / range - d / 2;
// a relief of no finite height is drawn flat.
TEST_F(ColorFieldOpTest, ReliefAndBadDistortion) {
  ColoredFields& op = Make();
  float maxv = 0, minv = 0;
  slice->GetScalarRange(twString("f"), &maxv, &minv);
  op.SetOptions(Words(4.0f, 1, 0, 0).data());
  Plot(op);
  ASSERT_EQ(drawn.size(), 40u);
  for (const QGLTriangle_c& t : drawn)
    for (const QGLTriangleVertex_c& v : t.v)
      EXPECT_NEAR(v.z, 3.0f + (v.x + v.y - minv) * 4.0f / (maxv - minv) - 2.0f, 1e-4f);
  for (float bad : {std::nanf(""), INFINITY}) {
    op.SetOptions(Words(bad, 1, 0, 0).data());
    Plot(op);
    ASSERT_EQ(drawn.size(), 40u);
    for (const QGLTriangle_c& t : drawn)
      for (const QGLTriangleVertex_c& v : t.v) EXPECT_EQ(v.z, 3.0f);
  }
}

// More than 1000 triangles go out in batches of 1000.
TEST_F(ColorFieldOpTest, BatchesOfAThousand) {
  ColoredFields& op = Make(40, 30);
  Plot(op);
  EXPECT_EQ(batches, (std::vector<int>{1000, 1000, 262}));
}

// An interrupt in the build unwinds with nothing locked and nothing cached;
// the next pass builds again.
TEST_F(ColorFieldOpTest, InterruptedBuildIsRedoneNextPass) {
  ColoredFields& op = Make(40, 30);
  pollsLeft = 3;
  SigSetPipeProbe(&ProbeAfterPolls);
  SigHold_c::ResetHolds();
  SigHold_c::EnableHolds();
  EXPECT_THROW(Plot(op), SigInterrupt_c);
  EXPECT_EQ(grid->locks, 0);
  EXPECT_TRUE(drawn.empty());
  SigHold_c::DisableHolds();
  SigSetPipeProbe(nullptr);
  Plot(op);
  EXPECT_EQ(op.BuildCount(), 2);
  EXPECT_EQ(drawn.size(), 2262u);
  Plot(op);
  EXPECT_EQ(op.BuildCount(), 2);
}

} // namespace

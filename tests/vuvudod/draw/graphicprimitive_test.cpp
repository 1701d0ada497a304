/*
 * Exercises the primitive drawing layer against a recording driver. Each test resets the
 * primitive, colour-index and message state, then builds outlines, lines or bitmap marks. It draws
 * them and inspects the recorded driver calls of one kind. The stores are global, so the resets in
 * SetUp are what keep one test from seeing another's primitives. A mark needs a registered
 * primitive id, and an id with no record throws an error carrying code 51.
 */
#include "vuvudod/draw/graphicprimitive.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/palette.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/draw/recorddriver.h"

namespace {

class PrimitiveTest : public ::testing::Test {
protected:
  // Installs the recording driver first, then clears the global primitive store, the colour index
  // state and any captured messages, so nothing carries over between tests.
  void SetUp() override {
    rec::Install();
    PrimitiveResetForTest();
    ColorIndexReset();
    twstubs::ClearMessages();
  }
};

// The outline is drawn as two polylines, one per point set, and secondCount 3 gives the second one
// 3 points. Z scaling is 0 on the recorded lines and back at 1 once DrawOutline returns.
TEST_F(PrimitiveTest, OutlineUsesItsTwoColoursWithZScalingOff) {
  GlobalOutline_c& o = GlobalOutline();
  o.firstCount = 2;
  o.first[1][0] = 1;
  o.secondCount = 3;
  DrawOutline();
  auto lines = rec::Only("Polyline");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].colour, 50);
  EXPECT_EQ(lines[1].colour, 122);
  EXPECT_EQ(lines[0].zScaling, 0);
  EXPECT_EQ(lines[1].points.size(), 3u);
  EXPECT_EQ(QGLGetZScaling(), 1);
}

// The same a-to-b pair added twice is kept once, but the reversed pair b-to-a counts as another
// line, giving 2. Removing a,a, which was never added, is ignored, while removing a,b leaves one
// line, drawn in foreground index 1.
TEST_F(PrimitiveTest, LinesAreKeptOnceAndUnknownOnesIgnored) {
  const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  AddPrimitiveLine(a, b);
  AddPrimitiveLine(a, b);
  AddPrimitiveLine(b, a);
  EXPECT_EQ(PrimitiveLines().size(), 2u);
  RemovePrimitiveLine(a, a);
  EXPECT_EQ(PrimitiveLines().size(), 2u);
  RemovePrimitiveLine(a, b);
  ASSERT_EQ(PrimitiveLines().size(), 1u);
  DrawPrimitives();
  auto drawn = rec::Only("Line");
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].colour, 1); // the foreground index
}

TEST_F(PrimitiveTest, MarksAreKeptOnceAndUnknownIdsRaise51) {
  std::uint8_t record[kPrimitiveRecordSize] = {0};
  std::memcpy(record, "Star", 4);
  // Static so the lambda, which has no capture, can still write to it.
  static std::string announced;
  PrimitiveSetAnnounce(
      [](const char* name, int id) { announced = std::string(name) + "#" + std::to_string(id); });
  RegisterPrimitive(record);
  // The hook is cleared right after registering, so later registrations do not call into this
  // lambda.
  PrimitiveSetAnnounce(nullptr);
  EXPECT_EQ(announced, "Star#7");
  const float p[3] = {0.1f, 0.2f, 0.3f};
  // The same point with the same id added twice leaves one mark, in the single bitmap set made for
  // id 7.
  AddPrimitiveMark(p, 7);
  AddPrimitiveMark(p, 7);
  ASSERT_EQ(BitmapSets().size(), 1u);
  EXPECT_EQ(BitmapSets()[0]->Marks().size(), 1u);
  DrawBitmapSets();
  auto marks = rec::Only("DrawBitmap");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].colour, 191);
  EXPECT_EQ(marks[0].a, 7);
  // Id 8 has no registered record, so it throws PrimitiveIdError_c with code 51 and a message
  // naming the id. FAIL() is reached only if nothing was thrown.
  try {
    AddPrimitiveMark(p, 8);
    FAIL();
  } catch (PrimitiveIdError_c& e) {
    EXPECT_EQ(e.GetCode(), 51);
    EXPECT_STREQ(static_cast<const char*>(e.GetMessage()), "Unable to find icon with an id of 8");
  }
  RemovePrimitiveMark(p, 7);
  EXPECT_TRUE(BitmapSets()[0]->Marks().empty());
}

TEST_F(PrimitiveTest, ToggleUsesTheDistanceTolerance) {
  BitmapSet* set = NewBitmapSet(3);
  // Tolerance at view z 0: (s1 - 0) * 100 / (s1 - s2) + 0.0001.
  float s1 = QGLScaleDistance(5000), s2 = QGLScaleDistance(-5000);
  float tolerance = s1 * 100.0f / (s1 - s2) + 0.0001f;
  const float p[3] = {10, 10, 10};
  set->TogglePosition(p);
  ASSERT_EQ(set->Marks().size(), 1u);
  // This point is off by 0.9 tolerance in both x and z, a straight-line distance of about 1.27
  // tolerance, and it still removes the mark. The match therefore cannot be a plain Euclidean
  // check against the tolerance.
  const float near[3] = {10 + tolerance * 0.9f, 10, 10 - tolerance * 0.9f};
  set->TogglePosition(near);
  EXPECT_TRUE(set->Marks().empty());
  set->TogglePosition(p);
  // Off by 1.1 tolerance in x alone, so this point is too far from the mark and toggling it adds a
  // second mark.
  const float far[3] = {10 + tolerance * 1.1f, 10, 10};
  set->TogglePosition(far);
  EXPECT_EQ(set->Marks().size(), 2u);
}

TEST_F(PrimitiveTest, SignificantFiguresStartAtFour) { EXPECT_EQ(GlobalSigFig().GetNumFigures(), 4); }

} // namespace

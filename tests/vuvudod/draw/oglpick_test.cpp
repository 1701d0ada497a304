// Picking, pick refinement and the interactive XOR loops.
#include "vuvudod/draw/oglpick.h"

#include <gtest/gtest.h>

#include "platform/gfxwindow.h"
#include "tests/vuvudod/draw/drawfixture.h"

namespace {

// Three corners of an axis-aligned square at height z, in the order Quad takes them: top-left,
// bottom-left, bottom-right.
Quad Square(float x0, float y0, float x1, float y1, float z) {
  return Quad{{x0, y1, z}, {x0, y0, z}, {x1, y0, z}};
}

using OglPickTest = DrawFixture;

// Each quad is split into a 10 by 10 grid of cells, numbered 0 to 99 row by row. A pick at pixel
// 32,32 hits both overlapping squares, and a set's hit count equals the sum of its cells' hits.
TEST_F(OglPickTest, PickQuadsCountsHitsPerSetAndCell) {
  QGLResetView();
  Quad quads[2] = {Square(-100, -100, 100, 100, 0), Square(-50, -50, 150, 150, 10)};
  std::vector<PickCell_c> storage;
  auto sets = PickSubdivide(quads, 2, &storage);
  unsigned buffer[1200];
  int hits = 0;
  QGLPickQuads(32, 32, 1, 1, 1200, buffer, 2, sets.data(), &hits);
  EXPECT_GE(hits, 2);
  EXPECT_GE(sets[0].hits, 1);
  EXPECT_GE(sets[1].hits, 1);
  int cells0 = 0;
  for (int j = 0; j < 100; ++j) cells0 += sets[0].cells[j].hits;
  EXPECT_EQ(cells0, sets[0].hits);
  // The centre lies in cells around row 5, column 5 of the first quad.
  EXPECT_GT(sets[0].cells[55].hits + sets[0].cells[44].hits + sets[0].cells[45].hits + sets[0].cells[54].hits,
            0);
}

TEST_F(OglPickTest, RefineConvergesOnTheRegionUnderThePointer) {
  QGLResetView();
  Quad quads[2] = {Square(-100, -100, 100, 100, 0), Square(-170, -100, -130, 100, 0)};
  int count = -1;
  Quad* out = nullptr;
  // Refinement narrows to one quad under pixel 32,32 that is under 10 units wide and reaches to
  // within 6 of x 0. The caller owns it and frees it with FreeAndClear, which also nulls the
  // pointer.
  PickRefine(32, 32, 0.05f, 2, quads, &count, &out);
  ASSERT_EQ(count, 1);
  ASSERT_NE(out, nullptr);
  float lo = std::min({out->p0[0], out->p1[0], out->p2[0]});
  float hi = std::max({out->p0[0], out->p1[0], out->p2[0]});
  EXPECT_LT(hi - lo, 10.0f);
  EXPECT_LE(lo, 6.0f);
  EXPECT_GE(hi, -6.0f);
  FreeAndClear(&out);
  EXPECT_EQ(out, nullptr);

  // Nothing is hit at pixel 2,2, so the count is 0 and no quad is handed back.
  PickRefine(2, 2, 0.05f, 2, quads, &count, &out);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(out, nullptr);
}

TEST(PickRegionTest, CornersFollowTheFirstAndLastHitCell) {
  Quad unit{{0, 10, 0}, {0, 0, 0}, {10, 0, 0}};
  std::vector<PickCell_c> storage;
  auto sets = PickSubdivide(&unit, 1, &storage);
  // Cells at rows 5 to 6 and columns 3 to 4 are marked hit. The region's corners then follow the
  // first hit cell (row 5, column 3) and the last (row 6, column 4).
  for (int r : {5, 6}) {
    for (int c : {3, 4}) sets[0].cells[10 * r + c].hits = 1;
  }
  Quad q;
  ASSERT_TRUE(PickRegionQuad(sets[0], &q));
  const float want[3][2] = {{3, 5}, {4, 7}, {5, 7}};
  const float* got[3] = {q.p0, q.p1, q.p2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(got[i][0], want[i][0], 1e-5);
    EXPECT_NEAR(got[i][1], want[i][1], 1e-5);
  }
  EXPECT_NEAR(QuadMeanSize(&unit, 1), 20.0f / 3.0f, 1e-5);
  // With those four cells cleared no cell is hit, so there is no region and PickRegionQuad returns
  // false.
  sets[0].cells[53].hits = sets[0].cells[54].hits = sets[0].cells[63].hits = sets[0].cells[64].hits = 0;
  EXPECT_FALSE(PickRegionQuad(sets[0], &q));
}

TEST_F(OglPickTest, RubberBandEndsOnItsEventAndLeavesThePicture) {
  QGLClear();
  Rect(33, 0, 0, 30, 30);
  QGLDrawBuffer(0);
  Rect(33, 0, 0, 30, 30);
  QGLDrawBuffer(1);
  auto before = Indices(true);
  platform::HeadlessSetPointer(10, 10);
  // Queued: a position, an expose (dropped), the end.
  platform::HeadlessInjectEvent(1, 6, 20, 20);
  platform::HeadlessInjectEvent(1, 9, 0, 0);
  platform::HeadlessInjectEvent(1, 1, 30, 25);
  int x = 0, y = 0;
  // The loop returns the end event's 30,25 and drains the queue. It erases its XOR band, so the
  // shown picture matches the one before.
  QGLRubberBand(1, 10, 10, &x, &y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 25);
  EXPECT_EQ(QGLEventPending(), 0);
  EXPECT_EQ(Indices(true), before);

  // With only an end event queued, the loop ends at once with that event's coordinates and still
  // leaves the picture as it was.
  platform::HeadlessInjectEvent(1, 1, 40, 41);
  QGLRubberBand(1, 10, 10, &x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 41);
  EXPECT_EQ(Indices(true), before);
}

TEST_F(OglPickTest, RubberBandFollowsThePointerBetweenEvents) {
  // A right-button press is one position only: afterwards the loop polls the
  // pointer again, which moves twice before the button comes up.
  static int polls = 0;
  polls = 0;
  platform::HeadlessInjectEvent(1, 6, 12, 12);
  // The hook answers 15,18 on the first two polls and 25,18 after that. On the fifth poll it
  // queues the end event, so the loop must poll at least five times before it can finish.
  platform::HeadlessSetPointerHook([](int* x, int* y) {
    ++polls;
    *x = polls < 3 ? 15 : 25;
    *y = 18;
    if (polls == 5) platform::HeadlessInjectEvent(1, 1, 25, 18);
  });
  int x = 0, y = 0;
  QGLRubberBand(1, 10, 10, &x, &y);
  platform::HeadlessSetPointerHook(nullptr);
  EXPECT_EQ(x, 25);
  EXPECT_EQ(y, 18);
  EXPECT_GE(polls, 5);
}

TEST_F(OglPickTest, DragMovesTheFirstCornerByThePointerDelta) {
  QGLClear();
  auto before = Indices(true);
  platform::HeadlessSetPointer(10, 10);
  platform::HeadlessInjectEvent(1, 6, 15, 12);
  platform::HeadlessInjectEvent(1, 10, 0, 0);
  platform::HeadlessInjectEvent(1, 1, 99, 99);
  int x1 = 5, y1 = 5;
  // The first corner moves by the pointer's change from 10,10 to 15,12, so 5,5 becomes 10,7. The
  // type 10 event does not end the drag, and the end event's own 99,99 is not used.
  QGLDragRectangle(1, 10, 10, &x1, &y1, 40, 40);
  EXPECT_EQ(x1, 10);
  EXPECT_EQ(y1, 7);
  EXPECT_EQ(Indices(true), before);
}

} // namespace

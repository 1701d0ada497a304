// The table itself: warning operations, unset slots, an installed driver.
#include "vuvudod/draw/qgl.h"
#include "vuvudod/draw/qglscopes.h"

#include <gtest/gtest.h>

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/draw/recorddriver.h"
#include "vuvudod/draw/ogldriver.h"

namespace {

// Each test starts with both layers reset and the message log empty. TearDown resets the table
// again so that an installed driver does not leak into the next test.
class QGLTest : public ::testing::Test {
protected:
  void SetUp() override {
    QGLResetForTest();
    OGLResetForTest();
    twstubs::ClearMessages();
  }
  void TearDown() override { QGLResetForTest(); }
};

// Both calls warn before initialisation, giving two messages; only the first text is checked.
TEST_F(QGLTest, SlotsBeforeInitialisationWarnAndDoNothing) {
  QGLSetColor(5);
  EXPECT_EQ(QGLEventPending(), -1);
  auto m = twstubs::Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, "vuvuDOD: Warning: QGL call made before QGLInitGraphics\n");
}

// After initialisation, slots with no implementation warn once per call; QGLCreateBitmap then
// returns -1.
TEST_F(QGLTest, UnsetSlotsWarnAfterInitialisation) {
  ASSERT_EQ(QGLInitGraphics(), 1);
  twstubs::ClearMessages();
  unsigned char bits[128] = {0};
  EXPECT_EQ(QGLCreateBitmap(bits, 1, 2, 3, 4), -1);
  QGLDrawBitmap(1, 0, 0, 0);
  QGLReserved15();
  auto m = twstubs::Messages();
  ASSERT_EQ(m.size(), 3u);
  for (const auto& c : m) EXPECT_EQ(c.text, "vuvuDOD: Warning: Undefined QGL call\n");
  EXPECT_EQ(QGLIsInitialised(), 1);
  EXPECT_EQ(QGLOpenGLFlag(), 1);
}

// A slot counts as unset when its entry equals the warning table's entry. The static_assert makes
// sure that the table holds only slot pointers, so indexing it as an array of pointers reaches
// each slot.
TEST_F(QGLTest, SeventeenSlotsStayUnset) {
  ASSERT_EQ(QGLInitGraphics(), 1);
  const QGLTable_c warn = QGLWarningTable();
  const void* const* a = reinterpret_cast<const void* const*>(&qglTable);
  const void* const* b = reinterpret_cast<const void* const*>(&warn);
  std::vector<int> unset;
  for (int i = 0; i < kQGLSlotCount; ++i) {
    if (a[i] == b[i]) unset.push_back(i);
  }
  const std::vector<int> expected = {15, 16, 20, 29, 30, 43, 46, 47, 53, 54, 55, 64, 66, 79, 85, 90, 93};
  EXPECT_EQ(unset, expected);
  static_assert(sizeof(QGLTable_c) == kQGLSlotCount * sizeof(void*), "one entry per slot");
}

// With no window, the queries return zero without a warning, and QGLNextEvent returns -1 without
// writing to out.
TEST_F(QGLTest, WithoutAWindowQueriesGiveZero) {
  ASSERT_EQ(QGLInitGraphics(), 1);
  EXPECT_EQ(QGLEventPending(), 0);
  EXPECT_EQ(QGLColorDepth(), 0);
  EXPECT_EQ(QGLVisualClass(), 0);
  int x = 7, y = 7;
  QGLQueryPointer(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(QGLGetWindowHandle(), 0u);
  int out[3] = {9, 9, 9};
  EXPECT_EQ(QGLNextEvent(out), -1);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(QGLUseDisplayLists(), 0);
  EXPECT_EQ(QGLIsActive(0), 0);
  EXPECT_EQ(QGLGetZScaling(), 1);
  EXPECT_TRUE(twstubs::Messages().empty());
}

TEST_F(QGLTest, ARecordingDriverCanBeInstalled) {
  rec::Install();
  QGLSetColor(12);
  const float p[2][3] = {{0, 0, 0}, {1, 2, 3}};
  QGLPolyline(p, 2);
  ASSERT_EQ(rec::Calls().size(), 1u);
  EXPECT_EQ(rec::Calls()[0].colour, 12);
  EXPECT_EQ(rec::Calls()[0].points[1][2], 3.0f);
}

// The scope switches z scaling off on entry and back on when it closes.
TEST_F(QGLTest, StateSaveTurnsZScalingOffForItsScope) {
  rec::Install();
  {
    QGLStateSave_c save;
    EXPECT_EQ(QGLGetZScaling(), 0);
  }
  EXPECT_EQ(QGLGetZScaling(), 1);
}

} // namespace

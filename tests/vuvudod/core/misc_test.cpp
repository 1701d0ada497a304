/*
 * Checks that GrowArray reaches the sizes listed in a table of before, index and after sizes, and
 * that its init callback is asked to prepare only the newly added range. Also checks that, with an
 * empty timeline, CurrentDataClock gives the epoch in whichever zone is chosen.
 */
#include "vuvudod/core/misc.h"

#include "vuvudod/core/memmanager.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int, int>> prepared;
// Init callback for GrowArray: records each [from, to) range it is asked to prepare and fills it
// with -i, so a later read shows which slots it reached.
void NoteInit(void* block, int from, int to) {
  prepared.push_back({from, to});
  int* values = static_cast<int*>(block);
  for (int i = from; i < to; ++i) values[i] = -i;
}

TEST(MiscTest, GrowArrayGrowsShrinksAndAlwaysHoldsTheIndex) {
  struct Case {
    int allocatedBefore, index, allocatedAfter;
  } cases[] = {{0, 0, 10}, {10, 10, 20}, {20, 3, 4}, {20, 15, 20}, {10, 35, 40}, {0, 25, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    int allocated = 0;
    void* block = nullptr;
    if (c.allocatedBefore > 0)
      block = GrowArray(nullptr, sizeof(int), c.allocatedBefore, allocated, 0, nullptr);
    ASSERT_EQ(allocated, c.allocatedBefore);
    block = GrowArray(block, sizeof(int), 10, allocated, c.index, &NoteInit);
    EXPECT_EQ(allocated, c.allocatedAfter);
    static_cast<int*>(block)[c.index] = 7; // within the block (the sanitizer build checks)
    MemFree(block);
  }
  prepared.clear();
  int allocated = 0;
  void* block = GrowArray(nullptr, sizeof(int), 10, allocated, 0, &NoteInit);
  block = GrowArray(block, sizeof(int), 10, allocated, 10, &NoteInit);
  // Growing from 10 to 20 must prepare only slots 10 to 19, so slot 19 holds -19.
  EXPECT_EQ(prepared, (std::vector<std::pair<int, int>>{{0, 10}, {10, 20}}));
  EXPECT_EQ(static_cast<int*>(block)[19], -19);
  MemFree(block);
}

TEST(MiscTest, EmptyTimelineClockIsTheEpochInTheChosenZone) {
  for (int local : {0, 1}) {
    SCOPED_TRACE(local);
    SetDataTimeZone(local, "EST5");
    twCTime clock;
    CurrentDataClock(clock);
    EXPECT_EQ(clock.GetTimeGMT(), 0.0);
    EXPECT_EQ(clock.GetYearGMT(), 1970);
    EXPECT_EQ(clock.GetMonthGMT(), 1);
    EXPECT_EQ(clock.GetDayGMT(), 1);
    EXPECT_EQ(clock.GetHourGMT(), 0);
    if (!local) {
      EXPECT_EQ(clock.GetTimeZone(), 5 * 3600);
    }
  }
}

} // namespace

/*
 * Checks that MemArray blocks count against the memory manager and go with their last holder, and
 * that a refused request throws Memory_Alloc naming the caller's line and leaves the array null.
 */
#include "vuvudod/core/memarray.h"

#include "vuvudod/core/dataspace.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(MemArrayTest, SharedArrayCountsAgainstTheManagerAndGoesWithItsLastHolder) {
  int64_t before = MemBytesInUse();
  {
    MemArray<float> values;
    float* block = values.New(1000, "grid", 12);
    EXPECT_GE(MemBytesInUse() - before, static_cast<int64_t>(1000 * sizeof(float)));
    values[999] = 2.5f;
    EXPECT_EQ(block[0], 0.0f);
    // The copy shares the block, so its holder count is two.
    MemArray<float> copy(values);
    EXPECT_EQ(copy.GetCount(), 2);
    // A new array replaces the old one only for this holder.
    values.New(10, "grid", 13);
    EXPECT_EQ(copy[999], 2.5f);
    EXPECT_EQ(copy.GetCount(), 1);
    MemArray<int16_t> shorts;
    shorts = MemArray<int16_t>::Allocate(4, "grid", 14);
    shorts[3] = -7;
    EXPECT_EQ(shorts[3], -7);
  }
  EXPECT_EQ(MemBytesInUse(), before);
}

TEST(MemArrayTest, RefusalNamesTheCaller) {
  DataSpaceCommitAll();
  // Committing first ends the first render pass, before which no limit is checked.
  MemSetLimit(MemBytesInUse() / 2);
  MemArray<float> values;
  try {
    // MemCheckStep floats take at least the check step in bytes, so the request is checked at
    // once.
    values.New(static_cast<int>(MemCheckStep()), "slice", 99);
    FAIL() << "no Memory_Alloc";
  } catch (const Memory_Alloc& error) {
    EXPECT_EQ(error.GetLine(), 99);
  }
  EXPECT_EQ(static_cast<float*>(values), nullptr);
  MemResetLimits();
}

} // namespace

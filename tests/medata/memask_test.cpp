#include "medata/memask.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "mefixture.h"

namespace {

// The work buffer of the masks grows to the whole count asked for; a count
// it cannot grow to gives null, never the smaller buffer it had.
TEST(MEMaskTest, WorkBufferGrowsWholeOrNotAtAll) {
  mefixture::SmallBuffers blocks;
  MEMaskInfo_c info;
  unsigned char* small = info.Work(16);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(info.Work(20), small);
  const std::size_t big = std::size_t(1) << 31;
  blocks.Clear();
  EXPECT_EQ(info.Work(big), nullptr);
  EXPECT_EQ(blocks.Asked(), std::vector<std::size_t>{big + 16});
  blocks.Clear();
  EXPECT_EQ(info.Work(SIZE_MAX), nullptr);
  EXPECT_TRUE(blocks.Asked().empty());
  EXPECT_NE(info.Work(16), nullptr);
}

} // namespace

/*
 * Tests the platform layer's memory and file-limit helpers. These cover reading MemAvailable out
 * of meminfo-style text, headroom from a cgroup limit and usage, an environment hook that
 * overrides the available-memory figure, the usable size of a malloc block, and raising the
 * open-file soft limit. The parsers are fed literal strings, so their results do not depend on the
 * machine. The hook and limit tests change process state and put it back before they end.
 */
#include "platform/availmem.h"
#include "platform/filelimit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/resource.h>

namespace {

// The expected bytes are the kB figure times 1024, for example 24326060 kB gives 24326060 × 1024.
// Only the MemAvailable line counts, so text without it, or with a non-numeric field, gives -1.
TEST(AvailMemTest, MemAvailableFromMeminfoText) {
  struct Case {
    const char* text;
    int64_t bytes;
  } cases[] = {
      {"MemTotal:       32000000 kB\nMemFree:  100 kB\nMemAvailable:   24326060 kB\n",
       INT64_C(24326060) * 1024},
      {"MemAvailable: 0 kB\n", 0},
      {"MemTotal: 5 kB\n", -1},
      {"MemAvailable: lots kB\n", -1},
      // Huge values saturate instead of wrapping.
      {"MemAvailable: 99999999999999999 kB\n", INT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::ParseMemAvailable(c.text), c.bytes);
  }
}

// A limit of "max" or an empty limit gives -1. Otherwise the result is the first figure minus the
// second, floored at 0: 1000 - 400 gives 600 and 1000 - 4000 gives 0. An empty usage leaves the
// whole limit.
TEST(AvailMemTest, CgroupHeadroom) {
  EXPECT_EQ(platform::CgroupHeadroom("max\n", "123\n"), -1);
  EXPECT_EQ(platform::CgroupHeadroom("", ""), -1);
  EXPECT_EQ(platform::CgroupHeadroom("1000\n", "400\n"), 600);
  EXPECT_EQ(platform::CgroupHeadroom("1000\n", "4000\n"), 0);
  EXPECT_EQ(platform::CgroupHeadroom("8589934592\n", ""), INT64_C(8589934592));
}

TEST(AvailMemTest, TestHookReplacesTheSystemFigure) {
  // The hook variable is set with overwrite, so it replaces any value from the shell. The negative
  // value is not taken, and the system's figure is used instead.
  setenv("REZA_TEST_AVAILABLE_MEMORY", "67108864", 1);
  EXPECT_EQ(platform::AvailableMemoryBytes(), 67108864);
  setenv("REZA_TEST_AVAILABLE_MEMORY", "-5", 1);
  EXPECT_GT(platform::AvailableMemoryBytes(), 0); // ignored: the system's figure
  unsetenv("REZA_TEST_AVAILABLE_MEMORY");
  EXPECT_GT(platform::AvailableMemoryBytes(), 0);
}

TEST(AvailMemTest, UsableSizeCoversTheRequest) {
  void* block = std::malloc(100);
  // malloc may return more than was asked for, so only a lower bound is checked.
  EXPECT_GE(platform::UsableBlockSize(block), 100u);
  std::free(block);
  EXPECT_EQ(platform::UsableBlockSize(nullptr), 0u);
}

TEST(FileLimitTest, RaisesButNeverLowers) {
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  long now = platform::RaiseFileLimitTo(64);
  struct rlimit after;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_GE(after.rlim_cur, before.rlim_cur);
  EXPECT_GE(after.rlim_cur, 64u);
  EXPECT_EQ(static_cast<rlim_t>(now), after.rlim_cur);
  // From a low limit it goes up to the request.
  struct rlimit low = after;
  // Lowering the soft limit needs no privilege, and the hard limit stays as it was. That lets the
  // original limit be restored afterwards.
  low.rlim_cur = 20;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_EQ(platform::RaiseFileLimitTo(64), 64);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &after), 0);
}

} // namespace

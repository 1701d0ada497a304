#include "platform/critsec.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// The section is recursive and excludes other threads that take it.
TEST(CritSec, RecursiveAndExclusive) {
  long counter = 0;
  auto work = [&counter] {
    for (int i = 0; i < 20000; ++i) {
      platform::CritSec_c outer;
      platform::CritSec_c inner; // the same thread may enter again
      long v = counter;
      counter = v + 1;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4 * 20000);
}

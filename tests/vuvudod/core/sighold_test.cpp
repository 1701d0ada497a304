/*
 * Tests SigHold_c, which counts nested holds taken on the main thread. When the outermost hold is
 * released and the probe set with SigSetPipeProbe reports data, the release throws SigInterrupt_c,
 * disables holds and sets the signal to 1. The fixture drives that probe through pipeData, enables
 * and resets holds, and drains any interrupt left pending. The tests cover nesting, double and
 * unbalanced releases, deferral while an error object lives, Poll, the memory manager's hold,
 * unwinding and other threads.
 */
#include "vuvudod/core/sighold.h"

#include "tests/twclib/stubs/twstubs.h"
#include "twClib/twerror.h"
#include "vuvudod/core/memmanager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

int pipeData = 0;
int FakePipe() { return pipeData; }

class SigHoldTest : public ::testing::Test {
protected:
  void SetUp() override {
    pipeData = 0;
    SigSetPipeProbe(&FakePipe);
    SigHold_c::EnableHolds();
    SigHold_c::ResetHolds();
    SigSetSignal(0);
    twstubs::ClearMessages();
    // Throw away an interrupt left pending by an earlier test.
    try {
      SigHold_c flush;
    } catch (const SigInterrupt_c&) {
      SigHold_c::EnableHolds();
    }
    SigSetSignal(0);
  }
  void TearDown() override {
    SigHold_c::DisableHolds();
    SigSetPipeProbe(nullptr);
  }
};

TEST_F(SigHoldTest, OnlyTheOutermostReleaseThrowsAndOnlyWithPipeData) {
  SigHold_c outer;
  {
    SigHold_c inner;
    EXPECT_EQ(SigHold_c::Count(), 2);
    pipeData = 1;
  } // inner release: never throws
  EXPECT_EQ(SigHold_c::Count(), 1);
  EXPECT_THROW(outer.Release(), SigInterrupt_c);
  EXPECT_EQ(SigHold_c::Count(), 0);
  EXPECT_EQ(SigHold_c::Enabled(), 0);
  EXPECT_EQ(SigGetSignal(), 1);
}

TEST_F(SigHoldTest, NoPipeDataNoInterrupt) {
  SigHold_c outer;
  EXPECT_NO_THROW(outer.Release());
  EXPECT_EQ(SigHold_c::Count(), 0);
  EXPECT_EQ(SigHold_c::Enabled(), 1);
}

// A hold taken while holds are disabled is never counted, so its release neither decrements nor
// throws, even after holds are enabled and pipe data appears.
TEST_F(SigHoldTest, HoldTakenWhileHoldingIsOffHoldsNothingEver) {
  SigHold_c::DisableHolds();
  SigHold_c idle;
  EXPECT_EQ(SigHold_c::Count(), 0);
  SigHold_c::EnableHolds();
  pipeData = 1;
  EXPECT_NO_THROW(idle.Release());
  EXPECT_EQ(SigHold_c::Count(), 0);
}

TEST_F(SigHoldTest, DoubleReleaseCountsOnce) {
  SigHold_c outer;
  SigHold_c inner;
  inner.Release();
  inner.Release();
  EXPECT_EQ(SigHold_c::Count(), 1);
  EXPECT_TRUE(twstubs::Messages().empty());
}

// ResetHolds zeroes the count under a live hold. Its release then finds nothing to decrement,
// reports one violation message and leaves the count at 0.
TEST_F(SigHoldTest, UnbalancedReleaseIsReportedAndCountStaysAtZero) {
  SigHold_c hold;
  SigHold_c::ResetHolds();
  hold.Release();
  EXPECT_EQ(SigHold_c::Count(), 0);
  std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, " vuvuDOD: SigHolds violation.\n");
}

TEST_F(SigHoldTest, LiveErrorObjectDefersTheInterruptToTheNextReleaseToZero) {
  pipeData = 1;
  {
    // While this error object lives, the outermost release does not throw but leaves the interrupt
    // marked pending.
    AppMsgError_c error("test", 1, 10, 60);
    SigHold_c hold;
    EXPECT_NO_THROW(hold.Release());
    EXPECT_EQ(SigInterruptPending(), 1);
  }
  // The pipe was read meanwhile, but the interrupt seen earlier still goes.
  pipeData = 0;
  SigHold_c next;
  EXPECT_THROW(next.Release(), SigInterrupt_c);
}

TEST_F(SigHoldTest, PollThrowsWithPipeDataElseHoldsAgain) {
  SigHold_c work;
  EXPECT_NO_THROW(work.Poll());
  EXPECT_EQ(SigHold_c::Count(), 1);
  pipeData = 1;
  EXPECT_THROW(work.Poll(), SigInterrupt_c);
  EXPECT_EQ(SigHold_c::Count(), 0);
}

TEST_F(SigHoldTest, MemoryManagerHoldNeverThrowsAndLeavesTheInterruptForTheNextRelease) {
  pipeData = 1;
  {
    MemHold hold;
    EXPECT_EQ(SigHold_c::Count(), 1);
  }
  EXPECT_EQ(SigHold_c::Count(), 0);
  EXPECT_EQ(SigHold_c::Enabled(), 1);
  // A block allocated with no outer hold comes back; the interrupt waits.
  void* block = nullptr;
  EXPECT_NO_THROW(block = MemAllocate(64, "test", 2));
  ASSERT_NE(block, nullptr);
  MemFree(block);
  SigHold_c ordinary;
  EXPECT_THROW(ordinary.Release(), SigInterrupt_c);
}

// The hold's destructor runs while the runtime_error unwinds, so it must not throw; the interrupt
// stays pending for the next outermost release.
TEST_F(SigHoldTest, ReleaseDuringUnwindingDoesNotThrow) {
  pipeData = 1;
  try {
    SigHold_c hold;
    throw std::runtime_error("work failed");
  } catch (const std::runtime_error&) {}
  EXPECT_EQ(SigHold_c::Count(), 0);
  SigHold_c next;
  EXPECT_THROW(next.Release(), SigInterrupt_c);
}

TEST_F(SigHoldTest, HoldsOnOtherThreadsAreNoOps) {
  SigHold_c mainHold;
  pipeData = 1;
  bool threw = false;
  int seenCount = -1;
  std::thread window([&] {
    try {
      SigHold_c hold;
      // Seen from the window thread, Count still reports the main thread's single hold, and this
      // thread's own hold, release and reset change nothing.
      seenCount = SigHold_c::Count();
      hold.Release();
      SigHold_c::ResetHolds();
    } catch (...) {
      threw = true;
    }
  });
  window.join();
  EXPECT_FALSE(threw);
  EXPECT_EQ(seenCount, 1);
  EXPECT_EQ(SigHold_c::Count(), 1);
  EXPECT_FALSE(SigIsMainThread() == false);
  EXPECT_THROW(mainHold.Release(), SigInterrupt_c);
}

} // namespace

/*
 * Tests a doorbell semaphore that one side creates at a path and another opens, together with
 * MuxWait_c, which waits on it, on a private semaphore and optionally on a seqpacket link. In each
 * fixture test owner_ has created the semaphore in a fresh temporary folder and user_ has opened
 * it, so the owner's posts are seen through the user. Wait reports which source woke it, or -1
 * when the timeout passes. The last two tests use no fixture: they cover a failed open and the
 * environment hooks that set how often and how fast an open is retried.
 */
#include "platform/doorbellsem.h"
#include "platform/muxwait.h"
#include "platform/privatesem.h"
#include "platform/seqpacketlink.h"
#include "tests/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using platform::DoorbellSem_c;
using platform::MuxWait_c;
using platform::PrivateSem_c;

class DoorbellSemTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    path_ = dir_.File("rezaCommEventSem");
    // Create must come first: Open of a path with nothing there fails with ENOENT, as the later
    // test shows.
    ASSERT_EQ(owner_.Create(path_), 0);
    ASSERT_EQ(user_.Open(path_), 0);
  }
  void TearDown() override {
    owner_.Close();
    user_.Close();
  }
  TempDir dir_{"reza-doorbell-"};
  std::string path_;
  DoorbellSem_c owner_, user_;
  PrivateSem_c private_;
};

TEST_F(DoorbellSemTest, TwoPostsWakeOneWaitAndAreThenReset) {
  EXPECT_FALSE(user_.Posted());
  owner_.Post();
  owner_.Post();
  MuxWait_c mux(&user_, &private_, nullptr);
  // Two posts give a single wake, and Posted is false after it, so posts are not counted one by
  // one.
  EXPECT_EQ(mux.Wait(1000, false), MuxWait_c::kShared);
  EXPECT_FALSE(user_.Posted());
  EXPECT_EQ(mux.Wait(50, false), -1); // nothing posted: the wait times out
}

TEST_F(DoorbellSemTest, APostBeforeTheWaitIsNotLost) {
  // The data check happens, then the other side posts, then the wait starts.
  private_.Post();
  MuxWait_c mux(&user_, &private_, nullptr);
  auto start = std::chrono::steady_clock::now();
  // The private post comes before the mux exists and must still be found by its first wait.
  EXPECT_EQ(mux.Wait(-1, false), MuxWait_c::kPrivate);
  // At once; a lost post would wait for ever (bounded loosely for loaded runs).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(DoorbellSemTest, BothPostedGiveSharedThenPrivate) {
  private_.Post();
  private_.Post();
  owner_.Post();
  MuxWait_c mux(&user_, &private_, nullptr);
  // When both sides are posted, the shared one is reported first. The two private posts then give
  // one kPrivate, and the third wait times out.
  EXPECT_EQ(mux.Wait(-1, false), MuxWait_c::kShared);
  EXPECT_EQ(mux.Wait(-1, false), MuxWait_c::kPrivate);
  EXPECT_EQ(mux.Wait(20, false), -1);
}

TEST_F(DoorbellSemTest, APostFromAnotherThreadWakesAWaitingThread) {
  MuxWait_c mux(&user_, &private_, nullptr);
  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    private_.Post();
  });
  EXPECT_EQ(mux.Wait(-1, false), MuxWait_c::kPrivate);
  poster.join();
}

TEST_F(DoorbellSemTest, ManyPostsNeverBlockThePoster) {
  // Post must never block, even once the FIFO is full; Reset then clears whatever piled up.
  for (int i = 0; i < 200000; ++i) owner_.Post(); // far beyond the FIFO's capacity
  EXPECT_TRUE(user_.Posted());
  user_.Reset();
  EXPECT_FALSE(user_.Posted());
}

TEST_F(DoorbellSemTest, TheLinkWakesForDataEndOfFileAndRoomToSend) {
  auto pair = platform::SeqPacketLink_c::Pair();
  MuxWait_c mux(&user_, &private_, &pair.second);
  EXPECT_EQ(mux.Wait(20, false), -1);
  // The second argument also asks for room to send, which an idle link always has, so the wait
  // returns at once.
  EXPECT_EQ(mux.Wait(20, true), MuxWait_c::kLink); // room to send
  char rec[4] = {1, 0, 0, 0};
  ASSERT_TRUE(pair.first.Send(rec, 4));
  EXPECT_EQ(mux.Wait(1000, false), MuxWait_c::kLink);
  char buf[8];
  EXPECT_EQ(pair.second.Recv(buf, sizeof buf).length, 4);
  pair.first.Close();
  // Closing the peer wakes the wait as end of file, and PeerClosed tells this apart from data.
  EXPECT_EQ(mux.Wait(1000, false), MuxWait_c::kLink);
  EXPECT_TRUE(pair.second.PeerClosed());
}

TEST(DoorbellOpenTest, AMissingSemaphoreFailsSoTheCallerCanRetry) {
  DoorbellSem_c d;
  // The open fails at once with the error instead of waiting, which leaves retrying to the caller.
  EXPECT_EQ(d.Open("/tmp/reza-no-such-dir/rezaCommEventSem"), ENOENT);
  EXPECT_FALSE(d.IsOpen());
  d.Post();                          // harmless without a semaphore
  EXPECT_EQ(d.Open("/tmp"), EINVAL); // not a FIFO
}

TEST(DoorbellOpenTest, RetryHooksReadPositiveNumbersOnly) {
  struct Case {
    const char* value;
    int attempts;
  } cases[] = {{nullptr, 102}, {"3", 3}, {"0", 102}, {"-4", 102}, {"x", 102}, {"7x", 102}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value)
      setenv("REZA_SEM_OPEN_ATTEMPTS", c.value, 1);
    else
      unsetenv("REZA_SEM_OPEN_ATTEMPTS");
    EXPECT_EQ(platform::SemOpenAttempts(), c.attempts);
  }
  // Both variables are unset first, so the default of 500 is read whatever earlier cases or the
  // caller set.
  unsetenv("REZA_SEM_OPEN_ATTEMPTS");
  unsetenv("REZA_SEM_RETRY_MS");
  EXPECT_EQ(platform::SemRetryMs(), 500);
  setenv("REZA_SEM_RETRY_MS", "20", 1);
  EXPECT_EQ(platform::SemRetryMs(), 20);
  unsetenv("REZA_SEM_RETRY_MS");
}

} // namespace

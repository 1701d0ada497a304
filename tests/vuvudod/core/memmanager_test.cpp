#include "vuvudod/core/memmanager.h"

#include "platform/critsec.h"
#include "tests/twclib/stubs/twstubs.h"
#include "twClib/twalloc.h"
#include "twClib/twerror.h"
#include "twClib/twinfarray.h"
#include "vuvudod/core/dataspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

// A heap refusal is part of what is tested: the sanitizer's allocator must
// return null for an impossible request instead of ending the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

const int64_t kMB = 1024 * 1024;

int64_t fakeNow = 0;
int64_t FakeClock() { return ++fakeNow; }

class MemManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("REZA_TEST_AVAILABLE_MEMORY", "67108864", 1);
    DataSpaceResetAll();
    DataSpaceSetClock(&FakeClock);
    DataSpaceInstallDeleteHook();
    MemResetLimits();
    twstubs::ClearMessages();
    // As vuvuDOD's start names it: else the first error made in the process,
    // perhaps the class library's in an earlier test, names the program.
    twError::SetProgramName("vuvuDOD");
  }
  void TearDown() override {
    DataSpaceResetAll();
    DataSpaceSetClock(nullptr);
    SetDataSpaceDeleteHook(nullptr);
    MemResetLimits();
  }
  // A committed, unlocked callback space holding a block of `size` bytes,
  // used in an earlier render pass, so purgeable.
  static int32_t CachedBlock(std::size_t size, int32_t priority = 2,
                             DataSpaceCallback callback = &DataSpaceFreeBlock) {
    int32_t id = 0;
    DataSpaceAllocBlock(id, 7, callback, size);
    DataSpaceSetPriority(id, priority);
    DataSpaceCommit(id);
    DataSpaceUnlock(id);
    return id;
  }
};

TEST_F(MemManagerTest, LimitsFromAvailableMemoryWithoutUserLimit) {
  MemComputeLimits(-1);
  int64_t inUse = MemBytesInUse();
  EXPECT_EQ(MemHardLimit(), inUse + 48 * kMB);
  EXPECT_EQ(MemSoftLimit(), MemHardLimit() / 4 * 3 + (MemHardLimit() % 4) * 3 / 4);
  EXPECT_EQ(MemCheckStep(), MemSoftLimit() / 16);
}

TEST_F(MemManagerTest, UserLimitOutsideRangeIsReplacedBySum) {
  struct Case {
    const char* name;
    int64_t user; // relative: values above 1 GB stand for "sum + 1"
  } cases[] = {{"zero", 0}, {"negative", -5}, {"above sum", INT64_C(1) << 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemResetLimits();
    MemSetLimit(c.user);
    int64_t inUse = MemBytesInUse();
    EXPECT_EQ(MemHardLimit(), inUse + 48 * kMB);
  }
  MemResetLimits();
  MemSetLimit(10 * kMB);
  EXPECT_EQ(MemHardLimit(), 10 * kMB);
  EXPECT_EQ(MemSoftLimit(), 10 * kMB * 3 / 4);
}

TEST_F(MemManagerTest, SameUserLimitDoesNotRecompute) {
  MemSetLimit(-1);
  int64_t hard = MemHardLimit();
  setenv("REZA_TEST_AVAILABLE_MEMORY", "1073741824", 1);
  MemSetLimit(-1);
  EXPECT_EQ(MemHardLimit(), hard);
  MemSetLimit(-2);
  EXPECT_GT(MemHardLimit(), hard);
}

TEST_F(MemManagerTest, LargeMachinesDoNotOverflow) {
  const char* sizes[] = {"25769803776", "9223372036854775807"};
  for (const char* size : sizes) {
    SCOPED_TRACE(size);
    setenv("REZA_TEST_AVAILABLE_MEMORY", size, 1);
    MemResetLimits();
    MemComputeLimits(-1);
    EXPECT_GT(MemHardLimit(), 0);
    EXPECT_GT(MemSoftLimit(), 0);
    EXPECT_GT(MemCheckStep(), 0);
    EXPECT_LE(MemSoftLimit(), MemHardLimit());
  }
  setenv("REZA_TEST_AVAILABLE_MEMORY", "25769803776", 1);
  MemResetLimits();
  MemComputeLimits(-1);
  EXPECT_EQ(MemHardLimit(), MemBytesInUse() + INT64_C(25769803776) / 4 * 3);
  // The wire's largest user limit is taken as it is.
  MemSetLimit(INT32_MAX);
  EXPECT_EQ(MemHardLimit(), INT32_MAX);
}

TEST_F(MemManagerTest, MaxSpaceCount) {
  EXPECT_EQ(MaxSpaceCount(0), 4);
  EXPECT_EQ(MaxSpaceCount(8388608 * INT64_C(4) - 1), 4);
  EXPECT_EQ(MaxSpaceCount(8388608 * INT64_C(5)), 5);
  EXPECT_EQ(MaxSpaceCount(INT64_C(24) << 30), 3072);
}

TEST_F(MemManagerTest, NothingIsCheckedBeforeTheFirstRenderPass) {
  MemSetLimit(1);
  EXPECT_EQ(MemCheckLimits(0, 1), 0);
  DataSpaceCommitAll();
  EXPECT_EQ(MemCheckLimits(0, 1), 3);
}

TEST_F(MemManagerTest, SixteenSmallCallsAreNotCheckedTheSeventeenthIs) {
  DataSpaceCommitAll();
  int64_t inUse = MemBytesInUse();
  MemSetLimit(inUse / 2); // well over the hard limit
  int64_t step = MemCheckStep();
  ASSERT_GT(step, 8);
  EXPECT_EQ(MemCheckLimits(0, 1), 3);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(MemCheckLimits(8, 0), 0) << "call " << i + 1;
  EXPECT_EQ(MemCheckLimits(8, 0), 3);
  // One request of at least the step is checked at once.
  EXPECT_EQ(MemCheckLimits(step, 0), 3);
}

TEST_F(MemManagerTest, AllocateAndFreeLeaveTheCountWhereItWas) {
  int64_t before = MemBytesInUse();
  void* block = MemAllocate(1000, "test", 1);
  EXPECT_GE(MemBytesInUse() - before, 1000);
  MemFree(block);
  EXPECT_EQ(MemBytesInUse(), before);
  EXPECT_EQ(MemAllocate(0, "test", 2), nullptr);
  EXPECT_EQ(MemBytesInUse(), before);
  // volatile keeps the compiler from leaving out the pair.
  char* volatile plain = new char[300];
  EXPECT_GE(MemBytesInUse() - before, 300);
  delete[] plain;
  EXPECT_EQ(MemBytesInUse(), before);
}

TEST_F(MemManagerTest, OnlyLockedOrCurrentSpacesLeftFailsOverHardAndGoesOnOverSoft) {
  DataSpaceCommitAll();
  int32_t locked = 0;
  DataSpaceAllocBlock(locked, 1, &DataSpaceFreeBlock, 4096);
  DataSpaceCommit(locked); // still locked
  int64_t inUse = MemBytesInUse();
  // Over the soft limit, under the hard one.
  MemSetLimit(inUse + inUse / 5);
  void* block = nullptr;
  EXPECT_NO_THROW(block = MemAllocate(100, "soft", 1));
  MemFree(block);
  // Over the hard limit.
  MemSetLimit(inUse / 2);
  // A request of at least the check step is checked at once.
  std::size_t request = static_cast<std::size_t>(MemCheckStep()) + 100;
  int64_t before = MemBytesInUse();
  try {
    MemAllocate(request, "grid", 42);
    FAIL() << "no Memory_Alloc";
  } catch (const Memory_Alloc& error) {
    EXPECT_EQ(error.GetCode(), 60);
    EXPECT_EQ(std::string(static_cast<const char*>(error.GetFile())), "grid");
    EXPECT_EQ(error.GetLine(), 42);
    EXPECT_EQ(std::string(static_cast<const char*>(error.GetMessage())),
              "Unable to allocate space, " + std::to_string(request) + " bytes requested");
  }
  EXPECT_EQ(MemBytesInUse(), before);
  EXPECT_NE(DataSpaceLock(1, locked), nullptr);
}

// A limit so small that every allocation is checked and refused: the error
// must still come out whole, with the caller's position, not as the error of
// the text it could not allocate.
TEST_F(MemManagerTest, ErrorsAreMadeEvenWhenNothingMoreMayBeAllocated) {
  DataSpaceCommitAll();
  MemSetLimit(1);
  ASSERT_EQ(MemCheckStep(), 0);
  try {
    MemAllocate(100, "grid", 42);
    FAIL() << "no Memory_Alloc";
  } catch (const Memory_Alloc& error) {
    EXPECT_EQ(error.GetLine(), 42);
    EXPECT_EQ(std::string(static_cast<const char*>(error.GetMessage())),
              "Unable to allocate space, 100 bytes requested");
  }
  int32_t id = 7;
  EXPECT_THROW(DataSpaceAllocBlock(id, 1, &DataSpaceFreeBlock, 16), DataSpace_Reuse);
}

TEST_F(MemManagerTest, KeepsInsideTheLimitPurgingLeastRecentlyUsedAndNeverLocked) {
  DataSpaceCommitAll();
  int32_t keep = 0;
  DataSpaceAllocBlock(keep, 1, &DataSpaceFreeBlock, kMB);
  DataSpaceCommit(keep); // stays locked
  MemSetLimit(MemBytesInUse() + 8 * kMB);
  int64_t hard = MemHardLimit();
  std::vector<int32_t> ids;
  for (int i = 0; i < 40; ++i) {
    ids.push_back(CachedBlock(kMB));
    DataSpaceCommitAll(); // the next render pass
    EXPECT_LE(MemBytesInUse(), hard + 2 * kMB) << "after space " << i;
  }
  EXPECT_NE(DataSpaceLock(1, keep), nullptr);
  // The oldest went first, the newest are still there.
  EXPECT_FALSE(DataSpaceIsActive(ids.front()));
  EXPECT_TRUE(DataSpaceIsActive(ids.back()));
  int kept = 0;
  for (int32_t id : ids) kept += DataSpaceIsActive(id) ? 1 : 0;
  EXPECT_GT(kept, 1);
  EXPECT_LT(kept, 10);
}

TEST_F(MemManagerTest, PurgeChoiceByLevel) {
  DataSpaceCommitAll();
  int32_t p3 = CachedBlock(64, 3);
  int32_t p1old = CachedBlock(64, 1);
  int32_t p2 = CachedBlock(64, 2);
  int32_t p1new = CachedBlock(64, 1);
  int32_t p5 = CachedBlock(64, 5);
  DataSpaceCommitAll();
  EXPECT_EQ(DataSpacePurgeChoice(1), p1old);
  EXPECT_EQ(DataSpacePurgeChoice(2), p1old);
  EXPECT_EQ(DataSpacePurgeChoice(0), 0);
  EXPECT_EQ(DataSpacePurgeChoice(4), 0);
  ASSERT_TRUE(MemPurge(1));
  EXPECT_EQ(DataSpacePurgeChoice(1), p1new);
  ASSERT_TRUE(MemPurge(1));
  EXPECT_EQ(DataSpacePurgeChoice(1), 0);
  EXPECT_FALSE(MemPurge(1));
  EXPECT_EQ(DataSpacePurgeChoice(3), p2);
  ASSERT_TRUE(MemPurge(3));
  EXPECT_EQ(DataSpacePurgeChoice(3), p3);
  ASSERT_TRUE(MemPurge(3));
  EXPECT_FALSE(MemPurge(3)); // priority 5 stays at every level
  EXPECT_TRUE(DataSpaceIsActive(p5));
}

TEST_F(MemManagerTest, FailedResizeLeavesTheOldBlockAndTheCount) {
  DataSpaceCommitAll();
  char* block = static_cast<char*>(MemAllocate(100, "test", 1));
  block[99] = 'x';
  int64_t before = MemBytesInUse();
  MemSetLimit(before / 2);
  EXPECT_THROW(MemReallocate(block, 10 * kMB, "grow", 7), Memory_Alloc);
  EXPECT_EQ(MemBytesInUse(), before);
  EXPECT_EQ(block[99], 'x');
  MemResetLimits();
  DataSpaceResetAll();
  before = MemBytesInUse();
  // A heap refusal leaves it alike.
  EXPECT_THROW(MemReallocate(block, static_cast<std::size_t>(1) << 62, "huge", 8), Memory_Alloc);
  EXPECT_EQ(MemBytesInUse(), before);
  block = static_cast<char*>(MemReallocate(block, 4000, "grow", 9));
  EXPECT_EQ(block[99], 'x');
  // The grow is counted (what earlier tests left may give back a few bytes
  // on the way, never kilobytes).
  EXPECT_GE(MemBytesInUse() - before, 3900 - 64);
  MemFree(block);
}

TEST_F(MemManagerTest, ClassLibraryContainersMeetTheLimitThroughTheirSeam) {
  DataSpaceCommitAll();
  MemSetLimit(MemBytesInUse() / 2);
  twInfArray<int> array(100000, 0);
  EXPECT_THROW(array.Add(1), twInfAry_Alloc);
  // The plain operators only count.
  std::vector<int> plain(100000, 1);
  EXPECT_EQ(plain[99999], 1);
}

TEST_F(MemManagerTest, OtherThreadsNeverPurge) {
  DataSpaceCommitAll();
  int32_t id = CachedBlock(4096);
  DataSpaceCommitAll();
  MemSetLimit(MemBytesInUse() / 2);
  bool threw = false;
  std::thread window([&] {
    try {
      MemFree(MemAllocate(static_cast<std::size_t>(MemCheckStep()) + 100, "window", 1));
    } catch (...) {
      threw = true;
    }
  });
  window.join();
  EXPECT_FALSE(threw);
  EXPECT_TRUE(DataSpaceIsActive(id));
  EXPECT_THROW(MemAllocate(static_cast<std::size_t>(MemCheckStep()) + 100, "main", 2), Memory_Alloc);
  // The main thread purged the space before it gave up.
  EXPECT_FALSE(DataSpaceIsActive(id));
}

// ---- Purging outside the critical section ---------------------------------

// Window threads started by owners' purge code; joined by the test once the
// purge is over (one that could not get in is still waiting for the section).
std::vector<std::thread> windows;

void JoinWindows() {
  for (std::thread& t : windows) t.join();
  windows.clear();
}

// Starts a window thread that takes the critical section, as one does to
// queue an event, and waits up to 2 s for it to get in.
bool WindowThreadGetsIn() {
  auto in = std::make_shared<std::promise<void>>();
  std::future<void> entered = in->get_future();
  windows.emplace_back([in] {
    platform::CritSec_c lock;
    in->set_value();
  });
  return entered.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
}

// What the owners' purge code saw.
struct PurgeWitness {
  int purges = 0;
  bool heldHere = false;
  bool windowGotIn = true;
  int32_t space = 0;        // the space being purged
  bool stillActive = false; // whether a purge could choose it again
} witness;

// Does what scene objects will do when their cache goes: looks at the tables
// under the critical section itself, and waits for a window thread (GL and
// Xlib calls do).
void WitnessPurge() {
  ++witness.purges;
  witness.heldHere |= platform::CritSecHeldHere();
  {
    platform::CritSec_c own;
    witness.stillActive |= DataSpaceIsActive(witness.space);
  }
  witness.windowGotIn &= WindowThreadGetsIn();
}

void WitnessingFree(void* block) {
  WitnessPurge();
  DataSpaceFreeBlock(block);
}

class WitnessingObject : public DataSpaceObject {
public:
  ~WitnessingObject() override { WitnessPurge(); }
};

// Every road to a purge runs the owner's code after the critical section is
// released: neither the owner taking the section nor a window thread it waits
// for is kept waiting.
TEST_F(MemManagerTest, PurgesRunTheOwnersCodeOutsideTheCriticalSection) {
  struct Road {
    const char* name;
    std::function<void(int32_t id)> act;
  } roads[] = {
      {"an allocation over the limit",
       [](int32_t) {
         MemSetLimit(MemBytesInUse() / 2);
         try {
           MemFree(MemAllocate(static_cast<std::size_t>(MemCheckStep()) + 100, "over", 1));
         } catch (const Memory_Alloc&) {}
       }},
      {"a container's allocation over the limit",
       [](int32_t) {
         MemSetLimit(MemBytesInUse() / 2);
         ::operator delete(::operator new(static_cast<std::size_t>(MemCheckStep()) + 100, std::nothrow));
       }},
      {"a resize over the limit",
       [](int32_t) {
         void* block = MemAllocate(100, "resize", 1);
         MemSetLimit(MemBytesInUse() / 2);
         try {
           block = MemReallocate(block, static_cast<std::size_t>(MemCheckStep()) + 1000, "resize", 2);
         } catch (const Memory_Alloc&) {}
         MemFree(block);
       }},
      {"a heap refusal",
       [](int32_t) { EXPECT_THROW(MemAllocate(std::size_t{1} << 62, "huge", 1), Memory_Alloc); }},
      {"an explicit purge", [](int32_t) { EXPECT_TRUE(MemPurge(2)); }},
      {"the class library's delete", [](int32_t id) { DataSpaceDelete(id); }},
      {"a reuse of the space", [](int32_t id) {
         int32_t reused = id;
         DataSpaceAllocBlock(reused, 7, &DataSpaceFreeBlock, 16);
       }}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    DataSpaceResetAll();
    MemResetLimits();
    DataSpaceCommitAll();
    int32_t id = CachedBlock(4096, 2, &WitnessingFree);
    DataSpaceCommitAll();
    witness = PurgeWitness();
    witness.space = id;
    road.act(id);
    JoinWindows();
    EXPECT_EQ(witness.purges, 1);
    EXPECT_FALSE(witness.heldHere);
    EXPECT_TRUE(witness.windowGotIn);
    EXPECT_FALSE(witness.stillActive); // taken out of the active table before its owner ran
    EXPECT_FALSE(DataSpaceIsActive(id));
  }
}

TEST_F(MemManagerTest, AnObjectsDestructorRunsOutsideTheCriticalSection) {
  DataSpaceCommitAll();
  int32_t id = 0;
  {
    DataSpaceHandle<WitnessingObject> handle(id, 1);
    handle.Set(new WitnessingObject);
    handle.Commit();
  }
  DataSpaceCommitAll();
  witness = PurgeWitness();
  witness.space = id;
  MemSetLimit(MemBytesInUse() / 2);
  EXPECT_THROW(MemAllocate(static_cast<std::size_t>(MemCheckStep()) + 100, "over", 1), Memory_Alloc);
  JoinWindows();
  EXPECT_EQ(witness.purges, 1);
  EXPECT_FALSE(witness.heldHere);
  EXPECT_TRUE(witness.windowGotIn);
  EXPECT_FALSE(witness.stillActive);
  EXPECT_FALSE(DataSpaceIsActive(id));
}

// Inside the section an allocation only counts, as on another thread: no
// owner's code may run there.
TEST_F(MemManagerTest, AllocationsInsideTheCriticalSectionNeverPurge) {
  DataSpaceCommitAll();
  int32_t id = CachedBlock(4096, 2, &WitnessingFree);
  DataSpaceCommitAll();
  witness = PurgeWitness();
  MemSetLimit(MemBytesInUse() / 2);
  std::size_t request = static_cast<std::size_t>(MemCheckStep()) + 100;
  {
    platform::CritSec_c held;
    EXPECT_NO_THROW(MemFree(MemAllocate(request, "held", 1)));
  }
  EXPECT_EQ(witness.purges, 0);
  EXPECT_TRUE(DataSpaceIsActive(id));
  EXPECT_THROW(MemAllocate(request, "free", 2), Memory_Alloc);
  JoinWindows();
  EXPECT_EQ(witness.purges, 1);
  EXPECT_FALSE(DataSpaceIsActive(id));
}

// The plain operators are every library's, the GL library's threads among
// them: over the limit they neither refuse nor purge, and the heap's refusal
// is a std::bad_alloc that carries the request, its site and the manager's
// text of it.
TEST_F(MemManagerTest, PlainOperatorsOnlyCountAndThrowOnlyBadAlloc) {
  DataSpaceCommitAll();
  int32_t id = CachedBlock(4096);
  DataSpaceCommitAll();
  MemSetLimit(1);
  const int64_t before = MemBytesInUse();
  void* block = ::operator new(static_cast<std::size_t>(MemCheckStep()) + 100000);
  EXPECT_GE(MemBytesInUse() - before, 100000);
  EXPECT_TRUE(DataSpaceIsActive(id)) << "a plain allocation purged";
  ::operator delete(block);
  const std::size_t huge = static_cast<std::size_t>(1) << 62;
  twSetNewSite("grid", 42);
  try {
    block = ::operator new(huge);
    ::operator delete(block);
    FAIL() << "the heap granted 4 EB";
  } catch (const MemRefusal& refusal) {
    EXPECT_EQ(refusal.Requested(), huge);
    EXPECT_STREQ(refusal.File(), "grid");
    EXPECT_EQ(refusal.Line(), 42);
    EXPECT_STREQ(refusal.what(), "Unable to allocate space, 2147483647 bytes requested");
  }
  // The site went with that request: the next one has none.
  try {
    block = ::operator new[](huge);
    ::operator delete[](block);
    FAIL();
  } catch (const MemRefusal& refusal) {
    EXPECT_EQ(refusal.File(), nullptr);
    EXPECT_EQ(refusal.Line(), -1);
  }
  EXPECT_THROW(block = ::operator new(huge, std::align_val_t(64)), std::bad_alloc);
  EXPECT_TRUE(DataSpaceIsActive(id));
}

// A refusal is reported as the manager's allocation error, code 60; one that
// is not the manager's own carries no request.
TEST_F(MemManagerTest, ARefusalIsReportedAsTheAllocationError) {
  DataSpaceCommitAll();
  MemSetLimit(1); // the report is made all the same
  MemReportRefusal(MemRefusal(5000, "slice", 77));
  MemReportRefusal(std::bad_alloc());
  MemResetLimits();
  const std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "vuvuDOD: Unable to allocate space, 5000 bytes requested\n");
  EXPECT_EQ(calls[1].text, "vuvuDOD: Unable to allocate space, 0 bytes requested\n");
}

// From the orderly end on (exit's static destructors take down what is
// left) nothing is refused and nothing purged.
TEST_F(MemManagerTest, AfterTheEndNothingIsRefusedOrPurged) {
  DataSpaceCommitAll();
  int32_t id = CachedBlock(4096);
  DataSpaceCommitAll();
  MemSetLimit(1);
  MemEndLimits();
  EXPECT_NO_THROW(MemFree(MemAllocate(100, "end", 1)));
  void* block = ::operator new(100, std::nothrow);
  EXPECT_NE(block, nullptr);
  ::operator delete(block);
  EXPECT_TRUE(DataSpaceIsActive(id));
  MemResetLimits();
  MemSetLimit(1);
  EXPECT_THROW(MemAllocate(100, "again", 2), Memory_Alloc);
}

void ThrowingFree(void* block) {
  DataSpaceFreeBlock(block);
  throw Memory_Alloc("owner", 9, 64);
}

// Purging is taking down: what an owner's purge throws is reported, and the
// purge (the deletion, the reuse) goes on as if it had not.
TEST_F(MemManagerTest, WhatAPurgeThrowsIsReportedNotLetOut) {
  DataSpaceCommitAll();
  int32_t purged = CachedBlock(4096, 2, &ThrowingFree);
  int32_t deleted = CachedBlock(4096, 2, &ThrowingFree);
  int32_t reused = CachedBlock(4096, 2, &ThrowingFree);
  DataSpaceCommitAll();
  EXPECT_NO_THROW(EXPECT_TRUE(MemPurge(2)));
  EXPECT_FALSE(DataSpaceIsActive(purged));
  EXPECT_NO_THROW(DataSpaceDeleteActive(deleted));
  EXPECT_FALSE(DataSpaceIsActive(deleted));
  bool refilled = false;
  EXPECT_NO_THROW(refilled = DataSpaceReuse(reused, 7, &DataSpaceFreeBlock));
  EXPECT_TRUE(refilled);
  EXPECT_TRUE(DataSpaceIsPending(reused));
  const std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  ASSERT_EQ(calls.size(), 3u);
  for (const twstubs::MessageCall& call : calls)
    EXPECT_EQ(call.text, "vuvuDOD: Unable to allocate space, 64 bytes requested\n");
}

} // namespace

// The test hook refuses the n-th counted allocation, whatever the limits
// say, through every seam the program allocates by: the plain operators with
// their MemRefusal, the manager's entries with Memory_Alloc (a resize keeps
// its block and content), the class library's std::nothrow seam with null.
// Once: the allocations after it are granted. What an error scope allocates
// only counts, so it is neither counted nor refused.
TEST_F(MemManagerTest, TheTestHookRefusesTheNthAllocationAtEverySeam) {
  struct Case {
    const char* seam;
    std::function<bool()> refused; // one counted allocation; true when refused
  };
  const Case cases[] = {
      {"operator new",
       [] {
         try {
           ::operator delete(::operator new(16));
           return false;
         } catch (const MemRefusal&) {
           return true;
         }
       }},
      {"operator new[]",
       [] {
         try {
           ::operator delete[](::operator new[](16));
           return false;
         } catch (const MemRefusal&) {
           return true;
         }
       }},
      {"std::nothrow",
       [] {
         void* block = ::operator new(16, std::nothrow);
         ::operator delete(block);
         return block == nullptr;
       }},
      {"MemAllocate",
       [] {
         try {
           MemFree(MemAllocate(16, "test", 1));
           return false;
         } catch (const Memory_Alloc&) {
           return true;
         }
       }},
      {"MemReallocate",
       [] {
         char* block;
         {
           MemErrorScope uncounted;
           block = static_cast<char*>(MemAllocate(8, "test", 2));
         }
         block[0] = 'k';
         bool refused = false;
         try {
           block = static_cast<char*>(MemReallocate(block, 4096, "test", 3));
         } catch (const Memory_Alloc&) {
           refused = true;
         }
         EXPECT_EQ(block[0], 'k');
         MemFree(block);
         return refused;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seam);
    for (int64_t n = 0; n <= 3; ++n) {
      MemRefuseNthForTest(n);
      for (int64_t k = 1; k <= 3; ++k) {
        const int64_t inUse = MemBytesInUse();
        const bool refused = c.refused();
        EXPECT_EQ(MemBytesInUse(), inUse) << "allocation " << k << ", " << n << " refused";
        EXPECT_EQ(refused, k == n) << "allocation " << k << ", " << n << " refused";
      }
      EXPECT_EQ(MemCountedForTest(), 3);
      EXPECT_EQ(MemRefusedForTest(), n > 0 ? 1 : 0);
      MemWatchForTest(false);
    }
  }
  MemRefuseNthForTest(1);
  {
    MemErrorScope reporting;
    ::operator delete(::operator new(16));
  }
  EXPECT_EQ(MemCountedForTest(), 0);
  MemWatchForTest(false);
}

#include "vuvudod/core/dataspace.h"

#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/scopedhold.h"

#include "tests/twclib/stubs/twstubs.h"
#include "twClib/array.h"
#include "twClib/twalloc.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <new>
#include <string>

namespace {

int liveObjects = 0;

class Cached : public DataSpaceObject {
public:
  explicit Cached(int v) : value(v) { ++liveObjects; }
  ~Cached() override { --liveObjects; }
  int value;
};

int64_t fakeNow = 0;
int64_t FakeClock() { return ++fakeNow; }

int purgedBlocks = 0;
void CountingFree(void* block) {
  ++purgedBlocks;
  DataSpaceFreeBlock(block);
}

// The delete hook as the program was loaded, before any test ran: linking
// the data spaces in must not install it (start-up does, explicitly).
DataSpaceDeleteHook hookAtLoad = nullptr;

class HookAtLoad : public ::testing::Environment {
public:
  void SetUp() override {
    hookAtLoad = SetDataSpaceDeleteHook(nullptr);
    SetDataSpaceDeleteHook(hookAtLoad);
  }
};
::testing::Environment* const hookAtLoadEnvironment = ::testing::AddGlobalTestEnvironment(new HookAtLoad);

class DataSpaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    DataSpaceResetAll();
    DataSpaceInstallDeleteHook();
    DataSpaceSetClock(&FakeClock);
    liveObjects = 0;
    purgedBlocks = 0;
    twstubs::ClearMessages();
  }
  void TearDown() override {
    DataSpaceResetAll();
    SetDataSpaceDeleteHook(nullptr);
    DataSpaceSetClock(nullptr);
  }
};

TEST_F(DataSpaceTest, OnlyTheExplicitCallInstallsTheDeleteHook) {
  EXPECT_NE(hookAtLoad, &DataSpaceDeleteActive);
  int32_t id = 0;
  DataSpaceAllocBlock(id, 1, &CountingFree, 16);
  DataSpaceCommit(id);
  SetDataSpaceDeleteHook(nullptr);
  DataSpaceDelete(id);
  EXPECT_TRUE(DataSpaceIsActive(id));
  DataSpaceInstallDeleteHook();
  DataSpaceDelete(id);
  EXPECT_FALSE(DataSpaceIsActive(id));
  EXPECT_EQ(purgedBlocks, 1);
}

// The owner's cycle: lock, recompute when purged, store, commit, unlock.
int UseCache(int32_t& id, int value, bool& recomputed) {
  DataSpaceHandle<Cached> handle(id, 3);
  recomputed = !handle.IsValid();
  if (recomputed) {
    handle.Set(new Cached(value));
    handle.Commit();
  }
  return handle.Get()->value;
}

TEST_F(DataSpaceTest, OwnerCycleRecomputesOnlyAfterAPurge) {
  int32_t id = 0;
  bool recomputed = false;
  EXPECT_EQ(UseCache(id, 5, recomputed), 5);
  EXPECT_TRUE(recomputed);
  EXPECT_NE(id, 0);
  DataSpaceCommitAll();
  EXPECT_EQ(UseCache(id, 6, recomputed), 5);
  EXPECT_FALSE(recomputed);
  DataSpaceCommitAll();
  ASSERT_EQ(DataSpacePurgeChoice(2), id);
  ASSERT_TRUE(MemPurge(2));
  EXPECT_EQ(liveObjects, 0);
  EXPECT_EQ(UseCache(id, 7, recomputed), 7);
  EXPECT_TRUE(recomputed);
  EXPECT_EQ(liveObjects, 1);
}

TEST_F(DataSpaceTest, UncommittedSpaceDoesNotLock) {
  int32_t id = 0;
  void* block = DataSpaceAllocBlock(id, 1, &CountingFree, 32);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(DataSpaceLock(1, id), nullptr);
  DataSpaceCommit(id);
  EXPECT_EQ(DataSpaceLock(1, id), block);
  EXPECT_EQ(DataSpaceLock(1, 999), nullptr);
}

TEST_F(DataSpaceTest, OnlySpacesOfEarlierPassesArePurgeable) {
  int32_t earlier = 0, current = 0;
  DataSpaceAllocBlock(earlier, 1, &CountingFree, 32);
  DataSpaceCommit(earlier);
  DataSpaceUnlock(earlier);
  DataSpaceCommitAll();
  EXPECT_EQ(DataSpacePurgeChoice(2), earlier);
  // Locked and unlocked again in this pass: kept for the pass.
  DataSpaceLock(1, earlier);
  DataSpaceUnlock(earlier);
  DataSpaceAllocBlock(current, 1, &CountingFree, 32);
  DataSpaceCommit(current);
  DataSpaceUnlock(current);
  EXPECT_EQ(DataSpacePurgeChoice(2), 0);
  DataSpaceCommitAll();
  EXPECT_EQ(DataSpacePurgeChoice(2), earlier);
}

TEST_F(DataSpaceTest, ReuseKeepsIdAndPriorityDropsContentAndGoesPending) {
  int32_t id = 0;
  DataSpaceAllocBlock(id, 1, &CountingFree, 32);
  DataSpaceSetPriority(id, 4);
  DataSpaceCommit(id);
  ASSERT_TRUE(DataSpaceIsActive(id));
  int32_t before = id;
  void* block = DataSpaceAllocBlock(id, 2, &CountingFree, 64);
  EXPECT_EQ(id, before);
  EXPECT_EQ(purgedBlocks, 1);
  EXPECT_TRUE(DataSpaceIsPending(id));
  EXPECT_FALSE(DataSpaceIsActive(id));
  EXPECT_EQ(DataSpaceLock(1, id), nullptr);
  DataSpaceCommit(id);
  EXPECT_EQ(DataSpaceLock(1, id), block);
  DataSpaceUnlock(id);
  DataSpaceCommitAll();
  // Priority 4 kept: a priority-2 space goes first.
  int32_t other = 0;
  DataSpaceAllocBlock(other, 1, &CountingFree, 8);
  DataSpaceCommit(other);
  DataSpaceUnlock(other);
  DataSpaceCommitAll();
  EXPECT_EQ(DataSpacePurgeChoice(2), other);
}

TEST_F(DataSpaceTest, HandleStoresNewIdOrRemakesAStaleOne) {
  int32_t id = 0;
  {
    DataSpaceHandle<Cached> handle(id, 1);
    handle.Set(new Cached(1));
    handle.Commit();
  }
  ASSERT_NE(id, 0);
  int32_t old = id;
  DataSpaceDelete(id);
  EXPECT_FALSE(DataSpaceIsActive(old));
  {
    DataSpaceHandle<Cached> handle(id, 1);
    EXPECT_FALSE(handle.IsValid());
    handle.Set(new Cached(2));
    handle.Commit();
  }
  EXPECT_EQ(id, old);
  EXPECT_TRUE(DataSpaceIsActive(old));
}

TEST_F(DataSpaceTest, DeletingAHeldObjectDetachesIt) {
  int32_t id = 0;
  Cached* object;
  {
    DataSpaceHandle<Cached> handle(id, 1);
    object = handle.Set(new Cached(1));
    handle.Commit();
  }
  delete object;
  EXPECT_EQ(liveObjects, 0);
  DataSpaceDelete(id); // deletes nothing a second time
  EXPECT_EQ(liveObjects, 0);
}

TEST_F(DataSpaceTest, IdsInTheSameBucketAreBothFound) {
  ASSERT_TRUE(DataSpaceReuse(7, 1, &CountingFree));
  ASSERT_TRUE(DataSpaceReuse(7 + 512, 1, &CountingFree));
  ASSERT_TRUE(DataSpaceReuse(7 + 1024, 1, &CountingFree));
  for (int32_t id : {7, 7 + 512, 7 + 1024}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(DataSpaceIsPending(id));
    DataSpaceAttach(id, MemAllocate(8, "test", 1));
    DataSpaceCommit(id);
    EXPECT_NE(DataSpaceLock(1, id), nullptr);
  }
  DataSpaceDelete(7 + 512);
  EXPECT_TRUE(DataSpaceIsActive(7));
  EXPECT_FALSE(DataSpaceIsActive(7 + 512));
  EXPECT_TRUE(DataSpaceIsActive(7 + 1024));
}

TEST_F(DataSpaceTest, CommittingWithoutContentIsReportedAndStaysPending) {
  int32_t id = DataSpaceCreate(1, nullptr);
  DataSpaceCommit(id);
  EXPECT_TRUE(DataSpaceIsPending(id));
  std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "vuvuDOD: Illegal memory space - NULL base pointer\n");
}

TEST_F(DataSpaceTest, OperationsOnUnknownIdsDoNothing) {
  DataSpaceUnlock(42);
  DataSpaceDelete(42);
  DataSpaceSetPriority(42, 1);
  DataSpaceAttach(42, nullptr);
  EXPECT_EQ(DataSpaceLock(1, 42), nullptr);
  EXPECT_EQ(DataSpaceCount(), 0);
}

TEST_F(DataSpaceTest, DumpShowsFullAddresses) {
  int32_t id = 0;
  Cached* object;
  {
    DataSpaceHandle<Cached> handle(id, 9);
    object = handle.Set(new Cached(1));
  }
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  DataSpaceDumpAll(stream);
  std::fclose(stream);
  char address[64];
  std::snprintf(address, sizeof address, "0x%" PRIxPTR "\n", reinterpret_cast<uintptr_t>(object));
  std::string dump(text);
  std::free(text);
  EXPECT_NE(dump.find("  1     1     2    9     0  "), std::string::npos) << dump;
  EXPECT_NE(dump.find(address), std::string::npos) << dump;
}

// A fill of an owner's space, whichever way the space is taken: unwound
// before its commit, the space goes with its content and the owner's id
// becomes 0, so that no render pass commits the half-made content; a
// committed fill stays live; a fill unwound before it took a space leaves
// the owner's as it was.
TEST_F(DataSpaceTest, AFillUnwoundBeforeItsCommitTakesItsSpaceAway) {
  struct Failed {};
  struct Case {
    const char* way;
    bool live;   // the owner's space is live before the fill
    bool taken;  // the fill takes a space
    bool commit; // the fill commits
    void (*take)(DataSpaceFill& fill);
  } cases[] = {
      {"a block in a new space", false, true, false,
       [](DataSpaceFill& f) { f.AllocBlock(1, &CountingFree, 16); }},
      {"a block in the owner's space", true, true, false,
       [](DataSpaceFill& f) { f.AllocBlock(1, &CountingFree, 16); }},
      {"a made space", false, true, false,
       [](DataSpaceFill& f) {
         ASSERT_TRUE(f.Make(1, &CountingFree));
         f.Attach(MemAllocate(16, "test", 1));
       }},
      {"the owner's space reused", true, true, false,
       [](DataSpaceFill& f) {
         ASSERT_TRUE(f.Reuse(1, &CountingFree));
         f.Attach(MemAllocate(16, "test", 1));
       }},
      {"nothing taken", true, false, false, [](DataSpaceFill&) {}},
      {"committed", true, true, true, [](DataSpaceFill& f) { f.AllocBlock(1, &CountingFree, 16); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    DataSpaceResetAll();
    purgedBlocks = 0;
    int32_t id = 0;
    if (c.live) {
      DataSpaceAllocBlock(id, 1, &CountingFree, 16);
      DataSpaceCommit(id);
      DataSpaceUnlock(id);
    }
    const int32_t before = id;
    try {
      DataSpaceFill fill(id);
      c.take(fill);
      if (c.commit) {
        EXPECT_TRUE(fill.Commit());
        DataSpaceUnlock(fill.Id());
      }
      throw Failed();
    } catch (const Failed&) {}
    DataSpaceCommitAll(); // the next render pass
    if (c.commit || !c.taken) {
      EXPECT_EQ(id, before);
      EXPECT_TRUE(DataSpaceIsActive(id));
      EXPECT_NE(DataSpaceLock(1, id), nullptr);
      DataSpaceUnlock(id);
      continue;
    }
    EXPECT_EQ(id, 0);
    EXPECT_EQ(DataSpaceCount(), 0);
    EXPECT_EQ(purgedBlocks, c.live ? 2 : 1); // the old content, then the new
  }
}

TEST_F(DataSpaceTest, KeyedArrayCellsDeleteTheirSpaces) {
  int32_t id = 0;
  DataSpaceAllocBlock(id, 1, &CountingFree, 16);
  DataSpaceCommit(id);
  DataSpaceUnlock(id);
  {
    Array cache;
    Array_Ref ref(&cache, 2, 3);
    ref.SetText(id);
  }
  EXPECT_EQ(purgedBlocks, 1);
  EXPECT_FALSE(DataSpaceIsActive(id));
}

} // namespace

// Set takes the object: when no space can be made or reused for it (the
// memory limit refuses the space's own record) it is deleted, not lost.
TEST_F(DataSpaceTest, AnObjectThatCannotBeStoredIsDeletedNotLost) {
  DataSpaceCommitAll();
  Cached* fresh = new Cached(1);
  Cached* stale = new Cached(2);
  MemSetLimit(1);
  int32_t id = 0, staleId = 999;
  {
    DataSpaceHandle<Cached> handle(id, 3);
    EXPECT_THROW(handle.Set(fresh), DataSpace_Create);
    DataSpaceHandle<Cached> again(staleId, 3);
    EXPECT_THROW(again.Set(stale), DataSpace_Reuse);
  }
  MemResetLimits();
  EXPECT_EQ(liveObjects, 0);
  EXPECT_EQ(id, 0);
}

namespace {
// Data whose Release fails (a lookup that no longer finds its scheme).
struct FailingRelease {
  int* data;
  int* Get() { return data; }
  void Release() { throw DataSpace_Reuse("test", 5); }
};
} // namespace

// The end of a scope gives its data back in a destructor: a Release that
// throws there is reported, and the scope ends as usual.
TEST_F(DataSpaceTest, AReleaseThatThrowsAtTheEndOfAScopeIsReported) {
  int value = 3;
  EXPECT_NO_THROW({ ScopedHold<FailingRelease> held(&value); });
  const std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "vuvuDOD: Unable to reuse data space\n");
  // Given back before the end, its failure is the caller's.
  ScopedHold<FailingRelease> early(&value);
  EXPECT_THROW(early.Release(), DataSpace_Reuse);
}

// A block refused memory at any allocation in turn takes the space made for
// it along: the owner's id is back at 0 and nothing is left pending, to be
// committed later with no owner. The next block is had.
TEST_F(DataSpaceTest, ARefusedBlockLeavesNoSpaceBehind) {
  for (int64_t n = 1; n < 100; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
    DataSpaceResetAll();
    int32_t id = 0;
    bool thrown = false;
    MemRefuseNthForTest(n);
    try {
      DataSpaceAllocBlock(id, 1, &CountingFree, 32);
    } catch (const std::bad_alloc&) {
      thrown = true;
    } catch (const twError&) {
      thrown = true;
    }
    const bool refused = MemRefusedForTest() > 0;
    MemWatchForTest(false);
    EXPECT_EQ(id == 0, thrown);
    EXPECT_EQ(DataSpaceCount(), thrown ? 0 : 1);
    int32_t next = 0;
    ASSERT_NE(DataSpaceAllocBlock(next, 1, &CountingFree, 32), nullptr);
    EXPECT_NE(next, 0);
    EXPECT_NE(next, id);
    if (!refused) break;
  }
}

/*
 * Exercises the C hash table through its lookup modes, bucket choice, chaining, deletion, bulk
 * release, the find/link/unlink primitives, null arguments and allocation failure. Each test gets
 * a fresh 13-bucket table built through a counting allocator that SetUp installs. TearDown
 * destroys the table and requires every counted block to have been returned, so a test that leaves
 * entries behind fails there. Keys carry their own hash, which lets a test pick chains directly,
 * and the release callbacks only record the pointers they are handed.
 */
#include "twClib/hashtable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// A key carries the hash the table is to see, so placement is under the
// test's control; keys are equal when their ids are.
struct Key {
  int hash;
  int id;
};

// The hash function the table is created with returns the key's hash field unchanged, so {18, 2}
// lands in bucket 18 % 13 = 5.
int HashOf(const void* key) { return static_cast<const Key*>(key)->hash; }

// Equality looks at ids only; the absent key {3, 99} in the delete test shows that sharing a hash
// with a stored key is not enough to match.
int SameId(const void* a, const void* b) {
  return static_cast<const Key*>(a)->id == static_cast<const Key*>(b)->id;
}

// Release callbacks for HashDelete and HashFreeAll free nothing; they record the pointers they
// get, in call order, so a test can check which stored key and value reached them.
std::vector<void*> gFreedKeys;
std::vector<void*> gFreedValues;
void FreeKey(void* k) { gFreedKeys.push_back(k); }
void FreeValue(void* v) { gFreedValues.push_back(v); }

// The table's allocator, counting live blocks and refusing the n-th request.
int gLive = 0;
int gCalls = 0;
int gFailAt = 0;
// Each call raises gCalls, and the call whose number equals gFailAt returns null without touching
// gLive. With gFailAt 0 the raised count never matches, so nothing fails; with gFailAt 2, the
// second call since gCalls was last reset fails.
void* CountingAlloc(std::size_t size) {
  if (++gCalls == gFailAt) return nullptr;
  ++gLive;
  return std::malloc(size);
}
// Only non-null blocks lower gLive, matching CountingAlloc, which counts only the blocks it hands
// out.
void CountingFree(void* block) {
  if (block) --gLive;
  std::free(block);
}

class HashTableTest : public testing::Test {
protected:
  // Counters are cleared before the allocator is installed, so the table's own blocks are the
  // first counted: after HashCreate, gLive is 2.
  void SetUp() override {
    gFreedKeys.clear();
    gFreedValues.clear();
    gLive = gCalls = gFailAt = 0;
    HashSetAllocator(CountingAlloc, CountingFree);
    table_ = HashCreate(13, HashOf, SameId);
    ASSERT_NE(table_, nullptr);
  }
  void TearDown() override {
    // Release functions are null because keys and values are the test's stack objects, so only the
    // table's blocks are freed and gLive must return to 0.
    HashDestroy(table_, nullptr, nullptr);
    EXPECT_EQ(gLive, 0) << "blocks left allocated";
    HashSetAllocator(nullptr, nullptr);
  }
  // Builds a stack probe for HashLookup; when the mode inserts, the table stores the probe's key
  // and value pointers, as LookupModes sees with &a and &value in the returned entry.
  HashEntry* Lookup(Key* k, unsigned mode, void* value = nullptr) {
    HashEntry probe;
    probe.key = k;
    probe.value = value;
    return HashLookup(table_, &probe, mode);
  }
  // Only the probe's key is set; HashDelete finds the entry by it and returns 1 when it removed
  // one, 0 otherwise.
  int Delete(Key* k, HashRelease_t fk, HashRelease_t fv) {
    HashEntry probe;
    probe.key = k;
    return HashDelete(table_, &probe, fk, fv);
  }

  HashTable* table_ = nullptr;
};

TEST_F(HashTableTest, LookupModes) {
  Key a{7, 1};
  Key sameAsA{7, 1};
  int value = 42;

  // The assertions fix the modes: 0 finds only, 2 inserts only when the key is absent and gives
  // null when it exists, 1 finds or inserts, and 3 and all-ones give null.
  EXPECT_EQ(Lookup(&a, 0), nullptr);
  HashEntry* first = Lookup(&a, 2, &value);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->key, &a);
  EXPECT_EQ(first->value, &value);
  EXPECT_EQ(Lookup(&sameAsA, 2), nullptr) << "mode 2 inserts only when absent";
  EXPECT_EQ(Lookup(&sameAsA, 1), first) << "mode 1 finds the existing entry";
  EXPECT_EQ(Lookup(&sameAsA, 1), first);
  EXPECT_EQ(Lookup(&sameAsA, 0), first);
  EXPECT_EQ(Lookup(&a, 3), nullptr);
  EXPECT_EQ(Lookup(&a, 0xFFFFFFFFu), nullptr);

  Key b{8, 2};
  HashEntry* made = Lookup(&b, 1, &value);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Lookup(&b, 1), made);
  // The count is the table block, the chain array and the entries for a and b; the refused mode-2
  // insert and the mode-1 finds allocated nothing.
  EXPECT_EQ(gLive, 4) << "table, chains and two entries";
}

// The expected bucket is the hash's magnitude modulo the count: -18 over 13 gives 18 % 13 = 5, and
// -129 over 128 gives 1. INT_MIN, whose magnitude does not fit an int, is expected in bucket 0 for
// both counts, and a single bucket takes every hash.
TEST_F(HashTableTest, BucketsByAbsoluteValueModuloCount) {
  struct Case {
    int hash;
    int buckets;
    int bucket;
  } const cases[] = {
      {0, 13, 0},
      {5, 13, 5},
      {12, 13, 12},
      {13, 13, 0},
      {18, 13, 5},
      {-5, 13, 5},
      {-18, 13, 5},
      {INT_MAX, 13, INT_MAX % 13},
      {-INT_MAX, 13, INT_MAX % 13},
      {INT_MIN, 13, 0},
      {INT_MIN, 128, 0},
      {-129, 128, 1},
      {7, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hash << " over " << c.buckets);
    EXPECT_EQ(HashBucket(c.hash, c.buckets), c.bucket);
  }
}

// Hashes 5, 18, -5 and -31 all reach bucket 5 (31 % 13 = 5), so walking the chain shows that new
// entries are appended at the tail.
TEST_F(HashTableTest, CollidingKeysShareAChainInInsertionOrder) {
  Key keys[] = {{5, 1}, {18, 2}, {-5, 3}, {-31, 4}, {INT_MIN, 5}, {0, 6}};
  for (Key& k : keys) ASSERT_NE(Lookup(&k, 2), nullptr);
  // 5, 18, -5 and -31 all belong to chain 5, in the order they went in.
  std::vector<int> chain5;
  for (HashEntry* e = table_->chains[5]; e; e = e->next) chain5.push_back(static_cast<Key*>(e->key)->id);
  EXPECT_EQ(chain5, (std::vector<int>{1, 2, 3, 4}));
  // The most negative hash lands in chain 0, behind nothing but its peers.
  std::vector<int> chain0;
  for (HashEntry* e = table_->chains[0]; e; e = e->next) chain0.push_back(static_cast<Key*>(e->key)->id);
  EXPECT_EQ(chain0, (std::vector<int>{5, 6}));
  // Each probe is a separate Key with equal fields, so the entry is found by hash and id, and the
  // stored key must still be the pointer given at insertion.
  for (Key& k : keys) {
    Key probe{k.hash, k.id};
    HashEntry* e = Lookup(&probe, 0);
    ASSERT_NE(e, nullptr) << k.id;
    EXPECT_EQ(e->key, &k);
  }
}

// Keys a and b share chain 3 (16 % 13 = 3), so the test removes the head of a two-entry chain.
TEST_F(HashTableTest, DeleteReleasesOnlyWhatItRemoves) {
  Key a{3, 1};
  Key b{16, 2}; // same chain as a
  int va = 1, vb = 2;
  Lookup(&a, 2, &va);
  Lookup(&b, 2, &vb);

  Key absent{3, 99};
  EXPECT_EQ(Delete(&absent, FreeKey, FreeValue), 0);
  EXPECT_TRUE(gFreedKeys.empty());
  EXPECT_TRUE(gFreedValues.empty());

  Key probeA{3, 1};
  EXPECT_EQ(Delete(&probeA, FreeKey, FreeValue), 1);
  // The callbacks receive the stored key and value, not the probe's key.
  EXPECT_EQ(gFreedKeys, (std::vector<void*>{&a}));
  EXPECT_EQ(gFreedValues, (std::vector<void*>{&va}));
  EXPECT_EQ(Lookup(&probeA, 0), nullptr);
  ASSERT_NE(Lookup(&b, 0), nullptr) << "the rest of the chain stays linked";
  EXPECT_EQ(Delete(&probeA, FreeKey, FreeValue), 0) << "a second delete finds nothing";

  Key probeB{16, 2};
  // A null key callback is skipped while the value callback still runs, leaving one key and two
  // values recorded in total.
  EXPECT_EQ(Delete(&probeB, nullptr, FreeValue), 1) << "release functions are optional";
  EXPECT_EQ(gFreedKeys.size(), 1u);
  EXPECT_EQ(gFreedValues.size(), 2u);
  EXPECT_EQ(table_->chains[3], nullptr);
}

// Keys 1 and 14 share chain 1, and 2 and -2 share chain 2. Afterwards every chain is empty, yet
// the table block and chain array remain, so a later insert works.
TEST_F(HashTableTest, FreeAllReleasesEveryEntryAndKeepsTheTableUsable) {
  Key keys[] = {{1, 1}, {14, 2}, {2, 3}, {-2, 4}};
  int values[4] = {};
  for (int i = 0; i < 4; ++i) Lookup(&keys[i], 2, &values[i]);
  HashFreeAll(table_, FreeKey, FreeValue);
  EXPECT_EQ(gFreedKeys.size(), 4u);
  EXPECT_EQ(gFreedValues.size(), 4u);
  for (int i = 0; i < table_->buckets; ++i) EXPECT_EQ(table_->chains[i], nullptr);
  EXPECT_EQ(gLive, 2) << "only the table and its chains remain";
  EXPECT_NE(Lookup(&keys[0], 2), nullptr);
}

// Key a sits alone in chain 4 and b (17 % 13 = 4) is absent, so HashFind reports no entry and
// returns the address of a's next field, the tail slot where HashNewEntry links b.
TEST_F(HashTableTest, FindGivesTheInsertionPlaceWhenAbsent) {
  Key a{4, 1};
  Lookup(&a, 2);
  Key b{17, 2};
  HashEntry probe;
  probe.key = &b;
  // A non-null sentinel shows that HashFind really writes null.
  HashEntry* found = reinterpret_cast<HashEntry*>(1);
  HashEntry** link = nullptr;
  HashFind(table_, &probe, &found, &link);
  EXPECT_EQ(found, nullptr);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link, &table_->chains[4]->next);
  HashEntry* made = HashNewEntry(link, &b, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(table_->chains[4]->next, made);
  // With b present, the link is the slot that points at it, which HashUnlink uses to splice b out;
  // TearDown's leak count then also needs b's block to be released.
  HashFind(table_, &probe, &found, &link);
  EXPECT_EQ(found, made);
  HashUnlink(link, made);
  EXPECT_EQ(table_->chains[4]->next, nullptr);
}

// Every call here gets a null: none may invoke a callback or leave an output sentinel in place.
// HashCreate also refuses a zero or negative bucket count and a missing hash function.
TEST_F(HashTableTest, NullTableAndNullArgumentsAreHarmless) {
  Key a{1, 1};
  HashEntry probe;
  probe.key = &a;
  EXPECT_EQ(HashLookup(nullptr, &probe, 1), nullptr);
  EXPECT_EQ(HashLookup(table_, nullptr, 1), nullptr);
  EXPECT_EQ(HashDelete(nullptr, &probe, FreeKey, FreeValue), 0);
  HashFreeAll(nullptr, FreeKey, FreeValue);
  HashDestroy(nullptr, FreeKey, FreeValue);
  HashEntry* found = reinterpret_cast<HashEntry*>(1);
  HashEntry** link = reinterpret_cast<HashEntry**>(1);
  HashFind(nullptr, &probe, &found, &link);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(HashNewEntry(nullptr, &a, nullptr), nullptr);
  HashUnlink(nullptr, nullptr);
  EXPECT_TRUE(gFreedKeys.empty());
  EXPECT_EQ(HashCreate(0, HashOf, SameId), nullptr);
  EXPECT_EQ(HashCreate(-4, HashOf, SameId), nullptr);
  EXPECT_EQ(HashCreate(4, nullptr, SameId), nullptr);
}

TEST_F(HashTableTest, OutOfMemoryReturnsNullAndLeaksNothing) {
  const int before = gLive;
  // HashCreate makes two allocations. Failing the first and then the second must both give null,
  // and gLive returning to its old value shows the first block is released when the second fails.
  for (int failAt = 1; failAt <= 2; ++failAt) {
    SCOPED_TRACE(failAt);
    // The reset makes gFailAt count from this HashCreate call.
    gCalls = 0;
    gFailAt = failAt;
    EXPECT_EQ(HashCreate(128, HashOf, SameId), nullptr);
    EXPECT_EQ(gLive, before);
  }
  gCalls = 0;
  gFailAt = 1;
  Key a{9, 1};
  EXPECT_EQ(Lookup(&a, 1), nullptr) << "a failed entry allocation gives null";
  // The failed lookup used up call number 1, so the count is reset again to make the mode-2 insert
  // fail too; chain 9 staying empty shows nothing half-built was linked.
  gCalls = 0;
  EXPECT_EQ(Lookup(&a, 2), nullptr);
  EXPECT_EQ(table_->chains[9], nullptr);
  gFailAt = 0;
  EXPECT_NE(Lookup(&a, 1), nullptr);
}

} // namespace

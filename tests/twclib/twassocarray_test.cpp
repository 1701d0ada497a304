/*
 * Tests the associative array template: the text-key hash HashIt and bucket choice, storing,
 * reading, overwriting and deleting through the subscript proxy, the exception for a missing key,
 * integer keys sharing buckets, and failed allocations. Failures and the recorded allocation site
 * come from the replaced global operators of twtestalloc, armed only between Start and Stop.
 */
#include "twClib/twassocarray.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/twclib/testalloc/twtestalloc.h"

namespace {

// The table follows the formula the last case spells out: h starts at 1, each byte b gives h = (b
// * h) % (bucks - 1) + 1, and the bucket is h % bucks. So the empty string gives 1, "a" (97) gives
// 97 % 12 + 1 = 2, and "ab" goes on with 98 * 2 % 12 + 1 = 5. With one bucket the formula's
// modulus would be zero, so the expected 0 is HashIt's own case.
TEST(twAssocArray, TextKeyBuckets) {
  struct Case {
    const char* key; // nullptr: a null string
    int bucks;
    int bucket;
  } cases[] = {
      {"a", 13, 2},
      {"ab", 13, 5},
      {nullptr, 13, 0},
      {"", 13, 1},
      {"a", 1, 0},                  // one bucket: no division by zero
      {"\xFF\xFF\xFF\xFF", 512, 0}, // bytes taken unsigned: computed below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key ? c.key : "<null>") + " / " + std::to_string(c.bucks));
    int expect = c.bucket;
    // The expectation is computed with each byte taken as 255, so a hash that read the bytes as
    // negative chars would miss it.
    if (c.key && std::string(c.key) == "\xFF\xFF\xFF\xFF") {
      long h = 1;
      for (int i = 0; i < 4; ++i) h = (255 * h) % (c.bucks - 1) + 1;
      expect = static_cast<int>(h % c.bucks);
    }
    EXPECT_EQ(HashIt(c.bucks, twString(c.key)), expect);
  }
  twAssocArray<twString, int> table(13);
  EXPECT_EQ(table.BucketNumber(twString("ab")), 5);
}

TEST(twAssocArray, StoreReadOverwriteDelete) {
  twAssocArray<twString, int> t(13);
  t["a"] = 5;
  t["a"] = 7;
  EXPECT_EQ(static_cast<int>(t["a"]), 7);
  EXPECT_EQ(t.Exists("a"), 1);

  EXPECT_EQ(t.Exists("b"), 0);
  // Reading an absent key throws and, as the next line checks, does not create the key.
  EXPECT_THROW(static_cast<int>(t["b"]), twNoSuchEntry);
  EXPECT_EQ(t.Exists("b"), 0);

  // Pre-decrement on the proxy removes the entry; it does not change the stored value.
  --t["a"];
  EXPECT_EQ(t.Exists("a"), 0);
  --t["a"]; // an absent key is no error
  EXPECT_EQ(t.RetreiveFromList("a"), nullptr);

  t["Key"] = 1;
  t["key"] = 2;
  EXPECT_EQ(static_cast<int>(t["Key"]), 1);
  EXPECT_EQ(static_cast<int>(t["key"]), 2);

  // Assignment returns the proxy, so a chained store reaches both keys.
  t["x"] = t["y"] = 9; // stores chain
  EXPECT_EQ(static_cast<int>(t["x"]), 9);
  EXPECT_EQ(static_cast<int>(t["y"]), 9);
  t["z"] = t["x"]; // a proxy assigned from a proxy stores the value read
  EXPECT_EQ(static_cast<int>(t["z"]), 9);

  // Null and empty keys are distinct keys.
  t[twString()] = 10;
  t[twString("")] = 11;
  EXPECT_EQ(static_cast<int>(t[twString()]), 10);
  EXPECT_EQ(static_cast<int>(t[twString("")]), 11);
}

// The exception's file tag, line and code are pinned, so any change to where or how a read of an
// absent key throws shows up here.
TEST(twAssocArray, MissingKeyRaisesAtTheFixedPosition) {
  twAssocArray<twString, int> t(13);
  try {
    int v = t["absent"];
    ADD_FAILURE() << v;
  } catch (const twNoSuchEntry& e) {
    EXPECT_STREQ(static_cast<const char*>(e.GetFile()), "twAssocArray");
    EXPECT_EQ(e.GetLine(), 173);
    EXPECT_EQ(e.GetCode(), 6);
  }
}

// With 512 buckets, 517 and 5 share bucket 5, and deleting one must leave the other readable in
// the same chain.
TEST(twAssocArray, UnsignedKeysShareBuckets) {
  twAssocArray<unsigned, int> t(512);
  EXPECT_EQ(t.BucketNumber(5u), 5);
  EXPECT_EQ(t.BucketNumber(517u), 5);
  t[5u] = 50;
  t[517u] = 5170;
  EXPECT_EQ(static_cast<int>(t[5u]), 50);
  EXPECT_EQ(static_cast<int>(t[517u]), 5170);
  --t[5u];
  EXPECT_EQ(static_cast<int>(t[517u]), 5170);
  EXPECT_EQ(t.Exists(5u), 0);

  // Signed ids are taken unsigned: the most negative one has a bucket too.
  twAssocArray<int, int> s(7);
  s[INT_MIN] = 1;
  s[-1] = 2;
  EXPECT_EQ(static_cast<int>(s[INT_MIN]), 1);
  EXPECT_EQ(static_cast<int>(s[-1]), 2);
  // Taken unsigned, -1 is 0xFFFFFFFF before the modulo by 7.
  EXPECT_EQ(s.BucketNumber(-1), static_cast<int>(0xFFFFFFFFu % 7u));
}

TEST(twAssocArray, AllocationFailures) {
  twtestalloc::Start();
  // The first watched allocation is the constructor's bucket array, and its failure surfaces as
  // twInvalidAlloc.
  twtestalloc::FailNth(1);
  EXPECT_THROW((twAssocArray<twString, int>(13)), twInvalidAlloc);
  twtestalloc::Stop();

  twAssocArray<unsigned, int> t(8);
  t[1u] = 1;
  twtestalloc::Start();
  twtestalloc::FailNth(1);
  // Here the first allocation belongs to storing a new key. After the twList_Alloc throw, the key
  // is absent and the earlier entry is intact.
  EXPECT_THROW(t[2u] = 2, twList_Alloc);
  twtestalloc::Stop();
  EXPECT_EQ(t.Exists(2u), 0);
  EXPECT_EQ(static_cast<int>(t[1u]), 1);
}

TEST(twAssocArray, BucketArrayRecordsItsSite) {
  twtestalloc::Start();
  { twAssocArray<unsigned, int> t(4); }
  twtestalloc::Stop();
  const auto blocks = twtestalloc::Blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].file, "twAssocArray");
  EXPECT_EQ(twtestalloc::Frees(), 1);
}

} // namespace

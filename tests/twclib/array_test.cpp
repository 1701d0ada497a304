/*
 * Tests the keyed cell store Array through Array_Ref handles. Each handle names its cell by a key
 * of a data id and two whole numbers, and equal keys share one cell. Destroying the store passes
 * the data spaces its cells name to a stub hook. The fixture clears the stub's record and turns
 * recording on before each test and off after it. Further tests check what the test allocator sees
 * of cell allocation, then Point3_c and DataTime_c.
 */
#include "twClib/array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/twclib/stubs/twstubs.h"
#include "tests/twclib/testalloc/twtestalloc.h"
#include "twClib/datatime.h"
#include "twClib/point3.h"

namespace {

class ArrayTest : public testing::Test {
protected:
  void SetUp() override {
    twstubs::ClearDeletedDataSpaces();
    twstubs::RecordDataSpaceDeletes(true);
  }
  void TearDown() override { twstubs::RecordDataSpaceDeletes(false); }
};

TEST_F(ArrayTest, NewCellReadsEmpty) {
  Array a;
  // A cell never set reads as text 0 and compares equal to the value -1.0.
  Array_Ref r(&a, 1, 2);
  EXPECT_EQ(r.GetText(), 0);
  EXPECT_FALSE(r != -1.0);
  EXPECT_TRUE(r != 0.0);
  EXPECT_EQ(r.Key(), ArrayKey_c(Id_c(0), 1, 2));
}

TEST_F(ArrayTest, ShorthandKeys) {
  Array a;
  const Id_c d(7);
  struct Case {
    const char* name;
    Array_Ref ref;
    ArrayKey_c key;
  } cases[] = {
      {"(d, p, f)", Array_Ref(&a, 3, 4, &d), ArrayKey_c(7, 3, 4)},
      {"(d)", Array_Ref(&a, &d), ArrayKey_c(7, -2, -2)},
      {"(p, f)", Array_Ref(&a, 3, 4), ArrayKey_c(0, 3, 4)},
      {"(p, d)", Array_Ref(&a, 3, &d), ArrayKey_c(7, 3, -2)},
      {"(p, f, null)", Array_Ref(&a, 3, 4, nullptr), ArrayKey_c(0, 3, 4)},
  };
  // A missing part of the key becomes -2 and a missing or null id becomes 0, so the (p, f) and (p,
  // f, null) forms give the same key.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.ref.Key(), c.key);
  }
  // A default key is all -1, and a default Id_c holds -1.
  EXPECT_EQ(ArrayKey_c(), ArrayKey_c(-1, -1, -1));
  EXPECT_EQ(Id_c().GetId(), -1);
}

TEST_F(ArrayTest, EqualKeysShareOneCell) {
  Array a;
  const Id_c d(5);
  Array_Ref first(&a, 1, 2, &d);
  first.SetText(42);
  Array_Ref second(&a, 1, 2, &d);
  EXPECT_EQ(second.GetText(), 42);
  EXPECT_EQ(second.GetCell(), first.GetCell());
  *second.GetCell() = 43; // written through the cell address
  EXPECT_EQ(first.GetText(), 43);
  Array_Ref copy(first);
  EXPECT_EQ(copy.GetCell(), first.GetCell());
}

TEST_F(ArrayTest, KeysInOneBucketStayDistinct) {
  Array a;
  const Id_c d1(1), d2(2);
  // Both keys fall in one of 64 buckets, so the two cells below share a bucket and must still be
  // found apart.
  EXPECT_EQ(HashIt(64, ArrayKey_c(1, 2, -2)), HashIt(64, ArrayKey_c(2, 1, -2)));
  Array_Ref r1(&a, 2, -2, &d1);
  Array_Ref r2(&a, 1, -2, &d2);
  r1.SetText(11);
  r2.SetText(22);
  EXPECT_EQ(Array_Ref(&a, 2, -2, &d1).GetText(), 11);
  EXPECT_EQ(Array_Ref(&a, 1, -2, &d2).GetText(), 22);
  EXPECT_NE(r1.GetCell(), r2.GetCell());

  // Extreme parts must not overflow the bucket sum.
  const int b = HashIt(64, ArrayKey_c(INT32_MIN, INT32_MIN, INT32_MIN));
  // All three parts at INT32_MIN must still land in the range 0 to 63.
  EXPECT_GE(b, 0);
  EXPECT_LT(b, 64);
}

TEST_F(ArrayTest, DestroyingCellsDeletesTheirDataSpaces) {
  auto* a = new Array;
  Array_Ref(a, 1, 1).SetText(101);
  Array_Ref(a, 2, 1).SetText(0); // names no space
  Array_Ref(a, 3, 1).SetText(103);
  {
    // The handle keeps its cell alive past the delete below, so space 104 is freed only when the
    // handle leaves this scope.
    Array_Ref held(a, 4, 1);
    held.SetText(104);
    Array_Ref(a, 5, 1).SetText(105);
    EXPECT_TRUE(twstubs::DeletedDataSpaces().empty());
    delete a;
    auto deleted = twstubs::DeletedDataSpaces();
    std::sort(deleted.begin(), deleted.end());
    // Cell 2 held text 0, so it names no space and none is deleted for it.
    EXPECT_EQ(deleted, (std::vector<int>{101, 103, 105}));
    twstubs::ClearDeletedDataSpaces();
  }
  EXPECT_EQ(twstubs::DeletedDataSpaces(), std::vector<int>{104});
}

TEST_F(ArrayTest, WithoutAHookDeletingDoesNothing) {
  twstubs::RecordDataSpaceDeletes(false);
  {
    Array a;
    Array_Ref(&a, 1, 1).SetText(7);
  }
  EXPECT_TRUE(twstubs::DeletedDataSpaces().empty());
}

TEST_F(ArrayTest, SetPairStoresTheHalvesLowFirst) {
  Array a;
  Array_Ref r(&a, 1, 1);
  for (double v : {1.0, -2.5, 951782400.0, 6.7723044291792e16}) {
    SCOPED_TRACE(v);
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // The double's bit pattern is split into two 32-bit halves and passed with the low half first.
    r.SetPair(static_cast<int32_t>(bits & 0xFFFFFFFFu), static_cast<int32_t>(bits >> 32));
    EXPECT_EQ(r.GetValue(), v);
    EXPECT_FALSE(r != v);
  }
  r.SetValue(3.5);
  EXPECT_FALSE(r != 3.5);
}

TEST_F(ArrayTest, CellAllocationRecordsItsSiteAndFailures) {
  Array a;
  twtestalloc::Start();
  Array_Ref(&a, 1, 1).GetText();
  twtestalloc::Stop();
  bool cellSite = false;
  for (const auto& b : twtestalloc::Blocks())
    cellSite = cellSite || (b.file == "array" && b.size == sizeof(ArrayCell_c));
  EXPECT_TRUE(cellSite);

  for (int nth : {1, 2}) { // the cell, then its count cell
    SCOPED_TRACE(nth);
    twtestalloc::Start();
    twtestalloc::FailNth(nth);
    // Failing either allocation throws twRefPtr_Alloc, leaves no block live and adds no cell under
    // the key.
    EXPECT_THROW(Array_Ref(&a, 9, nth).GetText(), twRefPtr_Alloc);
    const long live = twtestalloc::LiveBlocks();
    twtestalloc::Stop();
    EXPECT_EQ(live, 0);
    EXPECT_EQ(a.Exists(ArrayKey_c(0, 9, nth)), 0);
  }
}

TEST(Point3, ConstructAndSet) {
  Point3_c empty;
  EXPECT_EQ(empty.x, 0.0f);
  Point3_c p(1.0f, 2.0f, 3.0f);
  Point3_c q(p);
  q.Set(4.0f, 5.0f, 6.0f);
  EXPECT_EQ(p.z, 3.0f);
  p = q;
  EXPECT_EQ(p.x, 4.0f);
  EXPECT_EQ(p.y, 5.0f);
  EXPECT_EQ(p.z, 6.0f);
}

TEST(DataTime, ComparesExactly) {
  DataTime_c empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty, DataTime_c(0.0));
  DataTime_c t(10.0);
  EXPECT_TRUE(t != empty);
  EXPECT_TRUE(empty < t);
  EXPECT_TRUE(t > empty);
  EXPECT_TRUE(t <= DataTime_c(10.0));
  // The comparison is exact: a difference of 1e-9 is enough to make the left side larger.
  EXPECT_FALSE(DataTime_c(10.0 + 1e-9) <= t);
  t += DataTime_c(5.0);
  EXPECT_EQ(t.GetTime(), 15.0);
  empty = t;
  EXPECT_EQ(empty, t);
}

} // namespace

/*
 * Tests twInfArray, a growable array whose store grows by a fixed step of elements, and uses the
 * twtestalloc watcher to check what it allocates, copies and frees. The cases cover access past
 * the used count, linear growth, reuse of the store after RemoveAll, Remove, the trigger pre-fill,
 * adding an element of the array to itself, clamping of the step, and allocation or copy failures
 * during growth, which must leave the array unchanged.
 */
#include "twClib/twinfarray.h"
#include "twClib/twstring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/twclib/testalloc/twtestalloc.h"

namespace {

// Element sizes of the array stores allocated while watching.
std::vector<size_t> ArraySizes() {
  // Keeps only blocks flagged as arrays, so the element stores are counted apart from any other
  // blocks.
  std::vector<size_t> sizes;
  for (const auto& b : twtestalloc::Blocks())
    if (b.array) sizes.push_back(b.size);
  return sizes;
}

TEST(twInfArray, NewArrayHoldsNothing) {
  twInfArray<int> a(10, -1);
  EXPECT_EQ(a.NumUsed(), 0);
  // Reading past the used count throws instead of creating the element.
  EXPECT_THROW(a[0], twInfAry_BadEntry);
  EXPECT_EQ(a.NumUsed(), 0);
  EXPECT_EQ(a.NumAllocated(), 0); // the failed access made no store
}

TEST(twInfArray, LinearGrowthAllocatesAndCopiesByTheStep) {
  twInfArray<int32_t> a(10, 0);
  struct Step {
    int addsBefore;   // elements already added
    size_t allocated; // elements of the new store
  } steps[] = {{0, 10}, {10, 20}, {20, 30}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.addsBefore);
    while (a.NumUsed() < s.addsBefore) a.Add(a.NumUsed());
    twtestalloc::Start();
    a.Add(a.NumUsed());
    twtestalloc::Stop();
    EXPECT_EQ(ArraySizes(), std::vector<size_t>{s.allocated * sizeof(int32_t)});
    // The first growth has no old store to free; every later growth frees exactly one.
    EXPECT_EQ(twtestalloc::Frees(), s.addsBefore ? 1 : 0); // the old store
    EXPECT_EQ(a.NumAllocated(), static_cast<int>(s.allocated));
    // Element i holds i, so this checks that every value survived the copy into the new store.
    for (int i = 0; i < a.NumUsed(); ++i) ASSERT_EQ(a[i], i) << "copied element " << i;
  }
}

TEST(twInfArray, RefillAfterRemoveAllAllocatesNothing) {
  twInfArray<int> a(10, 0);
  // With step 10, 25 adds leave 30 elements allocated; RemoveAll keeps that store, so 30 new adds
  // need no allocation.
  for (int i = 0; i < 25; ++i) a.Add(i);
  a.RemoveAll();
  EXPECT_EQ(a.NumUsed(), 0);
  twtestalloc::Start();
  for (int i = 0; i < 30; ++i) a.Add(i);
  twtestalloc::Stop();
  EXPECT_EQ(twtestalloc::Allocations(), 0);
  EXPECT_EQ(a.NumUsed(), 30);
}

TEST(twInfArray, Remove) {
  struct Case {
    int index;
    std::vector<int> after;
  } cases[] = {
      {0, {2, 3, 4}}, {1, {1, 3, 4}}, {3, {1, 2, 3}}, {4, {1, 2, 3, 4}}, {-1, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // A step of 2 makes the four adds grow the store twice, to 4 elements, so the Add after a
    // removal fits without growing.
    twInfArray<int> a(2, -9);
    for (int v : {1, 2, 3, 4}) a.Add(v);
    a.Remove(c.index);
    std::vector<int> got;
    for (int i = 0; i < a.NumUsed(); ++i) got.push_back(a[i]);
    EXPECT_EQ(got, c.after);
    if (a.NumUsed() == 3) {
      a.Add(7); // reuses the vacated slot
      EXPECT_EQ(a[3], 7);
    }
  }
}

TEST(twInfArray, Trigger) {
  {
    SCOPED_TRACE("index inside the pre-fill");
    twInfArray<int> a(10, 42);
    // With a trigger of 3, the first access pre-fills 3 elements with the fill value 42 and then
    // clears the trigger.
    a.SetTrigger(3);
    EXPECT_EQ(a[1], 42);
    EXPECT_EQ(a.NumUsed(), 3);
    EXPECT_EQ(a.TriggerCount(), 0);
  }
  {
    SCOPED_TRACE("index beyond the pre-fill");
    twInfArray<int> a(10, 42);
    a.SetTrigger(3);
    // Index 5 lies beyond the 3 pre-filled elements, so the access throws, but the pre-fill has
    // already happened.
    EXPECT_THROW(a[5], twInfAry_BadEntry);
    EXPECT_EQ(a.NumUsed(), 3);
  }
  {
    SCOPED_TRACE("negative index still pre-fills");
    twInfArray<int> a(10, 42);
    a.SetTrigger(2);
    EXPECT_THROW(a[-1], twInfAry_BadEntry);
    EXPECT_EQ(a.NumUsed(), 2);
  }
  {
    SCOPED_TRACE("pre-fill larger than one growth step");
    twInfArray<int> a(2, 5);
    // Seven pre-filled elements with a step of 2 need several growths; the fill value 5 reaches
    // index 6.
    a.SetTrigger(7);
    EXPECT_EQ(a[6], 5);
    EXPECT_EQ(a.NumUsed(), 7);
  }
  {
    SCOPED_TRACE("the first Add clears the trigger");
    twInfArray<int> a(10, 42);
    a.SetTrigger(3);
    // An Add before any access cancels the pending pre-fill, so only the added element exists.
    a.Add(1);
    EXPECT_THROW(a[1], twInfAry_BadEntry);
    EXPECT_EQ(a.NumUsed(), 1);
  }
  {
    SCOPED_TRACE("SetTrigger on a filled array does nothing");
    twInfArray<int> a(10, 42);
    a.Add(1);
    a.SetTrigger(3);
    EXPECT_EQ(a.TriggerCount(), 0);
  }
}

// Adding an element of the array itself to a full array: the value must be
// taken before the old store goes (the sanitizer build checks the read).
TEST(twInfArray, AddOwnElementToFullArray) {
  twInfArray<std::string> a(1, "");
  a.Add("first-element-long-enough-to-live-on-the-heap");
  // With step 1 every Add grows the store, so each Add reads a[0], which lives in the store being
  // replaced.
  for (int i = 0; i < 5; ++i) a.Add(a[0]);
  ASSERT_EQ(a.NumUsed(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], "first-element-long-enough-to-live-on-the-heap");
}

TEST(twInfArray, StepBelowOneIsTakenAsOne) {
  for (int step : {0, -5}) {
    SCOPED_TRACE(step);
    // A step of 0 or -5 is taken as 1, so four adds allocate exactly four elements.
    twInfArray<int> a(step, 0);
    EXPECT_EQ(a.GrowthStep(), 1);
    for (int i = 0; i < 4; ++i) a.Add(i);
    EXPECT_EQ(a.NumAllocated(), 4);
    EXPECT_EQ(a[3], 3);
  }
}

TEST(twInfArray, FailedGrowthRaisesAndKeepsTheArray) {
  twInfArray<int> a(2, 0);
  a.Add(10);
  a.Add(11);
  twtestalloc::Start();
  // Fails the first allocation of the watch, the new store that the third element needs once 2 of
  // 2 slots are used.
  twtestalloc::FailNth(1);
  EXPECT_THROW(a.Add(12), twInfAry_Alloc);
  twtestalloc::Stop();
  EXPECT_EQ(a.NumUsed(), 2);
  EXPECT_EQ(a.NumAllocated(), 2);
  EXPECT_EQ(a[1], 11);
  a.Add(12); // still usable
  EXPECT_EQ(a[2], 12);
  // After the failure a retried Add grows normally, from 2 to 4 elements.
  EXPECT_EQ(a.NumAllocated(), 4);
}

// Growing an array of elements whose copy can fail (strings): a failure while
// the elements move to the new store leaves the array as it was and leaks
// nothing.
TEST(twInfArray, FailedElementCopyDuringGrowthLeaksNothing) {
  twInfArray<twString> a(2, twString());
  a.Add("first");
  a.Add("second");
  // Moves the failure through successive allocations of one growth; a round in which nothing
  // failed is undone with Remove so the next round starts from two elements.
  for (int nth = 1; nth <= 6; ++nth) {
    SCOPED_TRACE(nth);
    twtestalloc::Start();
    twtestalloc::FailNth(nth);
    bool raised = false;
    try {
      a.Add("third");
    } catch (const twError&) {
      raised = true;
    }
    // Read before Stop: no block from the failed growth may still be live.
    const long live = twtestalloc::LiveBlocks();
    twtestalloc::Stop();
    if (!raised) {
      // Every allocation of the growth succeeded: undo it for the next round.
      EXPECT_EQ(a.NumUsed(), 3);
      a.Remove(2);
      continue;
    }
    EXPECT_EQ(live, 0) << "blocks left behind";
    ASSERT_EQ(a.NumUsed(), 2);
    EXPECT_STREQ(static_cast<const char*>(a[0]), "first");
    EXPECT_STREQ(static_cast<const char*>(a[1]), "second");
  }
}

TEST(twInfArray, ByteElementsGrowInStepBytes) {
  twInfArray<char> a(16, ' ');
  twtestalloc::Start();
  for (int i = 0; i < 17; ++i) a.Add(static_cast<char>('a' + i));
  twtestalloc::Stop();
  // With char elements and a step of 16, the first Add allocates 16 bytes and the seventeenth
  // grows the store to 32.
  EXPECT_EQ(ArraySizes(), (std::vector<size_t>{16, 32}));
  EXPECT_EQ(a[16], 'q');
}

TEST(twInfArray, PointersAreNotFollowed) {
  int target = 5;
  {
    // A default-constructed array uses a step of 10.
    twInfArray<int*> a;
    EXPECT_EQ(a.GrowthStep(), 10);
    a.Add(&target);
    a.Remove(0);
    a.Add(&target);
  }
  // Remove and destruction must not delete through stored pointers, so the stack target stays
  // intact.
  EXPECT_EQ(target, 5); // nothing deleted: it lives on the stack
}

} // namespace

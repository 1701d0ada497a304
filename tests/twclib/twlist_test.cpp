/*
 * Tests twList, a doubly linked list whose ends are head and tail sentinel entries, and its cursor
 * twListIter. Each call of the cursor returns the next element in its direction, or null on
 * reaching a sentinel; with wrap on, the step after that null restarts from the other end.
 * Removing at the cursor leaves it in a removed state, so the next step yields the following
 * element, and inserts are placed relative to the cursor's position or removed state. The tests
 * also check allocation counts, rollback when an allocation fails, and aborts when code tries to
 * link past or delete a sentinel.
 */
#include "twClib/twlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/twclib/testalloc/twtestalloc.h"

namespace {

using List = twList<std::string>;
using Iter = twListIter<std::string>;

// Appends at the tail, so the list reads in the order given.
void Fill(List& list, std::initializer_list<const char*> items) {
  for (const char* s : items) list.Append(s);
}

// The list's elements, head to tail.
std::string Contents(List& list) {
  // Direction 0 without wrap makes one head-to-tail pass that stops at the first null.
  Iter it(list, 0, 0);
  std::string out;
  while (std::string* s = it()) out += *s;
  return out;
}

// The results of n steps; "-" for null.
std::string Steps(Iter& it, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    std::string* s = it();
    out += s ? *s : "-";
  }
  return out;
}

TEST(twList, WalkOrders) {
  struct Case {
    std::vector<const char*> items;
    int direction;
    int wrap;
    std::string steps; // 6 steps
  } cases[] = {
      {{}, 0, 1, "------"},
      {{}, 1, 0, "------"},
      {{"a", "b", "c"}, 0, 1, "abc-ab"},
      {{"a", "b", "c"}, 0, 0, "abc---"},
      {{"a", "b", "c"}, 1, 1, "cba-cb"},
      {{"a", "b", "c"}, 1, 0, "cba---"},
      {{"a"}, 0, 1, "a-a-a-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.items.size()) + " items, direction " + std::to_string(c.direction) +
                 ", wrap " + std::to_string(c.wrap));
    List list;
    for (const char* s : c.items) list.Append(s);
    // Direction 1 walks from tail to head.
    Iter it(list, c.direction, c.wrap);
    EXPECT_EQ(Steps(it, 6), c.steps);
  }
}

TEST(twList, AppendInsertAndFrontHelpers) {
  List list;
  EXPECT_TRUE(list.IsEmpty());
  std::string first = "unchanged";
  // On an empty list GetFirst returns 0 and leaves its argument unchanged, RemoveFirst returns 0
  // and First is null.
  EXPECT_EQ(list.GetFirst(first), 0);
  EXPECT_EQ(first, "unchanged");
  EXPECT_EQ(list.RemoveFirst(), 0);
  EXPECT_EQ(list.First(), nullptr);

  // Insert adds at the front and Append at the back: inserting a, then b, then appending c gives
  // bac.
  list.Insert("a");
  list.Insert("b");
  list.Append("c");
  EXPECT_EQ(Contents(list), "bac");
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetFirst(first), 1);
  EXPECT_EQ(first, "b");
  EXPECT_EQ(*list.First(), "b");
  EXPECT_EQ(list.RemoveFirst(), 1);
  EXPECT_EQ(Contents(list), "ac");
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(twList, RemoveInsideAWalk) {
  {
    SCOPED_TRACE("remove b, step");
    List list;
    Fill(list, {"a", "b", "c"});
    Iter it(list);
    EXPECT_EQ(Steps(it, 2), "ab");
    // Removing b puts the cursor in the removed state: the next step returns c rather than b
    // again, and the step after that is null at the end.
    it.RemoveCurrEntry();
    EXPECT_EQ(Steps(it, 2), "c-");
    EXPECT_EQ(Contents(list), "ac");
  }
  {
    SCOPED_TRACE("remove twice at b");
    List list;
    Fill(list, {"a", "b", "c", "d"});
    Iter it(list);
    EXPECT_EQ(Steps(it, 2), "ab");
    it.RemoveCurrEntry();
    // A second remove in the removed state deletes the element that would come next (c), so the
    // walk goes on with d.
    it.RemoveCurrEntry();
    EXPECT_EQ(Contents(list), "ad");
    EXPECT_EQ(Steps(it, 1), "d");
  }
  {
    SCOPED_TRACE("backward: remove c, step");
    List list;
    Fill(list, {"a", "b", "c"});
    Iter it(list, 1);
    EXPECT_EQ(Steps(it, 1), "c");
    it.RemoveCurrEntry();
    // Backward, after c is removed, the steps give b, a and then null at the head.
    EXPECT_EQ(Steps(it, 3), "ba-");
  }
  {
    SCOPED_TRACE("remove every element in a loop");
    List list;
    Fill(list, {"a", "b", "c"});
    Iter it(list);
    std::string seen;
    // Removing the current element on every pass still visits each element once and leaves the
    // list empty.
    while (std::string* s = it()) {
      seen += *s;
      it.RemoveCurrEntry();
    }
    EXPECT_EQ(seen, "abc");
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0);
  }
  {
    SCOPED_TRACE("removing the last element twice stays at the end");
    List list;
    Fill(list, {"a", "b"});
    Iter it(list);
    EXPECT_EQ(Steps(it, 2), "ab");
    it.RemoveCurrEntry();
    it.RemoveCurrEntry(); // nothing follows: no effect
    EXPECT_EQ(Contents(list), "a");
    // The cursor stays at the end: the next step is null, and because a default cursor wraps, the
    // step after restarts at a.
    EXPECT_EQ(Steps(it, 2), "-a");
  }
  {
    SCOPED_TRACE("remove at a sentinel or before the first step");
    List list;
    Fill(list, {"a", "b"});
    Iter fresh(list);
    // A fresh cursor and one that stepped without wrap onto the tail sentinel have no current
    // element, so both removes are ignored.
    fresh.RemoveCurrEntry();
    Iter atEnd(list, 0, 0);
    Steps(atEnd, 3);
    atEnd.RemoveCurrEntry();
    EXPECT_EQ(Contents(list), "ab");
  }
}

TEST(twList, InsertNextToTheCursor) {
  struct Case {
    const char* name;
    int direction;
    int stepsBefore;
    bool removeFirst; // RemoveCurrEntry after the steps
    bool after;       // InsertAfter (else InsertBefore)
    std::string list;
    std::string next; // the following forward/backward step
  } cases[] = {
      {"fresh forward, after", 0, 0, false, true, "xabc", "x"},
      {"fresh backward, after", 1, 0, false, true, "abcx", "x"},
      {"fresh forward, before", 0, 0, false, false, "xabc", "x"},
      {"fresh backward, before", 1, 0, false, false, "abcx", "x"},
      {"on b, after", 0, 2, false, true, "abxc", "x"},
      {"on b, before", 0, 2, false, false, "axbc", "c"},
      {"removed b, after", 0, 2, true, true, "axc", "x"},
      {"removed b, before", 0, 2, true, false, "axc", "c"},
      {"on tail, after", 0, 4, false, true, "abcx", "a"},
      {"on tail, before", 0, 4, false, false, "abcx", "a"},
      {"on head (backward), before", 1, 4, false, false, "xabc", "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list;
    Fill(list, {"a", "b", "c"});
    Iter it(list, c.direction);
    Steps(it, c.stepsBefore);
    if (c.removeFirst) it.RemoveCurrEntry();
    if (c.after)
      it.InsertAfter("x");
    else
      it.InsertBefore("x");
    EXPECT_EQ(Contents(list), c.list);
    EXPECT_EQ(Steps(it, 1), c.next);
  }
}

TEST(twList, CurrPosAndGetCurrEntry) {
  List three;
  Fill(three, {"a", "b", "c"});
  List one;
  Fill(one, {"a"});
  List empty;

  Iter fwd(three);
  // Before any step the position is the head sentinel, yet GetCurrEntry already shows the element
  // that the first step returns.
  EXPECT_EQ(fwd.CurrPos(), twListPosHead);
  EXPECT_EQ(*fwd.GetCurrEntry(), "a");
  EXPECT_EQ(Steps(fwd, 1), "a") << "GetCurrEntry does not move";
  EXPECT_EQ(fwd.CurrPos(), twListPosFirst);
  Steps(fwd, 1);
  EXPECT_EQ(fwd.CurrPos(), twListPosMiddle);
  Steps(fwd, 2);
  EXPECT_EQ(fwd.CurrPos(), twListPosTail);
  EXPECT_EQ(*fwd.GetCurrEntry(), "c");

  Iter bwd(three, 1);
  EXPECT_EQ(bwd.CurrPos(), twListPosTail);
  EXPECT_EQ(*bwd.GetCurrEntry(), "c");

  Iter single(one);
  Steps(single, 1);
  // Positions are bit flags: a single element is both first and last.
  EXPECT_EQ(single.CurrPos(), twListPosFirst | twListPosLast);

  Iter none(empty);
  EXPECT_EQ(none.GetCurrEntry(), nullptr);
  // On an empty list there is no element to show, and the position still reads as the head.
  EXPECT_EQ(none.CurrPos(), twListPosHead);

  // In the removed state both look at the neighbour in the direction.
  Iter rem(three);
  Steps(rem, 2);
  rem.RemoveCurrEntry();
  EXPECT_EQ(*rem.GetCurrEntry(), "c");
  // Last marks the last real element, unlike Tail, which the sentinel reports above.
  EXPECT_EQ(rem.CurrPos(), twListPosLast);
}

TEST(twList, DirectionResetAndAttach) {
  List list;
  Fill(list, {"a", "b", "c"});
  Iter it(list, 0, 0);
  // Four steps without wrap end on the tail sentinel; after turning there, the next step starts
  // from the tail end and returns c.
  Steps(it, 4); // on the tail
  it.SetDirection(1);
  EXPECT_EQ(it.GetDirection(), 1);
  EXPECT_EQ(Steps(it, 1), "c");

  Iter mid(list);
  Steps(mid, 2);
  mid.SetDirection(1); // not on a sentinel: the cursor stays
  // From b, going backward, the next step is a.
  EXPECT_EQ(Steps(mid, 1), "a");

  it.Reset();
  // Reset keeps the backward direction, so the walk restarts at the tail.
  EXPECT_EQ(Steps(it, 1), "c");

  List other;
  Fill(other, {"x", "y"});
  // The copy keeps the original's list and position, so it still steps to b after the original
  // moves to another list.
  Iter copy(it);
  it.Attach(other);
  EXPECT_EQ(Steps(it, 1), "y"); // backward, fresh
  EXPECT_EQ(Steps(copy, 1), "b") << "a copy is an independent cursor";

  Iter unattached;
  // A cursor with no list returns null until SetList gives it one.
  EXPECT_EQ(unattached(), nullptr);
  unattached.SetList(list);
  EXPECT_EQ(Steps(unattached, 1), "a");
}

// Each element costs two blocks, its list entry and a holder for its value, so three elements give
// six allocations, and destruction frees all six.
TEST(twList, DestructionFreesTwoBlocksPerElement) {
  twtestalloc::Start();
  {
    twList<int> list;
    list.Append(1);
    list.Append(2);
    list.Insert(0);
    EXPECT_EQ(twtestalloc::Allocations(), 6);
  }
  twtestalloc::Stop();
  EXPECT_EQ(twtestalloc::Frees(), 6);
  // Entries and holders name the list header as their allocation site.
  for (const auto& b : twtestalloc::Blocks()) EXPECT_EQ(b.file, "twList");
}

TEST(twList, FailedAllocationRaisesAndLinksNothing) {
  for (int nth : {1, 2}) { // the entry, then the element holder
    SCOPED_TRACE(nth);
    List list;
    Fill(list, {"a", "b"});
    Iter it(list);
    Steps(it, 1);
    using Op = void (*)(List&, Iter&);
    const Op ops[] = {
        [](List& l, Iter&) { l.Append("x"); },
        [](List& l, Iter&) { l.Insert("x"); },
        [](List&, Iter& i) { i.InsertAfter("x"); },
        [](List&, Iter& i) { i.InsertBefore("x"); },
    };
    // Each of the four ways of adding must throw twList_Alloc, free what it allocated and leave
    // the list as ab with count 2.
    for (Op op : ops) {
      twtestalloc::Start();
      twtestalloc::FailNth(nth);
      bool raised = false;
      try {
        op(list, it);
      } catch (const twList_Alloc& e) {
        raised = true;
      }
      const long live = twtestalloc::LiveBlocks();
      twtestalloc::Stop();
      EXPECT_TRUE(raised);
      EXPECT_EQ(live, 0) << "nothing left behind";
      EXPECT_EQ(Contents(list), "ab");
      EXPECT_EQ(list.GetCount(), 2);
    }
  }
}

TEST(twListDeathTest, SentinelsCannotBeLinkedPast) {
  twList<int> list;
  list.Append(1);
  // Through volatile, so the compiler does not judge the deletes that the
  // checks prevent.
  twListEntry<int>* volatile head = list.GetHead();
  twListEntry<int>* volatile tail = list.GetTail();
  twListEntry<int> spare;
  // Each direct insert or delete that would link past or remove a sentinel must abort with its own
  // message.
  EXPECT_DEATH(list.DoInsert(tail, &spare, head), "twList::DoInsert: Attempt to insert after end of list\n");
  EXPECT_DEATH(list.DoInsert(head->next, &spare, head),
               "twList::DoInsert: Attempt to insert before beginning of list\n");
  EXPECT_DEATH(list.DoDelete(tail), "twList::DoDelete: Attempt to delete past end of list\n");
  EXPECT_DEATH(list.DoDelete(head), "twList::DoDelete: Attempt to delete past beginning of list\n");
}

} // namespace

// The send queue when the heap refuses an element: the caller gets the class
// library's list allocation error and the queue keeps exactly what it had.
//
// This program replaces the global allocation functions so that a test can
// make the next allocations fail; everything else allocates normally.
#include "link/msgcatalog.h"
#include "link/msgqueue.h"
#include "twClib/twerror.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
bool refuseAllocations = false;
} // namespace

// Every form is replaced, so that all blocks come from and go back to malloc.
namespace {
void* Take(std::size_t n) { return refuseAllocations ? nullptr : std::malloc(n ? n : 1); }
void* TakeOrThrow(std::size_t n) {
  if (void* p = Take(n)) return p;
  throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t n) { return TakeOrThrow(n); }
void* operator new[](std::size_t n) { return TakeOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

MessageRecord ClassRecord(int id) {
  MessageRecord r;
  EXPECT_EQ(BuildRecord(LinkDir::ToVuvuDOD, MSG_SELECT_CLASS, LinkArgs(id), r), BuildResult::Ok);
  return r;
}

TEST(LinkMsgQueueAllocTest, ARefusedElementRaisesTheListErrorAndLosesNothing) {
  MsgQueue q;
  // Enough elements that the next one needs a new block of the container.
  int queued = 0;
  for (; queued < 64; ++queued) q.PushBack(ClassRecord(queued), 4);
  const MessageRecord extra = ClassRecord(1000);
  refuseAllocations = true;
  bool raised = false;
  for (int i = 0; i < 64 && !raised; ++i) {
    try {
      q.PushBack(extra, 4);
      ++queued; // went into room the container already had
    } catch (const twList_Alloc&) {
      raised = true;
    } catch (const std::exception& e) {
      refuseAllocations = false;
      FAIL() << "an allocation failure must surface as twList_Alloc, not " << e.what();
    } catch (const twError& e) {
      refuseAllocations = false;
      FAIL() << "an allocation failure must surface as twList_Alloc, not code " << e.GetCode();
    }
  }
  refuseAllocations = false;
  ASSERT_TRUE(raised);
  EXPECT_EQ(q.Size(), static_cast<size_t>(queued));
  // Once the heap gives again the queue takes records as before, in order.
  q.PushBack(ClassRecord(2000), 4);
  std::vector<int> ids;
  q.Drain([&](const uint8_t* bytes, size_t n) {
    MessageRecord r;
    std::memcpy(r.Data(), bytes, n);
    ids.push_back(r.I32(0));
    return true;
  });
  ASSERT_EQ(ids.size(), static_cast<size_t>(queued) + 1);
  for (int i = 0; i < queued; ++i) EXPECT_EQ(ids[i], i < 64 ? i : 1000);
  EXPECT_EQ(ids.back(), 2000);
}

} // namespace

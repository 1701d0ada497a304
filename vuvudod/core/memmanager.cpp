#include "vuvudod/core/memmanager.h"

#include "platform/availmem.h"
#include "platform/critsec.h"
#include "twClib/debug.h"
#include "twClib/twalloc.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/draw/qgl.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<int64_t> bytesInUse{0};

int64_t userLimit = -1;
int64_t hardLimit = -1;
int64_t softLimit = -1;
int64_t checkStep = -1;
int64_t bytesSinceCheck = 0;
int32_t callsSinceCheck = 0;

// Depth of the manager's own entry points on this thread. An allocation made
// while the manager already works (the construction of its error, a purge
// callback) only counts: it must not purge the tables it is walking.
thread_local int managerDepth = 0;

// Set by the orderly end: nothing is refused or purged any more.
std::atomic<bool> ending{false};

// While an error object lives on this thread, its texts are being formed,
// carried to their handler or reported (and what the unwinding takes down
// goes): the limit neither refuses nor purges for them, as inside an error
// scope, so that a spent limit never costs a report its text.
bool ErrorUnderWay() { return twError::GetErrorCountOnThisThread() > 0; }

class ManagerDepth {
public:
  ManagerDepth() { ++managerDepth; }
  ~ManagerDepth() { --managerDepth; }
  bool Nested() const { return managerDepth > 1 || ErrorUnderWay(); }
};

// The test hook's refusal, kept by the thread that asked for it.
struct TestRefusal {
  bool watching = false;
  // A spent limit: from the refusal on, every allocation the limit governs
  // is refused; the plain operators, which it never refuses, go uncounted.
  bool spend = false;
  bool spent = false;
  int64_t countdown = 0;
  int64_t counted = 0;
  int64_t refused = 0;
};
thread_local TestRefusal testRefusal;

// Whether the test hook refuses this allocation; depth is the manager depth
// of the caller's own entry (1 inside an entry point, 0 in an operator).
bool RefusedForTest(int depth) {
  TestRefusal& t = testRefusal;
  // The plain operators are the heap's: an error under way keeps only the
  // limit from refusing.
  if (!t.watching || managerDepth > depth || (depth > 0 && ErrorUnderWay()) ||
      ending.load(std::memory_order_relaxed) || QGLDriverScope::Inside() || platform::CritSecHeldHere())
    return false;
  if (t.spend && depth == 0) return false;
  ++t.counted;
  if (t.spent) {
    ++t.refused;
    return true;
  }
  if (t.countdown <= 0 || --t.countdown > 0) return false;
  ++t.refused;
  t.spent = t.spend;
  return true;
}

// trunc(x * 3/4) and trunc(x / 16) without overflow for any non-negative x.
int64_t ThreeQuarters(int64_t x) { return x / 4 * 3 + (x % 4) * 3 / 4; }

void Count(void* block) {
  bytesInUse.fetch_add(static_cast<int64_t>(platform::UsableBlockSize(block)), std::memory_order_relaxed);
}

void Uncount(void* block) {
  bytesInUse.fetch_sub(static_cast<int64_t>(platform::UsableBlockSize(block)), std::memory_order_relaxed);
}

// The limit loop before an allocation: purge while that helps. Returns false
// when the allocation must be refused (over the hard limit, nothing left to
// purge); over the soft limit it goes ahead. The limits are read inside the
// critical section, each purge takes it only to choose its space.
bool MakeRoom(int64_t bytes) {
  for (;;) {
    int level;
    {
      platform::CritSec_c critSec;
      level = MemCheckLimits(bytes, 0);
    }
    if (level == 0) return true;
    if (MemPurge(level)) continue;
    return level != 3;
  }
}

// malloc, purging one space per retry while the heap refuses.
void* HeapAllocate(std::size_t size, bool mayPurge) {
  for (;;) {
    void* block = std::malloc(size);
    if (block) return block;
    if (!mayPurge || !MemPurge(2)) return nullptr;
  }
}

// Whether this allocation is the program's to limit and may purge: only on
// the main thread, not inside the manager's own work, not while this thread
// holds the critical section (owners' code must not run inside it), and not
// inside a drawing operation (the GL library's allocations only count).
bool MayPurge(const ManagerDepth& depth) {
  return !ending.load(std::memory_order_relaxed) && !depth.Nested() && SigIsMainThread() &&
         !platform::CritSecHeldHere() && !QGLDriverScope::Inside();
}

// The manager's allocation without the throw: null when refused.
void* ManagedAllocate(std::size_t size) {
  MemHold hold;
  ManagerDepth depth;
  if (RefusedForTest(1)) return nullptr;
  bool mayPurge = MayPurge(depth);
  if (mayPurge && !MakeRoom(static_cast<int64_t>(size))) return nullptr;
  void* block = HeapAllocate(size, mayPurge);
  if (block) Count(block);
  return block;
}

// Plain counted allocation of the global operators.
void* CountedAllocate(std::size_t size) {
  if (size == 0) size = 1;
  void* block = std::malloc(size);
  if (block) Count(block);
  return block;
}

void* CountedAlignedAllocate(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  size = (size + alignment - 1) / alignment * alignment;
  void* block = std::aligned_alloc(alignment, size);
  if (block) Count(block);
  return block;
}

void CountedFree(void* block) {
  if (!block) return;
  Uncount(block);
  std::free(block);
}

} // namespace

// --- Errors ---------------------------------------------------------------

MemErrorScope::MemErrorScope() { ++managerDepth; }
MemErrorScope::~MemErrorScope() { --managerDepth; }

namespace {
// The catalogue text formats the request with %d.
int RequestForText(int64_t requested) {
  return requested > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                     : static_cast<int>(requested);
}
} // namespace

Memory_Alloc::Memory_Alloc(const char* file, int line, int64_t requested)
    : AppMsgError_c(file, line, 10, 60, nullptr) {
  SetMsg(MsgStr(vuvuDODCatalogue, 60, RequestForText(requested)));
}

namespace {
// The catalogue's text of code 60 (a later row of the same code wins).
const char* RefusalFormat() {
  const char* format = "Unable to allocate space, %d bytes requested";
  for (const twMsgRow* row = vuvuDODCatalogue; row->text; ++row)
    if (row->code == 60) format = row->text;
  return format;
}

int64_t RequestOf(std::size_t requested) {
  return requested > static_cast<std::size_t>(std::numeric_limits<int64_t>::max())
             ? std::numeric_limits<int64_t>::max()
             : static_cast<int64_t>(requested);
}
} // namespace

MemRefusal::MemRefusal(std::size_t requested, const char* file, int line) noexcept
    : requested_(requested), file_(file), line_(line) {
  std::snprintf(text_, sizeof text_, RefusalFormat(), RequestForText(RequestOf(requested)));
}

const char* MemRefusal::what() const noexcept { return text_; }

void MemReportRefusal(const std::bad_alloc& refusal) noexcept {
  try {
    MemErrorScope reporting;
    const auto* own = dynamic_cast<const MemRefusal*>(&refusal);
    Memory_Alloc error(own ? own->File() : nullptr, own ? own->Line() : -1,
                       own ? RequestOf(own->Requested()) : 0);
    error.Report();
  } catch (...) {
    DebugPrintAt("memory", __LINE__, "vuvuDOD: %s\n", refusal.what());
  }
}

DataSpace_Reuse::DataSpace_Reuse(const char* file, int line) : AppMsgError_c(file, line, 10, 61, nullptr) {
  SetMsg(MsgStr(vuvuDODCatalogue, 61));
}

DataSpace_Create::DataSpace_Create(const char* file, int line) : AppMsgError_c(file, line, 10, 62, nullptr) {
  SetMsg(MsgStr(vuvuDODCatalogue, 62));
}

// --- Limits ---------------------------------------------------------------

void MemComputeLimits(int64_t user) {
  if (user == userLimit && hardLimit > 0) return;
  userLimit = user;
  int64_t available = platform::AvailableMemoryBytes();
  int64_t inUse = bytesInUse.load(std::memory_order_relaxed);
  if (inUse < 0) inUse = 0;
  int64_t share = ThreeQuarters(available);
  int64_t sum = inUse > std::numeric_limits<int64_t>::max() - share ? std::numeric_limits<int64_t>::max()
                                                                    : inUse + share;
  hardLimit = (user > 0 && user <= sum) ? user : sum;
  softLimit = ThreeQuarters(hardLimit);
  checkStep = softLimit / 16;
  bytesSinceCheck = 0;
  callsSinceCheck = 0;
}

void MemSetLimit(int64_t bytes) {
  MemHold hold;
  platform::CritSec_c critSec;
  MemComputeLimits(bytes);
}

int64_t MaxSpaceCount(int64_t size) {
  int64_t count = size / 8388608;
  return count < 4 ? 4 : count;
}

int MemCheckLimits(int64_t bytes, int force) {
  if (!DataSpaceHaveActiveTable()) return 0;
  if (hardLimit < 0 || softLimit < 0) MemComputeLimits(-1);
  if (!force) {
    bytesSinceCheck += bytes;
    if (bytesSinceCheck < checkStep && callsSinceCheck < 16) {
      ++callsSinceCheck;
      return 0;
    }
  }
  bytesSinceCheck = 0;
  callsSinceCheck = 0;
  int64_t inUse = bytesInUse.load(std::memory_order_relaxed);
  if (inUse > hardLimit) return 3;
  if (inUse > softLimit) return 2;
  if (DataSpacePriorityOneCount() > MaxSpaceCount(softLimit) && inUse > softLimit / 4) return 1;
  return 0;
}

bool MemPurge(int level) { return DataSpacePurgeOne(level); }

// --- The manager's entry points ------------------------------------------

void* MemAllocate(std::size_t size, const char* file, int line) {
  if (size == 0) return nullptr;
  void* block = ManagedAllocate(size);
  if (!block) {
    MemErrorScope making;
    throw Memory_Alloc(file, line, static_cast<int64_t>(size));
  }
  return block;
}

void* MemReallocate(void* block, std::size_t size, const char* file, int line) {
  if (!block) return MemAllocate(size, file, line);
  if (size == 0) {
    MemFree(block);
    return nullptr;
  }
  MemHold hold;
  ManagerDepth depth;
  if (RefusedForTest(1)) throw Memory_Alloc(file, line, static_cast<int64_t>(size));
  bool mayPurge = MayPurge(depth);
  int64_t oldSize = static_cast<int64_t>(platform::UsableBlockSize(block));
  int64_t growth = static_cast<int64_t>(size) > oldSize ? static_cast<int64_t>(size) - oldSize : 0;
  // The limits are checked before the block moves: once realloc has moved it
  // the caller must get the new block, whatever follows.
  if (mayPurge && !MakeRoom(growth)) throw Memory_Alloc(file, line, static_cast<int64_t>(size));
  for (;;) {
    void* moved = std::realloc(block, size);
    if (moved) {
      int64_t newSize = static_cast<int64_t>(platform::UsableBlockSize(moved));
      bytesInUse.fetch_add(newSize - oldSize, std::memory_order_relaxed);
      return moved;
    }
    // The old block is still there and still counted.
    if (!mayPurge || !MemPurge(2)) throw Memory_Alloc(file, line, static_cast<int64_t>(size));
  }
}

void MemFree(void* block) { CountedFree(block); }

int64_t MemBytesInUse() { return bytesInUse.load(std::memory_order_relaxed); }
int64_t MemUserLimit() { return userLimit; }
int64_t MemHardLimit() { return hardLimit; }
int64_t MemSoftLimit() { return softLimit; }
int64_t MemCheckStep() { return checkStep; }

void MemEndLimits() { ending.store(true, std::memory_order_relaxed); }

void MemRefuseNthForTest(int64_t n) {
  testRefusal = TestRefusal();
  testRefusal.watching = true;
  testRefusal.countdown = n;
}

void MemSpendLimitForTest(int64_t n) {
  MemRefuseNthForTest(n);
  testRefusal.spend = true;
}
void MemWatchForTest(bool on) { testRefusal.watching = on; }
int64_t MemCountedForTest() { return testRefusal.counted; }
int64_t MemRefusedForTest() { return testRefusal.refused; }

void MemResetLimits() {
  platform::CritSec_c critSec;
  ending.store(false, std::memory_order_relaxed);
  userLimit = hardLimit = softLimit = checkStep = -1;
  bytesSinceCheck = 0;
  callsSinceCheck = 0;
}

// --- Global allocation operators ------------------------------------------
//
// The plain forms count and nothing else. The std::nothrow forms are the
// class library's allocation seam and go through the manager.

void* operator new(std::size_t size) {
  const char* file;
  int line;
  twTakeNewSite(file, line);
  void* block = RefusedForTest(0) ? nullptr : CountedAllocate(size);
  if (!block) throw MemRefusal(size, file, line);
  return block;
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  const char* file;
  int line;
  twTakeNewSite(file, line);
  try {
    return ManagedAllocate(size == 0 ? 1 : size);
  } catch (...) {
    // Only a purge callback can throw here. Nothing may leave this operator:
    // the allocation is refused (the caller raises its own error) and the
    // failure goes to the log.
    DebugPrintAt("memory", __LINE__, "vuvuDOD: a data-space purge failed during an allocation\n");
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
  const char* file;
  int line;
  twTakeNewSite(file, line);
  void* block =
      RefusedForTest(0) ? nullptr : CountedAlignedAllocate(size, static_cast<std::size_t>(alignment));
  if (!block) throw MemRefusal(size, file, line);
  return block;
}

void* operator new[](std::size_t size, std::align_val_t alignment) { return ::operator new(size, alignment); }

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return CountedAlignedAllocate(size, static_cast<std::size_t>(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return CountedAlignedAllocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { CountedFree(block); }
void operator delete[](void* block) noexcept { CountedFree(block); }
void operator delete(void* block, std::size_t) noexcept { CountedFree(block); }
void operator delete[](void* block, std::size_t) noexcept { CountedFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { CountedFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { CountedFree(block); }
void operator delete(void* block, std::align_val_t) noexcept { CountedFree(block); }
void operator delete[](void* block, std::align_val_t) noexcept { CountedFree(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { CountedFree(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { CountedFree(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { CountedFree(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { CountedFree(block); }

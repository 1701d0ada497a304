/*
 * Replaces every form of the global operators new and delete; calls pass straight to malloc and
 * free unless the calling thread is watching. Watched allocations consume the pending allocation
 * site, may be refused by one of three failure rules, and are counted and logged. The counters and
 * log are shared by the whole process, while the watching and reentrancy flags belong to each
 * thread. Start clears and arms this state; Stop disarms the rules but keeps the counts readable.
 */
#include "tests/twclib/testalloc/twtestalloc.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "twClib/twalloc.h"

namespace {

constexpr int kLogSize = 256;

struct RawBlock {
  std::size_t size;
  bool array;
  bool nothrow;
  const char* file;
  int line;
};

thread_local bool watching = false;
thread_local bool inside = false; // no watching of our own bookkeeping
long allocations = 0;
long frees = 0;
long refusals = 0;
int failCountdown = 0;
bool failAll = false;
std::size_t failSize = 0;
// The log is a fixed array, so recording a block never allocates through the operators being
// replaced.
RawBlock blockLog[kLogSize];
int blockCount = 0;

// Returns null when the allocation is to fail.
void* Allocate(std::size_t size, bool array, bool nothrow) {
  // A zero-byte request gets one byte, so a null from malloc always means exhaustion and new still
  // returns a distinct pointer.
  if (size == 0) size = 1;
  if (watching && !inside) {
    // The flag is set before twTakeNewSite, so any allocation made during the bookkeeping goes
    // straight to malloc uncounted.
    inside = true;
    const char* file;
    int line;
    twTakeNewSite(file, line); // as the program's allocator would
    bool fail = failAll;
    // The countdown drops on each watched request: after FailNth(2), the first request takes it to
    // 1 and the second to 0, and that one fails.
    if (failCountdown > 0 && --failCountdown == 0) fail = true;
    // The size rule clears itself when it matches, so it fires once.
    if (failSize != 0 && size == failSize) {
      failSize = 0;
      fail = true;
    }
    // A refusal is counted, but not logged or counted as an allocation.
    if (fail) ++refusals;
    void* p = fail ? nullptr : std::malloc(size);
    if (p) {
      ++allocations;
      // Only the first 256 successful blocks are logged; later ones are still counted.
      if (blockCount < kLogSize) blockLog[blockCount++] = {size, array, nothrow, file, line};
    }
    inside = false;
    return p;
  }
  return std::malloc(size);
}

void* AllocateOrThrow(std::size_t size, bool array) {
  void* p = Allocate(size, array, false);
  if (!p) throw std::bad_alloc();
  return p;
}

void Free(void* p) {
  // A block freed while watching counts, even if it was allocated before Start; unwatched threads
  // and bookkeeping frees do not.
  if (p && watching && !inside) ++frees;
  std::free(p);
}

} // namespace

namespace twtestalloc {

void Start() {
  allocations = 0;
  frees = 0;
  refusals = 0;
  blockCount = 0;
  failCountdown = 0;
  failAll = false;
  failSize = 0;
  watching = true;
}

void Stop() {
  watching = false;
  failCountdown = 0;
  failAll = false;
  failSize = 0;
}

long Allocations() { return allocations; }
long Frees() { return frees; }
long LiveBlocks() { return allocations - frees; }
long Refusals() { return refusals; }

std::vector<Block> Blocks() {
  // Watching is off while the vector is filled, so its own allocations are neither counted nor
  // logged; the earlier state is then restored.
  const bool was = watching;
  watching = false;
  std::vector<Block> out;
  for (int i = 0; i < blockCount; ++i) {
    const RawBlock& b = blockLog[i];
    out.push_back({b.size, b.array, b.nothrow, b.file ? b.file : "", b.line});
  }
  watching = was;
  return out;
}

void FailNth(int n) { failCountdown = n; }
void FailAll(bool on) { failAll = on; }
void FailNextOfSize(std::size_t size) { failSize = size; }

} // namespace twtestalloc

// The throwing forms turn a null from Allocate into std::bad_alloc; the nothrow forms hand the
// null back.
void* operator new(std::size_t size) { return AllocateOrThrow(size, false); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, true); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, false, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, true, true); }
// Every delete form goes to Free, which suits both counted and uncounted blocks because all of
// them come from malloc.
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

// The memory manager of vuvuDOD.
//
// Counts the bytes the process has on the heap, keeps a hard and a soft limit
// derived from the limit the user gives and the memory the system has, and
// purges data spaces (least valuable and least recently used first) when an
// allocation would go over a limit or the heap refuses it.
//
// Two kinds of entry:
// - The global operator new and delete (every allocation of the process, also
//   those of Mesa and other libraries, on any thread) only count. They never
//   purge, never throw an interrupt and throw nothing but std::bad_alloc (a
//   MemRefusal, whose report is the manager's allocation error).
// - The manager's own entry points act on the limits: MemAllocate,
//   MemReallocate and MemFree (the program's data, data spaces, MemArray), and
//   the std::nothrow forms of operator new, through which the class library's
//   containers allocate (a refusal there comes back as null and becomes the
//   container's own allocation error). They purge only on the main thread:
//   a purge runs the owners' callbacks and destructors, which belong to it.
//   Inside a drawing operation (QGLDriverScope) they only count: the GL
//   library allocates through the same forms, and the limits govern the
//   program's data, never the GL library's.
//
// No owner's code runs inside the process-wide critical section. A purge
// chooses its space and takes it out of the tables inside the section, and
// runs the space's purge callback or its object's destructor, and the
// space's own destructor, after releasing it: owners call GL and the window
// system, which may wait for a window thread that needs the section. So an
// allocation made while its thread holds the section only counts, as one on
// another thread does.
//
// The allocation site a caller sets with twSetNewSite is taken by every form
// and named in the error of a refusal (Memory_Alloc, MemRefusal). It is not
// kept with a block that was granted: no report lists the blocks alive, and
// a record per block would put a table under a lock into every allocation
// and release of every thread, the GL library's included.
//
// All counters and limits are 64-bit.
#ifndef VUVUDOD_CORE_MEMMANAGER_H
#define VUVUDOD_CORE_MEMMANAGER_H

#include "twClib/twerror.h"
#include "vuvudod/core/sighold.h"

#include <cstddef>
#include <cstdint>
#include <new>

// Program errors of the manager and the data spaces.
class Memory_Alloc : public AppMsgError_c {
public:
  Memory_Alloc(const char* file, int line, int64_t requested);
};
class DataSpace_Reuse : public AppMsgError_c {
public:
  DataSpace_Reuse(const char* file, int line);
};
class DataSpace_Create : public AppMsgError_c {
public:
  DataSpace_Create(const char* file, int line);
};

// What the plain allocation operators throw when the heap refuses them: a
// std::bad_alloc, as every library expects, that carries the request and the
// allocation site set with twSetNewSite (null and -1 when none was set), so
// that its report is the manager's own allocation error (code 60). Its text
// is that error's text, made at the throw without touching the heap.
class MemRefusal : public std::bad_alloc {
public:
  MemRefusal(std::size_t requested, const char* file, int line) noexcept;
  const char* what() const noexcept override;
  std::size_t Requested() const noexcept { return requested_; }
  const char* File() const noexcept { return file_; }
  int Line() const noexcept { return line_; }

private:
  std::size_t requested_;
  const char* file_;
  int line_;
  char text_[96];
};

// Reports a refused allocation as Memory_Alloc: the request and the site of
// a MemRefusal, or for any other std::bad_alloc the request unknown (0) and
// no site. Raises nothing.
void MemReportRefusal(const std::bad_alloc& refusal) noexcept;

// The hold every operation of the manager and the data spaces takes for its
// duration. It never throws: an interrupt seen at its release stays pending
// for the next ordinary release to 0, so that no allocated block or queued
// record is lost to an interrupt thrown after the work was done.
class MemHold : public SigHold_c {
public:
  MemHold() : SigHold_c(Quiet{}) {}
};

// While one lives on this thread, allocations through the manager only count:
// the limits neither refuse them nor purge for them. Errors are made and
// reported inside one, so that a used-up limit cannot turn an error into the
// error of its own text, or raise a new one inside the handler reporting it.
class MemErrorScope {
public:
  MemErrorScope();
  ~MemErrorScope();
  MemErrorScope(const MemErrorScope&) = delete;
  MemErrorScope& operator=(const MemErrorScope&) = delete;
};

// Taking things down (unloading files, removing objects, ending the scene)
// is never refused memory: whatever a destructor on the way allocates, a
// used-up limit must not turn into an exception out of it.
using MemTakeDownScope = MemErrorScope;

// The orderly end: from here on no allocation is refused or purges, on any
// thread. The process leaves through exit, whose static destructors take
// down what is left without any scope of their own.
void MemEndLimits();

// A block of size bytes (null for 0). Over the hard limit with nothing left
// to purge, or when the heap refuses even after purging, throws Memory_Alloc
// with the given source position; the byte count is then unchanged.
void* MemAllocate(std::size_t size, const char* file, int line);
// The block grown or shrunk to size (a null block is allocated). On failure
// Memory_Alloc is thrown and the old block stays valid and counted.
void* MemReallocate(void* block, std::size_t size, const char* file, int line);
// Releases a block of MemAllocate or MemReallocate (null is ignored).
void MemFree(void* block);

// Work blocks an owner keeps from one use to the next (the work arrays of a
// computation that runs again and again): each is taken through the manager
// on first need and taken anew only when a use needs more than it holds, so
// that a later use touches memory the process already has instead of fresh
// pages. All go back with the owner, or at Release.
template <int N> class MemKeptBlocks {
public:
  MemKeptBlocks() = default;
  ~MemKeptBlocks() { Release(); }
  MemKeptBlocks(const MemKeptBlocks&) = delete;
  MemKeptBlocks& operator=(const MemKeptBlocks&) = delete;

  // Block n with room for bytes (at least 1). Its content is kept only while
  // it is large enough; a block taken anew starts undefined. Throws
  // Memory_Alloc, the block then being empty.
  void* Take(int n, std::size_t bytes, const char* file, int line) {
    if (size_[n] >= bytes && block_[n]) return block_[n];
    MemFree(block_[n]);
    block_[n] = nullptr;
    size_[n] = 0;
    block_[n] = MemAllocate(bytes ? bytes : 1, file, line);
    size_[n] = bytes;
    return block_[n];
  }
  // Block n grown to bytes with its content kept (MemReallocate); on
  // Memory_Alloc it stays as it was.
  void* Grow(int n, std::size_t bytes, const char* file, int line) {
    if (size_[n] >= bytes && block_[n]) return block_[n];
    block_[n] = MemReallocate(block_[n], bytes ? bytes : 1, file, line);
    size_[n] = bytes;
    return block_[n];
  }
  // Block n as it is (null before its first use), and its size.
  void* Block(int n) const { return block_[n]; }
  std::size_t Size(int n) const { return size_[n]; }
  // Bytes asked for by all blocks together.
  std::size_t Bytes() const {
    std::size_t sum = 0;
    for (std::size_t s : size_) sum += s;
    return sum;
  }
  void Release() {
    for (int n = 0; n < N; ++n) {
      MemFree(block_[n]);
      block_[n] = nullptr;
      size_[n] = 0;
    }
  }

private:
  void* block_[N] = {};
  std::size_t size_[N] = {};
};

// The user limit from the configuration; recomputes the limits when it
// differs from the one last used.
void MemSetLimit(int64_t bytes);
void MemComputeLimits(int64_t userLimit);
// Purge level 0 to 3 for an allocation of bytes (force: check at once).
int MemCheckLimits(int64_t bytes, int force);
// Deletes one data space chosen for the level; true when one was deleted.
// Called without holding the critical section (the space's owner's code
// runs in the caller).
bool MemPurge(int level);
// Priority-1 spaces that may exist before the manager purges them.
int64_t MaxSpaceCount(int64_t size);

int64_t MemBytesInUse();
int64_t MemUserLimit();
int64_t MemHardLimit();
int64_t MemSoftLimit();
int64_t MemCheckStep();
// Forgets the limits (all unset again), the pacing counters and the orderly
// end, as at load.
void MemResetLimits();

// Test hook: refuses the n-th allocation (1: the next one) that this thread
// makes from now on where the limits could refuse one, whatever the limits
// say: the plain operators throw their MemRefusal, MemAllocate and
// MemReallocate throw Memory_Alloc and the std::nothrow forms give null, as
// when the heap or the limit refuses. n = 0 refuses none and only counts.
// Allocations that only ever count are not counted here either: those of
// another thread, of the manager's own work, of an error or take-down
// scope, of a drawing operation, of this thread inside the critical section
// and after the orderly end. One refusal at most. MemWatchForTest(false)
// stops the counting, so that a test's own work between the program's goes
// uncounted; MemWatchForTest(true) goes on where it stopped.
void MemRefuseNthForTest(int64_t n);
// Test hook: the limit spent from the n-th allocation on (1: the next one)
// that this thread makes where the limit could refuse one: that one and
// every later one is refused, MemAllocate and MemReallocate throwing
// Memory_Alloc and the std::nothrow forms giving null, as over the hard
// limit with nothing left to purge. The plain operators, which the limit
// never refuses, are neither refused nor counted. Counting pauses and goes
// on as with MemRefuseNthForTest, which ends the spent limit.
void MemSpendLimitForTest(int64_t n);
void MemWatchForTest(bool on);
// The allocations counted since MemRefuseNthForTest or
// MemSpendLimitForTest, and the refused ones among them (0 or 1; under a
// spent limit every one from the n-th on).
int64_t MemCountedForTest();
int64_t MemRefusedForTest();

#endif

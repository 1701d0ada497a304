// Allocation services of the class library.
//
// The class library allocates through the std::nothrow forms of the global
// allocation operators, so that a refused allocation comes back as a null
// pointer and the library's own allocation errors (twString_Alloc,
// twList_Alloc, ...) can be raised. A program that routes allocation through
// a manager of its own (vuvuDOD) replaces those forms as well.
//
// Allocation site: a caller that wants its source position recorded with a
// block stores it with twSetNewSite just before the allocation. The program's
// allocator reads the pair with twTakeNewSite, which also resets it, so that a
// later allocation without a site records none. The pair is per thread: window
// threads allocate while the main thread works.
//
// Data spaces: the keyed attribute array deletes the data space named by a cell
// when the cell goes. The data-space table belongs to the graphics process; it
// installs its delete routine with SetDataSpaceDeleteHook at start-up. Without
// a hook DataSpaceDelete does nothing (riri3Z has no data spaces).
#ifndef TWCLIB_TWALLOC_H
#define TWCLIB_TWALLOC_H

#include <cstdint>
#include <new>
#include <utility>

// The allocation site pair: null and -1 when no site is set.
extern thread_local const char* twNewFile;
extern thread_local int twNewLine;

inline void twSetNewSite(const char* file, int line) {
  twNewFile = file;
  twNewLine = line;
}

inline void twClearNewSite() {
  twNewFile = nullptr;
  twNewLine = -1;
}

// Reads the site set for the allocation under way and resets it.
inline void twTakeNewSite(const char*& file, int& line) {
  file = twNewFile;
  line = twNewLine;
  twClearNewSite();
}

// A new T built from args, or null when no storage is obtained. An exception
// from T's constructor passes through (the storage is released).
template <class T, class... Args> T* twNewObject(Args&&... args) {
  return new (std::nothrow) T(std::forward<Args>(args)...);
}

// The same with an allocation site recorded for the block.
template <class T, class... Args> T* twNewObjectAt(const char* file, int line, Args&&... args) {
  twSetNewSite(file, line);
  T* p = new (std::nothrow) T(std::forward<Args>(args)...);
  // The program's allocator has taken the site already; clear it for the
  // case that none did (the standard allocator ignores it).
  twClearNewSite();
  return p;
}

// An array of n value-initialised elements (plain types: zero), or null.
template <class T> T* twNewArray(int n) {
  if (n < 1) n = 1; // never ask the allocator for zero bytes
  return new (std::nothrow) T[static_cast<std::size_t>(n)]();
}

template <class T> T* twNewArrayAt(const char* file, int line, int n) {
  twSetNewSite(file, line);
  T* p = twNewArray<T>(n);
  twClearNewSite();
  return p;
}

// The data-space delete seam.
using DataSpaceDeleteHook = void (*)(int32_t spaceId);

// Installs the routine that deletes a data space; null restores the default
// (do nothing). Returns the previous hook.
DataSpaceDeleteHook SetDataSpaceDeleteHook(DataSpaceDeleteHook hook);

// Deletes the data space with that id through the installed hook.
void DataSpaceDelete(int32_t spaceId);

#endif

// A counting, failing replacement of the global allocation operators for the
// class library's tests. Only the thread that started a count is watched, and
// only between Start and Stop.
//
//     twtestalloc::Start();
//     array.Add(1);
//     twtestalloc::Stop();
//     EXPECT_EQ(twtestalloc::Allocations(), 1);
//
// FailNth(n) makes the n-th watched allocation from now yield no storage: the
// nothrow forms return null, the others throw std::bad_alloc.
#ifndef TESTS_TWCLIB_TESTALLOC_TWTESTALLOC_H
#define TESTS_TWCLIB_TESTALLOC_TWTESTALLOC_H

#include <cstddef>
#include <string>
#include <vector>

namespace twtestalloc {

struct Block {
  std::size_t size;
  bool array;       // operator new[]
  bool nothrow;     // a std::nothrow form
  std::string file; // allocation site taken from twNewFile ("" when none)
  int line;         // twNewLine (-1 when none)
};

// Starts watching this thread: counts and the block log are cleared.
void Start();
// Stops watching; counts and log stay readable.
void Stop();

long Allocations();          // watched allocations (failed ones not counted)
long Frees();                // watched releases of non-null blocks
long LiveBlocks();           // Allocations() - Frees()
long Refusals();             // watched allocations made to fail
std::vector<Block> Blocks(); // the first 256 watched allocations

// The n-th watched allocation from now fails (1: the next one); 0: none.
void FailNth(int n);
// Every watched allocation fails while on.
void FailAll(bool on);
// The next watched allocation of exactly this many bytes fails, once; 0: none.
void FailNextOfSize(std::size_t size);

// Scoped Start/Stop.
class Watch {
public:
  Watch() { Start(); }
  ~Watch() { Stop(); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
};

} // namespace twtestalloc

#endif

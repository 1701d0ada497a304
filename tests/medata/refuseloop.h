// The refusal loops of the data library's tests: a call run with its first,
// second, third... allocation (in the programs that replace the allocation
// operators with the counting, failing allocator), netCDF write or read
// refused, until a run refuses none.
#pragma once

#include <gtest/gtest.h>

#include "mefixture.h"
#include "tests/twclib/testalloc/twtestalloc.h"

namespace mefixture {

// Runs `call` with the n-th refusal set up by `refuse(n)` for n = 1, 2, ...
// until a run refuses none or a check fails; `stop()` ends the refusing and
// tells how many it refused. `prepare(n)` readies each run and
// `check(n, through)` judges it, both outside the refusing stretch. No
// exception may leave the call, and with `sameFiles` a run leaves no file
// open that was not open before it (netCDF keeps its open files in a table
// of its own, so a file forgotten open is no leak to the leak checker).
// The number of runs.
template <typename Refuse, typename Stop, typename Prepare, typename Call, typename Check>
int RefuseInTurn(Refuse refuse, Stop stop, Prepare prepare, Call call, Check check, bool sameFiles) {
  int n = 1;
  for (;; ++n) {
    prepare(n);
    // A fixture not made is nothing to run the call on.
    if (::testing::Test::HasFatalFailure()) break;
    const int files = sameFiles ? OpenFileCount() : 0;
    bool escaped = false;
    bool through = false;
    refuse(n);
    try {
      through = call();
    } catch (...) {
      escaped = true;
    }
    const long refused = stop();
    EXPECT_FALSE(escaped) << "an exception left the library in run " << n;
    if (sameFiles) {
      EXPECT_EQ(OpenFileCount(), files) << "files left open in run " << n;
    }
    check(n, through);
    if (refused == 0 || ::testing::Test::HasFailure()) break;
  }
  return n;
}

// RefuseInTurn with the n-th allocation refused (the counting, failing
// allocator).
template <typename Prepare, typename Call, typename Check>
int RefuseEachInTurn(Prepare prepare, Call call, Check check, bool sameFiles = false) {
  return RefuseInTurn(
      [](int n) {
        twtestalloc::Start();
        twtestalloc::FailNth(n);
      },
      [] {
        twtestalloc::Stop();
        return twtestalloc::Refusals();
      },
      prepare, call, check, sameFiles);
}

// RefuseInTurn with the n-th netCDF write refused (RefuseNthWrite), or with
// `reads` the n-th read of values, with its retries (RefuseNthRead).
template <typename Prepare, typename Call, typename Check>
int RefuseEachWrite(Prepare prepare, Call call, Check check, bool reads = false) {
  return RefuseInTurn(reads ? RefuseNthRead : RefuseNthWrite, StopRefusingWrites, prepare, call, check,
                      false);
}

} // namespace mefixture

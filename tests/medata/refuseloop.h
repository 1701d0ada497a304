// The refusal loop of the programs that replace the allocation operators
// with the counting, failing allocator: a call run with its first, second,
// third... allocation refused, until a run refuses none.
#pragma once

#include <gtest/gtest.h>

#include "mefixture.h"
#include "tests/twclib/testalloc/twtestalloc.h"

namespace mefixture {

// Runs `call` with the n-th allocation refused for n = 1, 2, ... until a run
// refuses none or a check fails; `prepare(n)` readies each run and
// `check(n, through)` judges it, both outside the counted stretch. No
// exception may leave the call, and with `sameFiles` a run leaves no file
// open that was not open before it (netCDF keeps its open files in a table
// of its own, so a file forgotten open is no leak to the leak checker).
// The number of runs.
template <typename Prepare, typename Call, typename Check>
int RefuseEachInTurn(Prepare prepare, Call call, Check check, bool sameFiles = false) {
  int n = 1;
  for (;; ++n) {
    prepare(n);
    // A fixture not made is nothing to run the call on.
    if (::testing::Test::HasFatalFailure()) break;
    const int files = OpenFileCount();
    bool escaped = false;
    bool through = false;
    twtestalloc::Start();
    twtestalloc::FailNth(n);
    try {
      through = call();
    } catch (...) {
      escaped = true;
    }
    twtestalloc::Stop();
    const long refused = twtestalloc::Refusals();
    EXPECT_FALSE(escaped) << "an exception left the library in run " << n;
    if (sameFiles) {
      EXPECT_EQ(OpenFileCount(), files) << "files left open in run " << n;
    }
    check(n, through);
    if (refused == 0 || ::testing::Test::HasFailure()) break;
  }
  return n;
}

// Runs `call` with the n-th netCDF write refused (RefuseNthWrite) for
// n = 1, 2, ... until a run refuses none or a check fails; `prepare(n)` and
// `check(n, through)` as above, outside the refusing stretch. The number of
// runs.
template <typename Prepare, typename Call, typename Check>
int RefuseEachWrite(Prepare prepare, Call call, Check check) {
  int n = 1;
  for (;; ++n) {
    prepare(n);
    if (::testing::Test::HasFatalFailure()) break;
    bool escaped = false;
    bool through = false;
    RefuseNthWrite(n);
    try {
      through = call();
    } catch (...) {
      escaped = true;
    }
    const long refused = StopRefusingWrites();
    EXPECT_FALSE(escaped) << "an exception left the library in run " << n;
    check(n, through);
    if (refused == 0 || ::testing::Test::HasFailure()) break;
  }
  return n;
}

} // namespace mefixture

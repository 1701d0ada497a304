/*
 * Raises the soft open-file limit, never above the hard limit and never lowering it.
 */
#include "platform/filelimit.h"

#include <climits>
#include <sys/resource.h>

namespace platform {

long RaiseFileLimitTo(long count) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  rlim_t wanted = static_cast<rlim_t>(count);
  if (limit.rlim_cur == RLIM_INFINITY) return LONG_MAX;
  if (limit.rlim_cur >= wanted) return static_cast<long>(limit.rlim_cur);
  // Example: with soft 1024 and hard 4096, count 8192 sets and returns 4096, while count 512
  // returns 1024 unchanged.
  if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) wanted = limit.rlim_max;
  limit.rlim_cur = wanted;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  return static_cast<long>(limit.rlim_cur);
}

} // namespace platform

/*
 * Times allocation, data-space bookkeeping and timeline building, each beside a plain
 * standard-library baseline doing similar work. The allocator rows compare malloc, MemAllocate and
 * new[] at the same three sizes. The data-space rows share MakeSpaces, which empties the global
 * table, installs a counting clock and fills 10,000 spaces, so each run starts from the same
 * state; each resets the table when done. The timeline rows build SchemeFrames from ten
 * overlapping time lists, against a std::set union of the same values.
 */
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/frame.h"
#include "vuvudod/core/memmanager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

// The manager checks its limits once an active data-space table exists.
void ArmManager() {
  // The static flag makes arming happen once per process, so later calls reuse the committed table
  // and limit instead of repeating them.
  static bool armed = false;
  if (armed) return;
  armed = true;
  DataSpaceCommitAll();
  MemSetLimit(-1);
}

void BM_Malloc(benchmark::State& state) {
  std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* block = std::malloc(size);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
// The same three sizes are used for all three allocators, so rows compare directly.
BENCHMARK(BM_Malloc)->Arg(16)->Arg(1024)->Arg(65536);

void BM_MemAllocate(benchmark::State& state) {
  ArmManager();
  std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    // Each iteration allocates and frees, so the time covers both calls.
    void* block = MemAllocate(size, "bench", 1);
    benchmark::DoNotOptimize(block);
    MemFree(block);
  }
}
BENCHMARK(BM_MemAllocate)->Arg(16)->Arg(1024)->Arg(65536);

void BM_CountingNew(benchmark::State& state) {
  std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    char* block = new char[size];
    benchmark::DoNotOptimize(block);
    delete[] block;
  }
}
BENCHMARK(BM_CountingNew)->Arg(16)->Arg(1024)->Arg(65536);

int64_t benchClock = 0;
// Returns 1, 2, 3, ... on successive calls, so use times grow in call order and never depend on
// the wall clock.
int64_t BenchClock() { return ++benchClock; }

// 10,000 committed, unlocked spaces of an earlier pass.
std::vector<int32_t> MakeSpaces(int count) {
  // Reset first so the table starts empty whichever benchmark ran before.
  DataSpaceResetAll();
  DataSpaceSetClock(&BenchClock);
  std::vector<int32_t> ids;
  for (int i = 0; i < count; ++i) {
    int32_t id = 0;
    DataSpaceAllocBlock(id, 1, &DataSpaceFreeBlock, 8);
    // Priorities cycle 1 to 4: i = 0 gives 1, i = 5 gives 2.
    DataSpaceSetPriority(id, 1 + i % 4);
    DataSpaceCommit(id);
    DataSpaceUnlock(id);
    ids.push_back(id);
  }
  DataSpaceCommitAll();
  return ids;
}

void BM_PurgeChoice(benchmark::State& state) {
  MakeSpaces(10000);
  for (auto _ : state) benchmark::DoNotOptimize(DataSpacePurgeChoice(2));
  // Reset after the loop so the next benchmark does not inherit the 10,000 spaces.
  DataSpaceResetAll();
}
BENCHMARK(BM_PurgeChoice);

struct PlainSpace {
  int32_t id, priority, locked;
  int64_t lastUse;
};

void BM_PurgeChoiceBaseline(benchmark::State& state) {
  std::vector<PlainSpace> spaces;
  // Mirrors MakeSpaces: ids from 1, priorities cycling 1 to 4, lastUse rising with i, none locked.
  for (int i = 0; i < 10000; ++i) spaces.push_back(PlainSpace{i + 1, 1 + i % 4, 0, i});
  for (auto _ : state) {
    // Lowest priority first, then oldest lastUse; here i = 0 (priority 1, lastUse 0) is chosen.
    auto best = std::min_element(spaces.begin(), spaces.end(), [](const PlainSpace& a, const PlainSpace& b) {
      return a.priority != b.priority ? a.priority < b.priority : a.lastUse < b.lastUse;
    });
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_PurgeChoiceBaseline);

void BM_LockUnlock(benchmark::State& state) {
  std::vector<int32_t> ids = MakeSpaces(10000);
  std::size_t i = 0;
  for (auto _ : state) {
    // Cycles through all ids, returning to the first after 10,000 iterations.
    int32_t id = ids[i++ % ids.size()];
    benchmark::DoNotOptimize(DataSpaceLock(1, id));
    DataSpaceUnlock(id);
  }
  DataSpaceResetAll();
}
BENCHMARK(BM_LockUnlock);

void BM_LockUnlockBaseline(benchmark::State& state) {
  std::unordered_map<int32_t, PlainSpace> spaces;
  for (int i = 0; i < 10000; ++i) spaces[i + 1] = PlainSpace{i + 1, 2, 0, 0};
  int32_t i = 0;
  for (auto _ : state) {
    // i = 0 gives id 1, i = 9999 gives 10000, i = 10000 gives 1 again.
    int32_t id = 1 + i++ % 10000;
    PlainSpace& s = spaces.find(id)->second;
    s.locked = 1;
    benchmark::DoNotOptimize(s);
    // Looks the entry up again instead of reusing s, so the baseline does two hash lookups per
    // iteration, one per call in BM_LockUnlock.
    spaces.find(id)->second.locked = 0;
  }
}
BENCHMARK(BM_LockUnlockBaseline);

// 10 schemes, 10,000 times each, half of them shared with the next scheme.
std::vector<std::vector<double>> SchemeTimes() {
  std::vector<std::vector<double>> times(10);
  for (int s = 0; s < 10; ++s)
    for (int i = 0; i < 10000; ++i) times[static_cast<std::size_t>(s)].push_back(s * 5000.0 + i);
  return times;
}

void BM_TimelineBuild(benchmark::State& state) {
  std::vector<std::vector<double>> times = SchemeTimes();
  for (auto _ : state) {
    std::vector<std::unique_ptr<SchemeFrames>> schemes;
    for (const std::vector<double>& t : times)
      schemes.emplace_back(new SchemeFrames(static_cast<int32_t>(t.size()), t.data()));
    benchmark::DoNotOptimize(FrameManager::Instance().EntryCount());
  }
}
BENCHMARK(BM_TimelineBuild)->Unit(benchmark::kMillisecond);

void BM_TimelineBuildBaseline(benchmark::State& state) {
  std::vector<std::vector<double>> times = SchemeTimes();
  for (auto _ : state) {
    std::set<double> timeline;
    // The set drops duplicates, leaving 55,000 entries.
    for (const std::vector<double>& t : times) timeline.insert(t.begin(), t.end());
    benchmark::DoNotOptimize(timeline.size());
  }
}
BENCHMARK(BM_TimelineBuildBaseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Each pair runs a class-library operation and its standard-library
// counterpart on the same data; compare the times of a pair.
#include "twClib/twassocarray.h"
#include "twClib/twinfarray.h"
#include "twClib/twlist.h"
#include "twClib/twstring.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// ---- strings: build a path by appending, then compare two equal texts.
const char* const kParts[] = {"/data/model", "/run-0001", "/scheme", "_temperature", ".nc"};

// Each iteration starts from an empty string, so the time includes any storage growth while the
// text reaches its 42 characters (11 + 9 + 7 + 12 + 3).
void BM_twString_Append(benchmark::State& state) {
  for (auto _ : state) {
    twString s;
    for (const char* p : kParts) s += p;
    benchmark::DoNotOptimize(static_cast<const char*>(s));
  }
}
BENCHMARK(BM_twString_Append);

void BM_stdString_Append(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (const char* p : kParts) s += p;
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_stdString_Append);

// Both objects hold the same 42 characters, so a comparison that stops at the first difference
// finds none and must read the whole text.
void BM_twString_Compare(benchmark::State& state) {
  const twString a("/data/model/run-0001/scheme_temperature.nc");
  const twString b("/data/model/run-0001/scheme_temperature.nc");
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_twString_Compare);

void BM_stdString_Compare(benchmark::State& state) {
  const std::string a("/data/model/run-0001/scheme_temperature.nc");
  const std::string b("/data/model/run-0001/scheme_temperature.nc");
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_stdString_Compare);

// ---- growable arrays: n appends (linear growth by the step vs doubling).
void BM_twInfArray_Add(benchmark::State& state) {
  // range(0) is the number of appends and range(1) the step given to the array's constructor;
  // Args({10000, 10}) makes 10000 Add calls with a step of 10.
  const int n = static_cast<int>(state.range(0));
  const int step = static_cast<int>(state.range(1));
  for (auto _ : state) {
    twInfArray<int> a(step, 0);
    for (int i = 0; i < n; ++i) a.Add(i);
    benchmark::DoNotOptimize(a.NumUsed());
  }
  // Counts appends rather than iterations, so rates compare across n: 500 iterations at n = 10000
  // report 5,000,000 items.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_twInfArray_Add)->Args({1000, 10})->Args({10000, 10})->Args({10000, 512})->Args({100000, 512});

void BM_stdVector_PushBack(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// The second argument is unused here; it is 0 only so each first argument pairs with a twInfArray
// run of the same n.
BENCHMARK(BM_stdVector_PushBack)->Args({1000, 0})->Args({10000, 0})->Args({100000, 0});

// ---- associative arrays: lookups of text keys present in the table.
std::vector<std::string> Keys(int n) {
  std::vector<std::string> keys;
  char name[32];
  for (int i = 0; i < n; ++i) {
    // For n = 200 the keys run option_0 to option_199; 32 bytes hold the prefix, any int and the
    // terminator.
    snprintf(name, sizeof name, "option_%d", i);
    keys.push_back(name);
  }
  return keys;
}

// range(0) is the table's constructor argument (13, 127 or 512), so the same 200 stored keys are
// looked up in three table sizes.
void BM_twAssocArray_Lookup(benchmark::State& state) {
  const int bucks = static_cast<int>(state.range(0));
  const std::vector<std::string> keys = Keys(200);
  twAssocArray<twString, int> table(bucks);
  std::vector<twString> twKeys;
  for (size_t i = 0; i < keys.size(); ++i) {
    table[keys[i].c_str()] = static_cast<int>(i);
    // Keys become twString once, before timing, so the loop times the lookup and not the
    // conversion from std::string.
    twKeys.push_back(keys[i].c_str());
  }
  size_t i = 0;
  for (auto _ : state) {
    // i++ % 200 visits the keys in turn, and each was stored above, so every lookup finds its key.
    const int v = table[twKeys[i++ % twKeys.size()]]; // the proxy copies the key
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_twAssocArray_Lookup)->Arg(13)->Arg(127)->Arg(512);

void BM_twAssocArray_Exists(benchmark::State& state) {
  const std::vector<std::string> keys = Keys(200);
  twAssocArray<twString, int> table(static_cast<int>(state.range(0)));
  std::vector<twString> twKeys;
  for (size_t i = 0; i < keys.size(); ++i) {
    table[keys[i].c_str()] = static_cast<int>(i);
    twKeys.push_back(keys[i].c_str());
  }
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(table.Exists(twKeys[i++ % twKeys.size()]));
}
BENCHMARK(BM_twAssocArray_Exists)->Arg(13)->Arg(127)->Arg(512);

void BM_stdUnorderedMap_Lookup(benchmark::State& state) {
  const std::vector<std::string> keys = Keys(200);
  std::unordered_map<std::string, int> table;
  for (size_t i = 0; i < keys.size(); ++i) table[keys[i]] = static_cast<int>(i);
  size_t i = 0;
  for (auto _ : state) {
    // at() would throw on a missing key, but every key was inserted above, so here it never does.
    const int v = table.at(keys[i++ % keys.size()]);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_stdUnorderedMap_Lookup);

// ---- lists: one full walk.
void BM_twList_Iterate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  twList<int> list;
  for (int i = 0; i < n; ++i) list.Append(i);
  for (auto _ : state) {
    // A fresh iterator per iteration makes each walk cover the list again; the loop ends when it()
    // returns a null pointer.
    twListIter<int> it(list);
    // For n = 100000 the sum is 99999 × 100000 / 2 = 4,999,950,000, more than a 32-bit int holds.
    long sum = 0;
    while (int* p = it()) sum += *p;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_twList_Iterate)->Arg(1000)->Arg(100000);

void BM_stdList_Iterate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::list<int> list;
  for (int i = 0; i < n; ++i) list.push_back(i);
  for (auto _ : state) {
    long sum = 0;
    for (int v : list) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_stdList_Iterate)->Arg(1000)->Arg(100000);

} // namespace

BENCHMARK_MAIN();

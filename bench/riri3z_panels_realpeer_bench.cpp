// The control panel's events against the real vuvuDOD, started off screen as
// riri3Z starts it, each measurement beside its baseline in the same run:
//  - a translation slider event and a rotation dial event, each to its record
//    written to the link (vuvuDOD reads and draws as they come), against a
//    bare SndMsg of the same record;
//  - the same events while vuvuDOD is stopped (SIGSTOP): the link fills and
//    the records wait in riri3Z's queue; no event may block. The counters:
//    "max_us" the longest single event, "p999_us" the 99.9th percentile,
//    "over_1ms" how many took longer than 1 ms, "max_cpu_us" the longest
//    processor time of one event (a long wall time with a short processor
//    time is the machine running something else), "queued" the records
//    left waiting when vuvuDOD was let go on.
#include "link/msgcatalog.h"
#include "riri3z/app/linkend.h"
#include "riri3z/panels/controlpanel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// vuvuDOD's home with its fonts and a private run directory, made once; the
// link and the child end at exit (CloseChildCon), the folder with them.
struct Peer {
  Peer() {
    char tmpl[] = "/tmp/riri3z_realpeer_bench_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    home = tmpl;
    fs::create_directory(home / "run");
    // The stroke fonts when they were made (the events draw no text).
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(VUVUDOD_FONTS, ec))
      fs::copy(f.path(), home / f.path().filename(), ec);
    setenv("REZA_RUNTIME_DIR", (home / "run").c_str(), 1);
    setenv("REZA_WINDOW", "headless", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ChildConConfig config;
    config.installDir = home.string();
    config.program = VUVUDOD_PROGRAM;
    InitChildCon(config);
    auto end = Clock::now() + std::chrono::seconds(30);
    while (!LinkStarted() && !ChildGone() && Clock::now() < end) {
      CommTick();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ok = LinkStarted() && !ChildGone();
    if (ok) SndMsg(MSG_OPEN_WINDOW, 1, 0, 0, 320, 240);
  }
  ~Peer() {
    if (ChildPid() > 0) kill(static_cast<pid_t>(ChildPid()), SIGCONT);
    CloseChildCon();
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  // Lets vuvuDOD catch up (its back-messages read and dropped) so that each
  // measurement starts from an empty queue.
  void Settle() {
    auto end = Clock::now() + std::chrono::seconds(10);
    do {
      CommTick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (SendQueueLength() > 0 && Clock::now() < end);
  }
  fs::path home;
  bool ok = false;
};

Peer& ThePeer() {
  static Peer peer;
  return peer;
}

// One event of each kind: 0 slider, 1 dial, 2 bare SndMsg of a translation,
// 3 bare SndMsg of a rotation.
void Event(ControlPanel_c& panel, int kind, int i) {
  switch (kind) {
  case 0:
    panel.SliderChanged(0, (i * 37) % 10000);
    break;
  case 1:
    panel.Rotate(1, (i * 37) % 36000);
    break;
  case 2:
    SndMsg(MSG_TRANSLATE, 1, ((i * 37) % 10000 - 5000) / 100.0, 0, 0.0, 0, 0.0);
    break;
  default:
    SndMsg(MSG_ROTATE, static_cast<double>((i * 37) % 36000) / 100.0, 'y');
    break;
  }
}

// This thread's processor time: an event that waited for the processor
// (another program ran) shows a long wall time but a short one here.
double ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

const char* const kNames[] = {"slider", "dial", "bare SndMsg MSG_TRANSLATE", "bare SndMsg MSG_ROTATE"};

void BM_EventRunningPeer(benchmark::State& state) {
  Peer& peer = ThePeer();
  if (!peer.ok) return state.SkipWithError("vuvuDOD did not start");
  int kind = static_cast<int>(state.range(0));
  state.SetLabel(kNames[kind]);
  ControlPanel_c panel([] { return true; });
  peer.Settle();
  int i = 0;
  for (auto _ : state) {
    Event(panel, kind, ++i);
    // vuvuDOD's answers are read now and then, as the communications timer does.
    if ((i & 63) == 0) ReceiveBackMsgs();
  }
  peer.Settle();
}
BENCHMARK(BM_EventRunningPeer)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_EventStoppedPeer(benchmark::State& state) {
  Peer& peer = ThePeer();
  if (!peer.ok) return state.SkipWithError("vuvuDOD did not start");
  int kind = static_cast<int>(state.range(0));
  state.SetLabel(kNames[kind]);
  ControlPanel_c panel([] { return true; });
  peer.Settle();
  pid_t pid = static_cast<pid_t>(ChildPid());
  kill(pid, SIGSTOP);
  std::vector<double> took;
  took.reserve(static_cast<size_t>(state.max_iterations));
  double longestCpu = 0;
  int i = 0;
  for (auto _ : state) {
    double c0 = ThreadCpuMicros();
    auto t0 = Clock::now();
    Event(panel, kind, ++i);
    took.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    longestCpu = std::max(longestCpu, ThreadCpuMicros() - c0);
  }
  std::sort(took.begin(), took.end());
  state.counters["max_us"] = took.empty() ? 0 : took.back();
  state.counters["p999_us"] = took.empty() ? 0 : took[took.size() * 999 / 1000];
  state.counters["over_1ms"] =
      static_cast<double>(took.end() - std::upper_bound(took.begin(), took.end(), 1000.0));
  state.counters["max_cpu_us"] = longestCpu;
  state.counters["queued"] = static_cast<double>(SendQueueLength());
  kill(pid, SIGCONT);
  peer.Settle();
}
// A fixed count: the queue grows with every event while vuvuDOD sleeps.
BENCHMARK(BM_EventStoppedPeer)->DenseRange(0, 3)->Iterations(20000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

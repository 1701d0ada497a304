// The link end to end in one process: riri3Z's end (SndMsg) on the main
// thread, vuvuDOD's end (WaitForInput, NextMessage) on a second thread that
// sleeps in its wait while idle. Each measurement sits next to its baseline:
// the raw SOCK_SEQPACKET socket pair with a thread blocked in poll().
#include "link/msgcatalog.h"
#include "platform/doorbellsem.h"
#include "platform/seqpacketlink.h"
#include "riri3z/app/linkend.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/commwait.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Defined outside the anonymous namespace, so they have external linkage. They name this process
// vuvuDOD and hand out vuvuDOD's message catalogue.
const char* AppProgramName() { return "vuvuDOD"; }
const twMsgRow* AppCatalogue() { return vuvuDODCatalogue; }

namespace {

using Clock = std::chrono::steady_clock;

// Both receiver kinds share these. The receiving thread stores the arrival time before it bumps
// the count. A sender that sees the count rise therefore reads a time at least as new as that
// record's.
std::atomic<long> dispatched{0};
std::atomic<long long> lastDispatchNs{0};

// Only differences between two calls mean anything, because steady_clock's epoch is unspecified.
long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Sorts the samples in place and reports the median and 99th percentile. With 2000 samples, p50 is
// index 1000 and p99 is index min(1999, 1980) = 1980. With one sample, both are index 0. An empty
// vector sets no counters.
void Percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// Both ends of the link in this process; vuvuDOD's end runs on its thread.
struct LinkPair {
  // The private directory made by mkdtemp. Its rezaCommEventSem path is used by both the semaphore
  // and the CommWait.
  std::string dir;
  platform::DoorbellSem_c sem;
  std::thread vuvudod;

  LinkPair() {
    // mkdtemp rewrites the six X's of this writable array in place and returns it, so dir receives
    // the real name.
    char tmpl[] = "/tmp/reza-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    sem.Create(dir + "/rezaCommEventSem");
    // One end of the pair becomes riri3Z's child connection and the other vuvuDOD's channel,
    // attached first with no waiter.
    auto pair = platform::SeqPacketLink_c::Pair();
    AttachChildCon(std::move(pair.first), 0);
    AttachChannel(std::move(pair.second), nullptr);
    // Reattaches the channel's current link together with a CommWait built on the same semaphore
    // path and on that link. This is what WaitForInput sleeps on while idle.
    AttachChannel(std::move(ChannelLink()),
                  std::unique_ptr<CommWait>(new CommWait(dir + "/rezaCommEventSem", &ChannelLink())));
    // The start handshake is completed on this thread before the receiver exists. The thread then
    // sees only benchmark traffic.
    SndBackMsg(BACK_STARTED);
    while (!LinkStarted()) CommTick();
    // After each wake the receiver drains every available message. It counts each one and
    // timestamps it, except MSG_QUIT, which ends the thread uncounted.
    vuvudod = std::thread([] {
      MessageRecord rec;
      for (;;) {
        WaitForInput();
        while (NextMessage(rec) == 1) {
          if (rec.Type() == MSG_QUIT) return;
          lastDispatchNs.store(NowNs());
          dispatched.fetch_add(1);
        }
      }
    });
  }
  // Teardown order: MSG_QUIT is queued and flushed until the send queue is empty, so the receiver
  // gets it and returns. The thread is joined before the channel and child connection close,
  // because it still uses the channel. Then the semaphore, its file and the directory are removed.
  ~LinkPair() {
    SndMsg(MSG_QUIT);
    while (SendQueueLength() > 0) FlushMsgQueue();
    vuvudod.join();
    CloseChannel();
    CloseChildCon();
    sem.Close();
    unlink((dir + "/rezaCommEventSem").c_str());
    rmdir(dir.c_str());
  }
};

// The raw pair: a thread blocked in poll() counts every record it reads.
struct RawPair {
  // fds[0] is the sending side, used by Send and by the round trip. fds[1] is read only by the
  // reader thread.
  int fds[2];
  std::thread reader;
  RawPair() {
    socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds);
    // The reader blocks in poll with no timeout, then a non-blocking recv takes one whole record.
    // Zero (after the peer shut down writing) or an error ends the thread. A 5-byte record is
    // answered with its first 4 bytes, which the round trip reads on fds[0]. Any other size is
    // only counted.
    reader = std::thread([this] {
      char buf[kMaxRecord];
      for (;;) {
        pollfd p{fds[1], POLLIN, 0};
        poll(&p, 1, -1);
        ssize_t n = recv(fds[1], buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) return;
        lastDispatchNs.store(NowNs());
        dispatched.fetch_add(1);
        if (n == 5) send(fds[1], buf, 4, MSG_NOSIGNAL); // an echo request
      }
    });
  }
  // Shutting down the write side wakes the reader's poll with end-of-file, so join can return.
  // Only then are both descriptors closed.
  ~RawPair() {
    shutdown(fds[0], SHUT_WR);
    reader.join();
    close(fds[0]);
    close(fds[1]);
  }
  // Retries the non-blocking send, yielding between tries, while it fails, for example on a full
  // socket buffer. MSG_NOSIGNAL turns a closed peer into an error return rather than SIGPIPE.
  void Send(const void* p, size_t n) {
    while (send(fds[0], p, n, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) std::this_thread::yield();
  }
};

// There is no timeout: this returns only once the receiver has counted at least count records.
void WaitFor(long count) {
  while (dispatched.load() < count) std::this_thread::yield();
}

// The 200 µs sleep before each send lets the receiver settle back into its wait, so every sample
// includes its wake-up. The sample runs from just before SndMsg to the receiver's stored dispatch
// time, in microseconds.
void BM_LatencyLink(benchmark::State& state) {
  LinkPair link;
  std::vector<double> us;
  for (auto _ : state) {
    long before = dispatched.load();
    std::this_thread::sleep_for(std::chrono::microseconds(200)); // the receiver is idle in its wait
    long long t0 = NowNs();
    SndMsg(MSG_SELECT_CLASS, 1);
    WaitFor(before + 1);
    us.push_back((lastDispatchNs.load() - t0) / 1000.0);
  }
  Percentiles(state, us);
}
// A fixed 2000 iterations give Percentiles 2000 samples. Real time is used because the main thread
// mostly sleeps or spins.
BENCHMARK(BM_LatencyLink)->Iterations(2000)->UseRealTime();

void BM_LatencyRawSocket(benchmark::State& state) {
  RawPair raw;
  std::vector<double> us;
  // Eight bytes, so the reader counts the record without echoing it.
  char rec[8] = {10, 0, 0, 0, 1, 0, 0, 0};
  for (auto _ : state) {
    long before = dispatched.load();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    long long t0 = NowNs();
    raw.Send(rec, 8);
    WaitFor(before + 1);
    us.push_back((lastDispatchNs.load() - t0) / 1000.0);
  }
  Percentiles(state, us);
}
BENCHMARK(BM_LatencyRawSocket)->Iterations(2000)->UseRealTime();

// The 5-byte record triggers the reader's 4-byte echo. Each sample spans the send through the
// receipt of that echo on fds[0].
void BM_RoundTripRawSocket(benchmark::State& state) {
  RawPair raw;
  char rec[5] = {1, 2, 3, 4, 5};
  char buf[8];
  std::vector<double> us;
  for (auto _ : state) {
    long long t0 = NowNs();
    raw.Send(rec, 5);
    pollfd p{raw.fds[0], POLLIN, 0};
    poll(&p, 1, -1);
    recv(raw.fds[0], buf, sizeof buf, 0);
    us.push_back((NowNs() - t0) / 1000.0);
  }
  Percentiles(state, us);
}
BENCHMARK(BM_RoundTripRawSocket)->Iterations(2000)->UseRealTime();

// Each iteration sends n records: 10000 small MSG_SELECT_CLASS, or 1000 MSG_PALETTE carrying a
// 1910-byte table. It then waits until the receiver has counted all of them. The record is built
// once, so the raw baseline sends exactly the link's bytes.
void Throughput(benchmark::State& state, bool largest, bool raw) {
  const long n = largest ? 1000 : 10000;
  std::string table(1910, 'p');
  MessageRecord rec;
  if (largest)
    BuildRecord(LinkDir::ToVuvuDOD, MSG_PALETTE, LinkArgs(LinkBytes{table.data(), table.size()}, 0, 190, -1),
                rec);
  else
    BuildRecord(LinkDir::ToVuvuDOD, MSG_SELECT_CLASS, LinkArgs(1), rec);
  // The record length counts 4 bytes ahead of the payload size for this message type.
  size_t len = 4 + PayloadSize(LinkDir::ToVuvuDOD, rec.Type());
  std::unique_ptr<LinkPair> link;
  std::unique_ptr<RawPair> rawPair;
  if (raw)
    rawPair.reset(new RawPair);
  else
    link.reset(new LinkPair);
  for (auto _ : state) {
    // The target is taken before sending, so the wait covers exactly this iteration's n records.
    long target = dispatched.load() + n;
    for (long i = 0; i < n; ++i) {
      if (raw)
        rawPair->Send(rec.Data(), len);
      else if (largest)
        SndMsg(MSG_PALETTE, LinkBytes{table.data(), table.size()}, 0, 190, -1);
      else
        SndMsg(MSG_SELECT_CLASS, 1);
    }
    while (!raw && SendQueueLength() > 0) FlushMsgQueue();
    WaitFor(target);
  }
  // Items are records, and bytes are records times len. Link and raw runs therefore report in the
  // same units.
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * n * static_cast<long>(len));
}

void BM_ThroughputSmallLink(benchmark::State& s) { Throughput(s, false, false); }
void BM_ThroughputSmallRawSocket(benchmark::State& s) { Throughput(s, false, true); }
void BM_ThroughputLargestLink(benchmark::State& s) { Throughput(s, true, false); }
void BM_ThroughputLargestRawSocket(benchmark::State& s) { Throughput(s, true, true); }
BENCHMARK(BM_ThroughputSmallLink)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThroughputSmallRawSocket)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThroughputLargestLink)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThroughputLargestRawSocket)->UseRealTime()->Unit(benchmark::kMillisecond);

// The cost of one PipeHasData check on an attached channel with nothing sent. The other end stays
// alive in pair until the function returns.
void BM_PipeHasData(benchmark::State& state) {
  auto pair = platform::SeqPacketLink_c::Pair();
  AttachChannel(std::move(pair.second), nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(PipeHasData());
  CloseChannel();
}
BENCHMARK(BM_PipeHasData);

// Baseline: one non-blocking MSG_PEEK recv on an empty socket, which returns at once without data.
void BM_PeekRawSocket(benchmark::State& state) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds);
  char c;
  for (auto _ : state) benchmark::DoNotOptimize(recv(fds[1], &c, 1, MSG_PEEK | MSG_DONTWAIT));
  close(fds[0]);
  close(fds[1]);
}
BENCHMARK(BM_PeekRawSocket);

} // namespace

// Dopen opens the debug output before any benchmark runs, and Dend closes it after the last.
int main(int argc, char** argv) {
  // The link logs every record that did not fit; keep that out of the figures
  // and out of the working directory.
  Dopen("/dev/null", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Dend();
  return 0;
}

// A model program in a process of its own, for tests of a reader that
// follows it: the writer takes its steps one at a time, each at the test's
// word, so that every read meets the files exactly as one step left them.
// Header only: the tests that use it share nothing else.
#ifndef TESTS_MEDATA_MEWRITERPROCESS_H
#define TESTS_MEDATA_MEWRITERPROCESS_H

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "medata/medataset.h"
#include "medata/menetcdf.h"
#include "medata/mescheme.h"
#include "mefixture.h"

namespace mefixture {

// The small grid the following tests write: 10 x 10 points, a scalar temp
// whose value at point p of a frame tagged t is t * 1000 + p, the frame's
// time 60 t s. A frame's tag is its number unless a test says otherwise.
inline MEScheme* MakeTempGrid(MEDataSet& ds, const char* name) {
  MEScheme* s = ds.CreateGrid(name, name, 10, 10, 1, nullptr, nullptr, nullptr);
  if (!s) return nullptr;
  std::vector<float> x(100, 1.0f);
  if (s->SetCoordSystem(1) < 0 || s->ConfigureLocations(0) < 0 ||
      s->DefineScalar("temp", "Temperature", "K", nullptr, 1) < 0 || s->EndDefine() < 0 ||
      s->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), x.data(), x.data()) < 0)
    return nullptr;
  return s;
}

// Appends the next frame, f, of that grid: 1, or -1 at the first call that fails.
inline int WriteTempFrame(MEScheme& s, int f, int tag = -1) {
  if (tag < 0) tag = f;
  std::vector<float> t(100);
  for (std::size_t p = 0; p < t.size(); ++p) t[p] = static_cast<float>(tag * 1000 + static_cast<int>(p));
  if (s.StartFrameWrite(-1) < 0 || s.WriteScalarArray("temp", 0, -9, 0, -9, 0, 0, t.data()) < 0 ||
      s.ReSetTimeStamp(f, 60.0 * tag) < 0)
    return -1;
  return s.EndCurrentFrame();
}

// Frame f of that grid read back: "" when it is current without an entry
// and holds its time and values, else what went wrong.
inline std::string ReadTempFrame(MEScheme& s, int f, int tag = -1) {
  if (tag < 0) tag = f;
  if (s.ReadFrame(f) != 1 || s.Is_Err() > 0 || s.GetCurrentReadFrame() != f)
    return "ReadFrame(" + std::to_string(f) + ") made frame " + std::to_string(s.GetCurrentReadFrame()) +
           " current\n" + EntryLines(s);
  std::vector<float> t(100);
  if (s.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()) != 1) return "GetScalar\n" + EntryLines(s);
  for (std::size_t p = 0; p < t.size(); ++p)
    if (t[p] != static_cast<float>(tag * 1000 + static_cast<int>(p)))
      return "point " + std::to_string(p) + " reads " + std::to_string(t[p]);
  if (s.GetTime(f) != 60.0 * tag) return "time " + std::to_string(s.GetTime(f));
  return "";
}

// Counts, while it lives, the library's netCDF calls that name a file not
// open (an id closed, or -1): a caller's calls must touch no file they
// closed. The real calls are put back at its end.
class BadIdWatch {
public:
  BadIdWatch() {
    Real() = MENc;
    Count() = 0;
#define MEFIXTURE_WATCH(call) MENc.call = Watch<decltype(MENc.call), &MENetCDFCalls::call>::Call
    MEFIXTURE_WATCH(close);
    MEFIXTURE_WATCH(sync);
    MEFIXTURE_WATCH(redef);
    MEFIXTURE_WATCH(endef);
    MEFIXTURE_WATCH(inquire);
    MEFIXTURE_WATCH(dimid);
    MEFIXTURE_WATCH(diminq);
    MEFIXTURE_WATCH(varid);
    MEFIXTURE_WATCH(varinq);
    MEFIXTURE_WATCH(varput);
    MEFIXTURE_WATCH(varput1);
    MEFIXTURE_WATCH(varget);
    MEFIXTURE_WATCH(varget1);
    MEFIXTURE_WATCH(attput);
    MEFIXTURE_WATCH(attget);
    MEFIXTURE_WATCH(attinq);
    MEFIXTURE_WATCH(getdoubles);
    MEFIXTURE_WATCH(gettyped);
#undef MEFIXTURE_WATCH
  }
  ~BadIdWatch() { MENc = Real(); }
  BadIdWatch(const BadIdWatch&) = delete;
  BadIdWatch& operator=(const BadIdWatch&) = delete;
  int Calls() const { return Count(); }

private:
  static MENetCDFCalls& Real() {
    static MENetCDFCalls real = MENcDefault;
    return real;
  }
  static int& Count() {
    static int count = 0;
    return count;
  }
  template <typename F, F MENetCDFCalls::*M> struct Watch;
  template <typename... A, int (*MENetCDFCalls::*M)(A...)> struct Watch<int (*)(A...), M> {
    static int Call(A... a) {
      const int result = (Real().*M)(a...);
      // The version-2 calls say why in ncerr, the current ones in the result.
      if (result == NC_EBADID || (result < 0 && ncerr == NC_EBADID)) ++Count();
      return result;
    }
  };
};

// The writer's side of a test: its data set and scheme, and its calls
// checked, each of which must succeed without an entry and without
// touching a file closed (once Watch() has begun to look).
struct WriterSide {
  std::unique_ptr<MEDataSet> ds;
  MEScheme* s = nullptr;
  std::unique_ptr<BadIdWatch> watch;
  void Watch() { watch = std::make_unique<BadIdWatch>(); }
  std::string Call(const char* what, int result) const {
    const int closed = watch ? watch->Calls() : 0;
    if (result >= 0 && s->Is_Err() == 0 && closed == 0) return "";
    return std::string(what) + " returned " + std::to_string(result) + " after " + std::to_string(closed) +
           " calls on closed files\n" + EntryLines(*s);
  }
  // Frames first to last, tagged with their numbers.
  std::string Append(int first, int last) {
    for (int f = first; f <= last; ++f) {
      const std::string said = Call("frame", WriteTempFrame(*s, f));
      if (!said.empty()) return said;
    }
    return "";
  }
};

// The writer: its steps run in a child process, the i-th at the i-th
// Step(). A step returns "" or what went wrong, which Step() hands back. A
// child the test no longer waits for is killed; one whose test died ends
// by itself at its alarm.
class WriterProcess {
public:
  using Step_t = std::function<std::string()>;
  explicit WriterProcess(std::vector<Step_t> steps) {
    int go[2];
    int done[2];
    if (pipe(go) != 0 || pipe(done) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(go[1]);
      close(done[0]);
      alarm(kSeconds * 4);
      for (Step_t& step : steps) {
        char byte = 0;
        if (read(go[0], &byte, 1) != 1) _exit(2);
        std::string said = step();
        said.push_back('\0');
        if (write(done[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) _exit(3);
      }
      _exit(0);
    }
    close(go[0]);
    close(done[1]);
    go_ = go[1];
    done_ = done[0];
    if (pid_ < 0) Stop();
  }
  ~WriterProcess() { Stop(); }
  WriterProcess(const WriterProcess&) = delete;
  WriterProcess& operator=(const WriterProcess&) = delete;

  // Lets the writer take its next step: "" when it took it, else what went
  // wrong (the step's own words, or the writer's end).
  std::string Step() {
    const char byte = 1;
    if (pid_ <= 0 || write(go_, &byte, 1) != 1) return "no writer";
    std::string said;
    for (;;) {
      pollfd p{done_, POLLIN, 0};
      if (poll(&p, 1, kSeconds * 1000) != 1) return "the writer did not answer within its time";
      char c = 0;
      if (read(done_, &c, 1) != 1) return "the writer ended";
      if (c == '\0') return said;
      said.push_back(c);
    }
  }
  // Waits for the writer's end: its exit status, or -1.
  int Finish() {
    close(go_);
    go_ = -1;
    int status = -1;
    for (int i = 0; i < kSeconds * 100 && pid_ > 0; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -1;
  }

private:
  // A step of a loaded sanitizer build takes well under this.
  static constexpr int kSeconds = 60;
  void Stop() noexcept {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (go_ >= 0) close(go_);
    if (done_ >= 0) close(done_);
    go_ = done_ = -1;
  }
  pid_t pid_ = -1;
  int go_ = -1;
  int done_ = -1;
};

} // namespace mefixture

#endif

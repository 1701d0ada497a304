// The print queues against a print server that answers every request late
// (tests/platform/slowipp.py): what a print reports is what the server ends
// up doing with the page, and nothing of a call goes on after it returned.
#include "platform/printqueues.h"
#include "tests/tempdir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Processes whose parent is this one.
std::vector<long> Children() {
  std::vector<long> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  const long self = getpid();
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    std::string stat = ReadAll("/proc/" + std::string(e->d_name) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == self)
      out.push_back(pid);
  }
  closedir(d);
  return out;
}

int Threads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

struct Job {
  int id = 0;
  bool document = false, completed = false, cancelled = false, aborted = false;
  long bytes = 0;
  std::string name;
  bool Ended() const { return completed || cancelled || aborted; }
};

// How the slow server treats a job: its delay before every answer, how long
// a page prints, how a printed job ends (completed, aborted, purged),
// whether a printing job refuses a cancel, the delay before it answers a
// job's state (below 0: the delay of every answer) and whether it refuses
// every cancel as not authorised.
struct ServerMode {
  double delay = 0, printing = 0;
  const char* end = "completed";
  bool uncancellable = false;
  double stateDelay = -1;
  bool refuseCancel = false;
};

// The slow print server as a child process on a port of its own; the print
// service's library finds it through CUPS_SERVER.
class SlowServer_c {
public:
  SlowServer_c(const std::string& dir, const ServerMode& mode) : state_(dir + "/state") {
    std::vector<std::string> args = {"/usr/bin/python3",
                                     SLOWIPP_PATH,
                                     "--delay",
                                     std::to_string(mode.delay),
                                     "--printing",
                                     std::to_string(mode.printing),
                                     "--end",
                                     mode.end,
                                     "--state",
                                     state_};
    if (mode.uncancellable) args.push_back("--uncancellable");
    if (mode.stateDelay >= 0) {
      args.push_back("--state-delay");
      args.push_back(std::to_string(mode.stateDelay));
    }
    if (mode.refuseCancel) args.push_back("--refuse-cancel");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc == 0) pid_ = pid;
    // Its first line names its port.
    std::string line;
    auto end = Clock::now() + std::chrono::seconds(20);
    while (pid_ > 0 && line.find('\n') == std::string::npos && Clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c[64];
      ssize_t n = read(out[0], c, sizeof c);
      if (n <= 0) break;
      line.append(c, static_cast<size_t>(n));
    }
    close(out[0]);
    std::sscanf(line.c_str(), "port %d", &port_);
    if (port_ > 0) setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(port_)).c_str(), 1);
  }
  ~SlowServer_c() {
    unsetenv("CUPS_SERVER");
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  SlowServer_c(const SlowServer_c&) = delete;
  SlowServer_c& operator=(const SlowServer_c&) = delete;

  bool Up() const { return port_ > 0; }
  long Pid() const { return pid_; }
  std::string State() const { return ReadAll(state_); }
  std::string Document(int job) const { return ReadAll(state_ + ".job-" + std::to_string(job)); }

  // Waits until no request waits in the server and every job has ended (a
  // job still pending may yet be cancelled by a search of the print queues).
  bool Settle(int seconds) const {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      if (State().rfind("settled 1\n", 0) == 0) {
        bool ended = true;
        for (const Job& j : Jobs()) ended = ended && j.Ended();
        if (ended) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::vector<Job> Jobs() const {
    std::vector<Job> out;
    std::istringstream in(State());
    std::string line;
    while (std::getline(in, line)) {
      Job j;
      char doc[32], done[32], cancelled[32], aborted[32];
      int name = 0;
      if (std::sscanf(line.c_str(),
                      "job %d created=%*s document=%31s completed=%31s cancelled=%31s bytes=%ld aborted=%31s "
                      "purged=%*s name=%n",
                      &j.id, doc, done, cancelled, &j.bytes, aborted, &name) != 6 ||
          name == 0)
        continue;
      j.document = std::strcmp(doc, "-") != 0;
      j.completed = std::strcmp(done, "-") != 0;
      j.cancelled = std::strcmp(cancelled, "-") != 0;
      j.aborted = std::strcmp(aborted, "-") != 0;
      j.name = line.substr(static_cast<size_t>(name));
      out.push_back(j);
    }
    return out;
  }

private:
  std::string state_;
  long pid_ = -1;
  int port_ = 0;
};

// The bound of the print service's calls in these tests: the server's
// delays below are set against it, so that every case runs in seconds.
constexpr int kBoundMs = 2000;
// What a loaded machine (a build beside the tests) may add to a bound:
// the forks, the connections and the server's own threads.
constexpr double kLoadMarginS = 3.0;
// A bound far beyond what a call that ends at once takes on any machine,
// for the cases where a call must end before its bound: one that waited
// for the bound instead fails the test.
constexpr int kLongBoundMs = 30000;

class SlowServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    page_ = dir_.File("page.ps");
    std::ofstream(page_) << "%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n%%EOF\n";
    platform::SetPrintServiceWaitForTests(kBoundMs);
  }
  void TearDown() override {
    platform::SetPrintServiceWaitForTests(0);
    platform::SetPrintChildHookForTests(nullptr);
    unsetenv("CUPS_SERVER");
  }
  TempDir dir_{"reza_slowipp_"};
  std::string page_;
};

struct PrintCase {
  const char* name;
  ServerMode mode;
  bool printed;     // what the print reports
  bool completes;   // whether the page prints in the end
  const char* says; // part of why ("" for nothing)
};

// With the bound at 2 s: a delay of 0.4 s answers everything in time; one of
// 1.3 s answers the making of the job in time and the document (at 2.6 s at
// the soonest) late; one of 2.6 s makes the job only after the bound. For a
// job left by the call, the cancel is handled 1.3 s after the bound (at
// 3.3 s), after the page has come; the server answers a job's state in
// 0.1 s, so a state asked beside the cancel would come back while the page
// has not come yet.
const PrintCase kPrintCases[] = {
    {"InTime", {0.4, 0.4}, true, true, ""},
    {"LateAndCancelledBeforeItPrints",
     {1.3, 6, "completed", false, 0.1},
     false,
     false,
     "print job 1 was cancelled"},
    {"LateAndCompletedWhenTheCancelComes",
     {1.3, 0, "completed", false, 0.1},
     true,
     true,
     "took print job 1 after the wait"},
    {"LateAndAbortedByThePrinter", {1.3, 0, "aborted", false, 0.1}, false, false, "print job 1 was aborted"},
    {"LateAndPurged", {1.3, 0, "purged", false, 0.1}, false, true, "whether it printed cannot be told"},
    {"LateAndNotCancellableWhilePrinting",
     {1.3, 2, "completed", true, 0.1},
     false,
     true,
     "print job 1 could not be cancelled and may still print"},
    {"LateAndTheCancelNotAuthorised",
     {1.3, 2, "completed", false, 0.1, true},
     false,
     true,
     "job 1 could not be cancelled (client-error-not-authorized: not authorised to cancel this job) and may"},
    {"MadeAfterTheBound", {2.6, 0.4}, false, false, "did not answer within 2 seconds"},
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class PrintOutcomeTest : public SlowServerTest, public ::testing::WithParamInterface<PrintCase> {};

// What a print reports is what became of the page, and no job is left
// waiting on the service: a job that the call gave up on is cancelled, also
// one the service makes only after the call has ended.
TEST_P(PrintOutcomeTest, APrintReportsWhatBecameOfThePage) {
  const PrintCase& c = GetParam();
  SlowServer_c server(dir_.Path(), c.mode);
  ASSERT_TRUE(server.Up());
  const int threads = Threads();
  std::string why;
  auto start = Clock::now();
  bool printed = platform::PrintFile("slow", page_, "riri3Z_Print", why);
  double took = std::chrono::duration<double>(Clock::now() - start).count();
  // The call itself and, for a job it leaves, the cancel and the job's
  // state: two bounds.
  EXPECT_LT(took,
            platform::kPrintFileWaitMs / platform::kPrintServiceWaitMs * kBoundMs / 1000.0 + kLoadMarginS);
  EXPECT_EQ(printed, c.printed) << why;
  if (*c.says) {
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  } else {
    EXPECT_EQ(why, "");
  }
  if (!printed) {
    EXPECT_NE(why.find("did not answer within 2 seconds"), std::string::npos) << why;
  }
  // Nothing of the call runs on in this process: no child of it, no thread.
  EXPECT_EQ(Children(), std::vector<long>{server.Pid()});
  EXPECT_EQ(Threads(), threads);
  ASSERT_TRUE(server.Settle(40)) << server.State();
  std::vector<Job> jobs = server.Jobs();
  ASSERT_EQ(jobs.size(), 1u) << server.State();
  int done = 0;
  for (const Job& j : jobs) {
    // The job bears the title and a mark of its own.
    EXPECT_EQ(j.name.rfind("riri3Z_Print ", 0), 0u) << j.name;
    if (!j.completed) continue;
    ++done;
    EXPECT_EQ(server.Document(j.id), ReadAll(page_));
  }
  EXPECT_EQ(done, c.completes ? 1 : 0) << server.State();
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintOutcomeTest, ::testing::ValuesIn(kPrintCases),
                         [](const ::testing::TestParamInfo<PrintCase>& i) {
                           return std::string(i.param.name);
                         });

// Two prints never bear one job name.
TEST_F(SlowServerTest, EveryJobBearsANameOfItsOwn) {
  SlowServer_c server(dir_.Path(), {0, 0});
  ASSERT_TRUE(server.Up());
  std::string why;
  ASSERT_TRUE(platform::PrintFile("slow", page_, "riri3Z_Print", why)) << why;
  ASSERT_TRUE(platform::PrintFile("slow", page_, "riri3Z_Print", why)) << why;
  ASSERT_TRUE(server.Settle(20)) << server.State();
  std::vector<Job> jobs = server.Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_NE(jobs[0].name, jobs[1].name);
}

// A port where nothing listens: the print service refused the connection,
// said at once with its host and port, not after the bound.
TEST_F(SlowServerTest, ARefusedConnectionIsSaidWithHostAndPort) {
  platform::SetPrintServiceWaitForTests(kLongBoundMs);
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(s, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&at), &len), 0);
  close(s); // bound, never listened on: the port refuses
  const std::string port = std::to_string(ntohs(at.sin_port));
  setenv("CUPS_SERVER", ("127.0.0.1:" + port).c_str(), 1);
  const std::string refused = "the print service at 127.0.0.1:" + port + " refused the connection";
  std::string why;
  auto start = Clock::now();
  EXPECT_FALSE(platform::PrintFile("lp", page_, "riri3Z_Print", why));
  EXPECT_EQ(why, refused);
  platform::PrintMedia_t media;
  EXPECT_EQ(platform::PrintQueueMedia("lp", media, why), 3);
  EXPECT_EQ(why, refused);
  // No print service, no queues: nothing to say.
  EXPECT_TRUE(platform::PrintQueueNames(why).empty());
  EXPECT_EQ(why, "");
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kLongBoundMs / 1000.0);
}

// An exception inside a call's child ends the child there: it tells what
// failed and does not go on into the caller's code, and the call ends with
// it, not at the bound.
TEST_F(SlowServerTest, AnExceptionInTheChildEndsIt) {
  platform::SetPrintServiceWaitForTests(kLongBoundMs);
  SlowServer_c server(dir_.Path(), {0, 0});
  ASSERT_TRUE(server.Up());
  const long self = getpid();
  platform::SetPrintChildHookForTests([] { throw std::runtime_error("a fault in the child"); });
  std::string why;
  auto start = Clock::now();
  bool printed = platform::PrintFile("slow", page_, "riri3Z_Print", why);
  ASSERT_EQ(getpid(), self) << "the child went on in the test";
  EXPECT_FALSE(printed);
  EXPECT_EQ(why, "the call to the print service failed: a fault in the child");
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kLongBoundMs / 1000.0);
  EXPECT_EQ(Children(), std::vector<long>{server.Pid()});
  platform::SetPrintChildHookForTests(nullptr);
  ASSERT_TRUE(server.Settle(20)) << server.State();
  EXPECT_TRUE(server.Jobs().empty()) << server.State();
}

} // namespace

// The print queues against a print server that answers every request late
// (tests/platform/slowipp.py): what a print reports is what the server ends
// up doing with the page, and nothing of a call goes on after it returned.
#include "platform/printqueues.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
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
  bool document = false, completed = false, cancelled = false;
  long bytes = 0;
};

// The slow print server as a child process on a port of its own; the print
// service's library finds it through CUPS_SERVER.
class SlowServer_c {
public:
  SlowServer_c(const std::string& dir, double delay, double printing) : state_(dir + "/state") {
    std::vector<std::string> args = {
        "/usr/bin/python3",       SLOWIPP_PATH, "--delay", std::to_string(delay), "--printing",
        std::to_string(printing), "--state",    state_};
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

  // Waits until no request waits in the server and no job is printing.
  bool Settle(int seconds) const {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      if (State().rfind("settled 1\n", 0) == 0) return true;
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
      char doc[32], done[32], cancelled[32];
      if (std::sscanf(line.c_str(),
                      "job %d created=%*s document=%31s completed=%31s cancelled=%31s bytes=%ld", &j.id, doc,
                      done, cancelled, &j.bytes) != 5)
        continue;
      j.document = std::strcmp(doc, "-") != 0;
      j.completed = std::strcmp(done, "-") != 0;
      j.cancelled = std::strcmp(cancelled, "-") != 0;
      out.push_back(j);
    }
    return out;
  }

private:
  std::string state_;
  long pid_ = -1;
  int port_ = 0;
};

class SlowServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/reza_slowipp_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    page_ = dir_ + "/page.ps";
    std::ofstream(page_) << "%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n%%EOF\n";
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0); }
  std::string dir_, page_;
};

// What a print reports is what became of the page, for a server that
// answers in time, one whose answer to the document comes after the bound
// while its printer is slow (the job is cancelled) or quick (the page has
// printed before the cancel comes), and one whose job appears only after the
// bound (it never gets the page).
TEST_F(SlowServerTest, APrintReportsWhatBecameOfThePage) {
  const struct Case {
    double delay, printing;
    bool printed;
    const char* what;
  } cases[] = {
      {1.6, 2, true, "every answer comes in time"},
      {3.0, 6, false, "the document's answer comes late; the job is cancelled before it prints"},
      {3.0, 0, true, "the document's answer comes late; the page has printed when the cancel comes"},
      {6.0, 2, false, "the job is made after the bound; it never gets the page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SlowServer_c server(dir_, c.delay, c.printing);
    ASSERT_TRUE(server.Up());
    const int threads = Threads();
    std::string why;
    auto start = Clock::now();
    bool printed = platform::PrintFile("slow", page_, "riri3Z_Print", why);
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    // The call itself and, for a job it leaves, one cancel: each bounded.
    EXPECT_LT(took, 2 * platform::kPrintServiceWaitMs / 1000.0 + 2.0);
    EXPECT_EQ(printed, c.printed) << why;
    if (!printed) {
      EXPECT_NE(why.find("did not answer within 5 seconds"), std::string::npos) << why;
    }
    // Nothing of the call runs on: no process of it, no thread.
    EXPECT_EQ(Children(), std::vector<long>{server.Pid()});
    EXPECT_EQ(Threads(), threads);
    ASSERT_TRUE(server.Settle(30)) << server.State();
    int done = 0;
    for (const Job& j : server.Jobs()) {
      if (!j.completed) continue;
      ++done;
      EXPECT_EQ(server.Document(j.id), ReadAll(page_));
    }
    EXPECT_EQ(done, c.printed ? 1 : 0) << server.State();
  }
}

} // namespace

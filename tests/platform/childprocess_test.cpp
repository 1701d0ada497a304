#include "platform/childprocess.h"
#include "tests/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// When started with REZA_TEST_PDEATH_CHILD=<parent pid>, this program plays the
// graphics process: it asks for SIGTERM at its parent's death, says it is
// ready on standard output and waits.
struct PdeathChild {
  PdeathChild() {
    const char* parent = std::getenv("REZA_TEST_PDEATH_CHILD");
    if (!parent) return;
    bool ok = platform::InstallParentDeathSignal(std::atol(parent));
    ssize_t n = write(1, ok ? "r" : "x", 1);
    (void)n;
    for (;;) pause();
  }
} pdeathChild;

TEST(ChildProcessTest, ExitCodeOfASpawnedChild) {
  long pid = 0;
  ASSERT_EQ(platform::SpawnChild("/bin/sh", {"sh", "-c", "exit 7"}, pid), 0);
  int status = -5;
  auto start = std::chrono::steady_clock::now();
  while (!platform::ReapChild(pid, status)) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    platform::SleepMs(5);
  }
  EXPECT_EQ(status, 7);
}

TEST(ChildProcessTest, ArgumentsStayWholeWithBlanks) {
  TempDir dir("reza-spawn-");
  ASSERT_FALSE(dir.Path().empty());
  std::string out = dir.File("args");
  long pid = 0;
  ASSERT_EQ(platform::SpawnChild("/bin/sh",
                                 {"sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "$HOME;x"}, pid),
            0);
  int status = 0;
  while (!platform::ReapChild(pid, status)) platform::SleepMs(5);
  FILE* f = fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[128] = {0};
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  EXPECT_EQ(std::string(buf, n), "a b|$HOME;x|");
}

TEST(ChildProcessTest, AMissingProgramIsAnError) {
  long pid = 0;
  EXPECT_EQ(platform::SpawnChild("/nonexistent/vuvuDOD", {"vuvuDOD"}, pid), ENOENT);
}

TEST(ChildProcessTest, AChildWhoseParentDiesGetsSigterm) {
  // Orphans come to us instead of init, so we can see how the child ended.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t middle = fork();
  ASSERT_GE(middle, 0);
  if (middle == 0) {
    // The middle process plays riri3Z: starts the child with its standard
    // output on a ready pipe, waits for the child's ready byte, passes it and
    // the child's pid on to the test and dies.
    int ready[2];
    if (pipe(ready) != 0) _exit(3);
    setenv("REZA_TEST_PDEATH_CHILD", std::to_string(getpid()).c_str(), 1);
    dup2(ready[1], 1);
    close(ready[1]);
    long pid = 0;
    if (platform::SpawnChild("/proc/self/exe", {"child"}, pid) != 0) _exit(3);
    close(1);
    char c = '?';
    if (read(ready[0], &c, 1) != 1) _exit(3);
    std::string s = c + std::to_string(pid) + "\n";
    ssize_t n = write(fds[1], s.data(), s.size());
    (void)n;
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  char buf[64];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) {
    got.append(buf, n);
    if (got.find('\n') != std::string::npos) break;
  }
  close(fds[0]);
  int st = 0;
  waitpid(middle, &st, 0);
  ASSERT_FALSE(got.empty());
  ASSERT_EQ(got[0], 'r') << got;
  long child = std::atol(got.c_str() + 1);
  ASSERT_GT(child, 0);
  auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (!platform::ReapChild(child, status)) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    platform::SleepMs(5);
  }
  EXPECT_EQ(status, 128 + SIGTERM);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(ChildProcessTest, TerminationSetsTheFlagAndWakesTheLoop) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  platform::ForgetTerminationRequest();
  platform::InstallTerminationHandler(fds[1]);
  EXPECT_FALSE(platform::TerminationRequested());
  raise(SIGTERM);
  EXPECT_TRUE(platform::TerminationRequested());
  char buf[8];
  EXPECT_EQ(read(fds[0], buf, sizeof buf), 8);
  signal(SIGTERM, SIG_DFL);
  platform::ForgetTerminationRequest();
  close(fds[0]);
  close(fds[1]);
}

// A child asked to end at riri3Z's exit: one that obeys SIGTERM goes at once,
// one that ignores it is killed after the grace time; both are reaped.
TEST(ChildProcessTest, TerminateChildEndsAndReapsObedientAndStubbornChildren) {
  struct Case {
    const char* name;
    bool ignoresTerm;
  };
  for (const Case& c : {Case{"obeys SIGTERM", false}, Case{"ignores SIGTERM", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir("reza-terminate-");
    ASSERT_FALSE(dir.Path().empty());
    std::string ready = dir.File("ready");
    // The ready file is written once the trap is in place; an ignored signal
    // stays ignored across exec.
    std::string script = std::string(c.ignoresTerm ? "trap '' TERM; " : "") + ": > \"$0\"; exec sleep 30";
    long pid = 0;
    ASSERT_EQ(platform::SpawnChild("/bin/sh", {"sh", "-c", script, ready}, pid), 0);
    auto start = std::chrono::steady_clock::now();
    while (access(ready.c_str(), F_OK) != 0) {
      ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
      platform::SleepMs(5);
    }
    constexpr int kGraceMs = 300;
    start = std::chrono::steady_clock::now();
    platform::TerminateChild(pid, kGraceMs);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(platform::ProcessAlive(pid));
    int st = 0;
    EXPECT_EQ(waitpid(static_cast<pid_t>(pid), &st, WNOHANG), -1); // reaped already
    if (c.ignoresTerm)
      EXPECT_GE(took, std::chrono::milliseconds(kGraceMs));
    else
      EXPECT_LT(took, std::chrono::seconds(20));
  }
  // A child that has gone already is left alone.
  long pid = 0;
  ASSERT_EQ(platform::SpawnChild("/bin/sh", {"sh", "-c", "exit 0"}, pid), 0);
  int status = 0;
  while (!platform::ReapChild(pid, status)) platform::SleepMs(5);
  platform::TerminateChild(pid, 300);
  EXPECT_FALSE(platform::ProcessAlive(pid));
}

TEST(ChildProcessTest, AliveAndSleep) {
  EXPECT_TRUE(platform::ProcessAlive(platform::CurrentProcessId()));
  EXPECT_FALSE(platform::ProcessAlive(0));
  auto start = std::chrono::steady_clock::now();
  platform::SleepMs(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

} // namespace

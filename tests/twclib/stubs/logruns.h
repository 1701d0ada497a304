// Runs of a test program that write one log at once: forked children, the
// lines they write, and the pipes through which they tell each other where
// they are. Shared by the tests of the debug module and of the log file.
#ifndef TESTS_TWCLIB_STUBS_LOGRUNS_H
#define TESTS_TWCLIB_STUBS_LOGRUNS_H

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace logruns {

// The text of line i of run k: lengths vary up to some 900 characters, so
// that a line cut by the other run's writes would show.
inline std::string RunLine(int k, int i) {
  return "line " + std::to_string(i) + " of run " + std::to_string(k) + " " +
         std::string(static_cast<std::size_t>(i * 37 % 900), static_cast<char>('a' + k));
}

// Starts a child that runs body and leaves with _exit; the child returns
// from nothing, so no test of the parent runs twice. What fails in the child
// is told on its standard error and ends it with status 1, which Reap makes
// a failure of the test; an exception ends it with status 2.
inline pid_t StartRun(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 0;
    try {
      testing::TestPartResultArray failures;
      {
        // The thread's own catcher comes first: one of the parent's test
        // that the child inherited would take the child's failures.
        using Catcher = testing::ScopedFakeTestPartResultReporter;
        const Catcher otherThreads(Catcher::INTERCEPT_ALL_THREADS, &failures);
        const Catcher thisThread(Catcher::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        body();
      }
      for (int i = 0; i < failures.size(); ++i) {
        const testing::TestPartResult& failure = failures.GetTestPartResult(i);
        std::fprintf(stderr, "%s:%d: in child %d: %s\n", failure.file_name() ? failure.file_name() : "?",
                     failure.line_number(), static_cast<int>(getpid()), failure.message());
        if (failure.failed()) status = 1;
      }
    } catch (...) {
      status = 2;
    }
    _exit(status);
  }
  return pid;
}

// Waits for the children, at most 60 s; those still running then are
// killed and the test fails.
inline void Reap(const std::vector<pid_t>& pids) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (pid_t pid : pids) {
    int status = 0;
    pid_t got = 0;
    while ((got = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (got == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "child " << pid << " did not end";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "child " << pid << " ended with status " << status << " (its failures are above)";
  }
}

// One byte through a pipe: a run tells the other where it is. Await waits
// at most 20 s.
inline void Tell(int fd) { EXPECT_EQ(write(fd, "x", 1), 1); }
inline void Await(int fd) {
  pollfd p{fd, POLLIN, 0};
  char c;
  EXPECT_TRUE(poll(&p, 1, 20000) == 1 && read(fd, &c, 1) == 1);
}

} // namespace logruns

#endif

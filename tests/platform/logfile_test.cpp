// The file of a debug log shared by runs: appended to, close-on-exec, and
// emptied at a run's start only when no other run writes it; with the debug
// module, two runs keep every line of both.
#include "platform/logfile.h"
#include "tests/tempdir.h"
#include "tests/twclib/stubs/logruns.h"
#include "twClib/debug.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using logruns::Await;
using logruns::Reap;
using logruns::RunLine;
using logruns::StartRun;
using logruns::Tell;

class LogFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    path_ = dir_.File("riri3Z.log");
  }
  void TearDown() override {
    Dend();
    DebugSetLogOpener(nullptr);
  }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  TempDir dir_{"platform_logfile_"};
  std::string path_;
};

TEST_F(LogFileTest, ALogInUseIsNotEmptied) {
  std::ofstream(path_) << "an earlier run's log";
  std::FILE* first = platform::OpenLogFile(path_.c_str(), 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Read(), "") << "no other run: emptied";
  const int flags = fcntl(fileno(first), F_GETFL), fdFlags = fcntl(fileno(first), F_GETFD);
  EXPECT_NE(flags & O_APPEND, 0);
  EXPECT_NE(fdFlags & FD_CLOEXEC, 0);
  std::fputs("first ", first);
  std::fflush(first);
  std::FILE* second = platform::OpenLogFile(path_.c_str(), 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Read(), "first ") << "in use: kept";
  std::fputs("second ", second);
  std::fflush(second);
  std::fputs("first again", first);
  std::fflush(first);
  EXPECT_EQ(Read(), "first second first again");
  std::fclose(first);
  std::fclose(second);
  std::FILE* appended = platform::OpenLogFile(path_.c_str(), 0);
  ASSERT_NE(appended, nullptr);
  std::fputs(".", appended);
  std::fclose(appended);
  EXPECT_EQ(Read(), "first second first again.");
  std::FILE* alone = platform::OpenLogFile(path_.c_str(), 1);
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(Read(), "") << "no other run any more: emptied";
  std::fclose(alone);
  EXPECT_EQ(platform::OpenLogFile(dir_.File("no/such/folder.log").c_str(), 1), nullptr);
}

// Two runs as the programs start them: the second opens the log (emptied
// at start) half way through the first one's lines, and both go on writing. Every line of both is there, once
// and whole, the first run's earliest ones included.
TEST_F(LogFileTest, TwoRunsKeepEveryLineOfBoth) {
  constexpr int kLines = 2000, kLater = 300;
  DebugSetLogOpener(platform::OpenLogFile);
  int half[2], opened[2];
  ASSERT_EQ(pipe(half), 0);
  ASSERT_EQ(pipe(opened), 0);
  std::vector<pid_t> runs;
  runs.push_back(StartRun([&] {
    Dnew(path_.c_str());
    DalwaysFlush(1);
    for (int i = 0; i < kLines; ++i) {
      if (i == kLines / 2) {
        Tell(half[1]);
        Await(opened[0]);
      }
      DebugPrintAt("run0", i, "%s", RunLine(0, i).c_str());
    }
    Dend();
  }));
  runs.push_back(StartRun([&] {
    Await(half[0]);
    Dnew(path_.c_str());
    Tell(opened[1]);
    DalwaysFlush(1);
    for (int i = 0; i < kLater; ++i) DebugPrintAt("run1", i, "%s", RunLine(1, i).c_str());
    Dend();
  }));
  for (int fd : {half[0], half[1], opened[0], opened[1]}) close(fd);
  Reap(runs);
  std::map<std::pair<int, int>, int> seen;
  const std::regex form(R"(run(\d)\((\d+)\): (.*))");
  std::istringstream in(Read());
  std::string line;
  int stamps = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line.rfind("Debug Started: ", 0) == 0 || line.rfind("Debug Ended:   ", 0) == 0) {
      ++stamps;
      continue;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << "a cut line: " << line.substr(0, 120);
    const int k = std::stoi(m[1]), i = std::stoi(m[2]);
    ASSERT_EQ(m[3].str(), RunLine(k, i)) << "a cut line";
    ++seen[{k, i}];
  }
  EXPECT_EQ(stamps, 4);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kLines + kLater));
  for (const auto& entry : seen) EXPECT_EQ(entry.second, 1);
  EXPECT_EQ(seen.count({0, 0}), 1u) << "the first run's first line";
}

} // namespace

#include "tests/twclib/stubs/logruns.h"
#include "twClib/debug.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using logruns::Await;
using logruns::Reap;
using logruns::RunLine;
using logruns::StartRun;
using logruns::Tell;

// 2023-11-03 08:26:40 UTC; the text is what coreutils
// `date -u -d @1699000000 '+%a %b %e %H:%M:%S %Y'` prints.
std::time_t FixedClock() { return 1699000000; }
const std::string kStamp = "Fri Nov  3 08:26:40 2023";
const std::string kStart = "\n\nDebug Started: " + kStamp;
const std::string kEnd = "\nDebug Ended:   " + kStamp;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each test runs in a directory of its own (the shared log is relative to
// the current directory), in GMT, with a fixed clock.
class DebugLog : public testing::Test {
protected:
  void SetUp() override {
    Dend();
    DebugSetFileLine(nullptr, 0);
    oldDir_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "twdebug.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (hadTz_) oldTz_ = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
    DebugSetClock(FixedClock);
  }
  void TearDown() override {
    Dend();
    DebugSetClock(nullptr);
    DebugSetFileLine(nullptr, 0);
    fs::current_path(oldDir_);
    fs::remove_all(dir_);
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  fs::path oldDir_;
  fs::path dir_;
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(DebugLog, FirstPrintOpensTheSharedLog) {
  DebugPrint("hello %d", 5);
  Dend();
  EXPECT_EQ(ReadFile("DEBUG.OUT"), kStart + "\nhello 5" + kEnd);

  // A later program appends to it.
  DebugPrint("again");
  Dend();
  EXPECT_EQ(ReadFile("DEBUG.OUT"), kStart + "\nhello 5" + kEnd + kStart + "\nagain" + kEnd);
}

TEST_F(DebugLog, DnewEmptiesDstartAppends) {
  WriteFile("x.log", "previous contents");
  Dnew("x.log");
  DebugPrint("a");
  Dend();
  EXPECT_EQ(ReadFile("x.log"), kStart + "\na" + kEnd);

  Dstart("x.log");
  DebugPrint("b");
  Dend();
  EXPECT_EQ(ReadFile("x.log"), kStart + "\na" + kEnd + kStart + "\nb" + kEnd);

  // Dnew and Dstart end the log that is open first.
  Dnew("y.log");
  Dnew("x.log");
  EXPECT_EQ(ReadFile("y.log"), kStart + kEnd);
  EXPECT_FALSE(fs::exists("DEBUG.OUT"));
}

TEST_F(DebugLog, DopenWhileOpenChangesNothing) {
  Dnew("a.log");
  Dopen("b.log", 1);
  Dopen();
  DebugPrint("x");
  Dend();
  EXPECT_FALSE(fs::exists("b.log"));
  EXPECT_FALSE(fs::exists("DEBUG.OUT"));
  EXPECT_EQ(ReadFile("a.log"), kStart + "\nx" + kEnd);
}

TEST_F(DebugLog, EndStampIsWrittenOnce) {
  Dnew("a.log");
  DtimeStamp("Checkpoint: ");
  Dend();
  Dend();
  const std::string text = ReadFile("a.log");
  EXPECT_EQ(text, kStart + "\nCheckpoint: " + kStamp + kEnd);
  EXPECT_EQ(Count(text, "Debug Ended:   "), 1);
}

TEST_F(DebugLog, SourcePositionPrefixesUntilReset) {
  Dnew("a.log");
  DebugSetFileLine("comm", 176);
  DebugPrint(" Unable to open pipe.  rc = %x", 231);
  DebugSetFileLine("a", 7);
  DebugPrint("one");
  DebugPrint("two");
  DebugSetFileLine("", 0);
  DebugPrint("three");
  DebugPrintAt("msgprintf", 40, "%s", "four");
  DebugPrint("five");
  DebugSetFileLine(nullptr, 0);
  DebugPrint("%s", "100% sure, %d %s");
  Dend();
  EXPECT_EQ(ReadFile("a.log"), kStart +
                                   "\ncomm(176):  Unable to open pipe.  rc = e7"
                                   "\na(7): one\na(7): two\nthree"
                                   "\nmsgprintf(40): four\nmsgprintf(40): five"
                                   "\n100% sure, %d %s" +
                                   kEnd);
}

TEST_F(DebugLog, LongNamesAndTextsAreCut) {
  Dnew("a.log");
  const std::string file(300, 'f');
  const std::string text(2000, 't');
  DebugSetFileLine(file.c_str(), 3);
  DebugPrint("%s", text.c_str());
  Dend();
  EXPECT_EQ(ReadFile("a.log"),
            kStart + "\n" + std::string(255, 'f') + "(3): " + std::string(1023, 't') + kEnd);
}

TEST_F(DebugLog, AlwaysFlushMakesEachLineVisibleAtOnce) {
  Dnew("f.log");
  DebugPrint("buffered");
  // Without the flag only the start stamp has been flushed.
  EXPECT_EQ(ReadFile("f.log"), kStart);
  DalwaysFlush(1);
  EXPECT_EQ(ReadFile("f.log"), kStart + "\nbuffered");
  DebugPrint("visible");
  EXPECT_EQ(ReadFile("f.log"), kStart + "\nbuffered\nvisible");
  // A new log starts with the flag off again.
  Dnew("g.log");
  DebugPrint("held");
  EXPECT_EQ(ReadFile("g.log"), kStart);
}

// ---- the end of the program ----

// A hook of the program's end registered before any log opens, so that it
// runs after the log module's own: what it writes comes after the logs were
// written out. Armed only in the children of the test below.
bool gWriteAtLastHook = false;
void WriteAtLastHook() {
  if (gWriteAtLastHook) DebugPrint("written by the last hook");
}
const bool kLastHookRegistered = std::atexit(&WriteAtLastHook) == 0;

struct EndCase {
  const char* what;
  std::function<void()> run; // runs in a child, which then calls exit
  std::map<std::string, std::string> files;
};

// A program that ends with exit without ending its logs, with entries that
// were never flushed: every entry is in the file, once.
TEST_F(DebugLog, ExitWritesTheEntriesThatWait) {
  ASSERT_TRUE(kLastHookRegistered);
  const std::vector<EndCase> cases = {
      {"the program's log",
       [] {
         Dnew("end.log");
         DebugPrintAt("main", 150, "installation directory too long");
         DebugPrintAt("main", 151, "second");
       },
       {{"end.log", kStart + "\nmain(150): installation directory too long\nmain(151): second"}}},
      {"logs of their own, one of them ended and destroyed before",
       [] {
         auto* kept = new Debug_c("kept.log", 1);
         auto* gone = new Debug_c("gone.log", 1);
         kept->dprintf("kept entry");
         gone->dprintf("gone entry");
         delete gone;
         kept->dprintf("after the other ended");
       },
       {{"kept.log", kStart + "\nkept entry\nafter the other ended"},
        {"gone.log", kStart + "\ngone entry" + kEnd}}},
      {"an entry written by a hook that runs after the logs were written out",
       [] {
         Dnew("end.log");
         DebugPrint("before the end");
         gWriteAtLastHook = true;
       },
       {{"end.log", kStart + "\nbefore the end\nwritten by the last hook"}}},
      {"the program's log ended before the end",
       [] {
         Dnew("end.log");
         DebugPrint("entry");
         Dend();
       },
       {{"end.log", kStart + "\nentry" + kEnd}}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& file : c.files) fs::remove(file.first);
    // The child's exit writes out the C library's buffers it inherited.
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      c.run();
      std::exit(0);
    }
    Reap({pid});
    for (const auto& file : c.files) EXPECT_EQ(ReadFile(file.first), file.second) << file.first;
  }
}

TEST_F(DebugLog, UnopenableFileGivesASilentLog) {
  Dnew("no/such/directory/x.log");
  DebugPrint("lost");
  DtimeStamp("lost too");
  DalwaysFlush(1);
  Dend();
  EXPECT_TRUE(fs::is_empty(dir_)) << "nothing written, no DEBUG.OUT either";
}

bool IsCloseOnExec(const std::string& name) {
  const fs::path target = fs::absolute(name);
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path(), ec) == target) {
      const int fd = std::atoi(entry.path().filename().c_str());
      return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
    }
  }
  ADD_FAILURE() << name << " is not open";
  return false;
}

TEST_F(DebugLog, LogsAreOpenedCloseOnExec) {
  Dnew("c.log");
  EXPECT_TRUE(IsCloseOnExec("c.log"));
  Dend();
  DebugPrint("shared");
  EXPECT_TRUE(IsCloseOnExec("DEBUG.OUT"));
}

TEST_F(DebugLog, SharedStreamStaysOpenForItsLastUser) {
  auto first = std::make_unique<Debug_c>(char(0));
  auto second = std::make_unique<Debug_c>(char(0));
  first->dprintf("from %s", "first");
  first.reset();
  second->dprintf("x.c", 9, "from %s", "second");
  second.reset();
  EXPECT_EQ(ReadFile("DEBUG.OUT"), kStart + kStart + "\nfrom first" + kEnd + "\nx.c(9): from second" + kEnd);
}

TEST_F(DebugLog, ConcurrentPrintsStayWhole) {
  Dnew("t.log");
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      const std::string file = "thread" + std::to_string(t);
      for (int i = 0; i < kLines; ++i) DebugPrintAt(file.c_str(), i, "line %d of thread %d", i, t);
    });
  for (std::thread& th : threads) th.join();
  Dend();
  std::istringstream in(ReadFile("t.log"));
  const std::regex form(R"(thread(\d)\((\d+)\): line (\d+) of thread (\d))");
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("Debug ", 0) == 0) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << line;
    EXPECT_EQ(m[1], m[4]);
    EXPECT_EQ(m[2], m[3]);
    ++lines;
  }
  EXPECT_EQ(lines, kThreads * kLines);
}

// ---- two runs writing one log ----

// Blocks until the parent closes its end of the pipe.
void AwaitStart(int fds[2]) {
  close(fds[1]);
  char c;
  while (read(fds[0], &c, 1) < 0 && errno == EINTR) {}
  close(fds[0]);
}

// Checks that every line of the log is whole: empty, a stamp, or a line of
// a run as RunLine made it. Returns how often each line of each run came.
std::map<std::pair<int, int>, int> WholeLines(const std::string& text) {
  std::map<std::pair<int, int>, int> seen;
  const std::regex form(R"(run(\d)\((\d+)\): line (\d+) of run (\d) ([a-z]*))");
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line == "Debug Started: " + kStamp || line == "Debug Ended:   " + kStamp) continue;
    std::smatch m;
    if (!std::regex_match(line, m, form)) {
      ADD_FAILURE() << "a cut line: " << line.substr(0, 120);
      continue;
    }
    const int k = std::stoi(m[1]), i = std::stoi(m[2]);
    EXPECT_EQ(std::stoi(m[3]), i);
    EXPECT_EQ(std::stoi(m[4]), k);
    EXPECT_EQ(line, "run" + std::to_string(k) + "(" + std::to_string(i) + "): " + RunLine(k, i));
    ++seen[{k, i}];
  }
  return seen;
}

// Two runs that open one log together and write it at once, flushing each
// line or letting lines gather: every line of both is whole and there once.
TEST_F(DebugLog, TwoRunsWritingOneLogKeepEveryLineWhole) {
  constexpr int kLines = 1500;
  for (int flush : {1, 0}) {
    SCOPED_TRACE(flush);
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> runs;
    for (int k = 0; k < 2; ++k)
      runs.push_back(StartRun([&, k] {
        Dnew("shared.log");
        DalwaysFlush(flush);
        AwaitStart(start);
        const std::string file = "run" + std::to_string(k);
        for (int i = 0; i < kLines; ++i) DebugPrintAt(file.c_str(), i, "%s", RunLine(k, i).c_str());
        Dend();
      }));
    close(start[0]);
    close(start[1]);
    Reap(runs);
    const std::map<std::pair<int, int>, int> seen = WholeLines(ReadFile("shared.log"));
    EXPECT_EQ(seen.size(), 2u * kLines);
    for (const auto& entry : seen)
      EXPECT_EQ(entry.second, 1) << entry.first.first << " " << entry.first.second;
  }
}

// A run that starts while another writes empties the log it opens: what the
// other wrote before goes, but no line of either is cut, and what both write
// afterwards stays.
TEST_F(DebugLog, ALogEmptiedByAnotherRunCutsNoLine) {
  constexpr int kLines = 3000, kLater = 200;
  int start[2], half[2], opened[2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(half), 0);
  ASSERT_EQ(pipe(opened), 0);
  std::vector<pid_t> runs;
  runs.push_back(StartRun([&] {
    Dnew("shared.log");
    DalwaysFlush(1);
    AwaitStart(start);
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
    AwaitStart(start);
    Await(half[0]);
    Dnew("shared.log");
    Tell(opened[1]);
    DalwaysFlush(1);
    for (int i = 0; i < kLater; ++i) DebugPrintAt("run1", i, "%s", RunLine(1, i).c_str());
    Dend();
  }));
  for (int fd : {start[0], start[1], half[0], half[1], opened[0], opened[1]}) close(fd);
  Reap(runs);
  const std::map<std::pair<int, int>, int> seen = WholeLines(ReadFile("shared.log"));
  for (int i = 0; i < kLater; ++i) EXPECT_EQ(seen.count({1, i}), 1u) << i;
  for (int i = kLines / 2; i < kLines; ++i) EXPECT_EQ(seen.count({0, i}), 1u) << "the first run's line " << i;
}

// A run that fails, in a handshake or elsewhere, fails the test that
// started it.
TEST(LogRuns, AFailureInARunFailsTheTest) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Nobody tells: the wait ends at once, failed.
  close(fds[1]);
  const std::function<void()> bodies[] = {[&] { Await(fds[0]); }, [] { EXPECT_EQ(1 + 1, 3); }};
  for (const auto& body : bodies) EXPECT_NONFATAL_FAILURE(Reap({StartRun(body)}), "ended with status");
  close(fds[0]);
}

std::vector<unsigned> gSlept;
void RecordSleep(unsigned ms) { gSlept.push_back(ms); }

TEST(TwUsleep, SleepsWholeMilliseconds) {
  gSlept.clear();
  const twSleepHook_t old = twSetSleepHook(RecordSleep);
  for (unsigned us : {999u, 1500u, 0u, 1000u, 1000000u, UINT_MAX}) EXPECT_EQ(twUsleep(us), 0);
  twSetSleepHook(old);
  EXPECT_EQ(gSlept, (std::vector<unsigned>{0, 1, 0, 1, 1000, 4294967}));
}

TEST(TwUsleep, DefaultSleepWaits) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(twUsleep(20000), 0);
  EXPECT_EQ(twUsleep(999), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(20));
  EXPECT_LT(took, std::chrono::seconds(5));
}

// The C library's usleep (microseconds) must stay the C library's: the class
// library defines no symbol of that name.
std::vector<std::string> DefinedSymbols(const std::string& file) {
  std::vector<std::string> names;
  const std::string command = "nm --defined-only '" + file + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.push_back(name);
  }
  pclose(pipe);
  return names;
}

TEST(TwUsleep, NoSymbolNamedUsleepIsDefined) {
  char exe[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  std::vector<std::string> files = {exe};
  // The library itself, where the build keeps it beside the tests.
  const fs::path library = fs::path(exe).parent_path() / "../../twClib/libtwclib.a";
  if (fs::exists(library)) files.push_back(library.string());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::vector<std::string> names = DefinedSymbols(file);
    bool sawOurs = false;
    for (const std::string& name : names) {
      EXPECT_NE(name, "usleep");
      if (name == "_Z8twUsleepj") sawOurs = true;
    }
    EXPECT_TRUE(sawOurs) << "nm listed " << names.size() << " symbols, none twUsleep";
  }
}

} // namespace

#include "twClib/debug.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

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

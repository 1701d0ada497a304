// vuvuDOD as a real process under riri3Z's end of the link (the link test
// driver), headless; the endings also with real X11 windows.
#include <gtest/gtest.h>

#include "tests/tempdir.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct ProcessRun {
  std::string out;
  int status;
};

class VuvuProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = tmp_.Path();
    ASSERT_FALSE(dir.empty());
    mkdir((dir + "/run").c_str(), 0700);
    mkdir((dir + "/home").c_str(), 0700);
  }
  // Runs the driver with a script; the program defaults to vuvuDOD.
  // `windows` chooses the window system: headless unless a test says other.
  ProcessRun Drive(const std::string& script, const std::string& program = VUVUDOD_PROGRAM,
                   const std::string& windows = "REZA_WINDOW=headless") {
    std::string scriptPath = dir + "/script";
    std::ofstream(scriptPath) << script;
    std::string command = "cd '" + dir + "' && REZA_RUNTIME_DIR='" + dir + "/run' " + windows +
                          " LIBGL_ALWAYS_SOFTWARE=1 " LINKDRIVER_PROGRAM " -p '" + program + "' -h '" + dir +
                          "/home' < '" + scriptPath + "' 2>&1";
    return Capture(command);
  }
  static ProcessRun Capture(const std::string& command) {
    ProcessRun run{std::string(), -1};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  std::string Log() {
    std::ifstream in(dir + "/home/vuvuDOD.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  TempDir tmp_{"vuvuproc"};
  std::string dir;
};

TEST_F(VuvuProcessTest, HandshakeWindowSyncConfigureAndQuit) {
  ProcessRun run = Drive("send MSG_OPEN_WINDOW i:1 i:180 i:162 i:680 i:556\n"
                         "wait started\n"
                         "wait BACK_VIEW\n"
                         "send MSG_CONFIGURE i:0 i:1 d:10 d:0 d:10 d:0 d:10 d:0 d:0 d:0 i:0 i:0\n"
                         "send MSG_LOAD i:2 t:/no/such/run.dedor i:7\n"
                         "wait BACK_LOADED\n"
                         "send MSG_SYNC\n"
                         "wait BACK_DONE\n"
                         "send MSG_QUIT\n"
                         "exit 30000\n");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "started")) << run.out;
  std::size_t view = run.out.find("< BACK_VIEW");
  ASSERT_NE(view, std::string::npos) << run.out;
  std::string viewLine = run.out.substr(view, run.out.find('\n', view) - view);
  for (const char* field : {"tx=0 ", "ty=0 ", "tz=0 ", "rx=0 ", "ry=0 "})
    EXPECT_TRUE(Has(viewLine, field)) << viewLine;
  EXPECT_LT(run.out.find("started"), view);
  EXPECT_TRUE(Has(run.out, "< BACK_DONE")) << run.out;
  // No reader for the data set in this build: riri3Z hears it was not loaded.
  std::size_t loaded = run.out.find("< BACK_LOADED");
  ASSERT_NE(loaded, std::string::npos) << run.out;
  std::string loadedLine = run.out.substr(loaded, run.out.find('\n', loaded) - loaded);
  EXPECT_TRUE(Has(loadedLine, "=7 ")) << loadedLine;
  EXPECT_TRUE(Has(loadedLine, "ok=0")) << loadedLine;
  EXPECT_TRUE(Has(run.out, "exit 2")) << run.out;
  EXPECT_TRUE(Has(Log(), "vuvuDOD Started")) << Log();
}

TEST_F(VuvuProcessTest, ANewWindowIsRenderedWithoutBeingAsked) {
  // Its first paint starts the first render, which reports its status.
  ProcessRun run = Drive("wait started\n"
                         "send MSG_OPEN_WINDOW i:1 i:180 i:162 i:680 i:556\n"
                         "wait BACK_STATUS\n"
                         "send MSG_QUIT\n"
                         "exit 30000\n");
  EXPECT_TRUE(Has(run.out, "< BACK_STATUS status=\"Rendering\"")) << run.out;
  EXPECT_TRUE(Has(run.out, "exit 2")) << run.out;
}

// The scale colour block that a new window makes is filled once, and riri3Z
// hears of that fill once: one palette for its control (-2).
TEST_F(VuvuProcessTest, ANewWindowSendsTheScalePaletteOnce) {
  ProcessRun run = Drive("wait started\n"
                         "send MSG_OPEN_WINDOW i:1 i:180 i:162 i:680 i:556\n"
                         "wait BACK_VIEW\n"
                         "send MSG_SYNC\n"
                         "wait BACK_DONE\n"
                         "send MSG_QUIT\n"
                         "exit 30000\n");
  int scalePalettes = 0;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("< BACK_PALETTE ", 0) == 0 && Has(line, " control_id=-2")) ++scalePalettes;
  EXPECT_EQ(scalePalettes, 1) << run.out;
  EXPECT_TRUE(Has(run.out, "exit 2")) << run.out;
}

// A 132-byte map cache (a cartesian one of one segment from (1, 2) to
// (3, 4) in 20 x 40 bounds) whose header claims 2^31-1 segments: the load
// fails with error 54 naming the file, and riri3Z hears of no class, scheme
// or object of it, only that it was not loaded.
TEST_F(VuvuProcessTest, AMapCacheClaimingMoreThanItHoldsIsRefused) {
  std::string cache = "{NEWMAP}" + std::string(1, '\x80') + std::string(39, '\0');
  auto be32 = [&cache](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) cache += static_cast<char>((v >> shift) & 0xff);
  };
  auto be64 = [&](double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    be32(static_cast<uint32_t>(v >> 32));
    be32(static_cast<uint32_t>(v));
  };
  be32(1); // kind: single-precision points
  for (double bound : {10.0, -10.0, 20.0, -20.0}) be64(bound);
  be32(0x7fffffff); // segments claimed
  cache += std::string(20, '\0');
  be32(2); // points
  be32(0); // attributes
  for (float f : {1.0f, 2.0f, 3.0f, 4.0f}) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    be32(v);
  }
  ASSERT_EQ(cache.size(), 132u);
  const std::string path = dir + "/claims.map";
  std::ofstream(path, std::ios::binary) << cache;
  ProcessRun run = Drive("wait started\n"
                         "send MSG_LOAD i:1 t:" +
                         path +
                         " i:4\n"
                         "wait BACK_LOADED\n"
                         "send MSG_SYNC\n"
                         "wait BACK_DONE\n"
                         "send MSG_QUIT\n"
                         "exit 30000\n");
  EXPECT_TRUE(Has(run.out, "< BACK_LOADED file_id=4 ok=0")) << run.out;
  for (const char* announced : {"< BACK_CLASS_ADDED", "< BACK_SCHEME_ADDED", "< BACK_OBJECT_ADDED"})
    EXPECT_FALSE(Has(run.out, announced)) << run.out;
  EXPECT_TRUE(Has(run.out, "msg: vuvuDOD: Unable to build map from file " + path)) << run.out;
  EXPECT_TRUE(Has(run.out, "popup 0: vuvuDOD: Unable to build map from file " + path)) << run.out;
  EXPECT_FALSE(Has(run.out, "bad_alloc")) << run.out;
  EXPECT_TRUE(Has(run.out, "exit 2")) << run.out;
}

TEST_F(VuvuProcessTest, TerminationSignalEndsWithCodeTwoWhileIdle) {
  ProcessRun run = Drive("wait started\n"
                         "sleep 200\n"
                         "kill 15\n"
                         "exit 30000\n");
  EXPECT_TRUE(Has(run.out, "exit 2")) << run.out;
}

// The log is written out line by line while vuvuDOD runs: killed outright,
// with no chance to close its log, it still holds what vuvuDOD wrote, from
// the start-up to the last record it handled.
TEST_F(VuvuProcessTest, TheLogHoldsEveryLineWhenKilledOutright) {
  ProcessRun run = Drive("wait started\n"
                         "send MSG_LOAD i:2 t:/no/such/run.dedor i:7\n"
                         "wait BACK_LOADED\n"
                         "kill 9\n"
                         "exit 30000\n");
  EXPECT_TRUE(Has(run.out, "< BACK_LOADED")) << run.out;
  EXPECT_TRUE(Has(run.out, "exit ")) << run.out;
  const std::string log = Log();
  EXPECT_TRUE(Has(log, "vuvuDOD Started")) << log;
  EXPECT_TRUE(Has(log, "/no/such/run.dedor")) << log;
  EXPECT_FALSE(Has(log, "Debug Ended")) << log;
}

TEST_F(VuvuProcessTest, ForeignVersionTokenEndsWithCodeOne) {
  std::string wrapper = dir + "/foreign";
  std::ofstream(wrapper) << "#!/bin/sh\nshift\nexec '" VUVUDOD_PROGRAM "' 9999999 \"$@\"\n";
  chmod(wrapper.c_str(), 0755);
  ProcessRun run = Drive("exit 30000\n", wrapper);
  EXPECT_TRUE(Has(run.out, "exit 1")) << run.out;
  EXPECT_TRUE(Has(run.out, "vuvuDOD version does not match that of riri3Z, check your PATH")) << run.out;
  EXPECT_TRUE(Has(Log(), "vuvuDOD version does not match that of riri3Z, check your PATH")) << Log();
}

TEST_F(VuvuProcessTest, AWindowThatCannotBeMadeEndsWithCodeOne) {
  // An X display that does not exist: the window cannot be created.
  ProcessRun run = Drive("send MSG_OPEN_WINDOW i:1 i:180 i:162 i:680 i:556\n"
                         "wait started\n"
                         "exit 30000\n",
                         VUVUDOD_PROGRAM, "env -u REZA_WINDOW DISPLAY=:987");
  EXPECT_TRUE(Has(run.out, "started")) << run.out;
  EXPECT_TRUE(Has(run.out, "exit 1")) << run.out;
  EXPECT_FALSE(Has(run.out, "exit 0")) << run.out;
}

TEST_F(VuvuProcessTest, SevenArgumentsEndWithCodeOne) {
  ProcessRun run = Capture("cd '" + dir + "' && '" VUVUDOD_PROGRAM "' 3120001 0 1 -1 5 -1 0 2>&1");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "vuvuDOD cannot be run standalone, run riri3Z instead\n");
  std::ifstream log(dir + "/vuvuDOD.log");
  std::ostringstream text;
  text << log.rdbuf();
  EXPECT_TRUE(Has(text.str(), "vuvuDOD cannot be run standalone, run riri3Z instead")) << text.str();
}

// A start that fails before the log writes each line at once: the log its
// end leaves holds the message, after the start stamp.
TEST_F(VuvuProcessTest, AnInstallationFolderNameTooLongIsInTheLog) {
  const std::string home = "/" + std::string(5000, 'h');
  ProcessRun run =
      Capture("cd '" + dir + "' && '" VUVUDOD_PROGRAM "' 3120001 0 1 -1 5 -1 0 '" + home + "' 2>&1");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "vuvuDOD: installation directory too long\n");
  std::ifstream log(dir + "/vuvuDOD.log");
  std::ostringstream text;
  text << log.rdbuf();
  EXPECT_TRUE(Has(text.str(), "\nDebug Started: ")) << text.str();
  EXPECT_TRUE(Has(text.str(), "\nmain(150): vuvuDOD: installation directory too long")) << text.str();
}

// Every ending but MSG_QUIT, with a graphics window open: each leaves
// through the normal exit path with code 2, after the window is closed.
// The real X11 cases run under xvfb-run (the x11-labelled variant of this
// program sets REZA_TEST_X11).
enum class Ending { Terminate, LinkClosed, Riri3zKilled };

struct EndingCase {
  const char* name;
  Ending ending;
  bool x11;
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class VuvuEndingTest : public VuvuProcessTest, public ::testing::WithParamInterface<EndingCase> {
protected:
  void SetUp() override {
    if (GetParam().x11 && !std::getenv("REZA_TEST_X11")) GTEST_SKIP() << "real windows: under xvfb-run";
    VuvuProcessTest::SetUp();
    // vuvuDOD outlives the driver on two of the roads: it becomes our child,
    // so that its exit code can be read.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  void TearDown() override {
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {}
  }

  // vuvuDOD's exit code (128 + signal when killed), -1 when it did not end.
  static int AwaitExit(pid_t pid) {
    for (int waited = 0; waited < 15000; waited += 10) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
};

TEST_P(VuvuEndingTest, EndsWithCodeTwoWithTheWindowOpen) {
  const EndingCase& c = GetParam();
  // The program starts through a wrapper that notes its pid and the driver's.
  // With the link closed alone, riri3Z's pid is withheld, so that no
  // parent-death signal comes with the driver's end.
  std::string pids = dir + "/pids";
  std::string wrapper = dir + "/vuvu";
  std::ofstream(wrapper) << "#!/bin/sh\necho $$ $PPID > '" << pids
                         << "'\nexec '" VUVUDOD_PROGRAM "' \"$1\" \"$2\" "
                         << (c.ending == Ending::LinkClosed ? "0" : "\"$3\"")
                         << " \"$4\" \"$5\" \"$6\" \"$7\" \"$8\"\n";
  chmod(wrapper.c_str(), 0755);
  std::string script = "wait started\n"
                       "send MSG_OPEN_WINDOW i:1 i:180 i:162 i:680 i:556\n"
                       "wait BACK_VIEW 20000\n";
  if (c.ending == Ending::Terminate) script += "kill 15\nexit 30000\n";
  // The driver ends at the end of its input, closing its end of the link;
  // killed, it ends without a word.
  if (c.ending == Ending::Riri3zKilled) script += "sleep 60000\n";
  std::ofstream(dir + "/script") << script;
  std::string command = "cd '" + dir + "' && REZA_RUNTIME_DIR='" + dir + "/run' " +
                        (c.x11 ? "env -u REZA_WINDOW" : "REZA_WINDOW=headless") +
                        " LIBGL_ALWAYS_SOFTWARE=1 " LINKDRIVER_PROGRAM " -p '" + wrapper + "' -h '" + dir +
                        "/home' < '" + dir + "/script' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  pid_t vuvu = -1, driver = -1;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    out += line;
    if (std::string(line).rfind("< BACK_VIEW", 0) != 0) continue;
    std::ifstream(pids) >> vuvu >> driver;
    if (c.ending == Ending::Riri3zKilled && driver > 0) kill(driver, SIGKILL);
  }
  pclose(pipe);
  ASSERT_GT(vuvu, 0) << out;
  if (c.ending == Ending::Terminate) {
    EXPECT_TRUE(Has(out, "exit 2\n")) << out;
  } else {
    EXPECT_EQ(AwaitExit(vuvu), 2) << out;
  }
}

const EndingCase kEndings[] = {
    {"Terminate", Ending::Terminate, false},       {"LinkClosed", Ending::LinkClosed, false},
    {"Riri3zKilled", Ending::Riri3zKilled, false}, {"X11Terminate", Ending::Terminate, true},
    {"X11LinkClosed", Ending::LinkClosed, true},   {"X11Riri3zKilled", Ending::Riri3zKilled, true},
};
INSTANTIATE_TEST_SUITE_P(Roads, VuvuEndingTest, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

} // namespace

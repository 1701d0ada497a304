// vuvuDOD as a real process under riri3Z's end of the link (the link test
// driver), headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ProcessRun {
  std::string out;
  int status;
};

class VuvuProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/vuvuprocXXXXXX";
    dir = mkdtemp(pattern);
    mkdir((dir + "/run").c_str(), 0700);
    mkdir((dir + "/home").c_str(), 0700);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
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
                         "exit 10000\n");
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

TEST_F(VuvuProcessTest, TerminationSignalEndsWithCodeTwoWhileIdle) {
  ProcessRun run = Drive("wait started\n"
                         "sleep 200\n"
                         "kill 15\n"
                         "exit 3000\n");
  EXPECT_TRUE(Has(run.out, "exit 2")) << run.out;
}

TEST_F(VuvuProcessTest, ForeignVersionTokenEndsWithCodeOne) {
  std::string wrapper = dir + "/foreign";
  std::ofstream(wrapper) << "#!/bin/sh\nshift\nexec '" VUVUDOD_PROGRAM "' 9999999 \"$@\"\n";
  chmod(wrapper.c_str(), 0755);
  ProcessRun run = Drive("exit 10000\n", wrapper);
  EXPECT_TRUE(Has(run.out, "exit 1")) << run.out;
  EXPECT_TRUE(Has(run.out, "vuvuDOD version does not match that of riri3Z, check your PATH")) << run.out;
  EXPECT_TRUE(Has(Log(), "vuvuDOD version does not match that of riri3Z, check your PATH")) << Log();
}

TEST_F(VuvuProcessTest, AWindowThatCannotBeMadeEndsWithCodeOne) {
  // An X display that does not exist: the window cannot be created.
  ProcessRun run = Drive("send MSG_OPEN_WINDOW i:1 i:180 i:162 i:680 i:556\n"
                         "wait started\n"
                         "exit 10000\n",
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

} // namespace

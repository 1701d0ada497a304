// vuvuDOD with the field representations installed, as a real process under
// riri3Z's end of the link (the link test driver), headless with the real
// renderer: the sample data set loads, an isosurface of "temp" is made and
// announced as object type 0, switched on and drawn in a render pass without
// a failure, its level chosen and its ramp coloured for it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The driver ticks the link only while it waits, so every batch of
// commands below ends with a wait.
// The value of key=... in a driver line ("< TYPE key=value ...").
std::string Field(const std::string& line, const std::string& key) {
  const std::regex field(key + R"re(=("([^"]*)"|(\S+)))re");
  std::smatch m;
  if (!std::regex_search(line, m, field)) return "";
  return m[2].matched ? m[2].str() : m[3].str();
}

// The driver behind a shell command, its input and output as pipes.
class Driver {
public:
  explicit Driver(const std::string& command) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Driver() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  void Write(const std::string& text) {
    if (in_ >= 0 && write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      close(in_);
      in_ = -1;
    }
  }
  // Reads lines until one holding `part`; that line, or "" on timeout.
  std::string ReadUntil(const std::string& part, int timeoutMs = 30000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      std::size_t nl;
      while ((nl = buffer_.find('\n')) != std::string::npos) {
        const std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        all_ += line + "\n";
        if (Has(line, part)) return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
              .count();
      if (left <= 0) return "";
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  const std::string& All() const { return all_; }

private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_, all_;
};

class FieldProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/vuvufieldsXXXXXX";
    dir = mkdtemp(pattern);
    for (const char* sub : {"/run", "/home", "/data"}) mkdir((dir + sub).c_str(), 0700);
  }
  void TearDown() override {
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
  }
  std::string dir;
};

TEST_F(FieldProgramTest, TheSampleGetsAnIsosurfaceMadeAndDrawn) {
  const std::string make =
      "'" MEDATA_SAMPLE "' write '" + dir + "/data/SAMPLE' --size 8 --frames 2 > /dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // Headless, or (REZA_TEST_X11 set, under a virtual X server) in a real
  // X11 window.
  const char* x11 = std::getenv("REZA_TEST_X11");
  const std::string window = x11 && *x11 ? "" : "REZA_WINDOW=headless ";
  Driver driver("cd '" + dir + "' && REZA_RUNTIME_DIR='" + dir + "/run' " + window +
                "LIBGL_ALWAYS_SOFTWARE=1 " LINKDRIVER_PROGRAM " -p '" VUVUDOD_PROGRAM "' -h '" + dir +
                "/home'");
  driver.Write("wait started\nsend MSG_OPEN_WINDOW i:1 i:0 i:0 i:320 i:240\nsend MSG_LOAD i:2 t:" + dir +
               "/data/SAMPLE.DeDOR i:7\nwait BACK_LOADED 20000\n");
  const std::string scheme = driver.ReadUntil("name=\"atmosphere\"");
  ASSERT_FALSE(scheme.empty()) << driver.All();
  ASSERT_FALSE(driver.ReadUntil("< BACK_LOADED").empty()) << driver.All();

  driver.Write(
      "send MSG_SELECT_SCALAR t:temp\nsend MSG_CREATE_OBJECT t:Iso i:0 i:" + Field(scheme, "class_id") +
      " i:" + Field(scheme, "scheme_id") + " n\nwait BACK_OBJECT_ADDED 20000\n");
  const std::string added = driver.ReadUntil("< BACK_OBJECT_ADDED");
  ASSERT_FALSE(added.empty()) << driver.All();
  EXPECT_EQ(Field(added, "name"), "Iso");
  EXPECT_EQ(Field(added, "object_type"), "0");
  EXPECT_EQ(Field(added, "value"), Field(scheme, "scheme_id"));
  const std::string id = Field(added, "object_id");

  // Switched on, the first render pass chooses the default level and colours
  // the operator's ramp block for it (a palette change of a block without a
  // colour control), then draws.
  driver.Write("send MSG_SET_OPERATOR_SCALAR i:0 i:" + id + " i:11\nsend MSG_SYNC\nwait BACK_DONE\n");
  ASSERT_FALSE(driver.ReadUntil("< BACK_DONE").empty()) << driver.All();
  driver.Write("send MSG_ENABLE_OPERATOR i:0 i:" + id + " i:11 i:1\nwait BACK_PALETTE 20000\n");
  std::string palette;
  do palette = driver.ReadUntil("< BACK_PALETTE", 20000);
  while (!palette.empty() && !Has(palette, "control_id=-1"));
  EXPECT_FALSE(palette.empty()) << driver.All();

  driver.Write("send MSG_QUIT\nexit 10000\n");
  driver.ReadUntil("exit ");
  EXPECT_FALSE(Has(driver.All(), "Disabling Operator")) << driver.All();
  EXPECT_FALSE(Has(driver.All(), "Isosurface")) << driver.All();
}

} // namespace

// vuvuDOD with the slices installed, as a real process under riri3Z's end
// of the link (slicedriver), headless with the real renderer, on the sample
// data set: the slicer conversation (set, collapsed moves, queue, build,
// cancel) answers BACK_SLICE_STATUS, BACK_SLICE_ADDED and BACK_OBJECT_ADDED
// of type 4 with the queued name; bad definitions and unloading everything
// under an open plane and queue are reported or harmless.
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

class SliceProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/vuvuslicesXXXXXX";
    dir = mkdtemp(pattern);
    for (const char* sub : {"/run", "/home", "/data"}) mkdir((dir + sub).c_str(), 0700);
  }
  void TearDown() override {
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
  }
  std::string dir;
};

TEST_F(SliceProgramTest, TheSlicerConversationOnTheSample) {
  const std::string make =
      "'" MEDATA_SAMPLE "' write '" + dir + "/data/SAMPLE' --size 8 --frames 2 > /dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const char* x11 = std::getenv("REZA_TEST_X11");
  const std::string window = x11 && *x11 ? "" : "REZA_WINDOW=headless ";
  Driver driver("cd '" + dir + "' && REZA_RUNTIME_DIR='" + dir + "/run' " + window +
                "LIBGL_ALWAYS_SOFTWARE=1 " SLICEDRIVER_PROGRAM " -p '" VUVUDOD_PROGRAM "' -h '" + dir +
                "/home'");
  driver.Write("wait started\nsend MSG_OPEN_WINDOW i:1 i:0 i:0 i:320 i:240\nsend MSG_LOAD i:2 t:" + dir +
               "/data/SAMPLE.DeDOR i:7\nwait BACK_LOADED 20000\n");
  const std::string scheme = driver.ReadUntil("name=\"atmosphere\"");
  ASSERT_FALSE(scheme.empty()) << driver.All();
  ASSERT_FALSE(driver.ReadUntil("< BACK_LOADED").empty()) << driver.All();
  const std::string ids = Field(scheme, "class_id") + " " + Field(scheme, "scheme_id");

  // Set an index plane at the middle: the grid allows every kind, and the
  // answer gives its value on axis 2.
  driver.Write("slice - 5 2 2 0 " + ids + " 60 60 0 0 0\nwait BACK_SLICE_ADDED 20000\n");
  const std::string status = driver.ReadUntil("< BACK_SLICE_STATUS");
  ASSERT_FALSE(status.empty()) << driver.All();
  EXPECT_EQ(Field(status, "s0") + Field(status, "s1") + Field(status, "s2"), "111");
  const std::string added = driver.ReadUntil("< BACK_SLICE_ADDED");
  EXPECT_EQ(Field(added, "kind"), "2");
  EXPECT_EQ(Field(added, "plane"), "2");

  // A run of moves, then a set by value: the last answer is the position.
  driver.Write("slice - 5 2 2 100 " + ids + " 60 60 0 0 0\nslice - 5 2 2 200 " + ids +
               " 60 60 0 0 0\nslice - 6 2 2 1 " + ids +
               " 60 60 0 0 0\nsend MSG_SYNC\nwait BACK_DONE 20000\n");
  std::string last, line;
  while (!(line = driver.ReadUntil("< BACK_", 20000)).empty() && line.find("BACK_DONE") == std::string::npos)
    if (line.find("BACK_SLICE_ADDED") != std::string::npos) last = line;
  EXPECT_EQ(Field(last, "kind"), "1") << driver.All();
  EXPECT_EQ(Field(last, "value").substr(0, 4), "500/") << driver.All(); // the int32 reading

  // Queue and build: the slice bears the queued name.
  driver.Write("slice Cut 4 2 2 1 " + ids + " 60 60 0 0 0\nslice - 2 0 0 0 " + ids +
               " 0 0 0 0 0\nwait BACK_OBJECT_ADDED 20000\n");
  const std::string object = driver.ReadUntil("< BACK_OBJECT_ADDED");
  ASSERT_FALSE(object.empty()) << driver.All();
  EXPECT_EQ(Field(object, "name"), "Cut");
  EXPECT_EQ(Field(object, "object_type"), "4");

  // Bad definitions (each on its own: a run of set records is collapsed into
  // the newest), then an oblique plane queued and everything unloaded under
  // it; build and cancel afterwards.
  const std::string sync = "send MSG_SYNC\n";
  driver.Write("slice - 5 0 2 0 " + ids + " 60 60 0 0 0\n" + sync + "slice - 5 5 2 0 " + ids +
               " 60 60 0 0 0\n" + sync + "slice - 5 2 3 0 " + ids + " 60 60 0 0 0\n" + sync +
               "slice - 5 2 2 0 " + Field(scheme, "class_id") + " 99999 60 60 0 0 0\n" + sync +
               "slice - 5 4 2 0 " + ids + " 5 5 0.3 0.2 0\n" + sync + "slice Tilt 4 4 2 0 " + ids +
               " 5 5 0.3 0.2 0\n" + sync + "send MSG_UNLOAD_ALL\nslice - 2 0 0 0 " + ids +
               " 0 0 0 0 0\nslice - 1 0 0 0 " + ids +
               " 0 0 0 0 0\nsend MSG_SYNC\nsend MSG_GET_FRAMES\nwait BACK_FRAMES 20000\n");
  ASSERT_FALSE(driver.ReadUntil("< BACK_FRAMES").empty()) << driver.All();
  EXPECT_NE(driver.All().find("Unable to find DataGrid with Id of 99999"), std::string::npos) << driver.All();
  EXPECT_EQ(driver.All().find("Invalid slice"), std::string::npos) << driver.All();
  // The queued oblique slice finds its class gone and is reported.
  EXPECT_NE(driver.All().find("Unable to find Dataclass"), std::string::npos) << driver.All();

  driver.Write("send MSG_QUIT\nexit 10000\n");
  const std::string exit = driver.ReadUntil("exit ");
  EXPECT_FALSE(exit.empty()) << driver.All();
  EXPECT_EQ(driver.All().find("Object Cut not created"), std::string::npos) << driver.All();
}

} // namespace

// Saving a file whole over another: only regular files are replaced, a save
// not committed leaves the old file, the new file keeps its owner, no other
// user sees more of it at any moment than the old file showed, and any name
// the system takes can be saved.
#include "platform/savefile.h"
#include "tests/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class SaveFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = tmp_.Path();
    ASSERT_FALSE(dir_.empty());
  }
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  TempDir tmp_{"reza-savefile-"};
  std::string dir_;
};

// A folder, a FIFO (read from, so that it could be written) or a device
// node is neither replaced nor written.
TEST_F(SaveFileTest, OnlyARegularFileIsReplaced) {
  const std::string folder = dir_ + "/folder", fifo = dir_ + "/fifo", device = dir_ + "/null";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::vector<std::string> odd = {folder, fifo};
  // Only root may make the node; the folder is the test's own.
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) odd.push_back(device);
  for (const std::string& path : odd) {
    SCOPED_TRACE(path);
    platform::SaveFile_c f;
    EXPECT_NE(f.Open(path), 0);
    EXPECT_FALSE(f.Write("x", 1));
    EXPECT_FALSE(f.Commit());
  }
  char byte;
  EXPECT_EQ(read(reader, &byte, 1), 0);
  close(reader);
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  if (odd.size() == 3) {
    ASSERT_EQ(lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  EXPECT_EQ(Names().size(), odd.size());
}

TEST_F(SaveFileTest, ASaveNotCommittedLeavesTheOldFile) {
  const std::string path = Put("f", "old");
  {
    platform::SaveFile_c f;
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_TRUE(f.Write("new contents", 12));
  }
  EXPECT_EQ(Read(path), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
  platform::SaveFile_c f;
  ASSERT_EQ(f.Open(path), 0);
  ASSERT_TRUE(f.Write("new", 3));
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(Read(path), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
}

// A file that root saves over stays its owner's, with its mode.
TEST_F(SaveFileTest, TheFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root saves over another user's file";
  const std::string path = Put("f", "old");
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(path.c_str(), 02640), 0);
  platform::SaveFile_c f;
  ASSERT_EQ(f.Open(path), 0);
  ASSERT_TRUE(f.Write("new", 3));
  ASSERT_TRUE(f.Commit());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 02640u);
  EXPECT_EQ(Read(path), "new");
}

// Runs save in a child process that stops at the entry and the exit of
// every system call it makes, and calls look at each stop. The file system
// changes only inside system calls, so look sees every state of the folder
// that another process could see. The number of stops, kUntraced where the
// system lets no process be followed so, or kUnended where the child did
// not end on its own (within a minute); *saved is what save answered.
constexpr int kUntraced = -1, kUnended = -2;
int AtEverySystemCall(const std::function<bool()>& save, const std::function<void()>& look, bool* saved) {
  const pid_t child = fork();
  if (child == 0) {
    // A child that cannot finish ends instead of hanging the test.
    alarm(60);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
    raise(SIGSTOP);
    _exit(save() ? 1 : 0);
  }
  int status = 0;
  if (child < 0) return kUnended;
  if (waitpid(child, &status, 0) != child) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return kUnended;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return kUntraced;
  if (!WIFSTOPPED(status)) return kUnended;
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int stops = 0, signal = 0;
  while (ptrace(PTRACE_SYSCALL, child, nullptr, signal) == 0 && waitpid(child, &status, 0) == child) {
    signal = 0;
    if (WIFEXITED(status)) {
      *saved = WEXITSTATUS(status) == 1;
      return WEXITSTATUS(status) <= 1 ? stops : kUnended;
    }
    if (!WIFSTOPPED(status)) break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      signal = WSTOPSIG(status); // passed on: the alarm ends the child
      continue;
    }
    ++stops;
    look();
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return kUnended;
}

constexpr uid_t kOther = 65534; // a user with no rights of its own here

// Whether kOther can open path for reading (only root can ask).
bool OtherCanOpen(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kOther) != 0 || setuid(kOther) != 0) _exit(2);
    _exit(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY) >= 0 ? 1 : 0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "the other user's reader did not run";
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// At no moment of a save does the folder hold a file that allows more than
// the file it replaces: not the new contents before they have the old mode,
// nor the new file after. A new file never allows more than a file created
// directly under the same mask. Root also checks that another user, who
// cannot read the old file, can open nothing new at any moment (a file
// opened once can be read as long as it stays open).
TEST_F(SaveFileTest, NoMomentOfASaveShowsOthersMoreThanTheOldFile) {
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0); // the other user may look in
  const bool root = geteuid() == 0;
  const struct {
    const char* what;
    int oldMode; // -1: no old file
    mode_t mask;
  } cases[] = {
      {"a private file", 0600, 022}, {"a file for its group", 0640, 022}, {"a read-only file", 0444, 022},
      {"a new file", -1, 022},       {"a new private file", -1, 077},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root may write a file its mode keeps from everyone.
    if (c.oldMode >= 0 && (c.oldMode & S_IWUSR) == 0 && !root) continue;
    const std::string path = dir_ + "/priv.gif";
    std::remove(path.c_str());
    if (c.oldMode >= 0) {
      Put("priv.gif", "old");
      ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.oldMode)), 0);
    }
    const mode_t allowed = c.oldMode >= 0 ? static_cast<mode_t>(c.oldMode) : 0666 & ~c.mask;
    const bool othersShut = (allowed & S_IROTH) == 0;
    if (root && c.oldMode >= 0) {
      ASSERT_EQ(OtherCanOpen(path), !othersShut);
    }
    const std::string contents(9673, 'p');
    int looks = 0, temporaries = 0;
    std::set<std::string> shown;
    auto look = [&] {
      ++looks;
      for (const std::string& name : Names()) {
        const std::string at = dir_ + "/" + name;
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) continue;
        if (name != "priv.gif") ++temporaries;
        if ((st.st_mode & 07777 & ~allowed) != 0) {
          char mode[8];
          std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
          shown.insert(name + " of mode " + mode);
        }
        if (root && othersShut && OtherCanOpen(at)) shown.insert(name + ", opened by another user");
      }
    };
    auto save = [&] {
      umask(c.mask);
      platform::SaveFile_c f;
      return f.Open(path) == 0 && f.Write(contents.data(), contents.size()) && f.Commit();
    };
    bool saved = false;
    const int stops = AtEverySystemCall(save, look, &saved);
    if (stops == kUntraced) GTEST_SKIP() << "the system lets no save be followed call by call (ptrace)";
    ASSERT_NE(stops, kUnended) << "the save did not end";
    EXPECT_TRUE(saved);
    EXPECT_EQ(looks, stops);
    // The contents went through a file beside the old one.
    EXPECT_GT(temporaries, 0);
    for (const std::string& s : shown) ADD_FAILURE() << "seen during the save: " << s;
    EXPECT_TRUE(Read(path) == contents);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, allowed);
    EXPECT_EQ(Names(), std::vector<std::string>{"priv.gif"});
  }
  if (!root) std::cout << "[   NOTE   ] not root: no other user tried to open the files\n";
}

// Every name the folder takes can be saved, new or over an old file, though
// the name beside it would be too long; a name the folder does not take is
// refused at once and leaves nothing.
TEST_F(SaveFileTest, EveryNameTheFolderTakesIsSaved) {
  const long longest = pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GE(longest, 255);
  for (long length = longest - 21; length <= longest + 1; ++length) {
    SCOPED_TRACE(length);
    const std::string name(static_cast<std::size_t>(length), 'n');
    const std::string path = dir_ + "/" + name;
    for (bool existing : {false, true}) {
      SCOPED_TRACE(existing ? "over an old file" : "a new file");
      if (existing && length <= longest) {
        ASSERT_EQ(Read(path), "new");
        ASSERT_EQ(chmod(path.c_str(), 0604), 0);
      }
      platform::SaveFile_c f;
      if (length > longest) {
        EXPECT_EQ(f.Open(path), ENAMETOOLONG);
        EXPECT_FALSE(f.Write("new", 3));
        EXPECT_FALSE(f.Commit());
        EXPECT_TRUE(Names().empty());
        break;
      }
      ASSERT_EQ(f.Open(path), 0);
      // Beside the old file, which stays whole until the new one is out.
      EXPECT_FALSE(f.InPlace());
      ASSERT_TRUE(f.Write(existing ? "newer" : "new", existing ? 5 : 3));
      ASSERT_TRUE(f.Commit());
      EXPECT_EQ(Read(path), existing ? "newer" : "new");
      EXPECT_EQ(Names(), std::vector<std::string>{name});
      if (existing) {
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0604u);
      }
    }
    std::remove(path.c_str());
  }
}

} // namespace

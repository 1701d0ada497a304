// Saving a file whole over another: only regular files are replaced, a save
// not committed leaves the old file, and the new file keeps its owner.
#include "platform/savefile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

class SaveFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/reza-savefile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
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

} // namespace

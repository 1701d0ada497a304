/*
 * Tests the read-only file helpers: whole reads of regular files, positioned reads through
 * ReadOnlyFile_c, path resolution through symbolic links, folder listing and tests, and private
 * temporary files. Each test works in a fresh TempDir, and Write puts given bytes into a file
 * there and returns its path. Most failures leave the output string as it was, which the tests
 * check by seeding it with a marker such as "kept". A read error after a successful open empties
 * it instead.
 */
#include "platform/fileaccess.h"
#include "tests/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fresh folder of the test's own, removed with everything in it.
class FileAccessTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = tmp_.Path();
    ASSERT_FALSE(dir_.empty());
  }
  // Failures are reported with EXPECT rather than ASSERT, so the path is returned even when
  // nothing was written; the read that follows then fails the test.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
      std::fclose(f);
    }
    return path;
  }
  TempDir tmp_{"reza-fileaccess-"};
  std::string dir_;
};

TEST_F(FileAccessTest, ReadsARegularFileWholeWhateverItsSize) {
  // Sizes around the 64 KiB read buffer, NUL bytes included.
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{200000}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // The pattern varies the bytes and yields NUL wherever i is a multiple of 251: i = 251 gives
    // 1757 % 251 = 0.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    std::string path = Write("f" + std::to_string(size), bytes);
    // Seeding "stale" proves the output is replaced, and emptied for size 0.
    std::string out = "stale";
    ASSERT_TRUE(platform::ReadRegularFile(path, out));
    EXPECT_EQ(out, bytes);
  }
}

TEST_F(FileAccessTest, AFifoAFolderAndAMissingFileAreNotRead) {
  // A FIFO without a writer would block an ordinary open for ever.
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string out = "kept";
  // A FIFO, a folder and a missing path are all refused without blocking and without touching the
  // output.
  EXPECT_FALSE(platform::ReadRegularFile(fifo, out));
  EXPECT_FALSE(platform::ReadRegularFile(dir_, out));
  EXPECT_FALSE(platform::ReadRegularFile(dir_ + "/missing", out));
  EXPECT_EQ(out, "kept");

  platform::ReadOnlyFile_c file;
  // ReadOnlyFile_c does open a FIFO, but reports it as not regular, so a caller can refuse it
  // before reading. After a failed Open it is closed and Size is -1.
  EXPECT_EQ(file.Open(fifo), 0);
  EXPECT_TRUE(file.IsOpen());
  EXPECT_FALSE(file.IsRegular());
  EXPECT_EQ(file.Open(dir_ + "/missing"), ENOENT);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.IsRegular());
  EXPECT_EQ(file.Size(), -1);
}

// A file that opens as a regular file but whose reads fail (the process's
// own memory, unmapped at offset 0) is not given as a text of its own.
TEST_F(FileAccessTest, AReadErrorIsNoText) {
  std::string out = "stale";
  bool failed = false;
  EXPECT_FALSE(platform::ReadRegularFile("/proc/self/mem", out, &failed));
  // The flag separates a failed read from a file that could not be opened, which leaves it false.
  EXPECT_TRUE(failed);
  EXPECT_EQ(out, "");
  // Not opened: not a read error, and the text untouched.
  out = "kept";
  EXPECT_FALSE(platform::ReadRegularFile(dir_ + "/missing", out, &failed));
  EXPECT_FALSE(failed);
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(platform::ReadRegularFile(Write("one", "1"), out, &failed));
  EXPECT_FALSE(failed);
  EXPECT_EQ(out, "1");
}

TEST_F(FileAccessTest, ReadAtStopsAtTheEndOfTheFile) {
  std::string path = Write("ten", "0123456789");
  platform::ReadOnlyFile_c file;
  ASSERT_EQ(file.Open(path), 0);
  EXPECT_TRUE(file.IsRegular());
  EXPECT_EQ(file.Size(), 10);
  char buffer[8] = {};
  // ReadAt takes buffer, count and offset, and returns the bytes read. At offset 7, 8 are asked
  // but only 10 - 7 = 3 remain. At or past the end it returns 0. A negative offset or a closed
  // file gives -1.
  EXPECT_EQ(file.ReadAt(buffer, 4, 3), 4);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  EXPECT_EQ(file.ReadAt(buffer, 8, 7), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(file.ReadAt(buffer, 8, 10), 0);
  EXPECT_EQ(file.ReadAt(buffer, 8, 1000), 0);
  EXPECT_EQ(file.ReadAt(buffer, 8, -1), -1);
  file.Close();
  EXPECT_EQ(file.ReadAt(buffer, 1, 0), -1);
}

TEST_F(FileAccessTest, PathsAreResolvedThroughLinks) {
  ASSERT_EQ(mkdir((dir_ + "/real").c_str(), 0700), 0);
  ASSERT_EQ(symlink((dir_ + "/real").c_str(), (dir_ + "/link").c_str()), 0);
  std::string base;
  // The folder is resolved as well because dir_ itself may pass through links.
  ASSERT_TRUE(platform::ResolvePath(dir_, base));
  std::string out;
  // The link is followed before ".." is applied, so "link/.." is dir_ and the result is the real
  // folder; the trailing slash is dropped.
  EXPECT_TRUE(platform::ResolvePath(dir_ + "/link/../link/", out));
  EXPECT_EQ(out, base + "/real");
  out = "kept";
  // A missing part before ".." fails rather than being cancelled out as text.
  EXPECT_FALSE(platform::ResolvePath(dir_ + "/missing/..", out));
  EXPECT_EQ(out, "kept");

  std::string cwd;
  ASSERT_TRUE(platform::CurrentDirectory(cwd));
  char* expected = getcwd(nullptr, 0);
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(cwd, expected);
  std::free(expected);
}

TEST_F(FileAccessTest, FoldersAreListedAndTold) {
  Write("a", "x");
  ASSERT_EQ(mkdir((dir_ + "/queue").c_str(), 0700), 0);
  std::vector<std::string> names = platform::ListDirectory(dir_);
  // The listing order is not fixed, so it is sorted. Only the two names appear, with no "." or
  // "..".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "queue"}));
  EXPECT_TRUE(platform::ListDirectory(dir_ + "/missing").empty());
  EXPECT_TRUE(platform::ListDirectory(dir_ + "/a").empty());

  EXPECT_TRUE(platform::IsDirectory(dir_ + "/queue"));
  EXPECT_FALSE(platform::IsDirectory(dir_ + "/a"));
  EXPECT_FALSE(platform::IsDirectory(dir_ + "/missing"));
  EXPECT_TRUE(platform::PathExists(dir_ + "/a"));
  EXPECT_TRUE(platform::PathExists(dir_ + "/queue"));
  EXPECT_FALSE(platform::PathExists(dir_ + "/missing"));
}

TEST_F(FileAccessTest, TempFilesAreNewPrivateAndUnique) {
  std::string prefix = dir_ + "/page_";
  std::string first = platform::MakeTempFile(prefix);
  std::string second = platform::MakeTempFile(prefix);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(first.compare(0, prefix.size(), prefix), 0);
  // The name is the prefix plus six characters; the file is new, empty, regular and readable only
  // by its owner. A missing folder gives "".
  EXPECT_EQ(first.size(), prefix.size() + 6);
  struct stat st;
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(platform::MakeTempFile(dir_ + "/missing/page_"), "");
}

} // namespace

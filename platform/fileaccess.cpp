/*
 * Reads files through ReadOnlyFile_c, a descriptor opened without blocking and read at given
 * offsets with pread. ReadRegularFile builds on it to read a whole file and refuses anything that
 * is not a regular file. The rest are thin path helpers over stat, getcwd, realpath, readdir and
 * mkstemp that report failure through their return value.
 */
#include "platform/fileaccess.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

ReadOnlyFile_c::~ReadOnlyFile_c() { Close(); }

int ReadOnlyFile_c::Open(const std::string& path) {
  Close();
  // O_NONBLOCK keeps a FIFO that has no writer from stalling open.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return fd_ < 0 ? errno : 0;
}

bool ReadOnlyFile_c::IsRegular() const {
  struct stat st;
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

std::int64_t ReadOnlyFile_c::Size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t ReadOnlyFile_c::ReadAt(void* buffer, std::size_t n, std::int64_t at) const {
  if (fd_ < 0 || at < 0) return -1;
  std::size_t done = 0;
  while (done < n) {
    // pread leaves the file offset alone, so reads at different offsets do not disturb one
    // another.
    ssize_t got = ::pread(fd_, static_cast<char*>(buffer) + done, n - done, static_cast<off_t>(at + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file, so fewer than n bytes are returned.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

void ReadOnlyFile_c::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ReadRegularFile(const std::string& path, std::string& out, bool* readFailed) {
  if (readFailed) *readFailed = false;
  ReadOnlyFile_c file;
  // Returns before out is cleared, so out keeps its text on this failure.
  if (file.Open(path) != 0 || !file.IsRegular()) return false;
  out.clear();
  const std::int64_t size = file.Size();
  // Size is only a hint; the loop below reads on to the end of the file whatever it is.
  if (size > 0) out.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    const std::int64_t got = file.ReadAt(buffer, sizeof buffer, static_cast<std::int64_t>(out.size()));
    // Example: a 100000-byte file reads 65536 bytes, then 34464, then 0, which ends the loop with
    // out complete.
    if (got == 0) return true;
    if (got < 0) {
      // Part of a file is not the file: nothing of it is given.
      out.clear();
      if (readFailed) *readFailed = true;
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

bool CurrentDirectory(std::string& out) {
  // With a null buffer, glibc allocates one that is big enough; it is freed below.
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return false;
  out = cwd;
  std::free(cwd);
  return true;
}

bool ResolvePath(const std::string& path, std::string& out) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return false;
  out = resolved;
  std::free(resolved);
  return true;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = ::opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  return names;
}

std::string MakeTempFile(const std::string& prefix) {
  std::string path = prefix + "XXXXXX";
  // mkstemp overwrites the six X's in place, so path then holds the real name.
  int fd = ::mkstemp(&path[0]);
  if (fd < 0) return std::string();
  ::close(fd);
  return path;
}

} // namespace platform

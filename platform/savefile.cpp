#include "platform/savefile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The name a path finally stands for, every symbolic link on its last part
// followed (a link may point to a file not there yet). 0 or an errno.
int FollowLinks(const std::string& path, std::string& out) {
  std::string at = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hops == 40) return ELOOP;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), link, sizeof link);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) >= sizeof link) return ENAMETOOLONG;
    const std::string to(link, static_cast<std::size_t>(n));
    const std::size_t slash = at.rfind('/');
    at = to[0] == '/' || slash == std::string::npos ? to : at.substr(0, slash + 1) + to;
  }
  out = at;
  return 0;
}

// A new file beside path, of the given mode (under the process's mask),
// named so that no other file is taken over. Its name is path's with a
// suffix; where the folder takes no name that long, the suffix alone in the
// same folder.
int CreateBeside(const std::string& path, mode_t mode, std::string& temp, int* error) {
  static std::mt19937_64 random{std::random_device{}()};
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  bool shortName = false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
    temp = (shortName ? folder : path) + suffix;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    *error = errno;
    if (*error == ENAMETOOLONG && !shortName)
      shortName = true;
    else if (*error != EEXIST)
      break;
  }
  temp.clear();
  return -1;
}

} // namespace

SaveFile_c::~SaveFile_c() { Drop(); }

void SaveFile_c::Drop() {
  if (out_ >= 0 && out_ != target_) ::close(out_);
  if (target_ >= 0) ::close(target_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  out_ = target_ = -1;
  failed_ = false;
}

int SaveFile_c::Open(const std::string& path) {
  Drop();
  if (const int e = FollowLinks(path, path_)) return e;
  struct stat old;
  const bool exists = ::stat(path_.c_str(), &old) == 0;
  // A name the system does not take is refused before anything is made.
  if (!exists && errno != ENOENT) return errno;
  if (exists) {
    // Nothing but a regular file is replaced: not a folder, nor a device or
    // FIFO that the name may stand for.
    if (!S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    // Whether the user may write it is the system's answer to opening it.
    target_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (target_ < 0) return errno;
    const int e = ::fstat(target_, &old) != 0 ? errno : S_ISREG(old.st_mode) ? 0 : EINVAL;
    if (e != 0) {
      Drop();
      return e;
    }
  }
  // The new contents of an old file are kept from everyone the old file
  // keeps them from, at every moment: the file beside it is made private
  // (to the user saving, with no more than the old file allows its owner),
  // then given the old owner and mode before a byte goes in. A new file is
  // made as a direct create would make it.
  int error = 0;
  const int temp = CreateBeside(path_, exists ? old.st_mode & (S_IRUSR | S_IWUSR) : 0666, temp_, &error);
  if (temp < 0) {
    if (!exists) return error;
    out_ = target_;
    return 0;
  }
  out_ = temp;
  if (exists) {
    struct stat now;
    // The owner first: changing it clears the set-id bits of the mode.
    const bool owned = ::fstat(temp, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
    if ((!owned && ::fchown(temp, old.st_uid, old.st_gid) != 0) || ::fchmod(temp, old.st_mode & 07777) != 0) {
      ::close(temp);
      ::unlink(temp_.c_str());
      temp_.clear();
      out_ = target_;
    }
  }
  return 0;
}

bool SaveFile_c::Write(const void* bytes, std::size_t n) {
  if (out_ < 0 || failed_) return false;
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    const ssize_t put = ::write(out_, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_ = true;
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

bool SaveFile_c::Commit() {
  if (out_ < 0 || failed_) {
    Drop();
    return false;
  }
  bool done;
  if (out_ == target_) {
    const off_t end = ::lseek(out_, 0, SEEK_CUR);
    done = end >= 0 && ::ftruncate(out_, end) == 0;
  } else {
    const int out = out_;
    out_ = -1;
    done = ::close(out) == 0 && ::rename(temp_.c_str(), path_.c_str()) == 0;
    if (done) temp_.clear();
  }
  if (target_ >= 0) {
    const int target = target_;
    if (out_ == target_) out_ = -1;
    target_ = -1;
    done = ::close(target) == 0 && done;
  }
  Drop();
  return done;
}

} // namespace platform

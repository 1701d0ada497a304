#include "riri3z/panels/datafiletype.h"

#include "mapimport/dlgmap.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file descriptor closed with its scope.
struct Fd {
  explicit Fd(int d) : fd(d) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd;
};

// Reads n bytes at an offset, going on after short reads; the count read,
// or -1 on an error.
ssize_t ReadAt(int fd, void* buffer, size_t n, off_t at) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd, static_cast<char*>(buffer) + done, n - done, at + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

constexpr int kHeaderBytes = 64;
constexpr off_t kLpdmOffsets[] = {199, 531};

// The detected type and its load kind.
struct LoadKindRow {
  int32_t type;
  int32_t kind;
};
constexpr LoadKindRow kLoadKinds[] = {
    {DataFileType_c::kMap, 1},
    {DataFileType_c::kNetCdf, 2},
    {DataFileType_c::kRafGrid, 5},
    {DataFileType_c::kRafParticle, 3},
};

} // namespace

DataFileType_c::DataFileType_c(const std::string& path) : path_(path) { Detect(); }

void DataFileType_c::Fail(const std::string& text) {
  error_ = 1;
  errorText_ = text;
}

void DataFileType_c::Detect() {
  type_ = kUnknown;
  error_ = 0;
  // Opened without waiting (a FIFO would block an ordinary open), then only
  // a regular file is read: a device may never end.
  Fd f(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (f.fd < 0) {
    Fail("Unable to open '" + path_ + "' - " + std::strerror(errno));
    return;
  }
  struct stat st;
  unsigned char header[kHeaderBytes];
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ReadAt(f.fd, header, kHeaderBytes, 0) != static_cast<ssize_t>(kHeaderBytes)) {
    Fail("Unable to read header for file '" + path_ + "'");
    return;
  }
  if (std::memcmp(header, "riri3Z**", 8) == 0) {
    for (off_t at : kLpdmOffsets) {
      char tag[4];
      ssize_t got = ReadAt(f.fd, tag, 4, at);
      if (got < 0) {
        Fail("Unable to seek on file '" + path_ + "'");
        return;
      }
      if (got != 4) {
        Fail("Unable to read LPDM header for file '" + path_ + "'");
        return;
      }
      if (std::memcmp(tag, "LPDM", 4) == 0) {
        type_ = kRafParticle;
        return;
      }
    }
    type_ = kRafGrid;
    return;
  }
  if (std::memcmp(header, "CDF", 3) == 0) {
    type_ = kNetCdf;
    return;
  }
  f.Close();
  if (IsMapFile(path_, header)) type_ = kMap;
}

bool IsMapFile(const std::string& path, const unsigned char* header) {
  static const char kMapList[] = "maplist";
  bool list = true;
  for (int i = 0; i < 7; ++i)
    if (std::tolower(header[i]) != kMapList[i]) list = false;
  if (list) return true;
  // A file of none of the map forms, or one the reader refuses, is no map.
  try {
    dlg_file probe(path.c_str());
    int32_t kind = probe.GetMapKind();
    return kind >= 0 && kind != 6;
  } catch (...) {
    return false;
  }
}

int32_t LoadKindOf(int32_t type) {
  for (const LoadKindRow& r : kLoadKinds)
    if (r.type == type) return r.kind;
  return -1;
}

std::string DataFileEntryName(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

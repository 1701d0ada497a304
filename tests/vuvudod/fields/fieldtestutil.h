// Small helpers the unit tests of the fields share: the little-endian
// fields of a reply record read back, and a private temporary file for an
// independent oracle's input and output.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fieldtest {

inline float F32At(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

inline int32_t I32At(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A new file under $TMPDIR (or /tmp) whose name starts with `prefix`,
// removed at the end; its path is empty when none could be made.
struct TempFile {
  std::string path;
  explicit TempFile(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd >= 0) {
      close(fd);
      path = buf.data();
    }
  }
  ~TempFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
};

} // namespace fieldtest

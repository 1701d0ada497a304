#include "platform/availmem.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <sstream>
#include <sys/sysinfo.h>

namespace platform {

namespace {

const int64_t kMax = std::numeric_limits<int64_t>::max();

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::string();
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A plain non-negative decimal number with optional surrounding white space;
// -1 otherwise (also on overflow).
int64_t ParseCount(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return -1;
  std::size_t end = text.find_last_not_of(" \t\r\n") + 1;
  int64_t value = 0;
  for (; i < end; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return -1;
    if (value > (kMax - (c - '0')) / 10) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The cgroup v2 directory of this process below the unified hierarchy, from
// the "0::<path>" line of /proc/self/cgroup; empty when there is none.
std::string OwnCgroupPath() {
  std::istringstream lines(ReadSmallFile("/proc/self/cgroup"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 3, "0::") == 0) return line.substr(3);
  }
  return std::string();
}

int64_t CgroupLimitHeadroom() {
  std::string path = OwnCgroupPath();
  if (path.empty()) return -1;
  // The unified hierarchy is mounted at /sys/fs/cgroup on pure v2 systems and
  // at /sys/fs/cgroup/unified on hybrid ones.
  static const char* const roots[] = {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"};
  for (const char* root : roots) {
    std::string dir = std::string(root) + (path == "/" ? std::string() : path);
    std::string maxText = ReadSmallFile(dir + "/memory.max");
    if (maxText.empty()) continue;
    return CgroupHeadroom(maxText, ReadSmallFile(dir + "/memory.current"));
  }
  return -1;
}

int64_t SystemAvailable() {
  int64_t available = ParseMemAvailable(ReadSmallFile("/proc/meminfo"));
  if (available >= 0) return available;
  // Kernels without MemAvailable: free plus buffer memory.
  struct sysinfo info;
  if (sysinfo(&info) != 0) return 0;
  unsigned __int128 bytes = (static_cast<unsigned __int128>(info.freeram) + info.bufferram) * info.mem_unit;
  return bytes > static_cast<unsigned __int128>(kMax) ? kMax : static_cast<int64_t>(bytes);
}

} // namespace

int64_t ParseMemAvailable(const std::string& meminfo) {
  std::istringstream lines(meminfo);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, 13, "MemAvailable:") != 0) continue;
    std::string rest = line.substr(13);
    std::size_t kb = rest.find("kB");
    int64_t count = ParseCount(kb == std::string::npos ? rest : rest.substr(0, kb));
    if (count < 0) return -1;
    if (count > kMax / 1024) return kMax;
    return count * 1024;
  }
  return -1;
}

int64_t CgroupHeadroom(const std::string& maxText, const std::string& currentText) {
  int64_t limit = ParseCount(maxText);
  if (limit < 0) return -1; // "max" or unreadable: no limit
  int64_t current = ParseCount(currentText);
  if (current < 0) current = 0;
  return current >= limit ? 0 : limit - current;
}

int64_t AvailableMemoryBytes() {
  if (const char* hook = std::getenv("REZA_TEST_AVAILABLE_MEMORY")) {
    int64_t forced = ParseCount(hook);
    if (forced >= 0) return forced;
  }
  int64_t available = SystemAvailable();
  int64_t headroom = CgroupLimitHeadroom();
  if (headroom >= 0 && headroom < available) available = headroom;
  return available < 0 ? 0 : available;
}

std::size_t UsableBlockSize(void* block) { return block ? malloc_usable_size(block) : 0; }

} // namespace platform

#include "platform/rundir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
std::string BaseDir() {
  // Test hook: REZA_RUNTIME_DIR places every run directory below it.
  const char* hook = std::getenv("REZA_RUNTIME_DIR");
  if (hook && *hook) return hook;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) return xdg;
  return "/tmp";
}
} // namespace

std::string RunDir_c::PathFor(int32_t pipeNumber) {
  return BaseDir() + "/reza-" + std::to_string(static_cast<unsigned long>(getuid())) + "-" +
         std::to_string(pipeNumber);
}

std::string RunDir_c::SocketPathFor(int32_t pipeNumber) {
  return PathFor(pipeNumber) + "/REZA_WIN_" + std::to_string(pipeNumber);
}

std::string RunDir_c::SemPathFor(int32_t pipeNumber) { return PathFor(pipeNumber) + "/rezaCommEventSem"; }

RunDir_c::~RunDir_c() { Remove(); }

int RunDir_c::Create(int32_t pipeNumber) {
  std::string path = PathFor(pipeNumber);
  if (mkdir(path.c_str(), 0700) != 0) return errno;
  path_ = path;
  // The umask may have taken bits off; the owner needs all three, nobody
  // else any.
  if (chmod(path.c_str(), 0700) != 0) {
    int err = errno;
    Remove();
    return err;
  }
  return 0;
}

void RunDir_c::Remove() {
  if (path_.empty()) return;
  // Only the names the link puts here; anything else keeps the directory.
  std::string number = path_.substr(path_.rfind('-') + 1);
  unlink((path_ + "/REZA_WIN_" + number).c_str());
  unlink((path_ + "/rezaCommEventSem").c_str());
  rmdir(path_.c_str());
  path_.clear();
}

} // namespace platform

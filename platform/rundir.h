// The private run directory of one link.
//
// Each run of riri3Z keeps the link's socket and its shared event semaphore in
// a directory of its own, reza-<uid>-<pipe number>, mode 0700, so that no other
// user can reach them and a crashed run leaves nothing that a later run could
// trip over. The base directory is the test hook REZA_RUNTIME_DIR when set
// (it lets parallel tests run side by side), else XDG_RUNTIME_DIR, else /tmp.
#ifndef PLATFORM_RUNDIR_H
#define PLATFORM_RUNDIR_H

#include <cstdint>
#include <string>

namespace platform {

class RunDir_c {
public:
  // The directory of the link with this pipe number (nothing is created).
  static std::string PathFor(int32_t pipeNumber);
  // The socket that stands for the named pipe, and the shared semaphore.
  static std::string SocketPathFor(int32_t pipeNumber);
  static std::string SemPathFor(int32_t pipeNumber);

  RunDir_c() = default;
  ~RunDir_c();
  RunDir_c(const RunDir_c&) = delete;
  RunDir_c& operator=(const RunDir_c&) = delete;

  // Creates the directory (mode 0700). Returns 0, or the errno of the
  // failure; an existing directory is a failure (two runs in one second).
  int Create(int32_t pipeNumber);
  // Removes what the link left in the directory and the directory itself.
  // Called by the destructor of the owner that created it.
  void Remove();
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

} // namespace platform

#endif

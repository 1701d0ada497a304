// The shared event semaphore of the link, as a FIFO "doorbell".
//
// riri3Z creates the FIFO in the private run directory; both programs open it
// for reading and writing without blocking, so that opening never waits for
// the other side and a closing side never reports a hang-up. Posting writes
// one byte (a full FIFO is posted already), resetting reads until nothing is
// left, and the semaphore is posted while the FIFO is readable. Several posts
// before one wait therefore wake that wait once.
#ifndef PLATFORM_DOORBELLSEM_H
#define PLATFORM_DOORBELLSEM_H

#include <string>

namespace platform {

class DoorbellSem_c {
public:
  DoorbellSem_c() = default;
  ~DoorbellSem_c();
  DoorbellSem_c(const DoorbellSem_c&) = delete;
  DoorbellSem_c& operator=(const DoorbellSem_c&) = delete;

  // riri3Z: makes the FIFO (mode 0600, not posted) and opens it. 0 or errno.
  int Create(const std::string& path);
  // vuvuDOD: opens an existing FIFO. 0 or errno (ENOENT while it is missing).
  int Open(const std::string& path);
  void Post();
  void Reset();
  bool Posted() const;
  int Fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

private:
  int fd_ = -1;
};

// How often and how fast vuvuDOD tries to open the shared semaphore: 102
// attempts 500 ms apart. Test hooks: REZA_SEM_OPEN_ATTEMPTS and
// REZA_SEM_RETRY_MS replace the two numbers (positive integers only).
int SemOpenAttempts();
int SemRetryMs();

} // namespace platform

#endif

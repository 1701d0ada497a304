// vuvuDOD's private event semaphore: window threads post it after queuing a
// window event, the main thread's wait resets it. An eventfd, so that a post
// from any thread is safe (also from a signal handler) and several posts
// before a wait wake it once.
#ifndef PLATFORM_PRIVATESEM_H
#define PLATFORM_PRIVATESEM_H

namespace platform {

class PrivateSem_c {
public:
  PrivateSem_c();
  ~PrivateSem_c();
  PrivateSem_c(const PrivateSem_c&) = delete;
  PrivateSem_c& operator=(const PrivateSem_c&) = delete;

  void Post();
  void Reset();
  bool Posted() const;
  int Fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

private:
  int fd_;
};

} // namespace platform

#endif

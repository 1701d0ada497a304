// The wait-any over the link's wake-up sources.
//
// Sources, in the order they are tested after a wake-up: the shared event
// semaphore (user value 0), the private semaphore (1), and the link socket
// itself (2). The socket is watched so that no record waits for an unrelated
// post: it wakes the wait when a record arrives, when the peer has gone, and,
// while the caller still has records to send, when there is room to send them.
#ifndef PLATFORM_MUXWAIT_H
#define PLATFORM_MUXWAIT_H

namespace platform {

class DoorbellSem_c;
class PrivateSem_c;
class SeqPacketLink_c;

class MuxWait_c {
public:
  enum { kShared = 0, kPrivate = 1, kLink = 2 };

  MuxWait_c(DoorbellSem_c* shared, PrivateSem_c* priv, const SeqPacketLink_c* link)
      : shared_(shared), private_(priv), link_(link) {}

  // Waits (timeoutMs < 0: without limit). Returns the user value of the
  // source that woke it, resetting that semaphore (the socket is not read),
  // or -1 on a time-out or an error of the wait itself. wantWrite adds
  // "room to send" to the socket's wake-ups.
  int Wait(int timeoutMs, bool wantWrite);
  // True after a Wait that failed because a descriptor is no longer valid.
  bool Broken() const { return broken_; }

private:
  DoorbellSem_c* shared_;
  PrivateSem_c* private_;
  const SeqPacketLink_c* link_;
  bool broken_ = false;
};

} // namespace platform

#endif

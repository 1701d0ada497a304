// The link's pipe: a Unix-domain socket of type SOCK_SEQPACKET.
//
// One send is one record and one receive yields exactly one record, so no
// framing is needed. Sends never block and never raise SIGPIPE: a record is
// written whole or not at all (the caller keeps it queued). The server side
// (riri3Z) listens on a name in the private run directory and accepts exactly
// one peer whose credentials it checks; afterwards the name is gone, so the
// link has one instance only.
#ifndef PLATFORM_SEQPACKETLINK_H
#define PLATFORM_SEQPACKETLINK_H

#include <cstddef>
#include <string>
#include <utility>

namespace platform {

class SeqPacketLink_c {
public:
  enum class Connect_e { Ok, Busy, Failed };

  // A record of no bytes is not the end of the link (recv cannot tell them
  // apart, the peer's hang-up can): it comes back with length 0 and eof
  // false, for the caller to drop as malformed.
  struct Recv_t {
    long length = 0;    // bytes of the record (may exceed the buffer; see truncated)
    bool eof = false;   // the peer has hung up and nothing more waits
    bool again = false; // nothing waits
    bool truncated = false;
    int error = 0; // errno of any other failure
  };

  SeqPacketLink_c() = default;
  explicit SeqPacketLink_c(int fd) : fd_(fd) {}
  ~SeqPacketLink_c();
  SeqPacketLink_c(SeqPacketLink_c&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  SeqPacketLink_c& operator=(SeqPacketLink_c&& o) noexcept;
  SeqPacketLink_c(const SeqPacketLink_c&) = delete;
  SeqPacketLink_c& operator=(const SeqPacketLink_c&) = delete;

  // Client side: connects to the socket at path and makes the end
  // non-blocking. A missing listener behind an existing name (refused) or a
  // full backlog counts as busy; a missing name and other errors as failure
  // (err gets the errno).
  static Connect_e Connect(const std::string& path, SeqPacketLink_c& out, int& err);
  // A connected pair in this process (tests, and a child that inherits one).
  static std::pair<SeqPacketLink_c, SeqPacketLink_c> Pair();

  // Writes one record. True when all len bytes went; false when the record
  // does not fit now, or the peer is gone (errno kept in LastError()).
  bool Send(const void* data, size_t len);
  // Reads one record of at most cap bytes without waiting.
  Recv_t Recv(void* buf, size_t cap);
  // True when a record waits, an empty one too (reads nothing; the end of
  // the link is not a record).
  bool Peek() const;
  // True when the peer has hung up and no record with content waits.
  bool PeerClosed() const;
  // The peer's process and user ids; false when the system cannot say.
  bool PeerCredentials(long& pid, long& uid) const;
  // True when the peer runs as the same user as this process.
  bool PeerIsSameUser() const;
  // Shrinks the send buffer (tests of a full pipe).
  void SetSendBuffer(int bytes);

  int Fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int LastError() const { return lastError_; }
  void Close();

private:
  int fd_ = -1;
  int lastError_ = 0;
};

class SeqPacketListener_c {
public:
  enum class Accept_e { None, Accepted, Refused };

  SeqPacketListener_c() = default;
  ~SeqPacketListener_c();
  SeqPacketListener_c(const SeqPacketListener_c&) = delete;
  SeqPacketListener_c& operator=(const SeqPacketListener_c&) = delete;

  // Creates, binds (mode 0600) and listens. Returns 0 or the errno.
  int Listen(const std::string& path);
  // Accepts a waiting connection without blocking. A peer of another user,
  // or of another process than expectedPid (when expectedPid > 0), is
  // refused and closed; the listener stays for the right one. On success the
  // listener is closed and its name removed.
  Accept_e TryAccept(SeqPacketLink_c& out, long expectedPid);
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  void Close();

private:
  int fd_ = -1;
  std::string path_;
};

} // namespace platform

#endif

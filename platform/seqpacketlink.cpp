#include "platform/seqpacketlink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {
bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// True when the peer has hung up (or the socket has failed).
bool HungUp(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  int rc;
  do {
    rc = poll(&p, 1, 0);
  } while (rc < 0 && errno == EINTR);
  return rc > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

// True when a record of at least one byte waits. The queue's byte count
// covers every record waiting, so an empty record in front hides nothing.
bool BytesWait(int fd) {
  int bytes = 0;
  if (ioctl(fd, FIONREAD, &bytes) == 0) return bytes > 0;
  char c;
  return recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// recv gives 0 both for a record of no bytes and for the end of the link.
// The end is the peer's hang-up with nothing of substance left to read;
// empty records left behind a hang-up are lost with it (they are malformed
// anyway).
bool AtEnd(int fd) { return HungUp(fd) && !BytesWait(fd); }
} // namespace

SeqPacketLink_c::~SeqPacketLink_c() { Close(); }

SeqPacketLink_c& SeqPacketLink_c::operator=(SeqPacketLink_c&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void SeqPacketLink_c::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

SeqPacketLink_c::Connect_e SeqPacketLink_c::Connect(const std::string& path, SeqPacketLink_c& out, int& err) {
  err = 0;
  sockaddr_un addr;
  if (!FillAddress(path, addr)) {
    err = ENAMETOOLONG;
    return Connect_e::Failed;
  }
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    err = errno;
    return Connect_e::Failed;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    err = errno;
    close(fd);
    return (err == ECONNREFUSED || err == EAGAIN) ? Connect_e::Busy : Connect_e::Failed;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  out = SeqPacketLink_c(fd);
  return Connect_e::Ok;
}

std::pair<SeqPacketLink_c, SeqPacketLink_c> SeqPacketLink_c::Pair() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return {};
  return {SeqPacketLink_c(fds[0]), SeqPacketLink_c(fds[1])};
}

bool SeqPacketLink_c::Send(const void* data, size_t len) {
  if (fd_ < 0) {
    lastError_ = EBADF;
    return false;
  }
  ssize_t n;
  do {
    n = send(fd_, data, len, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    lastError_ = errno;
    return false;
  }
  return static_cast<size_t>(n) == len;
}

SeqPacketLink_c::Recv_t SeqPacketLink_c::Recv(void* buf, size_t cap) {
  Recv_t r;
  if (fd_ < 0) {
    r.error = EBADF;
    return r;
  }
  ssize_t n;
  do {
    n = recv(fd_, buf, cap, MSG_DONTWAIT | MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      r.again = true;
    else
      r.error = errno;
    return r;
  }
  // Zero bytes: the end, or an empty record (length 0) that the caller
  // drops as malformed.
  if (n == 0 && AtEnd(fd_)) {
    r.eof = true;
    return r;
  }
  r.length = n;
  r.truncated = static_cast<size_t>(n) > cap;
  return r;
}

bool SeqPacketLink_c::Peek() const {
  if (fd_ < 0) return false;
  char c;
  ssize_t n = recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 || (n == 0 && !AtEnd(fd_));
}

bool SeqPacketLink_c::PeerClosed() const {
  if (fd_ < 0) return true;
  char c;
  ssize_t n = recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return false;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
  return n < 0 || AtEnd(fd_);
}

bool SeqPacketLink_c::PeerCredentials(long& pid, long& uid) const {
  ucred cred;
  socklen_t len = sizeof cred;
  if (fd_ < 0 || getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  pid = cred.pid;
  uid = cred.uid;
  return true;
}

bool SeqPacketLink_c::PeerIsSameUser() const {
  long pid = 0, uid = -1;
  return PeerCredentials(pid, uid) && uid == static_cast<long>(getuid());
}

void SeqPacketLink_c::SetSendBuffer(int bytes) {
  if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

SeqPacketListener_c::~SeqPacketListener_c() { Close(); }

int SeqPacketListener_c::Listen(const std::string& path) {
  Close();
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return ENAMETOOLONG;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return errno;
  // The run directory already keeps other users out; the mode is a second fence.
  mode_t old = umask(0177);
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int bindErr = errno;
  umask(old);
  if (rc != 0) {
    close(fd);
    return bindErr;
  }
  if (listen(fd, 4) != 0) {
    int e = errno;
    close(fd);
    unlink(path.c_str());
    return e;
  }
  fd_ = fd;
  path_ = path;
  return 0;
}

SeqPacketListener_c::Accept_e SeqPacketListener_c::TryAccept(SeqPacketLink_c& out, long expectedPid) {
  if (fd_ < 0) return Accept_e::None;
  int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return Accept_e::None;
  SeqPacketLink_c peer(fd);
  long pid = 0, uid = 0;
  if (!peer.PeerCredentials(pid, uid) || uid != static_cast<long>(getuid()) ||
      (expectedPid > 0 && pid != expectedPid))
    return Accept_e::Refused; // peer closes with its object
  out = std::move(peer);
  Close();
  return Accept_e::Accepted;
}

void SeqPacketListener_c::Close() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(path_.c_str());
  }
  fd_ = -1;
  path_.clear();
}

} // namespace platform

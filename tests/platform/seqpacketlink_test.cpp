/*
 * Tests the per-run private directory and a record-preserving link over Unix sequenced-packet
 * sockets. The fixture points REZA_RUNTIME_DIR at a fresh base, creates the run directory for one
 * fixed number and listens on that run's socket path. Tests then connect clients with Connect and
 * take them with TryAccept, whose second argument names the process the client must belong to. The
 * SeqPacketPairTest cases use a connected pair instead, with no directory or listener.
 */
#include "platform/childprocess.h"
#include "platform/rundir.h"
#include "platform/seqpacketlink.h"
#include "tests/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::RunDir_c;
using platform::SeqPacketLink_c;
using platform::SeqPacketListener_c;

// Each test gets its own base directory through the REZA_RUNTIME_DIR hook.
class SeqPacketLinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(base_.Path().empty());
    // This must be set before Create and SocketPathFor, which resolve their paths under this base,
    // as the name check at 893 shows.
    setenv("REZA_RUNTIME_DIR", base_.Path().c_str(), 1);
    ASSERT_EQ(dir_.Create(kNumber), 0);
    ASSERT_EQ(listener_.Listen(RunDir_c::SocketPathFor(kNumber)), 0);
  }
  void TearDown() override {
    listener_.Close();
    dir_.Remove();
    // Unset so the Pair tests, which use no run directory, do not see this base.
    unsetenv("REZA_RUNTIME_DIR");
  }
  SeqPacketLink_c Connect() {
    SeqPacketLink_c c;
    int err = 0;
    EXPECT_EQ(SeqPacketLink_c::Connect(RunDir_c::SocketPathFor(kNumber), c, err),
              SeqPacketLink_c::Connect_e::Ok)
        << err;
    return c;
  }
  // The run number that ends the directory name, as in reza-<uid>-1700000000.
  static constexpr int32_t kNumber = 1700000000;
  TempDir base_{"reza-seqpacket-"};
  RunDir_c dir_;
  SeqPacketListener_c listener_;
};

TEST_F(SeqPacketLinkTest, RunDirectoryIsPrivateAndNamedAfterTheRun) {
  // For uid 1000 this expects <base>/reza-1000-1700000000.
  EXPECT_EQ(dir_.Path(), base_.File("reza-") + std::to_string(getuid()) + "-1700000000");
  struct stat st;
  ASSERT_EQ(stat(dir_.Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  RunDir_c second;
  // A second Create with the same number fails with EEXIST rather than reusing the existing
  // directory.
  EXPECT_EQ(second.Create(kNumber), EEXIST); // two runs in one second collide
}

TEST_F(SeqPacketLinkTest, RunDirectoryIsUsableUnderAStrictUmask) {
  // A umask of 0277 would turn a plain 0700 create into 0400, so the 0700 checked below needs
  // Create to set the mode itself. kNumber + 1 avoids the EEXIST that the fixture's directory
  // would cause.
  mode_t old = umask(0277);
  RunDir_c strict;
  int rc = strict.Create(kNumber + 1);
  umask(old);
  ASSERT_EQ(rc, 0);
  struct stat st;
  ASSERT_EQ(stat(strict.Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SeqPacketLinkTest, EachRecordArrivesWholeEvenWhenSentBeforeTheAccept) {
  SeqPacketLink_c client = Connect();
  // Sizes go up to 1930, the receive buffer. Each byte is n + k cast to char, so n = 4 sends 4, 5,
  // 6, 7 and records of different lengths differ in their contents.
  const size_t sizes[] = {4, 5, 8, 265, 1926, 1930};
  for (size_t n : sizes) {
    std::string rec(n, '\0');
    for (size_t k = 0; k < n; ++k) rec[k] = static_cast<char>(n + k);
    // These are sent before TryAccept, so the records wait on a connection that has not been
    // accepted yet.
    ASSERT_TRUE(client.Send(rec.data(), n)) << n;
  }
  SeqPacketLink_c server;
  ASSERT_EQ(listener_.TryAccept(server, platform::CurrentProcessId()),
            SeqPacketListener_c::Accept_e::Accepted);
  for (size_t n : sizes) {
    SCOPED_TRACE(n);
    char buf[1930];
    SeqPacketLink_c::Recv_t r = server.Recv(buf, sizeof buf);
    ASSERT_EQ(r.length, static_cast<long>(n));
    for (size_t k = 0; k < n; ++k) ASSERT_EQ(buf[k], static_cast<char>(n + k));
  }
  char buf[1930];
  // After all six records are read, Recv reports again and Peek finds nothing.
  EXPECT_TRUE(server.Recv(buf, sizeof buf).again);
  EXPECT_FALSE(server.Peek());
}

TEST_F(SeqPacketLinkTest, AFullLinkRefusesWithoutBlockingAndKeepsWhatWasSent) {
  SeqPacketLink_c client = Connect();
  // 9650 bytes is five 1930-byte records. The number that fits is left to the system, so only sent
  // > 0 is checked.
  client.SetSendBuffer(9650);
  std::string rec(1930, 'r');
  int sent = 0;
  auto start = std::chrono::steady_clock::now();
  for (;; ++sent) {
    // Byte 4 carries the record's index, cast to char, so the server can check the order.
    rec[4] = static_cast<char>(sent);
    if (!client.Send(rec.data(), rec.size())) break;
    // This stops the loop if Send never refuses.
    ASSERT_LT(sent, 10000);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)); // never blocks
  EXPECT_GT(sent, 0);
  SeqPacketLink_c server;
  // The accept comes only after the link is full, so every record sent before the refusal must
  // still arrive.
  ASSERT_EQ(listener_.TryAccept(server, 0), SeqPacketListener_c::Accept_e::Accepted);
  for (int i = 0; i < sent; ++i) {
    char buf[1930];
    ASSERT_EQ(server.Recv(buf, sizeof buf).length, 1930);
    ASSERT_EQ(buf[4], static_cast<char>(i));
  }
  // Room again: the refused record goes now.
  EXPECT_TRUE(client.Send(rec.data(), rec.size()));
}

TEST_F(SeqPacketLinkTest, OnlyOneClientIsServed) {
  SeqPacketLink_c first = Connect();
  SeqPacketLink_c server;
  ASSERT_EQ(listener_.TryAccept(server, 0), SeqPacketListener_c::Accept_e::Accepted);
  SeqPacketLink_c second;
  int err = 0;
  // With one client already accepted, a second connect is not Ok.
  EXPECT_NE(SeqPacketLink_c::Connect(RunDir_c::SocketPathFor(kNumber), second, err),
            SeqPacketLink_c::Connect_e::Ok);
}

TEST_F(SeqPacketLinkTest, AClientOfAnotherProcessIsRefusedAndTheRightOneServed) {
  SeqPacketLink_c foreign = Connect();
  SeqPacketLink_c server;
  // Only our "child" (a pid that is not ours) may connect.
  EXPECT_EQ(listener_.TryAccept(server, 1), SeqPacketListener_c::Accept_e::Refused);
  EXPECT_FALSE(server.IsOpen());
  EXPECT_TRUE(listener_.IsOpen());
  // The refused client sees the end of the link.
  EXPECT_TRUE(foreign.PeerClosed());
  SeqPacketLink_c right = Connect();
  EXPECT_EQ(listener_.TryAccept(server, platform::CurrentProcessId()),
            SeqPacketListener_c::Accept_e::Accepted);
}

TEST_F(SeqPacketLinkTest, AClientOfAnotherUserIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The private directory keeps another user out even before the check.
    if (setuid(65534) != 0) _exit(3);
    SeqPacketLink_c c;
    int err = 0;
    _exit(SeqPacketLink_c::Connect(RunDir_c::SocketPathFor(kNumber), c, err) == SeqPacketLink_c::Connect_e::Ok
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  SeqPacketLink_c server;
  // The other user's connect never reached the queue, so nothing is waiting to be accepted.
  EXPECT_EQ(listener_.TryAccept(server, 0), SeqPacketListener_c::Accept_e::None);
}

TEST_F(SeqPacketLinkTest, MissingListenerIsBusyAndMissingNameFails) {
  SeqPacketLink_c c;
  int err = 0;
  // With no file at the path, Connect gives Failed with ENOENT. A socket that is bound but not
  // listening gives Busy with ECONNREFUSED.
  EXPECT_EQ(SeqPacketLink_c::Connect(base_.File("nothing"), c, err), SeqPacketLink_c::Connect_e::Failed);
  EXPECT_EQ(err, ENOENT);
  // A name nobody listens on (a socket bound but not listening) refuses: busy.
  std::string stale = dir_.Path() + "/stale";
  int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", stale.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(SeqPacketLink_c::Connect(stale, c, err), SeqPacketLink_c::Connect_e::Busy);
  EXPECT_EQ(err, ECONNREFUSED);
  close(fd);
  unlink(stale.c_str());
}

TEST(SeqPacketPairTest, EndOfFileAndSendingToAClosedPeerWithoutSigpipe) {
  auto pair = SeqPacketLink_c::Pair();
  char buf[16] = {1, 2, 3, 4};
  ASSERT_TRUE(pair.first.Send(buf, 4));
  pair.first.Close();
  // A record still waiting is delivered before the end of file.
  EXPECT_FALSE(pair.second.PeerClosed());
  EXPECT_EQ(pair.second.Recv(buf, sizeof buf).length, 4);
  EXPECT_TRUE(pair.second.PeerClosed());
  EXPECT_TRUE(pair.second.Recv(buf, sizeof buf).eof);
  // SIGPIPE keeps its default action here: a signal would end the test.
  EXPECT_FALSE(pair.second.Send(buf, 4));
  EXPECT_EQ(pair.second.LastError(), EPIPE);
}

// recv gives 0 bytes both for an empty record and for the end of the link;
// only the peer's hang-up is the end. Each case sends records ("" is an
// empty one), maybe hangs up, and lists what the reads see: a length, or
// -1 for the end, -2 for nothing waiting.
TEST(SeqPacketPairTest, AnEmptyRecordIsARecordAndOnlyAHangUpIsTheEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> sent;
    bool hangUp;
    std::vector<long> reads;
  } cases[] = {
      {"empty alone", {""}, false, {0, -2}},
      {"empty between", {"abcd", "", "efghi"}, false, {4, 0, 5, -2}},
      {"empty then hang-up", {""}, true, {-1, -1}},
      {"empty before a record, then hang-up", {"", "abcd"}, true, {0, 4, -1}},
      {"hang-up alone", {}, true, {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pair = SeqPacketLink_c::Pair();
    for (const std::string& r : c.sent) ASSERT_TRUE(pair.first.Send(r.data(), r.size()));
    if (c.hangUp) pair.first.Close();
    // Peek is true when the first read is a record, an empty one included. PeerClosed is true only
    // when the first read is the end.
    EXPECT_EQ(pair.second.Peek(), c.reads.front() >= 0);
    EXPECT_EQ(pair.second.PeerClosed(), c.reads.front() == -1);
    for (long expected : c.reads) {
      char buf[16];
      SeqPacketLink_c::Recv_t r = pair.second.Recv(buf, sizeof buf);
      // Each Recv_t maps to the case codes: eof gives -1, again gives -2, anything else gives its
      // length. For "empty before a record, then hang-up" that is 0, 4, -1.
      long got = r.eof ? -1 : r.again ? -2 : r.length;
      EXPECT_EQ(got, expected);
      EXPECT_EQ(r.error, 0);
    }
  }
}

TEST(SeqPacketPairTest, AnOverlongRecordIsReportedTruncated) {
  auto pair = SeqPacketLink_c::Pair();
  std::string big(2000, 'b');
  ASSERT_TRUE(pair.first.Send(big.data(), big.size()));
  char buf[1930];
  SeqPacketLink_c::Recv_t r = pair.second.Recv(buf, sizeof buf);
  EXPECT_TRUE(r.truncated);
  // The 2000 bytes did not fit the 1930-byte buffer: truncated is set and length gives the full
  // record, not the part copied.
  EXPECT_EQ(r.length, 2000);
}

} // namespace

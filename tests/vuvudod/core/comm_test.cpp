/*
 * Exercises vuvuDOD's end of the record link to riri3Z. The fixture builds records, sends them
 * from riri3Z's end of a seq-packet socket pair, and pulls them through NextMessage, which
 * collapses runs of records that share a key. It also reads back what SndBackMsg, SetStatus and
 * SendTime write. Before each test the fixture creates the shared doorbell semaphore in a
 * temporary directory and attaches the channel together with a CommWait. TearDown resets the
 * channel and the wait hooks, because both are global and would otherwise carry into the next
 * test. Death tests check the exit codes of OpenChannel and WaitForInput when riri3Z, its socket
 * or the semaphore is missing.
 */
#include "vuvudod/core/comm.h"
#include "vuvudod/core/commwait.h"

#include "platform/childprocess.h"
#include "platform/doorbellsem.h"
#include "platform/rundir.h"
#include "tests/tempdir.h"
#include "tests/twclib/stubs/twstubs.h"
#include "twClib/debug.h"
#include "twClib/twstring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using platform::SeqPacketLink_c;

// riri3Z's side of a link attached to vuvuDOD's end, with the shared
// semaphore in a temporary directory.
class CommTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    semPath_ = dir_.File("rezaCommEventSem");
    // The semaphore has to exist at semPath_ before the CommWait below is built on that path.
    ASSERT_EQ(sem_.Create(semPath_), 0);
    // Clears any channel left by an earlier test before a new link is attached.
    ResetChannel();
    auto pair = SeqPacketLink_c::Pair();
    riri3z_ = std::move(pair.first);
    SeqPacketLink_c mine = std::move(pair.second);
    const SeqPacketLink_c* linkPtr = nullptr;
    // The first attach has no waiter only so that ChannelLink() can give the address of the link
    // inside the channel. The second attach moves that link back in along with a CommWait built on
    // the address.
    AttachChannel(std::move(mine), nullptr);
    linkPtr = &ChannelLink();
    AttachChannel(std::move(ChannelLink()), std::unique_ptr<CommWait>(new CommWait(semPath_, linkPtr)));
    // Drops log lines produced during setup, so each test's message counts start at zero.
    twstubs::ClearMessages();
  }
  void TearDown() override {
    ResetChannel();
    // The hooks are cleared because test lambdas capture locals by reference, and those locals die
    // when the test ends.
    SetWaitForInputHooks(nullptr, nullptr);
    sem_.Close();
  }
  // A record goes out as its 4-byte head plus exactly the payload size for its type. A failure to
  // build or send the record fails the test.
  void Send(int32_t type, std::vector<LinkArg> args) {
    MessageRecord r;
    ASSERT_EQ(BuildRecord(LinkDir::ToVuvuDOD, type, args, r), BuildResult::Ok);
    ASSERT_TRUE(riri3z_.Send(r.Data(), 4 + PayloadSize(LinkDir::ToVuvuDOD, type)));
  }
  // Everything vuvuDOD has written back, as records.
  std::vector<MessageRecord> Received() {
    std::vector<MessageRecord> out;
    for (;;) {
      MessageRecord r;
      SeqPacketLink_c::Recv_t got = riri3z_.Recv(r.Data(), kMaxRecord);
      // Stops at the first Recv whose length is zero or less.
      if (got.length <= 0) break;
      out.push_back(r);
    }
    return out;
  }
  // The records NextMessage hands out until nothing waits.
  std::vector<MessageRecord> Dispatched() {
    std::vector<MessageRecord> out;
    MessageRecord r;
    while (NextMessage(r) == 1) out.push_back(r);
    return out;
  }

  TempDir dir_{"reza-comm-"};
  std::string semPath_;
  platform::DoorbellSem_c sem_;
  SeqPacketLink_c riri3z_;
};

TEST_F(CommTest, TenRotationsAboutOneAxisDispatchAsTheLast) {
  // Ten y rotations of 10 to 100 degrees. The survivor is the last one, 100, and not the sum of
  // 550, so a run keeps only its final record.
  for (int i = 1; i <= 10; ++i) Send(MSG_ROTATE, LinkArgs(10.0 * i, 'y'));
  std::vector<MessageRecord> d = Dispatched();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_FLOAT_EQ(d[0].F32(0), 100.0f);
}

// The axis is the key. The two x rotations collapse to 2.0; the y rotation ends that run and comes
// next; the final x starts a fresh run.
TEST_F(CommTest, ADifferentKeyIsHeldBackAndComesNext) {
  Send(MSG_ROTATE, LinkArgs(1.0, 'x'));
  Send(MSG_ROTATE, LinkArgs(2.0, 'x'));
  Send(MSG_ROTATE, LinkArgs(3.0, 'y'));
  Send(MSG_ROTATE, LinkArgs(4.0, 'x'));
  EXPECT_TRUE(PipeHasData());
  std::vector<MessageRecord> d = Dispatched();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_FLOAT_EQ(d[0].F32(0), 2.0f);
  EXPECT_FLOAT_EQ(d[1].F32(0), 3.0f);
  EXPECT_FLOAT_EQ(d[2].F32(0), 4.0f);
  EXPECT_FALSE(PipeHasData());
}

TEST_F(CommTest, RunsCollapseOnlyWithTheSameKey) {
  Send(MSG_TRANSLATE, LinkArgs(1, 5.0, 0, 0.0, 0, 0.0));
  Send(MSG_TRANSLATE, LinkArgs(0, 0.0, 1, 6.0, 0, 0.0));
  Send(MSG_TRANSLATE, LinkArgs(0, 0.0, 1, 7.0, 0, 0.0));
  Send(MSG_FRAME, LinkArgs(0));
  Send(MSG_FRAME, LinkArgs(2));
  Send(MSG_FRAME, LinkArgs(0));
  Send(MSG_FRAME, LinkArgs(0));
  Send(MSG_FRAME, LinkArgs(0));
  // Two 48-byte blocks that differ only in their first byte.
  std::string word5(48, '\0'), word4(48, '\0');
  word5[0] = 5;
  word4[0] = 4;
  Send(MSG_CREATE_OBJECT, LinkArgs("iso", 0, 1, 2, LinkBytes{word5.data(), 48}));
  Send(MSG_CREATE_OBJECT, LinkArgs("iso", 0, 1, 2, LinkBytes{word5.data(), 48}));
  Send(MSG_CREATE_OBJECT, LinkArgs("s", 4, 1, 2, LinkBytes{word5.data(), 48}));
  Send(MSG_CREATE_OBJECT, LinkArgs("s", 4, 1, 3, LinkBytes{word5.data(), 48}));
  Send(MSG_CREATE_OBJECT, LinkArgs("s", 4, 1, 4, LinkBytes{word4.data(), 48}));
  Send(MSG_CREATE_OBJECT, LinkArgs("s", 4, 1, 5, LinkBytes{word4.data(), 48}));
  // The expected order traced: the first translate stands alone and the next two collapse to 7.
  // Frames 0, 2 and 0 stay separate, while the last three zeros become one. The two identical
  // "iso" creates collapse to one, and the four "s" creates differ in their fourth argument, so
  // each is kept.
  std::vector<std::string> got;
  for (const MessageRecord& r : Dispatched()) {
    std::ostringstream s;
    s << r.Type();
    if (r.Type() == MSG_TRANSLATE) s << ":" << r.F32(0) + r.F32(4);
    if (r.Type() == MSG_FRAME) s << ":" << r.I32(0);
    // Offset 264 holds the fourth argument, the value that tells the "s" records apart.
    if (r.Type() == MSG_CREATE_OBJECT) s << ":" << r.I32(264);
    got.push_back(s.str());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"64:5", "64:7", "21:0", "21:2", "21:0", "35:2", "35:2", "35:3",
                                           "35:4", "35:5"}));
}

TEST_F(CommTest, RecordsOfAWrongLengthOrUnknownTypeAreDroppedWithALine) {
  MessageRecord r;
  ASSERT_EQ(BuildRecord(LinkDir::ToVuvuDOD, MSG_OPEN_WINDOW, LinkArgs(1, 2, 3, 4, 5), r), BuildResult::Ok);
  // Sends only 12 bytes, fewer than MSG_OPEN_WINDOW's payload needs. It is dropped, and the log
  // line names the type.
  ASSERT_TRUE(riri3z_.Send(r.Data(), 12)); // short
  r.SetType(67);
  // The same bytes relabelled as type 67, which matches no message.
  ASSERT_TRUE(riri3z_.Send(r.Data(), 24));
  Send(MSG_SET_FLAG, LinkArgs(21)); // beyond the 21 view flags
  Send(MSG_SYNC, {});
  // Of the four records only MSG_SYNC is dispatched, and each of the three dropped ones logs one
  // line, in order.
  std::vector<MessageRecord> d = Dispatched();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].Type(), MSG_SYNC);
  std::vector<twstubs::MessageCall> m = twstubs::Messages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_NE(m[0].text.find("MSG_OPEN_WINDOW"), std::string::npos) << m[0].text;
  EXPECT_EQ(m[1].text, "vuvuDOD: Unknown message type 67\n");
  EXPECT_NE(m[2].text.find("MSG_SET_FLAG"), std::string::npos) << m[2].text;
}

// A record longer than any record is dropped with a line that still names
// its type, like every other record of the wrong length.
TEST_F(CommTest, AnOverlongRecordIsDroppedWithALineNamingItsType) {
  // kMaxRecord plus 70 bytes, with MSG_SYNC in the first byte so the dropped record's line can
  // still name its type.
  std::vector<uint8_t> big(kMaxRecord + 70, 0);
  big[0] = MSG_SYNC;
  ASSERT_TRUE(riri3z_.Send(big.data(), big.size()));
  // Sent after the oversized record to show that the link keeps delivering.
  Send(MSG_HOME_VIEW, {});
  std::vector<MessageRecord> d = Dispatched();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].Type(), MSG_HOME_VIEW);
  std::vector<twstubs::MessageCall> m = twstubs::Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_NE(m[0].text.find("MSG_SYNC"), std::string::npos) << m[0].text;
}

TEST_F(CommTest, ARecordThatDoesNotFitStaysAtTheHeadAndGoesFirst) {
  // A small send buffer makes the kernel queue fill after a modest number of records.
  ChannelLink().SetSendBuffer(4096);
  int sent = 0;
  // Sends until one record does not fit and is queued instead. The counter bound stops the loop if
  // the buffer never fills.
  while (SendQueueEmpty()) {
    SndBackMsg(BACK_LOADED, ++sent, 1);
    ASSERT_LT(sent, 100000);
  }
  EXPECT_EQ(SendQueueSize(), 1u);
  std::vector<MessageRecord> first = Received();
  // Every record before the queued one arrived, in order.
  EXPECT_EQ(static_cast<int>(first.size()), sent - 1);
  // Sending again first flushes the queued record, so rest holds the last BACK_LOADED, numbered
  // sent, and then BACK_DONE.
  SndBackMsg(BACK_DONE);
  EXPECT_TRUE(SendQueueEmpty());
  std::vector<MessageRecord> rest = Received();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].Type(), BACK_LOADED);
  EXPECT_EQ(rest[0].I32(0), sent);
  EXPECT_EQ(rest[1].Type(), BACK_DONE);
}

// Types 0 and 36 are rejected. Nothing reaches the link, and each is logged once with its number.
TEST_F(CommTest, UnknownBackTypesSendNothing) {
  SndBackMsg(0);
  SndBackMsg(36, 1);
  EXPECT_TRUE(Received().empty());
  std::vector<twstubs::MessageCall> m = twstubs::Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, "vuvuDOD: SndBackMsg: Unknown message type 0\n");
  EXPECT_EQ(m[1].text, "vuvuDOD: SndBackMsg: Unknown message type 36\n");
}

TEST_F(CommTest, TextsMayComeAsTheClassLibrarysStrings) {
  twString name("Grid A");
  // A twString is accepted where text is expected. The name fills a 256-byte field at offset 0,
  // and the last argument lands at offset 260.
  SndBackMsg(BACK_CLASS_ADDED, name, 7, 101);
  std::vector<MessageRecord> got = Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Text(0, 256), "Grid A");
  EXPECT_EQ(got[0].I32(260), 101);
}

// Status text is cut to 20 characters in a 21-byte field and sent only when the cut text changes.
// "Ready" goes once. The 25-letter text goes once, cut to "abcdefghijklmnopqrst". The "ZZZ" text
// cuts to the same 20 characters and is not sent. With "Rendering" and the time, four records
// arrive.
TEST_F(CommTest, StatusIsSentOnlyWhenItChanges) {
  SetStatus("Ready");
  SetStatus("Ready");
  SetStatus("abcdefghijklmnopqrstuvwxy");
  SetStatus("abcdefghijklmnopqrstuvwxy");
  SetStatus("abcdefghijklmnopqrstZZZ"); // same first 20 characters
  SetStatus("Rendering");
  SendTime(3600.5);
  std::vector<MessageRecord> got = Received();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].Text(0, 21), "Ready");
  EXPECT_EQ(got[1].Text(0, 21), "abcdefghijklmnopqrst");
  // The 21st byte is the terminating zero after the 20 kept characters.
  EXPECT_EQ(got[1].Payload()[20], 0);
  EXPECT_EQ(got[2].Text(0, 21), "Rendering");
  EXPECT_EQ(got[3].Type(), BACK_TIME);
  EXPECT_DOUBLE_EQ(got[3].F64(0), 3600.5);
}

TEST_F(CommTest, SnapshotHandleAndViewDistanceComeFromTheDrawingLayer) {
  // The snapshot reply takes its handle from this hook.
  SetWindowHandleHook([]() -> int32_t { return 0x1234; });
  // BACK_VIEW passes its values through this hook, so the third value, 3.0, arrives as 30 at
  // offset 8, while the all-zero view stays zero.
  SetUnscaleDistanceHook([](double d) { return d * 10; });
  SndBackMsg(BACK_SNAPSHOT_READY);
  SndBackMsg(BACK_VIEW, 0, 0, 0, 0, 0, 0);
  SndBackMsg(BACK_VIEW, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0);
  // The hooks are cleared before reading, because the replies have already been written.
  SetWindowHandleHook(nullptr);
  SetUnscaleDistanceHook(nullptr);
  std::vector<MessageRecord> got = Received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].I32(0), 0x1234);
  for (int off = 0; off < 24; off += 4) EXPECT_EQ(got[1].F32(off), 0.0f);
  EXPECT_FLOAT_EQ(got[2].F32(8), 30.0f);
}

TEST_F(CommTest, AWindowPostMakesTheNextWaitReturnAtOnce) {
  // A post made before the wait is not lost: the wait returns at once and consumes the post.
  CurrentCommWait()->PrivateSemaphore().Post();
  auto start = std::chrono::steady_clock::now();
  WaitForInput();
  // At once; a lost post would wait for ever (bounded loosely for loaded runs).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(CurrentCommWait()->PrivateSemaphore().Posted());
}

TEST_F(CommTest, APostOfTheSharedSemaphoreWakesTheWaitEvenWithNothingToRead) {
  // Posting the shared semaphore alone ends the wait with 0 and consumes the post.
  sem_.Post();
  EXPECT_EQ(CurrentCommWait()->Wait(), 0);
  EXPECT_FALSE(sem_.Posted());
  EXPECT_EQ(NextMessage(*std::make_unique<MessageRecord>()), -2);
}

TEST_F(CommTest, WaitingRecordsOrPendingEventsSkipTheWait) {
  bool eventPending = true;
  int holds = 0;
  // The first hook reports a pending event. The second runs the wait's body, and it has to call
  // body.
  SetWaitForInputHooks([&] { return eventPending; },
                       [&](const std::function<void()>& body) {
                         ++holds;
                         body();
                       });
  WaitForInput(); // an event is pending: returns at once
  eventPending = false;
  Send(MSG_SYNC, {});
  WaitForInput(); // a record waits: returns at once
  // Both waits ran their body once inside the hold and returned without blocking: first because an
  // event was pending, then because a record was waiting.
  EXPECT_EQ(holds, 2);
}

TEST_F(CommTest, RiriThreeZClosingTheLinkIsNoticed) {
  // A record sent before the hang-up is still dispatched. After that the closed link is seen and
  // LinkPeerGone becomes true.
  Send(MSG_SYNC, {});
  riri3z_.Close();
  std::vector<MessageRecord> d = Dispatched();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(LinkPeerGone());
}

// recv gives 0 bytes for an empty record as for the end of the link: only
// the peer's hang-up ends it.
TEST_F(CommTest, AnEmptyRecordIsDroppedWithALineAndTheLinkStays) {
  // PipeHasData sees the empty record, yet the peer does not count as gone.
  ASSERT_TRUE(riri3z_.Send("", 0));
  EXPECT_TRUE(PipeHasData());
  EXPECT_FALSE(CheckLinkPeerGone());
  Send(MSG_SYNC, {});
  ASSERT_TRUE(riri3z_.Send("", 0));
  // Both empty records are dropped with the same line, and the MSG_SYNC between them is
  // dispatched.
  std::vector<MessageRecord> d = Dispatched();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].Type(), MSG_SYNC);
  EXPECT_FALSE(LinkPeerGone());
  std::vector<twstubs::MessageCall> m = twstubs::Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, "vuvuDOD: Dropped a record from riri3Z: record of 0 bytes is shorter than its type\n");
  EXPECT_EQ(m[1].text, m[0].text);
  // The link still works both ways.
  Send(MSG_HOME_VIEW, {});
  ASSERT_EQ(Dispatched().size(), 1u);
  SndBackMsg(BACK_DONE);
  EXPECT_EQ(Received().size(), 1u);
  riri3z_.Close();
  EXPECT_TRUE(CheckLinkPeerGone());
}

using CommPeerGoneDeathTest = CommTest;

// EXPECT_EXIT runs WaitForInput in a child process. After riri3Z closes its end, the wait ends
// that process with exit code 2.
TEST_F(CommPeerGoneDeathTest, RiriThreeZGoneEndsTheWaitWithExitTwo) {
  riri3z_.Close();
  MessageRecord r;
  EXPECT_EQ(NextMessage(r), -2);
  EXPECT_EXIT(WaitForInput(), ::testing::ExitedWithCode(2), "");
}

// riri3Z gone while vuvuDOD was idle: nothing was read, so only the wait can
// notice; it must end the process rather than wake at once for ever.
TEST_F(CommPeerGoneDeathTest, RiriThreeZGoneWhileIdleEndsTheWaitWithExitTwo) {
  riri3z_.Close();
  // Three waits in a row, so a wait that keeps returning instead of exiting still fails the exit
  // check.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 3; ++i) WaitForInput();
      },
      ::testing::ExitedWithCode(2), "");
}

TEST(CommNoLinkTest, WithoutALinkEveryReadReportsNoLink) {
  // With no channel attached, reads report -1 and the wait returns at once.
  ResetChannel();
  MessageRecord r;
  EXPECT_EQ(ReadRecord(r), -1);
  EXPECT_EQ(NextMessage(r), -1);
  EXPECT_EQ(PipeHasData(), 0);
  WaitForInput(); // returns at once
  SndBackMsg(BACK_DONE);
  // The record stays queued, so the final ResetChannel discards it before later tests run.
  EXPECT_FALSE(SendQueueEmpty()); // kept for a link that never comes
  ResetChannel();
}

std::string ReadFile(const std::string& path) {
  // Text mode is enough here, because only log lines are searched.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CommDeathTest, NoRiriThreeZMeansExitOneAfterTheLogLine) {
  TempDir tmp("reza-nolink-");
  ASSERT_FALSE(tmp.Path().empty());
  // Points into tmp's path, which stays valid while tmp lives.
  const char* tmpl = tmp.Path().c_str();
  std::string log = std::string(tmpl) + "/vuvuDOD.log";
  // The runtime directory is fresh, so no socket exists for number 424242. OpenChannel logs rc = 2
  // and exits with code 1.
  setenv("REZA_RUNTIME_DIR", tmpl, 1);
  EXPECT_EXIT(
      {
        Dnew(log.c_str());
        DalwaysFlush(1);
        OpenChannel(424242, platform::CurrentProcessId());
      },
      ::testing::ExitedWithCode(1), "");
  // The log was opened inside the child, and the parent reads it after the child has exited.
  EXPECT_NE(ReadFile(log).find(" Unable to open pipe.  rc = 2"), std::string::npos) << ReadFile(log);
  unsetenv("REZA_RUNTIME_DIR");
  unlink(log.c_str());
}

TEST(CommDeathTest, ABusyLinkIsNotAwaitedOnceRiriThreeZHasGone) {
  TempDir tmp("reza-busy-");
  ASSERT_FALSE(tmp.Path().empty());
  const char* tmpl = tmp.Path().c_str();
  setenv("REZA_RUNTIME_DIR", tmpl, 1);
  const int32_t number = 454545;
  platform::RunDir_c dir;
  ASSERT_EQ(dir.Create(number), 0);
  // A socket name whose listener has gone: every connect is refused (busy).
  platform::SeqPacketListener_c listener;
  std::string sock = platform::RunDir_c::SocketPathFor(number);
  ASSERT_EQ(listener.Listen(sock), 0);
  std::string keep = sock + ".keep";
  // A hard link keeps the socket file when listener.Close removes its name. Renaming it back
  // leaves a socket path with no listener behind it.
  ASSERT_EQ(link(sock.c_str(), keep.c_str()), 0);
  listener.Close(); // removes the name; the second name stays
  ASSERT_EQ(rename(keep.c_str(), sock.c_str()), 0);
  // riri3Z's pid: a process that has ended.
  long dead = 0;
  // riri3Z's pid is a /bin/true child that has been reaped, so OpenChannel sees that the peer is
  // gone and stops retrying the refused connect.
  ASSERT_EQ(platform::SpawnChild("/bin/true", {"true"}, dead), 0);
  int status = 0;
  while (!platform::ReapChild(dead, status)) platform::SleepMs(2);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EXIT(OpenChannel(number, dead), ::testing::ExitedWithCode(1), "");
  // The exit has to come within 3 seconds rather than after a long retry against a busy link.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  unlink(sock.c_str());
  dir.Remove();
  unsetenv("REZA_RUNTIME_DIR");
}

TEST(CommDeathTest, NoSemaphoreMeansExitThirteenAfterTheAttempts) {
  TempDir tmp("reza-nosem-");
  ASSERT_FALSE(tmp.Path().empty());
  const char* tmpl = tmp.Path().c_str();
  setenv("REZA_RUNTIME_DIR", tmpl, 1);
  // Three attempts 20 ms apart leave two gaps, so the exit with code 13 comes no sooner than 40
  // ms.
  setenv("REZA_SEM_OPEN_ATTEMPTS", "3", 1);
  setenv("REZA_SEM_RETRY_MS", "20", 1);
  const int32_t number = 434343;
  platform::RunDir_c dir;
  ASSERT_EQ(dir.Create(number), 0);
  platform::SeqPacketListener_c listener;
  // A listener exists at the socket path, so the link step is not what fails.
  ASSERT_EQ(listener.Listen(platform::RunDir_c::SocketPathFor(number)), 0);
  std::string log = std::string(tmpl) + "/vuvuDOD.log";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EXIT(
      {
        Dnew(log.c_str());
        DalwaysFlush(1);
        OpenChannel(number, platform::CurrentProcessId());
      },
      ::testing::ExitedWithCode(13), "");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_NE(ReadFile(log).find("Unable to get Comm Semaphore Exiting"), std::string::npos);
  listener.Close();
  dir.Remove();
  unlink(log.c_str());
  unsetenv("REZA_RUNTIME_DIR");
  unsetenv("REZA_SEM_OPEN_ATTEMPTS");
  unsetenv("REZA_SEM_RETRY_MS");
}

} // namespace

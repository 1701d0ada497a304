/*
 * Tests riri3Z's end of the link to vuvuDOD at three depths. LinkEndTest attaches one end of a
 * socket pair as the link and keeps the other as vuvudod_, so a test can write vuvuDOD's records
 * by hand and read what riri3Z sends. The death tests run InitChildCon in a forked process and
 * check that a link or program that cannot be had ends with code 1. The two-process tests start
 * the program at LINKCHILD_PATH and let CommTick drive both directions. The link's state sits
 * behind free functions, so every fixture calls ResetChildCon and twstubs::ClearMessages before it
 * starts.
 */
#include "riri3z/app/linkend.h"

#include "platform/childprocess.h"
#include "platform/rundir.h"
#include "platform/seqpacketlink.h"
#include "tests/tempdir.h"
#include "tests/twclib/stubs/twstubs.h"
#include "twClib/debug.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::SeqPacketLink_c;

// vuvuDOD's side of an attached link, in this process.
class LinkEndTest : public ::testing::Test {
protected:
  // A fresh pair for every test, attached as link number 0; the cleared message list lets each
  // test count only the lines its own steps produced.
  void SetUp() override {
    ResetChildCon();
    auto pair = SeqPacketLink_c::Pair();
    AttachChildCon(std::move(pair.first), 0);
    vuvudod_ = std::move(pair.second);
    twstubs::ClearMessages();
  }
  // The handlers capture the test's locals.
  void TearDown() override { ResetChildCon(); }
  // Writes one record as vuvuDOD would: a 4-byte type, then exactly the payload size of that type
  // in the ToRiri3Z direction. An ASSERT here ends only this helper, not the calling test.
  void Back(int32_t type, std::vector<LinkArg> args) {
    MessageRecord r;
    // BuildRecord gives something other than Ok when args do not fit the type's fields, which
    // stops the helper before anything is sent.
    ASSERT_EQ(BuildRecord(LinkDir::ToRiri3Z, type, args, r), BuildResult::Ok);
    ASSERT_TRUE(vuvudod_.Send(r.Data(), 4 + PayloadSize(LinkDir::ToRiri3Z, type)));
  }
  // Drains vuvudod_ until a Recv gives no record, checking that every record has exactly 4 bytes
  // of type plus its payload size in the ToVuvuDOD direction.
  std::vector<MessageRecord> Received() {
    std::vector<MessageRecord> out;
    for (;;) {
      MessageRecord r;
      SeqPacketLink_c::Recv_t got = vuvudod_.Recv(r.Data(), kMaxRecord);
      if (got.length <= 0) break;
      EXPECT_EQ(got.length, 4 + PayloadSize(LinkDir::ToVuvuDOD, r.Type()));
      out.push_back(r);
    }
    return out;
  }
  SeqPacketLink_c vuvudod_;
};

// Six records are queued before the handshake. The first CommTick sends none of them; after
// BACK_STARTED the next tick sends all six in the order they were queued.
TEST_F(LinkEndTest, RecordsQueuedBeforeTheHandshakeGoAfterItInOrder) {
  SndMsg(MSG_OPEN_WINDOW, 1, 180, 162, 680, 556);
  for (int i = 0; i < 5; ++i) SndMsg(MSG_SELECT_CLASS, i);
  CommTick();
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(SendQueueLength(), 6u);
  Back(BACK_STARTED, {});
  CommTick();
  EXPECT_TRUE(LinkStarted());
  std::vector<MessageRecord> got = Received();
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].Type(), MSG_OPEN_WINDOW);
  // The arguments 1, 180, … are laid out as 32-bit fields after the type, so I32(0) is 1 and
  // I32(4), the second field, is 180.
  EXPECT_EQ(got[0].I32(4), 180);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got[1 + i].I32(0), i);
  // After the handshake SndMsg writes at once.
  SndMsg(MSG_SIG_DIGITS, 4, 0);
  // The record fields do not follow the argument order: SIG_DIGITS(4, 0) reads I32(0) == 0 and
  // I32(4) == 4. A MSG_FRAME with no second argument carries 0.0 at F64(4).
  SndMsg(MSG_FRAME, 2);
  SndMsg(MSG_FRAME, 5, 86400.0);
  got = Received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].I32(0), 0);
  EXPECT_EQ(got[0].I32(4), 4);
  EXPECT_EQ(got[1].I32(0), 2);
  EXPECT_EQ(got[1].F64(4), 0.0);
  EXPECT_EQ(got[2].F64(4), 86400.0);
}

// Types 0 and 67 are not known to SndMsg. Each gives one line and neither is queued.
TEST_F(LinkEndTest, UnknownTypesQueueNothing) {
  SndMsg(0);
  SndMsg(67, 1);
  EXPECT_EQ(SendQueueLength(), 0u);
  std::vector<twstubs::MessageCall> m = twstubs::Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, "riri3Z: SndMsg: Unknown message type 0\n");
  EXPECT_EQ(m[1].text, "riri3Z: SndMsg: Unknown message type 67\n");
}

// Only VIEW and LOADED have handlers here. VIEW's F32(12) is its fourth float, the 30. STATUS and
// SCHEME_IDS are dropped without a line. ERROR goes out through the "%s" format, and MESSAGE
// becomes a level-3 popup. Types 11 and 36 are reported as unknown, and a record too short for its
// type gets a line naming that type.
TEST_F(LinkEndTest, BackMessagesAreRoutedByType) {
  std::vector<std::string> seen;
  SetBackMsgHandler(BACK_VIEW,
                    [&](const MessageRecord& r) { seen.push_back("view " + std::to_string(r.F32(12))); });
  SetBackMsgHandler(BACK_LOADED,
                    [&](const MessageRecord& r) { seen.push_back("loaded " + std::to_string(r.I32(0))); });
  Back(BACK_VIEW, LinkArgs(0, 0, 0, 30, 0, 0));
  Back(BACK_STATUS, LinkArgs("Ready")); // no controls panel yet: dropped
  Back(BACK_ERROR, LinkArgs("vuvuDOD: bad thing\n"));
  Back(BACK_MESSAGE, LinkArgs(3, "Unable to open font file meteo.fnt"));
  Back(BACK_SCHEME_IDS, LinkArgs(1, 0, 1, std::vector<int32_t>{1, 2}));
  Back(BACK_UNUSED_11, LinkArgs(1, 2, 3, "a", "b"));
  Back(BACK_LOADED, LinkArgs(7, 1));
  // A record that is only a 4-byte type, 36, which no table row knows.
  char bogus[8] = {36, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(vuvudod_.Send(bogus, 4));
  bogus[0] = BACK_LOADED;
  // Six bytes is the type plus two, fewer than BACK_LOADED's payload, so the record goes no
  // further than the length check.
  ASSERT_TRUE(vuvudod_.Send(bogus, 8 - 2)); // short
  ReceiveBackMsgs();
  EXPECT_EQ(seen, (std::vector<std::string>{"view 30.000000", "loaded 7"}));
  std::vector<twstubs::MessageCall> m = twstubs::Messages();
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0].format, "%s");
  EXPECT_EQ(m[0].text, "vuvuDOD: bad thing\n");
  EXPECT_TRUE(m[1].popup);
  EXPECT_EQ(m[1].level, 3);
  EXPECT_EQ(m[1].text, "Unable to open font file meteo.fnt");
  EXPECT_EQ(m[2].text, "riri3Z: Unknown back-message type 11\n");
  EXPECT_EQ(m[3].text, "riri3Z: Unknown back-message type 36\n");
  EXPECT_NE(m[4].text.find("BACK_LOADED"), std::string::npos) << m[4].text;
}

// A handler that throws becomes one line: its text followed by " \n". A palette record whose
// indices 15 to 250 run past the palette is refused with a line naming BACK_PALETTE. The two
// LOADED records on either side of them are still handled, so loaded ends at 2.
TEST_F(LinkEndTest, AFailingHandlerCostsOnlyItsOwnMessage) {
  int loaded = 0;
  SetBackMsgHandler(BACK_VIEW, [](const MessageRecord&) { throw std::runtime_error("dial broken"); });
  SetBackMsgHandler(BACK_LOADED, [&](const MessageRecord&) { ++loaded; });
  Back(BACK_VIEW, LinkArgs(0, 0, 0, 0, 0, 0));
  Back(BACK_LOADED, LinkArgs(1, 1));
  std::string table(1910, '\0');
  Back(BACK_PALETTE, LinkArgs(LinkBytes{table.data(), table.size()}, 15, 250, 1)); // beyond the palette
  Back(BACK_LOADED, LinkArgs(2, 1));
  ReceiveBackMsgs();
  EXPECT_EQ(loaded, 2);
  std::vector<twstubs::MessageCall> m = twstubs::Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, "dial broken \n");
  EXPECT_NE(m[1].text.find("BACK_PALETTE"), std::string::npos);
}

// A row's handlers are asked in the order they were added until one takes
// the record (a window that does not exist yet passes it on); the fallback
// gets what none took, and a handler set for the type replaces the row.
TEST_F(LinkEndTest, ARowAsksItsHandlersInOrderUntilOneTakesTheRecord) {
  // A worked trace. Record 1: the first handler declines, so the second takes it. Record 2: the
  // first handler takes it. Record 3: both decline, so the fallback takes it. STATUS has only its
  // fallback. VIEW's handler throws, which ends the row before its fallback ("view" never appears)
  // and gives the single message. SetBackMsgHandler then replaces the whole row ("alone 4").
  // Setting nullptr leaves record 5 with no taker and no line.
  std::vector<std::string> seen;
  bool firstExists = false, secondExists = true;
  AddBackMsgHandler(BACK_LOADED, [&](const MessageRecord& r) {
    if (!firstExists) return false;
    seen.push_back("first " + std::to_string(r.I32(0)));
    return true;
  });
  AddBackMsgHandler(BACK_LOADED, [&](const MessageRecord& r) {
    if (!secondExists) return false;
    seen.push_back("second " + std::to_string(r.I32(0)));
    return true;
  });
  SetBackMsgFallback(BACK_LOADED,
                     [&](const MessageRecord& r) { seen.push_back("rest " + std::to_string(r.I32(0))); });
  SetBackMsgFallback(BACK_STATUS, [&](const MessageRecord&) { seen.push_back("status"); });
  AddBackMsgHandler(BACK_VIEW, [](const MessageRecord&) -> bool { throw std::runtime_error("dial broken"); });
  SetBackMsgFallback(BACK_VIEW, [&](const MessageRecord&) { seen.push_back("view"); });
  Back(BACK_LOADED, LinkArgs(1, 1));
  ReceiveBackMsgs();
  firstExists = true;
  Back(BACK_LOADED, LinkArgs(2, 1));
  ReceiveBackMsgs();
  firstExists = secondExists = false;
  Back(BACK_LOADED, LinkArgs(3, 1));
  Back(BACK_STATUS, LinkArgs("Ready"));
  Back(BACK_VIEW, LinkArgs(0, 0, 0, 0, 0, 0)); // the throw ends the row
  ReceiveBackMsgs();
  SetBackMsgHandler(BACK_LOADED,
                    [&](const MessageRecord& r) { seen.push_back("alone " + std::to_string(r.I32(0))); });
  Back(BACK_LOADED, LinkArgs(4, 1));
  ReceiveBackMsgs();
  SetBackMsgHandler(BACK_LOADED, nullptr);
  Back(BACK_LOADED, LinkArgs(5, 1));
  ReceiveBackMsgs();
  EXPECT_EQ(seen, (std::vector<std::string>{"second 1", "first 2", "rest 3", "status", "alone 4"}));
  std::vector<twstubs::MessageCall> m = twstubs::Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "dial broken \n");
}

// A record kMaxRecord + 70 bytes long is dropped with a line naming its type. The next record is
// read whole and handled, so loaded is 1.
TEST_F(LinkEndTest, AnOverlongRecordIsDroppedWithALineNamingItsType) {
  int loaded = 0;
  SetBackMsgHandler(BACK_LOADED, [&](const MessageRecord&) { ++loaded; });
  std::vector<uint8_t> big(kMaxRecord + 70, 0);
  big[0] = BACK_LOADED;
  ASSERT_TRUE(vuvudod_.Send(big.data(), big.size()));
  Back(BACK_LOADED, LinkArgs(2, 1));
  ReceiveBackMsgs();
  EXPECT_EQ(loaded, 1);
  std::vector<twstubs::MessageCall> m = twstubs::Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_NE(m[0].text.find("BACK_LOADED"), std::string::npos) << m[0].text;
}

// recv gives 0 bytes for an empty record as for the end of the link: only
// vuvuDOD's hang-up ends it.
TEST_F(LinkEndTest, AnEmptyRecordIsDroppedWithALineAndTheLinkStays) {
  // Two empty records give two identical lines and leave ChildGone false. Sends and receives still
  // work afterwards, and only closing vuvudod_ makes ChildGone true.
  int loaded = 0;
  SetBackMsgHandler(BACK_LOADED, [&](const MessageRecord&) { ++loaded; });
  Back(BACK_STARTED, {});
  ASSERT_TRUE(vuvudod_.Send("", 0));
  Back(BACK_LOADED, LinkArgs(2, 1));
  ASSERT_TRUE(vuvudod_.Send("", 0));
  CommTick();
  EXPECT_EQ(loaded, 1);
  EXPECT_FALSE(ChildGone());
  std::vector<twstubs::MessageCall> m = twstubs::Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, "riri3Z: Dropped a record from vuvuDOD: record of 0 bytes is shorter than its type\n");
  EXPECT_EQ(m[1].text, m[0].text);
  // Records still go both ways.
  SndMsg(MSG_SYNC);
  std::vector<MessageRecord> sent = Received();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Type(), MSG_SYNC);
  Back(BACK_LOADED, LinkArgs(3, 1));
  CommTick();
  EXPECT_EQ(loaded, 2);
  vuvudod_.Close();
  CommTick();
  EXPECT_TRUE(ChildGone());
}

// A closed peer is reported by the first tick after it; the second tick adds no line. Once the
// link is gone, SndMsg queues nothing.
TEST_F(LinkEndTest, AGoneVuvuDODIsNoticedOnceAndNothingMoreIsQueued) {
  Back(BACK_STARTED, {});
  CommTick();
  vuvudod_.Close();
  CommTick();
  CommTick();
  EXPECT_TRUE(ChildGone());
  SndMsg(MSG_SYNC);
  EXPECT_EQ(SendQueueLength(), 0u);
  std::vector<twstubs::MessageCall> m = twstubs::Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_NE(m[0].text.find("vuvuDOD has ended"), std::string::npos);
}

// debugFlags 8 is 1 << 3, bit three. With it set InitChildCon makes no link and starts no program:
// PipeNumber stays -1, sends are not queued and the handshake never completes.
TEST(LinkEndOffTest, DebugBitThreeSwitchesTheLinkOff) {
  ResetChildCon();
  ChildConConfig config;
  config.debugFlags = 8;
  config.program = "/nonexistent";
  InitChildCon(config); // neither a link nor a child
  EXPECT_EQ(PipeNumber(), -1);
  SndMsg(MSG_SYNC);
  SndMsg(MSG_QUIT);
  EXPECT_EQ(SendQueueLength(), 0u);
  CommTick();
  EXPECT_FALSE(LinkStarted());
  ResetChildCon();
}

// Gives the whole file, or an empty string when it cannot be opened.
std::string ReadAll(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

// Points REZA_RUNTIME_DIR at a temporary folder so the run directories a test makes land there.
class LinkEndDeathTest : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = folder_.Path();
    ASSERT_FALSE(base_.empty());
    setenv("REZA_RUNTIME_DIR", base_.c_str(), 1);
  }
  void TearDown() override { unsetenv("REZA_RUNTIME_DIR"); }
  TempDir folder_{"reza-linkfail-"};
  std::string base_;
};

// Where no link can be had the program ends with code 1 and says why on the
// standard error stream as well as in its log: a base that is no folder, and
// a base where other runs hold every number the program would try.
TEST_F(LinkEndDeathTest, ALinkThatCannotBeMadeEndsWithCodeOneAndSaysWhy) {
  // First case: the runtime base is a plain file, so creating the pipe under it fails with "Not a
  // directory". EXPECT_EXIT runs the block in a child process, so the log is opened there with
  // every line flushed, and the parent reads it afterwards.
  std::string log = base_ + "/riri3Z.log";
  ChildConConfig config;
  config.installDir = base_;
  config.program = "/bin/true";
  std::string file = base_ + "/a-file";
  // Makes an empty regular file to stand where the folder should be.
  std::fclose(std::fopen(file.c_str(), "w"));
  setenv("REZA_RUNTIME_DIR", file.c_str(), 1);
  EXPECT_EXIT(
      {
        Dnew(log.c_str());
        DalwaysFlush(1);
        InitChildCon(config);
      },
      ::testing::ExitedWithCode(1), "riri3Z: Error Creating Pipe '" + file + "/reza-.*': Not a directory");
  EXPECT_NE(ReadAll(log).find("riri3Z: Error Creating Pipe '"), std::string::npos) << ReadAll(log);

  // Second case: RunDir_c objects hold every number from now - 1 to now + 1029, 1031 in all, and
  // stay alive through the death test so the child finds them all taken.
  setenv("REZA_RUNTIME_DIR", base_.c_str(), 1);
  long now = static_cast<long>(time(nullptr));
  std::vector<std::unique_ptr<platform::RunDir_c>> taken;
  for (long t = now - 1; t < now + 1030; ++t) {
    taken.emplace_back(new platform::RunDir_c);
    ASSERT_EQ(taken.back()->Create(static_cast<int32_t>(t)), 0);
  }
  EXPECT_EXIT(InitChildCon(config), ::testing::ExitedWithCode(1),
              "riri3Z: Error Creating Pipe '.*': the link numbers [0-9]+ to [0-9]+ are all in use");
}

// The program path does not exist. Stderr is not matched; the log must hold the start failure.
TEST_F(LinkEndDeathTest, AProgramThatCannotStartEndsWithCodeOneAndLeavesNothing) {
  std::string log = base_ + "/riri3Z.log";
  ChildConConfig config;
  config.installDir = base_;
  config.program = base_ + "/no-such-vuvuDOD";
  EXPECT_EXIT(
      {
        Dnew(log.c_str());
        DalwaysFlush(1);
        InitChildCon(config);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(ReadAll(log).find("Unable to Start Session '" + config.program + "' reason = 2"),
            std::string::npos)
      << ReadAll(log);
  // Only the log is left: the run directory went with the exit.
  EXPECT_EQ(std::system(("test \"$(ls " + base_ + ")\" = riri3Z.log").c_str()), 0);
}

// ---- Two processes: riri3Z's end here, the stand-in for vuvuDOD as a child.

class LinkTwoProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = folder_.Path();
    ASSERT_FALSE(base_.empty());
    setenv("REZA_RUNTIME_DIR", base_.c_str(), 1);
    ResetChildCon();
    twstubs::ClearMessages();
  }
  // A child that is still running is killed and reaped, so it neither outlives the test nor stays
  // a zombie, before the link state is reset.
  void TearDown() override {
    if (ChildPid() > 0 && ChildExitStatus() < 0) {
      kill(static_cast<pid_t>(ChildPid()), SIGKILL);
      int status = 0;
      waitpid(static_cast<pid_t>(ChildPid()), &status, 0);
    }
    ResetChildCon();
    unsetenv("REZA_RUNTIME_DIR");
  }
  // Starts the program at LINKCHILD_PATH with its run directory under base_. ASSERT_GT ends only
  // this helper if no process was made.
  void Start() {
    ChildConConfig config;
    config.installDir = base_;
    config.program = LINKCHILD_PATH;
    InitChildCon(config);
    ASSERT_GT(ChildPid(), 0);
  }
  // Ticks until cond holds, at most ms milliseconds.
  template <class F> bool TickUntil(F cond, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      CommTick();
      if (cond()) return true;
      platform::SleepMs(2);
    }
    return false;
  }
  TempDir folder_{"reza-twoproc-"};
  std::string base_;
};

// Records queued before Start are sent after the handshake. The replies come back as one view,
// three echoes in the order sent, and a done for MSG_SYNC. After MSG_QUIT the child exits with
// status 2, and CloseChildCon removes the run directory.
TEST_F(LinkTwoProcessTest, HandshakeOrderAnswersAndQuit) {
  std::vector<std::string> got;
  SetBackMsgHandler(BACK_VIEW, [&](const MessageRecord& r) {
    got.push_back("view " + std::to_string(r.F32(0) + r.F32(8) + r.F32(20)));
  });
  SetBackMsgHandler(BACK_SLICE_STATUS,
                    [&](const MessageRecord& r) { got.push_back("echo " + std::to_string(r.I32(0))); });
  SetBackMsgHandler(BACK_DONE, [&](const MessageRecord&) { got.push_back("done"); });
  SndMsg(MSG_OPEN_WINDOW, 1, 180, 162, 680, 556);
  for (int i = 0; i < 3; ++i) SndMsg(MSG_SELECT_CLASS, i);
  SndMsg(MSG_SYNC);
  Start();
  std::string runDir = platform::RunDir_c::PathFor(PipeNumber());
  struct stat st;
  ASSERT_EQ(stat(runDir.c_str(), &st), 0);
  ASSERT_TRUE(TickUntil([&] { return got.size() == 5; }));
  EXPECT_EQ(got, (std::vector<std::string>{"view 0.000000", "echo 0", "echo 1", "echo 2", "done"}));
  SndMsg(MSG_QUIT);
  ASSERT_TRUE(TickUntil([] { return ChildExitStatus() >= 0; }));
  EXPECT_EQ(ChildExitStatus(), 2);
  CloseChildCon();
  EXPECT_NE(stat(runDir.c_str(), &st), 0); // the run directory is gone
}

// Other runs of the same seconds hold their numbers: the link takes the next
// free one and vuvuDOD, handed that number, finds it.
TEST_F(LinkTwoProcessTest, ANumberThatAnotherRunHoldsIsSkipped) {
  // Thirty-one numbers, now - 1 to now + 29, are held, so the link's number must be at least now +
  // 30. The child, given that number, must still reach BACK_DONE.
  long now = static_cast<long>(time(nullptr));
  std::vector<std::unique_ptr<platform::RunDir_c>> taken;
  for (long t = now - 1; t < now + 30; ++t) {
    taken.emplace_back(new platform::RunDir_c);
    ASSERT_EQ(taken.back()->Create(static_cast<int32_t>(t)), 0);
  }
  bool done = false;
  SetBackMsgHandler(BACK_DONE, [&](const MessageRecord&) { done = true; });
  SndMsg(MSG_SYNC);
  Start();
  EXPECT_GE(PipeNumber(), now + 30);
  ASSERT_TRUE(TickUntil([&] { return done; }));
  EXPECT_TRUE(LinkStarted());
}

TEST_F(LinkTwoProcessTest, BurstsCrossBothWaysWithoutLossOrReordering) {
  int echoes = 0, palettes = 0;
  bool inOrder = true;
  // Echoes must come back counting 0, 1, 2, …; any gap or swap clears inOrder.
  SetBackMsgHandler(BACK_SLICE_STATUS, [&](const MessageRecord& r) { inOrder &= r.I32(0) == echoes++; });
  std::vector<PaletteRecord> pal(kPaletteEntries);
  SetBackMsgHandler(BACK_PALETTE, [&](const MessageRecord& r) {
    // The palette table starts at offset 4 and takes 1910 bytes, as in the table earlier in this
    // file, so I32(1914) is the index sent after it. It must equal the i % 191 sent with this
    // palette.
    inOrder &= r.I32(1914) == palettes % 191 && r.I32(0) == 1;
    std::vector<PaletteRecord> back(kPaletteEntries);
    DecodePaletteTable(r, 4, back.data());
    inOrder &= back[190].blue == static_cast<int16_t>(palettes % 256);
    ++palettes;
  });
  Start();
  ASSERT_TRUE(TickUntil([] { return LinkStarted(); }));
  for (int i = 0; i < 10000; ++i) {
    SndMsg(MSG_SELECT_CLASS, i);
    // Without ticks while sending, records from both sides could pile up unread during the burst.
    if (i % 50 == 0) CommTick(); // read while sending: both directions at once
  }
  for (int i = 0; i < 1000; ++i) {
    pal[190].blue = static_cast<int16_t>(i % 256);
    std::string table = EncodePaletteTable(pal.data());
    SndMsg(MSG_PALETTE, LinkBytes{table.data(), table.size()}, i % 191, i % 191, -1);
    if (i % 10 == 0) CommTick();
  }
  ASSERT_TRUE(TickUntil([&] { return echoes == 10000 && palettes == 1000; }, 60000))
      << echoes << " " << palettes;
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(SendQueueLength(), 0u);
}

// A second client may or may not manage to connect. If it does, the link must close it within one
// second, and the real child must still answer MSG_SYNC.
TEST_F(LinkTwoProcessTest, AForeignClientIsRefused) {
  Start();
  SeqPacketLink_c foreign;
  int err = 0;
  bool connected = SeqPacketLink_c::Connect(platform::RunDir_c::SocketPathFor(PipeNumber()), foreign, err) ==
                   SeqPacketLink_c::Connect_e::Ok;
  ASSERT_TRUE(TickUntil([] { return LinkStarted(); }));
  if (connected) {
    // Whether it came before or after vuvuDOD, it is never served.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!foreign.PeerClosed() && std::chrono::steady_clock::now() < end) {
      CommTick();
      platform::SleepMs(5);
    }
    EXPECT_TRUE(foreign.PeerClosed());
  }
  bool done = false;
  SetBackMsgHandler(BACK_DONE, [&](const MessageRecord&) { done = true; });
  SndMsg(MSG_SYNC);
  EXPECT_TRUE(TickUntil([&] { return done; }));
}

// The child is killed midway through 2000 sends. Its exit status shows as 128 + SIGKILL, the end
// is reported in exactly one line, and a later SndMsg leaves the queue length unchanged.
TEST_F(LinkTwoProcessTest, AChildKilledMidBurstIsNoticed) {
  Start();
  ASSERT_TRUE(TickUntil([] { return LinkStarted(); }));
  for (int i = 0; i < 2000; ++i) {
    SndMsg(MSG_SELECT_CLASS, i);
    if (i == 1000) kill(static_cast<pid_t>(ChildPid()), SIGKILL);
  }
  ASSERT_TRUE(TickUntil([] { return ChildExitStatus() >= 0; }));
  EXPECT_EQ(ChildExitStatus(), 128 + SIGKILL);
  EXPECT_TRUE(ChildGone());
  size_t queued = SendQueueLength();
  SndMsg(MSG_SYNC);
  EXPECT_EQ(SendQueueLength(), queued);
  int lines = 0;
  for (const twstubs::MessageCall& m : twstubs::Messages())
    lines += m.text.find("vuvuDOD has ended") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

// The child is told of its partner's death by the kernel and ends at once;
// the bound is only the margin a loaded machine under the sanitizers needs.
TEST_F(LinkTwoProcessTest, ThePartnerKilledEndsTheChildAtOnce) {
  // Becoming a subreaper makes this process the parent of the grandchild once the middle process
  // dies, so ReapChild can collect it.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The middle process plays riri3Z. Its pipe carries the child's pid back, and it exits with 3 if
  // the link never starts.
  pid_t middle = fork();
  ASSERT_GE(middle, 0);
  if (middle == 0) {
    // This process plays riri3Z until it is killed.
    Start();
    if (!TickUntil([] { return LinkStarted(); })) _exit(3);
    std::string pid = std::to_string(ChildPid()) + "\n";
    ssize_t n = write(fds[1], pid.data(), pid.size());
    (void)n;
    for (;;) pause();
  }
  close(fds[1]);
  char buf[32] = {0};
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  ASSERT_GT(n, 0);
  long child = std::atol(buf);
  kill(middle, SIGKILL);
  int st = 0;
  waitpid(middle, &st, 0);
  auto start = std::chrono::steady_clock::now();
  int status = 0;
  // Polls every 5 ms. The test fails if the orphaned child has not ended within 5 seconds of its
  // partner's kill.
  while (!platform::ReapChild(child, status)) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    platform::SleepMs(5);
  }
  EXPECT_EQ(status, 2); // SIGTERM leaves through the normal exit path
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

} // namespace

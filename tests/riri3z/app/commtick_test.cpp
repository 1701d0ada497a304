// The communications tick: the splash closes once at the tenth tick, a tick
// inside a handler's modal loop only drains, and the scriptable stand-in for
// vuvuDOD, run as a real child, logs what riri3Z sends and answers it.
#include "platform/childprocess.h"
#include "platform/seqpacketlink.h"
#include "riri3z/app/appcore.h"
#include "riri3z/app/appseams.h"
#include "riri3z/app/commtick.h"
#include "riri3z/app/linkend.h"
#include "tests/tempdir.h"
#include "tests/twclib/stubs/twstubs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace {

using platform::SeqPacketLink_c;

class CommTickTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetChildCon();
    ResetConfigState();
    auto pair = SeqPacketLink_c::Pair();
    AttachChildCon(std::move(pair.first), 0);
    vuvudod_ = std::move(pair.second);
    twstubs::ClearMessages();
  }
  void TearDown() override {
    ResetChildCon();
    ResetConfigState();
  }
  void Back(int32_t type, std::vector<LinkArg> args = {}) {
    MessageRecord r;
    ASSERT_EQ(BuildRecord(LinkDir::ToRiri3Z, type, args, r), BuildResult::Ok);
    ASSERT_TRUE(vuvudod_.Send(r.Data(), 4 + PayloadSize(LinkDir::ToRiri3Z, type)));
  }
  SeqPacketLink_c vuvudod_;
};

TEST_F(CommTickTest, SplashClosesOnceAtTheTenthTick) {
  int closed = 0;
  int closedAt = -1;
  CommTicker_c ticker([&] {
    ++closed;
    closedAt = -2;
  });
  for (int i = 1; i <= 30; ++i) {
    ticker.Tick();
    if (closedAt == -2) closedAt = i;
  }
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(closedAt, 10);
  EXPECT_EQ(ticker.Count(), 20);
}

TEST_F(CommTickTest, ATickInsideAHandlerOnlyDrains) {
  CommTicker_c ticker;
  std::vector<std::string> order;
  int depth = 0;
  SetBackMsgHandler(BACK_STATUS, [&](const MessageRecord& r) {
    ++depth;
    order.push_back("in " + r.Text(0, 256) + " depth " + std::to_string(depth));
    // A modal box runs the timer's tick while it is shown.
    SndMsg(MSG_SYNC);
    ticker.Tick();
    order.push_back("out " + r.Text(0, 256));
    --depth;
  });
  Back(BACK_STARTED);
  Back(BACK_STATUS, {"a"});
  Back(BACK_STATUS, {"b"});
  Back(BACK_STATUS, {"c"});
  ticker.Tick();
  EXPECT_EQ(order, (std::vector<std::string>{"in a depth 1", "out a", "in b depth 1", "out b", "in c depth 1",
                                             "out c"}));
  EXPECT_EQ(ticker.NestedTicks(), 3);
  // The nested ticks drained the queue: every MSG_SYNC went out.
  int syncs = 0;
  for (;;) {
    MessageRecord r;
    if (vuvudod_.Recv(r.Data(), kMaxRecord).length <= 0) break;
    syncs += r.Type() == MSG_SYNC;
  }
  EXPECT_EQ(syncs, 3);
}

// A box opened by the first tick's handler stays up for three seconds: the
// ticks of its loop only drain, but they count, so the splash goes at the
// tenth tick all the same.
TEST_F(CommTickTest, SplashClosesOnTimeWhileABoxIsOpen) {
  int closedAt = 0;
  int ticks = 0;
  CommTicker_c ticker([&] { closedAt = ticks; });
  SetBackMsgHandler(BACK_STATUS, [&](const MessageRecord&) {
    for (int i = 0; i < 15; ++i) {
      ++ticks;
      ticker.Tick();
    }
  });
  Back(BACK_STARTED);
  Back(BACK_STATUS, {"box"});
  ++ticks;
  ticker.Tick();
  EXPECT_EQ(ticker.NestedTicks(), 15);
  EXPECT_EQ(closedAt, 10);
  EXPECT_EQ(ticker.Count(), 16);
  for (int i = 0; i < 10; ++i) ticker.Tick();
  EXPECT_EQ(ticker.Count(), 20);
}

// While a menu is pulled down the ticks only drain: what vuvuDOD sent waits
// and is routed, in order, by the first tick after the menu has closed.
TEST_F(CommTickTest, ATickHoldsBackRecordsWhileAMenuIsUp) {
  bool menuUp = true;
  CommTicker_c ticker(nullptr, [&] { return menuUp; });
  std::vector<std::string> seen;
  SetBackMsgHandler(BACK_STATUS, [&](const MessageRecord& r) { seen.push_back(r.Text(0, 256)); });
  Back(BACK_STARTED);
  Back(BACK_STATUS, {"a"});
  Back(BACK_STATUS, {"b"});
  SndMsg(MSG_SYNC); // queued: BACK_STARTED has not been read yet
  for (int i = 0; i < 3; ++i) ticker.Tick();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(ticker.HeldTicks(), 3);
  EXPECT_EQ(ticker.Count(), 3);
  menuUp = false;
  ticker.Tick();
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  MessageRecord r;
  ASSERT_GT(vuvudod_.Recv(r.Data(), kMaxRecord).length, 0);
  EXPECT_EQ(r.Type(), MSG_SYNC);
}

// The reports of vuvuDOD's end: lines in the message window, and boxes.
std::pair<int, int> EndReports() {
  std::pair<int, int> n{0, 0};
  for (const auto& m : twstubs::Messages())
    if (m.text.find("vuvuDOD has ended") != std::string::npos) ++(m.popup ? n.second : n.first);
  return n;
}

TEST_F(CommTickTest, TheBusyStateEndsWhenVuvuDODHasGone) {
  CommTicker_c ticker;
  InstallSeams(MakeStandInSeams());
  Back(BACK_STARTED);
  ticker.Tick();
  Seams().SetAnimationDirection(1);
  BeginBusy();
  BeginBusy();
  DisableControls();
  vuvudod_.Close();
  ticker.Tick();
  ticker.Tick();
  EXPECT_TRUE(ChildGone());
  EXPECT_EQ(BusyDepth(), 0);
  EXPECT_TRUE(Seams().ControlsEnabled());
  EXPECT_EQ(Seams().AnimationState(), 2);
  EXPECT_EQ(EndReports(), (std::pair<int, int>{1, 1}));
  // What needs vuvuDOD is refused, each with a box, and leaves nothing busy.
  twstubs::ClearMessages();
  Seams().LoadDataFile("/data/set.nc");
  LoadConfiguration("/data/site.config");
  BeginBusy();
  DisableControls();
  EXPECT_EQ(BusyDepth(), 0);
  EXPECT_TRUE(Seams().ControlsEnabled());
  std::vector<twstubs::MessageCall> m = twstubs::Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_TRUE(m[0].popup);
  EXPECT_EQ(m[0].level, 3);
  EXPECT_EQ(m[0].text, "Load Data File needs vuvuDOD, which has ended.\nStart riri3Z again to go on.");
  EXPECT_EQ(m[1].text,
            "Loading a configuration needs vuvuDOD, which has ended.\nStart riri3Z again to go on.");
  EXPECT_EQ(StandInStateOf(Seams())->nextFileId, 0); // no file was taken
}

// The stand-in for vuvuDOD as a real child process.
class PeerTest : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = folder_.Path();
    ASSERT_FALSE(base_.empty());
    setenv("REZA_RUNTIME_DIR", base_.c_str(), 1);
    ResetChildCon();
    ResetConfigState();
    twstubs::ClearMessages();
  }
  void TearDown() override {
    if (ChildPid() > 0 && ChildExitStatus() < 0) {
      kill(static_cast<pid_t>(ChildPid()), SIGKILL);
      int status = 0;
      waitpid(static_cast<pid_t>(ChildPid()), &status, 0);
    }
    ResetChildCon();
    ResetConfigState();
    unsetenv("REZA_RUNTIME_DIR");
    unsetenv("REZA_PEER_SCRIPT");
  }
  void Start(const std::string& script) {
    if (!script.empty()) {
      std::ofstream(base_ + "/script") << script;
      setenv("REZA_PEER_SCRIPT", (base_ + "/script").c_str(), 1);
    }
    ChildConConfig config;
    config.installDir = base_;
    config.program = FAKEVUVUDOD_PATH;
    InitChildCon(config);
    ASSERT_GT(ChildPid(), 0);
  }
  template <class F> bool TickUntil(CommTicker_c& ticker, F cond, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      ticker.Tick();
      if (cond()) return true;
      platform::SleepMs(5);
    }
    return false;
  }
  std::vector<std::string> Log() {
    std::ifstream in(base_ + "/peer.log");
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
  }
  TempDir folder_{"riri3z-peer-"};
  std::string base_;
};

TEST_F(PeerTest, LogsRecordsInOrderAndPlaysItsScript) {
  CommTicker_c ticker;
  InstallSeams(MakeStandInSeams());
  OpenGraphicsWindow();
  Seams().LoadDataFile("/data/set.nc");
  SndMsg(MSG_SYNC);
  Start("start BACK_STATUS t:hello\n"
        "on MSG_LOAD BACK_LOADED r:261 i:1\n"
        "on MSG_SYNC BACK_DONE\n"
        "on MSG_QUIT exit 2\n");
  std::vector<std::string> seen;
  SetBackMsgHandler(BACK_STATUS, [&](const MessageRecord& r) { seen.push_back(r.Text(0, 256)); });
  ASSERT_TRUE(TickUntil(ticker, [] { return LinkStarted() && BusyDepth() == 0; }));
  ASSERT_TRUE(TickUntil(ticker, [&] { return Log().size() >= 3; }));
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rfind("MSG_OPEN_WINDOW ", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("180"), std::string::npos);
  EXPECT_EQ(log[1].rfind("MSG_LOAD ", 0), 0u) << log[1];
  EXPECT_NE(log[1].find("/data/set.nc"), std::string::npos);
  EXPECT_EQ(log[2].rfind("MSG_SYNC", 0), 0u);
  EXPECT_EQ(seen, std::vector<std::string>{"hello"});
  SndMsg(MSG_QUIT);
  ASSERT_TRUE(TickUntil(ticker, [] { return ChildExitStatus() >= 0; }));
  EXPECT_EQ(ChildExitStatus(), 2);
}

TEST_F(PeerTest, WithoutTheHandshakeNothingIsSent) {
  CommTicker_c ticker;
  Start("no-started\n");
  SndMsg(MSG_SYNC);
  for (int i = 0; i < 20; ++i) {
    ticker.Tick();
    platform::SleepMs(5);
  }
  EXPECT_FALSE(LinkStarted());
  EXPECT_EQ(SendQueueLength(), 1u);
  EXPECT_TRUE(Log().empty());
}

TEST_F(PeerTest, AKilledPeerIsReportedOnceAndEndsTheBusyState) {
  CommTicker_c ticker;
  InstallSeams(MakeStandInSeams());
  Start("");
  ASSERT_TRUE(TickUntil(ticker, [] { return LinkStarted(); }));
  BeginBusy();
  kill(static_cast<pid_t>(ChildPid()), SIGKILL);
  ASSERT_TRUE(TickUntil(ticker, [] { return ChildExitStatus() >= 0; }));
  for (int i = 0; i < 5; ++i) ticker.Tick();
  SndMsg(MSG_SYNC); // nothing queues once vuvuDOD has gone
  EXPECT_EQ(SendQueueLength(), 0u);
  EXPECT_EQ(BusyDepth(), 0);
  EXPECT_EQ(EndReports(), (std::pair<int, int>{1, 1}));
}

} // namespace

#include "vuvudod/core/mainloop.h"

#include "link/msgcatalog.h"
#include "platform/childprocess.h"
#include "platform/gfxwindow.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/commwait.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/dispatch.h"
#include "vuvudod/core/frame.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/scene.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/timeval.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/stext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

using coretest::Msg;

namespace {

int64_t fakeMicros = 0;
int64_t FakeClock() { return fakeMicros; }
std::vector<unsigned> sleeps;
void FakeSleep(unsigned ms) {
  sleeps.push_back(ms);
  fakeMicros += static_cast<int64_t>(ms) * 1000;
}
// The pacing's wait on the link, with no record coming.
bool FakeRecordWait(int64_t ms) {
  FakeSleep(static_cast<unsigned>(ms));
  return false;
}
// The same for waits too long for FakeSleep's count.
std::vector<int64_t> longWaits;
bool RecordLongWait(int64_t ms) {
  longWaits.push_back(ms);
  fakeMicros += ms * 1000;
  return false;
}
// A hundred years of a clock, in nanoseconds.
constexpr int64_t kCenturyNs = int64_t(100) * 366 * 86400 * 1000000000;

class MainLoopTest : public ::testing::Test {
protected:
  void SetUp() override {
    recqgl::Install();
    coretest::ResetCoreState();
    scene.Install();
    MainLoopResetForTest();
    twstubs::ClearMessages();
    riri3z.reset(new coretest::Riri3zEnd);
    InstallLinkHooks();
    SigHold_c::EnableHolds();
    SigHold_c::ResetHolds();
    mainHold.reset(new SigHold_c);
    MainHold = mainHold.get();
  }
  void TearDown() override {
    SigHold_c::DisableHolds();
    MainHold = nullptr;
    mainHold.reset();
    riri3z.reset();
    SceneTable() = SceneTable_c();
    TimeVal_c::SetClock(nullptr);
    SetRecordWaitForTest(nullptr);
  }
  coretest::RecordingScene scene;
  std::unique_ptr<coretest::Riri3zEnd> riri3z;
  std::unique_ptr<SigHold_c> mainHold;
};

TEST_F(MainLoopTest, ARunOfExposesFoldsIntoOne) {
  recqgl::PushEvent(9);
  recqgl::PushEvent(9, 1);
  recqgl::PushEvent(9, 2);
  recqgl::PushEvent(0, 3, 4);
  recqgl::PushEvent(9);
  OGLWindowEvent_c event;
  EXPECT_EQ(NextEvent(event, 0), 9);
  EXPECT_EQ(NextEvent(event, 0), 0);
  EXPECT_EQ(event.x, 3);
  EXPECT_EQ(event.y, 4);
  EXPECT_EQ(NextEvent(event, 0), 9);
  EXPECT_EQ(NextEvent(event, 0), -1);
}

TEST_F(MainLoopTest, AutoRotationWrapsTheAngles) {
  struct Case {
    float before;
    int state;
    float after;
  } cases[] = {{357, 2, 2}, {3, 0, 358}, {355, 2, 360}, {0, 0, 355}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ViewValues.rx = c.before;
    SetAutoRotate(c.state, 1, 1);
    AutoRotateStep();
    EXPECT_EQ(ViewValues.rx, c.after);
  }
  EXPECT_EQ(recqgl::Count("Rotate(5,x)"), 2);
  EXPECT_EQ(recqgl::Count("Rotate(-5,x)"), 2);
  std::vector<int32_t> types = riri3z->ReceiveTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), BACK_VIEW), 4);
  SetAutoRotate(1, 1, 1);
  EXPECT_FALSE(AutoRotating());
}

TEST_F(MainLoopTest, FramePacingKeepsTheIntervalAndIgnoresNegativeOnes) {
  TimeVal_c::SetClock(&FakeClock);
  SetRecordWaitForTest(&FakeRecordWait);
  fakeMicros = 100000; // a tenth of a second after the machine started
  sleeps.clear();
  Vuvu.frameInterval = 0.5f;
  FramePacing(); // the first point: no sleep, however young the clock
  int64_t last = fakeMicros;
  for (int step = 0; step < 3; ++step) {
    fakeMicros += 100000; // a quick render
    FramePacing();
    EXPECT_GE(fakeMicros - last, 500000);
    EXPECT_LE(fakeMicros - last, 501000);
    last = fakeMicros;
  }
  EXPECT_EQ(sleeps, (std::vector<unsigned>{400, 400, 400}));
  sleeps.clear();
  for (float interval : {-0.5f, -1e30f}) {
    Vuvu.frameInterval = interval;
    FramePacing();
  }
  EXPECT_TRUE(sleeps.empty());
  SetRecordWaitForTest(nullptr);
}

// However long the interval, the pacing waits for a span that the clocks
// can hold (an hour and more, and no further than the clock can reach), and
// not for none at all.
TEST_F(MainLoopTest, AHugeIntervalPacesWithinTheClocksReach) {
  TimeVal_c::SetClock(&FakeClock);
  SetRecordWaitForTest(&RecordLongWait);
  for (float interval : {1e10f, 1e12f, 1e30f, std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(interval);
    MainLoopResetForTest();
    fakeMicros = 100000;
    longWaits.clear();
    Vuvu.frameInterval = interval;
    FramePacing(); // the first point: no wait
    fakeMicros += 100000;
    FramePacing();
    ASSERT_EQ(longWaits.size(), 1u);
    EXPECT_GT(longWaits[0], int64_t(3600) * 1000);
    // In nanoseconds on top of any clock reading of the next century.
    EXPECT_LT(longWaits[0], (std::numeric_limits<int64_t>::max() - kCenturyNs) / 1000000);
  }
  SetRecordWaitForTest(nullptr);
}

// An hour between frames or an age: a record from riri3Z must not wait for
// it. The wait ends when the record comes, give or take a loaded machine's
// scheduling (bounded loosely, as every "at once" of the link).
class PacingWaitTest : public MainLoopTest, public ::testing::WithParamInterface<float> {};

TEST_P(PacingWaitTest, ARecordEndsThePacingWaitAtOnce) {
  Vuvu.frameInterval = GetParam();
  FramePacing(); // the first point: no wait
  std::atomic<std::chrono::steady_clock::rep> sentAt{0};
  std::thread sender([this, &sentAt] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sentAt = std::chrono::steady_clock::now().time_since_epoch().count();
    riri3z->Send(Msg(MSG_ANIMATE).Set("mode", 2));
  });
  const auto start = std::chrono::steady_clock::now();
  FramePacing();
  const auto end = std::chrono::steady_clock::now();
  sender.join();
  EXPECT_GE(end - start, std::chrono::milliseconds(150));
  const std::chrono::steady_clock::time_point sent{std::chrono::steady_clock::duration(sentAt.load())};
  EXPECT_LT(end - sent, std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(Intervals, PacingWaitTest,
                         ::testing::Values(3600.0f, 1e12f, 1e30f, std::numeric_limits<float>::infinity()));

TEST_F(MainLoopTest, AnimationStepsTheTimeline) {
  TimeVal_c::SetClock(&FakeClock);
  twSleepHook_t old = twSetSleepHook(&FakeSleep);
  const double times[] = {0, 10, 20};
  SchemeFrames scheme(3, times);
  scheme.AddUser();
  FrameFirst();
  Vuvu.displayMode = 1;
  Vuvu.frameInterval = 0;
  MainLoopPass();
  EXPECT_EQ(FrameCurrentTime().GetTime(), 10);
  MainLoopPass();
  MainLoopPass();
  EXPECT_EQ(FrameCurrentTime().GetTime(), 0); // wrapped
  Vuvu.displayMode = 0;
  MainLoopPass();
  EXPECT_EQ(FrameCurrentTime().GetTime(), 20);
  twSetSleepHook(old);
}

TEST_F(MainLoopTest, AWindowThreadWakesTheMainThread) {
  CommWait* wait = CurrentCommWait();
  ASSERT_NE(wait, nullptr);
  wait->PrivateSemaphore().Reset();
  ASSERT_FALSE(wait->PrivateSemaphore().Posted());
  std::thread window([] { WakeMainThread(); });
  window.join();
  EXPECT_TRUE(wait->PrivateSemaphore().Posted());
}

TEST_F(MainLoopTest, TextRoutinesRunUnderAnInterruptHold) {
  // Only the text operation's own hold is held: its release is where the
  // interrupt for a waiting record comes through.
  mainHold.reset();
  MainHold = nullptr;
  SigHold_c::ResetHolds();
  SigSetPipeProbe([] { return 1; });
  EXPECT_THROW(STFontSet(0), SigInterrupt_c);
  SigHold_c::EnableHolds();
  {
    SigHold_c outer; // nested under another hold nothing is thrown
    EXPECT_NO_THROW(STFontSet(0));
    EXPECT_EQ(SigHold_c::Count(), 1);
    outer.ReleaseQuietly();
  }
  EXPECT_EQ(SigHold_c::Count(), 0);
  InstallLinkHooks();
}

TEST_F(MainLoopTest, StoppedWithoutRotationWaitsForTheLink) {
  std::thread sender([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    riri3z->Send(Msg(MSG_SYNC));
  });
  auto start = std::chrono::steady_clock::now();
  MainLoopPass();
  auto waited = std::chrono::steady_clock::now() - start;
  sender.join();
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  // The record woke the wait and was handled in the same pass.
  std::vector<int32_t> types = riri3z->ReceiveTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), BACK_DONE), 1);
}

class Cached : public DataSpaceObject {
public:
  explicit Cached(int v) : value(v) {}
  int value;
};

TEST_F(MainLoopTest, ALongComputationIsInterruptedPromptly) {
  recqgl::SetWindowReady(true);
  recqgl::PushEvent(9);
  int32_t spaceId = 0;
  std::atomic<int64_t> sentAt{0};
  int64_t interruptedAt = 0;
  std::atomic<int> iterations{0};
  auto micros = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  scene.actOn = "PlotObjects";
  scene.action = [&] {
    SigHold_c work;
    for (;;) {
      {
        DataSpaceHandle<Cached> handle(spaceId, 1);
        if (!handle.IsValid()) {
          handle.Set(new Cached(iterations.load()));
          handle.Commit();
        }
      }
      ++iterations;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      interruptedAt = micros();
      work.Poll();
    }
  };
  std::thread sender([&] {
    // Once the computation runs, riri3Z writes.
    while (iterations.load() < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sentAt = micros();
    riri3z->Send(Msg(MSG_SYNC));
  });
  MainLoopPass();
  int64_t handledAt = micros();
  sender.join();
  EXPECT_GE(iterations.load(), 10);
  // From the record's arrival to its dispatch, computation cut short.
  EXPECT_LT(handledAt - sentAt.load(), 50000);
  EXPECT_GE(interruptedAt, sentAt.load() - 2000);
  std::vector<int32_t> types = riri3z->ReceiveTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), BACK_DONE), 1);
  // The cache is whole and unlocked: the next pass may use or purge it.
  EXPECT_TRUE(Vuvu.renderInProgress);
  DataSpaceCommitAll();
  EXPECT_EQ(DataSpacePurgeChoice(2), spaceId);
  Cached* cached = static_cast<Cached*>(DataSpaceLockHeldObject(1, spaceId));
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->value, 0);
  DataSpaceUnlock(spaceId);
  // The next pass asks for the interrupted render again.
  scene.action = nullptr;
  recqgl::Clear();
  MainLoopPass();
  EXPECT_EQ(scene.Count("PlotObjects"), 2);
  EXPECT_FALSE(Vuvu.renderInProgress);
}

TEST_F(MainLoopTest, LibraryAndStandardErrorsEndOnlyThePass) {
  recqgl::SetWindowReady(true);
  scene.actOn = "PlotObjects";
  scene.action = [] { throw twNoSuchEntry("twAssocArray", 173); };
  recqgl::PushEvent(9);
  MainLoopPass();
  scene.action = [] { throw std::runtime_error("out of order"); };
  recqgl::PushEvent(9);
  MainLoopPass();
  std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "vuvuDOD: Attempted to access a non existent entry in twAssocArray \n");
  EXPECT_EQ(calls[1].text, "vuvuDOD: out of order \n");
}

// A refused allocation, however it came (the manager's plain operators, the
// runtime's own std::bad_alloc), is reported as the allocation error.
TEST_F(MainLoopTest, ARefusedAllocationIsReportedAsTheAllocationError) {
  recqgl::SetWindowReady(true);
  scene.actOn = "PlotObjects";
  scene.action = [] { throw MemRefusal(300, "grid", 12); };
  recqgl::PushEvent(9);
  MainLoopPass();
  scene.action = [] { throw std::bad_array_new_length(); };
  recqgl::PushEvent(9);
  MainLoopPass();
  std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "vuvuDOD: Unable to allocate space, 300 bytes requested\n");
  EXPECT_EQ(calls[1].text, "vuvuDOD: Unable to allocate space, 0 bytes requested\n");
}

// With the memory limit used up, reporting a class-library error must not
// raise another one out of the handler (which would end the process).
TEST_F(MainLoopTest, ErrorsAreReportedWhenMemoryIsExhausted) {
  recqgl::SetWindowReady(true);
  scene.actOn = "PlotObjects";
  scene.action = [] { throw twNoSuchEntry("twAssocArray", 173); };
  recqgl::PushEvent(9);
  DataSpaceCommitAll();
  MemSetLimit(1);
  EXPECT_NO_THROW(MainLoopPass());
  MemResetLimits();
  // The error made its own text quietly (it may have none); the report goes out.
  std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text.compare(0, 9, "vuvuDOD: "), 0) << calls[0].text;
}

TEST_F(MainLoopTest, RenderSendsTheDataTimeWhenItChanges) {
  recqgl::SetWindowReady(true);
  const double times[] = {100, 200};
  SchemeFrames scheme(2, times);
  scheme.AddUser();
  FrameFirst();
  RenderScene();
  RenderScene();
  FrameStep(1);
  RenderScene();
  std::vector<coretest::Back> backs = riri3z->Receive();
  std::vector<double> sent;
  for (const coretest::Back& b : backs)
    if (b.type == BACK_TIME) sent.push_back(b.F64("time"));
  EXPECT_EQ(sent, (std::vector<double>{100, 200}));
}

// What the render pass drew, each with the number of buffer swaps before it.
std::vector<std::string> drawn;
void Drawn(const char* what) {
  drawn.push_back(std::string(what) + "@" + std::to_string(recqgl::Count("SwapBuffers")));
}
bool planeHasSomething = false;

// The overlays of the layers above: each in its pass, in the order installed,
// only while it has something and its view flag is set, none in the
// outlines-only view; the slicer's plane brings the grids' boxes along.
TEST_F(MainLoopTest, OverlaysDrawInTheirPassesWhileTheyHaveSomething) {
  recqgl::SetWindowReady(true);
  SceneTable().drawGridOutlines = [] { Drawn("outlines"); };
  SceneTable().plotObjects = [] { Drawn("objects"); };
  InstallOverlay({"bars", kOverlayAfterObjects, 3, false, [] { return true; }, [] { Drawn("bars"); }});
  InstallOverlay({"notes", kOverlayOverScene, -1, false, [] { return true; }, [] { Drawn("old notes"); }});
  InstallOverlay(
      {"plane", kOverlayAfterSwap, -1, true, [] { return planeHasSomething; }, [] { Drawn("plane"); }});
  InstallOverlay({"empty", kOverlayOverScene, -1, true, [] { return false; }, [] { Drawn("empty"); }});
  // Installed again under its name: in its place, once.
  InstallOverlay({"notes", kOverlayOverScene, -1, false, [] { return true; }, [] { Drawn("notes"); }});
  ASSERT_EQ(SceneTable().overlays.size(), 4u);
  struct Case {
    int flag3, flag4, flag6;
    bool plane;
    std::vector<std::string> drawn;
  } cases[] = {
      {1, 0, 0, false, {"objects@0", "bars@0", "notes@0"}},
      {0, 0, 0, true, {"outlines@0", "objects@0", "notes@0", "plane@1"}},
      {0, 1, 0, false, {"outlines@0", "objects@0", "notes@0"}},
      {1, 0, 1, true, {"outlines@0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flag3 << c.flag4 << c.flag6 << c.plane);
    Vuvu.viewFlags[3] = static_cast<int16_t>(c.flag3);
    Vuvu.viewFlags[4] = static_cast<int16_t>(c.flag4);
    Vuvu.viewFlags[6] = static_cast<int16_t>(c.flag6);
    planeHasSomething = c.plane;
    drawn.clear();
    recqgl::Clear();
    RenderScene();
    EXPECT_EQ(drawn, c.drawn);
  }
}

// A button-1 press in the window goes to the scene table's press.
TEST_F(MainLoopTest, APressInTheWindowGoesToThePress) {
  recqgl::PushEvent(0, 3, 4);
  Vuvu.displayMode = 2;
  MainLoopPass();
  EXPECT_EQ(scene.Count("Press(3,4)"), 1);
}

TEST_F(MainLoopTest, SignalWithoutRecordIsAStraySignal) {
  SigSetSignal(0);
  SigInterrupt();
  std::vector<twstubs::MessageCall> calls = twstubs::Messages();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "vuvuDOD: Stray signal\n");
}

// riri3Z writes while the loop handles a window event: the interrupt comes at
// the next release to 0. The event must not be lost to it.
coretest::Riri3zEnd* writer = nullptr;
int writeAtRelease = -1; // writes a record at that release to 0 (0 = the next)
int CountingProbe() {
  if (writeAtRelease == 0 && writer) writer->Send(Msg(MSG_SYNC));
  if (writeAtRelease >= 0) --writeAtRelease;
  return PipeHasData();
}

TEST_F(MainLoopTest, AnInterruptDuringAResizeStillGetsTheSceneDrawn) {
  recqgl::SetWindowReady(true);
  recqgl::PushEvent(10, 300, 200);
  writer = riri3z.get();
  writeAtRelease = -1;
  SigSetPipeProbe(&CountingProbe);
  // Animating, so that no pass waits for the link.
  Vuvu.displayMode = 1;
  Vuvu.frameInterval = 0;
  twSleepHook_t old = twSetSleepHook(&FakeSleep);
  // The main hold's release, then the resize hold's release.
  writeAtRelease = 1;
  MainLoopPass();
  EXPECT_EQ(recqgl::Count("Resize"), 1);
  std::vector<int32_t> types = riri3z->ReceiveTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), BACK_DONE), 1);
  // The next pass draws what the interrupt cut short.
  MainLoopPass();
  twSetSleepHook(old);
  EXPECT_EQ(scene.Count("PlotObjects"), 1);
  writer = nullptr;
}

TEST_F(MainLoopTest, AnInterruptWhileTakingTheSavedEventKeepsIt) {
  recqgl::PushEvent(9);
  recqgl::PushEvent(0, 3, 4);
  writer = riri3z.get();
  writeAtRelease = -1;
  SigSetPipeProbe(&CountingProbe);
  mainHold->Release(); // outside every hold, as a pass runs
  OGLWindowEvent_c event;
  EXPECT_EQ(NextEvent(event, 0), 9); // the button press is saved
  writeAtRelease = 0;                // riri3Z writes as it is taken
  EXPECT_THROW(NextEvent(event, 0), SigInterrupt_c);
  SigHold_c::EnableHolds();
  ReceiveMessages();
  EXPECT_EQ(NextEvent(event, 0), 0);
  EXPECT_EQ(event.x, 3);
  EXPECT_EQ(event.y, 4);
  writer = nullptr;
}

using MainLoopDeathTest = MainLoopTest;

TEST_F(MainLoopDeathTest, Riri3zGoneEndsWithCodeTwo) {
  riri3z->Link().Close();
  EXPECT_EXIT(MainLoopPass(), ::testing::ExitedWithCode(2), "");
}

TEST_F(MainLoopDeathTest, UnknownExceptionEndsWithCodeTwo) {
  recqgl::SetWindowReady(true);
  scene.actOn = "PlotObjects";
  scene.action = [] { throw 42; };
  recqgl::PushEvent(9);
  EXPECT_EXIT(MainLoopPass(), ::testing::ExitedWithCode(2), "vuvuDOD: Unknown exception");
}

// How many times the lost display was told so far.
void PrintLossTold() {
  int told = 0;
  for (const twstubs::MessageCall& call : twstubs::Messages())
    if (call.text == "vuvuDOD: The connection to the display has been lost; vuvuDOD ends\n") ++told;
  std::fprintf(stderr, "display lost told %d times\n", told);
}

// However vuvuDOD ends once the X server has gone, its log says why, once;
// the end may come before the main loop sees the loss (riri3Z's quit cuts a
// long drawing short).
TEST_F(MainLoopDeathTest, EveryEndAfterTheDisplayIsLostSaysSoOnce) {
  // A pass whose drawing meets the loss, then does what `then` does.
  auto lostWhileDrawing = [this](std::function<void()> then) {
    recqgl::SetWindowReady(true);
    recqgl::PushEvent(9);
    scene.actOn = "PlotObjects";
    scene.action = [then] {
      platform::GfxNoteDisplayLostForTest();
      then();
    };
    MainLoopPass();
  };
  auto terminateAfterTheLoss = [] {
    platform::GfxNoteDisplayLostForTest();
    platform::InstallTerminationHandler(-1);
    std::raise(SIGTERM);
    MainLoopPass();
  };
  struct Case {
    const char* ending;
    std::function<void()> run;
    // riri3Z's end is closed here, not in the child, which shares it.
    bool riri3zGone = false;
  };
  const Case cases[] = {
      {"the loop sees it",
       [] {
         platform::GfxNoteDisplayLostForTest();
         MainLoopPass();
       }},
      {"riri3Z's quit while drawing",
       [&] {
         lostWhileDrawing([this] {
           riri3z->Send(Msg(MSG_QUIT));
           // Drawing on until the record interrupts it (a pass that ends
           // without it fails to die).
           SigHold_c work;
           for (int i = 0; i < 10000; ++i) {
             std::this_thread::sleep_for(std::chrono::milliseconds(1));
             work.Poll();
           }
         });
       }},
      {"an unknown exception while drawing", [&] { lostWhileDrawing([] { throw 42; }); }},
      {"a termination request", terminateAfterTheLoss},
      {"the watchdog ends a slow take-down",
       [&] {
         SceneTable().endings.push_back({"slow", [] {
                                           PrintLossTold();
                                           _exit(2);
                                         }});
         terminateAfterTheLoss();
       }},
      {"riri3Z gone at the wait",
       [] {
         platform::GfxNoteDisplayLostForTest();
         std::atexit(&ShutdownAtExit);
         WaitForInput();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    if (c.riri3zGone) riri3z->Link().Close();
    EXPECT_EXIT(
        {
          std::atexit(&PrintLossTold);
          c.run();
        },
        ::testing::ExitedWithCode(2), "display lost told 1 times");
  }
}

} // namespace

#include "vuvudod/core/modelsync.h"

#include "vuvudod/core/commwait.h"

#include "tests/twclib/stubs/twstubs.h"
#include "twClib/debug.h"
#include "vuvudod/core/frame.h"
#include "vuvudod/core/sighold.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A data file whose model may still run; a refresh may bring new times.
class FakeFile : public ModelSyncFile_c {
public:
  int running = 0;
  int asked = 0;
  int refreshed = 0;
  std::vector<double> nextTimes;
  SchemeFrames* frames = nullptr;

  int IsSchemeRunning(void*) override {
    ++asked;
    return running;
  }
  void RefreshScheme(void*) override {
    ++refreshed;
    if (!nextTimes.empty() && frames)
      frames->SetTimes(static_cast<int32_t>(nextTimes.size()), nextTimes.data());
  }
};

struct Registered {
  FakeFile file;
  std::unique_ptr<SchemeFrames> frames;
  uint32_t id = 0;
  Registered(std::vector<double> times, int users) {
    frames.reset(new SchemeFrames(static_cast<int32_t>(times.size()), times.data()));
    for (int i = 0; i < users; ++i) frames->AddUser();
    file.frames = frames.get();
    MSregisterModelData(id, frames.get(), &file, this);
  }
  ~Registered() { MSunregisterModelData(id); }
};

double Now() { return FrameCurrentTime().GetTime(); }

TEST(ModelSyncTest, WithoutSyncTheAnimationRefreshesAndWraps) {
  MSSetModelRunning(0);
  Registered r({0, 10, 20}, 1);
  r.file.running = 1;
  FrameGoTo(DataTime_c(20));
  EXPECT_EQ(MSSync(2), 0);
  EXPECT_EQ(r.file.refreshed, 1);
  EXPECT_EQ(r.file.asked, 0);
  EXPECT_EQ(FrameStep(1), 1);
  EXPECT_EQ(Now(), 0);
}

TEST(ModelSyncTest, RunningModelHoldsTheLastFrameAndRefreshesEveryPass) {
  MSSetModelRunning(1);
  Registered r({0, 10, 20}, 1);
  r.file.running = 1;
  FrameGoTo(DataTime_c(20));
  for (int pass = 1; pass <= 3; ++pass) {
    EXPECT_EQ(MSSync(2), 1);
    EXPECT_EQ(r.file.refreshed, pass);
  }
  // New frames arrive: the animation may step on to them.
  r.file.nextTimes = {0, 10, 20, 30};
  EXPECT_EQ(MSSync(2), 1);
  EXPECT_EQ(FrameStep(1), 1);
  EXPECT_EQ(Now(), 30);
  // Backward at the first frame alike; forward there does nothing.
  FrameGoTo(DataTime_c(0));
  int before = r.file.refreshed;
  EXPECT_EQ(MSSync(2), 0);
  EXPECT_EQ(r.file.refreshed, before);
  EXPECT_EQ(MSSync(0), 1);
  EXPECT_EQ(MSSync(1), 0);
  EXPECT_EQ(r.file.refreshed, before + 2);
  MSSetModelRunning(0);
}

TEST(ModelSyncTest, InactiveSchemesAreNeverAsked) {
  MSSetModelRunning(1);
  Registered shown({0, 100}, 1);
  Registered noUsers({0, 100}, 0);
  Registered outside({200, 300}, 1);
  FrameGoTo(DataTime_c(100));
  MSSync(2);
  EXPECT_EQ(noUsers.file.asked + noUsers.file.refreshed, 0);
  EXPECT_EQ(outside.file.asked + outside.file.refreshed, 0);
  EXPECT_EQ(shown.file.refreshed, 1);
  MSSetModelRunning(0);
}

TEST(ModelSyncTest, UnregisteringUnknownOrLastIdsIsSafe) {
  int before = MSModelCount();
  {
    Registered only({5}, 1);
    EXPECT_EQ(MSModelCount(), before + 1);
    EXPECT_NE(MSFindModelData(only.id), nullptr);
    MSunregisterModelData(only.id + 1000);
    MSunregisterModelData(0);
    EXPECT_EQ(MSModelCount(), before + 1);
  }
  EXPECT_EQ(MSModelCount(), before);
  EXPECT_EQ(MSFindModelData(0), nullptr);
  Registered a({1}, 0), b({2}, 0), c({3}, 0);
  EXPECT_LT(a.id, b.id);
  MSunregisterModelData(b.id);
  b.id = 0;
  EXPECT_EQ(MSFindModelData(a.id)->user, &a);
  EXPECT_EQ(MSFindModelData(c.id)->user, &c);
}

int pipeData = 0;
int FakePipe() { return pipeData; }

// The owner of a registration unregisters in its destructor, which may run
// outside every hold: the interrupt must wait for the next ordinary release
// instead of leaving a destructor (which would end the process).
TEST(ModelSyncTest, UnregisteringNeverThrowsTheInterrupt) {
  uint32_t id = 0;
  {
    Registered owner({7, 8}, 1);
    id = owner.id;
    SigSetPipeProbe(&FakePipe);
    SigHold_c::EnableHolds();
    SigHold_c::ResetHolds();
    pipeData = 1;
    EXPECT_NO_THROW(MSunregisterModelData(owner.id));
    owner.id = 0;
  }
  EXPECT_EQ(MSFindModelData(id), nullptr);
  bool interrupted = false;
  try {
    SigHold_c ordinary;
    ordinary.Release();
  } catch (const SigInterrupt_c&) {
    interrupted = true;
  }
  EXPECT_TRUE(interrupted);
  pipeData = 0;
  SigHold_c::DisableHolds();
  SigSetPipeProbe(nullptr);
}

unsigned slept = 0;
void FakeSleep(unsigned ms) { slept += ms; }

int64_t waitedFor = 0;
bool RecordArrives(int64_t ms) {
  waitedFor = ms;
  return true;
}

// Half a second at most, on the link: a record ends it (a pass that stepped
// nothing must not keep riri3Z waiting); without the link it sleeps.
TEST(ModelSyncTest, ThePauseIsHalfASecondThatARecordEnds) {
  twSleepHook_t old = twSetSleepHook(&FakeSleep);
  slept = 0;
  SetRecordWaitForTest(&RecordArrives);
  MSSleep();
  SetRecordWaitForTest(nullptr);
  EXPECT_EQ(waitedFor, 500);
  EXPECT_EQ(slept, 0u);
  MSSleep();
  twSetSleepHook(old);
  EXPECT_EQ(slept, 500u);
}

} // namespace

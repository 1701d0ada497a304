#include "vuvudod/core/frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<SchemeFrames> Scheme(std::vector<double> times, int users = 1) {
  std::unique_ptr<SchemeFrames> s(new SchemeFrames(static_cast<int32_t>(times.size()), times.data()));
  for (int i = 0; i < users; ++i) s->AddUser();
  return s;
}

double Now() { return FrameCurrentTime().GetTime(); }

TEST(FrameTest, TwoSchemesMergeIntoOneTimeline) {
  std::unique_ptr<SchemeFrames> a = Scheme({0, 10, 20});
  std::unique_ptr<SchemeFrames> b = Scheme({5, 10});
  EXPECT_EQ(FrameManager::Instance().EntryCount(), 4);
  struct Case {
    double at;
    int32_t indexA, indexB;
    int positionA, positionB;
  } cases[] = {
      {0, 0, -1, 0, 4},
      {5, 0, 0, 3, 0},
      {10, 1, 1, 3, 1},
      {20, 2, -1, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    FrameGoTo(DataTime_c(c.at));
    EXPECT_EQ(Now(), c.at);
    EXPECT_EQ(a->FrameIndex(), c.indexA);
    EXPECT_EQ(b->FrameIndex(), c.indexB);
    EXPECT_EQ(a->Position(), c.positionA);
    EXPECT_EQ(b->Position(), c.positionB);
  }
  // Between two entries: the earlier one; before all: the first.
  FrameGoTo(DataTime_c(7));
  EXPECT_EQ(Now(), 5);
  FrameGoTo(DataTime_c(-3));
  EXPECT_EQ(Now(), 0);
}

TEST(FrameTest, FrameIdsSurviveNewTimes) {
  std::unique_ptr<SchemeFrames> s = Scheme({100, 110});
  Id_c id0 = s->FrameTime(0), id1 = s->FrameTime(1);
  const double more[] = {100, 110, 120};
  s->SetTimes(3, more);
  EXPECT_EQ(s->FrameTime(0), id0);
  EXPECT_EQ(s->FrameTime(1), id1);
  EXPECT_NE(s->FrameTime(2), id0);
  EXPECT_NE(s->FrameTime(2), id1);
  EXPECT_GT(s->FrameTime(2).GetId(), 0);
  EXPECT_EQ(s->FrameTime(-1), Id_c(-1));
  EXPECT_EQ(s->FrameCount(), 3);
}

TEST(FrameTest, WrapAroundSkipsTimesWithoutUsers) {
  std::unique_ptr<SchemeFrames> shown = Scheme({10, 30});
  std::unique_ptr<SchemeFrames> hidden = Scheme({0, 20, 40}, 0);
  FrameGoTo(DataTime_c(30));
  EXPECT_EQ(FrameStep(1), 1);
  EXPECT_EQ(Now(), 10); // 40 and 0 skipped
  EXPECT_EQ(FrameStep(1), 1);
  EXPECT_EQ(Now(), 30);
  EXPECT_EQ(FrameStepBack(1), 1);
  EXPECT_EQ(Now(), 10);
  EXPECT_EQ(FrameStepBack(1), 1);
  EXPECT_EQ(Now(), 30);
  // Without wrap the end stops the step.
  EXPECT_EQ(FrameStep(0), 0);
  shown->RemoveUser();
  EXPECT_EQ(FrameStep(1), 0);
}

TEST(FrameTest, CursorRecoversWhenItsEntryGoes) {
  std::unique_ptr<SchemeFrames> keep = Scheme({0, 20});
  std::unique_ptr<SchemeFrames> gone = Scheme({10});
  FrameGoTo(DataTime_c(10));
  EXPECT_EQ(Now(), 10);
  gone.reset();
  EXPECT_EQ(Now(), 0); // the latest remaining time before it
  EXPECT_EQ(keep->FrameIndex(), 0);
}

TEST(FrameTest, SingleTimeSchemeAlwaysFrameZero) {
  std::unique_ptr<SchemeFrames> timeline = Scheme({0, 50});
  SchemeFrames single(25.0);
  for (double at : {0.0, 50.0}) {
    FrameGoTo(DataTime_c(at));
    EXPECT_EQ(single.FrameIndex(), 0);
    EXPECT_EQ(single.FrameTime(single.FrameIndex()), Id_c(0));
  }
  EXPECT_EQ(FrameManager::Instance().EntryCount(), 2);
}

TEST(FrameTest, EmptyTimelineHasTheEmptyTime) {
  std::unique_ptr<SchemeFrames> none(new SchemeFrames(0, nullptr));
  EXPECT_EQ(FrameManager::Instance().EntryCount(), 0);
  EXPECT_EQ(Now(), 0);
  EXPECT_EQ(FrameStep(1), 0);
  EXPECT_EQ(FrameStepBack(1), 0);
  EXPECT_EQ(Now(), 0);
  EXPECT_EQ(none->Position(), 6);
  EXPECT_EQ(none->FrameIndex(), -1);
  EXPECT_FALSE(none->IsActive());
}

// The timeline outlives every test: a step while it has no entries forgets
// the place and the direction that earlier tests left.
void ForgetPosition() {
  ASSERT_EQ(FrameManager::Instance().EntryCount(), 0);
  FrameStep(1);
}

// A timeline without a position stands at its first time, or at its last
// after backward steps; a step goes from the time shown to the next one in
// its direction, round the other end only with wrap.
TEST(FrameTest, AStepFromNoPositionLeavesTheTimeShown) {
  struct Case {
    const char* name;
    std::vector<double> times;
    bool shownLast;
    bool backward;
    int wrap;
    int moved;
    double after;
  } cases[] = {
      {"first, forward", {0, 10, 20}, false, false, 1, 1, 10},
      {"first, forward without wrap", {0, 10, 20}, false, false, 0, 1, 10},
      {"first, backward", {0, 10, 20}, false, true, 1, 1, 20},
      {"first, backward without wrap", {0, 10, 20}, false, true, 0, 0, 0},
      {"last, forward", {100, 110, 120}, true, false, 1, 1, 100},
      {"last, forward without wrap", {100, 110, 120}, true, false, 0, 0, 120},
      {"last, backward", {100, 110, 120}, true, true, 1, 1, 110},
      {"last, backward without wrap", {100, 110, 120}, true, true, 0, 1, 110},
      {"one time, forward", {5}, false, false, 1, 1, 5},
      {"one time, forward without wrap", {5}, false, false, 0, 0, 5},
      {"one time, backward", {5}, false, true, 1, 1, 5},
      {"one time, backward without wrap", {5}, false, true, 0, 0, 5},
      {"one time shown last, forward", {5}, true, false, 1, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetPosition();
    std::unique_ptr<SchemeFrames> s = Scheme(c.times);
    if (c.shownLast) {
      // A step back shows the last time; unloading the data and loading it
      // again keeps it there, without a position.
      FrameStepBack(1);
      s.reset();
      EXPECT_EQ(Now(), 0);
      s = Scheme(c.times);
    }
    EXPECT_EQ(Now(), c.shownLast ? c.times.back() : c.times.front());
    EXPECT_EQ(c.backward ? FrameStepBack(c.wrap) : FrameStep(c.wrap), c.moved);
    EXPECT_EQ(Now(), c.after);
  }
  // With no scheme shown a step in either direction changes nothing.
  ForgetPosition();
  std::unique_ptr<SchemeFrames> unused = Scheme({0, 10, 20}, 0);
  EXPECT_EQ(FrameStepBack(1), 0);
  EXPECT_EQ(Now(), 0);
  EXPECT_EQ(FrameStep(1), 0);
  EXPECT_EQ(Now(), 0);
}

// The entry of the current time goes with none before it: the timeline
// stands at its first time again, or at its last after backward steps, and
// a step forward leaves the time shown.
TEST(FrameTest, AStepLeavesTheTimeShownAfterItsEntryWent) {
  for (bool backward : {false, true}) {
    SCOPED_TRACE(backward ? "after backward steps" : "forward");
    ForgetPosition();
    std::unique_ptr<SchemeFrames> keep = Scheme({10, 20});
    std::unique_ptr<SchemeFrames> gone = Scheme({0});
    if (backward) {
      FrameGoTo(DataTime_c(10));
      EXPECT_EQ(FrameStepBack(1), 1);
    } else {
      FrameGoTo(DataTime_c(0));
    }
    EXPECT_EQ(Now(), 0);
    gone.reset();
    EXPECT_EQ(Now(), backward ? 20 : 10);
    EXPECT_EQ(FrameStep(1), 1);
    EXPECT_EQ(Now(), backward ? 10 : 20);
  }
}

TEST(FrameTest, AddingAUserSettlesOnATimeWithUsers) {
  std::unique_ptr<SchemeFrames> a = Scheme({0}, 0);
  std::unique_ptr<SchemeFrames> b = Scheme({5, 15}, 0);
  FrameFirst();
  EXPECT_EQ(Now(), 0);
  b->AddUser();
  EXPECT_EQ(Now(), 5);
  EXPECT_TRUE(b->IsActive());
  EXPECT_FALSE(a->IsActive());
}

} // namespace

// Frame ends and starts of a model program, and what a reader finds of the
// frames: the calls that end a frame for the model, frames written again,
// the ranges of the frames, and the refusals of a frame start.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/megrid.h"
#include "medata/menetcdf.h"
#include "mefixture.h"

namespace {

std::string Entries(const MEErrHolder_c& holder) { return mefixture::EntryLines(holder); }

// The newest entry's text and code; "" for an empty list.
std::string Newest(const MEErrHolder_c& holder) {
  if (holder.Is_Err() == 0) return "";
  std::string text;
  int code = 0;
  holder.GetErr(text, nullptr, &code, nullptr, holder.Is_Err() - 1);
  return text + " (" + std::to_string(code) + ")";
}

float Value(int f, int p) { return 100.0f * f + p; }

// Frame f's values of a scalar over n points.
std::vector<float> Values(int f, int n, float offset = 0.0f) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p) v[static_cast<std::size_t>(p)] = Value(f, p) + offset;
  return v;
}

// ---------------------------------------------------------------------------
// A frame end that cannot take the data set's lock.

// Every entry's text and code, oldest first.
std::vector<std::string> All(const MEErrHolder_c& holder) {
  std::vector<std::string> all;
  for (int i = 0; i < holder.Is_Err(); ++i) {
    std::string text;
    int code = 0;
    holder.GetErr(text, nullptr, &code, nullptr, i);
    all.push_back(text + " (" + std::to_string(code) + ")");
  }
  return all;
}

TEST(MEFrameEndTest, AFrameEndThatCannotTakeTheLockKeepsTheListAndSaysWhy) {
  mefixture::TempDir dir;
  mefixture::SleepCounter sleeps;
  MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
  MEScheme* s = ds.CreateGrid("g", "g", 2, 2, 1, nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr) << Entries(ds);
  ASSERT_GE(s->DefineScalar("temp", "Temperature", "K", nullptr, 1), 0) << Entries(*s);
  for (int f = 0; f < 2; ++f) {
    ASSERT_EQ(s->StartFrameWrite(-1), 1) << Entries(*s);
    ASSERT_EQ(s->WriteScalarArray("temp", 0, -9, 0, -9, 0, 0, Values(f, 4).data()), 1) << Entries(*s);
  }
  // Frame 1 comes no later than frame 0: a warning only.
  ASSERT_EQ(s->ReSetTimeStamp(1, -60.0), 1) << Entries(*s);
  ASSERT_EQ(Newest(*s), "TimeStamps must increase to display in riri3Z (44)");
  const std::vector<std::string> before = All(*s);

  // Another program holds the data set's lock: the frame stays open, and
  // every call that must end it fails.
  mefixture::WriteText(dir.File("run1.DeDOR.LOCK"), "");
  EXPECT_EQ(s->EndCurrentFrame(), -1);
  EXPECT_GT(sleeps.Count(), 0);
  std::vector<std::string> after = All(*s);
  ASSERT_EQ(after.size(), before.size() + 1) << Entries(*s);
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.end() - 1), before);
  EXPECT_EQ(after.back(), "Unable to Lock File (26)");
  EXPECT_EQ(s->GetCurrentWriteFrame(), 1);
  EXPECT_EQ(s->StartFrameWrite(-1), -1);
  EXPECT_EQ(s->GetCurrentWriteFrame(), 1);
  EXPECT_EQ(s->EndModelling(), -1);
  EXPECT_EQ(s->GetModelRunning(), 1);
  EXPECT_EQ(s->NumFrames(), 2);
  std::remove(dir.File("run1.DeDOR.LOCK").c_str());
  s->KillErr(-9);
  EXPECT_EQ(s->EndModelling(), 1) << Entries(*s);
  EXPECT_EQ(s->GetModelRunning(), 0);
}

} // namespace

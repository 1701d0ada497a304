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

// ---------------------------------------------------------------------------
// Frames written again.

// A grid of nx x 2 points with time-varying scalars temp and u, in a new
// data set; definitions open.
MEScheme* NewGrid(MEDataSet& ds, int nx = 2, bool moving = false) {
  MEScheme* s = ds.CreateGrid("g", "g", nx, 2, 1, nullptr, nullptr, nullptr);
  if (!s || s->SetCoordSystem(1) != 1 || s->ConfigureLocations(moving ? 1 : 0) != 1 ||
      s->DefineScalar("temp", "Temperature", "K", nullptr, 1) < 0 ||
      s->DefineScalar("u", "u", "m/s", nullptr, 1) < 0)
    return nullptr;
  return s;
}

// Starts frame n (-1: the next) of nx x 2 points and writes its locations
// when they move, and `names` with frame f's values.
bool FrameWith(MEScheme& s, int n, int f, int nx, bool moving, const std::vector<const char*>& names) {
  if (s.StartFrameWrite(n, nx, 2, 1) != 1) return false;
  const std::vector<float> x = Values(0, nx * 2);
  if ((moving || s.NumFrames() == 1) &&
      s.SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), x.data(), x.data()) != 1)
    return false;
  for (const char* name : names)
    if (s.WriteScalarArray(name, 0, -9, 0, -9, 0, 0, Values(f, nx * 2).data()) != 1) return false;
  return true;
}

// A time reset of an ended frame while another program holds the lock: the
// call fails with the lock's reason in the scheme's own list, and the time
// stays what it was, in memory and for a reader; once the lock is gone the
// same call writes it.
TEST(MEFrameEndTest, ATimeResetThatCannotTakeTheLockWritesNothing) {
  mefixture::TempDir dir;
  mefixture::SleepCounter sleeps;
  MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
  MEScheme* s = NewGrid(ds);
  ASSERT_NE(s, nullptr) << Entries(ds);
  for (int f = 0; f < 3; ++f) {
    ASSERT_TRUE(FrameWith(*s, -1, f, 2, false, {"temp"})) << Entries(*s);
    ASSERT_EQ(s->ReSetTimeStamp(f, 60.0 * f), 1) << Entries(*s);
    ASSERT_EQ(s->EndCurrentFrame(), 1) << Entries(*s);
  }
  ASSERT_EQ(s->Is_Err(), 0) << Entries(*s);
  // What a reader in another program finds of frame 0's time.
  auto readerTime = [&] {
    MEDataSet reader(dir.File("run1.DeDOR").c_str(), 2);
    MEGrid g;
    if (reader.OpenScheme(0, &g, -1) != 1 || g.ReadFrame(0) != 1) return -1.0e9;
    return g.GetTime(0);
  };

  mefixture::WriteText(dir.File("run1.DeDOR.LOCK"), "");
  EXPECT_EQ(s->ReSetTimeStamp(0, -500.0), -1);
  EXPECT_GT(sleeps.Count(), 0);
  EXPECT_EQ(All(*s), std::vector<std::string>{"Unable to Lock File (26)"});
  EXPECT_EQ(s->GetTime(0), 0.0);
  EXPECT_EQ(readerTime(), 0.0);
  std::remove(dir.File("run1.DeDOR.LOCK").c_str());

  s->KillErr(-9);
  EXPECT_EQ(s->ReSetTimeStamp(0, -500.0), 1) << Entries(*s);
  EXPECT_EQ(s->Is_Err(), 0) << Entries(*s);
  EXPECT_EQ(readerTime(), -500.0);
  EXPECT_EQ(s->EndModelling(), 1) << Entries(*s);
}

TEST(MEFrameEndTest, ARewriteKeepsTheUpdateTimesOfTheVariablesItDidNotWrite) {
  mefixture::TempDir dir;
  const std::string file = dir.File("run1.DeDOR");
  {
    mefixture::FixedClock clock(1000000.0);
    MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
    MEScheme* s = NewGrid(ds);
    ASSERT_NE(s, nullptr) << Entries(ds);
    ASSERT_TRUE(FrameWith(*s, -1, 0, 2, false, {"temp", "u"}) && s->EndCurrentFrame() == 1 &&
                s->EndModelling() == 1)
        << Entries(*s);
  }
  {
    // Another run of the model writes frame 0's temp again, and only that.
    mefixture::FixedClock clock(2000000.0);
    MEDataSet ds(file.c_str(), 1);
    ASSERT_EQ(ds.Is_Err(), 0) << Entries(ds);
    MEGrid grid;
    ASSERT_EQ(ds.OpenScheme(0, &grid, 1), 1) << Entries(grid);
    ASSERT_TRUE(FrameWith(grid, 0, 5, 2, false, {"temp"}) && grid.EndCurrentFrame() == 1 &&
                grid.EndModelling() == 1)
        << Entries(grid);
  }
  MEDataSet ds(file.c_str(), 2);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme(0, &grid, -1), 1) << Entries(grid);
  ASSERT_EQ(grid.ReadFrame(0), 1) << Entries(grid);
  EXPECT_EQ(grid.GetVarUpdateTime(grid.GetVarID("temp"), 0), 2000000.0);
  EXPECT_EQ(grid.GetVarUpdateTime(grid.GetVarID("u"), 0), 1000000.0);
  float t[4] = {}, u[4] = {};
  ASSERT_EQ(grid.GetScalar("temp", 0, -9, 0, -9, 0, 0, t), 1) << Entries(grid);
  ASSERT_EQ(grid.GetScalar("u", 0, -9, 0, -9, 0, 0, u), 1) << Entries(grid);
  EXPECT_EQ(std::vector<float>(t, t + 4), Values(5, 4));
  EXPECT_EQ(std::vector<float>(u, u + 4), Values(0, 4));
}

// With buffered writes, a frame written again of more points than the frame
// the buffers were made for: the buffers take the whole frame.
TEST(MEFrameEndTest, ABufferedRewriteTakesAFrameOfMorePointsThanTheBuffers) {
  mefixture::TempDir dir;
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
    MEScheme* s = NewGrid(ds, 20, true);
    ASSERT_NE(s, nullptr) << Entries(ds);
    ASSERT_TRUE(FrameWith(*s, -1, 0, 20, true, {"temp", "u"}) && s->EndCurrentFrame() == 1) << Entries(*s);
    ASSERT_TRUE(FrameWith(*s, -1, 1, 3, true, {"temp", "u"}) && s->EndCurrentFrame() == 1) << Entries(*s);
    ASSERT_EQ(s->SetBufferedWrite(), 1) << Entries(*s);
    ASSERT_EQ(s->StartFrameWrite(0), 1) << Entries(*s);
    EXPECT_EQ(s->WriteScalarArray("temp", 0, -9, 0, -9, 0, 0, Values(5, 40).data()), 1) << Entries(*s);
    EXPECT_EQ(s->EndCurrentFrame(), 1) << Entries(*s);
    // And the small frame again, through the same buffers.
    ASSERT_EQ(s->StartFrameWrite(1), 1) << Entries(*s);
    EXPECT_EQ(s->WriteScalarArray("u", 0, -9, 0, -9, 0, 0, Values(6, 6).data()), 1) << Entries(*s);
    EXPECT_EQ(s->EndModelling(), 1) << Entries(*s);
    EXPECT_EQ(s->Is_Err(), 0) << Entries(*s);
  }
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme(0, &grid, -1), 1) << Entries(grid);
  const struct {
    int frame, points;
    std::vector<float> temp, u;
  } want[] = {{0, 40, Values(5, 40), Values(0, 40)}, {1, 6, Values(1, 6), Values(6, 6)}};
  for (const auto& w : want) {
    SCOPED_TRACE(w.frame);
    ASSERT_EQ(grid.ReadFrame(w.frame), 1) << Entries(grid);
    std::vector<float> t(static_cast<std::size_t>(w.points)), u(t);
    ASSERT_EQ(grid.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << Entries(grid);
    ASSERT_EQ(grid.GetScalar("u", 0, -9, 0, -9, 0, 0, u.data()), 1) << Entries(grid);
    EXPECT_EQ(t, w.temp);
    EXPECT_EQ(u, w.u);
  }
  float hi = 0, lo = 0;
  ASSERT_EQ(grid.GetGlobalMaxMin("temp", &hi, &lo), 1) << Entries(grid);
  EXPECT_EQ(hi, Value(5, 39));
}

// ---------------------------------------------------------------------------
// The ranges of a scheme whose X count grew where its max-min file could
// not: the box a viewer asks, the largest counts of the scheme, answers at
// once, points past the file with the fill value (no range known) and no
// entry.

TEST(MEFrameEndTest, RangesOverTheLargestBoxAnswerAtOncePastWhatTheFileHolds) {
  mefixture::TempDir dir;
  const std::vector<int> xCounts = {3, 4, 3};
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
    MEScheme* s = NewGrid(ds, 3, true);
    ASSERT_NE(s, nullptr) << Entries(ds);
    ASSERT_GE(s->DefineScalar("v", "v", "m/s", nullptr, 1), 0) << Entries(*s);
    ASSERT_GE(s->DefineVector("wind", "Wind", "u", "v", nullptr), 0) << Entries(*s);
    const std::vector<int> ends = {1, -1, 1};
    for (int f = 0; f < 3; ++f) {
      const int nx = xCounts[static_cast<std::size_t>(f)];
      ASSERT_TRUE(FrameWith(*s, -1, f, nx, true, {"u"})) << Entries(*s);
      ASSERT_EQ(s->WriteScalarArray("v", 0, -9, 0, -9, 0, 0, std::vector<float>(nx * 2, 0.0f).data()), 1);
      EXPECT_EQ(s->EndCurrentFrame(), ends[static_cast<std::size_t>(f)]) << f << Entries(*s);
    }
    ASSERT_EQ(s->EndModelling(), 1) << Entries(*s);
  }
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme(0, &grid, -1), 1) << Entries(grid);
  int nx = 0, ny = 0;
  ASSERT_EQ(grid.GetNumPointsMaxMin(&nx, nullptr, &ny, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(nx, 4);
  ASSERT_EQ(ny, 2);
  // Frames 0 and 2 were folded in; frame 1, the only one of 4 points, not.
  std::vector<float> highest(8), lowest(8);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * 4 + x);
      highest[at] = x < 3 ? Value(2, y * 3 + x) : -9.96921e+36f;
      lowest[at] = x < 3 ? Value(0, y * 3 + x) : 9.96921e+36f;
    }
  using Get = int (MEScheme::*)(const char*, int, int, int, int, int, int, float*);
  const struct {
    const char* what;
    Get get;
    const char* name;
    const std::vector<float>& want;
  } rows[] = {
      {"GetScalarMax", &MEScheme::GetScalarMax, "u", highest},
      {"GetScalarMin", &MEScheme::GetScalarMin, "u", lowest},
      {"GetVectorMax", &MEScheme::GetVectorMax, "wind", highest},
      {"GetVectorMin", &MEScheme::GetVectorMin, "wind", lowest},
  };
  mefixture::SleepCounter sleeps;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<float> out(8, 1.0f);
    EXPECT_EQ((grid.*r.get)(r.name, 0, nx - 1, 0, ny - 1, 0, 0, out.data()), 1) << Entries(grid);
    EXPECT_EQ(grid.Is_Err(), 0) << Entries(grid);
    EXPECT_EQ(out, r.want);
    // A box past the scheme's own points is refused, at once.
    grid.KillErr(-9);
    EXPECT_EQ((grid.*r.get)(r.name, 0, nx, 0, ny - 1, 0, 0, out.data()), -1);
    EXPECT_EQ(Newest(grid), "Coordinates Out of Range (2)");
    grid.KillErr(-9);
  }
  EXPECT_EQ(sleeps.Count(), 0);
}

// ---------------------------------------------------------------------------
// A vector whose component cannot be read when its frame is folded in.

// Fails every read of one variable's values, as a file that cannot give them.
int unreadableVar = -1;
int ReadUnlessUnreadable(int ncid, int varid, const long* start, const long* count, void* values) {
  return varid == unreadableVar ? -1 : MENcDefault.varget(ncid, varid, start, count, values);
}

TEST(MEFrameEndTest, AVectorComponentThatCannotBeReadFailsTheFoldOfAnEndedFrame) {
  mefixture::TempDir dir;
  mefixture::SleepCounter sleeps;
  MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
  MEScheme* s = NewGrid(ds);
  ASSERT_NE(s, nullptr) << Entries(ds);
  // The second component is no scalar: only the vector's fold reads it.
  const int v = s->DefineVariable("v", "v", NC_FLOAT, 1, 1, 1);
  ASSERT_GE(v, 0) << Entries(*s);
  ASSERT_GE(s->DefineVector("wind", "Wind", "u", "v", nullptr), 0) << Entries(*s);
  const std::vector<float> zero(4, 0.0f);
  for (int f = 0; f < 2; ++f) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(FrameWith(*s, -1, f, 2, false, {"u"})) << Entries(*s);
    ASSERT_EQ(s->WriteVarArray(v, 0, -9, 0, -9, 0, 0, 0, 0, zero.data()), 1) << Entries(*s);
    int ncVar = -1;
    ASSERT_EQ(s->GetNetCDFInfo(v, nullptr, &ncVar), 1);
    if (f == 1) {
      unreadableVar = ncVar;
      MENc.varget = ReadUnlessUnreadable;
    }
    const int ended = s->EndCurrentFrame();
    MENc = MENcDefault;
    EXPECT_EQ(ended, f == 0 ? 1 : -1) << Entries(*s);
    EXPECT_EQ(s->GetCurrentWriteFrame(), -1);
    EXPECT_EQ(s->GetLastFrameWritten(), f);
  }
  EXPECT_EQ(Newest(*s), "Unable to Update Vector (2)");
  // Folded in again once the component reads, the frame is in the ranges.
  EXPECT_EQ(s->DoMaxMins(1, 1), 1) << Entries(*s);
  float hi = 0, lo = 0;
  EXPECT_EQ(s->GetVeGlobalMaxMin("wind", &hi, &lo), 1) << Entries(*s);
  EXPECT_EQ(hi, Value(1, 3));
  EXPECT_EQ(lo, Value(0, 0));
  EXPECT_EQ(s->EndModelling(), 1) << Entries(*s);
}

// ---------------------------------------------------------------------------
// A scalar defined as a variable of the scalar class, in each type a
// variable may have: its frames end, and it has its ranges.

template <typename T> std::vector<unsigned char> Bytes(const std::vector<float>& values) {
  std::vector<unsigned char> bytes(values.size() * sizeof(T));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const T v = static_cast<T>(values[i]);
    std::memcpy(&bytes[i * sizeof(T)], &v, sizeof(T));
  }
  return bytes;
}

TEST(MEFrameEndTest, AScalarDefinedAsAVariableOfTheScalarClassHasItsRanges) {
  const struct {
    const char* what;
    int type;
    std::vector<unsigned char> (*bytes)(const std::vector<float>&);
  } rows[] = {
      {"short", NC_SHORT, Bytes<int16_t>}, {"byte", NC_BYTE, Bytes<signed char>},
      {"int", NC_INT, Bytes<int32_t>},     {"double", NC_DOUBLE, Bytes<double>},
      {"float", NC_FLOAT, Bytes<float>},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    mefixture::TempDir dir;
    {
      MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
      MEScheme* s = NewGrid(ds);
      ASSERT_NE(s, nullptr) << Entries(ds);
      const int q = s->DefineVariable("q", "q", r.type, 1, 1, 1, MEClassScalar);
      ASSERT_GE(q, 0) << Entries(*s);
      for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(FrameWith(*s, -1, f, 2, false, {"temp"})) << Entries(*s);
        std::vector<float> values(4);
        for (int p = 0; p < 4; ++p) values[static_cast<std::size_t>(p)] = 10.0f * f + p;
        ASSERT_EQ(s->WriteVarArray(q, 0, -9, 0, -9, 0, 0, 0, 0, r.bytes(values).data()), 1) << Entries(*s);
        EXPECT_EQ(s->EndCurrentFrame(), 1) << Entries(*s);
      }
      EXPECT_EQ(s->EndModelling(), 1) << Entries(*s);
    }
    MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
    MEGrid grid;
    ASSERT_EQ(ds.OpenScheme(0, &grid, -1), 1) << Entries(grid);
    float hi = 0, lo = 0;
    EXPECT_EQ(grid.GetScGlobalMaxMin("q", &hi, &lo), 1) << Entries(grid);
    EXPECT_EQ(hi, 13.0f);
    EXPECT_EQ(lo, 0.0f);
    float highest[4] = {}, lowest[4] = {};
    EXPECT_EQ(grid.GetScalarMax("q", 0, -9, 0, -9, 0, 0, highest), 1) << Entries(grid);
    EXPECT_EQ(grid.GetScalarMin("q", 0, -9, 0, -9, 0, 0, lowest), 1) << Entries(grid);
    EXPECT_EQ(std::vector<float>(highest, highest + 4), (std::vector<float>{10, 11, 12, 13}));
    EXPECT_EQ(std::vector<float>(lowest, lowest + 4), (std::vector<float>{0, 1, 2, 3}));
  }
}

// ---------------------------------------------------------------------------
// Frame starts refused, or going on with a word: a Y or Z count that
// changes, a frame larger than a whole data file, and paths that are all
// full by their maxima.

TEST(MEFrameEndTest, FrameStartsRefusedOrGoingOnWithAWord) {
  const struct {
    const char* what;
    int nz;
    // Readies the scheme, frame 0 ended, for the start of frame 1.
    std::function<void(MEDataSet&, MEScheme&)> prepare;
    int nx, ny, nzNext; // the counts the frame start asks
    int result;
    // The entry of the start; empty: `frameEntry` of the scheme.
    std::string entry;
    std::function<std::string(MEScheme&)> frameEntry;
    int fileOfFrame; // the file frame 1 goes into; -1: refused
  } rows[] = {
      {"a Y count that changes", 1, nullptr, 2, 3, 1, -1, "Num Y Points may not change (38)", nullptr, -1},
      {"a Z count that changes", 2, nullptr, 2, 2, 3, -1, "Num Z Points may not change (38)", nullptr, -1},
      {"a frame larger than a whole data file", 1,
       [](MEDataSet&, MEScheme& s) { ASSERT_EQ(s.SetMaxFileSize(0.001f), 1); }, 0, 0, 0, 1, "",
       [](MEScheme& s) {
         char text[64];
         std::snprintf(text, sizeof text, "new frame: %.1f Kb (37)", s.CalculateDataSize(0, 4) / 1024.0f);
         return std::string(text);
       },
       1},
      {"paths all full by their maxima", 1,
       [](MEDataSet& ds, MEScheme&) { ASSERT_EQ(ds.SetMaxPathSize(0, 0.001f), 1) << Entries(ds); }, 0, 0, 0,
       1, "Path maximums reached, restarting with path 0 (39)", nullptr, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    mefixture::TempDir dir;
    MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
    MEScheme* s = ds.CreateGrid("g", "g", 2, 2, r.nz, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr) << Entries(ds);
    ASSERT_GE(s->DefineScalar("temp", "Temperature", "K", nullptr, 1), 0) << Entries(*s);
    const int points = 4 * r.nz;
    ASSERT_EQ(s->StartFrameWrite(-1), 1) << Entries(*s);
    ASSERT_EQ(s->WriteScalarArray("temp", 0, -9, 0, -9, 0, -9, Values(0, points).data()), 1) << Entries(*s);
    ASSERT_EQ(s->EndCurrentFrame(), 1) << Entries(*s);
    if (r.prepare) r.prepare(ds, *s);
    if (HasFatalFailure()) return;
    s->KillErr(-9);
    EXPECT_EQ(s->StartFrameWrite(-1, r.nx, r.ny, r.nzNext), r.result) << Entries(*s);
    EXPECT_EQ(Newest(*s), r.frameEntry ? r.frameEntry(*s) : r.entry);
    EXPECT_EQ(s->NumFrames(), r.result == 1 ? 2 : 1);
    EXPECT_EQ(s->GetCurrentWriteFrame(), r.result == 1 ? 1 : -1);
    if (r.fileOfFrame >= 0) {
      EXPECT_EQ(s->GetFileOfFrame(1), r.fileOfFrame);
    }
    // The model goes on with its frame, as it was or asked again with the
    // counts it has.
    if (r.result != 1) {
      ASSERT_EQ(s->StartFrameWrite(-1), 1) << Entries(*s);
    }
    ASSERT_EQ(s->WriteScalarArray("temp", 0, -9, 0, -9, 0, -9, Values(1, points).data()), 1) << Entries(*s);
    EXPECT_EQ(s->EndCurrentFrame(), 1) << Entries(*s);
    EXPECT_EQ(s->EndModelling(), 1) << Entries(*s);
    EXPECT_EQ(s->NumFrames(), 2);
  }
}

} // namespace

// Frames: a plain file of more records than 32,767 reads every frame at
// once, a data set's header, which keeps each frame's record as a short,
// refuses a frame it cannot hold, and a reader that syncs while the writer
// is between the header and the first data file's frame count looks again.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/megrid.h"
#include "medata/menetcdf.h"
#include "mefixture.h"

namespace {

std::string Entries(const MEErrHolder_c& holder) {
  std::string all;
  for (int i = 0; i < holder.Is_Err(); ++i) {
    std::string text;
    holder.GetErr(text, nullptr, nullptr, nullptr, i);
    all += text + "\n";
  }
  return all;
}

// The newest entry's text and code.
std::string NewestEntry(const MEErrHolder_c& holder) {
  std::string text;
  int code = 0;
  if (holder.Is_Err() > 0) holder.GetErr(text, nullptr, &code, nullptr, holder.Is_Err() - 1);
  return text + " (" + std::to_string(code) + ")";
}

// A plain file of `records` records of two points: time[r] = 60 r seconds,
// temp[r][i] = 10 r + i.
void WritePlainFile(const std::string& file, int records) {
  int id = -1, timeDim = -1, xDim = -1, timeVar = -1, tempVar = -1;
  ASSERT_EQ(nc_create(file.c_str(), NC_CLOBBER, &id), NC_NOERR);
  ASSERT_EQ(nc_def_dim(id, "time", NC_UNLIMITED, &timeDim), NC_NOERR);
  ASSERT_EQ(nc_def_dim(id, "x", 2, &xDim), NC_NOERR);
  ASSERT_EQ(nc_def_var(id, "time", NC_DOUBLE, 1, &timeDim, &timeVar), NC_NOERR);
  const std::string units = "seconds since 2000-01-01 00:00:00";
  ASSERT_EQ(nc_put_att_text(id, timeVar, "units", units.size(), units.c_str()), NC_NOERR);
  const int dims[2] = {timeDim, xDim};
  ASSERT_EQ(nc_def_var(id, "temp", NC_FLOAT, 2, dims, &tempVar), NC_NOERR);
  ASSERT_EQ(nc_enddef(id), NC_NOERR);
  std::vector<double> times(static_cast<std::size_t>(records));
  std::vector<float> temp(static_cast<std::size_t>(records) * 2);
  for (int r = 0; r < records; ++r) {
    times[static_cast<std::size_t>(r)] = 60.0 * r;
    for (int i = 0; i < 2; ++i) temp[static_cast<std::size_t>(r) * 2 + i] = 10.0f * r + i;
  }
  const size_t start[2] = {0, 0};
  const size_t count[2] = {static_cast<size_t>(records), 2};
  ASSERT_EQ(nc_put_vara_double(id, timeVar, start, count, times.data()), NC_NOERR);
  ASSERT_EQ(nc_put_vara_float(id, tempVar, start, count, temp.data()), NC_NOERR);
  ASSERT_EQ(nc_close(id), NC_NOERR);
}

TEST(MEFramesTest, EveryRecordOfALongPlainFileReadsAtOnce) {
  mefixture::TempDir dir;
  const std::string file = dir.File("long.nc");
  constexpr int kRecords = 40000;
  WritePlainFile(file, kRecords);
  ASSERT_FALSE(HasFailure());
  mefixture::SleepCounter sleeps;
  MEDataSet ds(file.c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Entries(ds);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme(ds.GetSchemeName(0), &grid), 1) << Entries(grid);
  ASSERT_EQ(grid.NumFrames(), kRecords);
  for (int frame : {0, 32766, 32767, 32768, 39999}) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(grid.ReadFrame(frame), 1) << Entries(grid);
    EXPECT_EQ(grid.GetTime(frame), 60.0 * frame);
    float values[2] = {-1.0f, -1.0f};
    ASSERT_EQ(grid.GetScalar(0, 0, 1, values), 1) << Entries(grid);
    EXPECT_EQ(values[0], 10.0f * frame);
    EXPECT_EQ(values[1], 10.0f * frame + 1);
  }
  // No read waited for a writer.
  EXPECT_EQ(sleeps.Count(), 0);
}

TEST(MEFramesTest, AFrameTheHeaderCannotHoldIsRefusedAtWrite) {
  mefixture::TempDir dir;
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
    MEScheme* s = ds.CreateGrid("g", "g", 1, 1, 1, "Meteorology", "unit test", "testmodel");
    ASSERT_NE(s, nullptr) << Entries(ds);
    ASSERT_GE(s->DefineScalar("temp", "Temperature", "K", nullptr, 1), 0) << Entries(*s);
    ASSERT_EQ(s->EndDefine(), 1) << Entries(*s);
    for (int f = 0; f < 2; ++f) {
      ASSERT_EQ(s->StartFrameWrite(-1), 1) << Entries(*s);
      const float t = 280.0f + f;
      ASSERT_EQ(s->WriteScalarArray("temp", 0, 0, 0, 0, 0, 0, &t), 1) << Entries(*s);
      ASSERT_EQ(s->EndCurrentFrame(), 1) << Entries(*s);
    }
    ASSERT_EQ(s->EndModelling(), 1) << Entries(*s);
  }
  // The last frame stands at the last record a short can name.
  const std::string file = dir.File("run1.DeDOR");
  int id = -1, var = -1;
  ASSERT_EQ(nc_open(file.c_str(), NC_WRITE, &id), NC_NOERR);
  ASSERT_EQ(nc_inq_varid(id, "Scheme-0--InternalFrameNo", &var), NC_NOERR);
  const size_t last = 1;
  const short record = 32767;
  ASSERT_EQ(nc_put_var1_short(id, var, &last, &record), NC_NOERR);
  ASSERT_EQ(nc_close(id), NC_NOERR);

  MEDataSet ds(file.c_str(), 1);
  ASSERT_EQ(ds.Is_Err(), 0) << Entries(ds);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme(0, &grid, 1), 1) << Entries(grid);
  ASSERT_EQ(grid.NumFrames(), 2);
  EXPECT_EQ(grid.StartFrameWrite(-1), -1);
  std::string text;
  int code = 0;
  grid.GetErr(text, nullptr, &code);
  EXPECT_EQ(text,
            "Frame 2 would be record 32768 of its data file; the data set's header holds at most 32767");
  EXPECT_EQ(code, 32);
  EXPECT_EQ(grid.NumFrames(), 2);
}

TEST(MEFramesTest, HeaderCountsBeyondTheirTablesAreRefused) {
  // A frame count no table row backs would have the reader allocate and
  // read for frames that are not there.
  const struct {
    const char* from;
    const char* to;
  } rows[] = {
      {"Scheme-0:TotalFrames = 3 ;", "Scheme-0:TotalFrames = 2147483647 ;"},
      {"Scheme-0:TotalFrames = 3 ;", "Scheme-0:TotalFrames = 4 ;"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.to);
    mefixture::TempDir dir;
    mefixture::WriteRoadVariant(dir.Path(), "run1.DeDOR",
                                mefixture::Replace(mefixture::RoadCdl("run1.DeDOR"), r.from, r.to));
    MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
    MEGrid grid;
    mefixture::SleepCounter sleeps;
    EXPECT_EQ(ds.OpenScheme(0, &grid, -1), -1);
    std::string text;
    int origin = 0, code = 0;
    grid.GetErr(text, &origin, &code);
    EXPECT_EQ(text, "Unable to Read DeDor File");
    EXPECT_EQ(origin, MEScheme_Update);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(sleeps.Count(), 0);
  }
}

// Runs `between` once, just before the writer counts a frame in the given
// file (its "FramesAvailable"), while the table of netCDF calls holds it.
class BeforeFrameCount {
public:
  BeforeFrameCount(int file, std::function<void()> between) {
    file_ = file;
    between_ = std::move(between);
    MENc.attput = AttPut;
  }
  ~BeforeFrameCount() {
    MENc = MENcDefault;
    between_ = nullptr;
  }
  static bool Ran() { return !between_; }

private:
  static int AttPut(int ncid, int varid, const char* name, nc_type type, int len, const void* value) {
    if (between_ && ncid == file_ && varid == NC_GLOBAL && std::strcmp(name, "FramesAvailable") == 0) {
      const std::function<void()> now = std::move(between_);
      between_ = nullptr;
      now();
    }
    return MENcDefault.attput(ncid, varid, name, type, len, value);
  }
  static int file_;
  static std::function<void()> between_;
};
int BeforeFrameCount::file_ = -1;
std::function<void()> BeforeFrameCount::between_;

int WriteTempFrame(MEScheme& s, int f) {
  const float t[4] = {10.0f * f, 10.0f * f + 1, 10.0f * f + 2, 10.0f * f + 3};
  if (s.StartFrameWrite(-1) < 0 || s.WriteScalarArray("temp", 0, -9, 0, -9, 0, 0, t) < 0 ||
      s.ReSetTimeStamp(f, 60.0 * f) < 0)
    return -1;
  return s.EndCurrentFrame();
}

// The 2 x 2 grid of a data set's first scheme, read back: frame f at 60 f
// seconds, its "temp" at point p bases[f] + p.
void ExpectTempFrames(const std::string& file, const std::vector<float>& bases) {
  MEDataSet ds(file.c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Entries(ds);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme(0, &grid, -1), 1) << Entries(grid);
  const int frames = static_cast<int>(bases.size());
  ASSERT_EQ(grid.NumFrames(), frames);
  for (int f = 0; f < frames; ++f) {
    SCOPED_TRACE(f);
    ASSERT_EQ(grid.ReadFrame(f), 1) << Entries(grid);
    EXPECT_EQ(grid.GetTime(f), 60.0 * f);
    float values[4] = {-1, -1, -1, -1};
    ASSERT_EQ(grid.GetScalar("temp", 0, -9, 0, -9, 0, 0, values), 1) << Entries(grid);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(values[p], bases[static_cast<std::size_t>(f)] + p) << p;
  }
}

// A model program that never ends a frame itself: each StartFrameWrite(-1)
// ends the open frame and starts the one after it, and EndModelling ends the
// last. Every frame reads back with its own values and time.
TEST(MEFramesTest, TheNextFrameStartEndsTheOpenFrameAndStartsTheOneAfterIt) {
  mefixture::TempDir dir;
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
    MEScheme* s = ds.CreateGrid("g", "g", 2, 2, 1, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr) << Entries(ds);
    ASSERT_GE(s->DefineScalar("temp", "Temperature", "K", nullptr, 1), 0) << Entries(*s);
    ASSERT_EQ(s->EndDefine(), 1) << Entries(*s);
    for (int f = 0; f < 3; ++f) {
      SCOPED_TRACE(f);
      ASSERT_EQ(s->StartFrameWrite(-1), 1) << Entries(*s);
      const float t[4] = {10.0f * f, 10.0f * f + 1, 10.0f * f + 2, 10.0f * f + 3};
      ASSERT_EQ(s->WriteScalarArray("temp", 0, -9, 0, -9, 0, 0, t), 1) << Entries(*s);
      ASSERT_EQ(s->ReSetTimeStamp(f, 60.0 * f), 1) << Entries(*s);
    }
    ASSERT_EQ(s->EndModelling(), 1) << Entries(*s);
    EXPECT_EQ(s->Is_Err(), 0) << Entries(*s);
  }
  ExpectTempFrames(dir.File("run1.DeDOR"), {0.0f, 10.0f, 20.0f});
}

// The writer stamps the header, then counts the frame in its first data
// file; a reader that syncs in between sees the new stamp but not yet the
// frame, and its next sync must still find the frame.
TEST(MEFramesTest, AReaderBetweenHeaderAndFrameCountLooksAgain) {
  mefixture::TempDir dir;
  mefixture::FixedClock clock(1000000.0);
  MEDataSet writer(dir.File("run1").c_str(), "now", "Test Org", 1);
  MEScheme* s = writer.CreateGrid("g", "g", 2, 2, 1, nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr) << Entries(writer);
  ASSERT_EQ(s->SetCoordSystem(1), 1) << Entries(*s);
  ASSERT_EQ(s->ConfigureLocations(0), 1) << Entries(*s);
  ASSERT_GE(s->DefineScalar("temp", "Temperature", "K", nullptr, 1), 0) << Entries(*s);
  ASSERT_EQ(s->EndDefine(), 1) << Entries(*s);
  const float xyz[4] = {0, 1, 2, 3};
  ASSERT_EQ(s->SetXYZLocations(0, -9, 0, -9, 0, 0, xyz, xyz, xyz), 1) << Entries(*s);
  ASSERT_EQ(WriteTempFrame(*s, 0), 1) << Entries(*s);

  MEDataSet reader(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(reader.Is_Err(), 0) << Entries(reader);
  MEGrid grid;
  ASSERT_EQ(reader.OpenScheme(0, &grid, -1), 1) << Entries(grid);
  ASSERT_EQ(grid.NumFrames(), 1);

  mefixture::FixedClock later(1000060.0);
  int framesBetween = -1;
  {
    BeforeFrameCount hook(s->GetFirstFileId(), [&] {
      EXPECT_GE(reader.Sync(), 0) << Entries(reader) << Entries(grid);
      framesBetween = grid.NumFrames();
    });
    ASSERT_EQ(WriteTempFrame(*s, 1), 1) << Entries(*s);
    ASSERT_TRUE(BeforeFrameCount::Ran());
  }
  EXPECT_EQ(framesBetween, 1) << "the frame was not counted yet";
  ASSERT_GE(reader.Sync(), 0) << Entries(reader) << Entries(grid);
  ASSERT_EQ(grid.NumFrames(), 2) << "the next sync finds the finished frame";
  ASSERT_EQ(grid.ReadFrame(1), 1) << Entries(grid);
  float values[4] = {0, 0, 0, 0};
  ASSERT_EQ(grid.GetScalar("temp", 0, -9, 0, -9, 0, 0, values), 1) << Entries(grid);
  EXPECT_EQ(values[3], 13.0f);
  EXPECT_EQ(grid.GetTime(1), 60.0);
  ASSERT_EQ(s->EndModelling(), 1) << Entries(*s);
}

// A frame end whose maxima and minima cannot take the frame in: the frame's
// own records are on disk and it counts as ended, so the call reports the
// failure and the model goes on with its next frame. The model ends each
// frame itself, or leaves that to the call that goes on past it (the next
// frame start, or the end of the run for the last frame), which ends the
// frame for it, goes on with its own work and keeps the fold's entry.
struct RangeFailureRow {
  const char* name;
  // Makes the scheme's definitions (the data set ends them).
  std::function<void(MEScheme&)> define;
  bool movingLocations;
  std::vector<int> xCounts;  // X points of each frame
  std::vector<int> endsWith; // EndCurrentFrame of each frame
  const char* entry;         // the newest entry of a failed end, with its code
};

float RowValue(int f, int p) { return 100.0f * f + p; }

// A short attribute of a variable of a file (NC_GLOBAL when `var` is null),
// as netCDF reads it apart from the library; -1 when it cannot be read.
int ShortAttribute(const std::string& file, const char* var, const char* name) {
  int id = -1, varid = NC_GLOBAL;
  short value = -1;
  if (nc_open(file.c_str(), NC_NOWRITE, &id) != NC_NOERR) return -1;
  if ((var && nc_inq_varid(id, var, &varid) != NC_NOERR) ||
      nc_get_att_short(id, varid, name, &value) != NC_NOERR)
    value = -1;
  nc_close(id);
  return value;
}

TEST(MEFramesTest, AFrameWhoseRangesCannotTakeItInCountsAsEnded) {
  const RangeFailureRow rows[] = {
      {"an X count that grows where the ranges cannot",
       [](MEScheme& s) {
         ASSERT_EQ(s.ConfigureLocations(1), 1) << Entries(s);
         ASSERT_GE(s.DefineScalar("u", "u", "m/s", nullptr, 1), 0) << Entries(s);
       },
       true,
       {3, 4, 3},
       {1, -1, 1},
       "MaxMin Dim Err (17)"},
      {"a vector whose second component was never defined",
       [](MEScheme& s) {
         ASSERT_EQ(s.ConfigureLocations(0), 1) << Entries(s);
         ASSERT_GE(s.DefineScalar("u", "u", "m/s", nullptr, 1), 0) << Entries(s);
         ASSERT_GE(s.DefineVector("wind", "Wind", "u", "v", nullptr), 0) << Entries(s);
       },
       false,
       {3, 3},
       {-1, -1},
       "Vector Info Invalid ve-wind (2)"},
  };
  // Each row twice: each frame ended by the model, and by the call after it.
  for (std::size_t run = 0; run < 2 * std::size(rows); ++run) {
    const RangeFailureRow& r = rows[run / 2];
    const bool byNextCall = run % 2 == 1;
    SCOPED_TRACE(r.name);
    SCOPED_TRACE(byNextCall ? "each frame ended by the call after it" : "each frame ended by the model");
    mefixture::TempDir dir;
    const int frames = static_cast<int>(r.xCounts.size());
    // What the call that ended frame f left in the list.
    auto expectEnded = [&](MEScheme& s, int f) {
      if (r.endsWith[static_cast<std::size_t>(f)] < 0) {
        EXPECT_EQ(NewestEntry(s), r.entry);
      } else {
        EXPECT_EQ(s.Is_Err(), 0) << Entries(s);
      }
      EXPECT_EQ(s.GetLastFrameWritten(), f);
    };
    {
      MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
      MEScheme* s = ds.CreateGrid("g", "g", r.xCounts[0], 2, 1, nullptr, nullptr, nullptr);
      ASSERT_NE(s, nullptr) << Entries(ds);
      ASSERT_EQ(s->SetCoordSystem(1), 1) << Entries(*s);
      r.define(*s);
      if (HasFatalFailure()) return;
      ASSERT_EQ(s->EndDefine(), 1) << Entries(*s);
      for (int f = 0; f < frames; ++f) {
        SCOPED_TRACE(f);
        const int nx = r.xCounts[static_cast<std::size_t>(f)];
        std::vector<float> x(static_cast<std::size_t>(nx) * 2), u(x.size());
        for (std::size_t p = 0; p < x.size(); ++p) {
          x[p] = static_cast<float>(p);
          u[p] = RowValue(f, static_cast<int>(p));
        }
        s->KillErr(-9);
        ASSERT_EQ(s->StartFrameWrite(-1, nx, 2, 1), 1) << Entries(*s);
        if (byNextCall && f > 0) expectEnded(*s, f - 1);
        EXPECT_EQ(s->GetCurrentWriteFrame(), f);
        if (r.movingLocations || f == 0) {
          ASSERT_EQ(s->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), x.data(), x.data()), 1) << Entries(*s);
        }
        ASSERT_EQ(s->WriteScalarArray("u", 0, -9, 0, -9, 0, 0, u.data()), 1) << Entries(*s);
        ASSERT_EQ(s->ReSetTimeStamp(f, 60.0 * f), 1) << Entries(*s);
        if (byNextCall) continue;
        s->KillErr(-9);
        EXPECT_EQ(s->EndCurrentFrame(), r.endsWith[static_cast<std::size_t>(f)]) << Entries(*s);
        expectEnded(*s, f);
        EXPECT_EQ(s->GetCurrentWriteFrame(), -1) << "the frame stays open";
        EXPECT_EQ(s->NumFrames(), f + 1);
      }
      s->KillErr(-9);
      EXPECT_EQ(s->EndModelling(), 1) << Entries(*s);
      if (byNextCall) expectEnded(*s, frames - 1);
      EXPECT_EQ(s->NumFrames(), frames);
      // Readers see the run ended, in the header and in the base data file.
      std::string base;
      s->FormatDataFileName(base, 0);
      EXPECT_EQ(s->GetModelRunning(), 0);
      EXPECT_EQ(ShortAttribute(dir.File("run1.DeDOR"), "Scheme-0", "ModelRunning"), 0);
      EXPECT_EQ(ShortAttribute(dir.File(base), nullptr, "ModelRunning"), 0);
    }
    MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
    ASSERT_EQ(ds.Is_Err(), 0) << Entries(ds);
    MEGrid grid;
    ASSERT_EQ(ds.OpenScheme(0, &grid, -1), 1) << Entries(grid);
    ASSERT_EQ(grid.NumFrames(), frames);
    for (int f = 0; f < frames; ++f) {
      SCOPED_TRACE(f);
      ASSERT_EQ(grid.ReadFrame(f), 1) << Entries(grid);
      EXPECT_EQ(grid.GetTime(f), 60.0 * f);
      const int n = r.xCounts[static_cast<std::size_t>(f)] * 2;
      std::vector<float> u(static_cast<std::size_t>(n), -1.0f);
      ASSERT_EQ(grid.GetScalar("u", 0, -9, 0, -9, 0, 0, u.data()), 1) << Entries(grid);
      for (int p = 0; p < n; ++p) EXPECT_EQ(u[static_cast<std::size_t>(p)], RowValue(f, p)) << p;
    }
  }
}

// A frame written again, then a frame asked for at the end: the new frame
// goes after the last one, never into the slot after the frame written
// again. The next frame after a rewrite is still the one after it.
TEST(MEFramesTest, AFrameAppendedAfterARewriteGoesAtTheEnd) {
  mefixture::TempDir dir;
  auto frame = [](MEScheme& s, int n, float base) {
    const float t[4] = {base, base + 1, base + 2, base + 3};
    return s.StartFrameWrite(n) == 1 && s.WriteScalarArray("temp", 0, -9, 0, -9, 0, 0, t) == 1 &&
           s.ReSetTimeStamp(s.GetCurrentWriteFrame(), 60.0 * s.GetCurrentWriteFrame()) == 1;
  };
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
    MEScheme* s = ds.CreateGrid("g", "g", 2, 2, 1, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr) << Entries(ds);
    ASSERT_GE(s->DefineScalar("temp", "Temperature", "K", nullptr, 1), 0) << Entries(*s);
    ASSERT_EQ(s->EndDefine(), 1) << Entries(*s);
    for (int f = 0; f < 3; ++f)
      ASSERT_TRUE(frame(*s, f, 10.0f * f) && s->EndCurrentFrame() == 1) << Entries(*s);
    ASSERT_TRUE(frame(*s, 1, 100.0f) && s->EndCurrentFrame() == 1) << Entries(*s);
    ASSERT_TRUE(frame(*s, 3, 30.0f)) << Entries(*s);
    EXPECT_EQ(s->GetCurrentWriteFrame(), 3);
    ASSERT_EQ(s->EndCurrentFrame(), 1) << Entries(*s);
    EXPECT_EQ(s->NumFrames(), 4);
    ASSERT_TRUE(frame(*s, 0, 200.0f) && s->EndCurrentFrame() == 1) << Entries(*s);
    ASSERT_TRUE(frame(*s, -1, 300.0f)) << Entries(*s);
    EXPECT_EQ(s->GetCurrentWriteFrame(), 1);
    ASSERT_EQ(s->EndModelling(), 1) << Entries(*s);
    EXPECT_EQ(s->NumFrames(), 4);
  }
  ExpectTempFrames(dir.File("run1.DeDOR"), {200.0f, 300.0f, 20.0f, 30.0f});
}

} // namespace

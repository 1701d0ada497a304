// The writer: a model-program-style run creates a data set, schemes of the
// three kinds, defines their variables and writes frames; the reading side,
// ncdump and Debian's Python netCDF4 with numpy read back what was written.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/mefs.h"
#include "medata/megrid.h"
#include "medata/meparticle.h"
#include "mefixture.h"
#include <cstdlib>
#include <sys/stat.h>

namespace {

// WriteGridDataSet's grid is 4 x 3 x 2 = 24 points per frame, written over 3 frames.
constexpr int kNx = 4;
constexpr int kNy = 3;
constexpr int kNz = 2;
constexpr int kFrames = 3;

// Every entry of a data set's or scheme's error list, one per line.
template <typename Holder> std::string Errors(const Holder& s) {
  std::string all;
  for (int i = 0; i < s.Is_Err(); ++i) {
    std::string text;
    // Entries run from index 0, the oldest, to Is_Err() - 1, so Is_Err() gives the count; outputs
    // not needed are passed as null.
    s.GetErr(text, nullptr, nullptr, nullptr, i);
    all += text + "\n";
  }
  return all;
}

// The newest entry's text and code.
template <typename Holder> std::string NewestEntry(const Holder& h) {
  std::string text;
  int code = 0;
  // With no entries the text stays empty and the code 0, giving " (0)".
  if (h.Is_Err() > 0) h.GetErr(text, nullptr, &code, nullptr, h.Is_Err() - 1);
  return text + " (" + std::to_string(code) + ")";
}

// The data-set file's path, in the library's form.
std::string FullPath(const MEDataSet& ds) { return ds.GetDirectory() + ds.GetFileName(); }

// Deterministic values of the temperature at a point of a frame; a few points
// are fill values or NaN, which maxima and minima must ignore.
float Temp(int f, int p) {
  // Point 7 is infinite in every frame, so no frame gives it a usable maximum or minimum; point 5
  // loses only frame 1, to NaN.
  if (p == 5 && f == 1) return std::numeric_limits<float>::quiet_NaN();
  if (p == 7) return std::numeric_limits<float>::infinity(); // the scalar fill
  return 270.0f + 0.5f * static_cast<float>(p) + 3.0f * std::sin(0.7f * static_cast<float>(f + p));
}
// These are the wind components; the vector maxima are checked against sqrt(U^2 + V^2), recomputed
// from these same functions.
float U(int f, int p) { return 5.0f * std::cos(0.3f * static_cast<float>(f * 7 + p)); }
float V(int f, int p) { return -2.0f + 0.25f * static_cast<float>((f * 3 + p) % 11); }

struct Written {
  std::string dataSetFile;
};

// Writes the grid scheme "wind" of kNx x kNy x kNz points over kFrames frames.
Written WriteGridDataSet(const std::string& dir) {
  Written w;
  // The last argument 1 lets an existing file of this name be replaced; with 0 it is refused, as
  // ExistingFileRefusedWithoutOverwriteAndKept shows.
  MEDataSet ds((dir + "run1").c_str(), "now", "Test Org", 1);
  EXPECT_EQ(ds.Is_Valid(), 1) << Errors(ds);
  // The data-set file is the given name with .DeDOR appended; the tests reopen it through this
  // path.
  w.dataSetFile = dir + "run1.DeDOR";
  MEScheme* s = ds.CreateGrid("wind", "wind", kNx, kNy, kNz, "Meteorology", "unit test", "testmodel");
  EXPECT_NE(s, nullptr) << Errors(ds);
  // EXPECT_NE records the failure without leaving the function, so a null scheme must return here;
  // callers check HasFailure.
  if (!s) return w;
  EXPECT_EQ(s->SetCoordSystem(1), 1) << Errors(*s);
  EXPECT_EQ(s->SetCoordUnits("meters"), 1) << Errors(*s);
  // 0 makes the locations static: they are set once with SetXYZLocations before the frames, and a
  // later frame may not change the point count.
  EXPECT_EQ(s->ConfigureLocations(0), 1) << Errors(*s);
  EXPECT_GE(s->DefineScalar("temp", "Temperature", "K", "air temperature", 1), 0) << Errors(*s);
  EXPECT_GE(s->DefineScalar("u", "Eastward wind", "m/s", nullptr, 1), 0) << Errors(*s);
  EXPECT_GE(s->DefineScalar("v", "Northward wind", "m/s", nullptr, 1), 0) << Errors(*s);
  EXPECT_GE(s->DefineVector("wind", "Horizontal wind", "u", "v", nullptr), 0) << Errors(*s);
  // The time base is seconds since 1995-07-04 00:00 in zone 0; each frame's stamp is then given as
  // seconds after it.
  EXPECT_EQ(s->SetTimeBase("seconds", 1995, 7, 4, 0, 0, 0.0, 0, 0), 1) << Errors(*s);
  EXPECT_EQ(s->EndDefine(), 1) << Errors(*s);
  const int n = kNx * kNy * kNz;
  std::vector<float> x(n), y(n), z(n);
  for (int k = 0; k < kNz; ++k)
    for (int j = 0; j < kNy; ++j)
      for (int i = 0; i < kNx; ++i) {
        // Points are numbered with i fastest, then j, then k: point 5 is (0*3 + 1)*4 + 1, that is
        // i 1, j 1, k 0.
        const int p = (k * kNy + j) * kNx + i;
        x[p] = 1000.0f * i;
        y[p] = 500.0f * j;
        z[p] = 100.0f * k + 10.0f;
      }
  // A negative last index stands for the axis's end, so each call covers all 24 points.
  EXPECT_EQ(s->SetXYZLocations(0, -9, 0, -9, 0, -9, x.data(), y.data(), z.data()), 1) << Errors(*s);
  for (int f = 0; f < kFrames; ++f) {
    // Each frame is started, filled, stamped and ended in this order.
    EXPECT_EQ(s->StartFrameWrite(-1), 1) << Errors(*s);
    std::vector<float> t(n), u(n), v(n);
    for (int p = 0; p < n; ++p) {
      t[p] = Temp(f, p);
      u[p] = U(f, p);
      v[p] = V(f, p);
    }
    EXPECT_EQ(s->WriteScalarArray("temp", 0, -9, 0, -9, 0, -9, t.data()), 1) << Errors(*s);
    EXPECT_EQ(s->WriteScalarArray("u", 0, -9, 0, -9, 0, -9, u.data()), 1) << Errors(*s);
    EXPECT_EQ(s->WriteScalarArray("v", 0, -9, 0, -9, 0, -9, v.data()), 1) << Errors(*s);
    // Frame f is stamped 3600 f seconds, read back later as 0, 3600 and 7200.
    EXPECT_EQ(s->ReSetTimeStamp(f, 3600.0 * f), 1) << Errors(*s);
    EXPECT_EQ(s->EndCurrentFrame(), 1) << Errors(*s);
  }
  // After EndModelling the error list must still be empty, so no call above left an entry even
  // while returning success.
  EXPECT_EQ(s->EndModelling(), 1) << Errors(*s);
  EXPECT_EQ(s->Is_Err(), 0) << Errors(*s);
  return w;
}

TEST(MEWriterTest, GridRoundTripThroughReaderAndPython) {
  mefixture::TempDir dir;
  const Written w = WriteGridDataSet(dir.Path());
  // WriteGridDataSet reports only through EXPECT, so the test stops here if any write step failed.
  ASSERT_FALSE(HasFailure());

  // Mode 2 opens the finished file to read it back; every read-back in these tests uses it.
  MEDataSet ds(w.dataSetFile.c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
  ASSERT_EQ(ds.GetNumSchemes(), 1);
  EXPECT_STREQ(ds.GetSchemeName(0), "wind");
  EXPECT_STREQ(ds.GetSchemeType(0), "Gridded");
  auto grid = std::make_unique<MEGrid>();
  ASSERT_EQ(ds.OpenScheme(0, grid.get(), -1), 1) << Errors(*grid);
  ASSERT_EQ(grid->Is_Err(), 0) << Errors(*grid);
  EXPECT_EQ(grid->NumFrames(), kFrames);
  EXPECT_EQ(grid->GetNumScalars(), 3 + 1 + 3) << "temp, u, v, the vector and the three locations";
  EXPECT_EQ(grid->GetNumVectors(), 1);
  int mmState = 0;
  // MaxMinInq answers 1 for this ended scheme, whose per-point maxima and minima are read below.
  EXPECT_EQ(grid->MaxMinInq(&mmState, nullptr), 1);
  const int n = kNx * kNy * kNz;
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    ASSERT_GE(grid->ReadFrame(f), 0) << Errors(*grid);
    EXPECT_DOUBLE_EQ(grid->GetTime(f), 3600.0 * f);
    std::vector<float> t(n);
    ASSERT_EQ(grid->GetScalar("temp", 0, -9, 0, -9, 0, -9, t.data()), 1) << Errors(*grid);
    for (int p = 0; p < n; ++p) {
      const float want = Temp(f, p);
      // NaN never equals itself, so the NaN point is checked with isnan; infinity compares equal
      // and is checked as written.
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(t[p]));
      } else {
        EXPECT_EQ(t[p], want) << p;
      }
    }
    // Locations come back as x, y, z triplets per point, so point p starts at 3p.
    std::vector<float> xyz(3 * n);
    ASSERT_EQ(grid->GetXYZLocations(0, -9, 0, -9, 0, -9, xyz.data()), 1) << Errors(*grid);
    EXPECT_FLOAT_EQ(xyz[3 * 5 + 0], 1000.0f * 1); // point 5: i 1, j 1, k 0
    EXPECT_FLOAT_EQ(xyz[3 * 5 + 1], 500.0f * 1);
    EXPECT_FLOAT_EQ(xyz[3 * 5 + 2], 10.0f);
  }

  // Maxima and minima against numpy over the values written, fills and NaN left out.
  std::vector<float> mx(n), mn(n);
  ASSERT_EQ(grid->GetScalarMax("temp", 0, kNx - 1, 0, kNy - 1, 0, kNz - 1, mx.data()), 1) << Errors(*grid);
  ASSERT_EQ(grid->GetScalarMin("temp", 0, kNx - 1, 0, kNy - 1, 0, kNz - 1, mn.data()), 1) << Errors(*grid);
  float gmax = 0, gmin = 0;
  ASSERT_EQ(grid->GetScGlobalMaxMin("temp", &gmax, &gmin), 1) << Errors(*grid);
  // This is the scheme's first data file, which Python opens on its own, apart from the library.
  const std::string base = dir.File("wind.1.1");
  // The whole variable comes back flattened frame by frame, so frame f, point p is at f*n + p.
  std::vector<double> wantMax = mefixture::PythonValues(base, "temp", ":");
  ASSERT_EQ(static_cast<int>(wantMax.size()), kFrames * n);
  for (int p = 0; p < n; ++p) {
    double hi = -1e300, lo = 1e300;
    bool any = false;
    for (int f = 0; f < kFrames; ++f) {
      const double v = wantMax[static_cast<std::size_t>(f * n + p)];
      // Infinite and NaN values are left out, as the library's maxima and minima must leave them;
      // hi and lo start beyond any real value.
      if (std::isnan(v) || std::isinf(v)) continue;
      any = true;
      hi = std::max(hi, v);
      lo = std::min(lo, v);
    }
    SCOPED_TRACE(p);
    // Point 7 has no finite value in any frame, so its stored maximum must stay below -1e36 and
    // its minimum above 1e36.
    if (!any) {
      EXPECT_LT(mx[p], -1e36f);
      EXPECT_GT(mn[p], 1e36f);
      continue;
    }
    EXPECT_FLOAT_EQ(mx[p], static_cast<float>(hi));
    EXPECT_FLOAT_EQ(mn[p], static_cast<float>(lo));
  }
  // numpy turns infinities into NaN and then ignores NaN, matching the rule the global extremes
  // must follow.
  const std::string numpyMax =
      mefixture::PythonEval(base, "float(numpy.nanmax(numpy.where(numpy.isinf(ds.variables['temp'][:]), "
                                  "numpy.nan, ds.variables['temp'][:])))");
  const std::string numpyMin =
      mefixture::PythonEval(base, "float(numpy.nanmin(numpy.where(numpy.isinf(ds.variables['temp'][:]), "
                                  "numpy.nan, ds.variables['temp'][:])))");
  EXPECT_FLOAT_EQ(gmax, std::stof(numpyMax));
  EXPECT_FLOAT_EQ(gmin, std::stof(numpyMin));
  // The max-min file itself, read by Python, holds what the reader returned.
  const std::vector<double> fileMax = mefixture::PythonValues(dir.File("wind.1.MaxMin"), "temp-max", ":");
  ASSERT_EQ(fileMax.size(), static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p) EXPECT_EQ(static_cast<float>(fileMax[static_cast<std::size_t>(p)]), mx[p]) << p;

  // The vector's magnitude maxima against numpy.
  std::vector<float> vmax(n);
  ASSERT_EQ(grid->GetVectorMax("wind", 0, kNx - 1, 0, kNy - 1, 0, kNz - 1, vmax.data()), 1) << Errors(*grid);
  for (int p = 0; p < n; ++p) {
    float hi = 0;
    // Magnitudes are never negative, so starting hi at 0 loses nothing; EXPECT_NEAR allows 1e-4
    // for rounding between the two computations.
    for (int f = 0; f < kFrames; ++f) hi = std::max(hi, std::sqrt(U(f, p) * U(f, p) + V(f, p) * V(f, p)));
    EXPECT_NEAR(vmax[p], hi, 1e-4f) << p;
  }

  // An independent reader sees the header and the times.
  const std::string header = mefixture::DumpHeader(w.dataSetFile);
  EXPECT_NE(header.find("Scheme-0--TimeStamp"), std::string::npos) << header;
  EXPECT_NE(header.find(":VIDO = 1005s"), std::string::npos) << header;
  const std::vector<double> times = mefixture::PythonValues(base, "Time", ":");
  ASSERT_EQ(times.size(), static_cast<std::size_t>(kFrames));
  for (int f = 0; f < kFrames; ++f) EXPECT_DOUBLE_EQ(times[static_cast<std::size_t>(f)], 3600.0 * f);
  // FramesAvailable in the data file counts the 3 frames that were ended.
  EXPECT_EQ(mefixture::PythonEval(base, "int(ds.FramesAvailable)"), "3");
}

TEST(MEWriterTest, DataSetMadeThroughARelativeNameWritesAndReadsBack) {
  mefixture::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
  // getcwd with a null buffer allocates the name, which is freed once the old directory is back.
  char* old = ::getcwd(nullptr, 0);
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  // The data set is written through the relative name sub/ from inside the temporary directory.
  // The read below runs from the old directory, so it succeeds only if the files lie where the
  // relative name pointed at creation.
  WriteGridDataSet("sub/");
  ASSERT_EQ(::chdir(old), 0);
  std::free(old);
  // Read from elsewhere, through the absolute name: every frame is there.
  MEDataSet ds(dir.File("sub/run1.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
  MEGrid g;
  ASSERT_EQ(ds.OpenScheme(0, &g, -1), 1) << Errors(g);
  EXPECT_EQ(g.Is_Err(), 0) << Errors(g);
  EXPECT_EQ(g.NumFrames(), kFrames);
}

TEST(MEWriterTest, DefaultDataSetHeader) {
  mefixture::TempDir dir;
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 0);
    ASSERT_EQ(ds.Is_Valid(), 1) << Errors(ds);
    EXPECT_FLOAT_EQ(ds.GetPathSizeUsed(0), 391.765625f);
  }
  const std::string header = mefixture::DumpHeader(dir.File("run1.DeDOR"));
  // These are the header's default dimension sizes, and an unlimited frame dimension.
  for (const char* dim : {"MaxSchemes = 33", "MaxPaths = 17", "MaxVariables = 101", "MaxVectors = 31",
                          "MaxPathName = 129", "MaxNameLength = 65", "TimeSteps = UNLIMITED"})
    EXPECT_NE(header.find(dim), std::string::npos) << dim << "\n" << header;
  EXPECT_NE(header.find(":OrganizationName = \"Default-Organization\""), std::string::npos) << header;
  // NameOfDataSet holds the 10 characters of run1.DeDOR.
  EXPECT_EQ(mefixture::PythonEval(dir.File("run1.DeDOR"), "len(ds.getncattr('NameOfDataSet'))"), "10");
}

TEST(MEWriterTest, ExistingFileRefusedWithoutOverwriteAndKept) {
  mefixture::TempDir dir;
  mefixture::WriteText(dir.File("run1.DeDOR"), "precious");
  {
    // Replace flag 0, with a file already there.
    MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 0);
    EXPECT_EQ(ds.Is_Valid(), -1);
    int code = 0;
    std::string text;
    ds.GetErr(text, nullptr, &code);
    // The refusal carries code 20 and a text saying the file exists; the file's content stays, and
    // flag 1 below replaces it.
    EXPECT_EQ(code, 20);
    EXPECT_NE(text.find("already exists"), std::string::npos) << text;
  }
  std::ifstream in(dir.File("run1.DeDOR"));
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "precious");
  MEDataSet replaced(dir.File("run1").c_str(), "now", nullptr, 1);
  EXPECT_EQ(replaced.Is_Valid(), 1) << Errors(replaced);
}

TEST(MEWriterTest, NamedWithInjectedDate) {
  mefixture::TempDir dir;
  // 4 July 1995 12:00 UTC (the test runs with TZ=UTC).
  mefixture::FixedClock clock(804859200.0);
  // $D in the name becomes the clock's date as a two-digit year, then month and day without
  // padding: 95-7-4.
  MEDataSet ds(dir.File("run$D").c_str(), "now", nullptr, 0);
  ASSERT_EQ(ds.Is_Valid(), 1) << Errors(ds);
  EXPECT_EQ(ds.GetName(), "run95-7-4.DeDOR");
  EXPECT_TRUE(MEPathExists(METoInternalPath(dir.File("run95-7-4.DeDOR"))));
}

TEST(MEWriterTest, UnwritablePathAndLiveLockRefuseCreation) {
  mefixture::TempDir dir;
  {
    // No file can be made under this /proc path, so creation fails with code 8.
    MEDataSet ds("/proc/no-such-dir/run1", "now", nullptr, 1);
    EXPECT_EQ(ds.Is_Valid(), -1);
    int code = 0;
    std::string text;
    ds.GetErr(text, nullptr, &code);
    EXPECT_EQ(code, 8) << text;
  }
  // A fresh lock of another program is never broken.
  mefixture::WriteText(dir.File("run1.DeDOR.LOCK"), "");
  // SleepCounter lets the retries on the lock go on without real pauses.
  mefixture::SleepCounter sleeps;
  MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
  EXPECT_EQ(ds.Is_Valid(), -1);
  // The other program's lock stays, and no data-set file is made beside it.
  EXPECT_TRUE(MEPathExists(METoInternalPath(dir.File("run1.DeDOR.LOCK"))));
  EXPECT_FALSE(MEPathExists(METoInternalPath(dir.File("run1.DeDOR"))));
}

// A 10 x 10 grid with one time-varying scalar and static locations, ready
// for frames; the scheme is owned by the data set.
MEScheme* MakeSmallGrid(MEDataSet& ds, const char* name = "wind", int nx = 10) {
  MEScheme* s = ds.CreateGrid(name, name, nx, 10, 1, nullptr, nullptr, nullptr);
  if (!s) return nullptr;
  s->SetCoordSystem(1);
  s->ConfigureLocations(0);
  s->DefineScalar("temp", "Temperature", "K", nullptr, 1);
  s->EndDefine();
  // One vector serves as x, y and z, with every point at 1.0; the z range 0..0 is the single
  // level.
  std::vector<float> x(static_cast<std::size_t>(nx) * 10, 1.0f);
  s->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), x.data(), x.data());
  return s;
}

// Point p of frame f holds f*1000 + p, so frame 3's point 42 reads 3042, and the stamp is 60 f.
// Returns -1 at the first failing step, else EndCurrentFrame's result.
int WriteFrame(MEScheme& s, int f, int nx = 10) {
  std::vector<float> t(static_cast<std::size_t>(nx) * 10);
  for (std::size_t p = 0; p < t.size(); ++p) t[p] = static_cast<float>(f * 1000 + static_cast<int>(p));
  if (s.StartFrameWrite(-1) < 0) return -1;
  if (s.WriteScalarArray("temp", 0, -9, 0, -9, 0, 0, t.data()) < 0) return -1;
  if (s.ReSetTimeStamp(f, 60.0 * f) < 0) return -1;
  return s.EndCurrentFrame();
}

TEST(MEWriterTest, SplitsFilesCountingEachFileOnceAndUsesChosenPath) {
  mefixture::TempDir dir;
  mefixture::Run("mkdir -p '" + dir.File("second") + "'");
  std::vector<int> fileOfFrame;
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
    ASSERT_EQ(ds.Is_Valid(), 1) << Errors(ds);
    MEScheme* s = MakeSmallGrid(ds);
    ASSERT_NE(s, nullptr) << Errors(ds);
    ASSERT_EQ(ds.AddPath(dir.File("second").c_str()), 1) << Errors(ds);
    // whole is a file with its definitions and one frame, and frame is each further frame, both in
    // kilobytes, so whole + 2 frames fits three frames.
    const float whole = s->CalculateDataSize(1, 100) / 1024.0f;
    const float frame = s->CalculateDataSize(0, 100) / 1024.0f;
    // Room for the definitions and three frames per file.
    s->SetMaxFileSize(whole + 2 * frame + 0.01f);
    for (int f = 0; f < 3; ++f) ASSERT_EQ(WriteFrame(*s, f), 1) << Errors(*s);
    // Path 0 is full from here on: new files go to the second path.
    ASSERT_EQ(ds.SetMaxPathSize(0, ds.GetPathSizeUsed(0)), 1) << Errors(ds);
    for (int f = 3; f < 7; ++f) {
      ASSERT_EQ(WriteFrame(*s, f), 1) << Errors(*s);
      if (f == 3) {
        EXPECT_FLOAT_EQ(s->GetCurrentFileSize(), whole) << "a new file counts its definitions once";
      }
    }
    // Each frame's file index: frames 0-2 go to file 0, 3-5 to file 1 and 6 to file 2, the last
    // two files on the second path.
    for (int f = 0; f < 7; ++f) fileOfFrame.push_back(s->GetFileOfFrame(f));
    s->EndModelling();
  }
  EXPECT_EQ(fileOfFrame, (std::vector<int>{0, 0, 0, 1, 1, 1, 2}));
  // The new files lie in the chosen path's directory, nowhere else.
  EXPECT_TRUE(MEPathExists(METoInternalPath(dir.File("second/wind.1.2"))));
  EXPECT_TRUE(MEPathExists(METoInternalPath(dir.File("second/wind.1.3"))));
  EXPECT_FALSE(MEPathExists(METoInternalPath(dir.File("wind.1.2"))));
  // The bare relative name checks the test's current directory, where no data file may appear
  // either.
  EXPECT_FALSE(MEPathExists("wind.1.2"));

  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme(0, &grid, -1), 1) << Errors(grid);
  ASSERT_EQ(grid.NumFrames(), 7);
  for (int f = 0; f < 7; ++f) {
    SCOPED_TRACE(f);
    ASSERT_GE(grid.ReadFrame(f), 0) << Errors(grid);
    std::vector<float> t(100);
    ASSERT_EQ(grid.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << Errors(grid);
    EXPECT_EQ(t[0], static_cast<float>(f * 1000));
    EXPECT_EQ(t[99], static_cast<float>(f * 1000 + 99));
  }
  // Python reads the split file on its own: it holds the frame's values.
  const std::vector<double> third = mefixture::PythonValues(dir.File("second/wind.1.3"), "temp", "0, 0, 0:2");
  // Frame 6 is the first frame of its file, so index 0 holds it: points 0 and 1 read 6000 and
  // 6001.
  EXPECT_EQ(third, (std::vector<double>{6000.0, 6001.0}));
}

// Folders whose names hold a blank or a letter beyond ASCII, beside the
// folders their regularised names would give: each data set is written into
// its own folder, under a file name made usable, and reads back whole from
// there; none touches the look-alike.
TEST(MEWriterTest, DataSetsInLookAlikeFoldersStayApart) {
  mefixture::TempDir dir;
  const struct {
    const char* folder;
    int nx;
  } runs[] = {{"x y", 3},
              {"x_y", 4},
              {"donn\xc3\xa9"
               "es",
               5},
              {"donn--es", 6}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.folder);
    ASSERT_EQ(::mkdir(dir.File(r.folder).c_str(), 0755), 0);
    // The blank in "Run X" becomes an underscore in the file name, while the folder keeps its own
    // name.
    MEDataSet ds(dir.File(std::string(r.folder) + "/Run X").c_str(), "now", nullptr, 1);
    ASSERT_EQ(ds.Is_Valid(), 1) << Errors(ds);
    EXPECT_EQ(METoSystemPath(FullPath(ds)), dir.File(std::string(r.folder) + "/Run_X.DeDOR"));
    MEScheme* s = MakeSmallGrid(ds, "wind", r.nx);
    ASSERT_NE(s, nullptr) << Errors(ds);
    // Each run has its own nx, 3 to 6, so a read landing in a look-alike folder would show a wrong
    // point count.
    for (int f = 0; f < 2; ++f) ASSERT_EQ(WriteFrame(*s, f, r.nx), 1) << Errors(*s);
    ASSERT_EQ(s->EndModelling(), 1) << Errors(*s);
  }
  for (const auto& r : runs) {
    SCOPED_TRACE(r.folder);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.File(r.folder)))
      files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    // Only the data-set file, the data file and the max-min file may be here; a file of another
    // run would show.
    EXPECT_EQ(files, (std::vector<std::string>{"Run_X.DeDOR", "wind.1.1", "wind.1.MaxMin"}));
    // Through the name as given and through the file's own name.
    for (const std::string& name :
         {std::string(r.folder) + "/Run X", std::string(r.folder) + "/Run_X.DeDOR"}) {
      MEDataSet ds(dir.File(name).c_str(), 2);
      ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
      MEGrid g;
      ASSERT_EQ(ds.OpenScheme(0, &g, -1), 1) << Errors(g);
      int nx = 0;
      g.GetNumPoints(0, &nx, nullptr, nullptr);
      EXPECT_EQ(nx, r.nx);
      EXPECT_EQ(g.NumFrames(), 2);
      std::vector<float> t(static_cast<std::size_t>(r.nx) * 10);
      ASSERT_EQ(g.ReadFrame(1), 1) << Errors(g);
      ASSERT_EQ(g.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << Errors(g);
      // The last point of frame 1 holds 1000 + nx*10 - 1, which is 1029 for nx 3.
      EXPECT_EQ(t.back(), static_cast<float>(1000 + r.nx * 10 - 1));
    }
  }
}

// Drive numbers: a letter and a colon keep the letter's number; any other
// path's drive is the file system that holds it, the current one that of
// the current directory. The free space of a path is that of its drive.
TEST(MEWriterTest, DrivesAndTheFreeSpaceOfPaths) {
  mefixture::TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
  MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
  MEScheme* s = ds.CreateGrid("wind", "wind", 3, 2, 1, nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr) << Errors(ds);
  const int current = s->GetCurrentDrive();
  // The letters take 1 to 26, so a file system without a letter gets a number above them.
  EXPECT_GT(current, 26);
  const int temporary = s->GetDriveNumber(dir.Path().c_str());
  EXPECT_GT(temporary, 26);
  // c and C both give 3, a gives 1 and z 26. A digit before the colon gives -1, and ".\\" and the
  // empty text count as the current drive.
  const struct {
    const char* path;
    int drive;
  } rows[] = {
      {"c:\\data", 3}, {"C:", 3}, {"z:\\", 26}, {"a:", 1}, {"1:\\x", -1}, {".\\", current}, {"", current},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(s->GetDriveNumber(r.path), r.drive);
  }
  EXPECT_EQ(s->GetDriveNumber(nullptr), current);
  EXPECT_EQ(s->GetDriveNumber(dir.File("sub").c_str()), temporary);
  // A path that does not exist lies on no file system, so it gives -1.
  EXPECT_EQ(s->GetDriveNumber(dir.File("missing/x").c_str()), -1);
  // The same numbers again: a file system keeps its number.
  EXPECT_EQ(s->GetDriveNumber(dir.Path().c_str()), temporary);
  EXPECT_EQ(s->GetCurrentDrive(), current);

  int chosen = -9;
  std::string where;
  // Asked for path 0 with room for 1.0, it returns 2, names path 0 and gives its text.
  EXPECT_EQ(s->FindFreeSpace(0, 1.0, &chosen, &where), 2);
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(where, ds.GetPath(0));
  chosen = -9;
  // With -1 it searches the paths, returns 1 and chooses path 0.
  EXPECT_EQ(s->FindFreeSpace(-1, 1.0, &chosen, nullptr), 1);
  EXPECT_EQ(chosen, 0);
  std::string text;
  int code = 0;
  // No path named, and no path with the room: the call fails.
  for (int path : {0, -1}) {
    SCOPED_TRACE(path);
    // KillErr(-9) clears the list, so the entry read next is this call's.
    s->KillErr(-9);
    // No path has room for 1e30, so the call returns 0 with code 22 and the text below, recorded
    // under source scheme0.
    EXPECT_EQ(s->FindFreeSpace(path, 1e30, &chosen, nullptr), 0);
    s->GetErr(text, nullptr, &code);
    EXPECT_EQ(text, "Paths Full- AddPath(char*) as necessary");
    EXPECT_EQ(code, 22);
    EXPECT_STREQ(s->Errors().GetSourceFile(s->Is_Err() - 1), "scheme0");
  }
  // A path that was there when it was added and is gone now.
  ASSERT_EQ(::mkdir(dir.File("gone").c_str(), 0755), 0);
  ASSERT_EQ(ds.AddPath(dir.File("gone/").c_str()), 1) << Errors(ds);
  ASSERT_EQ(::rmdir(dir.File("gone").c_str()), 0);
  s->KillErr(-9);
  // Path 1 was valid when added; with its directory removed, the search fails with the same code
  // but another text.
  EXPECT_EQ(s->FindFreeSpace(1, 1.0, &chosen, nullptr), 0);
  s->GetErr(text, nullptr, &code);
  EXPECT_EQ(text, "Some Paths are invalid");
  EXPECT_EQ(code, 22);
  EXPECT_STREQ(s->Errors().GetSourceFile(s->Is_Err() - 1), "scheme0");
  s->KillErr(-9);
  // The failed searches leave the scheme able to end its definitions.
  ASSERT_EQ(s->EndDefine(), 1) << Errors(*s);
}

TEST(MEWriterTest, PointCountChangeRefusedWithStaticLocations) {
  mefixture::TempDir dir;
  MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
  MEScheme* s = ds.CreateDiscrete("stations", "stations", 5, nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr) << Errors(ds);
  s->SetCoordSystem(1);
  ASSERT_EQ(s->ConfigureLocations(0), 1) << Errors(*s);
  ASSERT_GE(s->DefineScalar("temp", nullptr, nullptr, nullptr, 1), 0) << Errors(*s);
  ASSERT_EQ(s->StartFrameWrite(-1), 1) << Errors(*s);
  ASSERT_EQ(s->EndCurrentFrame(), 1) << Errors(*s);
  // The second argument asks for 7 points instead of 5. Static locations refuse it with code 38,
  // and the frame count stays 1.
  EXPECT_EQ(s->StartFrameWrite(-1, 7), -1);
  int code = 0;
  std::string text;
  s->GetErr(text, nullptr, &code);
  EXPECT_EQ(code, 38) << text;
  EXPECT_EQ(s->NumFrames(), 1);
  // After the entry is cleared, the scheme goes on with the old point count.
  s->KillErr();
  EXPECT_EQ(s->StartFrameWrite(-1), 1) << Errors(*s);
  EXPECT_EQ(s->EndCurrentFrame(), 1) << Errors(*s);
  EXPECT_EQ(s->NumFrames(), 2);
}

TEST(MEWriterTest, RemoveSchemeRenumbersLaterSchemesInFileAndMemory) {
  mefixture::TempDir dir;
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
    MEScheme* a = MakeSmallGrid(ds, "a");
    MEScheme* b = MakeSmallGrid(ds, "b");
    MEScheme* c = MakeSmallGrid(ds, "c");
    ASSERT_TRUE(a && b && c) << Errors(ds);
    ASSERT_EQ(WriteFrame(*a, 0), 1) << Errors(*a);
    ASSERT_EQ(WriteFrame(*c, 0), 1) << Errors(*c);
    // Removing b, number 1, moves c from 2 to 1.
    ASSERT_EQ(ds.RemoveScheme(1), 1) << Errors(ds);
    EXPECT_EQ(ds.GetNumSchemes(), 2);
    EXPECT_STREQ(ds.GetSchemeName(1), "c");
    // The moved scheme's object writes under its new number.
    EXPECT_EQ(c->GetSchemeNumber(), 1);
    ASSERT_EQ(WriteFrame(*c, 1), 1) << Errors(*c);
    ASSERT_EQ(WriteFrame(*a, 1), 1) << Errors(*a);
    c->EndModelling();
    a->EndModelling();
  }
  const std::string header = mefixture::DumpHeader(dir.File("run1.DeDOR"));
  // The rebuilt header keys c's variables as Scheme-1, has no Scheme-2 left, and counts two
  // schemes, both grids.
  EXPECT_NE(header.find("Scheme-1--TimeStamp"), std::string::npos) << header;
  EXPECT_EQ(header.find("Scheme-2"), std::string::npos) << header;
  EXPECT_NE(header.find(":NumberofSchemes = 2s"), std::string::npos) << header;
  EXPECT_NE(header.find(":NumberofGrids = 2s"), std::string::npos) << header;
  // The rebuild leaves no run1.DeDOR.Old behind.
  EXPECT_FALSE(MEPathExists(METoInternalPath(dir.File("run1.DeDOR.Old"))));

  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    MEGrid g;
    ASSERT_EQ(ds.OpenScheme(n, &g, -1), 1) << Errors(g);
    EXPECT_STREQ(g.GetName(), n == 0 ? "a" : "c");
    ASSERT_EQ(g.NumFrames(), 2);
    ASSERT_GE(g.ReadFrame(1), 0) << Errors(g);
    std::vector<float> t(100);
    ASSERT_EQ(g.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << Errors(g);
    // Frame 1's point 3 reads 1003 for both schemes, so each wrote into its own files.
    EXPECT_EQ(t[3], 1003.0f);
  }
}

// Schemes' data files never share a name. A default base name is formed from
// the scheme's number, which a removal gives to a later scheme that keeps its
// files: the scheme made next takes a name no scheme uses, and a base name
// given that another scheme's files carry is refused.
TEST(MEWriterTest, SchemesMadeAfterARemovalKeepTheirFilesApart) {
  mefixture::TempDir dir;
  auto make = [](MEDataSet& ds, const char* name, const char* base) {
    MEScheme* s = ds.CreateGrid(name, base, 10, 10, 1, nullptr, nullptr, nullptr);
    if (s) {
      s->DefineScalar("temp", nullptr, "K", nullptr, 1);
      s->EndDefine();
    }
    return s;
  };
  // Frames of scheme k hold 100 k + 10 f + the point.
  auto write = [](MEScheme& s, int k, int f) {
    std::vector<float> t(100);
    for (int p = 0; p < 100; ++p) t[static_cast<std::size_t>(p)] = static_cast<float>(100 * k + 10 * f + p);
    if (s.StartFrameWrite(-1) < 0 || s.WriteScalarArray("temp", 0, -9, 0, -9, 0, 0, t.data()) < 0) return -1;
    return s.EndCurrentFrame();
  };
  std::string cFile, dFile;
  {
    MEDataSet ds(dir.File("nb").c_str(), "now", nullptr, 1);
    MEScheme* schemes[3] = {make(ds, "a", nullptr), make(ds, "b", nullptr), make(ds, "c", nullptr)};
    for (int k = 0; k < 3; ++k) {
      ASSERT_NE(schemes[k], nullptr) << Errors(ds);
      ASSERT_EQ(write(*schemes[k], k, 0), 1) << Errors(*schemes[k]);
    }
    ASSERT_EQ(ds.RemoveScheme(1), 1) << Errors(ds);
    MEScheme* c = schemes[2];
    // c keeps the file name nb.3 it got as number 2, though it is number 1 now.
    cFile = c->GetFileName();
    EXPECT_EQ(cFile, "nb.3");
    ds.KillErr(-9);
    // Base nb with number 2 would name nb.3, which is c's; the refusal carries code 4 and the
    // scheme count stays 2.
    EXPECT_EQ(make(ds, "d", "nb"), nullptr) << "nb.3, c's own";
    EXPECT_EQ(NewestEntry(ds), "SchemeFileName nb.3 (4)");
    EXPECT_EQ(ds.GetNumSchemes(), 2);
    // d takes number 2, whose default name nb.3 is c's, so another name must be chosen, one that
    // a's files do not carry either.
    MEScheme* d = make(ds, "d", nullptr);
    ASSERT_NE(d, nullptr) << Errors(ds);
    dFile = d->GetFileName();
    EXPECT_NE(dFile, cFile);
    EXPECT_NE(dFile, schemes[0]->GetFileName());
    EXPECT_STREQ(ds.GetSchemeFileName(2), dFile.c_str());
    ASSERT_EQ(write(*d, 3, 0), 1) << Errors(*d);
    ASSERT_EQ(write(*c, 2, 1), 1) << Errors(*c);
    ASSERT_EQ(write(*d, 3, 1), 1) << Errors(*d);
  }
  // Point 5 holds 100k + 10f + 5: c (k 2) gives 205 and 215, and d (k 3) gives 305 and 315.
  EXPECT_EQ(mefixture::PythonValues(dir.File(cFile + ".1"), "temp", ":, 0, 5"),
            (std::vector<double>{205, 215}));
  EXPECT_EQ(mefixture::PythonValues(dir.File(dFile + ".1"), "temp", ":, 0, 5"),
            (std::vector<double>{305, 315}));
  MEDataSet ds(dir.File("nb.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
  for (int n = 1; n < 3; ++n) {
    SCOPED_TRACE(n);
    MEGrid g;
    ASSERT_EQ(ds.OpenScheme(n, &g, -1), 1) << Errors(g);
    ASSERT_EQ(g.NumFrames(), 2);
    for (int f = 0; f < 2; ++f) {
      ASSERT_GE(g.ReadFrame(f), 0) << Errors(g);
      std::vector<float> t(100);
      ASSERT_EQ(g.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << Errors(g);
      // Scheme n was written as k = n + 1, with c at 1 and d at 2.
      EXPECT_EQ(t[42], static_cast<float>(100 * (n + 1) + 10 * f + 42));
    }
  }
}

TEST(MEWriterTest, RemoveSchemeOnReadOnlyDataSetKeepsCallersObject) {
  mefixture::TempDir dir;
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
    MEScheme* a = MakeSmallGrid(ds, "a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(WriteFrame(*a, 0), 1) << Errors(*a);
    a->EndModelling();
  }
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  // With no object passed, the data set makes and holds the scheme itself.
  MEScheme* a = ds.OpenScheme(0, -1);
  ASSERT_NE(a, nullptr) << Errors(ds);
  // Mode 2 refuses the removal, and the scheme object must stay alive and listed.
  EXPECT_EQ(ds.RemoveScheme(0), -1);
  std::string text;
  ds.GetErr(text);
  EXPECT_NE(text.find("Unable to Remove Scheme (DataSet was loaded Write Only)"), std::string::npos) << text;
  // Still alive and registered.
  EXPECT_STREQ(a->GetName(), "a");
  EXPECT_EQ(ds.GetSchemeInfo(0)->scheme, a);
}

TEST(MEWriterTest, BackupRestoreAndRenameWithoutShell) {
  mefixture::TempDir dir;
  // A name that a command processor would take apart.
  MEDataSet ds(dir.File("run;touch pwned").c_str(), "now", nullptr, 1);
  ASSERT_EQ(ds.Is_Valid(), 1) << Errors(ds);
  std::string odd = METoSystemPath(FullPath(ds));
  odd.resize(odd.size() - 6); // without ".DeDOR"
  ASSERT_GE(ds.MakeBackup(), 0) << Errors(ds);
  // cmp exits 0 only for identical files, so "same" shows the backup is a byte copy.
  EXPECT_EQ(mefixture::Run("cmp '" + odd + ".DeDOR' '" + odd + ".DeDOR.bak' && echo same"), "same\n");
  // The name's ; and command were never run, so no file pwned appeared.
  EXPECT_FALSE(MEPathExists("pwned"));
  ASSERT_EQ(ds.Describe("changed", 0), 1) << Errors(ds);
  // Restoring brings back the description held at backup time, a single blank, and removes the
  // .bak file.
  ASSERT_GE(ds.RestoreBackup(), 0) << Errors(ds);
  EXPECT_FALSE(MEPathExists(METoInternalPath(odd + ".DeDOR.bak")));
  EXPECT_EQ(mefixture::PythonEval(odd + ".DeDOR", "repr(ds.Description)"), "' '");
  ASSERT_GE(ds.MakeBackup(), 0) << Errors(ds);
  EXPECT_EQ(ds.RemoveBackup(), 1) << Errors(ds);
  // Renaming onto an existing file replaces it.
  mefixture::WriteText(dir.File("other.DeDOR"), "old");
  ASSERT_EQ(ds.RenameDataSetFile(dir.File("other").c_str()), 1) << Errors(ds);
  EXPECT_FALSE(MEPathExists(METoInternalPath(odd + ".DeDOR")));
  // The renamed file is a readable data set, not the old text: Python reads VIDO as 1005.
  EXPECT_EQ(mefixture::PythonEval(dir.File("other.DeDOR"), "int(ds.VIDO)"), "1005");
}

// A backup that is not there cannot be removed or restored, and one that will
// not open is not taken: each says so, and the data set works on with its
// own file.
TEST(MEWriterTest, MissingOrUnopenableBackupsAreRefused) {
  mefixture::TempDir dir;
  MEDataSet ds(dir.File("run").c_str(), "now", nullptr, 1);
  ASSERT_EQ(ds.Is_Valid(), 1) << Errors(ds);
  const std::string full = FullPath(ds);
  const std::string backup = METoSystemPath(full) + ".bak";
  // Without a backup, both calls fail with -1 and code 44, each with its own text.
  EXPECT_EQ(ds.RemoveBackup(), -1);
  EXPECT_EQ(NewestEntry(ds), "Unable to remove Backup DataSet (44)");
  EXPECT_EQ(ds.RestoreBackup(), -1);
  EXPECT_EQ(NewestEntry(ds), "Unable restore Backup DataSet (44)");
  mefixture::WriteText(backup, "no netCDF file");
  // A backup that is not netCDF cannot be reopened: the call returns -1 with code 21, naming the
  // data-set file.
  EXPECT_EQ(ds.RestoreBackup(), -1);
  EXPECT_EQ(NewestEntry(ds), "Unable to ReOpen " + METoSystemPath(full) + " (21)");
  // The backup that would not open is back under its own name.
  EXPECT_EQ(mefixture::Run("cat '" + backup + "'"), "no netCDF file");
  ds.KillErr(-9);
  // After the failed restore, the data set's own file still takes changes, and a fresh backup
  // works.
  ASSERT_EQ(ds.Describe("kept", 0), 1) << Errors(ds);
  EXPECT_EQ(mefixture::PythonEval(METoSystemPath(full), "ds.Description"), "kept");
  ASSERT_GE(ds.MakeBackup(), 0) << Errors(ds);
  EXPECT_EQ(ds.RemoveBackup(), 1) << Errors(ds);
  EXPECT_FALSE(std::filesystem::exists(backup));
}

TEST(MEWriterTest, DiskFullLeavesEarlierFramesIntact) {
  mefixture::TempDir dir;
  // The file-size limit and SIGXFSZ are set in a child, so the test process keeps its own; the
  // child's exit code tells the outcome.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    mefixture::SleepCounter sleeps; // failed reads are retried without waiting
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
    // Each frame has 200 x 10 points: 2000 floats, 8000 bytes.
    MEScheme* s = MakeSmallGrid(ds, "wind", 200);
    if (!s) _exit(2);
    for (int f = 0; f < 3; ++f)
      if (WriteFrame(*s, f, 200) < 0) _exit(3);
    // From here on no file may grow beyond what it has now (ulimit -f).
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 600000;
    setrlimit(RLIMIT_FSIZE, &limit);
    int failed = 0;
    // Up to 197 more frames would need 1576000 bytes of values alone, more than the 600000-byte
    // limit allows, so some write must fail.
    for (int f = 3; f < 200 && !failed; ++f) failed = WriteFrame(*s, f, 200) < 0;
    // Exit 0 only if a write failed and left an entry; 2, 3 and 4 tell the other outcomes apart.
    _exit(failed && s->Is_Err() > 0 ? 0 : 4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the writer must see the failure and report it";
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
  MEGrid g;
  ASSERT_EQ(ds.OpenScheme(0, &g, -1), 1) << Errors(g);
  // The three frames written before the limit must read back; later ones may exist too.
  ASSERT_GE(g.NumFrames(), 3);
  for (int f = 0; f < 3; ++f) {
    ASSERT_GE(g.ReadFrame(f), 0) << Errors(g);
    std::vector<float> t(2000);
    ASSERT_EQ(g.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << Errors(g);
    // Point 1999 of frame f holds f*1000 + 1999.
    EXPECT_EQ(t[1999], static_cast<float>(f * 1000 + 1999));
  }
}

// A writer process and a reader process over one data set: the reader
// follows frame by frame, never sees a frame that is not complete, and ends
// with every frame.
TEST(MEWriterTest, ConcurrentReaderFollowsWriter) {
  constexpr int kFramesWritten = 25;
  mefixture::TempDir dir;
  int ready[2];
  // The pipe's single byte tells the parent that the data set and scheme exist before it opens the
  // file.
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    int failed = 0;
    {
      MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
      MEScheme* s = MakeSmallGrid(ds, "wind", 40);
      if (!s) _exit(2);
      const char byte = 1;
      // The byte is sent only after MakeSmallGrid has returned a scheme.
      if (write(ready[1], &byte, 1) != 1) _exit(3);
      // Paced so that a reader on a loaded machine (a sanitizer build
      // beside a build) still meets the writer more than a few times.
      for (int f = 0; f < kFramesWritten && !failed; ++f) {
        failed = WriteFrame(*s, f, 40) < 0;
        usleep(40000);
      }
      s->EndModelling();
    }
    // The data set is destroyed at the end of the block first; _exit then skips the exit handlers
    // and static destructors of the forked test runner.
    _exit(failed ? 4 : 0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
  MEGrid g;
  ASSERT_EQ(ds.OpenScheme(0, &g, -1), 1) << Errors(g);
  int seen = 0;
  int steps = 0;
  std::vector<float> t(400);
  // At most 4000 rounds with 2 ms pauses; each round syncs and reads every frame that has become
  // available.
  for (int round = 0; round < 4000 && seen < kFramesWritten; ++round) {
    // A failed Sync while the writer updates is not fatal here: entries are cleared and the round
    // is retried.
    if (ds.Sync() < 0) {
      ds.KillErr();
      g.KillErr();
      usleep(2000);
      continue;
    }
    const int available = g.NumFrames();
    // steps counts the rounds that found new frames.
    if (available > seen) ++steps;
    for (; seen < available; ++seen) {
      SCOPED_TRACE(seen);
      ASSERT_GE(g.ReadFrame(seen), 0) << Errors(g);
      ASSERT_EQ(g.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << Errors(g);
      for (int p = 0; p < 400; ++p)
        ASSERT_EQ(t[static_cast<std::size_t>(p)], static_cast<float>(seen * 1000 + p)) << p;
      EXPECT_DOUBLE_EQ(g.GetTime(seen), 60.0 * seen);
    }
    usleep(2000);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(seen, kFramesWritten);
  EXPECT_GT(steps, 3) << "the reader followed the writer rather than reading at the end";
}

TEST(MEWriterTest, DiscreteAndParticleKindsAndMasksReadBack) {
  mefixture::TempDir dir;
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
    auto* d = static_cast<MEDiscrete*>(ds.CreateDiscrete("stations", nullptr, 3, nullptr, nullptr, nullptr));
    ASSERT_NE(d, nullptr) << Errors(ds);
    d->SetCoordSystem(1);
    ASSERT_EQ(d->ConfigureLocations(0), 1) << Errors(*d);
    // Text names of 8 characters per point, written once outside the frames.
    const int names = d->DefineVariable("TowerName", nullptr, NC_CHAR, 8, 0, 1);
    const int temp = d->DefineScalar("temp", nullptr, "K", nullptr, 1);
    ASSERT_GE(names, 0) << Errors(*d);
    // Masking is configured, then the visual condition's value comes back in visual and temp is
    // tied to the masks, all before EndDefine.
    ASSERT_EQ(d->ConfigureMasking(), 1) << Errors(*d);
    int16_t visual = -1;
    ASSERT_EQ(d->DefineVisualMaskCondition(&visual), 1) << Errors(*d);
    ASSERT_GE(d->ConfigureVarMask(temp, 1), 0) << Errors(*d);
    ASSERT_GE(d->DefineGroup("Stations", 2, 1, "two station groups"), 0) << Errors(*d);
    ASSERT_EQ(d->EndDefine(), 1) << Errors(*d);
    const char text[3][8] = {"north", "south", "east"};
    // Indices 0..2 by 0..7 cover three names of 8 characters each.
    ASSERT_EQ(d->WriteVarArray(names, 0, 2, 0, 7, 0, 0, 0, 0, text), 1) << Errors(*d);
    const float loc[3] = {1, 2, 3};
    ASSERT_EQ(d->SetXYZLocations(0, -9, 0, 0, 0, 0, loc, loc, loc), 1) << Errors(*d);
    ASSERT_EQ(d->StartFrameWrite(-1), 1) << Errors(*d);
    const float t[3] = {10, 20, 30};
    // Only point 1 carries the visual condition's value.
    const int16_t mask[3] = {0, visual, 0};
    ASSERT_EQ(d->WriteScalarArray(temp, 0, -9, 0, 0, 0, 0, t), 1) << Errors(*d);
    ASSERT_EQ(d->WriteVarMask(temp, 0, -9, mask), 1) << Errors(*d);
    ASSERT_EQ(d->EndCurrentFrame(), 1) << Errors(*d);

    auto* p = static_cast<MEParticle*>(ds.CreateParticle("plume", nullptr, 4, nullptr, nullptr, nullptr));
    ASSERT_NE(p, nullptr) << Errors(ds);
    p->SetCoordSystem(1);
    // With 1, locations are set inside each frame here, unlike the static ones of the grid and the
    // stations.
    ASSERT_EQ(p->ConfigureLocations(1), 1) << Errors(*p);
    ASSERT_EQ(p->ConfigureParticles(4, 1), 1) << Errors(*p);
    int16_t source = -1;
    ASSERT_EQ(p->DefineSource("stack", "Stack", "tall", 0, 5.0f, 6.0f, 7.0f, "top", &source), 1)
        << Errors(*p);
    EXPECT_EQ(source, 0);
    for (int f = 0; f < 2; ++f) {
      ASSERT_EQ(p->StartFrameWrite(-1), 1) << Errors(*p);
      const float x[4] = {1.0f + f, 2.0f + f, 3.0f + f, 4.0f + f};
      const int16_t sources[4] = {0, 0, 0, 0};
      // In frame 1, point 0's id is 100 + 1 = 101, the value read back.
      const int32_t ids[4] = {100 + f, 101, 102, 103};
      ASSERT_EQ(p->SetXYZLocations(0, -9, 0, 0, 0, 0, x, x, x), 1) << Errors(*p);
      ASSERT_EQ(p->WriteParticle(0, 3, nullptr, sources, ids), 1) << Errors(*p);
      ASSERT_EQ(p->EndCurrentFrame(), 1) << Errors(*p);
    }
  }
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
  MEDiscrete d;
  ASSERT_EQ(ds.OpenScheme(0, &d, -1), 1) << Errors(d);
  ASSERT_GE(d.ReadFrame(0), 0) << Errors(d);
  char names[3][8] = {};
  // A last index of -1 on the character axis reads each whole 8-character name.
  ASSERT_EQ(d.GetVar("TowerName", 0, 2, 0, -1, names), 1) << Errors(d);
  EXPECT_STREQ(names[2], "east");
  ASSERT_EQ(d.GetNumGroups(), 1);
  std::string groupName;
  int entries = 0;
  EXPECT_GE(d.GroupInq(0, &groupName, &entries, nullptr, nullptr), 0) << Errors(d);
  EXPECT_EQ(groupName, "Stations");
  EXPECT_EQ(entries, 2);
  d.KillErr();
  // With automatic masking and the visual mask on, the masked point comes back as NaN.
  EXPECT_EQ(d.ExistsMaskforScheme(), 1);
  d.ToggleAutomaticVarMasking(1);
  d.ToggleVisualMask(1);
  float t[3] = {};
  ASSERT_EQ(d.GetScalar("temp", 0, -9, 0, 0, 0, 0, t), 1) << Errors(d);
  EXPECT_EQ(t[0], 10.0f);
  EXPECT_TRUE(std::isnan(t[1])) << "the point under the visual mask";
  EXPECT_EQ(t[2], 30.0f);

  MEParticle p;
  ASSERT_EQ(ds.OpenScheme(1, &p, -1), 1) << Errors(p);
  ASSERT_EQ(p.Is_Err(), 0) << Errors(p);
  EXPECT_EQ(p.NumFrames(), 2);
  EXPECT_EQ(p.GetNumSources(), 1);
  ASSERT_GE(p.ReadFrame(1), 0) << Errors(p);
  int32_t ids[4] = {};
  // These are frame 1's ids: 101 for point 0 and 103 for point 3.
  ASSERT_EQ(p.GetPartID(0, 3, ids), 1) << Errors(p);
  EXPECT_EQ(ids[0], 101);
  EXPECT_EQ(ids[3], 103);
  float sx = 0, sy = 0, sz = 0;
  ASSERT_EQ(p.GetSourceLoc("stack", &sx, &sy, &sz), 1) << Errors(p);
  EXPECT_EQ(sz, 7.0f);
  float xyz[12] = {};
  ASSERT_EQ(p.GetXYZLocations(0, 3, xyz), 1) << Errors(p);
  EXPECT_EQ(xyz[0], 2.0f) << "frame 1's own locations";
}

TEST(MEWriterTest, PathOperations) {
  mefixture::TempDir dir;
  mefixture::Run("mkdir -p '" + dir.File("extra") + "'");
  MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
  ASSERT_EQ(ds.Is_Valid(), 1) << Errors(ds);
  // A directory that does not exist is refused, and the path count stays 1.
  EXPECT_EQ(ds.AddPath(dir.File("missing").c_str()), -1);
  EXPECT_EQ(ds.GetNumPaths(), 1);
  ds.KillErr();
  int16_t number = -1;
  ASSERT_EQ(ds.AddPath(dir.File("extra").c_str(), &number), 1) << Errors(ds);
  // Path 0 is the data set's own, so the first added path is 1.
  EXPECT_EQ(number, 1);
  // The stored text is the internal form with a trailing separator.
  EXPECT_EQ(std::string(ds.GetPath(1)), METoInternalPath(dir.File("extra/")));
  // A negative maximum is stored as the float fill, 9.96921e+36, which Python also reads from the
  // file.
  ASSERT_EQ(ds.SetMaxPathSize(1, -5.0f), 1) << Errors(ds);
  EXPECT_FLOAT_EQ(ds.GetMaxPathSize(1), 9.96921e+36f);
  ASSERT_EQ(ds.UpdatePathSizeUsed(1, 2.5f), 1) << Errors(ds);
  EXPECT_FLOAT_EQ(ds.GetPathSizeUsed(1), 2.5f) << "unknown used space starts from 0";
  // A path not in the list cannot be changed: the call returns -1 with "not in PathList".
  EXPECT_EQ(ds.ChangePath("nowhere", dir.File("extra").c_str()), -1);
  std::string text;
  ds.GetErr(text);
  EXPECT_NE(text.find("not in PathList"), std::string::npos) << text;
  const std::vector<double> max = mefixture::PythonValues(METoSystemPath(FullPath(ds)), "PathSpaceMax", "1");
  ASSERT_EQ(max.size(), 1u);
  EXPECT_FLOAT_EQ(static_cast<float>(max[0]), 9.96921e+36f);
  // The file counts both paths.
  EXPECT_EQ(mefixture::PythonEval(METoSystemPath(FullPath(ds)), "int(ds.NumberofPaths)"), "2");
}

TEST(MEWriterTest, SchemeLimitsAndKindCounts) {
  mefixture::TempDir dir;
  // The first limit, 3, caps the schemes, as the refusal text below confirms.
  MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 3, 2, 10, 5, 128, 40, 1);
  ASSERT_EQ(ds.Is_Valid(), 1) << Errors(ds);
  EXPECT_EQ(ds.AddScheme("a", "Discrete", nullptr), 0) << Errors(ds);
  EXPECT_EQ(ds.AddScheme("b", "Discrete", nullptr), 1) << Errors(ds);
  // A repeated name is refused before the limit is reached.
  EXPECT_EQ(ds.AddScheme("a", "Gridded", nullptr), -1) << "same name";
  EXPECT_EQ(ds.AddScheme("c", "Discrete", nullptr), 2) << Errors(ds);
  // A fourth scheme exceeds the limit.
  EXPECT_EQ(ds.AddScheme("d", "Gridded", nullptr), -1);
  std::string text;
  ds.GetErr(text);
  EXPECT_NE(text.find("MaxSchemes set to 3"), std::string::npos) << text;
  // Only the three Discrete schemes were made and counted.
  EXPECT_EQ(mefixture::PythonEval(METoSystemPath(FullPath(ds)), "int(ds.NumberofDiscretes)"), "3");
  EXPECT_STREQ(ds.GetSchemeFileName(0), "run1.1") << "a scheme without a base name takes the data set's";
}

TEST(MEWriterTest, DecrementNameTable) {
  struct Row {
    const char* in;
    int result;
    const char* out;
  };
  // Scheme-2 and Scheme-10 drop by one and keep the rest of the name; Scheme-0, a name without a
  // number and Scheme-40 come back unchanged with -1.
  const Row rows[] = {{"Scheme-2--TimeStamp", 1, "Scheme-1--TimeStamp"},
                      {"Scheme-10", 1, "Scheme-9"},
                      {"Scheme-0--FileNo", -1, "Scheme-0--FileNo"},
                      {"Paths", -1, "Paths"},
                      {"Scheme-40--X", -1, "Scheme-40--X"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    std::string out;
    EXPECT_EQ(MEDataSet::DecrementName(r.in, out, 32), r.result);
    EXPECT_EQ(out, r.out);
  }
}

TEST(MEWriterTest, DefinitionRulesAndDeferredValues) {
  mefixture::TempDir dir;
  MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
  MEScheme* s = ds.CreateGrid("g", "g", 3, 2, 1, nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr) << Errors(ds);
  s->SetCoordSystem(1);
  ASSERT_EQ(s->ConfigureLocations(0), 1) << Errors(*s);
  // The units text is cut to 30 characters in the file, as Python reads below.
  const int temp = s->DefineScalar("temp", nullptr, "a units text longer than thirty characters", nullptr, 1);
  ASSERT_GE(temp, 0);
  const int before = s->GetNumVariables();
  // A second temp is refused, and the counts stay as they were.
  EXPECT_EQ(s->DefineScalar("temp", nullptr, nullptr, nullptr, 1), -1);
  EXPECT_EQ(s->GetNumVariables(), before);
  EXPECT_EQ(s->GetNumScalars(), 1);
  // The frames' own time variable is none of the scheme's variables, and no
  // definition takes it.
  EXPECT_EQ(s->DefineVariable("Time", nullptr, NC_DOUBLE, 1, 1, 0), -1);
  EXPECT_EQ(s->GetNumVariables(), before);
  s->KillErr();
  // With a fifth argument of 1 no global flag is set; sub, with 0, gets exactly substance and
  // global.
  const int generic = s->DefineVariable("gen", nullptr, NC_FLOAT, 1, 1, 1);
  const int substance = s->DefineVariable("sub", nullptr, NC_SHORT, 1, 0, 0, MEClassSubstance);
  uint32_t flags = 0;
  s->VarInq(generic, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &flags);
  EXPECT_EQ(flags & (MEClassGeneric | MEClassGlobal), MEClassGeneric);
  s->VarInq(substance, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &flags);
  EXPECT_EQ(flags, MEClassSubstance | MEClassGlobal);
  ASSERT_GE(s->DefineScalar("u", nullptr, nullptr, nullptr, 1), 0);
  ASSERT_GE(s->DefineScalar("v", nullptr, nullptr, nullptr, 1), 0);
  ASSERT_GE(s->DefineVector("wind", nullptr, "u", "v", nullptr), 0) << Errors(*s);
  const std::string base = dir.File("g.1.1");
  ASSERT_EQ(s->EndDefine(), 1) << Errors(*s);
  // The vector is a scalar variable ve-wind holding 0 in the data file, with its components as
  // attributes.
  EXPECT_EQ(mefixture::PythonEval(base, "int(ds.variables['ve-wind'][...])"), "0");
  EXPECT_EQ(mefixture::PythonEval(base, "len(ds.variables['temp'].getncattr('units'))"), "30");
  // The frames' Time variable carries no DeDORVarType attribute.
  EXPECT_EQ(mefixture::PythonEval(base, "hasattr(ds.variables['Time'], 'DeDORVarType')"), "False");
  // Triplets come back at their own points.
  float xyz[18];
  // Triplets for the 3 x 2 points: point p sits at (10p, 100p, 1000p).
  for (int p = 0; p < 6; ++p) {
    xyz[3 * p] = 10.0f * p;
    xyz[3 * p + 1] = 100.0f * p;
    xyz[3 * p + 2] = 1000.0f * p;
  }
  ASSERT_EQ(s->SetXYZLocations(0, -9, 0, -9, 0, 0, xyz), 1) << Errors(*s);
  ASSERT_EQ(s->StartFrameWrite(-1), 1) << Errors(*s);
  ASSERT_EQ(s->EndCurrentFrame(), 1) << Errors(*s);
  // Definitions are closed once a frame exists.
  EXPECT_EQ(s->Define(), -1);
  std::string text;
  s->GetErr(text);
  EXPECT_NE(text.find("Definitions may not be changed after first frame"), std::string::npos) << text;
  const std::vector<double> y = mefixture::PythonValues(base, "Y-Loc", ":");
  // Y of point p is 100p, so the triplets were taken apart per point.
  EXPECT_EQ(y, (std::vector<double>{0, 100, 200, 300, 400, 500}));
  // A failed frame start leaves the frame count as it was.
  s->KillErr();
  // Passing 5 as the third argument makes the start fail; the count stays 1, and the next plain
  // start makes 2.
  EXPECT_EQ(s->StartFrameWrite(-1, 0, 5), -1);
  EXPECT_EQ(s->NumFrames(), 1);
  EXPECT_EQ(s->StartFrameWrite(-1), 1) << Errors(*s);
  EXPECT_EQ(s->NumFrames(), 2);
}

TEST(MEWriterTest, OpenModesFourAndEightCreate) {
  mefixture::TempDir dir;
  {
    // Mode 8 creates a data set where none exists.
    MEDataSet made(dir.File("run2").c_str(), 8);
    ASSERT_EQ(made.Is_Valid(), 1) << Errors(made);
    EXPECT_NE(made.CreateGrid("a", nullptr, 2, 2, 1), nullptr) << Errors(made);
  }
  {
    // Mode 8 also opens an existing data set for writing, keeping its scheme.
    MEDataSet again(dir.File("run2").c_str(), 8);
    ASSERT_EQ(again.Is_Valid(), 1) << Errors(again) << again.Is_Err();
    EXPECT_EQ(again.GetReadWriteFlag(), 1);
    EXPECT_EQ(again.GetNumSchemes(), 1) << "an existing data set is opened, not replaced";
  }
  // Mode 4 replaces the data set, which then has no schemes.
  MEDataSet replaced(dir.File("run2").c_str(), 4);
  ASSERT_EQ(replaced.Is_Valid(), 1) << Errors(replaced);
  EXPECT_EQ(replaced.GetNumSchemes(), 0);
}

TEST(MEWriterTest, BufferedWritesMakeTheSameFileAsDirectWrites) {
  mefixture::TempDir dir;
  for (int buffered = 0; buffered < 2; ++buffered) {
    // The same frames are written directly and buffered; the two data files must match value for
    // value.
    MEDataSet ds(dir.File(buffered ? "buf" : "direct").c_str(), "now", nullptr, 1);
    MEScheme* s = MakeSmallGrid(ds, buffered ? "buf" : "direct");
    ASSERT_NE(s, nullptr) << Errors(ds);
    if (buffered) {
      ASSERT_EQ(s->SetBufferedWrite(), 1) << Errors(*s);
    }
    for (int f = 0; f < 3; ++f) {
      ASSERT_EQ(s->StartFrameWrite(-1), 1) << Errors(*s);
      // The frame arrives in rows, as a model might deliver it.
      for (int j = 0; j < 10; ++j) {
        float row[10];
        // Point (i, j) of frame f holds f*100 + 10j + i, so flattened index 123 is frame 1, row 2,
        // point 3, value 123.
        for (int i = 0; i < 10; ++i) row[i] = static_cast<float>(f * 100 + j * 10 + i);
        ASSERT_EQ(s->WriteScalarArray("temp", 0, 9, j, j, 0, 0, row), 1) << Errors(*s) << f << " " << j;
      }
      ASSERT_EQ(s->EndCurrentFrame(), 1) << Errors(*s);
    }
    if (buffered) {
      // Buffering is ended before EndModelling.
      EXPECT_EQ(s->UnsetBufferedWrite(), 1) << Errors(*s);
    }
    s->EndModelling();
  }
  const std::vector<double> direct = mefixture::PythonValues(dir.File("direct.1.1"), "temp", ":");
  const std::vector<double> buffered = mefixture::PythonValues(dir.File("buf.1.1"), "temp", ":");
  ASSERT_EQ(direct.size(), 300u);
  EXPECT_EQ(direct, buffered);
  EXPECT_EQ(buffered[123], 123.0);
}

TEST(MEWriterTest, RenameMoveAndChangeNameOfAScheme) {
  mefixture::TempDir dir;
  mefixture::Run("mkdir -p '" + dir.File("moved") + "'");
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
    MEScheme* s = MakeSmallGrid(ds, "wind");
    ASSERT_NE(s, nullptr) << Errors(ds);
    ASSERT_EQ(WriteFrame(*s, 0), 1) << Errors(*s);
    // Renaming onto an existing file replaces it.
    mefixture::WriteText(dir.File("gust.1"), "old");
    // Rename moves the files onto base gust: gust.1 and gust.MaxMin replace wind.1.1.
    ASSERT_EQ(s->Rename("gust"), 1) << Errors(*s);
    EXPECT_TRUE(MEPathExists(METoInternalPath(dir.File("gust.1"))));
    EXPECT_TRUE(MEPathExists(METoInternalPath(dir.File("gust.MaxMin"))));
    EXPECT_FALSE(MEPathExists(METoInternalPath(dir.File("wind.1.1"))));
    ASSERT_EQ(WriteFrame(*s, 1), 1) << Errors(*s);
    // File 0 is moved into moved/; later frames still write and read back.
    ASSERT_EQ(s->MoveFile(0, dir.File("moved").c_str()), 1) << Errors(*s);
    EXPECT_TRUE(MEPathExists(METoInternalPath(dir.File("moved/gust.1"))));
    ASSERT_EQ(WriteFrame(*s, 2), 1) << Errors(*s);
    ASSERT_EQ(s->ChangeName("breeze"), 1) << Errors(*s);
    // SetVL writes 2011 into both the data-set file and the data file's SCHEME attribute, while
    // GetVersion keeps 1005.
    ASSERT_EQ(ds.SetVL(1006), 1) << Errors(ds);
    EXPECT_EQ(ds.GetVersion(), 1005) << "the version in memory stays";
    EXPECT_EQ(mefixture::PythonEval(dir.File("run1.DeDOR"), "int(ds.VIDO)"), "2011");
    EXPECT_EQ(mefixture::PythonEval(dir.File("moved/gust.1"), "int(ds.SCHEME)"), "2011");
    ASSERT_EQ(ds.SetVL(5), 1) << Errors(ds); // back to a version readers take as 5
    // MECLOSE(5) fails here; its entry is cleared before the scheme ends.
    EXPECT_EQ(s->MECLOSE(5), -1);
    s->KillErr();
    s->EndModelling();
  }
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
  // ChangeName reached the data set's table.
  EXPECT_STREQ(ds.GetSchemeName(0), "breeze");
  MEGrid g;
  ASSERT_EQ(ds.OpenScheme(0, &g, -1), 1) << Errors(g);
  ASSERT_EQ(g.NumFrames(), 3);
  for (int f = 0; f < 3; ++f) {
    ASSERT_GE(g.ReadFrame(f), 0) << Errors(g);
    std::vector<float> t(100);
    ASSERT_EQ(g.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << Errors(g);
    EXPECT_EQ(t[42], static_cast<float>(f * 1000 + 42));
  }
  int state = 0;
  EXPECT_EQ(g.MaxMinInq(&state, nullptr), 1);
}

// A scheme renamed onto another scheme's name keeps its own, in its header,
// its base data file (which names a scheme only once it was renamed), the
// data set's table and in memory alike; the next renaming goes through.
TEST(MEWriterTest, SchemeRenamedOntoAnothersNameKeepsItsOwn) {
  mefixture::TempDir dir;
  // The name as the header and the base data file hold it.
  auto names = [&] {
    return mefixture::PythonEval(dir.File("run1.DeDOR"), "ds.variables['Scheme-0'].SchemeName + ' ' + "
                                                         "getattr(netCDF4.Dataset('" +
                                                             dir.File("a.1.1") + "'), 'SchemeTitle', '-')");
  };
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
    MEScheme* a = MakeSmallGrid(ds, "a");
    ASSERT_NE(a, nullptr) << Errors(ds);
    ASSERT_NE(MakeSmallGrid(ds, "b"), nullptr) << Errors(ds);
    // b is taken, so the call returns -1 with code 4 naming b, and both the object and the table
    // keep a.
    EXPECT_EQ(a->ChangeName("b"), -1);
    EXPECT_EQ(NewestEntry(ds), "SchemeName b (4)");
    EXPECT_STREQ(a->GetName(), "a");
    EXPECT_STREQ(ds.GetSchemeName(0), "a");
    ASSERT_EQ(WriteFrame(*a, 0), 1) << Errors(*a);
    ASSERT_EQ(a->EndModelling(), 1) << Errors(*a);
  }
  EXPECT_EQ(names(), "a -");
  {
    // Mode 1 reopens the file for writing; the free name c then reaches both the header and the
    // data file.
    MEDataSet ds(dir.File("run1.DeDOR").c_str(), 1);
    ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
    EXPECT_STREQ(ds.GetSchemeName(0), "a");
    MEScheme* a = ds.OpenScheme(0, -1);
    ASSERT_NE(a, nullptr) << Errors(ds);
    EXPECT_STREQ(a->GetName(), "a");
    ASSERT_EQ(a->ChangeName("c"), 1) << Errors(*a) << Errors(ds);
  }
  EXPECT_EQ(names(), "c c");
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  EXPECT_STREQ(ds.GetSchemeName(0), "c");
}

// A file the scheme holds is opened again in the mode the scheme is in: a
// scheme whose definitions are still open goes on defining after its files
// were renamed, the data set's name form changed or the data set synced.
TEST(MEWriterTest, ReopenedFilesKeepASchemeDefining) {
  const struct {
    const char* call;
    std::function<int(MEDataSet&, MEScheme&)> run;
  } rows[] = {
      {"Rename", [](MEDataSet&, MEScheme& s) { return s.Rename("gust"); }},
      {"ChangeFileNameFormat", [](MEDataSet& ds, MEScheme&) { return ds.ChangeFileNameFormat(0); }},
      {"Sync", [](MEDataSet& ds, MEScheme&) { return ds.Sync(); }},
  };
  // Each row runs whole, whatever the others do.
  auto check = [](const auto& r) {
    mefixture::TempDir dir;
    std::string file;
    {
      MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
      MEScheme* s = ds.CreateGrid("wind", "wind", 10, 10, 1, nullptr, nullptr, nullptr);
      ASSERT_NE(s, nullptr) << Errors(ds);
      ASSERT_GE(s->DefineScalar("temp", nullptr, "K", nullptr, 1), 0) << Errors(*s);
      // The call falls between two definitions, so the second DefineScalar shows the scheme still
      // defines.
      ASSERT_EQ(r.run(ds, *s), 1) << Errors(ds) << Errors(*s);
      ASSERT_GE(s->DefineScalar("dew", nullptr, "K", nullptr, 1), 0) << Errors(*s);
      ASSERT_EQ(s->EndDefine(), 1) << Errors(*s);
      ASSERT_EQ(WriteFrame(*s, 0), 1) << Errors(*s);
      ASSERT_EQ(s->StartFrameWrite(-1), 1) << Errors(*s);
      const std::vector<float> dew(100, 7.0f);
      ASSERT_EQ(s->WriteScalarArray("dew", 0, -9, 0, -9, 0, 0, dew.data()), 1) << Errors(*s);
      ASSERT_EQ(s->EndCurrentFrame(), 1) << Errors(*s);
      ASSERT_EQ(s->EndModelling(), 1) << Errors(*s);
      file = METoSystemPath(FullPath(ds));
    }
    MEDataSet ds(file.c_str(), 2);
    ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
    MEGrid g;
    ASSERT_EQ(ds.OpenScheme(0, &g, -1), 1) << Errors(g);
    ASSERT_EQ(g.NumFrames(), 2);
    std::vector<float> t(100);
    ASSERT_GE(g.ReadFrame(0), 0) << Errors(g);
    ASSERT_EQ(g.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << Errors(g);
    // temp of frame 0 at point 42 is 42, and dew of frame 1 is 7 throughout.
    EXPECT_EQ(t[42], 42.0f);
    ASSERT_GE(g.ReadFrame(1), 0) << Errors(g);
    ASSERT_EQ(g.GetScalar("dew", 0, -9, 0, -9, 0, 0, t.data()), 1) << Errors(g);
    EXPECT_EQ(t[42], 7.0f);
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.call);
    check(r);
  }
}

// Directory names in C-locale order, each followed by a blank, so a single string compares whole
// listings.
std::string Listing(const std::string& dir) {
  return mefixture::Run("cd '" + dir + "' && ls -1 | LC_ALL=C sort | tr '\\n' ' '");
}

TEST(MEWriterTest, ChangeFileNameFormatRenamesEveryFileAndReadsBack) {
  mefixture::TempDir dir;
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
    MEScheme* s = MakeSmallGrid(ds, "wind");
    ASSERT_NE(s, nullptr) << Errors(ds);
    // Two data files, so that every file of the scheme has to follow.
    const float whole = s->CalculateDataSize(1, 100) / 1024.0f;
    const float frame = s->CalculateDataSize(0, 100) / 1024.0f;
    // whole + frame holds two frames per file, so three frames make two files.
    s->SetMaxFileSize(whole + frame + 0.01f);
    for (int f = 0; f < 3; ++f) ASSERT_EQ(WriteFrame(*s, f), 1) << Errors(*s);
    ASSERT_EQ(s->GetTotalFiles(), 2);
    const std::string before = Listing(dir.Path());
    EXPECT_EQ(ds.ChangeFileNameFormat(1), 1) << "the form it has already";
    EXPECT_EQ(Listing(dir.Path()), before);
    ASSERT_EQ(ds.ChangeFileNameFormat(0), 1) << Errors(ds) << Errors(*s);
    // The data set now reports the short form.
    EXPECT_EQ(ds.IsLongFileName(), 0);
    // The registered scheme writes on into its renamed files.
    ASSERT_EQ(WriteFrame(*s, 3), 1) << Errors(*s);
    s->EndModelling();
    EXPECT_EQ(s->Is_Err(), 0) << Errors(*s);
  }
  const std::string shortForm = Listing(dir.Path());
  EXPECT_EQ(shortForm.find("run1.DeDOR"), std::string::npos) << shortForm;
  EXPECT_EQ(shortForm.find("wind.1."), std::string::npos) << shortForm;
  // The 8.3 names fill their blanks with underscores.
  EXPECT_EQ(shortForm, "run1__01.001 run1__01.002 run1__01.MXM run1____.MRF ");

  auto readAll = [&](const std::string& dataSetFile, int frames) {
    MEDataSet ds(dataSetFile.c_str(), 2);
    ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
    MEGrid g;
    ASSERT_EQ(ds.OpenScheme(0, &g, -1), 1) << Errors(g);
    ASSERT_EQ(g.NumFrames(), frames);
    for (int f = 0; f < frames; ++f) {
      SCOPED_TRACE(f);
      ASSERT_GE(g.ReadFrame(f), 0) << Errors(g);
      std::vector<float> t(100);
      ASSERT_EQ(g.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << Errors(g);
      EXPECT_EQ(t[42], static_cast<float>(f * 1000 + 42));
    }
  };
  // The short-form data-set file opens and gives all four frames, the last written after the
  // renaming.
  readAll(dir.File("run1____.MRF"), 4);

  // A data set reopened for writing, with no scheme object registered,
  // opens one for the change.
  mefixture::TempDir other;
  {
    MEDataSet ds(other.File("run2").c_str(), "now", nullptr, 1);
    MEScheme* s = MakeSmallGrid(ds, "gust");
    ASSERT_NE(s, nullptr) << Errors(ds);
    for (int f = 0; f < 4; ++f) ASSERT_EQ(WriteFrame(*s, f), 1) << Errors(*s);
    s->EndModelling();
  }
  {
    // Mode 1 reopens the file for writing with no scheme object registered.
    MEDataSet ds(other.File("run2.DeDOR").c_str(), 1);
    ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
    ASSERT_EQ(ds.ChangeFileNameFormat(0), 1) << Errors(ds);
  }
  EXPECT_EQ(Listing(other.Path()), "run2__01.001 run2__01.MXM run2____.MRF ");
  readAll(other.File("run2____.MRF"), 4);
}

TEST(MEWriterTest, ChangeVectorRewritesComponentsInEveryDataFile) {
  mefixture::TempDir dir;
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
    MEScheme* s = ds.CreateGrid("wind", "wind", 10, 10, 1, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr) << Errors(ds);
    s->SetCoordSystem(1);
    s->ConfigureLocations(0);
    const int temp = s->DefineScalar("temp", "Temperature", "K", nullptr, 1);
    ASSERT_GE(s->DefineScalar("u", nullptr, "m/s", nullptr, 1), 0);
    ASSERT_GE(s->DefineScalar("v", nullptr, "m/s", nullptr, 1), 0);
    ASSERT_GE(s->DefineScalar("w", nullptr, "m/s", nullptr, 1), 0);
    const int wind = s->DefineVector("wind", "Wind", "u", "v", nullptr);
    ASSERT_GE(wind, 0) << Errors(*s);
    ASSERT_EQ(s->EndDefine(), 1) << Errors(*s);
    std::vector<float> x(100, 1.0f);
    ASSERT_EQ(s->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), x.data(), x.data()), 1) << Errors(*s);
    const float whole = s->CalculateDataSize(1, 100) / 1024.0f;
    const float frame = s->CalculateDataSize(0, 100) / 1024.0f;
    // Two frames per file, so three frames make two data files whose headers must both change.
    s->SetMaxFileSize(whole + frame + 0.01f);
    for (int f = 0; f < 3; ++f) {
      ASSERT_EQ(s->StartFrameWrite(-1), 1) << Errors(*s);
      for (const char* name : {"temp", "u", "v", "w"}) {
        // u is 3, v is 4, and temp and w are 12 at every point.
        std::vector<float> values(100, name[0] == 'u' ? 3.0f : name[0] == 'v' ? 4.0f : 12.0f);
        ASSERT_EQ(s->WriteScalarArray(name, 0, -9, 0, -9, 0, 0, values.data()), 1) << Errors(*s);
      }
      ASSERT_EQ(s->ReSetTimeStamp(f, 60.0 * f), 1) << Errors(*s);
      ASSERT_EQ(s->EndCurrentFrame(), 1) << Errors(*s);
    }
    ASSERT_EQ(s->GetTotalFiles(), 2);

    struct Case {
      int var;
      const char* x;
      const char* y;
      const char* z;
      int result;
      const char* message;
    };
    // Each refusal names its cause; the last case swaps x and y and adds w.
    const Case cases[] = {
        {temp, "v", "u", nullptr, -1, "Variable is not a vector"},
        {wind, nullptr, "u", nullptr, -1, "Neither X nor Y components may be NULL"},
        {wind, "v", "", nullptr, -1, "Neither X nor Y components may be NULL"},
        {wind, "v", "gust", nullptr, -1, "Var: gust not found"},
        {wind, "v", "u", "gust", -1, "Var: gust not found"},
        {wind, "v", "u", "w", 1, nullptr},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.x ? c.x : "(null)") + "," + (c.y ? c.y : "(null)") + "," +
                   (c.z ? c.z : "(null)"));
      // The list is cleared before each case, so Errors shows only that case's entries.
      s->KillErr();
      EXPECT_EQ(s->ChangeVector(c.var, c.x, c.y, c.z), c.result) << Errors(*s);
      if (c.message)
        EXPECT_NE(Errors(*s).find(c.message), std::string::npos) << Errors(*s);
      else
        EXPECT_EQ(s->Is_Err(), 0) << Errors(*s);
    }
    s->EndModelling();
  }
  // Python reads the new components from both data files.
  for (const char* file : {"wind.1.1", "wind.1.2"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(mefixture::PythonEval(dir.File(file),
                                    "'|'.join(ds.variables['ve-wind'].getncattr(a).rstrip('\\x00') for a in "
                                    "('Xcomp','Ycomp','Zcomp'))"),
              "v|u|w");
  }
  // The reader takes the magnitude over the three components now.
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  MEGrid g;
  ASSERT_EQ(ds.OpenScheme(0, &g, -1), 1) << Errors(g);
  ASSERT_GE(g.ReadFrame(1), 0) << Errors(g);
  std::vector<float> magnitude(100);
  ASSERT_EQ(g.GetVector("ve-wind", 0, -9, 0, -9, 0, 0, magnitude.data()), 1) << Errors(g);
  // The magnitude now spans v, u and w: sqrt(16 + 9 + 144) = 13, where u and v alone give 5.
  EXPECT_FLOAT_EQ(magnitude[17], 13.0f);
}

TEST(MEWriterTest, AddLocationstoScalarListSetsTheFlagTheReaderFollows) {
  struct Case {
    int flag;
    const char* fileFlags;
    int writerScalars; // temp, then the three locations when listed
    int readerScalars;
  };
  // Any nonzero flag, 1 or 7, stores 1 and lists the three location scalars: 1 + 3 = 4.
  const Case cases[] = {{0, "0", 1, 1}, {1, "1", 4, 4}, {7, "1", 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    mefixture::TempDir dir;
    {
      MEDataSet ds(dir.File("run1").c_str(), "now", nullptr, 1);
      MEScheme* s = MakeSmallGrid(ds, "wind");
      ASSERT_NE(s, nullptr) << Errors(ds);
      ASSERT_EQ(s->GetNumScalars(), 1);
      ASSERT_EQ(s->AddLocationstoScalarList(c.flag), 1) << Errors(*s);
      // Asking twice lists nothing twice.
      ASSERT_EQ(s->AddLocationstoScalarList(c.flag), 1) << Errors(*s);
      EXPECT_EQ(s->GetNumScalars(), c.writerScalars);
      ASSERT_EQ(WriteFrame(*s, 0), 1) << Errors(*s);
      s->EndModelling();
    }
    // VarListFlags in the data file is what the reader follows when it counts scalars.
    EXPECT_EQ(mefixture::PythonEval(dir.File("wind.1.1"), "int(ds.VarListFlags)"), c.fileFlags);
    MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
    MEGrid g;
    ASSERT_EQ(ds.OpenScheme(0, &g, -1), 1) << Errors(g);
    EXPECT_EQ(g.GetNumScalars(), c.readerScalars);
  }
}

// A scheme added to a data set opened from its file (version 5) carries the
// first-generation name lists in its header; Python reads them back.
TEST(MEWriterTest, VersionFiveDataSetGetsFirstGenerationListsAtEndDefine) {
  mefixture::TempDir dir;
  // The fixture writes an older data set with three schemes, so the new grid is number 3.
  mefixture::WriteRoadDataSet(dir.Path());
  {
    MEDataSet ds(dir.File("run1.DeDOR").c_str(), 1);
    ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
    ASSERT_LT(ds.GetVersion(), 6);
    MEScheme* s = ds.CreateGrid("gust", "gust", 4, 3, 1, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr) << Errors(ds);
    ASSERT_EQ(s->SetCoordSystem(1), 1) << Errors(*s);
    ASSERT_EQ(s->ConfigureLocations(0), 1) << Errors(*s);
    for (const char* name : {"temp", "u", "v"}) ASSERT_GE(s->DefineScalar(name, name, "K", nullptr, 1), 0);
    ASSERT_GE(s->DefineVector("wind", "Wind", "u", "v", nullptr), 0) << Errors(*s);
    ASSERT_GE(s->DefineVariable("height", "Station height", NC_FLOAT, 1, 0, 0), 0) << Errors(*s);
    ASSERT_GE(s->DefineVariable("clock", "Model clock", NC_FLOAT, 1, 1, 0), 0) << Errors(*s);
    ASSERT_EQ(s->EndDefine(), 1) << Errors(*s);
    EXPECT_EQ(ds.Is_Err(), 0) << Errors(ds);
    EXPECT_EQ(s->Is_Err(), 0) << Errors(*s);
  }
  const std::string file = dir.File("run1.DeDOR");
  // Reads Scheme-3's list of one kind, cut to its count attribute and joined with |.
  auto list = [&](const char* suffix, const char* count) {
    return mefixture::PythonEval(
        file, std::string("'|'.join(str(x) for x in netCDF4.chartostring(ds.variables['Scheme-3") + suffix +
                  "'][:int(ds.variables['Scheme-3']." + count + ")]))");
  };
  struct Case {
    const char* suffix;
    const char* count;
    const char* names;
  };
  // Locations are appended to the scalars; height, with a fifth argument of 0, is a global, and
  // clock, with 1, is a clock.
  const Case cases[] = {
      {"--ScalarList", "NumberofScalars", "temp|u|v|X-Loc|Y-Loc|Z-Loc"},
      {"--VectorList", "NumberofVectors", "wind"},
      {"--GlobalList", "NumberofGlobals", "height"},
      {"--ClockList", "NumberofClocks", "clock"},
      {"--GenericList", "NumberofGenerics", ""},
      {"--SubstanceList", "NumberofSubstances", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    EXPECT_EQ(list(c.suffix, c.count), c.names);
  }
  // The reader still opens the scheme with its lists.
  MEDataSet ds(file.c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
  MEGrid g;
  ASSERT_EQ(ds.OpenScheme(3, &g, -1), 1) << Errors(g);
  EXPECT_EQ(g.GetNumVectors(), 1);
}

} // namespace

// A scheme linked into a second data set in another directory: the second
// data set gets a header of its own whose frame table and path numbers lead
// the reader to the first data set's files.
TEST(MEWriterTest, LinkedSchemeReadsBackThroughTheOtherDataSet) {
  mefixture::TempDir dir;
  std::filesystem::create_directories(dir.File("second"));
  const std::string secondFile = dir.File("second/run2.DeDOR");
  {
    MEDataSet own(dir.File("run1").c_str(), "now", "Test Org", 1);
    MEDataSet other(dir.File("second/run2").c_str(), "now", "Test Org", 1);
    ASSERT_EQ(own.Is_Valid(), 1) << Errors(own);
    ASSERT_EQ(other.Is_Valid(), 1) << Errors(other);
    MEScheme* s = MakeSmallGrid(own);
    ASSERT_NE(s, nullptr) << Errors(own);
    for (int f = 0; f < 3; ++f) ASSERT_EQ(WriteFrame(*s, f), 1) << Errors(*s);
    // The scheme is entered in other's table, and no backup file is left behind.
    ASSERT_EQ(s->LinkScheme(&other), 1) << Errors(*s) << Errors(other);
    EXPECT_EQ(s->Is_Err(), 0) << Errors(*s);
    EXPECT_EQ(other.GetNumSchemes(), 1);
    EXPECT_STREQ(other.GetSchemeName(0), "wind");
    EXPECT_FALSE(MEPathExists(METoInternalPath(secondFile + ".bak")));
    // Once per data set: a second link, or one into its own data set, is refused.
    EXPECT_EQ(s->LinkScheme(&other), -1);
    EXPECT_EQ(s->LinkScheme(&own), -1);
    EXPECT_EQ(other.GetNumSchemes(), 1);
    EXPECT_EQ(s->EndModelling(), 1) << Errors(*s);
  }
  // The linked file's path number is the second data set's own entry for
  // the first one's directory, not the first data set's number for it.
  const std::string pathNumber =
      mefixture::PythonEval(secondFile, "int(ds.variables['Scheme-0--PathidList'][0])");
  ASSERT_EQ(pathNumber, "1");
  MEDataSet ds(secondFile.c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
  ASSERT_EQ(ds.GetNumSchemes(), 1);
  // Two paths: the second data set's own, and the first one's directory, where the frames lie.
  ASSERT_EQ(ds.GetNumPaths(), 2);
  EXPECT_EQ(std::filesystem::weakly_canonical(METoSystemPath(ds.GetPath(1))),
            std::filesystem::weakly_canonical(dir.Path()));
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme(0, &grid, -1), 1) << Errors(grid);
  ASSERT_EQ(grid.NumFrames(), 3);
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    ASSERT_GE(grid.ReadFrame(f), 0) << Errors(grid);
    EXPECT_DOUBLE_EQ(grid.GetTime(f), 60.0 * f);
    std::vector<float> t(100);
    ASSERT_EQ(grid.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << Errors(grid);
    for (int p = 0; p < 100; p += 33)
      EXPECT_EQ(t[static_cast<std::size_t>(p)], static_cast<float>(f * 1000 + p));
  }
}

// The scheme belongs to the data set that made it; the one it is linked into
// only refers to it. Either may go first, and removing the linked entry keeps
// the scheme alive (the sanitizer build catches a double delete or a dangling
// entry).
TEST(MEWriterTest, LinkedSchemeSurvivesEitherDeleteOrder) {
  for (const bool ownerFirst : {true, false}) {
    SCOPED_TRACE(ownerFirst ? "owner first" : "linked data set first");
    mefixture::TempDir dir;
    auto own = std::make_unique<MEDataSet>(dir.File("run1").c_str(), "now", "Test Org", 1);
    auto other = std::make_unique<MEDataSet>(dir.File("run2").c_str(), "now", "Test Org", 1);
    MEScheme* s = MakeSmallGrid(*own);
    ASSERT_NE(s, nullptr) << Errors(*own);
    ASSERT_EQ(WriteFrame(*s, 0), 1) << Errors(*s);
    ASSERT_EQ(s->LinkScheme(other.get()), 1) << Errors(*s) << Errors(*other);
    ASSERT_NE(other->GetSchemeInfo(0), nullptr);
    EXPECT_EQ(other->GetSchemeInfo(0)->scheme, s);
    if (ownerFirst) {
      own.reset();
      // Deleting the owner clears the linked entry, so the other data set's destructor finds null.
      EXPECT_EQ(other->GetSchemeInfo(0)->scheme, nullptr);
      other.reset();
    } else {
      other.reset();
      // With the linked data set gone, the scheme still writes into its owner.
      EXPECT_EQ(WriteFrame(*s, 1), 1) << Errors(*s);
      own.reset();
    }
  }
  mefixture::TempDir dir;
  MEDataSet own(dir.File("run1").c_str(), "now", "Test Org", 1);
  MEDataSet other(dir.File("run2").c_str(), "now", "Test Org", 1);
  MEScheme* s = MakeSmallGrid(own);
  ASSERT_NE(s, nullptr) << Errors(own);
  ASSERT_EQ(s->LinkScheme(&other), 1) << Errors(*s) << Errors(other);
  // Removing the linked entry leaves the owner's entry and the scheme.
  ASSERT_EQ(other.RemoveScheme(0), 1) << Errors(other);
  EXPECT_EQ(other.GetNumSchemes(), 0);
  EXPECT_EQ(own.GetSchemeInfo(0)->scheme, s);
  EXPECT_EQ(WriteFrame(*s, 0), 1) << Errors(*s);
}

// Older data sets keep the name lists in the header: a scheme linked into one
// gets them under the number that data set gave it (3 here, after the
// fixture's own schemes), not under its own number 0, whose lists belong to
// another scheme there.
TEST(MEWriterTest, LinkIntoVersionFiveDataSetWritesListsUnderTheNewNumber) {
  mefixture::TempDir dir;
  mefixture::WriteRoadDataSet(dir.Path());
  std::filesystem::create_directories(dir.File("model"));
  const std::string file = dir.File("run1.DeDOR");
  auto list = [&](int number) {
    const std::string var = "Scheme-" + std::to_string(number);
    return mefixture::PythonEval(file, "'|'.join(str(x) for x in netCDF4.chartostring(ds.variables['" + var +
                                           "--ScalarList'][:int(ds.variables['" + var +
                                           "'].NumberofScalars)]))");
  };
  // Scheme 0's header there has none of its own; it gets none from the link.
  const std::string inFirst = "'|'.join(sorted(v for v in ds.variables if v.startswith('Scheme-0-')))";
  const std::string before = mefixture::PythonEval(file, inFirst);
  {
    MEDataSet own(dir.File("model/run9").c_str(), "now", "Test Org", 1);
    MEDataSet old(file.c_str(), 1);
    ASSERT_EQ(old.Is_Err(), 0) << Errors(old);
    ASSERT_LT(old.GetVersion(), 6);
    const int existing = old.GetNumSchemes();
    // The fixture's three schemes take numbers 0 to 2.
    ASSERT_EQ(existing, 3);
    MEScheme* s = MakeSmallGrid(own, "gust");
    ASSERT_NE(s, nullptr) << Errors(own);
    ASSERT_EQ(WriteFrame(*s, 0), 1) << Errors(*s);
    ASSERT_EQ(WriteFrame(*s, 1), 1) << Errors(*s);
    ASSERT_EQ(s->LinkScheme(&old), 1) << Errors(*s) << Errors(old);
    EXPECT_EQ(old.GetNumSchemes(), existing + 1);
    EXPECT_EQ(s->EndModelling(), 1) << Errors(*s);
  }
  // gust's lists went under number 3: temp and the three locations.
  EXPECT_EQ(list(3), "temp|X-Loc|Y-Loc|Z-Loc");
  // Scheme 0's variables are the same as before the link.
  EXPECT_EQ(mefixture::PythonEval(file, inFirst), before);
  MEDataSet ds(file.c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme("gust", &grid, -1), 1) << Errors(grid);
  ASSERT_EQ(grid.NumFrames(), 2);
  ASSERT_GE(grid.ReadFrame(1), 0) << Errors(grid);
  std::vector<float> t(100);
  ASSERT_EQ(grid.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << Errors(grid);
  EXPECT_EQ(t[42], 1042.0f);
}

// A restored backup is the data set's memory too: the schemes made since the
// backup are gone from it, and their objects refuse their calls, while the
// schemes made after the restore are counted after those of the backup.
TEST(MEWriterTest, ARestoredBackupIsTheDataSetsMemory) {
  mefixture::TempDir dir;
  {
    MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
    MEScheme* a = MakeSmallGrid(ds, "a");
    ASSERT_NE(a, nullptr) << Errors(ds);
    ASSERT_EQ(WriteFrame(*a, 0), 1) << Errors(*a);
    ASSERT_GE(ds.MakeBackup(), 0) << Errors(ds);
    MEScheme* b = MakeSmallGrid(ds, "b");
    ASSERT_NE(b, nullptr) << Errors(ds);
    ASSERT_EQ(ds.GetNumSchemes(), 2);
    // The restore drops b from the data set.
    ASSERT_GE(ds.RestoreBackup(), 0) << Errors(ds);
    EXPECT_EQ(ds.GetNumSchemes(), 1);
    EXPECT_STREQ(ds.GetSchemeName(0), "a");
    // The scheme made since the backup refuses its calls, with an entry.
    b->KillErr(-9);
    EXPECT_EQ(WriteFrame(*b, 0), -1);
    EXPECT_GT(b->Is_Err(), 0);
    EXPECT_EQ(b->EndModelling(), -1);
    // c, made after the restore, is counted after a, as number 1.
    MEScheme* c = MakeSmallGrid(ds, "c");
    ASSERT_NE(c, nullptr) << Errors(ds);
    EXPECT_EQ(c->Is_Err(), 0) << Errors(*c);
    ASSERT_EQ(WriteFrame(*c, 0), 1) << Errors(*c);
    ASSERT_EQ(WriteFrame(*a, 1), 1) << Errors(*a);
    EXPECT_EQ(ds.GetNumSchemes(), 2);
  }
  MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0) << Errors(ds);
  ASSERT_EQ(ds.GetNumSchemes(), 2);
  const char* names[] = {"a", "c"};
  // a has frames 0 and 1, and c only frame 0.
  const int frames[] = {2, 1};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_STREQ(ds.GetSchemeName(i), names[i]);
    MEGrid g;
    ASSERT_EQ(ds.OpenScheme(i, &g, -1), 1) << Errors(g);
    ASSERT_EQ(g.NumFrames(), frames[i]);
    std::vector<float> t(100);
    for (int f = 0; f < frames[i]; ++f) {
      ASSERT_EQ(g.ReadFrame(f), 1) << Errors(g);
      ASSERT_EQ(g.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << Errors(g);
      EXPECT_EQ(t[99], static_cast<float>(f * 1000 + 99));
    }
  }
}

// A reader follows a scheme through removals of other schemes, which
// renumber it in a data-set file rebuilt, and is told when the scheme it
// follows is removed.
TEST(MEWriterTest, AReaderFollowsASchemeThroughRemovals) {
  mefixture::TempDir dir;
  MEDataSet writer(dir.File("run1").c_str(), "now", "Test Org", 1);
  ASSERT_NE(MakeSmallGrid(writer, "extra"), nullptr) << Errors(writer);
  MEScheme* atmos = MakeSmallGrid(writer, "atmos");
  ASSERT_NE(atmos, nullptr) << Errors(writer);
  ASSERT_EQ(WriteFrame(*atmos, 0), 1) << Errors(*atmos);

  MEDataSet reader(dir.File("run1.DeDOR").c_str(), 2);
  ASSERT_EQ(reader.Is_Err(), 0) << Errors(reader);
  MEGrid g;
  // atmos is opened by name; it is scheme 1 here, after extra.
  ASSERT_EQ(reader.OpenScheme("atmos", &g), 1) << Errors(g);
  ASSERT_EQ(g.NumFrames(), 1);
  std::vector<float> t(100);
  // Writes frame f and has the reader follow: its frames, and the new one's values.
  auto follow = [&](int f) {
    SCOPED_TRACE(f);
    ASSERT_EQ(WriteFrame(*atmos, f), 1) << Errors(*atmos);
    ASSERT_EQ(reader.Sync(), 1) << Errors(reader);
    // SyncUpdate brings the scheme up to the synced header, finding atmos under its new number
    // once extra is removed.
    ASSERT_EQ(g.SyncUpdate(), 1) << Errors(g);
    ASSERT_EQ(g.NumFrames(), f + 1);
    ASSERT_EQ(g.ReadFrame(f), 1) << Errors(g);
    ASSERT_EQ(g.GetScalar("temp", 0, -9, 0, -9, 0, 0, t.data()), 1) << Errors(g);
    EXPECT_EQ(t[99], static_cast<float>(f * 1000 + 99));
  };
  follow(1);
  ASSERT_EQ(writer.RemoveScheme("extra"), 1) << Errors(writer);
  follow(2);
  follow(3);
  ASSERT_EQ(writer.RemoveScheme("atmos"), 1) << Errors(writer);
  EXPECT_EQ(reader.Sync(), 1) << Errors(reader);
  EXPECT_EQ(reader.GetNumSchemes(), 0);
  g.KillErr(-9);
  // Once atmos is gone, SyncUpdate fails with an entry, and fails again on a second call.
  EXPECT_EQ(g.SyncUpdate(), -1);
  EXPECT_GT(g.Is_Err(), 0);
  EXPECT_EQ(g.SyncUpdate(), -1);
}

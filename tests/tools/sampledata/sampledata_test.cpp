// The sample model program as a user and the project's scripts run it: its
// help, its errors, data sets sharing a folder, a run paced line by line, and
// a data set whose grid file was cut short. The data library and Debian's
// Python netCDF4 read back what it wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "medata/medataset.h"
#include "medata/megrid.h"
#include "medata/mescheme.h"
#include "tests/medata/mefixture.h"

namespace {

struct Result {
  int status = -1;
  std::string out, err;
};

std::string ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the program with the arguments (shell words) in `dir`, after the
// shell words of `before` (a limit of the run).
Result Sample(const mefixture::TempDir& dir, const std::string& arguments, const std::string& before = "") {
  Result r;
  const std::string err = dir.File("stderr.txt");
  int status = -1;
  r.out = mefixture::Run("cd '" + dir.Path() + "' && " + before + "'" SAMPLE_TOOL "' " + arguments + " 2>'" +
                             err + "'",
                         &status);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = ReadFile(err);
  std::remove(err.c_str());
  return r;
}

std::string Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos ? "" : "\"" + part + "\" not in:\n" + text;
}

TEST(SampleDataTest, HelpGoesToStandardOutput) {
  mefixture::TempDir dir;
  const Result r = Sample(dir, "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* part : {"usage: medata_sample write NAME", "DIR/RUN becomes the data-set", "DIR/RUN.DeDOR",
                           "RUN_atmos.1.", "(default 24;", "(default 12;", "--pace"})
    EXPECT_EQ(Contains(r.out, part), "");
}

// A grid too large for the memory the run may take: the program says so
// and fails, where it used to abort.
TEST(SampleDataTest, ShortMemoryEndsWithAWordAndAFailure) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  mefixture::TempDir dir;
  const Result r = Sample(dir, "write run --size 200 --frames 1", "ulimit -v 70000 && ");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(Contains(r.err, "medata_sample: out of memory"), "");
}

// What the maxima and minima of a run's grid miss of the frames its data set
// holds, as Debian's Python netCDF4 with numpy finds it from the data file:
// "frames N" when the max-min file's global values and per-point records of
// temp, u, v, w and the wind vector are those of the N frames, else the
// variables whose ranges differ.
std::string RangeVerdict(const mefixture::TempDir& dir, const std::string& run) {
  const std::string script = dir.File("ranges.py");
  mefixture::WriteText(script, R"(import sys, netCDF4, numpy
base = sys.argv[1]
n = int(netCDF4.Dataset(base + '.DeDOR').variables['Scheme-0'].TotalFrames)
bad = []
if n > 0:
    data = netCDF4.Dataset(base + '_atmos.1.1')
    mm = netCDF4.Dataset(base + '_atmos.1.MaxMin')
    for f in (data, mm):
        f.set_auto_maskandscale(False)
    v = {k: numpy.asarray(data.variables[k][:n], dtype=numpy.float32) for k in ('temp', 'u', 'v', 'w')}
    v['ve-wind'] = numpy.sqrt(v['u'] * v['u'] + v['v'] * v['v'] + v['w'] * v['w'])
    for k, a in v.items():
        # The library sums the squares in its own order: a last bit may differ.
        tol = 1e-6 if k == 've-wind' else 0.0
        hi, lo = a.max(axis=0), a.min(axis=0)
        got = [getattr(mm, 'Global-%s-max' % k), getattr(mm, 'Global-%s-min' % k)]
        if not numpy.allclose(got, [hi.max(), lo.min()], rtol=tol, atol=0):
            bad.append('%s %r for %r' % (k, got, [hi.max(), lo.min()]))
        for name, want in ((k + '-max', hi), (k + '-min', lo)):
            if not numpy.allclose(numpy.asarray(mm.variables[name][:]), want, rtol=tol, atol=0):
                bad.append(name + ' per point')
print('frames %d' % n + ''.join(': ' + b for b in bad))
)");
  std::string out = mefixture::Run("/usr/bin/python3 '" + script + "' '" + dir.File(run) + "' 2>&1");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Memory enough for the grid's frames but not for folding them into its
// maxima and minima: the run ends with a word and a failure, never with
// ranges that miss values. A run that ends well has the ranges of every
// frame its data set holds; one that fails has them too, unless its word
// says that a frame, kept, could not be folded into them.
TEST(SampleDataTest, ShortMemoryNeverLeavesRangesThatMissTheFramesWritten) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  for (const int limit : {110000, 120000, 130000}) {
    SCOPED_TRACE(limit);
    mefixture::TempDir dir;
    const Result r =
        Sample(dir, "write run --size 200 --frames 2", "ulimit -v " + std::to_string(limit) + " && ");
    if (r.status == 0) {
      EXPECT_EQ(r.out, "wrote run.DeDOR\n");
      EXPECT_EQ(RangeVerdict(dir, "run"), "frames 2");
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Contains(r.err, "medata_sample: "), "");
    const std::string verdict = RangeVerdict(dir, "run");
    if (r.err.find("into its maxima and minima (its data is kept)") == std::string::npos) {
      EXPECT_EQ(verdict.find(':'), std::string::npos) << verdict << "\n" << r.err;
    }
  }
}

TEST(SampleDataTest, ErrorsNameThePathAndTheSystemsReason) {
  mefixture::TempDir dir;
  std::filesystem::create_directory(dir.File("D.DeDOR"));
  mefixture::WriteText(dir.File("text.DeDOR"), "not a data set\n");
  mefixture::WriteText(dir.File("closed.DeDOR"), "");
  std::filesystem::permissions(dir.File("closed.DeDOR"), std::filesystem::perms::none);
  const bool root = geteuid() == 0;
  const struct {
    const char* arguments;
    int status;
    const char* message;
    bool skipAsRoot; // root reads any file
  } cases[] = {
      {"summary missing", 1, "opening the data set missing.DeDOR: No such file or directory", false},
      {"summary D", 1, "opening the data set D.DeDOR: Is a directory", false},
      {"write D", 1, "creating the data set D.DeDOR: Is a directory", false},
      {"write nowhere/X", 1, "creating the data set nowhere/X.DeDOR: No such file or directory", false},
      {"summary text", 1, "opening the data set text.DeDOR: NetCDF: Unknown file format", false},
      {"summary closed", 1, "opening the data set closed.DeDOR: Permission denied", true},
      {"write X --size 1", 2, "--size needs a whole number of at least 2, not \"1\"", false},
      {"write X --frames", 2, "--frames needs a whole number of at least 1, not \"\"", false},
      {"summary X --pace", 2, "unknown option --pace for summary", false},
      {"", 2, "no command given", false},
  };
  for (const auto& c : cases) {
    if (c.skipAsRoot && root) continue;
    SCOPED_TRACE(c.arguments);
    const Result r = Sample(dir, c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(Contains(r.err, std::string("medata_sample: ") + c.message + "\n"), "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("X.DeDOR")));
}

// The grid scheme of a data set as the library reads it: points, frames, and
// temperatures of the last frame.
struct Grid {
  int nx = 0, frames = 0, running = -1;
  std::vector<float> lastTemp;
};

Grid ReadGrid(const std::string& dataSet) {
  Grid g;
  MEDataSet ds(dataSet.c_str(), 2);
  EXPECT_EQ(ds.Is_Valid(), 1) << dataSet;
  MEGrid grid;
  if (ds.OpenScheme("atmosphere", &grid) < 0) {
    ADD_FAILURE() << "atmosphere of " << dataSet;
    return g;
  }
  int ny = 0, nz = 0;
  grid.GetNumPoints(0, &g.nx, &ny, &nz);
  g.frames = grid.NumFrames();
  g.running = grid.GetModelRunning();
  if (g.frames < 1 || grid.ReadFrame(g.frames - 1) < 0) return g;
  g.lastTemp.resize(static_cast<std::size_t>(g.nx) * ny * nz);
  EXPECT_EQ(grid.GetScalar("temp", 0, -9, 0, -9, 0, -9, g.lastTemp.data()), 1);
  return g;
}

TEST(SampleDataTest, DataSetsInOneFolderKeepTheirOwnFiles) {
  mefixture::TempDir dir;
  const struct {
    const char* name;
    int size, frames;
  } runs[] = {{"A", 4, 2}, {"B", 6, 3}, {"run.v2", 5, 1}};
  for (const auto& run : runs) {
    const Result r = Sample(dir, std::string("write ") + run.name + " --size " + std::to_string(run.size) +
                                     " --frames " + std::to_string(run.frames));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("wrote ") + run.name + ".DeDOR\n");
  }
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    const Grid g = ReadGrid(dir.File(std::string(run.name) + ".DeDOR"));
    EXPECT_EQ(g.nx, run.size);
    EXPECT_EQ(g.frames, run.frames);
    // The values are those of the data set's own file, as netCDF4 reads it.
    const std::string file = dir.File(std::string(run.name) + "_atmos.1.1");
    const std::vector<double> want = mefixture::PythonValues(file, "temp", std::to_string(run.frames - 1));
    ASSERT_EQ(g.lastTemp.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(g.lastTemp[i], static_cast<float>(want[i])) << i;
  }
}

// Runs written into a folder with a blank and one with a letter beyond
// ASCII, beside the look-alike folders that regularising the whole path
// gave: every run stays in its own folder, whole, under the name the program
// says it wrote; the look-alike runs are untouched.
TEST(SampleDataTest, RunsInLookAlikeFoldersStayApart) {
  mefixture::TempDir dir;
  const struct {
    const char* folder;
    int size, frames;
  } runs[] = {{"runs/x y", 4, 2},
              {"runs/x_y", 5, 3},
              {"runs/donn\xc3\xa9"
               "es",
               6, 1},
              {"runs/donn--es", 7, 2}};
  // The look-alikes first: the others must not replace them.
  for (const int i : {1, 3, 0, 2}) {
    const auto& run = runs[i];
    SCOPED_TRACE(run.folder);
    std::filesystem::create_directories(dir.File(run.folder));
    const Result r = Sample(dir, std::string("write '") + run.folder + "/Run X' --size " +
                                     std::to_string(run.size) + " --frames " + std::to_string(run.frames));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("wrote ") + run.folder + "/Run_X.DeDOR\n");
  }
  for (const auto& run : runs) {
    SCOPED_TRACE(run.folder);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.File(run.folder)))
      files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Run_X.DeDOR", "Run_X_atmos.1.1", "Run_X_atmos.1.MaxMin",
                                               "Run_X_plume.3.1", "Run_X_plume.3.MaxMin",
                                               "Run_X_stations.2.1", "Run_X_stations.2.MaxMin"}));
    const Grid g = ReadGrid(dir.File(std::string(run.folder) + "/Run_X.DeDOR"));
    EXPECT_EQ(g.nx, run.size);
    EXPECT_EQ(g.frames, run.frames);
    const std::string file = dir.File(std::string(run.folder) + "/Run_X_atmos.1.1");
    const std::vector<double> want = mefixture::PythonValues(file, "temp", std::to_string(run.frames - 1));
    ASSERT_EQ(g.lastTemp.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(g.lastTemp[i], static_cast<float>(want[i])) << i;
    // The summary takes the NAME the run was written with.
    const Result r = Sample(dir, std::string("summary '") + run.folder + "/Run X'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Contains(r.out, "data set Run_X.DeDOR\n"), "");
  }
}

TEST(SampleDataTest, PacedRunWritesAFrameForEachLine) {
  mefixture::TempDir dir;
  const std::string out = dir.File("out.txt");
  FILE* model = popen(("cd '" + dir.Path() +
                       "' && exec '" SAMPLE_TOOL "' write P --size 4 --frames 3 --pace >'" + out + "' 2>&1")
                          .c_str(),
                      "w");
  ASSERT_NE(model, nullptr);
  auto waitFor = [&](const std::string& line) {
    for (int i = 0; i < 600; ++i) {
      if (ReadFile(out).find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  for (int f = 0; f < 2; ++f) {
    std::fputs("next\n", model);
    std::fflush(model);
    ASSERT_TRUE(waitFor("frame " + std::to_string(f) + "\n")) << ReadFile(out);
    // The model now waits: a reader sees it running, with the frames so far.
    const Grid g = ReadGrid(dir.File("P.DeDOR"));
    EXPECT_EQ(g.frames, f + 1);
    EXPECT_EQ(g.running, 1);
    EXPECT_EQ(ReadFile(out).find("frame " + std::to_string(f + 1)), std::string::npos);
  }
  // The end of its input ends the run with the frames written so far.
  const int status = pclose(model);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(out);
  EXPECT_EQ(Contains(ReadFile(out), "standard input ended after 2 of 3 frames"), "");
  MEDataSet ds(dir.File("P.DeDOR").c_str(), 2);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme("atmosphere", &grid), 1);
  EXPECT_EQ(grid.NumFrames(), 2);
  EXPECT_EQ(grid.GetModelRunning(), 0);
}

// A grid file cut short, as by a copy that stopped half way: the frames the
// file still holds read as written; every frame past the cut is a read error
// that names the file, never fill values; the file is left as it is.
TEST(SampleDataTest, AGridFileCutShortKeepsItsWholeFramesAndRefusesTheRest) {
  constexpr int kFrames = 12; // the program's default, as its size
  mefixture::TempDir dir;
  const Result r = Sample(dir, "write run");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string file = dir.File("run_atmos.1.1");
  const std::vector<double> written = mefixture::PythonValues(file, "temp", ":");
  ASSERT_EQ(written.size() % kFrames, 0u);
  const std::size_t points = written.size() / kFrames;
  // As a copy of the default grid file (713,132 bytes) that stopped at 300,000.
  const std::uintmax_t cut = 300000;
  ASSERT_GT(std::filesystem::file_size(file), 2 * cut);
  std::filesystem::resize_file(file, cut);

  MEDataSet ds(dir.File("run.DeDOR").c_str(), 2);
  ASSERT_EQ(ds.Is_Err(), 0);
  MEGrid grid;
  ASSERT_EQ(ds.OpenScheme("atmosphere", &grid), 1);
  ASSERT_EQ(grid.NumFrames(), kFrames);
  int whole = 0;
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    grid.ReadFrame(f);
    std::vector<float> temp(points, -1.0f);
    if (grid.GetScalar("temp", 0, -9, 0, -9, 0, -9, temp.data()) == 1) {
      EXPECT_EQ(whole, f) << "a frame past the cut read";
      ++whole;
      for (std::size_t i = 0; i < points; ++i)
        ASSERT_EQ(temp[i], static_cast<float>(written[static_cast<std::size_t>(f) * points + i])) << i;
      continue;
    }
    std::string text;
    int code = 0;
    ASSERT_EQ(grid.GetErr(text, nullptr, &code), 1);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(Contains(text, "Frame " + std::to_string(f) + ": File " + file + " is cut short: it holds " +
                                 std::to_string(cut) + " bytes"),
              "");
    grid.KillErr(-9);
  }
  EXPECT_GT(whole, 0);
  EXPECT_LT(whole, kFrames);
  EXPECT_EQ(std::filesystem::file_size(file), cut);
}

} // namespace

// The DeDOR schemes' data access: coordinate systems from the header codes,
// data that does not vary in time read once, values equal to an independent
// read of the files (Python's netCDF4), damaged headers (edited with
// netCDF4 in copies of a data set the model program wrote) refused with
// their codes while the other schemes load, a grid file cut short, grids
// past the largest point count, the stations' trace of a running model, and
// stations that come, go and move between frames.
#include "vuvudod/scene/dedorscheme.h"

#include "tests/tempdir.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/scene/movingstations.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/scene/dedorfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace scenetest;

namespace {

constexpr double kDeg = 3.141592653589793 / 180.0;

// The sample data set, written once for the suite.
std::unique_ptr<TempDir> sampleFolder;
std::string sampleDir;

class DeDORSchemeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    sampleFolder = std::make_unique<TempDir>("dedorscheme");
    sampleDir = sampleFolder->Path();
    ASSERT_FALSE(sampleDir.empty());
    const std::string cmd =
        "cd " + sampleDir + " && " MEDATA_SAMPLE " write run --size 4 --frames 3 > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static void TearDownTestSuite() { sampleFolder.reset(); }
  void SetUp() override {
    SigHold_c::DisableHolds();
    UnloadAllDataFiles();
    DataSpaceResetAll();
    // Each test a gesture of its own: what an earlier one told is told again.
    ForgetFailuresTold();
    twstubs::ClearMessages();
    riri3z.Receive();
  }
  void TearDown() override {
    UnloadAllDataFiles();
    DataSpaceResetAll();
  }
  // A copy of the data set in its own folder, edited by a Python statement
  // with `h` the opened data-set file (netCDF4, in append mode).
  std::string EditedCopy(const std::string& name, const std::string& edit) {
    const std::string dir = sampleDir + "/" + name;
    const std::string script = dir + "/edit.py";
    EXPECT_EQ(std::system(("mkdir -p " + dir + " && cp " + sampleDir + "/run* " + dir).c_str()), 0);
    std::ofstream(script) << "import netCDF4\nh = netCDF4.Dataset('" << dir << "/run.DeDOR', 'a')\n"
                          << edit << "\nh.close()\n";
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0) << "python3-netcdf4 is needed";
    return dir + "/run.DeDOR";
  }
  std::string Messages() {
    std::string all;
    for (const auto& m : twstubs::Messages()) all += m.text + "\n";
    return all;
  }
  coretest::Riri3zEnd riri3z;
  RecordingMakers makers;
};

} // namespace

// Header codes 1, 2 and 4 make the planar, global spherical and registered
// kinds; a global spherical grid's degrees are radians before normalising,
// so its centre goes to the cube's centre; any other code is 16.
TEST_F(DeDORSchemeTest, CoordinateSystemsFromTheHeaderCode) {
  const float max[3] = {20, 50, 1000}, min[3] = {10, 40, 0};
  {
    auto cs = DeDORMakeCoordinateSystem(1, max, min, 0, 0, 0);
    EXPECT_NE(dynamic_cast<CartesianCoordinateSystem*>(cs.get()), nullptr);
    double nx, ny, nz;
    cs->ToNormalized(15, 45, 500, nx, ny, nz);
    EXPECT_NEAR(nx, 0, 1e-9);
  }
  {
    auto cs = DeDORMakeCoordinateSystem(2, max, min, 0, 0, 0);
    ASSERT_NE(dynamic_cast<GlobalSphericalCoordinateSystem*>(cs.get()), nullptr);
    double nx, ny, nz;
    cs->ToNormalized(15 * kDeg, 45 * kDeg, 0, nx, ny, nz);
    EXPECT_NEAR(nx, 0, 1e-6);
    EXPECT_NEAR(ny, 0, 1e-6);
    // The corner (north-east) reaches the cube's side on one axis.
    cs->ToNormalized(20 * kDeg, 50 * kDeg, 0, nx, ny, nz);
    EXPECT_NEAR(std::max(std::fabs(nx), std::fabs(ny)), 450.0, 1e-6);
  }
  {
    auto cs = DeDORMakeCoordinateSystem(4, max, min, 0, 0, 0);
    EXPECT_NE(dynamic_cast<RegisteredCartesianCoordinateSystem*>(cs.get()), nullptr);
  }
  for (int code : {0, 3, 8}) {
    SCOPED_TRACE(code);
    try {
      DeDORMakeCoordinateSystem(code, max, min, 0, 0, 0);
      ADD_FAILURE() << "made";
    } catch (const AppError_c& e) {
      EXPECT_EQ(e.GetCode(), 16);
      EXPECT_NE(std::string(static_cast<const char*>(e.GetMessage())).find(std::to_string(code)),
                std::string::npos)
          << static_cast<const char*>(e.GetMessage());
    }
  }
  EXPECT_EQ(CoordinateSystemCount(), 0);
}

// Values equal Python's netCDF4 read of the scheme file; locations, which
// do not vary in time, are one block for every frame, read once, and its
// Release with any frame unlocks it.
TEST_F(DeDORSchemeTest, ValuesEqualTheFilesAndFixedDataIsReadOnce) {
  new DeDORFile(21, (sampleDir + "/run.DeDOR").c_str());
  DataGrid* grid = DataGridList().back();
  const int temp = grid->FindScalar("temp");
  const std::string out = sampleDir + "/temp.txt";
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"import netCDF4\n"
                         "v = netCDF4.Dataset('" +
                         sampleDir +
                         "/run_atmos.1.1').variables['temp'][:]\n"
                         "open('" +
                         out + "', 'w').write(' '.join(repr(float(x)) for x in v.filled().ravel()))\"")
                            .c_str()),
            0);
  std::ifstream in(out);
  std::vector<double> want((std::istream_iterator<double>(in)), std::istream_iterator<double>());
  ASSERT_EQ(want.size(), 3u * 32u);
  for (int frame = 0; frame < 3; ++frame) {
    const DataContainXD_c<float>* values = grid->GetScalar(temp, frame);
    ASSERT_NE(values, nullptr);
    for (int n = 0; n < 32; ++n)
      EXPECT_EQ(values->GetData()[n], static_cast<float>(want[frame * 32 + n])) << frame << " " << n;
    grid->ReleaseScalar(temp, frame);
  }
  // Locations: one read for all frames.
  const int64_t spaces = DataSpaceCount();
  DataContainXD_c<Point3f>* first = grid->GetLocations(-1, 0);
  grid->ReleaseLocations(-1, 0);
  DataContainXD_c<Point3f>* later = grid->GetLocations(-1, 2);
  EXPECT_EQ(later, first);
  EXPECT_EQ(DataSpaceCount(), spaces + 1);
  grid->ReleaseLocations(-1, 1); // any frame's Release unlocks it
  DataSpaceCommitAll();
  while (DataSpacePurgeOne(3)) {}
  EXPECT_EQ(DataSpaceCount(), 0);
  EXPECT_TRUE(UnloadDataFile(21));
}

// Damaged headers: each refuses its scheme with its code and text, and the
// other schemes still load.
TEST_F(DeDORSchemeTest, DamagedHeadersAreRefusedWithTheirCodes) {
  struct Case {
    const char* name;
    const char* edit;
    const char* text;     // in the report
    size_t schemesLoaded; // of the three
  };
  const Case cases[] = {
      {"vector", "h.variables['Scheme-1'].setncattr('SchemeType', 'Vector')", "Vector", 2},
      {"chart", "h.variables['Scheme-0--TimeStamp'][:] = [0, 3600, 3600]", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    twstubs::ClearMessages();
    const std::string path = EditedCopy(c.name, c.edit);
    auto* file = new DeDORFile(22, path.c_str());
    size_t schemes = 0;
    for (DataClass* cls : file->Classes()) schemes += cls->schemes.size();
    EXPECT_EQ(schemes, c.schemesLoaded) << Messages();
    EXPECT_NE(Messages().find(c.text), std::string::npos) << Messages();
    EXPECT_TRUE(UnloadDataFile(22));
    riri3z.Receive();
  }
}

namespace {

// Which model displays the file asked for.
std::vector<std::string> displaysMade;

void Note(const char* what, DataScheme& s) {
  const twString name = s.GetName();
  displaysMade.push_back(std::string(what) + "(" + static_cast<const char*>(name) + ")");
}

void InstallNotingDisplays() {
  InstallModelDisplay(GridDisplay_c{"3d_Atmos", [](DataGrid& g) { Note("AtmosWind", g); }});
  InstallModelDisplay(DiscreteDisplay_c{"TelTowers", [](DataDiscrete& s) { Note("TelTowers", s); }});
  InstallModelDisplay(DiscreteDisplay_c{"MetTower", [](DataDiscrete& s) { Note("MetTower", s); }});
  InstallModelDisplay(DiscreteDisplay_c{"Sodars", [](DataDiscrete& s) { Note("Sodars", s); }});
}

} // namespace

// The model displays of special mode 1 go to schemes of exactly these names.
TEST_F(DeDORSchemeTest, ModelDisplaysGoToTheExactSchemeNames) {
  struct Case {
    const char* grid;
    const char* stations;
    std::vector<std::string> displays;
  };
  const Case cases[] = {
      {"3d_Atmos", "TelTowers", {"AtmosWind(3d_Atmos)", "TelTowers(TelTowers)"}},
      {"3d_atmos", "Sodars", {"Sodars(Sodars)"}},
      {"atmosphere", "MetTower", {"MetTower(MetTower)"}},
      {"atmosphere", "metTower", {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid + std::string(" ") + c.stations);
    const std::string edit = std::string("import numpy\n") +
                             "def rename(i, name):\n"
                             "    h.variables['Scheme-%d' % i].setncattr('SchemeName', name)\n"
                             "    h.variables['SchemeNames'][i] = netCDF4.stringtoarr(name, 65)\n"
                             "rename(0, '" +
                             c.grid + "')\nrename(1, '" + c.stations + "')";
    const std::string path = EditedCopy("names" + std::to_string(n++), edit);
    InstallNotingDisplays();
    auto* file = new DeDORFile(24, path.c_str());
    displaysMade.clear();
    file->CreateModelDisplays();
    EXPECT_EQ(displaysMade, c.displays);
    EXPECT_TRUE(UnloadDataFile(24));
    riri3z.Receive();
  }
}

// A grid file cut short inside its last frame (as by a copy that stopped):
// the frames before it read as they did; the cut frame is code 58 naming
// the scheme, with the library's text naming the file, and asking again
// gives the same error, not fill values kept from the first try.
TEST_F(DeDORSchemeTest, AFramePastTheEndOfItsFileIsCode58) {
  const std::string dir = sampleDir + "/cut";
  ASSERT_EQ(std::system(("mkdir -p " + dir + " && cp " + sampleDir + "/run* " + dir).c_str()), 0);
  const std::string gridFile = dir + "/run_atmos.1.1";
  std::filesystem::resize_file(gridFile, std::filesystem::file_size(gridFile) - 1);
  new DeDORFile(25, (dir + "/run.DeDOR").c_str());
  DataGrid* grid = DataGridList().back();
  int refused = -1;
  for (int frame = 0; frame < 3; ++frame) {
    for (int scalar = 0; scalar < grid->NumScalars(); ++scalar) {
      SCOPED_TRACE(std::to_string(frame) + " " + std::to_string(scalar));
      try {
        EXPECT_NE(grid->GetScalar(scalar, frame), nullptr);
        grid->ReleaseScalar(scalar, frame);
      } catch (const AppError_c& e) {
        const std::string text = static_cast<const char*>(e.GetMessage());
        EXPECT_EQ(frame, 2) << text;
        EXPECT_EQ(e.GetCode(), 58);
        EXPECT_EQ(
            text.rfind("Error in DEDOR scheme atmosphere\n  Frame 2: File " + gridFile + " is cut short", 0),
            0u)
            << text;
        refused = scalar;
      }
    }
  }
  ASSERT_GE(refused, 0) << "the cut frame read";
  try {
    grid->GetScalar(refused, 2);
    ADD_FAILURE() << "the cut frame read on the second try";
  } catch (const AppError_c& e) {
    EXPECT_EQ(e.GetCode(), 58);
  }
  EXPECT_TRUE(UnloadDataFile(25));
}

// A grid file whose dimensions give more points than 32-bit indices reach
// (the file rewritten by netCDF4 in its own format, whose unwritten data
// takes no room; the header's point-count tables follow) is refused with
// code 40 naming the grid and its counts, before anything is allocated or
// read; the file's other schemes still load and unload.
TEST_F(DeDORSchemeTest, GridsPastTheLargestPointCountAreRefused) {
  struct Case {
    const char* name;
    int x, y, z;
  };
  const Case cases[] = {{"exactly2p31", 65536, 32768, 1}, {"huge", 65536, 65536, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = sampleDir + "/" + c.name;
    ASSERT_EQ(std::system(("mkdir -p " + dir + " && cp " + sampleDir + "/run* " + dir).c_str()), 0);
    std::ofstream(dir + "/big.py")
        << "import netCDF4, os\n"
        << "sizes = {'NumberXPoints': " << c.x << ", 'NumberYPoints': " << c.y << ", 'NumberZPoints': " << c.z
        << "}\n"
        << "src = netCDF4.Dataset('run_atmos.1.1')\n"
        << "dst = netCDF4.Dataset('big.nc', 'w', format='NETCDF4')\n"
        << "for name, d in src.dimensions.items():\n"
        << "    dst.createDimension(name, None if d.isunlimited() else sizes.get(name, len(d)))\n"
        << "for name, v in src.variables.items():\n"
        << "    attrs = {a: v.getncattr(a) for a in v.ncattrs()}\n"
        << "    w = dst.createVariable(name, v.dtype, v.dimensions, fill_value=attrs.pop('_FillValue', "
           "None))\n"
        << "    w.setncatts(attrs)\n"
        << "    if v.dimensions == ('FrameNumber',): w[:] = v[:]\n"
        << "dst.setncatts({a: src.getncattr(a) for a in src.ncattrs()})\n"
        << "src.close()\n"
        << "dst.close()\n"
        << "os.replace('big.nc', 'run_atmos.1.1')\n"
        << "h = netCDF4.Dataset('run.DeDOR', 'a')\n"
        << "for a in 'XYZ':\n"
        << "    h.variables['Scheme-0--Num' + a + 'Points'][:] = [sizes['Number' + a + 'Points']] * 3\n"
        << "h.close()\n";
    ASSERT_EQ(std::system(("cd " + dir + " && /usr/bin/python3 big.py").c_str()), 0)
        << "python3-netcdf4 is needed";
    new DeDORFile(26, (dir + "/run.DeDOR").c_str());
    DataGrid* grid = nullptr;
    for (DataGrid* g : DataGridList())
      if (std::string(static_cast<const char*>(g->GetName())) == "atmosphere") grid = g;
    ASSERT_NE(grid, nullptr) << Messages();
    const std::string want = "Unable to build DataGrid: 'atmosphere' has " + std::to_string(c.x) + " x " +
                             std::to_string(c.y) + " x " + std::to_string(c.z) +
                             " points, more than 2147483647";
    const std::function<void()> steps[] = {
        [&] { grid->GetNX(0); },
        [&] { grid->GetLocations(-1, 0); },
        [&] { grid->GetScalar(0, 1); },
        [&] {
          DataContainXD_c<float>*max = nullptr, *min = nullptr;
          grid->GetScalarMaxMin(0, max, min);
        },
    };
    for (const auto& step : steps) {
      try {
        step();
        ADD_FAILURE() << "no error";
      } catch (const AppError_c& e) {
        EXPECT_EQ(e.GetCode(), 40);
        EXPECT_EQ(std::string(static_cast<const char*>(e.GetMessage())), want);
      }
    }
    EXPECT_EQ(DataSchemeList().size(), 3u);
    EXPECT_TRUE(UnloadDataFile(26));
    riri3z.Receive();
  }
}

// With debugging on, the stations trace on the standard output whether the
// library says their model still runs; without it they print nothing.
TEST_F(DeDORSchemeTest, StationsTraceTheModelRunningFlagWhenDebugging) {
  const std::string running =
      EditedCopy("live", "import numpy\nh.variables['Scheme-1'].setncattr('ModelRunning', numpy.int16(1))");
  const int debugFlags = StartDebugFlags;
  struct Case {
    std::string path;
    int flags;
    int answer;
    const char* trace;
  };
  const Case cases[] = {
      {sampleDir + "/run.DeDOR", 0, 0, ""},
      {sampleDir + "/run.DeDOR", 4, 0, "stations ModelRunningFlag = 0 \n"},
      {running, 4, 1, "stations ModelRunningFlag = 1 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.flags));
    new DeDORFile(26, c.path.c_str());
    DataScheme* stations = nullptr;
    for (DataScheme* s : DataSchemeList())
      if (dynamic_cast<DataDiscrete*>(s) && static_cast<const char*>(s->GetName()) == std::string("stations"))
        stations = s;
    ASSERT_NE(stations, nullptr);
    StartDebugFlags = c.flags;
    testing::internal::CaptureStdout();
    const int answer = stations->IsModelRunning();
    const std::string trace = testing::internal::GetCapturedStdout();
    StartDebugFlags = debugFlags;
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(trace, c.trace);
    EXPECT_TRUE(UnloadDataFile(26));
    riri3z.Receive();
  }
}

// Stations whose count and places change from frame to frame (64, then 2,
// then 70, written through the library): each frame's block holds that
// frame's stations at their own places and values, however the frames are
// asked for.
TEST_F(DeDORSchemeTest, StationsThatComeGoAndMoveAreReadPerFrame) {
  const std::vector<int> counts = {64, 2, 70};
  const std::string dir = sampleDir + "/moving";
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  ASSERT_EQ(movingstations::Write(dir + "/moving", counts), "");
  new DeDORFile(27, (dir + "/moving.DeDOR").c_str());
  DataDiscrete* stations = nullptr;
  for (DataScheme* s : DataSchemeList())
    if (auto* d = dynamic_cast<DataDiscrete*>(s)) stations = d;
  ASSERT_NE(stations, nullptr) << Messages();
  twstubs::ClearMessages();
  const CoordinateSystem* cs = stations->GetCoordinateSystem();
  ASSERT_NE(cs, nullptr);
  const int temp = stations->FindScalar("temp");
  ASSERT_GE(temp, 0);
  EXPECT_EQ(stations->GetMaxNumPoints(), 70);
  for (int frame : {1, 0, 2, 1, 2, 0}) {
    SCOPED_TRACE(frame);
    const int n = counts[static_cast<size_t>(frame)];
    EXPECT_EQ(stations->GetNumPoints(-1, frame), n);
    int32_t count = -1;
    const float* xyz = stations->GetLocations(-1, frame, count);
    ASSERT_EQ(count, n);
    ASSERT_NE(xyz, nullptr);
    for (int i = 0; i < n; ++i) {
      float want[3];
      cs->ToNormalizedF(movingstations::StationX(frame, i), movingstations::StationY(frame, i),
                        movingstations::StationZ(frame, i), want[0], want[1], want[2]);
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(xyz[3 * i + k], want[k], 1e-3) << i << " " << k;
    }
    stations->ReleaseLocations(-1, frame);
    const float* t = stations->GetScalar(temp, frame);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < n; ++i) ASSERT_EQ(t[i], movingstations::Temp(frame, i)) << i;
    stations->ReleaseScalar(temp, frame);
  }
  EXPECT_EQ(Messages(), "");
  EXPECT_TRUE(UnloadDataFile(27));
}

// A scalar without a time dimension holds the first frame's stations; where
// a later frame has more, that frame's block still has one value per
// station of its own, missing past the first frame's.
TEST_F(DeDORSchemeTest, ValuesThatDoNotVaryCoverEveryFramesStations) {
  const std::vector<int> counts = {3, 7, 3};
  const std::string dir = sampleDir + "/growing";
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  ASSERT_EQ(movingstations::Write(dir + "/growing", counts, {true, false}), "");
  new DeDORFile(28, (dir + "/growing.DeDOR").c_str());
  DataDiscrete* stations = nullptr;
  for (DataScheme* s : DataSchemeList())
    if (auto* d = dynamic_cast<DataDiscrete*>(s)) stations = d;
  ASSERT_NE(stations, nullptr) << Messages();
  twstubs::ClearMessages();
  const int elev = stations->FindScalar("elev");
  ASSERT_GE(elev, 0);
  for (int frame : {1, 0, 2, 1}) {
    SCOPED_TRACE(frame);
    const int n = stations->GetNumPoints(elev, frame);
    ASSERT_EQ(n, counts[static_cast<size_t>(frame)]);
    const float* e = stations->GetScalar(elev, frame);
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < n; ++i) {
      if (i < counts[0])
        EXPECT_EQ(e[i], movingstations::Elev(i)) << i;
      else
        EXPECT_TRUE(std::isnan(e[i])) << i << " " << e[i];
    }
    stations->ReleaseScalar(elev, frame);
  }
  EXPECT_EQ(Messages(), "");
  EXPECT_TRUE(UnloadDataFile(28));
}

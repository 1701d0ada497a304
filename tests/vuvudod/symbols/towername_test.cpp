// Station names of the tower display read from a model data set: the
// sample data set written by the model program, its stations' name variable
// renamed "TowerName" with Python's netCDF4, gives each station the name
// netCDF4 reads; a station outside the scheme or a scheme without the
// variable gives none. The name is drawn centred under the point, in index
// 14, at the zoom's size. Stations that come and go between frames are named
// from the frame shown, at once.
#include "vuvudod/symbols/tower.h"

#include "medata/menetcdf.h"
#include "tests/vuvudod/scene/movingstations.h"
#include "tests/vuvudod/symbols/points_testkit.h"
#include "twClib/debug.h"
#include "vuvudod/core/frame.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/stext.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/datafile.h"
#include "vuvudod/scene/dedorfile.h"
#include "vuvudod/symbols/points.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace ptkit;

namespace {

std::string sampleDir;

class TowerNameTest : public PointsFixture {
protected:
  static void SetUpTestSuite() {
    names.clear();
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/towernameXXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    sampleDir = buf.data();
    const std::string cmd = "cd " + sampleDir +
                            " && " MEDATA_SAMPLE " write run --size 4 --frames 1 > /dev/null" +
                            " && mkdir named && cp run* named/";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ofstream(sampleDir + "/edit.py") << "import netCDF4\n"
                                             "h = netCDF4.Dataset('"
                                          << sampleDir
                                          << "/named/run_stations.2.1', 'a')\n"
                                             "h.renameVariable('StationName', 'TowerName')\n"
                                             "for n in netCDF4.chartostring(h.variables['TowerName'][:]):\n"
                                             "    print(n)\n"
                                             "h.close()\n";
    FILE* p = popen(("/usr/bin/python3 " + sampleDir + "/edit.py").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256];
    while (fgets(line, sizeof line, p)) {
      std::string s(line);
      while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
      names.push_back(s);
    }
    ASSERT_EQ(pclose(p), 0) << "python3-netcdf4 is needed";
  }
  static void TearDownTestSuite() { (void)std::system(("rm -rf " + sampleDir).c_str()); }
  void TearDown() override {
    UnloadDataFile(kFileId);
    Vuvu.specialMode = 0;
    ViewValues = ViewValues_c();
    PointsFixture::TearDown();
  }
  // The stations of the data set in `folder` (of `file`.DeDOR there).
  DataDiscrete& Stations(const std::string& folder, const std::string& file = "run") {
    auto* dedor = new DeDORFile(kFileId, (sampleDir + "/" + folder + "/" + file + ".DeDOR").c_str());
    for (DataClass* c : dedor->Classes())
      for (DataDiscrete* d : c->discretes)
        if (TextOf(d->GetName()) == "stations") return *d;
    ADD_FAILURE() << "no stations";
    throw std::runtime_error("no stations");
  }
  static constexpr int32_t kFileId = 41;
  static std::vector<std::string> names;
};
std::vector<std::string> TowerNameTest::names;

std::string WithoutBlanks(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

TEST_F(TowerNameTest, NamesAreTheDataSetsAndMissingOnesAreNone) {
  ASSERT_EQ(names.size(), 6u);
  DataDiscrete& stations = Stations("named");
  for (int32_t i = 0; i < 6; ++i) {
    std::string name;
    ASSERT_TRUE(ReadTowerName(stations, i, &name)) << i;
    EXPECT_EQ(name, names[static_cast<std::size_t>(i)]);
  }
  for (int32_t i : {-1, 6, 1000}) {
    std::string name = "unchanged";
    EXPECT_FALSE(ReadTowerName(stations, i, &name)) << i;
    EXPECT_EQ(name, "unchanged");
  }
  UnloadDataFile(kFileId);
  DataDiscrete& plain = Stations(".");
  std::string name;
  EXPECT_FALSE(ReadTowerName(plain, 0, &name));
}

TEST_F(TowerNameTest, TheNameIsDrawnUnderThePointAtTheZoomSize) {
  DataDiscrete& stations = Stations("named");
  ViewValues.tz = 875.0f; // label size 0.28
  const float size = 0.28f * 0.25f;
  const float p[3] = {100.0f, 50.0f, 7.0f};
  STFontSet(1); // the font the arrows and labels leave selected
  Clear();
  DrawTowerName(stations, 2, p, false);
  const auto texts = DrawnTexts(size);
  ASSERT_FALSE(texts.empty());
  std::string drawn;
  for (const Text& t : texts) {
    drawn += t.text;
    EXPECT_NEAR(t.y, 50.0f - TowerNameOffset(0.28f), 1e-4f);
    EXPECT_EQ(t.z, 7.0f);
  }
  EXPECT_EQ(WithoutBlanks(drawn), WithoutBlanks(names[2]));
  for (const Call& c : Only("Polyline")) EXPECT_EQ(c.colour, 14);
  // Centred: the text's first stroke starts left of the point.
  EXPECT_LT(texts[0].x, 100.0f);
  // Without a name nothing is drawn; in the pick pass only the box.
  Clear();
  DrawTowerName(stations, 99, p, false);
  EXPECT_TRUE(Calls().empty());
  Clear();
  DrawTowerName(stations, 2, p, true);
  EXPECT_TRUE(Only("Polyline").empty());
  EXPECT_FALSE(Only("Polygon").empty());
}

// Stations that come and go (2, then 5; the names written once, for the
// first frame's two): shown at frame 1 while the library last read frame 0,
// each station is named from frame 1, at once; those without a name have
// none, and no read goes past the data (which would wait half a minute for
// a writer).
TEST_F(TowerNameTest, StationsThatComeAndGoAreNamedFromTheFrameShown) {
  ASSERT_EQ(std::system(("mkdir -p " + sampleDir + "/moving").c_str()), 0);
  ASSERT_EQ(movingstations::Write(sampleDir + "/moving/towers", {2, 5}, {false, true}), "");
  DataDiscrete& stations = Stations("moving", "towers");
  int32_t count = 0;
  ASSERT_NE(stations.GetLocations(-1, 0, count), nullptr);
  stations.ReleaseLocations(-1, 0);
  stations.UseFrames();
  FrameGoTo(DataTime_c(movingstations::FrameTime(1)));
  ASSERT_EQ(stations.GetCurrentFrame(), 1);
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    std::string name;
    const bool named = ReadTowerName(stations, i, &name);
    if (i < 2) {
      EXPECT_TRUE(named);
      EXPECT_EQ(name, movingstations::Name(i));
    } else {
      EXPECT_TRUE(!named || name.empty()) << name;
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  stations.ReleaseFrames();
}

// While it lives the stations' name variable cannot be read (every other
// variable can), and the library's retries do not wait.
class UnreadableNames {
public:
  UnreadableNames() {
    MENc.varget = [](int ncid, int varid, const long* start, const long* count, void* values) {
      char name[NC_MAX_NAME + 1] = {0};
      if (nc_inq_varname(ncid, varid, name) == NC_NOERR && std::string(name) == "TowerName") return -1;
      return MENcDefault.varget(ncid, varid, start, count, values);
    };
    twSetSleepHook([](unsigned) {});
  }
  ~UnreadableNames() {
    MENc = MENcDefault;
    twSetSleepHook(nullptr);
  }
};

// A name that cannot be read is no name, and no error of the scheme's later
// reads: its stations' locations and scalars read on as before.
TEST_F(TowerNameTest, ANameThatCannotBeReadLeavesNoErrorForTheNextRead) {
  DataDiscrete& stations = Stations("named");
  const int32_t frame = stations.GetCurrentFrame();
  ASSERT_GE(frame, 0);
  ASSERT_GT(stations.NumScalars(), 0);
  const struct {
    const char* read;
    bool (*run)(DataDiscrete&, int32_t frame);
  } reads[] = {
      {"locations",
       [](DataDiscrete& s, int32_t f) {
         int32_t count = 0;
         const float* xyz = s.GetLocations(-1, f, count);
         if (xyz) s.ReleaseLocations(-1, f);
         return xyz && count == 6;
       }},
      {"a scalar",
       [](DataDiscrete& s, int32_t f) {
         const float* values = s.GetScalar(0, f);
         if (values) s.ReleaseScalar(0, f);
         return values != nullptr;
       }},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.read);
    {
      UnreadableNames unreadable;
      std::string name = "unchanged";
      EXPECT_FALSE(ReadTowerName(stations, 0, &name));
      EXPECT_EQ(name, "unchanged");
    }
    try {
      EXPECT_TRUE(r.run(stations, frame));
    } catch (twError& error) {
      ADD_FAILURE() << "the read reported: " << static_cast<const char*>(error.GetMessage());
    }
  }
  std::string name;
  EXPECT_TRUE(ReadTowerName(stations, 0, &name));
  EXPECT_EQ(name, names[0]);
}

} // namespace

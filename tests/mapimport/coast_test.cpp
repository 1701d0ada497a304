// GMT coastlines written as maps of every text kind: DXF (by ezdxf, judged
// by ezdxf and GDAL), DLG in UTM, Albers and degrees and the French Lambert
// form (projected forward by pyproj), each read back within the tolerance of
// its inverse projection.
#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <sstream>

#include "mapimport/dlgmap.h"
#include "tests/mapimport/maptest.h"

namespace {

using maptest::Map;
using maptest::ReadMap;

constexpr double kDeg = 0.0174532925199433;

class Coast : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"gmt", "ogrinfo", "ogr2ogr"}) {
      if (!maptest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    int status = 0;
    maptest::Run("/usr/bin/python3 -c 'import ezdxf, pyproj' 2>/dev/null", &status);
    if (status != 0) GTEST_SKIP() << "python3-ezdxf or python3-pyproj is not installed";
  }

  // gmt coast -W -M over the region, at low resolution.
  std::string CoastText(const std::string& region) {
    int status = 0;
    const std::string text = maptest::Run("gmt coast -R" + region + " -Dl -W -M 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    return maptest::WriteFixture("coast.txt", text);
  }

  // Makes the map of the given form; returns its path (and the expectation
  // beside it, path + ".expect").
  std::string MakeMap(const std::string& form, const std::string& region) {
    const std::string coast = CoastText(region);
    const std::string out = maptest::TempPath("coast." + form);
    int status = 0;
    const std::string log = maptest::Run("/usr/bin/python3 " + maptest::SourceDir() + "/coast_maps.py " +
                                             form + " " + coast + " " + out + " 2>&1",
                                         &status);
    EXPECT_EQ(status, 0) << log;
    return out;
  }

  void ExpectMatches(const Map& m, const std::vector<maptest::Segment>& want, double tolerance) {
    ASSERT_EQ(m.segments.size(), want.size());
    EXPECT_EQ(m.lines, static_cast<int>(want.size()));
    double worst = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(m.segments[i].points.size(), want[i].points.size()) << i;
      for (std::size_t k = 0; k < want[i].points.size(); ++k) {
        worst = std::fmax(worst, std::fabs(m.segments[i].points[k] - want[i].points[k]));
      }
    }
    EXPECT_LE(worst, tolerance);
  }
};

TEST_F(Coast, ProjectedDlgAndFrenchMapsReadBack) {
  const struct {
    const char* form;
    const char* region;
    double toleranceDegrees;
  } cases[] = {
      {"dlg0", "-82/-80/24/31", 1e-8},  // UTM zone 17 near 81 W
      {"dlg3", "0/12/36/46", 1e-7},     // Albers around its meridian, 6 E
      {"dlg8", "-82/-80/24/31", 1e-12}, // degrees
      {"french", "-5/9/41/51", 1e-9},   // Lambert over France, kilometres
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    const std::string path = MakeMap(c.form, c.region);
    const auto want = maptest::ParseSegments(maptest::ReadWhole(path + ".expect"));
    ASSERT_FALSE(want.empty());
    Map m;
    ASSERT_EQ(ReadMap(path, &m), 0);
    EXPECT_EQ(m.cartesian, 0);
    ExpectMatches(m, want, c.toleranceDegrees * kDeg);
  }
}

// Segments of "ogrinfo -al" output: one per LINESTRING.
std::vector<maptest::Segment> OgrSegments(const std::string& path) {
  int status = 0;
  const std::string out = maptest::Run("ogrinfo -al '" + path + "' 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  std::vector<maptest::Segment> segs;
  std::size_t at = 0;
  while ((at = out.find("LINESTRING", at)) != std::string::npos) {
    const std::size_t open = out.find('(', at), close = out.find(')', at);
    std::string body = out.substr(open + 1, close - open - 1);
    for (char& ch : body) {
      if (ch == ',') ch = ' ';
    }
    std::istringstream in(body);
    in.imbue(std::locale::classic());
    maptest::Segment s;
    double x, y, z;
    while (in >> x >> y >> z) {
      s.points.push_back(x);
      s.points.push_back(y);
    }
    segs.push_back(s);
    at = close;
  }
  return segs;
}

TEST_F(Coast, DxfFromEzdxfMatchesEzdxfAndGdal) {
  const std::string path = MakeMap("dxf", "-82/-80/24/31");
  Map m;
  ASSERT_EQ(ReadMap(path, &m), 0);
  EXPECT_EQ(m.cartesian, 1);
  ExpectMatches(m, maptest::ParseSegments(maptest::ReadWhole(path + ".expect")), 0.0);
  int status = 0;
  const auto ez = maptest::ParseSegments(maptest::Run(
      "/usr/bin/python3 " + maptest::SourceDir() + "/dxf_oracle.py '" + path + "' | tail -n +2", &status));
  ExpectMatches(m, ez, 0.0);
  for (const auto& s : m.segments) EXPECT_EQ(s.attributes, (std::vector<int32_t>{7, 7})); // layer 0, colour 7
  // GDAL prints up to 15 significant digits.
  ExpectMatches(m, OgrSegments(path), 1e-12 * 100);
}

TEST_F(Coast, GdalsOwnDxfIsRefused) {
  const std::string source = MakeMap("dxf", "-82/-80/24/31");
  const std::string path = maptest::TempPath("ogr.dxf");
  int status = 0;
  maptest::Run("ogr2ogr -f DXF '" + path + "' '" + source + "' 2>/dev/null", &status);
  ASSERT_EQ(status, 0);
  const std::string text = maptest::ReadWhole(path);
  EXPECT_NE(text.find("AC1018"), std::string::npos);
  EXPECT_NE(text.find("LWPOLYLINE"), std::string::npos);
  Map m;
  EXPECT_EQ(ReadMap(path, &m), 155);
}

} // namespace

// DXF maps: the hand-made fixture entity by entity, refused headers, the
// largest closed polyline, and against ezdxf: polyline headers with mesh and
// smoothing groups, and LibreCAD's hatch patterns.
#include "mapimport/dlgmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>

#include "tests/mapimport/fixtures.h"
#include "tests/mapimport/maptest.h"

namespace {

using maptest::Map;
using maptest::ReadMap;
using maptest::WriteFixture;

// Radians per degree, used to compare spherical and arc results.
constexpr double kDeg = 0.0174532925199433;

// Both line endings are read. A POINT becomes a two-point segment from (10,20) to (10 * 1.005, 20
// * 1.005), which also sets north to 20.1. The CIRCLE becomes 80 points ending where it began. The
// ARC from 0 to 90 degrees has 20 points running from (1,0) to (0,1), and the one from 350 to 10
// degrees has 4.
TEST(DxfMap, FixtureEntities) {
  for (bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CRLF" : "LF");
    std::string text = fixtures::Dxf();
    if (crlf) text = fixtures::Crlf(text);
    Map m;
    ASSERT_EQ(ReadMap(WriteFixture("dxf", text), &m), 0);
    EXPECT_EQ(m.cartesian, 1);
    // LINE, POINT, POLYLINE, CIRCLE, two ARCs; the EOF read counts nothing.
    EXPECT_EQ(m.lines, 6);
    ASSERT_EQ(m.segments.size(), 6u);
    const auto& line = m.segments[0];
    EXPECT_EQ(line.points, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(line.attributes, (std::vector<int32_t>{3, 3}));
    const auto& point = m.segments[1];
    EXPECT_EQ(point.points, (std::vector<double>{10, 20, 10 * 1.005, 20 * 1.005}));
    EXPECT_EQ(point.attributes, (std::vector<int32_t>{3, 0})); // colour 7
    const auto& poly = m.segments[2];
    EXPECT_EQ(poly.points, (std::vector<double>{0, 0, 1, 0, 1, 1, 0, 0}));
    EXPECT_EQ(poly.attributes, (std::vector<int32_t>{3, 3})); // the first VERTEX's layer (colour -3)
    const auto& circle = m.segments[3];
    ASSERT_EQ(circle.points.size(), 160u);
    EXPECT_NEAR(circle.points[0], 7, 1e-6);
    EXPECT_NEAR(circle.points[158], circle.points[0], 1e-6 * 2);
    EXPECT_NEAR(circle.points[159], circle.points[1], 1e-6 * 2);
    const auto& arc = m.segments[4];
    ASSERT_EQ(arc.points.size(), 40u);
    EXPECT_NEAR(arc.points[0], 1, 1e-7);
    EXPECT_NEAR(arc.points[1], 0, 1e-7);
    EXPECT_NEAR(arc.points[38], 0, 1e-7);
    EXPECT_NEAR(arc.points[39], 1, 1e-7);
    const auto& wrap = m.segments[5];
    ASSERT_EQ(wrap.points.size(), 8u);
    EXPECT_NEAR(wrap.points[1], std::sin(350 * kDeg), 1e-7);
    EXPECT_NEAR(wrap.points[7], std::sin(10 * kDeg), 1e-7);
    EXPECT_EQ(wrap.attributes, (std::vector<int32_t>{3, 0})); // colour 1
    EXPECT_EQ(m.range.north, 20 * 1.005);
    EXPECT_NEAR(m.range.south, std::sin(350 * kDeg), 1e-7);
    EXPECT_NEAR(m.range.west, 0, 1e-7);
  }
}

TEST(DxfMap, HeaderVariablesSwitchTheFlag) {
  Map sph, none;
  ASSERT_EQ(ReadMap(WriteFixture("sph", fixtures::Dxf("$SPHERICAL")), &sph), 0);
  EXPECT_EQ(sph.cartesian, 0);
  ASSERT_FALSE(sph.segments.empty());
  // $SPHERICAL makes coordinates angles in degrees, returned in radians, so the LINE's x of 3
  // becomes 3 * kDeg.
  EXPECT_DOUBLE_EQ(sph.segments[0].points[2], 3 * kDeg);
  // With no header variable, the map stays Cartesian.
  ASSERT_EQ(ReadMap(WriteFixture("none", fixtures::Dxf(nullptr)), &none), 0);
  EXPECT_EQ(none.cartesian, 1);
}

TEST(DxfMap, GenArcCounts) {
  struct Case {
    double a0, a1;
    int n;
  } cases[] = {{0, 90, 20}, {350, 10, 4}, {90, 0, 59}, {0, 360, 80}, {30, 30, 0}, {0, 1, 2}};
  for (const Case& c : cases) {
    float* p = nullptr;
    EXPECT_EQ(GenArc(0, 0, 1, c.a0 * kDeg, c.a1 * kDeg, &p), c.n) << c.a0 << " " << c.a1;
    // The caller owns the buffer GenArc fills and frees it with delete[]; p stays null when
    // nothing was set, and delete[] on null does nothing.
    delete[] p;
  }
  float* p = nullptr;
  // Even an end angle of 1e300 yields at most 9999 points.
  EXPECT_LE(GenArc(0, 0, 1, 0, 1e300, &p), 9999);
  delete[] p;
}

TEST(DxfMap, RefusedHeaders) {
  const std::string good = fixtures::Dxf();
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const struct {
    const char* what;
    std::string text;
    int code;
  } cases[] = {
      {"HATCH in BLOCKS",
       replace("  0\nENDTAB\n  0\nENDSEC\n",
               "  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n  0\nHATCH\n  0\nENDSEC\n"),
       -585},
      {"group 1001 in TABLES", replace(" 70\n2\n", "1001\nACAD\n"), -555},
      {"group 370 in a layer", replace(" 62\n3\n", "370\n-3\n"), -555},
      {"HEADER outside a SECTION", replace("  0\nSECTION\n  2\nHEADER\n", "  2\nHEADER\n"), -700},
      {"TABLES outside a SECTION", replace("  0\nSECTION\n  2\nTABLES\n", "  2\nTABLES\n"), -701},
      {"no ENTITIES", good.substr(0, good.find("  0\nSECTION\n  2\nENTITIES")), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteFixture("refused.dxf", c.text);
    Map m;
    EXPECT_EQ(ReadMap(path, &m), 155);
    // The header reader's own code, on a reader reopened onto that file.
    dlg_file f(WriteFixture("good.dxf", good).c_str());
    f.close();
    f.open(path, std::ios::in | std::ios::binary);
    EXPECT_EQ(f.load_dxf_header(), c.code);
  }
}

// At most 9999 vertices are kept, plus the closing point, which repeats the first at (0.5, 0.25).
// For n = 10005, kept is 9999, giving 20000 values: values 19998 and 19999 hold the closing point,
// and value 19996 holds 9998.5.
TEST(DxfMap, LargestClosedPolylineKeepsItsClosingPoint) {
  for (int n : {9998, 9999, 10005}) {
    SCOPED_TRACE(n);
    Map m;
    ASSERT_EQ(ReadMap(WriteFixture("big.dxf", fixtures::DxfPolyline(n, true)), &m), 0);
    ASSERT_EQ(m.segments.size(), 1u);
    const auto& pts = m.segments[0].points;
    const std::size_t kept = n < 9999 ? n : 9999;
    ASSERT_EQ(pts.size(), 2 * (kept + 1));
    EXPECT_EQ(pts[2 * kept], 0.5);
    EXPECT_EQ(pts[2 * kept + 1], 0.25);
    EXPECT_EQ(pts[2 * kept - 2], (kept - 1) + 0.5);
  }
}

// Compares our reading with the oracle's: coordinates exact (both parse the
// same decimal text) except generated arcs, attributes exact.
void ExpectSameSegments(const std::vector<maptest::Segment>& ours,
                        const std::vector<maptest::Segment>& theirs, double tolerance) {
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE("segment " + std::to_string(i));
    ASSERT_EQ(ours[i].points.size(), theirs[i].points.size());
    for (std::size_t k = 0; k < ours[i].points.size(); ++k) {
      // The tolerance is relative for values above 1 in magnitude: against 1000, a tolerance of
      // 1e-6 allows 1e-3.
      const double scale = std::fmax(1.0, std::fabs(theirs[i].points[k]));
      ASSERT_NEAR(ours[i].points[k], theirs[i].points[k], tolerance * scale) << k;
    }
    EXPECT_EQ(ours[i].attributes, theirs[i].attributes);
  }
}

// Oracle tests are skipped when python3 cannot import ezdxf.
class DxfOracle : public ::testing::Test {
protected:
  void SetUp() override {
    int status = 0;
    maptest::Run("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null", &status);
    if (status != 0) GTEST_SKIP() << "python3-ezdxf is not installed";
  }
  // The oracle's reading of each file, in the order given (one Python run).
  std::vector<std::string> Oracle(const std::vector<std::string>& paths, bool spherical = false) {
    std::string command = "/usr/bin/python3 " + maptest::SourceDir() + "/dxf_oracle.py";
    if (spherical) command += " --spherical";
    for (const std::string& p : paths) command += " '" + p + "'";
    int status = 0;
    const std::string out = maptest::Run(command, &status);
    EXPECT_EQ(status, 0) << out.substr(0, 300);
    std::vector<std::string> blocks;
    std::size_t at = 0;
    while ((at = out.find("FILE ", at)) != std::string::npos) {
      const std::size_t body = out.find('\n', at) + 1;
      const std::size_t next = out.find("\nFILE ", body);
      // next + 1 keeps the newline that ends the block's last line; the last block runs to the end
      // of the output.
      blocks.push_back(out.substr(body, next == std::string::npos ? std::string::npos : next + 1 - body));
      // The search resumes after the header just consumed.
      at = body;
    }
    EXPECT_EQ(blocks.size(), paths.size());
    // The resize keeps indexing by path safe when the oracle printed fewer blocks; any missing
    // block is an empty string.
    blocks.resize(paths.size());
    return blocks;
  }
};

TEST_F(DxfOracle, FixtureMatchesEzdxf) {
  for (const char* variable : {"$CARTESIAN", "$SPHERICAL"}) {
    SCOPED_TRACE(variable);
    const std::string path = WriteFixture("fixture.dxf", fixtures::Dxf(variable));
    bool refused = true;
    // refused starts true, so ParseSegments must clear it; "$SPHERICAL" has 'S' as its second
    // character, which selects --spherical.
    const auto theirs = maptest::ParseSegments(Oracle({path}, variable[1] == 'S')[0], &refused);
    EXPECT_FALSE(refused);
    Map m;
    ASSERT_EQ(ReadMap(path, &m), 0);
    ExpectSameSegments(m.segments, theirs, 1e-6);
  }
}

// Mesh counts, smoothing densities and smoothing types follow a POLYLINE's
// flags in its header; whatever their values, only the flags close the
// outline.
TEST_F(DxfOracle, MeshAndSmoothingGroupsLeaveTheClosedFlagAlone) {
  const std::string path = maptest::TempPath("meshes.dxf");
  int status = 0;
  const std::string out = maptest::Run(
      "/usr/bin/python3 " + maptest::SourceDir() + "/dxf_meshes.py '" + path + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << out;
  bool refused = true;
  const auto theirs = maptest::ParseSegments(Oracle({path})[0], &refused);
  ASSERT_FALSE(refused);
  Map m;
  ASSERT_EQ(ReadMap(path, &m), 0);
  ExpectSameSegments(m.segments, theirs, 1e-6);
  // Closed outlines carry their first point again: four corners (five
  // points when closed), then meshes of 9, 6 and 6 vertices.
  const std::size_t points[] = {5, 5, 4, 4, 5, 9, 7, 7};
  // Each count is doubled below, because the points are stored as flat x, y pairs.
  ASSERT_EQ(m.segments.size(), std::size(points));
  for (std::size_t i = 0; i < std::size(points); ++i) {
    SCOPED_TRACE("segment " + std::to_string(i));
    EXPECT_EQ(m.segments[i].points.size(), 2 * points[i]);
  }
}

TEST_F(DxfOracle, LibreCadHatchPatterns) {
  const std::string dir = "/usr/share/librecad/patterns";
  // The test is skipped when the pattern directory is absent.
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "librecad-data is not installed";
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".dxf") paths.push_back(entry.path().string());
  }
  // One oracle run covers every pattern file, and the blocks come back in path order.
  const std::vector<std::string> blocks = Oracle(paths);
  int loaded = 0, refusedCount = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    SCOPED_TRACE(path);
    bool refused = false;
    const auto theirs = maptest::ParseSegments(blocks[i], &refused);
    Map m;
    const int line = ReadMap(path, &m);
    if (refused) {
      EXPECT_EQ(line, 155);
      ++refusedCount;
      continue;
    }
    ASSERT_EQ(line, 0);
    // The line count must equal the number of segments the oracle printed.
    EXPECT_EQ(m.lines, static_cast<int>(theirs.size()));
    ExpectSameSegments(m.segments, theirs, 1e-6);
    ++loaded;
  }
  // At least 35 files must load and at least 15 must be refused.
  EXPECT_GE(loaded, 35);
  EXPECT_GE(refusedCount, 15);
}

} // namespace

// Marching cubes against VTK's vtkMarchingCubes and scikit-image's
// marching_cubes (method 'lorensen') on the same float32 volumes: the
// unique vertex sets must agree to 1e-5 cell both ways (nearest neighbour,
// not rounded and sorted), and the surface areas within 1%.
#include "vuvudod/fields/marchcubes.h"

#include "tests/tempdir.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/fields/isogrid.h"
#include "vuvudod/core/sighold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using isogrid::Grid;

// Writes only the raw floats, with no header; the volume's shape, origin and spacing go to the
// oracle on its command line instead.
void WriteFloats(const std::string& path, const std::vector<float>& v) {
  std::ofstream out(path, std::ios::binary);
  // The oracle reads little-endian float32, which is this machine's order.
  out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
}

// Runs the oracle and returns its "key value" lines.
std::map<std::string, double> Oracle(const std::string& args) {
  // The map stays empty when the process cannot be started, which the test reports as "oracle gave
  // no answer". Output lines that do not read as a word then a number are skipped, and a repeated
  // key keeps its last value.
  std::map<std::string, double> out;
  std::string cmd = "/usr/bin/python3 " REZA_ISO_ORACLE_PY " " + args;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    std::istringstream s(line);
    std::string key;
    double value;
    if (s >> key >> value) out[key] = value;
  }
  pclose(p);
  return out;
}

struct Case {
  const char* name;
  float level;
  std::function<float(float, float, float)> fn;
};

class MarchCubesOracleTest : public ::testing::TestWithParam<Case> {
protected:
  // Holds are switched off so that no pipe probe left over from another test can interrupt the
  // march partway.
  void SetUp() override { SigHold_c::DisableHolds(); }
  void TearDown() override { FreeIsoTriangles(buffer); }
  IsoTriangleBuffer buffer;
};

TEST_P(MarchCubesOracleTest, VertexSetsAndAreaMatchVtkAndSkimage) {
  const Case& c = GetParam();
  // The 64 nodes span -1 to 1 on each axis: the last one sits at -1 + 63 * (2 / 63) = 1.
  const int n = 64;
  const float spacing = 2.0f / (n - 1);
  Grid g = Grid::Uniform(n, n, n, spacing, c.fn, -1.0f);
  // Our march counts a node equal to the level as above and drops the zero-length triangles this
  // gives. Vertex sets compare cleanly only when no node lies exactly on the level.
  for (float v : g.values) ASSERT_NE(v, c.level) << "a node on the level";
  MarchCubes(g.Field(), c.level, buffer);
  ASSERT_GT(buffer.count, 1000);

  std::vector<std::array<float, 3>> vertices;
  double area = 0.0;
  // Each triangle's area is half the length of its two edge vectors' cross product, taken in
  // double. For example, edges (1, 0, 0) and (0, 1, 0) give (0, 0, 1), so the area is 0.5.
  for (int t = 0; t < buffer.count; ++t) {
    IsoTriangle tri = IsoTriangleAt(buffer, t);
    double e1[3], e2[3];
    for (int a = 0; a < 3; ++a) {
      e1[a] = static_cast<double>(tri.vertex[1][a]) - tri.vertex[0][a];
      e2[a] = static_cast<double>(tri.vertex[2][a]) - tri.vertex[0][a];
    }
    const double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2],
                 cz = e1[0] * e2[1] - e1[1] * e2[0];
    area += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    for (const auto& v : tri.vertex) vertices.push_back({v[0], v[1], v[2]});
  }
  // Sorting first lets unique drop every exact repeat, so a vertex shared by neighbouring
  // triangles is counted once, as the count at the check below expects.
  std::sort(vertices.begin(), vertices.end());
  vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
  std::vector<float> flat;
  for (const auto& v : vertices) flat.insert(flat.end(), v.begin(), v.end());

  TempDir dir("isooracle");
  ASSERT_FALSE(dir.Path().empty());
  WriteFloats(dir.File("volume.raw"), g.values);
  WriteFloats(dir.File("ours.raw"), flat);
  char args[512];
  // %.9g prints enough digits for each float32 to read back exactly.
  std::snprintf(args, sizeof args, "%s/volume.raw %d %d %d -1 %.9g %.9g %s/ours.raw", dir.Path().c_str(), n,
                n, n, static_cast<double>(spacing), static_cast<double>(c.level), dir.Path().c_str());
  std::map<std::string, double> r = Oracle(args);
  for (const char* tool : {"vtk", "skimage"}) {
    SCOPED_TRACE(tool);
    const std::string t(tool);
    ASSERT_EQ(r.count(t + "_count"), 1u) << "oracle gave no answer";
    EXPECT_EQ(static_cast<std::size_t>(r[t + "_count"]), vertices.size());
    EXPECT_LE(r[t + "_ours_to_ref"], 1e-5);
    EXPECT_LE(r[t + "_ref_to_ours"], 1e-5);
    EXPECT_NEAR(area, r[t + "_area"], 0.01 * r[t + "_area"]);
  }
}

// The sphere's centre is at (0.03, -0.02, 0.01) with radius 0.61, so its surface lies well inside
// the [-1, 1] cube.
const Case kCases[] = {
    {"sphere", 0.61f,
     [](float x, float y, float z) {
       return std::sqrt((x - 0.03f) * (x - 0.03f) + (y + 0.02f) * (y + 0.02f) + (z - 0.01f) * (z - 0.01f));
     }},
    {"gyroid", 0.1f,
     [](float x, float y, float z) {
       const float k = 4.0f;
       return std::sin(k * x) * std::cos(k * y) + std::sin(k * y) * std::cos(k * z) +
              std::sin(k * z) * std::cos(k * x);
     }},
};

INSTANTIATE_TEST_SUITE_P(Fields, MarchCubesOracleTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

} // namespace

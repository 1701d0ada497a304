#include "vuvudod/fields/marchcubes.h"

#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/fields/isogrid.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/fields/isocases.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

using isogrid::Grid;

int Bits(int v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

class MarchCubesTest : public ::testing::Test {
protected:
  void SetUp() override { SigHold_c::DisableHolds(); }
  void TearDown() override {
    FreeIsoTriangles(buffer);
    SigHold_c::DisableHolds();
    SigSetPipeProbe(nullptr);
  }
  IsoTriangleBuffer& March(const Grid& g, float level) {
    FreeIsoTriangles(buffer);
    MarchCubes(g.Field(), level, buffer);
    return buffer;
  }
  IsoTriangleBuffer buffer;
};

// Every row checked against the rules it is built by, from the corner sets
// alone.
TEST_F(MarchCubesTest, CaseTableKeepsItsRules) {
  const IsoCaseRow* table = IsoCaseTable();
  std::map<int, int> rowsOfClass;
  for (int index = 0; index < 256; ++index) {
    SCOPED_TRACE(index);
    const IsoCaseRow& row = table[index];
    uint16_t crossing = 0;
    for (int e = 0; e < kIsoEdges; ++e) {
      const IsoEdge& edge = kIsoEdgeTable[e];
      if (((index >> edge.a) ^ (index >> edge.b)) & 1) crossing |= 1u << e;
    }
    uint16_t used = 0;
    for (int t = 0; t < row.triangles; ++t) {
      uint16_t mask = 0;
      for (int v = 0; v < 3; ++v) mask |= 1u << (row.edges[t][v] - 1);
      EXPECT_EQ(Bits(mask), 3);
      EXPECT_EQ(mask, row.edgeMask[t]);
      used |= mask;
    }
    EXPECT_EQ(used, crossing);
    EXPECT_EQ(row.complement, Bits(index) >= 5 ? 1 : 0);
    if (Bits(index) >= 5) {
      EXPECT_EQ(row.cls, table[255 - index].cls);
      EXPECT_EQ(row.triangles, table[255 - index].triangles);
    }
    // Ambiguous faces: two set corners on a diagonal.
    std::set<int> faces(row.faces, row.faces + row.faceCount);
    for (int f = 0; f < kIsoFaces; ++f) {
      const int8_t* c = kIsoFaceTable[f].corners;
      // Two set corners of a face are diagonal when they differ in two
      // coordinates.
      std::vector<int> set;
      for (int m = 0; m < 4; ++m)
        if ((index >> c[m]) & 1) set.push_back(c[m]);
      bool diagonal = false;
      if (set.size() == 2) {
        const IsoCorner& a = kIsoCornerTable[set[0]];
        const IsoCorner& b = kIsoCornerTable[set[1]];
        diagonal = (a.di != b.di) + (a.dj != b.dj) + (a.dk != b.dk) == 2;
      }
      EXPECT_EQ(faces.count(f + 1), diagonal ? 1u : 0u) << "face " << f + 1;
    }
    if (Bits(index) <= 4) ++rowsOfClass[row.cls];
  }
  EXPECT_EQ(table[0].triangles, 0);
  EXPECT_EQ(table[255].triangles, 0);
  // Class sizes under the 24 rotations (11 and 14 are mirror images of
  // each other's kind and stay apart).
  const std::map<int, int> expected = {{0, 1}, {1, 8}, {2, 12}, {3, 12},  {4, 4},   {5, 24}, {6, 24}, {7, 8},
                                       {8, 6}, {9, 8}, {10, 6}, {11, 12}, {12, 24}, {13, 2}, {14, 12}};
  EXPECT_EQ(rowsOfClass, expected);
  // The base rows' ambiguous faces as listed for them.
  const std::vector<std::pair<int, std::set<int>>> base = {
      {5, {1}}, {21, {1}}, {26, {1, 4, 5}}, {60, {2, 4}}, {30, {4, 5}}, {90, {1, 2, 3, 4, 5, 6}},
      {7, {}},  {23, {}}};
  for (const auto& b : base) {
    const IsoCaseRow& row = table[b.first];
    EXPECT_EQ(std::set<int>(row.faces, row.faces + row.faceCount), b.second) << b.first;
  }
}

TEST_F(MarchCubesTest, NoTrianglesCases) {
  struct Case {
    const char* what;
    int nx, ny, nz;
    float level;
  } cases[] = {
      {"all below", 6, 6, 6, 100.0f}, {"all above", 6, 6, 6, -100.0f}, {"nx 1", 1, 6, 6, 0.0f},
      {"ny 1", 6, 1, 6, 0.0f},        {"nz 1", 6, 6, 1, 0.0f},         {"one node", 1, 1, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Grid g =
        Grid::Uniform(c.nx, c.ny, c.nz, 1.0f, [](float x, float y, float z) { return x - 2.5f + y + z; });
    EXPECT_EQ(March(g, c.level).count, 0);
  }
}

// Single cubes and small blocks: corner values, and what comes out.
TEST_F(MarchCubesTest, SmallCubeCases) {
  // A node equal to the level counts as above: its three vertices sit on
  // it, and the zero-length triangle is dropped.
  Grid at = Grid::Corners({0.5f, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(March(at, 0.5f).count, 0);
  // Case 5 (corners 0 and 2): two separate triangles of class 3.
  Grid five = Grid::Corners({1, 0, 1, 0, 0, 0, 0, 0});
  ASSERT_EQ(March(five, 0.5f).count, 2);
  EXPECT_EQ(IsoTriangleAt(buffer, 0).cls, 3);
  EXPECT_EQ(IsoTriangleAt(buffer, 1).cls, 3);
  // Its complement 250 alone: the same two triangles and no neighbour to
  // patch against.
  Grid alone = Grid::Corners({0, 1, 0, 1, 1, 1, 1, 1});
  ASSERT_EQ(March(alone, 0.5f).count, 2);
  // Case 250 at j = 1 over a basic cube at j = 0 (across its face 1): the
  // two patch triangles of face 1 follow, with class 100.
  Grid pair = Grid::Uniform(2, 3, 2, 1.0f, [](float x, float y, float z) {
    if (y == 0.0f) return 0.0f;
    if (y == 2.0f) return 1.0f;
    return ((x == 1.0f && z == 0.0f) || (x == 0.0f && z == 1.0f)) ? 1.0f : 0.0f;
  });
  ASSERT_EQ(March(pair, 0.5f).count, 6);
  std::multiset<int> classes;
  for (int n = 0; n < buffer.count; ++n) classes.insert(IsoTriangleAt(buffer, n).cls);
  EXPECT_EQ(classes, (std::multiset<int>{3, 3, 3, 3, 100, 100}));
}

TEST_F(MarchCubesTest, NormalsFollowTheSignOfTheLevel) {
  struct Case {
    float shift, level, nx;
  } cases[] = {{0.0f, 0.5f, -1.0f}, {-0.5f, 0.0f, 1.0f}, {-0.7f, -0.2f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Grid g = Grid::Uniform(3, 3, 3, 1.0f, [&](float x, float, float) { return x / 2.0f + c.shift; });
    ASSERT_GT(March(g, c.level).count, 0);
    for (int n = 0; n < buffer.count; ++n) {
      IsoTriangle t = IsoTriangleAt(buffer, n);
      for (const auto& normal : t.normal) {
        EXPECT_FLOAT_EQ(normal[0], c.nx);
        EXPECT_FLOAT_EQ(normal[1], 0.0f);
        EXPECT_FLOAT_EQ(normal[2], 0.0f);
      }
    }
  }
}

TEST_F(MarchCubesTest, OneMissingNodeBlocksEveryEdgeTouchingIt) {
  // Crossings at x = 1.3 on every i-edge from x = 1 to x = 2.
  auto field = [](float x, float, float) { return x - 1.3f; };
  Grid full = Grid::Uniform(4, 4, 4, 1.0f, field);
  const int all = March(full, 0.0f).count;
  Grid holed = full;
  holed.Value(1, 1, 1) = std::numeric_limits<float>::quiet_NaN();
  ASSERT_GT(March(holed, 0.0f).count, 0);
  EXPECT_LT(buffer.count, all);
  for (int n = 0; n < buffer.count; ++n) {
    IsoTriangle t = IsoTriangleAt(buffer, n);
    for (const auto& v : t.vertex) {
      EXPECT_FLOAT_EQ(v[0], 1.3f);
      EXPECT_FALSE(v[1] == 1.0f && v[2] == 1.0f) << "a vertex on the missing node's edge";
    }
  }
  // A missing coordinate drops the vertices made from it.
  Grid lost = full;
  lost.Point(2, 1, 1)[1] = std::numeric_limits<float>::infinity();
  March(lost, 0.0f);
  for (int n = 0; n < buffer.count; ++n)
    for (const auto& v : IsoTriangleAt(buffer, n).vertex)
      for (float c : v) EXPECT_TRUE(std::isfinite(c));
  EXPECT_LT(buffer.count, all);
}

TEST_F(MarchCubesTest, OverLongTrianglesAreDroppedOnStretchedGrids) {
  // One cube with only corner 6 set: its triangle spans the edges from
  // corner 6 to corners 2, 5 and 7. Pulling 5 and 7 far out makes it long
  // against the cube's edges at its base node.
  Grid even = Grid::Corners({0, 0, 0, 0, 0, 0, 1, 0});
  ASSERT_EQ(March(even, 0.5f).count, 1);
  Grid stretched = even;
  float* p5 = stretched.Point(1, 1, 0);
  p5[0] = 40.0f;
  float* p7 = stretched.Point(0, 1, 1);
  p7[1] = 40.0f;
  EXPECT_EQ(March(stretched, 0.5f).count, 0);
}

TEST_F(MarchCubesTest, BufferGrowsInStepsOfFourHundredRecords) {
  Grid g = Grid::Uniform(24, 24, 24, 1.0f / 23, [](float x, float y, float z) {
    return std::sqrt((x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f) + (z - 0.5f) * (z - 0.5f));
  });
  March(g, 0.37f);
  ASSERT_GT(buffer.count, 800);
  EXPECT_EQ(buffer.capacity % (400 * 73), 0);
  EXPECT_GE(buffer.capacity, buffer.count * 73);
  EXPECT_LT(buffer.capacity, buffer.count * 73 + 400 * 73 + 4 * 73);
}

// The same grid stored j fastest (the RAF ordering) gives the same
// triangles in the same order: the walk order is the grid's, not the
// storage's.
TEST_F(MarchCubesTest, StorageOrderDoesNotChangeTheTriangles) {
  Grid g = Grid::Uniform(7, 9, 5, 0.25f, [](float x, float y, float z) {
    return std::sin(3.0f * x) + std::cos(2.0f * y) * z - 0.3f;
  });
  g.Value(3, 4, 2) = std::numeric_limits<float>::quiet_NaN();
  March(g, 0.1f);
  ASSERT_GT(buffer.count, 20);
  std::vector<uint8_t> first(buffer.records, buffer.records + buffer.count * kIsoTriangleBytes);
  std::vector<float> values(g.values.size()), points(g.points.size());
  for (int k = 0; k < g.nz; ++k)
    for (int j = 0; j < g.ny; ++j)
      for (int i = 0; i < g.nx; ++i) {
        const std::size_t at = static_cast<std::size_t>(j) + static_cast<std::size_t>(g.ny) * (i + g.nx * k);
        values[at] = g.Value(i, j, k);
        for (int c = 0; c < 3; ++c) points[3 * at + c] = g.Point(i, j, k)[c];
      }
  IsoField f = g.Field();
  f.values = values.data();
  f.points = points.data();
  f.vi = f.pi = g.ny;
  f.vj = f.pj = 1;
  FreeIsoTriangles(buffer);
  MarchCubes(f, 0.1f, buffer);
  ASSERT_EQ(buffer.count * kIsoTriangleBytes, static_cast<int>(first.size()));
  EXPECT_EQ(std::memcmp(buffer.records, first.data(), first.size()), 0);
}

int pollsBeforeData = 0;
int ProbeAfter() { return --pollsBeforeData < 0; }

TEST_F(MarchCubesTest, InterruptAtASlabFreesTheWorkArrays) {
  Grid g =
      Grid::Uniform(32, 32, 32, 1.0f / 31, [](float x, float y, float z) { return x * x + y * y + z * z; });
  MarchCubes(g.Field(), 1.0f, buffer);
  const int all = buffer.count;
  FreeIsoTriangles(buffer);
  const int64_t before = MemBytesInUse();
  pollsBeforeData = 10;
  SigSetPipeProbe(&ProbeAfter);
  SigHold_c::ResetHolds();
  SigHold_c::EnableHolds();
  bool interrupted = false;
  try {
    MarchCubes(g.Field(), 1.0f, buffer);
  } catch (const SigInterrupt_c&) {
    interrupted = true;
  }
  EXPECT_TRUE(interrupted);
  EXPECT_EQ(SigHold_c::Count(), 0);
  // What was found before the interrupt stays with the caller; nothing else
  // is held.
  EXPECT_GT(buffer.count, 0);
  EXPECT_LT(buffer.count, all);
  FreeIsoTriangles(buffer);
  EXPECT_EQ(MemBytesInUse(), before);
}

std::vector<uint8_t> Records(const IsoTriangleBuffer& b) {
  return std::vector<uint8_t>(b.records, b.records + static_cast<std::size_t>(b.count) * kIsoTriangleBytes);
}

long MinorFaults() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// A ball with a missing node and a ripple, on a grid of the given size.
Grid RippledBall(int nx, int ny, int nz) {
  Grid g = Grid::Uniform(nx, ny, nz, 1.0f / 23, [](float x, float y, float z) {
    return (x - 0.9f) * (x - 0.9f) + (y - 0.8f) * (y - 0.8f) + (z - 0.6f) * (z - 0.6f) +
           0.02f * std::sin(25.0f * x * y);
  });
  g.Value(nx / 2, ny / 3, nz / 2) = std::numeric_limits<float>::quiet_NaN();
  return g;
}

// Work arrays kept between calls serve the next ones as they are, for the
// same grid, another level and a smaller grid: the same blocks, not a byte
// more, no fresh page touched (the pass after the first costs no page
// faults), and the triangles of a call that takes its own arrays; all go
// back at Release.
TEST_F(MarchCubesTest, KeptWorkArraysServeTheNextCallsAsTheyAre) {
  const Grid big = RippledBall(48, 44, 40), small = RippledBall(30, 17, 25);
  struct Case {
    const char* what;
    const Grid& grid;
    float level;
  } cases[] = {{"again", big, 0.3f}, {"another level", big, 0.2f}, {"smaller grid", small, 0.3f}};
  std::vector<std::vector<uint8_t>> expected;
  for (const Case& c : cases) expected.push_back(Records(March(c.grid, c.level)));
  FreeIsoTriangles(buffer);
  ASSERT_GT(expected[0].size(), expected[1].size());
  ASSERT_GT(expected[0].size(), expected[2].size());

  const int64_t baseline = MemBytesInUse();
  IsoWork work;
  MarchCubes(big.Field(), 0.3f, buffer, &work);
  ASSERT_EQ(Records(buffer), expected[0]);
  EXPECT_GT(work.Bytes(), 0u);
  const int64_t held = MemBytesInUse();
  void* blocks[kIsoWorkBlocks];
  for (int n = 0; n < kIsoWorkBlocks; ++n) blocks[n] = work.Block(n);
  const uint8_t* records = buffer.records;
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    // (No SCOPED_TRACE: its stack would stay in the memory count.)
    const char* what = cases[c].what;
    buffer.count = 0;
    const long faults = MinorFaults();
    MarchCubes(cases[c].grid.Field(), cases[c].level, buffer, &work);
    EXPECT_LE(MinorFaults() - faults, 2) << what;
    EXPECT_EQ(Records(buffer), expected[c]) << what;
    EXPECT_EQ(MemBytesInUse(), held) << what;
    EXPECT_EQ(buffer.records, records) << what;
    for (int n = 0; n < kIsoWorkBlocks; ++n) EXPECT_EQ(work.Block(n), blocks[n]) << what << " block " << n;
  }
  FreeIsoTriangles(buffer);
  work.Release();
  EXPECT_EQ(work.Bytes(), 0u);
  EXPECT_EQ(MemBytesInUse(), baseline);
}

// Kept work arrays hold what one plane needs, whatever the height of the
// grid: after a short layered grid (the same rippled tube in every plane),
// taller grids of the same plane take the same blocks, not a byte more,
// and give the triangles of a call that takes its own arrays.
TEST_F(MarchCubesTest, KeptWorkArraysDoNotGrowWithTheGridsHeight) {
  auto tube = [](int nz) {
    return Grid::Uniform(40, 36, nz, 1.0f / 23, [](float x, float y, float) {
      return (x - 0.85f) * (x - 0.85f) + (y - 0.75f) * (y - 0.75f) + 0.02f * std::sin(25.0f * x * y);
    });
  };
  IsoWork work;
  const Grid short_ = tube(6);
  MarchCubes(short_.Field(), 0.3f, buffer, &work);
  ASSERT_GT(buffer.count, 0);
  const std::size_t held = work.Bytes();
  void* blocks[kIsoWorkBlocks];
  for (int n = 0; n < kIsoWorkBlocks; ++n) blocks[n] = work.Block(n);
  for (int nz : {60, 240}) {
    const Grid tall = tube(nz);
    const std::vector<uint8_t> expected = Records(March(tall, 0.3f));
    buffer.count = 0;
    MarchCubes(tall.Field(), 0.3f, buffer, &work);
    EXPECT_EQ(Records(buffer), expected) << nz << " planes";
    EXPECT_EQ(work.Bytes(), held) << nz << " planes";
    for (int n = 0; n < kIsoWorkBlocks; ++n)
      EXPECT_EQ(work.Block(n), blocks[n]) << nz << " planes, block " << n;
  }
}

// An interrupt leaves kept work arrays with their owner, and the next call
// gives the whole surface from them.
TEST_F(MarchCubesTest, InterruptLeavesKeptWorkReadyForTheNextCall) {
  const Grid g = RippledBall(32, 32, 32);
  const std::vector<uint8_t> all = Records(March(g, 0.3f));
  FreeIsoTriangles(buffer);
  IsoWork work;
  MarchCubes(g.Field(), 0.3f, buffer, &work);
  const std::size_t held = work.Bytes();
  pollsBeforeData = 10;
  SigSetPipeProbe(&ProbeAfter);
  SigHold_c::ResetHolds();
  SigHold_c::EnableHolds();
  buffer.count = 0;
  EXPECT_THROW(MarchCubes(g.Field(), 0.3f, buffer, &work), SigInterrupt_c);
  EXPECT_LT(Records(buffer).size(), all.size());
  EXPECT_EQ(work.Bytes(), held);
  SigHold_c::DisableHolds();
  SigSetPipeProbe(nullptr);
  buffer.count = 0;
  MarchCubes(g.Field(), 0.3f, buffer, &work);
  EXPECT_EQ(Records(buffer), all);
}

// A random field inside a border below the level: every edge of the mesh
// is shared by an even number of triangles, face patches included.
TEST_F(MarchCubesTest, PaddedRandomFieldGivesAClosedMesh) {
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  const int n = 20;
  Grid g = Grid::Uniform(n, n, n, 1.0f, [](float, float, float) { return 0.0f; });
  for (int k = 1; k < n - 1; ++k)
    for (int j = 1; j < n - 1; ++j)
      for (int i = 1; i < n - 1; ++i) g.Value(i, j, k) = next();
  March(g, 0.5f);
  ASSERT_GT(buffer.count, 1000);
  using Key = std::array<float, 3>;
  std::map<std::pair<Key, Key>, int> edges;
  int patches = 0;
  for (int t = 0; t < buffer.count; ++t) {
    IsoTriangle tri = IsoTriangleAt(buffer, t);
    patches += tri.cls == kIsoPatchClass;
    for (int s = 0; s < 3; ++s) {
      Key a{tri.vertex[s][0], tri.vertex[s][1], tri.vertex[s][2]};
      Key b{tri.vertex[(s + 1) % 3][0], tri.vertex[(s + 1) % 3][1], tri.vertex[(s + 1) % 3][2]};
      ++edges[std::minmax(a, b)];
    }
  }
  EXPECT_GT(patches, 0);
  int open = 0;
  for (const auto& e : edges) open += e.second % 2;
  EXPECT_EQ(open, 0);
}

} // namespace

// The slice objects: grid slices of flat grids, index and level slices
// between grid planes, oblique slices through the grid-cell interpolation;
// their caches, ranges, plane equations and outlines; the definition record.
#include "vuvudod/fields/arrowsop.h"
#include "vuvudod/fields/isosurface.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/symbols/colorbar.h"

#include "tests/tempdir.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/coretest.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "tests/vuvudod/fields/sliceopfixture.h"
#include "tests/vuvudod/fields/slicetestgrid.h"
#include "tests/vuvudod/scene/scenetest.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/fields/sliceoperators.h"
#include "vuvudod/scene/dataobject.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace slicetest;

namespace {

// Every polyline handed to the drawing table, one vector of points per call. It is a global
// because the hook set in SetUp is a plain function pointer with no captured state. SetUp empties
// it, so strips.size() counts the polyline calls of one test.
std::vector<std::vector<Point3f>> strips;
// Copies `count` xyz triples into one strip. The outline test reads both the point order and the
// number of calls from here.
void RecordPolyline(const float p[][3], int count) {
  std::vector<Point3f> s;
  for (int n = 0; n < count; ++n) s.emplace_back(p[n][0], p[n][1], p[n][2]);
  strips.push_back(s);
}

// The slice's scalar array of its current scheme, copied and released.
std::vector<float> Values(Slice& s, int32_t scalar) {
  // The array is sized from the grid of the slice's current scheme as NX × NY. Position 0 asks for
  // that current scheme. The release after the copy lets the tests check that `locks` is back to
  // zero.
  DataGrid& g = FindDataGrid(s.GetSchemeId());
  const int n = s.GetNX(g) * s.GetNY(g);
  const float* v = s.GetScalar(0, scalar);
  std::vector<float> out(v, v + n);
  s.ReleaseScalar(0, scalar);
  return out;
}
std::vector<Point3f> Locations(Slice& s) {
  DataGrid& g = FindDataGrid(s.GetSchemeId());
  const int n = s.GetNX(g) * s.GetNY(g);
  // The location buffer is read as packed Point3f triples. This relies on three floats per point
  // with no padding between points.
  const Point3f* p = reinterpret_cast<const Point3f*>(s.GetLocations(0, -1));
  std::vector<Point3f> out(p, p + n);
  s.ReleaseLocations(0, -1);
  return out;
}

// Adds a recording drawing table and a grid maker to the slice-operator fixture. Each test then
// builds its grids in the fixture's `file` and `cls`.
class SliceTest : public SliceOpFixture {
protected:
  void SetUp() override {
    // The recorder is installed first, and then its Polyline entry is pointed at RecordPolyline.
    // The strips are cleared before the base SetUp runs, so drawing done there is kept out of
    // earlier tests' results.
    recqgl::Install();
    qglTable.Polyline = &RecordPolyline;
    strips.clear();
    SliceOpFixture::SetUp();
  }
  // Defaults are ordering 2, the Spaced placement and the name "grid". Tests that need one extent
  // per class, or two grids of different names, pass their own `where` or `name`.
  TestGrid* Grid(int nx, int ny, int nz, int ordering = 2, const Where& where = Spaced,
                 const char* name = "grid") {
    return new TestGrid(name, file.get(), cls, nx, ny, nz, ordering, where);
  }
};

// Names that were never set go into the texts as nothing, not as "(null)".
TEST(FieldErrorNames, NullNamesPrintEmpty) {
  // Each case pairs an error built with a null name against the exact text it must print.
  struct Case {
    twError error;
    const char* text;
  } cases[] = {
      {SliceError_c(1, 101, nullptr), "Unable to access max min data for "},
      {SliceOpError_c("arrowsop", 1, 96, nullptr), "Missing vector component for Slice ''"},
      {IsoError_c(1, 47, nullptr), "Unable to read grid for Isosurface "},
  };
  for (const Case& c : cases) {
    // The expected text labels any failure, so a mismatch names its case.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextOf(c.error.GetMessage()), c.text);
  }
}

// The byte layout is checked against Python's struct.pack with '<': little-endian with no padding.
// That is a 256-byte name, six int32, a double, three int32 and two doubles, 316 bytes in all. The
// Python values must follow the order in which Write lays the fields down.
TEST_F(SliceTest, DefinitionRecordMatchesPythonStructLayout) {
  SliceDefinition d = Definition("North wall", 7, 9, kObliqueSliceKind, 3, -123.5);
  d.action = kSliceQueue;
  d.plane.reset = 1;
  d.plane.cellsU = 60;
  d.plane.cellsV = 61;
  d.plane.pitch = 0.25;
  d.plane.yaw = 6.0;
  uint8_t bytes[kSliceDefinitionSize];
  d.Write(bytes);
  std::string hex;
  for (uint8_t b : bytes) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", b);
    hex += h;
  }
  // The Python side prints the same record as one line of lowercase hex, matching the "%02x" form
  // used above.
  FILE* py =
      popen("/usr/bin/python3 -c \"import struct;print(struct.pack('<256s6idiiidd', b'North wall', 4, 7, 9, "
            "4, 3, 4, -123.5, 1, 60, 61, 0.25, 6.0).hex())\"",
            "r");
  ASSERT_NE(py, nullptr);
  char line[1024] = {};
  ASSERT_NE(fgets(line, sizeof line, py), nullptr);
  pclose(py);
  // The trailing newline from fgets is cut off before comparing.
  EXPECT_EQ(hex, std::string(line, strnlen(line, sizeof line) - 1));
  // Reading the written bytes back must return the fields that were set.
  const SliceDefinition back = SliceDefinition::Read(bytes);
  EXPECT_EQ(back.name, "North wall");
  EXPECT_EQ(back.plane.cellsV, 61);
  EXPECT_EQ(back.plane.yaw, 6.0);
  // A name that fills its 256 bytes is read with that width, no further.
  std::memset(bytes, 'n', kSliceNameSize);
  // Only the name bytes are overwritten, so there is no terminator inside the 256. Read must stop
  // at the field width and not run into the integers after it.
  EXPECT_EQ(SliceDefinition::Read(bytes).name, std::string(256, 'n'));
}

TEST_F(SliceTest, OperatorRowsFollowTheSliceOrder) {
  // The expected type codes, in the order of the slice's operator rows.
  const int32_t codes[kSliceOperatorCount] = {0, 1, 12, 16, 10, 2};
  for (int r = 0; r < kSliceOperatorCount; ++r) EXPECT_EQ(SliceOperatorRows()[r].typeCode, codes[r]);
  // A grid flat in x (1 × 4 × 3) gives exactly one grid slice, whose operator list is checked.
  TestGrid* g = Grid(1, 4, 3);
  CreateGridSlices(cls);
  ASSERT_EQ(SliceList().size(), 1u);
  // All six, in row order, all switched off.
  const auto& ops = SliceList()[0]->Operators();
  ASSERT_EQ(ops.size(), static_cast<size_t>(kSliceOperatorCount));
  for (int r = 0; r < kSliceOperatorCount; ++r) {
    EXPECT_EQ(ops[r]->GetType(), codes[r]) << r;
    EXPECT_FALSE(ops[r]->IsOn()) << r;
  }
  (void)g;
}

// A grid flat in exactly one axis gives one slice across the other two extents. Flat in two axes,
// or in none, gives no slice. For example, {10, 1, 30} gives axis 1 with NX 10 and NY 30.
TEST_F(SliceTest, GridSlicesOfFlatGridsTable) {
  struct Case {
    int n[3];
    int slices, axis, nx, ny;
  } cases[] = {
      {{1, 20, 30}, 1, 0, 20, 30}, {{10, 1, 30}, 1, 1, 10, 30}, {{10, 20, 1}, 1, 2, 10, 20},
      {{1, 1, 30}, 0, 0, 0, 0},    {{10, 20, 30}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh file and class per case keep earlier grids out of CreateGridSlices.
    file = std::make_unique<scenetest::FakeFile>(5);
    cls = file->AddNewClass("class");
    TestGrid* g = Grid(c.n[0], c.n[1], c.n[2]);
    // Earlier messages are drained here, so the loop below sees only this case's announcements.
    riri3z.Receive();
    CreateGridSlices(cls);
    ASSERT_EQ(int(SliceList().size()), c.slices) << c.n[0] << c.n[1] << c.n[2];
    if (!c.slices) continue;
    Slice* s = SliceList()[0];
    EXPECT_EQ(std::string(s->GetName()), "grid Slice");
    EXPECT_EQ(s->GetAxis(), c.axis);
    EXPECT_EQ(s->GetNX(*g), c.nx);
    EXPECT_EQ(s->GetNY(*g), c.ny);
    bool announced = false;
    // The last BACK_OBJECT_ADDED decides the result. It must carry object type 4, this slice's id
    // and its name.
    for (const auto& b : riri3z.Receive())
      if (b.type == BACK_OBJECT_ADDED)
        announced =
            b.I32("object type") == 4 && b.I32("object id") == s->GetId() && b.Text("name") == "grid Slice";
    EXPECT_TRUE(announced);
  }
  // A second grid of the same name: the next free form of the name.
  Grid(1, 5, 5);
  CreateGridSlices(cls);
  DataClass* other = file->AddNewClass("other");
  new TestGrid("grid", file.get(), other, 1, 6, 6);
  CreateGridSlices(other);
  ASSERT_EQ(SliceList().size(), 2u);
  EXPECT_EQ(std::string(SliceList()[1]->GetName()), "grid Slice 2");
  // A null class is passed last. The test only requires that this call returns.
  CreateGridSlices(nullptr);
}

TEST_F(SliceTest, GridSliceFlatInZHandsOutXFastestFromEitherOrdering) {
  // Both orderings must hand out points with x varying fastest.
  for (int ordering : {2, 3}) {
    file = std::make_unique<scenetest::FakeFile>(5);
    cls = file->AddNewClass("class");
    TestGrid* g = Grid(4, 3, 1, ordering);
    // Under Spaced, point (i, j) sits at x = i, y = 2j. So f = x + 10y gives i + 20j; for example,
    // i = 1, j = 2 gives 41.
    g->AddField("f", [](const Point3f& p) { return p.x + 10.0f * p.y; });
    CreateGridSlices(cls);
    Slice& s = *SliceList()[0];
    const std::vector<Point3f> L = Locations(s);
    const std::vector<float> V = Values(s, 0);
    ASSERT_EQ(L.size(), 12u);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(L[i + 4 * j].x, float(i));
        EXPECT_EQ(L[i + 4 * j].y, 2.0f * j);
        EXPECT_EQ(V[i + 4 * j], i + 20.0f * j);
      }
    // Both reads were released, so no grid lock may remain.
    EXPECT_EQ(g->locks, 0);
    // Another scheme position than the current one is off the grid.
    EXPECT_EQ(SliceCode([&] { s.GetLocations(1, -1); }), 95);
    EXPECT_EQ(SliceCode([&] { s.GetScalar(1, 0); }), 95);
  }
}

TEST_F(SliceTest, OutlineOfA3x2SliceIsTenPointsRoundTheBorder) {
  // The border is walked one edge at a time, and each edge starts at its own corner. That gives 3
  // + 2 + 3 + 2 = 10 points, with every corner but the first appearing twice. The y values are
  // doubled because Spaced puts rows 2 units apart.
  Grid(3, 2, 1);
  CreateGridSlices(cls);
  SliceList()[0]->Update();
  ASSERT_EQ(strips.size(), 1u);
  const int expect[10][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 1}, {2, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 0}};
  ASSERT_EQ(strips[0].size(), 10u);
  for (int n = 0; n < 10; ++n) {
    EXPECT_EQ(strips[0][n].x, float(expect[n][0])) << n;
    EXPECT_EQ(strips[0][n].y, 2.0f * expect[n][1]) << n;
  }
  // Drawn again from the cache: no new read of the grid.
  TestGrid* g = static_cast<TestGrid*>(cls->grids[0]);
  // A second Update must draw again, adding a strip, without reading the grid's locations again.
  const int reads = g->locationReads;
  SliceList()[0]->Update();
  EXPECT_EQ(g->locationReads, reads);
  EXPECT_EQ(strips.size(), 2u);
}

// A second colour bar replaces the first; the slice's bar goes with it, and
// a bar deleted elsewhere (the colour-bar tool) is no error.
TEST_F(SliceTest, ASliceHasAtMostOneColorBar) {
  // The count taken before is the base. Every step below must leave at most one more bar than
  // that.
  TestGrid* g = Grid(5, 4, 3);
  auto* slice =
      new IndexSlice(Definition("I", cls->GetId(), g->GetId(), kIndexSliceKind, 2, 0.0), cls->GetId());
  const std::size_t before = ColorBarList().size();
  slice->MakeColorBar(10, 10, 60, 200);
  const int32_t first = slice->GetColorBarId();
  EXPECT_NE(first, -1);
  slice->MakeColorBar(20, 20, 80, 220);
  EXPECT_NE(slice->GetColorBarId(), first);
  EXPECT_EQ(ColorBarList().size(), before + 1);
  // The slice's current bar is deleted from outside the slice. The next MakeColorBar must still
  // leave exactly one bar.
  EXPECT_TRUE(DeleteColorBar(slice->GetColorBarId()));
  slice->MakeColorBar(30, 30, 90, 230);
  EXPECT_EQ(ColorBarList().size(), before + 1);
  // Deleting the slice takes its bar with it.
  delete slice;
  EXPECT_EQ(ColorBarList().size(), before);
}

TEST_F(SliceTest, CachesAreReusedAndMadeAgainForNewDataOrAfterAPurge) {
  TestGrid* g = Grid(5, 4, 3);
  const int s = g->AddField("f", [](const Point3f& p) { return p.z; });
  IndexSlice& slice =
      *new IndexSlice(Definition("I", cls->GetId(), g->GetId(), kIndexSliceKind, 2, 0.0), cls->GetId());
  // The second request is answered from the cache, so only one read of values is counted.
  Values(slice, s);
  Values(slice, s);
  EXPECT_EQ(g->valueReads, 1);
  g->updateTimes[s] = 2.0; // the model wrote new values
  Values(slice, s);
  EXPECT_EQ(g->valueReads, 2);
  // A purge: the space is gone, the next request reads again.
  for (int32_t id = 1; id < 64; ++id) DataSpaceDeleteActive(id);
  Values(slice, s);
  EXPECT_EQ(g->valueReads, 3);
  EXPECT_EQ(g->locks, 0);
}

TEST_F(SliceTest, FailedFillsLeaveNoLockAndNoHalfArray) {
  TestGrid* g = Grid(5, 4, 3);
  const int s = g->AddField("f", [](const Point3f& p) { return p.z; });
  IndexSlice& slice =
      *new IndexSlice(Definition("I", cls->GetId(), g->GetId(), kIndexSliceKind, 2, 0.0), cls->GetId());
  // With the value read failing, GetScalar must report code 95 and leave no lock behind.
  g->failValues = true;
  EXPECT_EQ(SliceCode([&] { slice.GetScalar(0, s); }), 95);
  EXPECT_EQ(g->locks, 0);
  g->failValues = false;
  // After the failure clears, a full array is built. Position 0 picks the middle of the three
  // planes along z.
  const std::vector<float> v = Values(slice, s);
  EXPECT_EQ(v[0], 3.0f); // plane 1 of 3 along z at 3 units a plane
  EXPECT_EQ(g->locks, 0);
}

TEST_F(SliceTest, VectorRangeCombinesTheComponentRanges) {
  TestGrid* g = Grid(1, 3, 3);
  g->AddField(
      "u", [](const Point3f&) { return 0.0f; }, 2, -5);
  g->AddField(
      "v", [](const Point3f&) { return 0.0f; }, 1, -1);
  g->AddField(
      "w", [](const Point3f&) { return 0.0f; }, 0, 0);
  g->AddVectorOf("Wind", "u", "v", "w");
  CreateGridSlices(cls);
  float max = 0, min = 1;
  SliceList()[0]->GetVectorRange("Wind", &max, &min);
  // √26 = √(5² + 1² + 0²), built from the largest absolute bound of each component: −5, 1 or −1,
  // and 0. Every component's range contains zero, so the smallest length expected is 0.
  EXPECT_FLOAT_EQ(max, std::sqrt(26.0f));
  EXPECT_EQ(min, 0.0f);
}

TEST_F(SliceTest, GlobalRangeSpansSlicesAndNamesTheAskingSliceWhenNoneHasIt) {
  TestGrid* a = Grid(1, 3, 3, 2, Spaced, "a");
  a->AddField(
      "t", [](const Point3f&) { return 0.0f; }, 5, 1);
  TestGrid* b = Grid(1, 3, 3, 2, Spaced, "b");
  b->AddField(
      "t", [](const Point3f&) { return 0.0f; }, 9, 3);
  Grid(1, 3, 3, 2, Spaced, "c"); // no "t": skipped
  CreateGridSlices(cls);
  ASSERT_EQ(SliceList().size(), 3u);
  float max, min;
  // With the default objects flag, a slice reports only its own grid's range for "t": a gives 5
  // and 1.
  SliceList()[0]->GetScalarRange("t", &max, &min);
  EXPECT_EQ(max, 5.0f);
  EXPECT_EQ(min, 1.0f);
  // With the flag at 0, the range spans every slice that has "t". The maximum 9 comes from b and
  // the minimum 1 from a; c has no "t" and is skipped.
  SetObjectsFlag(0);
  SliceList()[0]->GetScalarRange("t", &max, &min);
  EXPECT_EQ(max, 9.0f);
  EXPECT_EQ(min, 1.0f);
  // No slice has "none", so code 101 is raised from the slice that asked.
  EXPECT_EQ(SliceCode([&] { SliceList()[2]->GetScalarRange("none", &max, &min); }), 101);
  // The flag is set back so that later tests see one slice's own ranges again.
  SetObjectsFlag(1);
}

TEST_F(SliceTest, PlaneEquationTable) {
  // A horizontal slice of a slightly uneven grid snaps to the z axis.
  TestGrid* g = Grid(4, 4, 5, 2, [](int i, int j, int k) {
    // The z values wander by at most 0.04 from the planes 3k. The normal must still come out
    // exactly along z.
    return Point3f(float(i), float(j), 3.0f * k + 0.01f * ((i * 7 + j * 3) % 5));
  });
  IndexSlice& flat =
      *new IndexSlice(Definition("flat", cls->GetId(), g->GetId(), kIndexSliceKind, 2, 0.0), cls->GetId());
  float plane[4];
  flat.GetPlane(plane);
  EXPECT_EQ(plane[0], 0.0f);
  EXPECT_EQ(plane[1], 0.0f);
  EXPECT_EQ(std::fabs(plane[2]), 1.0f);
  // An oblique slice keeps its unit normal (x + y + z = const here).
  ObliquePlacement m;
  const float r = 1.0f / std::sqrt(2.0f), q = 1.0f / std::sqrt(6.0f);
  // The third row, (1, 1, 1)/√3, is the slice normal. With the origin at zero the plane passes
  // through the origin, so d is 0.
  const float rows[16] = {
      r, -r, 0, 0, q, q, -2 * q, 0, 1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f),
      0, 0,  0, 0, 1};
  std::memcpy(m.rotation, rows, sizeof rows);
  for (int k = 0; k < 3; ++k) m.origin[k] = 0.0f, m.stretch[k] = 1.0f;
  m.linesU = m.linesV = 4;
  ObliqueSlice& tilted = *new ObliqueSlice(
      Definition("tilted", cls->GetId(), g->GetId(), kObliqueSliceKind, 3, 0.0), cls->GetId(), m);
  tilted.GetPlane(plane);
  const float len = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
  EXPECT_NEAR(len, 1.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(plane[0]), 0.5773503f, 1e-5f);
  EXPECT_NEAR(plane[3], 0.0f, 1e-5f);
  // A slice whose points are all one: a zero normal and d = 0, no NaN.
  TestGrid* dot = Grid(
      3, 3, 3, 2, [](int, int, int) { return Point3f(1, 1, 1); }, "dot");
  // All 27 points coincide, so there is no plane to fit. Every one of the four coefficients must
  // be exactly zero, with no NaN.
  IndexSlice& degenerate =
      *new IndexSlice(Definition("dot", cls->GetId(), dot->GetId(), kIndexSliceKind, 2, 0.0), cls->GetId());
  degenerate.GetPlane(plane);
  for (float w : plane) EXPECT_EQ(w, 0.0f);
}

TEST_F(SliceTest, IndexSlicePositionsTable) {
  TestGrid* g = Grid(3, 3, 11);
  struct Case {
    double position;
    float cell;
  } cases[] = {{500, 0.0f}, {-500, 10.0f}, {0, 5.0f}, {250.9, 2.5f}};
  for (const Case& c : cases) {
    IndexSlice& s = *new IndexSlice(Definition("I", cls->GetId(), g->GetId(), kIndexSliceKind, 2, c.position),
                                    cls->GetId());
    EXPECT_FLOAT_EQ(s.CellPosition(), c.cell) << c.position;
  }
  // With grids of 11 and 21 planes, -500 is plane 20: the smaller grid is off.
  TestGrid* big = Grid(3, 3, 21, 2, Spaced, "big");
  // Index slices count planes, not coordinates. Plane 20 exists on the 21-plane grid, but the
  // 11-plane grid has no such plane and reports 95.
  IndexSlice& last =
      *new IndexSlice(Definition("L", cls->GetId(), big->GetId(), kIndexSliceKind, 2, -500), cls->GetId());
  EXPECT_EQ(last.CellPosition(), 20.0f);
  EXPECT_EQ(last.GetCellRange(*big, 0).lower, 20);
  EXPECT_EQ(SliceCode([&] { last.GetCellRange(*g, 0); }), 95);
  // 9.5 on 10 planes shows plane 9; axis 3 is off every grid.
  file = std::make_unique<scenetest::FakeFile>(5);
  cls = file->AddNewClass("class");
  TestGrid* ten = Grid(2, 2, 10);
  const int f = ten->AddField("z", [](const Point3f& p) { return p.z; });
  // −555.5 becomes −555, and 1055/1000 × 9 gives 9.495, beyond the last plane. Only plane 9 is
  // used; its z is 9 × 3 = 27.
  IndexSlice& nine =
      *new IndexSlice(Definition("N", cls->GetId(), ten->GetId(), kIndexSliceKind, 2, -555.5), cls->GetId());
  EXPECT_FLOAT_EQ(nine.CellPosition(), 9.495f);
  const SliceCellRange r = nine.GetCellRange(*ten, 0);
  EXPECT_EQ(r.lower, 9);
  EXPECT_EQ(r.upper, 9);
  EXPECT_EQ(Values(nine, f)[0], 27.0f);
  // Exactly on a grid plane the slice shows that plane alone: missing
  // values of the next plane do not reach it.
  const int holes = ten->AddField("holes", [](const Point3f& p) { return p.z == 3.0f ? NAN : p.z + 1.0f; });
  // Position 500 is plane 0 exactly. Only that plane's values, z + 1 = 1, may appear, with none of
  // the NaNs from plane 1.
  IndexSlice& onPlane =
      *new IndexSlice(Definition("P", cls->GetId(), ten->GetId(), kIndexSliceKind, 2, 500), cls->GetId());
  EXPECT_EQ(onPlane.CellPosition(), 0.0f);
  for (float v : Values(onPlane, holes)) EXPECT_EQ(v, 1.0f);
  // Axis 3 is not a grid axis, so both the cell range and the values fail with 95.
  IndexSlice& off =
      *new IndexSlice(Definition("O", cls->GetId(), ten->GetId(), kIndexSliceKind, 3, 0), cls->GetId());
  EXPECT_EQ(SliceCode([&] { off.GetCellRange(*ten, 0); }), 95);
  EXPECT_EQ(SliceCode([&] { off.GetScalar(0, f); }), 95);
}

TEST_F(SliceTest, LevelSliceLevelsAndCellsTable) {
  // Levels 0 .. 793.65 in 10 steps: 487.4 lies at 10.0.
  TestGrid* g =
      Grid(2, 2, 11, 2, [](int i, int j, int k) { return Point3f(float(i), float(j), 79.365f * k); });
  const int h = g->AddField("h", [](const Point3f& p) { return p.z; });
  LevelSlice& ten =
      *new LevelSlice(Definition("ten", cls->GetId(), g->GetId(), kLevelSliceKind, 2, 487.4), cls->GetId());
  EXPECT_NEAR(ten.Level(), 10.0f, 1e-4f);
  const SliceCellRange r = ten.GetCellRange(*g, h);
  EXPECT_EQ(r.lower, 0);
  EXPECT_EQ(r.upper, 1);
  EXPECT_NEAR(Values(ten, h)[0], 10.0f, 1e-4f);
  // On a grid level k > 0: the pair (k - 1, k) with fraction 1.
  LevelSlice& onLevel =
      *new LevelSlice(Definition("on", cls->GetId(), g->GetId(), kLevelSliceKind, 2, 400.0), cls->GetId());
  const SliceCellRange on = onLevel.GetCellRange(*g, h);
  EXPECT_EQ(on.lower, 0);
  EXPECT_EQ(on.upper, 1);
  EXPECT_NEAR(on.fraction, 1.0f, 1e-5f);
  // Just outside the data: within 0.9 of a thousandth of the range a level
  // moves onto the nearer end, further out it stays and lies off the grid.
  LevelSlice& below =
      *new LevelSlice(Definition("below", cls->GetId(), g->GetId(), kLevelSliceKind, 2, 500.8), cls->GetId());
  EXPECT_EQ(below.Level(), 0.0f);
  // −500.5 maps to about 794.05, which is 0.40 above the top and so snaps onto it.
  LevelSlice& above = *new LevelSlice(
      Definition("above", cls->GetId(), g->GetId(), kLevelSliceKind, 2, -500.5), cls->GetId());
  EXPECT_EQ(above.Level(), g->Points()(0, 0, 10)->z);
  // 501.5 maps to about −1.19, beyond the 0.714 margin, so it stays outside. Reading values fails
  // with 95 and leaves no lock.
  LevelSlice& off =
      *new LevelSlice(Definition("off", cls->GetId(), g->GetId(), kLevelSliceKind, 2, 501.5), cls->GetId());
  EXPECT_LT(off.Level(), 0.0f);
  EXPECT_EQ(SliceCode([&] { off.GetScalar(0, h); }), 95);
  EXPECT_EQ(g->locks, 0);
  // Descending levels along the axis are found as well.
  file = std::make_unique<scenetest::FakeFile>(5);
  cls = file->AddNewClass("class");
  // Here z falls from 100 to 0 along k, so the level must be searched in descending order.
  TestGrid* down =
      Grid(2, 2, 5, 2, [](int i, int j, int k) { return Point3f(float(i), float(j), 100.0f - 25.0f * k); });
  const int d = down->AddField("h", [](const Point3f& p) { return p.z; });
  LevelSlice& mid =
      *new LevelSlice(Definition("mid", cls->GetId(), down->GetId(), kLevelSliceKind, 2, 0.0), cls->GetId());
  // Position 0 is the middle of the extent 0..100. Item 3 is the last point of the 2 × 2 slice.
  EXPECT_FLOAT_EQ(mid.Level(), 50.0f);
  EXPECT_FLOAT_EQ(Values(mid, d)[3], 50.0f);
  // Position 500 still means the smallest level, 0, even though that level lies on the last plane.
  LevelSlice& low = *new LevelSlice(Definition("low", cls->GetId(), down->GetId(), kLevelSliceKind, 2, 500.0),
                                    cls->GetId());
  EXPECT_FLOAT_EQ(Values(low, d)[0], 0.0f);
  EXPECT_EQ(down->locks, 0);
}

// A grid of one plane along the axis shows it only to a slice exactly on
// its coordinate; at any other level it lies off the grid, as a level
// between two planes that the grid does not have.
TEST_F(SliceTest, LevelSliceOnAGridOfOnePlane) {
  // Levels 0 .. 12 from the deep grid; the flat one is the plane z = 6.
  TestGrid* deep = Grid(2, 2, 5);
  TestGrid* flat = Grid(
      2, 2, 1, 2, [](int i, int j, int) { return Point3f(float(i), float(j), 6.0f); }, "flat");
  const int h = flat->AddField("h", [](const Point3f& p) { return p.x + 10.0f * p.y; });
  struct Case {
    double position;
    float level;
    bool shown;
  } cases[] = {{0.0, 6.0f, true},
               {500.0, 0.0f, false},
               {250.0, 3.0f, false},
               {-500.0, 12.0f, false},
               {-0.1, 6.0012f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    LevelSlice& s = *new LevelSlice(
        Definition("L", cls->GetId(), flat->GetId(), kLevelSliceKind, 2, c.position), cls->GetId());
    EXPECT_FLOAT_EQ(s.Level(), c.level);
    if (c.shown) {
      const SliceCellRange r = s.GetCellRange(*flat, h);
      EXPECT_EQ(r.lower, 0);
      EXPECT_EQ(r.upper, 0);
      // On the flat grid y = j, so x + 10y over the four points is 0, 1, 10, 11.
      EXPECT_EQ(Values(s, h), (std::vector<float>{0, 1, 10, 11}));
      for (const Point3f& p : Locations(s)) EXPECT_EQ(p.z, 6.0f);
    } else {
      EXPECT_EQ(SliceCode([&] { s.GetCellRange(*flat, h); }), 95);
      EXPECT_EQ(SliceCode([&] { s.GetScalar(0, h); }), 95);
      EXPECT_EQ(SliceCode([&] { s.GetLocations(0, -1); }), 95);
    }
    EXPECT_EQ(flat->locks, 0);
  }
  EXPECT_EQ(deep->locks, 0);
  // Alone in its class the plane is the whole extent: every position lies
  // on it.
  file = std::make_unique<scenetest::FakeFile>(5);
  cls = file->AddNewClass("class");
  TestGrid* only = Grid(
      2, 2, 1, 2, [](int i, int j, int) { return Point3f(float(i), float(j), 6.0f); }, "only");
  const int o = only->AddField("h", [](const Point3f& p) { return p.x; });
  // The extent is the single value 6, so every position, even the two ends, maps onto the plane.
  for (double position : {500.0, 0.0, -500.0}) {
    LevelSlice& s = *new LevelSlice(
        Definition("L", cls->GetId(), only->GetId(), kLevelSliceKind, 2, position), cls->GetId());
    EXPECT_EQ(s.Level(), 6.0f) << position;
    EXPECT_EQ(Values(s, o), (std::vector<float>{0, 1, 0, 1})) << position;
  }
}

TEST_F(SliceTest, GridRangeIsCachedUntilTheDataChange) {
  TestGrid* g = Grid(3, 3, 4);
  const int s = g->AddField("f", [](const Point3f& p) { return p.x + p.z; });
  // Position 500 is plane 0. The checks below show that the first range is read once and then
  // served from a cache until the field's update time changes.
  IndexSlice& slice =
      *new IndexSlice(Definition("I", cls->GetId(), g->GetId(), kIndexSliceKind, 2, 500), cls->GetId());
  float max, min;
  slice.GetScalarRange("f", &max, &min);
  EXPECT_EQ(max, 3.0f); // x up to 2 on plane 0, maxima one above
  EXPECT_EQ(min, -1.0f);
  slice.GetScalarRange("f", &max, &min);
  EXPECT_EQ(g->maxMinReads, 1);
  g->updateTimes[s] = 5.0;
  slice.GetScalarRange("f", &max, &min);
  EXPECT_EQ(g->maxMinReads, 2);
  EXPECT_EQ(g->locks, 0);
}

// Indices 0, 5, 10 and 15 form the diagonal of the 4 × 4 rotation, giving the identity. The
// stretch is 1 on every axis, and there are n lines in each direction.
ObliquePlacement Identity(int n) {
  ObliquePlacement m;
  for (int k = 0; k < 16; ++k) m.rotation[k] = k % 5 == 0 ? 1.0f : 0.0f;
  for (int k = 0; k < 3; ++k) m.stretch[k] = 1.0f;
  m.linesU = m.linesV = n;
  return m;
}

TEST_F(SliceTest, ObliqueSamplesOfTheIdentityPlacement) {
  TestGrid* g = Grid(3, 3, 3, 2, [](int i, int j, int k) { return Point3f(i - 1.0f, j - 1.0f, k - 1.0f); });
  ObliqueSlice& s = *new ObliqueSlice(Definition("O", cls->GetId(), g->GetId(), kObliqueSliceKind, 1, 0),
                                      cls->GetId(), Identity(3));
  // An oblique slice reports axis 3 whatever axis its definition names.
  EXPECT_EQ(s.GetAxis(), 3);
  EXPECT_EQ(s.GetNumPoints(g->GetId(), 0), 9);
  const std::vector<Point3f> L = Locations(s);
  const float at[3] = {0.8660254f, 0.0f, -0.8660254f};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      // Sample x follows the row j and y follows the column i, all in the z = 0 plane of the
      // identity placement.
      EXPECT_NEAR(L[i + 3 * j].x, at[j], 1e-6f);
      EXPECT_NEAR(L[i + 3 * j].y, at[i], 1e-6f);
      EXPECT_EQ(L[i + 3 * j].z, 0.0f);
    }
  // Line counts below 2 count as 2.
  ObliqueSlice& one = *new ObliqueSlice(Definition("one", cls->GetId(), g->GetId(), kObliqueSliceKind, 1, 0),
                                        cls->GetId(), Identity(1));
  EXPECT_EQ(one.GetNumPoints(g->GetId(), 0), 4);
  for (const Point3f& p : Locations(one)) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// A turned placement through a box of [-1, 1]^3 display units.
ObliquePlacement Turned(int n, float pitch, float yaw, float shift) {
  ObliquePlacement m = Identity(n);
  const float cp = std::cos(pitch), sp = std::sin(pitch), cy = std::cos(yaw), sy = std::sin(yaw);
  // Rows: RotX(-pitch) x RotY(yaw).
  const float rx[16] = {1, 0, 0, 0, 0, cp, -sp, 0, 0, sp, cp, 0, 0, 0, 0, 1};
  const float ry[16] = {cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      // The rotation is the row-major product rx · ry.
      for (int k = 0; k < 4; ++k) s += rx[4 * i + k] * ry[4 * k + j];
      m.rotation[4 * i + j] = s;
    }
  // Moving the origin by `shift` along the rotation's third row slides the plane along its own
  // normal. A stretch of 2 spans the box's width of 2.
  for (int k = 0; k < 3; ++k) m.origin[k] = shift * m.rotation[8 + k];
  for (int k = 0; k < 3; ++k) m.stretch[k] = 2.0f;
  return m;
}

TEST_F(SliceTest, ObliqueSliceReproducesALinearFieldOnAShearedGrid) {
  // A curvilinear grid: sheared and bent columns.
  TestGrid* g = Grid(9, 9, 9, 2, [](int i, int j, int k) {
    const float x = -1.0f + i * 0.25f, y = -1.0f + j * 0.25f, z = -1.0f + k * 0.25f;
    return Point3f(x + 0.15f * z + 0.03f * y * y, y + 0.1f * x, z + 0.05f * x * y);
  });
  auto linear = [](const Point3f& p) { return 2.0f * p.x - 3.0f * p.y + 0.5f * p.z + 7.0f; };
  const int f = g->AddField("lin", linear);
  ObliqueSlice& s = *new ObliqueSlice(Definition("O", cls->GetId(), g->GetId(), kObliqueSliceKind, 3, 0),
                                      cls->GetId(), Turned(15, 0.4f, 0.7f, 0.1f));
  const std::vector<Point3f> L = Locations(s);
  const std::vector<float> V = Values(s, f);
  int inside = 0, outside = 0;
  for (std::size_t n = 0; n < V.size(); ++n) {
    if (!std::isfinite(V[n])) {
      ++outside; // a partly outside plane: missing there
      continue;
    }
    ++inside;
    EXPECT_NEAR(V[n], linear(L[n]), 2e-4f * (1.0f + std::fabs(linear(L[n])))) << n;
  }
  // With 15 × 15 samples, both counts must be reached: the turned plane has to cross the grid and
  // also leave it.
  EXPECT_GT(inside, 50);
  EXPECT_GT(outside, 10);
  EXPECT_EQ(g->locks, 0);
}

TEST_F(SliceTest, ObliqueSliceMatchesScipyOnARectilinearGrid) {
  const int n = 17;
  TestGrid* g = Grid(n, n, n, 2, [](int i, int j, int k) {
    return Point3f(-1.0f + 2.0f * i / (n - 1), -1.0f + 2.0f * j / (n - 1), -1.0f + 2.0f * k / (n - 1));
  });
  auto field = [](const Point3f& p) {
    return std::sin(1.3f * p.x) * std::cos(0.9f * p.y) + 0.4f * p.z * p.z;
  };
  const int f = g->AddField("f", field);
  ObliqueSlice& s = *new ObliqueSlice(Definition("O", cls->GetId(), g->GetId(), kObliqueSliceKind, 3, 0),
                                      cls->GetId(), Turned(12, 0.3f, 1.1f, 0.0f));
  const std::vector<Point3f> L = Locations(s);
  const std::vector<float> V = Values(s, f);
  TempDir tmp("slice_scipy");
  ASSERT_FALSE(tmp.Path().empty());
  const std::string path = tmp.File("locations.txt");
  FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  // The locations are written with 9 significant digits, enough for a float to come back exactly
  // in numpy.
  for (const Point3f& p : L) std::fprintf(out, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
  std::fclose(out);
  const std::string script = "import numpy as np, sys\n"
                             "from scipy.interpolate import RegularGridInterpolator as R\n"
                             "a = np.linspace(-1, 1, 17)\n"
                             "X, Y, Z = np.meshgrid(a, a, a, indexing='ij')\n"
                             "F = np.sin(1.3*X)*np.cos(0.9*Y) + 0.4*Z*Z\n"
                             "p = np.loadtxt(sys.argv[1]).reshape(-1, 3)\n"
                             "v = R((a, a, a), F, bounds_error=False, fill_value=np.nan)(p)\n"
                             "print(' '.join('nan' if np.isnan(x) else repr(float(x)) for x in v))\n";
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" " + path;
  FILE* py = popen(command.c_str(), "r");
  ASSERT_NE(py, nullptr);
  std::vector<double> peer;
  char word[64];
  // One value is read per word, and the word "nan" stands for a missing value.
  while (std::fscanf(py, "%63s", word) == 1)
    peer.push_back(std::string(word) == "nan" ? NAN : std::atof(word));
  pclose(py);
  ASSERT_EQ(peer.size(), V.size());
  // Both interpolate linearly in the cells (tetrahedra against trilinear):
  // they agree to the second-order error of a cell of 1/8.
  // Samples on the box's faces may fall either side: a few may differ in
  // being missing.
  int compared = 0, disagree = 0;
  for (std::size_t k = 0; k < V.size(); ++k) {
    // A sample counts as a disagreement when exactly one side finds it missing.
    if (std::isnan(peer[k]) != !std::isfinite(V[k])) ++disagree;
    if (std::isnan(peer[k]) || !std::isfinite(V[k])) continue;
    EXPECT_NEAR(V[k], peer[k], 1e-2) << k;
    ++compared;
  }
  EXPECT_GT(compared, 30);
  EXPECT_LE(disagree, 4);
}

TEST_F(SliceTest, ObliqueSliceKeepsTheTableOfItsFirstGrid) {
  TestGrid* g = Grid(3, 3, 3, 2, [](int i, int j, int k) { return Point3f(i - 1.0f, j - 1.0f, k - 1.0f); });
  const int f = g->AddField("f", [](const Point3f& p) { return p.x; });
  ObliqueSlice& s = *new ObliqueSlice(Definition("O", cls->GetId(), g->GetId(), kObliqueSliceKind, 1, 0),
                                      cls->GetId(), Identity(3));
  // A smaller grid as another scheme: references beyond its points are
  // missing, never read.
  TestGrid* small = Grid(2, 2, 2, 2, Spaced, "small");
  small->AddField("f", [](const Point3f& p) { return p.x; });
  s.AddSchemeId(small->GetId());
  const float* v = s.GetScalar(1, f);
  int missing = 0;
  for (int k = 0; k < 9; ++k) missing += !std::isfinite(v[k]);
  s.ReleaseScalar(1, f);
  EXPECT_GT(missing, 0);
  // The sample count comes from the placement, 3 × 3, not from the grid's size.
  EXPECT_EQ(s.GetNumPoints(small->GetId(), 0), 9);
}

} // namespace

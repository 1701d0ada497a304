// Coloured shapes: the three kinds' geometry, the symbols of a set of
// points (values, limits per scalar, missing values, z stretch), the cache
// and what rebuilds it, the plot and pick passes, and the option records.
#include "vuvudod/symbols/shapes.h"

#include "imaging/palette.h"
#include "tests/vuvudod/symbols/points_testkit.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/symbols/points.h"
#include "vuvudod/symbols/scale.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <set>

using namespace ptkit;

namespace {

using Edge = std::pair<int, int>;
// Ordering the two corners gives each undirected edge a single map key, whichever direction a
// triangle lists it in.
Edge MakeEdge(int a, int b) { return a < b ? Edge(a, b) : Edge(b, a); }

// Each row gives the kind, its triangles per symbol, the outline's vertex count, its corner count
// and its solid edge count.
TEST(ShapeKinds, FacesAndOutlinesCoverEveryEdge) {
  struct Case {
    int kind, triangles, outline, corners, edges;
  } cases[] = {{1, 12, 16, 8, 12}, {2, 20, 45, 12, 30}, {3, 4, 8, 4, 6}};
  for (const Case& c : cases) {
    const ShapeKind* k = FindShapeKind(c.kind);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->trianglesPerSymbol, c.triangles);
    EXPECT_EQ(static_cast<int>(k->triangles.size()), 3 * c.triangles);
    EXPECT_EQ(static_cast<int>(k->outline.size()), c.outline);
    EXPECT_EQ(static_cast<int>(k->corners.size()), c.corners);
    // Edges of the faces (the cube's faces are split by one diagonal each,
    // which the outline need not trace).
    std::map<Edge, int> faceEdges;
    // Counts how many triangles share each edge.
    for (size_t t = 0; t < k->triangles.size(); t += 3)
      for (int e = 0; e < 3; ++e) ++faceEdges[MakeEdge(k->triangles[t + e], k->triangles[t + (e + 1) % 3])];
    std::set<Edge> traced;
    for (size_t p = 0; p + 1 < k->outline.size(); ++p)
      traced.insert(MakeEdge(k->outline[p], k->outline[p + 1]));
    std::set<Edge> solid; // edges between two faces that are not coplanar
    for (const auto& fe : faceEdges) {
      // Exactly two triangles on each edge means the faces close the surface with no gaps or
      // overlaps.
      EXPECT_EQ(fe.second, 2) << "kind " << c.kind << " edge " << fe.first.first << "-" << fe.first.second;
      const Point3f& a = k->corners[static_cast<size_t>(fe.first.first)];
      const Point3f& b = k->corners[static_cast<size_t>(fe.first.second)];
      const float len =
          std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
      // The cube's face diagonals are longer than its edges.
      if (c.kind != 1 || len < 2.5f) solid.insert(fe.first);
    }
    EXPECT_EQ(static_cast<int>(solid.size()), c.edges) << "kind " << c.kind;
    // The outline must trace every solid edge and no other edge.
    for (const Edge& e : solid) EXPECT_TRUE(traced.count(e)) << "kind " << c.kind << " untraced edge";
    for (const Edge& e : traced)
      EXPECT_TRUE(solid.count(e)) << "kind " << c.kind << " outline leaves the edges";
    // Every corner lies on the unit sphere (cube: on the unit cube).
    for (const Point3f& p : k->corners) {
      // Cube corners are measured with the largest coordinate, the other kinds with the Euclidean
      // length.
      const float r = c.kind == 1 ? std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)})
                                  : std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
      EXPECT_NEAR(r, 1.0f, 1e-6f);
    }
  }
  // Only kinds 1 to 3 exist.
  EXPECT_EQ(FindShapeKind(-1), nullptr);
  EXPECT_EQ(FindShapeKind(0), nullptr);
  EXPECT_EQ(FindShapeKind(4), nullptr);
}

// Same setup as the labels fixture, but it takes operator 13 as a PlotShapes.
class ShapesTest : public PointsFixture {
protected:
  PlotShapes& Op(const std::vector<float>& temp) {
    stations = &MakeStations(temp);
    auto record = CreationRecord("Stations", cls->GetId(), stations->GetId());
    MakeDiscreteSetOfPoints(record.data());
    points = dynamic_cast<SetOfPoints*>(DataObjectList().back());
    auto& op = dynamic_cast<PlotShapes&>(points->FindOperator(13));
    op.SetVariableName("temp");
    return op;
  }
  // Lays out the 32-byte shape option record: kind (int) at 0, size at 4, upper at 8, lower at 12,
  // three zero floats at 16–24, and fill pattern (int) at 28.
  std::vector<uint8_t> Options(int kind, float size, float upper, float lower, int pattern = 0) {
    std::vector<uint8_t> b;
    PutI32(b, 0, kind);
    PutF32(b, 4, size);
    PutF32(b, 8, upper);
    PutF32(b, 12, lower);
    PutF32(b, 16, 0);
    PutF32(b, 20, 0);
    PutF32(b, 24, 0);
    PutI32(b, 28, pattern);
    return b;
  }
  void Plot(PlotShapes& op, bool pick = false) {
    Clear();
    if (pick)
      op.Pick(stations->GetId(), op.GetVariableName());
    else
      op.Plot(stations->GetId(), op.GetVariableName());
  }
  // Adds up the triangle counts of all batches in the last pass.
  int TriangleCount() {
    int n = 0;
    for (const Call& c : Only("Triangles")) n += c.arg;
    return n;
  }
  Stations* stations = nullptr;
  SetOfPoints* points = nullptr;
};

// Three cubes of 12 triangles arrive in one batch of 36 with z scaling off. Point s sits at (10s,
// 20s, 30s); value 1 takes the block's bottom colour and 3 its top.
TEST_F(ShapesTest, CubesSitAtThePointsInScaleColoursWithOutlines) {
  PlotShapes& op = Op({1, 2, 3});
  Plot(op);
  auto tris = Only("Triangles");
  ASSERT_EQ(tris.size(), 1u);
  ASSERT_EQ(tris[0].arg, 36);
  EXPECT_EQ(tris[0].zScaling, 0);
  const int top = ScaleColorTop(), bottom = ScaleColorBottom();
  // Half edge 0.5 x 10 around each point; the ends of the range take the
  // block's ends.
  for (int s = 0; s < 3; ++s) {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    std::set<int> colours;
    for (int t = 0; t < 12; ++t) {
      const QGLTriangle_c& tri = tris[0].triangles[static_cast<size_t>(12 * s + t)];
      EXPECT_EQ(tri.lead, 3);
      for (const auto& v : tri.v) {
        const float p[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::min(lo[a], p[a]);
          hi[a] = std::max(hi[a], p[a]);
        }
        colours.insert(v.index);
      }
    }
    const float centre[3] = {10.0f * s, 20.0f * s, 30.0f * s};
    for (int a = 0; a < 3; ++a) {
      EXPECT_FLOAT_EQ(lo[a], centre[a] - 5.0f);
      EXPECT_FLOAT_EQ(hi[a], centre[a] + 5.0f);
    }
    ASSERT_EQ(colours.size(), 1u);
    const int expected[3] = {bottom, *colours.begin(), top};
    EXPECT_EQ(*colours.begin(), expected[s]);
  }
  auto lines = Only("Polyline");
  ASSERT_EQ(lines.size(), 3u);
  for (const Call& l : lines) {
    // Each outline has 16 points and uses the background colour.
    EXPECT_EQ(l.points.size(), 16u);
    EXPECT_EQ(l.colour, ColorIndexBackground());
    EXPECT_EQ(l.zScaling, 0);
  }
  // The outline starts 5.05 from the centre, just outside the faces at 5.0.
  EXPECT_FLOAT_EQ(lines[1].points[0][0], 10.0f - 5.05f);
  // The outlines keep the start background after the colours are swapped.
  const int background = ColorIndexBackground();
  ColorIndexSwapColors();
  Plot(op);
  lines = Only("Polyline");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].colour, background);
  EXPECT_EQ(stations->locks, 0);
}

TEST_F(ShapesTest, MissingValuesAndLimitsPerScalar) {
  // NaN and infinity are skipped, leaving 3 of 5; an upper limit of 4 then drops the 5 as well.
  PlotShapes& op = Op({1, NAN, 3, INFINITY, 5});
  Plot(op);
  EXPECT_EQ(TriangleCount(), 3 * 12);
  // An upper limit of 4 for "temp" drops the 5.
  op.SetOptions(Words(Options(1, 1, 4, -FLT_MAX)).data());
  Plot(op);
  EXPECT_EQ(TriangleCount(), 2 * 12);
  // Another scalar has no limits of its own: all its points.
  op.SetVariableName("speed");
  Plot(op);
  EXPECT_EQ(TriangleCount(), 5 * 12);
  op.SetVariableName("temp");
  Plot(op);
  EXPECT_EQ(TriangleCount(), 2 * 12);
  // The pick names are the points' indices.
  Plot(op, true);
  std::vector<int> names;
  for (const Call& c : Only("PushName")) names.push_back(c.arg);
  EXPECT_EQ(names, (std::vector<int>{0, 2}));
  EXPECT_EQ(Only("Polyline").size(), 0u);
  EXPECT_EQ(Only("FillPattern").size(), 0u);
}

// Each rebuild trigger is checked in turn: z stretch, the scale list, the colour block fill, the
// data update time, the options and a data space reset. Plotting again with unchanged inputs
// reuses the cache.
TEST_F(ShapesTest, CacheRebuildsOnlyWhenItsInputsMove) {
  PlotShapes& op = Op({1, 2, 3});
  Plot(op);
  Plot(op);
  EXPECT_EQ(op.BuildCount(), 1);
  // The z stretch rebuilds: locations move, the symbol keeps its size.
  Vuvu.zStretch = 2.0f;
  Plot(op);
  EXPECT_EQ(op.BuildCount(), 2);
  const auto drawn = Only("Triangles");
  ASSERT_FALSE(drawn.empty());
  const auto& tris = drawn[0].triangles;
  ASSERT_GE(tris.size(), 24u);
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (int t = 12; t < 24; ++t)
    for (const auto& v : tris[static_cast<size_t>(t)].v) {
      lo = std::min(lo, v.z);
      hi = std::max(hi, v.z);
    }
  // Point 1's z is 30 × 1 × stretch 2 = 60, while the half edge stays 5.
  EXPECT_FLOAT_EQ(lo, 60.0f - 5.0f);
  EXPECT_FLOAT_EQ(hi, 60.0f + 5.0f);
  // A new scale list or new scale colours recolour.
  ScaleListMake("temp")->Insert(2.0f, 10);
  Plot(op);
  EXPECT_EQ(op.BuildCount(), 3);
  ScaleColorBlockIfAny()->Fill();
  Plot(op);
  EXPECT_EQ(op.BuildCount(), 4);
  // New data, and new options.
  stations->updateTime = 2.0;
  Plot(op);
  EXPECT_EQ(op.BuildCount(), 5);
  op.SetOptions(Words(Options(3, 1, FLT_MAX, -FLT_MAX)).data());
  Plot(op);
  EXPECT_EQ(op.BuildCount(), 6);
  // Kind 3 has 4 triangles per symbol: 3 × 4.
  EXPECT_EQ(TriangleCount(), 3 * 4);
  // A purge: the next pass builds again.
  DataSpaceResetAll();
  Plot(op);
  EXPECT_EQ(op.BuildCount(), 7);
  EXPECT_EQ(stations->locks, 0);
}

// 200 points × 12, 20 and 4 triangles give 2400, 4000 and 800, drawn in batches of at most 1000.
// The fill pattern is set to 5 and then reset to 0. The pick pass issues one Triangles call per
// symbol under its own name.
TEST_F(ShapesTest, BatchesOfAThousandAndPickPerSymbol) {
  std::vector<float> many(200);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<float>(i);
  PlotShapes& op = Op(many);
  struct Case {
    int kind, per;
    std::vector<int> batches;
  } cases[] = {{1, 12, {1000, 1000, 400}}, {2, 20, {1000, 1000, 1000, 1000}}, {3, 4, {800}}};
  for (const Case& c : cases) {
    op.SetOptions(Words(Options(c.kind, 1, FLT_MAX, -FLT_MAX, 5)).data());
    Plot(op);
    std::vector<int> batches;
    for (const Call& t : Only("Triangles")) batches.push_back(t.arg);
    EXPECT_EQ(batches, c.batches) << c.kind;
    auto patterns = Only("FillPattern");
    ASSERT_EQ(patterns.size(), 2u);
    EXPECT_EQ(patterns[0].arg, 5);
    EXPECT_EQ(patterns[1].arg, 0);
    Plot(op, true);
    auto picks = Only("Triangles");
    ASSERT_EQ(picks.size(), 200u);
    for (const Call& t : picks) EXPECT_EQ(t.arg, c.per);
    EXPECT_EQ(Only("PushName").size(), 200u);
    EXPECT_EQ(Only("PopName").size(), 200u);
  }
}

TEST_F(ShapesTest, AnInterruptedBuildLeavesNoLockAndBuildsAgain) {
  std::vector<float> values(12000, 1.0f);
  PlotShapes& op = Op(values);
  SigHold_c::EnableHolds();
  SigSetPipeProbe([] { return 1; });
  EXPECT_THROW(Plot(op), SigInterrupt_c);
  SigHold_c::DisableHolds();
  SigSetPipeProbe(nullptr);
  EXPECT_EQ(stations->locks, 0);
  Plot(op);
  EXPECT_EQ(TriangleCount(), 12000 * 12);
  // A second build is counted, so after the interruption the cache does not hold the interrupted
  // build.
  EXPECT_EQ(op.BuildCount(), 2);
}

TEST_F(ShapesTest, KindsOutsideOneToThreeDrawNothing) {
  PlotShapes& op = Op({1, 2});
  for (int kind : {-1, 0, 4, 1000}) {
    op.SetOptions(Words(Options(kind, 1, FLT_MAX, -FLT_MAX)).data());
    Plot(op);
    // Kinds outside 1 to 3 make no recorded call in either pass.
    EXPECT_TRUE(Calls().empty()) << kind;
    Plot(op, true);
    EXPECT_TRUE(Calls().empty()) << kind;
  }
  EXPECT_EQ(stations->locks, 0);
}

TEST_F(ShapesTest, NoScalarDrawsNothingAndRepliesUnsetRange) {
  PlotShapes& op = Op({1, 2});
  op.SetVariableName("");
  Plot(op);
  EXPECT_TRUE(Calls().empty());
  std::vector<uint8_t> record(kOptionReplySize, 0xAB);
  op.GetOptions(record.data());
  // With no scalar the range is -FLT_MAX at both ends. The defaults follow: kind 1, size 1, upper
  // FLT_MAX, lower -FLT_MAX.
  EXPECT_EQ(F32At(&record[0]), -FLT_MAX);
  EXPECT_EQ(F32At(&record[4]), -FLT_MAX);
  EXPECT_EQ(I32At(&record[8]), 1);
  EXPECT_EQ(F32At(&record[12]), 1.0f);
  EXPECT_EQ(F32At(&record[16]), FLT_MAX);
  EXPECT_EQ(F32At(&record[20]), -FLT_MAX);
  // Options occupy bytes 8–39, so byte 40 must keep its fill.
  EXPECT_EQ(record[40], 0xAB); // not written beyond the options
}

TEST_F(ShapesTest, OperatorsNeverGivenAVariableAnswerAndDrawNothing) {
  Op({1, 2});
  // Operator 14 has never had a variable (its name is a null text).
  for (int32_t type : {14, 15}) {
    auto& fresh = dynamic_cast<PlotShapes&>(points->FindOperator(type));
    std::vector<uint8_t> record(kOptionReplySize, 0);
    EXPECT_NO_THROW(fresh.GetOptions(record.data()));
    EXPECT_EQ(F32At(&record[0]), -FLT_MAX);
    EXPECT_NO_THROW(fresh.SetOptions(Words(Options(2, 1, 5, 0)).data()));
    Clear();
    EXPECT_NO_THROW(fresh.Plot(stations->GetId(), fresh.GetVariableName()));
    EXPECT_TRUE(Calls().empty());
  }
  auto& labels = points->FindOperator(5);
  std::vector<uint8_t> record(kOptionReplySize, 0);
  EXPECT_NO_THROW(labels.GetOptions(record.data()));
  // Operator 5 accepts a 40-byte all-zero option record without throwing.
  EXPECT_NO_THROW(labels.SetOptions(Words(std::vector<uint8_t>(40, 0)).data()));
}

TEST_F(ShapesTest, ReplyCarriesRangeAndTheScalarsLimits) {
  PlotShapes& op = Op({1, 2, 7});
  const std::vector<uint8_t> sent = Options(2, 1.5f, 6, 2, 3);
  op.SetOptions(Words(sent).data());
  std::vector<uint8_t> record(kOptionReplySize, 0);
  op.GetOptions(record.data());
  EXPECT_EQ(F32At(&record[0]), 7.0f);
  EXPECT_EQ(F32At(&record[4]), 1.0f);
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), record.begin() + 8));
  op.SetVariableName("speed");
  op.GetOptions(record.data());
  EXPECT_EQ(F32At(&record[16]), FLT_MAX);
  EXPECT_EQ(F32At(&record[20]), -FLT_MAX);
}

TEST_F(ShapesTest, SliceSymbolsAreHalfTheGridSpacing) {
  PlotShapes& op = Op({1});
  // A grid of one frame at time 100 (it joins the class itself).
  auto* grid = new scenetest::FakeGrid("grid", file.get(), cls, 2, 2, 2, {100.0});
  auto* slice = new scenetest::TestObject("slice", cls->GetId(), grid->GetId(), Object::kSlice);
  SlicePlotShapes shapes(slice);
  EXPECT_EQ(shapes.GetType(), SlicePlotShapes::kTypeCode);
  EXPECT_EQ(scenetest::Str(shapes.GetName()), "Plot Shapes");
  // A slice's symbol size is half the grid's mean spacing; asking it for stations throws error 19,
  // while the points operator gives 10 for stations.
  EXPECT_FLOAT_EQ(shapes.GetSymbolSize(*grid), 0.5f * grid->CurrentMeanSpacing());
  try {
    shapes.GetSymbolSize(*stations);
    ADD_FAILURE() << "no error";
  } catch (AppError_c& e) {
    EXPECT_EQ(e.GetCode(), 19);
  }
  EXPECT_FLOAT_EQ(dynamic_cast<PointsPlotShapes&>(op).GetSymbolSize(*stations), 10.0f);
}

TEST_F(ShapesTest, ShowsInTheColorBarWhileOn) {
  PlotShapes& op = Op({1});
  // UsesColorScale becomes nonzero only after TurnOn; TurnOff puts the operator back.
  EXPECT_EQ(op.UsesColorScale(), 0);
  op.TurnOn();
  EXPECT_NE(op.UsesColorScale(), 0);
  op.TurnOff();
}

} // namespace

// Coloured fields: the two triangles per cell, missing corners, the relief
// (centred, along the turned unit normal), colours through the scales on a
// 50-index block, out-of-range reports, batches and the option bytes.
#include "vuvudod/fields/colorfield.h"

#include "imaging/palette.h"
#include "tests/twclib/stubs/twstubs.h"
#include "tests/vuvudod/core/recordingqgl.h"
#include "vuvudod/draw/colorblock.h"
#include "vuvudod/symbols/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A test field of ni x nj points: loc holds three floats per point (i varies fastest), val one
// value per point.
struct Field {
  int32_t ni, nj;
  std::vector<float> loc, val;
  ColorFieldInput Input() const {
    ColorFieldInput in;
    in.ni = ni;
    in.nj = nj;
    in.locations = loc.data();
    in.values = val.data();
    // The extremes start at the opposite infinities and only finite values move them, so a NaN or
    // infinite value never sets the range.
    in.max = -INFINITY;
    in.min = INFINITY;
    for (float v : val)
      if (std::isfinite(v)) in.max = std::max(in.max, v), in.min = std::min(in.min, v);
    // A range of -1000..1000 is wide enough that the identity colouring of these small planes
    // reports nothing out of bounds.
    in.colorTop = 1000;
    in.colorBottom = -1000;
    return in;
  }
};

// A z = 2 plane grid, values i + 10 j.
Field Plane(int ni, int nj) {
  // Point i + ni j gets value i + 10 j, so for ni up to 10 a value v names its point: x = v % 10,
  // y = v / 10 (value 12 is i = 2, j = 1).
  Field f{ni, nj, {}, {}};
  for (int j = 0; j < nj; ++j)
    for (int i = 0; i < ni; ++i) {
      f.loc.insert(f.loc.end(), {float(i), float(j), 2.0f});
      f.val.push_back(float(i + 10 * j));
    }
  return f;
}

// Truncates the value to the colour index, so each vertex's index tells which grid point it came
// from.
int Identity(float v) { return static_cast<int>(v); }

TEST(ColorFieldTest, TwoTrianglesPerCellInOrder) {
  const Field f = Plane(3, 2);
  std::vector<QGLTriangle_c> t;
  BuildColorField(f.Input(), DefaultColorFieldOptions(), Identity, t);
  ASSERT_EQ(t.size(), 4u);
  // Cells go i outer, j inner; vertices carry their value as the index here.
  const int want[4][3] = {{0, 10, 11}, {11, 1, 0}, {1, 11, 12}, {12, 2, 1}};
  // A 3 x 2 plane has two cells, i = 0 and i = 1 at j = 0; each gives the triangles (i, j), (i,
  // j+1), (i+1, j+1) and then (i+1, j+1), (i+1, j), (i, j).
  for (int k = 0; k < 4; ++k) {
    // Each triangle's lead is 3, one per vertex.
    EXPECT_EQ(t[k].lead, 3);
    for (int v = 0; v < 3; ++v) {
      EXPECT_EQ(t[k].v[v].index, want[k][v]);
      EXPECT_EQ(t[k].v[v].x, float(want[k][v] % 10));
      EXPECT_EQ(t[k].v[v].y, float(want[k][v] / 10));
      EXPECT_EQ(t[k].v[v].z, 2.0f);
    }
  }
}

TEST(ColorFieldTest, MissingCornersEmptyTheirCells) {
  struct Row {
    int missing;
    std::size_t triangles;
  } rows[] = {{4, 0}, {0, 6}, {1, 4}, {-1, 8}};
  // A 3 x 3 plane has four cells and eight triangles. The centre point (slot 4) touches all four
  // cells, so none are left; a corner (slot 0) removes one cell and an edge point (slot 1) removes
  // two.
  for (const Row& r : rows) {
    Field f = Plane(3, 3);
    if (r.missing >= 0) f.val[r.missing] = NAN;
    std::vector<QGLTriangle_c> t;
    BuildColorField(f.Input(), DefaultColorFieldOptions(), Identity, t);
    EXPECT_EQ(t.size(), r.triangles) << r.missing;
  }
  Field f = Plane(3, 3);
  // An infinite corner empties its one cell just as a NaN does, leaving six triangles.
  f.val[8] = INFINITY;
  std::vector<QGLTriangle_c> t;
  BuildColorField(f.Input(), DefaultColorFieldOptions(), Identity, t);
  EXPECT_EQ(t.size(), 6u);
}

// The relief: centred on the slice, along the unit normal turned so its
// largest component is positive; a zero range moves every vertex by
// -distortion / 2.
TEST(ColorFieldTest, ReliefAlongTheTurnedUnitNormal) {
  struct Row {
    float normal[3];
    float lift[3];
  } rows[] = {{{0, 0, 1}, {0, 0, 1}},
              {{0, 0, -1}, {0, 0, 1}},
              {{-1, 0, 0}, {1, 0, 0}},
              {{0.6f, 0, -0.8f}, {-0.6f, 0, 0.8f}},
              {{0.57735f, -0.57735f, 0.57735f}, {0.57735f, -0.57735f, 0.57735f}}};
  // With d = 4 each vertex moves by h = (value - min) x 4 / range - 2 along the lifted normal. On
  // this 4 x 3 plane (values 0..23) value 0 drops 2 and value 23 rises 2; (0.6, 0, -0.8) flips
  // because its largest component is negative.
  for (const Row& r : rows) {
    const Field f = Plane(4, 3);
    ColorFieldInput in = f.Input();
    std::memcpy(in.normal, r.normal, sizeof in.normal);
    ColorFieldOptions o = DefaultColorFieldOptions();
    o.distortionOn = 1;
    o.distortion = 4.0f;
    std::vector<QGLTriangle_c> t;
    BuildColorField(in, o, Identity, t);
    ASSERT_FALSE(t.empty());
    for (const QGLTriangle_c& tri : t)
      for (const QGLTriangleVertex_c& v : tri.v) {
        const float value = float(v.index);
        const float h = (value - in.min) * 4.0f / (in.max - in.min) - 2.0f;
        const float base[3] = {float(v.index % 10), float(v.index / 10), 2.0f};
        EXPECT_NEAR(v.x, base[0] + r.lift[0] * h, 1e-5f);
        EXPECT_NEAR(v.y, base[1] + r.lift[1] * h, 1e-5f);
        EXPECT_NEAR(v.z, base[2] + r.lift[2] * h, 1e-5f);
      }
  }
  // All four values are 5, so the range is zero and h falls back to minus half the default
  // distortion, which puts every vertex at z = 2 - 5.
  Field flat = Plane(2, 2);
  flat.val = {5, 5, 5, 5};
  ColorFieldOptions o = DefaultColorFieldOptions();
  o.distortionOn = 1;
  std::vector<QGLTriangle_c> t;
  BuildColorField(flat.Input(), o, Identity, t);
  for (const QGLTriangle_c& tri : t)
    for (const QGLTriangleVertex_c& v : tri.v) EXPECT_EQ(v.z, 2.0f - 5.0f);
}

class ColorFieldScaleTest : public ::testing::Test {
protected:
  void SetUp() override {
    recqgl::Install();
    ColormapManager::DestroyForTest();
    ResetScalesForTest();
    // Clears every palette entry and the recorded messages so colours and reports from earlier
    // tests do not leak in.
    for (int i = 0; i < kPaletteSize; ++i) PaletteBuffer()[i] = PaletteEntry_c();
    twstubs::ClearMessages();
  }
  void TearDown() override {
    filler.reset();
    ResetScalesForTest();
    ColormapManager::DestroyForTest();
  }
  std::unique_ptr<ColorBlock> filler;
};

// Through a linear scale on a 50-index block: the lowest value takes the
// first index, the highest the last, and values in between the block's
// index of their fraction; with a scale list the pinned values take their
// rows' indices.
TEST_F(ColorFieldScaleTest, ColoursComeFromTheScale) {
  // Registered before the scale block is made, so the scale block sits beside an existing block
  // rather than alone.
  filler.reset(new ColorBlock(124, 124));
  filler->Register();
  EnsureScaleColorBlock();
  ScaleColorBlock* block = ScaleColorBlockIfAny();
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->GetNumColors(), 50);
  const int F = ScaleColorBottom(), L = ScaleColorTop();
  Field f = Plane(5, 5); // values 0..44
  ColorFieldInput in = f.Input();
  in.colorTop = L;
  in.colorBottom = F;
  {
    // Scales the plane's 0..44 range onto indices F..L of the 50-index block.
    Scale scale(ScaleListRef(), in.max, in.min, L, F);
    std::vector<QGLTriangle_c> t;
    BuildColorField(
        in, DefaultColorFieldOptions(), [&](float v) { return scale.DataToColor(v); }, t);
    ASSERT_EQ(t.size(), 32u);
    for (const QGLTriangle_c& tri : t)
      for (const QGLTriangleVertex_c& v : tri.v) {
        // Without relief the vertex keeps its grid position, so y x 5 + x is the value's slot on
        // this 5-wide plane.
        const float value = f.val[static_cast<std::size_t>(v.y) * 5 + static_cast<std::size_t>(v.x)];
        EXPECT_EQ(v.index, scale.DataToColor(value));
        if (value == in.min) {
          EXPECT_EQ(v.index, F);
        }
        if (value == in.max) {
          EXPECT_EQ(v.index, L);
        }
        EXPECT_GE(v.index, F);
        EXPECT_LE(v.index, L);
      }
  }
  {
    // Row r of a list is fraction (r + 1) / 50: index F + r.
    ScaleListRef list = ScaleListMake("temp");
    list->Insert(0.0f, 0);
    // Pins value 20 to row 9, so the point of value 20 at x = 0, y = 2 must take index F + 9.
    list->Insert(20.0f, 9);
    list->Insert(44.0f, 49);
    Scale scale(list, in.max, in.min, L, F);
    std::vector<QGLTriangle_c> t;
    BuildColorField(
        in, DefaultColorFieldOptions(), [&](float v) { return scale.DataToColor(v); }, t);
    bool seen20 = false;
    for (const QGLTriangle_c& tri : t)
      for (const QGLTriangleVertex_c& v : tri.v)
        if (v.x == 0 && v.y == 2) {
          EXPECT_EQ(v.index, F + 9);
          seen20 = true;
        }
    EXPECT_TRUE(seen20);
  }
}

TEST(ColorFieldTest, OutOfRangeColoursAreReportedAndKept) {
  const Field f = Plane(2, 2);
  ColorFieldInput in = f.Input();
  // Values 0, 1, 10 and 11 against indices 1..10: 0 and 11 fall outside and are each printed once
  // with their slot; 1 and 10 fit.
  in.colorTop = 10;
  in.colorBottom = 1;
  std::vector<QGLTriangle_c> t;
  testing::internal::CaptureStdout();
  BuildColorField(in, DefaultColorFieldOptions(), Identity, t);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, " Out of bounds color[0] = 0 data = 0.000000 MaxData = 11.000000 MinData = 0.000000\n"
                 " Out of bounds color[3] = 11 data = 11.000000 MaxData = 11.000000 MinData = 0.000000\n");
  // Out-of-range vertices are only reported; both triangles are still built and vertex 0 keeps
  // index 0.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].v[0].index, 0);
}

TEST(ColorFieldTest, BatchesOfAThousand) {
  struct Row {
    std::size_t triangles;
    std::vector<int> batches;
  } rows[] = {{0, {}}, {999, {999}}, {1000, {1000}}, {2500, {1000, 1000, 500}}};
  for (const Row& r : rows) {
    std::vector<QGLTriangle_c> t(r.triangles);
    std::vector<int> got;
    // Each call must start 1000 triangles after the last, so 2500 triangles come as 1000, 1000 and
    // 500, and none arrive as no calls.
    ForEachColorFieldBatch(t, [&](const QGLTriangle_c* first, int n) {
      EXPECT_EQ(first, t.data() + 1000 * got.size());
      got.push_back(n);
    });
    EXPECT_EQ(got, r.batches);
  }
}

TEST(ColorFieldTest, OptionBytes) {
  uint8_t b[kColorFieldOptionBytes];
  WriteColorFieldOptions(DefaultColorFieldOptions(), b);
  const uint8_t want[kColorFieldOptionBytes] = {0, 0, 0x20, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(b, want, sizeof b));
  // The record is read as four 32-bit fields in byte order: the distortion float, then the on
  // flag, the reserved word and the transparency.
  const uint8_t in[kColorFieldOptionBytes] = {0, 0, 0xA0, 0x40, 1, 0, 0, 0, 7, 0, 0, 0, 16, 0, 0, 0};
  const ColorFieldOptions o = ReadColorFieldOptions(in);
  EXPECT_EQ(o.distortion, 5.0f);
  EXPECT_EQ(o.distortionOn, 1);
  EXPECT_EQ(o.reserved, 7);
  EXPECT_EQ(o.transparency, 16);
}

} // namespace

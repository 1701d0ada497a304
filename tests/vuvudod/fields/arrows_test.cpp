// Arrows and wind symbols: tips at p + k v, heads in the planes of the
// dominant axis, pick geometry, missing values and zero maxima, the wind
// symbol figures per speed, the wind-axis table and the option record bytes.
#include "vuvudod/fields/arrows.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Call {
  std::string op;
  std::vector<float> pts;
  int value = 0;
};

class Recorder : public SymbolSink {
public:
  std::vector<Call> calls;
  void Color(int index) override { calls.push_back({"color", {}, index}); }
  void Line(const float a[3], const float b[3]) override {
    calls.push_back({"line", {a[0], a[1], a[2], b[0], b[1], b[2]}});
  }
  void Polyline(int n, const float* p) override { calls.push_back({"polyline", {p, p + 3 * n}}); }
  void Polygon(int n, const float* p) override { calls.push_back({"polygon", {p, p + 3 * n}}); }
  void Point(const float p[3]) override { calls.push_back({"point", {p[0], p[1], p[2]}}); }
  void PushName(int name) override { calls.push_back({"push", {}, name}); }
  void PopName() override { calls.push_back({"pop", {}}); }
  int Count(const std::string& op) const {
    int n = 0;
    for (const Call& c : calls) n += c.op == op;
    return n;
  }
};

struct Points {
  std::vector<float> loc, x, y, z;
  ArrowSet Set(float max, float size) const {
    ArrowSet s;
    s.count = static_cast<int32_t>(x.size());
    s.locations = loc.data();
    s.component[0] = x.data();
    s.component[1] = y.data();
    s.component[2] = z.data();
    s.maximum = max;
    s.symbolSize = size;
    return s;
  }
};

Points RandomPoints(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-10, 10);
  Points p;
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) p.loc.push_back(d(rng));
    p.x.push_back(d(rng));
    p.y.push_back(d(rng));
    p.z.push_back(0.2f * d(rng));
  }
  return p;
}

TEST(ArrowsTest, TipsArePPlusKVExactly) {
  const Points pts = RandomPoints(200, 3);
  ArrowStyle_c style = DefaultArrowStyle();
  style.multiplier[0] = 2.0f;
  style.multiplier[1] = 0.5f;
  style.multiplier[2] = 3.0f;
  style.offset[2] = 1.25f;
  style.lengthFactor = 1.5f;
  ArrowSet set = pts.Set(17.0f, 2.5f);
  set.zStretch = 4.0f;
  Recorder r;
  DrawArrowSet(set, style, {}, false, r);
  float k[3];
  for (int c = 0; c < 3; ++c) k[c] = 2.5f * (style.multiplier[c] * 1.5f) / 17.0f;
  int n = 0;
  for (const Call& c : r.calls) {
    if (c.op != "line") continue;
    const float* loc = &pts.loc[3 * n];
    const float p[3] = {loc[0], loc[1], 4.0f * loc[2] + 1.25f};
    const float v[3] = {pts.x[n], pts.y[n], pts.z[n]};
    for (int a = 0; a < 3; ++a) {
      ASSERT_EQ(c.pts[a], p[a]);
      ASSERT_EQ(c.pts[3 + a], p[a] + v[a] * k[a]);
    }
    ++n;
  }
  EXPECT_EQ(n, 200);
  EXPECT_EQ(r.Count("color"), 200);
  EXPECT_EQ(r.Count("polyline"), 400); // two heads per arrow
  for (const Call& c : r.calls)
    if (c.op == "color") {
      EXPECT_EQ(c.value, kArrowColor);
    }
}

// Only x on: arrows along x of length s x multiplier x length factor x |vx| / max.
TEST(ArrowsTest, OneComponentArrowLength) {
  Points pts = RandomPoints(20, 4);
  ArrowStyle_c style = DefaultArrowStyle();
  style.on[1] = style.on[2] = 0;
  style.multiplier[0] = 3.0f;
  style.lengthFactor = 0.5f;
  Recorder r;
  DrawArrowSet(pts.Set(12.0f, 2.0f), style, {}, false, r);
  int n = 0;
  for (const Call& c : r.calls) {
    if (c.op != "line") continue;
    EXPECT_EQ(c.pts[4], c.pts[1]);
    EXPECT_EQ(c.pts[5], c.pts[2]);
    EXPECT_NEAR(std::fabs(c.pts[3] - c.pts[0]), 2.0f * 3.0f * 0.5f * std::fabs(pts.x[n]) / 12.0f, 1e-5f);
    ++n;
  }
  EXPECT_EQ(n, 20);
}

TEST(ArrowsTest, HeadsLieInThePlanesOfTheDominantAxis) {
  struct Row {
    float t[3];
    int dominant;
  } rows[] = {{{4, 1, -2}, 0}, {{1, -5, 2}, 1}, {{0.5f, 1, 3}, 2}, {{2, 2, 2}, 0}};
  for (const Row& row : rows) {
    const float p[3] = {0, 0, 0};
    Recorder r;
    DrawArrowHead(p, row.t, false, r);
    ASSERT_EQ(r.Count("polyline"), 2);
    // Each head lies in the plane through its base that is normal to one
    // of the two other axes (so it contains the dominant axis); the middle
    // point is the tip.
    std::vector<int> planes;
    for (const Call& c : r.calls) {
      for (int a = 0; a < 3; ++a) EXPECT_EQ(c.pts[3 + a], row.t[a]);
      for (int a = 0; a < 3; ++a)
        if (a != row.dominant && std::fabs(c.pts[a] - 0.75f * row.t[a]) < 1e-6f &&
            std::fabs(c.pts[6 + a] - 0.75f * row.t[a]) < 1e-6f)
          planes.push_back(a);
      // The wings sit 0.1 |d| off the base on either side.
      float wing = 0;
      for (int a = 0; a < 3; ++a) wing += std::pow(c.pts[a] - c.pts[6 + a], 2.0f);
      EXPECT_GT(wing, 0.0f);
    }
    ASSERT_EQ(planes.size(), 2u);
    EXPECT_NE(planes[0], planes[1]);
    Recorder pick;
    DrawArrowHead(p, row.t, true, pick);
    ASSERT_EQ(pick.Count("polygon"), 2);
    for (const Call& c : pick.calls) {
      ASSERT_EQ(c.pts.size(), 12u);
      for (int a = 0; a < 3; ++a) EXPECT_EQ(c.pts[9 + a], p[a]);
    }
  }
}

TEST(ArrowsTest, PickNamesMissingValuesZeroMaximumAndColours) {
  Points pts = RandomPoints(4, 5);
  pts.y[1] = NAN;
  pts.z[2] = INFINITY;
  ArrowStyle_c style = DefaultArrowStyle();
  {
    Recorder r;
    DrawArrowSet(pts.Set(10, 1), style, {}, true, r);
    // Names wrap each symbol; no shafts when picking; missing points draw
    // nothing unless shown.
    EXPECT_EQ(r.Count("push"), 4);
    EXPECT_EQ(r.Count("pop"), 4);
    EXPECT_EQ(r.Count("line"), 0);
    EXPECT_EQ(r.Count("polygon"), 4);
    EXPECT_EQ(r.calls[0].op, "push");
    EXPECT_EQ(r.calls[0].value, 0);
  }
  {
    style.showMissing = 1;
    Recorder r;
    DrawArrowSet(
        pts.Set(10, 1.2f), style, [](float m) { return 40 + static_cast<int>(m); }, false, r);
    EXPECT_EQ(r.Count("line"), 2 + 8); // two shafts, two markers of four diagonals
    int markers = 0;
    for (const Call& c : r.calls) {
      if (c.op == "color" && c.value == kMissingMarkerColor) ++markers;
      if (c.op == "color" && c.value != kMissingMarkerColor) {
        EXPECT_GE(c.value, 40);
      }
    }
    EXPECT_EQ(markers, 2);
    // The marker's half size is the symbol size / 12: diagonals of a cube of side 0.2.
    for (std::size_t c = 0; c + 1 < r.calls.size(); ++c)
      if (r.calls[c].op == "color" && r.calls[c].value == kMissingMarkerColor) {
        EXPECT_NEAR(r.calls[c + 1].pts[2] - r.calls[c + 1].pts[5], 0.2f, 1e-6f);
      }
  }
  {
    // A zero maximum: every arrow collapses onto its point.
    Recorder r;
    DrawArrowSet(pts.Set(0, 1), style, {}, false, r);
    for (const Call& c : r.calls) {
      if (c.op != "polyline") continue;
      for (float f : c.pts) EXPECT_TRUE(std::isfinite(f));
    }
    float k[3];
    ArrowScale(pts.Set(0, 1), style, k);
    EXPECT_EQ(k[0], 0);
    EXPECT_EQ(k[1], 0);
    EXPECT_EQ(k[2], 0);
  }
}

TEST(ArrowsTest, MissingMarkerDiagonals) {
  const float c[3] = {1, 2, 3};
  Recorder r;
  DrawMissingMarker(c, 0.5f, r);
  ASSERT_EQ(r.calls.size(), 5u);
  EXPECT_EQ(r.calls[0].value, 190);
  const std::vector<std::vector<float>> want = {{0.5f, 1.5f, 3.5f, 1.5f, 2.5f, 2.5f},
                                                {0.5f, 2.5f, 3.5f, 1.5f, 1.5f, 2.5f},
                                                {1.5f, 1.5f, 3.5f, 0.5f, 2.5f, 2.5f},
                                                {1.5f, 2.5f, 3.5f, 0.5f, 1.5f, 2.5f}};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(r.calls[1 + k].pts, want[k]);
}

// The wind symbol figures by speed, on a staff of length 0.75 L along -x
// (wind blowing towards +x) with barbs turned about z.
TEST(ArrowsTest, WindSymbolTable) {
  struct Row {
    float speed;
    bool show;
    int lines, polygons, points;
    std::vector<int> barbStations; // station of each barb's start (full barbs then the half)
  } rows[] = {
      {65, false, 3, 1, 0, {2, 3}}, {47.5f, false, 1, 1, 0, {}},  {7.5f, false, 2, 0, 0, {0}},
      {2.4f, false, 1, 0, 0, {}},   {5, false, 2, 0, 0, {1}},     {0.9f, false, 0, 0, 1, {}},
      {999, false, 0, 0, 0, {}},    {999, true, 4, 0, 0, {}},     {-120, false, 3, 2, 0, {3, 4}},
      {12, false, 2, 0, 0, {0}},    {18, false, 3, 0, 0, {0, 1}},
  };
  const float p0[3] = {10, 20, 30}, n[3] = {0, 0, 1};
  const float L = 4;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.speed);
    const float v[3] = {row.speed, 0, 0};
    Recorder r;
    DrawWindSymbol(p0, n, v, L, row.show, 0.25f, false, r);
    EXPECT_EQ(r.Count("line"), row.lines);
    EXPECT_EQ(r.Count("polygon"), row.polygons);
    EXPECT_EQ(r.Count("point"), row.points);
    if (row.lines == 0 || row.show) continue;
    // The staff first, from the base against the wind.
    const Call& staff = r.calls[0];
    const float sign = row.speed > 0 ? 1.0f : -1.0f;
    EXPECT_NEAR(staff.pts[3], 10 - sign * 0.75f * L, 1e-5f);
    std::vector<int> stations;
    for (std::size_t c = 1; c < r.calls.size(); ++c)
      if (r.calls[c].op == "line") {
        // Station k lies 0.15 k of the staff from its far end.
        const float x = r.calls[c].pts[0];
        const float k = (x - staff.pts[3]) / (sign * 0.15f * 0.75f * L);
        stations.push_back(static_cast<int>(std::lround(k)));
      }
    EXPECT_EQ(stations, row.barbStations);
  }
  // 65: the pennant spans stations 0 to 1; its third corner is 0.3333 of the
  // staff across it (n x t).
  const float v[3] = {65, 0, 0};
  Recorder r;
  DrawWindSymbol(p0, n, v, L, false, 0.25f, false, r);
  for (const Call& c : r.calls)
    if (c.op == "polygon") {
      ASSERT_EQ(c.pts.size(), 9u);
      EXPECT_NEAR(c.pts[0], 7, 1e-5f);
      EXPECT_NEAR(c.pts[3], 7 + 0.45f, 1e-5f);
      EXPECT_NEAR(c.pts[7], 20 + 0.3333f * 3, 1e-5f);
    }
  // Picking draws one filled quadrilateral.
  Recorder pick;
  DrawWindSymbol(p0, n, v, L, false, 0.25f, true, pick);
  ASSERT_EQ(pick.calls.size(), 1u);
  EXPECT_EQ(pick.calls[0].op, "polygon");
  EXPECT_EQ(pick.calls[0].pts.size(), 12u);
}

TEST(ArrowsTest, WindAxisTable) {
  // Rows: components on (x, y, z) -> normal and factors after the table, for
  // slices across x, y, z and for point sets (axis -1).
  struct Row {
    int on[3];
    int axis;
    float normal[3], factor[3];
  } rows[] = {
      {{1, 1, 1}, 0, {1, 0, 0}, {0, 1, 1}},  {{1, 1, 1}, 1, {0, 1, 0}, {1, 0, 1}},
      {{1, 1, 1}, 2, {0, 0, 1}, {1, 1, 0}},  {{1, 1, 1}, -1, {0, 0, 1}, {1, 1, 0}},
      {{0, 1, 1}, 0, {1, 0, 0}, {0, 1, 1}},  {{1, 0, 1}, 2, {0, 1, 0}, {1, 0, 1}},
      {{1, 1, 0}, 1, {0, 0, 1}, {1, 1, 0}},  {{0, 0, 1}, 0, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, 1, {0, 1, 0}, {0, 0, 1}},  {{0, 0, 1}, 2, {1, 1, 0}, {0, 0, 1}},
      {{0, 0, 1}, -1, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 0}, 0, {1, 0, 0}, {0, 1, 0}},
      {{0, 1, 0}, 1, {1, 0, 1}, {0, 1, 0}},  {{0, 1, 0}, 2, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, -1, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, 0, {0, 1, 1}, {1, 0, 0}},
      {{1, 0, 0}, 1, {0, 1, 0}, {1, 0, 0}},  {{1, 0, 0}, 2, {0, 0, 1}, {1, 0, 0}},
      {{1, 0, 0}, -1, {0, 0, 1}, {1, 0, 0}}, {{0, 0, 0}, 0, {1, 0, 0}, {0, 0, 0}},
      {{0, 0, 0}, 2, {0, 0, 1}, {0, 0, 0}},  {{0, 0, 0}, -1, {0, 0, 1}, {0, 0, 0}},
      {{1, 1, 1}, 3, {0, 0, 0}, {1, 1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.on[0] << row.on[1] << row.on[2] << " axis " << row.axis);
    float normal[3], factor[3];
    for (int c = 0; c < 3; ++c) {
      normal[c] = row.on[c] ? 0.0f : 1.0f;
      factor[c] = row.on[c] ? 1.0f : 0.0f;
    }
    if (row.axis == -1)
      AdjustPointsWindAxes(normal, factor);
    else
      AdjustSliceWindAxes(row.axis, normal, factor);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(normal[c], row.normal[c]) << c;
      EXPECT_EQ(factor[c], row.factor[c]) << c;
    }
  }
}

// Wind symbols on a slice across x with all components on drop the x
// component and lay the barbs in the slice plane.
TEST(ArrowsTest, WindSymbolsOnASliceAcrossX) {
  Points pts;
  pts.loc = {0, 0, 0};
  pts.x = {30};
  pts.y = {0};
  pts.z = {20};
  ArrowStyle_c style = DefaultArrowStyle();
  style.symbolMode = kArrowWind;
  ArrowSet set = pts.Set(40, 2);
  set.sliceAxis = 0;
  Recorder r;
  DrawArrowSet(set, style, {}, false, r);
  ASSERT_GT(r.Count("line"), 1);
  for (const Call& c : r.calls)
    for (std::size_t p = 0; p < c.pts.size(); p += 3) EXPECT_EQ(c.pts[p], 0.0f);
}

TEST(ArrowsTest, OptionRecordBytes) {
  uint8_t bytes[kArrowStyleBytes];
  WriteArrowStyle(DefaultArrowStyle(), bytes);
  const uint8_t want[kArrowStyleBytes] = {
      1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0,    0,    0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0,    0,    0, 0, 1,    0,    0, 0, 0,    0,    0, 0};
  EXPECT_EQ(0, std::memcmp(bytes, want, sizeof want));
  ArrowStyle_c s = DefaultArrowStyle();
  s.on[1] = 0;
  s.multiplier[2] = -2.5f;
  s.offset[0] = 7;
  s.lengthFactor = 0.25f;
  s.colorByMagnitude = 1;
  s.symbolMode = kArrowWind;
  s.showMissing = 1;
  WriteArrowStyle(s, bytes);
  const ArrowStyle_c back = ReadArrowStyle(bytes);
  EXPECT_EQ(0, std::memcmp(&back, &s, sizeof s));
  EXPECT_EQ(bytes[44], 2);
  EXPECT_EQ(bytes[23], 0xC0); // -2.5f = 0xC0200000
}

} // namespace

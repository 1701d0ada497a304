#include "vuvudod/fields/windsymbol.h"

#include <cmath>

namespace {

void Add(const float a[3], const float b[3], float s, float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] + s * b[k];
}

// What the axis table does to the normal for one case: set components to 1
// or 0, and the factor to drop.
struct WindAxisRule {
  int clearAll;   // normal := 0 first
  int setOne;     // normal component := 1, -1 none; 3 means the slice axis
  int zeroFactor; // factor := 0, -1 none; 3 means the slice axis
  int zero[3];    // per slice axis a (slices) or [0] (point sets): normal component := 0, -1 none
};

constexpr int kAxis = 3;

// Case k = nx + 2 ny + 4 nz, nx = 1 when x is off, and so on.
constexpr WindAxisRule kSliceWindAxes[8] = {
    {0, kAxis, kAxis, {-1, -1, -1}}, // x, y, z on: drop the component across the slice
    {0, -1, -1, {-1, -1, -1}},       // y, z on
    {0, -1, -1, {-1, -1, -1}},       // x, z on
    {0, -1, -1, {1, 0, -1}},         // z only
    {0, -1, -1, {-1, -1, -1}},       // x, y on
    {0, -1, -1, {2, -1, 0}},         // y only
    {0, -1, -1, {-1, 2, 1}},         // x only
    {1, kAxis, -1, {-1, -1, -1}},    // none
};
constexpr WindAxisRule kPointsWindAxes[8] = {
    {0, 2, 2, {-1, -1, -1}},   {0, -1, -1, {-1, -1, -1}}, {0, -1, -1, {-1, -1, -1}}, {0, -1, -1, {0, -1, -1}},
    {0, -1, -1, {-1, -1, -1}}, {0, -1, -1, {0, -1, -1}},  {0, -1, -1, {1, -1, -1}},  {0, -1, -1, {0, 1, -1}},
};

int Case(const float normal[3]) {
  return (normal[0] != 0 ? 1 : 0) + (normal[1] != 0 ? 2 : 0) + (normal[2] != 0 ? 4 : 0);
}

} // namespace

void DrawArrowHead(const float p[3], const float t[3], bool pick, SymbolSink& sink) {
  const float d[3] = {t[0] - p[0], t[1] - p[1], t[2] - p[2]};
  const float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
  const int dominant = (ax >= ay && ax >= az) ? 0 : (ay >= az ? 1 : 2);
  float b[3];
  Add(t, d, -0.25f, b);
  const float widths[3][3] = {
      {0, 0.1f * d[2], -0.1f * d[1]}, {-0.1f * d[2], 0, 0.1f * d[0]}, {0.1f * d[1], -0.1f * d[0], 0}};
  for (int k = 0; k < 3; ++k) {
    if (k == dominant) continue;
    const float* w = widths[k];
    float pts[12];
    Add(b, w, 1, pts);
    for (int c = 0; c < 3; ++c) pts[3 + c] = t[c];
    Add(b, w, -1, pts + 6);
    if (pick) {
      for (int c = 0; c < 3; ++c) pts[9 + c] = p[c];
      sink.Polygon(4, pts);
    } else {
      sink.Polyline(3, pts);
    }
  }
}

void DrawMissingMarker(const float c[3], float r, SymbolSink& sink) {
  sink.Color(kMissingMarkerColor);
  // Signs of (x, y) at the z + r end of each diagonal; the other end is opposite.
  static constexpr float kEnds[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (const auto& e : kEnds) {
    const float a[3] = {c[0] + e[0] * r, c[1] + e[1] * r, c[2] + r};
    const float b[3] = {c[0] - e[0] * r, c[1] - e[1] * r, c[2] - r};
    sink.Line(a, b);
  }
}

void DrawWindSymbol(const float p0[3], const float n[3], const float v[3], float L, bool showMissing, float m,
                    bool pick, SymbolSink& sink) {
  const double speed = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
  float t[3] = {0, 0, 0};
  if (speed != 0)
    for (int k = 0; k < 3; ++k) t[k] = static_cast<float>(0.75 * L * v[k] / speed);
  float p1[3];
  Add(p0, t, -1, p1);
  const float w[3] = {0.3333f * (n[1] * t[2] - n[2] * t[1]), 0.3333f * (n[2] * t[0] - n[0] * t[2]),
                      0.3333f * (n[0] * t[1] - n[1] * t[0])};
  const float along[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  // Station k of the staff, counted from its far end.
  auto q = [&](int k, float out[3]) { Add(p1, along, -0.15f * k, out); };
  float s = std::fabs(static_cast<float>(speed));
  if (s >= 999.0f) {
    if (showMissing) DrawMissingMarker(p0, m, sink);
    return;
  }
  if (s < 1.0f) {
    sink.Point(p0);
    return;
  }
  if (pick) {
    float quad[12];
    for (int c = 0; c < 3; ++c) {
      quad[c] = p0[c];
      quad[3 + c] = p1[c];
      quad[6 + c] = p1[c] + w[c];
      quad[9 + c] = p0[c] + w[c];
    }
    sink.Polygon(4, quad);
    return;
  }
  sink.Line(p0, p1);
  int station = 0;
  float a[3], b[3], c[3];
  if (s >= 47.5f) {
    station = 1;
    while (s >= 47.5f) {
      float tri[9];
      q(station - 1, tri);
      q(station, tri + 3);
      Add(tri, w, 1, tri + 6);
      sink.Polygon(3, tri);
      ++station;
      s -= 50;
    }
  }
  while (s >= 7.5f) {
    q(station, a);
    q(station - 1, b);
    Add(b, w, 1, c);
    sink.Line(a, c);
    ++station;
    s -= 10;
  }
  if (s >= 2.5f) {
    if (station == 0) station = 1;
    q(station, a);
    q(station - 1, b);
    Add(b, w, 1, c);
    for (int k = 0; k < 3; ++k) b[k] = a[k] + 0.5f * (c[k] - a[k]);
    sink.Line(a, b);
  }
}

void AdjustSliceWindAxes(int sliceAxis, float normal[3], float factor[3]) {
  if (sliceAxis < 0 || sliceAxis > 2) return; // no axis across the slice to drop
  const WindAxisRule& r = kSliceWindAxes[Case(normal)];
  if (r.clearAll) normal[0] = normal[1] = normal[2] = 0;
  if (r.setOne == kAxis) normal[sliceAxis] = 1;
  if (r.zeroFactor == kAxis) factor[sliceAxis] = 0;
  if (r.zero[sliceAxis] >= 0) normal[r.zero[sliceAxis]] = 0;
}

void AdjustPointsWindAxes(float normal[3], float factor[3]) {
  const WindAxisRule& r = kPointsWindAxes[Case(normal)];
  if (r.setOne >= 0) normal[r.setOne] = 1;
  if (r.zeroFactor >= 0) factor[r.zeroFactor] = 0;
  for (int z : r.zero)
    if (z >= 0) normal[z] = 0;
}

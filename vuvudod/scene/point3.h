// The scene's three-dimensional points (Point3f, Point3d) and the missing value.
//
// Missing data (interpolation results without references, empty point
// locations) is the float whose bits are 0x7FFF0000, a quiet NaN: a value is
// usable only when it is finite, so every test for missing data is
// std::isfinite, never a comparison with this value.
#ifndef VUVUDOD_SCENE_POINT3_H
#define VUVUDOD_SCENE_POINT3_H

#include <cstdint>
#include <cstring>

inline float GetMissingValue() {
  const uint32_t bits = 0x7FFF0000u;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

struct Point3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  Point3f() = default;
  Point3f(float px, float py, float pz) : x(px), y(py), z(pz) {}
};
static_assert(sizeof(Point3f) == 12, "Point3f is three packed floats");

struct Point3d {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  Point3d() = default;
  Point3d(double px, double py, double pz) : x(px), y(py), z(pz) {}
  explicit Point3d(const Point3f& p) : x(p.x), y(p.y), z(p.z) {}
  void Set(double px, double py, double pz) {
    x = px;
    y = py;
    z = pz;
  }
  void SetMissing() { x = y = z = static_cast<double>(GetMissingValue()); }
  // Missing when any coordinate is a NaN.
  bool IsMissing() const { return x != x || y != y || z != z; }
};

#endif

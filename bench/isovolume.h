// The gridded volumes of the marching-cubes benchmarks: n^3 nodes over
// [-1, 1]^3 stored i fastest, with explicit point locations as the scene's
// containers hold them, and the two-bump field they share.
#pragma once

#include "vuvudod/fields/marchcubes.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct IsoVolume {
  std::string name;
  int n;
  float level;
  std::vector<float> values;
  std::vector<float> points;
  std::string path; // the values written for the peers
  IsoField Field() const {
    IsoField f;
    f.nx = f.ny = f.nz = n;
    f.values = values.data();
    f.vi = 1, f.vj = n, f.vk = static_cast<std::ptrdiff_t>(n) * n;
    f.points = points.data();
    f.pi = f.vi, f.pj = f.vj, f.pk = f.vk;
    return f;
  }
  double Spacing() const { return 2.0 / (n - 1); }
  float Coordinate(int i) const { return static_cast<float>(-1.0 + Spacing() * i); }
};

// Two Gaussian bumps over a weak ripple; 126,080 triangles at 0.5 on 256^3.
inline float TwoBumps(float x, float y, float z) {
  return std::exp(-6.0f * ((x - 0.3f) * (x - 0.3f) + (y + 0.2f) * (y + 0.2f) + z * z)) +
         std::exp(-9.0f * ((x + 0.4f) * (x + 0.4f) + (y - 0.3f) * (y - 0.3f) + (z - 0.2f) * (z - 0.2f))) +
         0.15f * std::sin(7.0f * x) * std::cos(5.0f * y) * std::sin(3.0f * z);
}

// The volume's points; its values from fn, or left empty for the caller
// (fn null).
inline std::unique_ptr<IsoVolume> MakeIsoVolume(const std::string& name, int n, float level,
                                                float (*fn)(float, float, float)) {
  std::unique_ptr<IsoVolume> v(new IsoVolume{name, n, level, {}, {}, {}});
  const std::size_t count = static_cast<std::size_t>(n) * n * n;
  v->points.resize(3 * count);
  if (fn) v->values.resize(count);
  std::size_t at = 0;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i, ++at) {
        const float x = v->Coordinate(i), y = v->Coordinate(j), z = v->Coordinate(k);
        v->points[3 * at] = x;
        v->points[3 * at + 1] = y;
        v->points[3 * at + 2] = z;
        if (fn) v->values[at] = fn(x, y, z);
      }
  return v;
}

// Small gridded fields for the marching-cubes tests: values and points in
// storage order 2 (i fastest), with the view marching cubes reads.
#ifndef TESTS_VUVUDOD_FIELDS_ISOGRID_H
#define TESTS_VUVUDOD_FIELDS_ISOGRID_H

#include "vuvudod/fields/isocases.h"
#include "vuvudod/fields/marchcubes.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace isogrid {

struct Grid {
  int nx = 0, ny = 0, nz = 0;
  std::vector<float> values;
  std::vector<float> points; // x y z per node

  std::size_t At(int i, int j, int k) const {
    return static_cast<std::size_t>(i) +
           static_cast<std::size_t>(nx) * (j + static_cast<std::size_t>(ny) * k);
  }
  float& Value(int i, int j, int k) { return values[At(i, j, k)]; }
  float* Point(int i, int j, int k) { return &points[3 * At(i, j, k)]; }

  IsoField Field() const {
    IsoField f;
    f.nx = nx, f.ny = ny, f.nz = nz;
    f.values = values.data();
    f.vi = 1, f.vj = nx, f.vk = static_cast<std::ptrdiff_t>(nx) * ny;
    f.points = points.data();
    f.pi = f.vi, f.pj = f.vj, f.pk = f.vk;
    return f;
  }

  // Node (i, j, k) at origin + spacing * (i, j, k), valued fn(x, y, z).
  static Grid Uniform(int nx, int ny, int nz, float spacing,
                      const std::function<float(float, float, float)>& fn, float origin = 0.0f) {
    Grid g;
    g.nx = nx, g.ny = ny, g.nz = nz;
    const std::size_t n = static_cast<std::size_t>(nx) * ny * nz;
    g.values.resize(n);
    g.points.resize(3 * n);
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          float* p = g.Point(i, j, k);
          p[0] = origin + spacing * static_cast<float>(i);
          p[1] = origin + spacing * static_cast<float>(j);
          p[2] = origin + spacing * static_cast<float>(k);
          g.Value(i, j, k) = fn(p[0], p[1], p[2]);
        }
    return g;
  }

  // One unit cube with the values of corners 0..7.
  static Grid Corners(const std::vector<float>& corner) {
    Grid g = Uniform(2, 2, 2, 1.0f, [](float, float, float) { return 0.0f; });
    for (int c = 0; c < kIsoCorners; ++c) {
      const IsoCorner& o = kIsoCornerTable[c];
      g.Value(o.di, o.dj, o.dk) = corner[static_cast<std::size_t>(c)];
    }
    return g;
  }
};

} // namespace isogrid

#endif

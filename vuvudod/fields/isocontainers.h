// The scene's gridded containers as marching cubes reads them.
#ifndef VUVUDOD_FIELDS_ISOCONTAINERS_H
#define VUVUDOD_FIELDS_ISOCONTAINERS_H

#include "vuvudod/fields/marchcubes.h"
#include "vuvudod/scene/datacontain.h"
#include "vuvudod/scene/point3.h"

#include <algorithm>

// Strides of a container's ordering: i, j, k. An unknown ordering raises the
// containers' own error (code 33).
template <class T> void IsoStrides(const DataContainXD_c<T>& c, std::ptrdiff_t s[3]) {
  const std::ptrdiff_t nx = c.GetNX(), ny = c.GetNY();
  switch (c.GetOrdering()) {
  case 2:
    s[0] = 1, s[1] = nx, s[2] = nx * ny;
    return;
  case 3:
    s[0] = ny, s[1] = 1, s[2] = nx * ny;
    return;
  default:
    DataContainOrderingThrow(c.GetOrdering(), __FILE__, __LINE__);
  }
}

// The walk covers the nodes both containers have.
inline IsoField IsoFieldOf(const DataContainXD_c<Point3f>& locations, const DataContainXD_c<float>& values) {
  IsoField f;
  f.nx = std::min(locations.GetNX(), values.GetNX());
  f.ny = std::min(locations.GetNY(), values.GetNY());
  f.nz = std::min(locations.GetNZ(), values.GetNZ());
  std::ptrdiff_t v[3], p[3];
  IsoStrides(values, v);
  IsoStrides(locations, p);
  f.values = values.GetData();
  f.vi = v[0], f.vj = v[1], f.vk = v[2];
  f.points = reinterpret_cast<const float*>(locations.GetData());
  f.pi = p[0], f.pj = p[1], f.pk = p[2];
  return f;
}

#endif

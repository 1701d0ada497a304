// Marching cubes: one time frame of a gridded scalar field to the triangles
// of its isosurface at one level.
//
// The grid is walked slab by slab (two neighbouring k planes at a time),
// with per-node state kept only for the three planes in use, so the work
// arrays hold a few entries per node of one NX x NY plane whatever NZ is.
// Every edge vertex is computed once and shared by the cubes around the
// edge, and carries a normal interpolated from the gradients of the field
// at the edge's two nodes (computed only for such nodes). Values (and
// coordinates) that are not finite are missing and take no part. Complement
// cases patch their ambiguous faces where the neighbour is a basic case, so
// the surface has no holes there. A filter drops degenerate and over-long
// triangles.
//
// A caller that computes surfaces again and again keeps the work arrays in
// an IsoWork between calls; without one they are taken for the call and
// given back at its end.
//
// The walk runs on the main thread and lets a pending interrupt through once
// per slab; the interrupt unwinds the call (work arrays taken for the call
// go with it; kept ones stay with their owner, ready for the next call).
// Triangles found until then stay in the caller's buffer, which the caller
// does not mark valid.
#ifndef VUVUDOD_FIELDS_MARCHCUBES_H
#define VUVUDOD_FIELDS_MARCHCUBES_H

#include "vuvudod/core/memmanager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The packed 73-byte triangle record: class byte (1..14, 100 for a face
// patch), three vertices x y z, three normals x y z (float32, unaligned).
constexpr int kIsoTriangleBytes = 73;
// The buffer grows by 400 records at a time.
constexpr int kIsoGrowBytes = 400 * kIsoTriangleBytes;

struct IsoTriangle {
  uint8_t cls;
  float vertex[3][3];
  float normal[3][3];
};

// The caller's buffer: starts {0, null, 0}; its records come from the
// memory manager (FreeIsoTriangles gives them back).
struct IsoTriangleBuffer {
  int32_t count = 0;
  uint8_t* records = nullptr;
  int32_t capacity = 0; // bytes
};
void FreeIsoTriangles(IsoTriangleBuffer& buffer);

inline IsoTriangle IsoTriangleAt(const IsoTriangleBuffer& buffer, int32_t n) {
  const uint8_t* r = buffer.records + static_cast<std::size_t>(n) * kIsoTriangleBytes;
  IsoTriangle t;
  t.cls = r[0];
  std::memcpy(t.vertex, r + 1, sizeof t.vertex);
  std::memcpy(t.normal, r + 37, sizeof t.normal);
  return t;
}

// One frame of a grid as marching cubes reads it: node (i, j, k) has its
// value at values[i * vi + j * vj + k * vk] and its point (x, y, z) at
// points[3 * (i * pi + j * pj + k * pk)]. The gradient pairs i with x, j
// with y and k with z.
struct IsoField {
  int32_t nx = 0, ny = 0, nz = 0;
  const float* values = nullptr;
  std::ptrdiff_t vi = 0, vj = 0, vk = 0;
  const float* points = nullptr;
  std::ptrdiff_t pi = 0, pj = 0, pk = 0;
};

// The work arrays one caller keeps from call to call: they grow to the
// largest plane met and go back with their owner (or at Release).
constexpr int kIsoWorkBlocks = 16;
using IsoWork = MemKeptBlocks<kIsoWorkBlocks>;

// Appends the triangles of the whole grid to the buffer (which keeps its
// capacity: a buffer emptied by count = 0 is filled again in place). Throws
// the interrupt at a slab boundary and the memory manager's errors.
void MarchCubes(const IsoField& field, float level, IsoTriangleBuffer& buffer, IsoWork* work = nullptr);

#endif

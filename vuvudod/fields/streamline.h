// Evenly spaced streamlines in the plane of a slice.
//
// Seeds sit at the centres of every third cell in both directions; from
// each, a line is traced forward and backward with fixed Euler steps of
// 0.45 of the current cell's shorter edge along the bilinearly interpolated
// in-plane flow. A line stops where it leaves the grid, meets missing data,
// comes too close to a recorded line point, circles (less than half a cell
// gained in 35 steps) or runs too long. Cells a line passes stop seeding;
// every other cell's passage leaves an arrowhead.
//
// Two qualities: "better" keeps every point of every line in one proximity
// store, so lines stop one another; "faster" empties the store before each
// seed (lines only stop themselves, and the seed marks keep them apart) and
// tests it only every few dozen steps.
//
// The proximity store answers one question, whether a recorded point lies
// within 0.2 x s of a position in x, in y and in z (points of the same line
// less than 4 steps apart do not count). It keeps indices into its record
// array in buckets over the slice's extent, so a test and an insertion cost
// the same on a large slice as on a small one. A store that cannot grow
// ends the computation with nothing traced.
//
// The tracer takes plain arrays (points with z already stretched, the two
// in-plane components) and knows no scene class. It runs without an
// interrupt hold and allocates nothing the caller must free. Its work
// arrays (the proximity store, the seed and arrowhead marks) are taken for
// the call, or kept by a caller that traces again and again in a
// StreamWork, where they grow to the largest slice met.
#ifndef VUVUDOD_FIELDS_STREAMLINE_H
#define VUVUDOD_FIELDS_STREAMLINE_H

#include "vuvudod/core/memmanager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The streamlines operator's MSG_SET_OPTIONS record. FLT_MAX / INT_MAX mark
// unset fields.
struct StreamOptions {
  float multiplier[3];
  int32_t quality; // 0 faster, 1 better
};
constexpr int kStreamFaster = 0;
constexpr int kStreamBetter = 1;

// All four fields unset.
StreamOptions UnsetStreamOptions();
// Completes a record for a slice with in-plane axes a and b (3 for an
// oblique slice): a multiplier of the axis across the slice is not
// applicable (FLT_MAX), unset in-plane fields get their defaults.
void FillStreamDefaults(StreamOptions& options, int a, int b);

// The in-plane axes u, v and the normal axis w of an axis slice (0 across x,
// 1 across y, 2 across z). Any other axis reports "Unknown axis for stream
// lines" and gives false (an oblique slice takes ObliqueStreamPlane).
bool StreamPlaneAxes(int sliceAxis, int* u, int* v, int* w);

// The slice's point grid as the tracer reads it: nu points along u per row
// (the slice's row length), nv rows; point (i, j) is element j x nu + i.
struct StreamGrid {
  int32_t nu = 0;
  int32_t nv = 0;
  const float* points = nullptr; // 3 per point, z multiplied by the z stretch
  const float* a = nullptr;      // flow along u per point
  const float* b = nullptr;      // flow along v per point
  int u = 0, v = 1, w = 2;       // the coordinate axes of a, b and the normal
  float multiplierA = 1.0f;
  float multiplierB = 1.0f;
  int quality = kStreamFaster;
};

// An oblique slice: u is the dominant coordinate of the first row's edge
// e1, v that of the first column's edge e2, w the remaining one. The
// vector (and its multipliers and ranges) is turned into the two in-plane
// components a = (vx |e1x| + vy |e1y| + vz |e1z|) / |e1|, b the same with
// e2. False for a grid smaller than 2 x 2 or with a zero edge.
struct ObliqueStreamPlane {
  int u = 0, v = 1, w = 2;
  float e1[3] = {0, 0, 0}; // |e1 component| / |e1|
  float e2[3] = {0, 0, 0};
  float A(const float x[3]) const { return x[0] * e1[0] + x[1] * e1[1] + x[2] * e1[2]; }
  float B(const float x[3]) const { return x[0] * e2[0] + x[1] * e2[1] + x[2] * e2[2]; }
};
bool ObliqueStreamAxes(int32_t nu, int32_t nv, const float* points, ObliqueStreamPlane& plane);
void ProjectStreamComponents(const ObliqueStreamPlane& plane, int32_t count, const float* vx, const float* vy,
                             const float* vz, float* a, float* b);

struct StreamLine {
  int32_t seed = 0;          // the seed's running number (both halves share it)
  std::vector<float> points; // 3 per point
  std::vector<float> heads;  // 9 per arrowhead: base + w, tip, base - w
  int32_t PointCount() const { return static_cast<int32_t>(points.size() / 3); }
  int32_t HeadCount() const { return static_cast<int32_t>(heads.size() / 9); }
};

// The work arrays one caller keeps from trace to trace: the streamlines
// operator also keeps its slice's points and projected components there
// (blocks kStreamPointsBlock and on).
constexpr int kStreamPointsBlock = 4;
constexpr int kStreamWorkBlocks = 7;
using StreamWork = MemKeptBlocks<kStreamWorkBlocks>;

// No cap on the proximity store's records.
constexpr std::size_t kStreamStoreUnlimited = static_cast<std::size_t>(-1);

// Traces the slice. False (with the store's message, and no lines) when the
// proximity store could not grow; storeLimit caps its records (tests). The
// memory manager's error when a work array cannot be had.
bool TraceStreamLines(const StreamGrid& grid, std::vector<StreamLine>& lines,
                      std::size_t storeLimit = kStreamStoreUnlimited, StreamWork* work = nullptr);

#endif

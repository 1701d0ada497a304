// Picking: selection-mode picks around a window point, picks of subdivided
// quadrilaterals with hit counts, pick refinement down to the small region
// under the pointer, and the two interactive XOR loops (rubber band and
// dragged rectangle).
#ifndef VUVUDOD_DRAW_OGLPICK_H
#define VUVUDOD_DRAW_OGLPICK_H

#include <cstdint>
#include <vector>

// A parallelogram: P1 is the shared corner, P0 - P1 spans the rows and
// P2 - P1 the columns; the fourth corner is implied.
struct Quad {
  float p0[3];
  float p1[3];
  float p2[3];
};

// One cell of a subdivided quadrilateral: its hit count and 4 corners.
struct PickCell_c {
  std::int32_t hits = 0;
  std::int32_t vertexCount = 4;
  float v[4][3];
};

// The subdivision of one quadrilateral.
struct PickSet_c {
  std::int32_t hits = 0;
  std::int32_t cellCount = 0;
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  PickCell_c* cells = nullptr;
};

// Subdivides each quadrilateral into 10 x 10 cells; cell 10 r + c.
std::vector<PickSet_c> PickSubdivide(const Quad* quads, int count, std::vector<PickCell_c>* storage);
// Mean size: sum of |P2 - P0| per axis over the quads, divided by 3 x count.
float QuadMeanSize(const Quad* quads, int count);
// The quadrilateral of the hit region of one set (false without hits).
bool PickRegionQuad(const PickSet_c& set, Quad* out);
// The hit regions of all sets, in set order.
std::vector<Quad> PickHitRegions(const PickSet_c* sets, int count);

// Narrows the quadrilaterals down to the region under (x, y). The caller
// owns *outQuads and frees it with FreeAndClear; 0 and null without a hit.
void PickRefine(int x, int y, float limit, int count, const Quad quads[], int* outCount, Quad** outQuads);
void FreeAndClear(Quad** quads);

// Milliseconds the interactive loops rest when the pointer has not moved.
constexpr int kPickIdleSleepMs = 3;

#endif

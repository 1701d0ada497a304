// Drawing cached isosurface triangles: each vertex takes an index of the
// operator's ramp block from the vertical component of its normal (after the
// view's z stretch), so that the surface is shaded without lighting, with
// smooth shading and the stipple pattern of its transparency.
#ifndef VUVUDOD_FIELDS_ISODRAW_H
#define VUVUDOD_FIELDS_ISODRAW_H

#include "vuvudod/fields/marchcubes.h"

class SigHold_c;

// Triangles drawn between two interrupt polls.
constexpr int kIsoDrawBatch = 200;

// base + half x the z component of the unit normal (nx, ny, nz / zStretch),
// truncated; a zero normal gives base.
int IsoColorIndex(const float normal[3], float zStretch, int base, int half);

// The level chosen for a variable without one: mid-range when the range
// lies on one side of 0, else 0.
float DefaultIsoLevel(float max, float min);

// Draws the buffer's triangles over the block's indices first..last with
// the given stipple pattern (0 solid, 1..16), polling the hold (when given)
// every batch; shading and stipple are back to flat and solid on every exit.
void DrawIsoTriangles(const IsoTriangleBuffer& buffer, int first, int last, float zStretch, int transparency,
                      SigHold_c* hold);

#endif

/*
 * Colours and draws cached triangles: each vertex's normal is scaled by the view's z stretch and
 * its unit z component picks an index around the middle of the block's range, so upward and
 * downward faces take the two ends of the ramp.
 */
#include "vuvudod/fields/isodraw.h"

#include "vuvudod/core/sighold.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/draw/qglscopes.h"

#include <cmath>

int IsoColorIndex(const float normal[3], float zStretch, int base, int half) {
  // A zero stretch leaves the z component as it is rather than dividing by zero.
  const double x = normal[0], y = normal[1], z = zStretch != 0.0f ? normal[2] / zStretch : normal[2];
  const double length = std::sqrt(x * x + y * y + z * z);
  const double nz = length > 0.0 ? z / length : 0.0;
  return base + static_cast<int>(half * nz);
}

float DefaultIsoLevel(float max, float min) {
  if (min > 0.0f || max < 0.0f) return min + (max - min) * 0.5f;
  return 0.0f;
}

void DrawIsoTriangles(const IsoTriangleBuffer& buffer, int first, int last, float zStretch, int transparency,
                      SigHold_c* hold) {
  // For first 10 and last 184: base 97 and half 87, so nz of 1 gives 184 and nz of -1 gives 10.
  const int base = static_cast<int>(first + (last - first) * 0.5);
  const int half = static_cast<int>((last - first) * 0.5);
  QGLFillPatternScope pattern(transparency);
  QGLSmoothShadeScope smooth;
  for (int32_t n = 0; n < buffer.count; ++n) {
    if (hold && n > 0 && n % kIsoDrawBatch == 0) hold->Poll();
    const IsoTriangle t = IsoTriangleAt(buffer, n);
    int colour[3];
    for (int v = 0; v < 3; ++v) colour[v] = IsoColorIndex(t.normal[v], zStretch, base, half);
    QGLColoredPolygon(colour, t.vertex, 3);
  }
}

/*
 * Checks the matrix and clipping helpers against expected values worked out by hand. Lines are
 * clipped to a box whose faces sit at plus and minus 0.5 on each axis. A plane is fitted to three
 * points with its normal snapped. Rotations compose in row-vector order, and the translation sits
 * in elements 12 to 14. Each test passes raw float arrays and compares them element by element
 * within a tolerance.
 */
#include "vuvudod/draw/matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Reports the index of each element that misses, so a failure in a 16-float matrix points at the
// exact entry.
void ExpectNear(const float* a, const float* b, int n, float tol = 1e-5f) {
  for (int i = 0; i < n; ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

TEST(MatrixTest, ClipLineCases) {
  struct Case {
    const char* name;
    float from[3], to[3];
    int result;
    float cfrom[3], cto[3];
  } cases[] = {
      {"inside", {0.1f, 0.2f, -0.3f}, {-0.4f, 0.5f, 0.0f}, 1, {0.1f, 0.2f, -0.3f}, {-0.4f, 0.5f, 0.0f}},
      {"half out", {0, 0, 0}, {1, 0, 0}, 1, {0, 0, 0}, {0.5f, 0, 0}},
      {"both out, same side", {0.6f, 0, 0}, {0.7f, 0.9f, 0}, 0, {0.6f, 0, 0}, {0.7f, 0.9f, 0}},
      {"both ends clipped", {-1, 0, 0}, {1, 0, 0}, 1, {-0.5f, 0, 0}, {0.5f, 0, 0}},
      {"through a corner region", {-1, -1, 0}, {1, 1, 0}, 1, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
      {"z faces", {0, 0, -2}, {0, 0, 2}, 1, {0, 0, -0.5f}, {0, 0, 0.5f}},
      {"on a face counts inside", {0.5f, 0.5f, 0.5f}, {0, 0, 0}, 1, {0.5f, 0.5f, 0.5f}, {0, 0, 0}},
  };
  // ClipLine works in place, so each case copies its endpoints first. A result of 0 means the
  // segment misses the box, and both ends then come back unchanged.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    float f[3] = {c.from[0], c.from[1], c.from[2]}, t[3] = {c.to[0], c.to[1], c.to[2]};
    EXPECT_EQ(ClipLine(f, t), c.result);
    ExpectNear(f, c.cfrom, 3);
    ExpectNear(t, c.cto, 3);
  }
}

// Three points at z 0.25 give the normal 0,0,1 and d 0.25, so d is the plane's offset along the
// snapped normal.
TEST(MatrixTest, PlaneFromPointsSnapsTheNormal) {
  struct Case {
    float p[3][3];
    float plane[4];
  } cases[] = {
      {{{0, 0, 1}, {0, 0, 0}, {1, 0, 0}}, {0, 1, 0, 0}},
      {{{0, 0, 0.25f}, {0, 0.3f, 0.25f}, {1, 0, 0.25f}}, {0, 0, 1, 0.25f}},
  };
  for (auto& c : cases) {
    float plane[4];
    PlaneFromPoints(c.p, plane);
    ExpectNear(plane, c.plane, 4);
  }
  // A slanted plane snaps to the diagonal; d keeps the unit normal's value.
  const float slanted[3][3] = {{0, 0, 1}, {0, 0, 0}, {1, -1, 0}};
  float plane[4];
  PlaneFromPoints(slanted, plane);
  EXPECT_EQ(plane[0], 1.0f);
  EXPECT_EQ(plane[1], 1.0f);
  EXPECT_EQ(plane[2], 0.0f);
  EXPECT_NEAR(plane[3], 0.0f, 1e-6);
}

// Rx . Ry in row-vector form, written out.
TEST(MatrixTest, RotationsAfterOneAnotherAreTrueRotations) {
  float m[16];
  MatIdentity(m);
  MatRotateX(0.3f, m);
  MatRotateY(0.5f, m);
  float cx = std::cos(0.3f), sx = std::sin(0.3f), cy = std::cos(0.5f), sy = std::sin(0.5f);
  float rx[16] = {1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0, 0, 0, 0, 1};
  float ry[16] = {cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
  // MatMultiply leaves the product in its first argument. The matrix built by turning about x and
  // then y must therefore equal Rx times Ry.
  MatMultiply(rx, ry);
  ExpectNear(m, rx, 16);
  // A rotation about z after both keeps the matrix orthonormal.
  MatRotateZ(1.1f, m);
  // Row i of the upper 3 by 3 block is m[4*i] to m[4*i+2], and each of the three rows must keep
  // unit length.
  for (int i = 0; i < 3; ++i) {
    float len = m[4 * i] * m[4 * i] + m[4 * i + 1] * m[4 * i + 1] + m[4 * i + 2] * m[4 * i + 2];
    EXPECT_NEAR(len, 1.0f, 1e-5);
  }
}

TEST(MatrixTest, RotateZThenTransform) {
  float m[16];
  MatIdentity(m);
  // A quarter turn about z takes the x axis to y, and w stays 1.
  MatRotateZ(static_cast<float>(M_PI / 2), m);
  float v[4] = {1, 0, 0, 1};
  VecTransform(v, m);
  const float want[4] = {0, 1, 0, 1};
  ExpectNear(v, want, 4);
}

TEST(MatrixTest, MultiplyMayAliasAndTranslationSitsAt12To14) {
  float m[16];
  MatIdentity(m);
  MatAddTranslation(1, 2, 3, m);
  // Multiplying the matrix by itself in place doubles the translation, 1,2,3 becoming 2,4,6. That
  // only holds if the product never reads an entry it has already overwritten.
  MatMultiply(m, m);
  float x, y, z;
  MatGetTranslation(m, &x, &y, &z);
  EXPECT_EQ(x, 2.0f);
  EXPECT_EQ(y, 4.0f);
  EXPECT_EQ(z, 6.0f);
}

} // namespace

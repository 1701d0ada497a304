#include "vuvudod/draw/matrix.h"

#include <cmath>
#include <cstring>

void MatIdentity(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void MatCopy(float dst[16], const float src[16]) { std::memmove(dst, src, 16 * sizeof(float)); }

void MatMultiply(float a[16], const float b[16]) {
  float r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
      r[4 * i + j] = sum;
    }
  }
  MatCopy(a, r);
}

namespace {

// The rotation is built whole on every call: a scratch matrix that kept the
// entries of an earlier rotation about another axis would not be a rotation.
// (i, j) are the two rows and columns the rotation turns: R(i,i) = R(j,j) = c,
// R(i,j) = s, R(j,i) = -s.
void Rotate(int i, int j, float angle, float m[16]) {
  float r[16];
  MatIdentity(r);
  float c = std::cos(angle), s = std::sin(angle);
  r[4 * i + i] = c;
  r[4 * i + j] = s;
  r[4 * j + i] = -s;
  r[4 * j + j] = c;
  MatMultiply(m, r);
}

} // namespace

void MatRotateX(float angle, float m[16]) { Rotate(1, 2, angle, m); }
void MatRotateY(float angle, float m[16]) { Rotate(2, 0, angle, m); }
void MatRotateZ(float angle, float m[16]) { Rotate(0, 1, angle, m); }

void MatAddTranslation(float x, float y, float z, float m[16]) {
  m[12] += x;
  m[13] += y;
  m[14] += z;
}

void MatGetTranslation(const float m[16], float* x, float* y, float* z) {
  *x = m[12];
  *y = m[13];
  *z = m[14];
}

void VecTransform(float v[4], const float m[16]) {
  float r[4];
  for (int j = 0; j < 4; ++j) {
    r[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + v[3] * m[12 + j];
  }
  std::memcpy(v, r, sizeof r);
}

void PlaneFromPoints(const float p[3][3], float plane[4]) {
  float a[3], b[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = p[0][i] - p[1][i];
    b[i] = p[2][i] - p[1][i];
  }
  float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  float d = n[0] * p[1][0] + n[1] * p[1][1] + n[2] * p[1][2];
  float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int i = 0; i < 3; ++i) plane[i] = std::floor(n[i] / len + 0.5f);
  plane[3] = d / len;
}

namespace {

int OutCode(const double p[3]) {
  int code = 0;
  if (p[1] > 0.5) code |= 32;
  if (p[1] < -0.5) code |= 16;
  if (p[0] > 0.5) code |= 8;
  if (p[0] < -0.5) code |= 4;
  if (p[2] < -0.5) code |= 2;
  if (p[2] > 0.5) code |= 1;
  return code;
}

// One row per outcode bit, in the order they are tested.
const struct {
  int bit;
  int axis;
  double bound;
} kFaces[] = {{32, 1, 0.5}, {16, 1, -0.5}, {8, 0, 0.5}, {4, 0, -0.5}, {2, 2, -0.5}, {1, 2, 0.5}};

} // namespace

int ClipLine(float from[3], float to[3]) {
  double e[2][3];
  for (int i = 0; i < 3; ++i) {
    e[0][i] = from[i];
    e[1][i] = to[i];
  }
  int code[2] = {OutCode(e[0]), OutCode(e[1])};
  for (;;) {
    if (code[0] == 0 && code[1] == 0) {
      for (int i = 0; i < 3; ++i) {
        from[i] = static_cast<float>(e[0][i]);
        to[i] = static_cast<float>(e[1][i]);
      }
      return 1;
    }
    if (code[0] & code[1]) return 0;
    int k = code[0] ? 0 : 1;
    double* E = e[k];
    const double* Q = e[1 - k];
    for (const auto& f : kFaces) {
      if (!(code[k] & f.bit)) continue;
      double t = std::fabs(Q[f.axis] - f.bound) / std::fabs(Q[f.axis] - E[f.axis]);
      for (int i = 0; i < 3; ++i) E[i] = Q[i] + (E[i] - Q[i]) * t;
      E[f.axis] = f.bound; // exactly on the face, whatever the rounding
      break;
    }
    code[k] = OutCode(E);
  }
}

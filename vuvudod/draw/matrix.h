// 4 x 4 float matrices, vectors, planes and line clipping shared by the
// drawing layer and the representations.
//
// Element (i, j) of a matrix lies at position 4 i + j. Points are row vectors
// multiplied on the left, which gives the memory layout of OpenGL's model-view
// matrix (translation in positions 12, 13 and 14).
#ifndef VUVUDOD_DRAW_MATRIX_H
#define VUVUDOD_DRAW_MATRIX_H

void MatIdentity(float m[16]);
void MatCopy(float dst[16], const float src[16]);
// a = a x b; a and b may be the same matrix.
void MatMultiply(float a[16], const float b[16]);
// m = m x R, angle in radians.
void MatRotateX(float angle, float m[16]);
void MatRotateY(float angle, float m[16]);
void MatRotateZ(float angle, float m[16]);
void MatAddTranslation(float x, float y, float z, float m[16]);
void MatGetTranslation(const float m[16], float* x, float* y, float* z);
// v = v x m, all four components, no division by w.
void VecTransform(float v[4], const float m[16]);
// Plane a x + b y + c z = d through three points; the unit normal is snapped
// to components -1, 0 or 1 while d keeps the unit normal's value.
void PlaneFromPoints(const float p[3][3], float plane[4]);
// Clips the segment to the cube [-0.5, 0.5]^3. 1 with the clipped ends
// stored back, 0 (ends unchanged) when it lies wholly outside.
int ClipLine(float from[3], float to[3]);

#endif

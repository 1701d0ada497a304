// Transform files: the view of the scene saved and restored.
//
// 88 bytes, no header: 22 IEEE float32 values, big-endian: the translations
// x, y, z (z in the scaled form the view values keep), the rotation angles
// about x, y and z in degrees, then the 16 values of the view matrix in the
// order QGLGetViewMatrix fills them.
#ifndef VUVUDOD_CORE_TRANSFORM_H
#define VUVUDOD_CORE_TRANSFORM_H

#include <cstdint>

constexpr int kTransformValues = 22;
constexpr int kTransformFileBytes = 88;

// Writes the view values and the view matrix. A file that cannot be opened,
// written or closed is reported; 1 on success, 0 on failure.
int WriteTransformFile(const char* path);
// Reads a file, sets the view matrix and the view values and sends BACK_VIEW.
// A file that cannot be opened, is shorter than 88 bytes or holds values that
// are not finite is reported and changes nothing. 1 on success, 0 on failure.
int ReadTransformFile(const char* path);

// The byte forms, field by field.
void PackTransform(const float values[kTransformValues], unsigned char bytes[kTransformFileBytes]);
void UnpackTransform(const unsigned char bytes[kTransformFileBytes], float values[kTransformValues]);

#endif

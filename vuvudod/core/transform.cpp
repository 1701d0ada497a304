/*
 * Saves and restores the view as 22 big-endian floats: the six view values, then the 16
 * view-matrix values. Writing and reading each run under an interrupt hold, and each reports a
 * failure through msgprintf and puprintf and returns 0. A read changes the view only after all 88
 * bytes are read and every value is found finite.
 */
#include "vuvudod/core/transform.h"

#include "twClib/twbyteorder.h"
#include "twClib/twerror.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/qgl.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

void PackTransform(const float values[kTransformValues], unsigned char bytes[kTransformFileBytes]) {
  for (int i = 0; i < kTransformValues; ++i) tw::PutBEF32(bytes + 4 * i, values[i]);
}

void UnpackTransform(const unsigned char bytes[kTransformFileBytes], float values[kTransformValues]) {
  for (int i = 0; i < kTransformValues; ++i) values[i] = tw::GetBEF32(bytes + 4 * i);
}

int WriteTransformFile(const char* path) {
  // The hold keeps an interrupt from unwinding the file work midway. One that arrives is thrown
  // when the hold is released at return, after the file is already closed.
  SigHold_c hold;
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    msgprintf(StartArg4, StartArg6, "%s: Uable to open transform file %s - %s\n", ProgramName, path,
              std::strerror(errno));
    puprintf(StartArg4, StartArg6, 0, "Unable to write transform file '%s'.", path);
    return 0;
  }
  float values[kTransformValues] = {ViewValues.tx, ViewValues.ty, ViewValues.tz,
                                    ViewValues.rx, ViewValues.ry, ViewValues.rz};
  QGLGetViewMatrix(values + 6);
  unsigned char bytes[kTransformFileBytes];
  PackTransform(values, bytes);
  bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
  // A full disk may show only when the buffer is flushed at close.
  bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    puprintf(StartArg4, StartArg6, 0, "Unable to write transform file '%s'.", path);
    return 0;
  }
  return 1;
}

int ReadTransformFile(const char* path) {
  SigHold_c hold;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    msgprintf(StartArg4, StartArg6, "%s: Unable to open transform file %s - %s\n", ProgramName, path,
              std::strerror(errno));
    puprintf(StartArg4, StartArg6, 0, "Unable to read transform file '%s'.", path);
    return 0;
  }
  unsigned char bytes[kTransformFileBytes];
  std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  float values[kTransformValues];
  // A short file or any NaN or infinity rejects the whole file, so neither the matrix nor the view
  // values are ever half-updated.
  bool usable = got == sizeof bytes;
  if (usable) {
    UnpackTransform(bytes, values);
    for (float v : values) usable = usable && std::isfinite(v);
  }
  if (!usable) {
    puprintf(StartArg4, StartArg6, 0, "Unable to read transform file '%s'.", path);
    return 0;
  }
  // Values 6 to 21 set the matrix and values 0 to 5 the view values, then BACK_VIEW lets riri3Z's
  // dials follow.
  QGLSetViewMatrix(values + 6);
  ViewValues.tx = values[0];
  ViewValues.ty = values[1];
  ViewValues.tz = values[2];
  ViewValues.rx = values[3];
  ViewValues.ry = values[4];
  ViewValues.rz = values[5];
  SendViewValues();
  return 1;
}

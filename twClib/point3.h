// Point3_c: a point of three single-precision coordinates.
#ifndef TWCLIB_POINT3_H
#define TWCLIB_POINT3_H

class Point3_c {
public:
  Point3_c() : x(0.0f), y(0.0f), z(0.0f) {}
  Point3_c(float x, float y, float z) : x(x), y(y), z(z) {}

  void Set(float nx, float ny, float nz) {
    x = nx;
    y = ny;
    z = nz;
  }

  float x;
  float y;
  float z;
};

#endif

// Coordinate systems: conversion between data coordinates and the
// normalised display cube (-450 to 450 on every axis).
//
// Every scheme owns one, the configuration may make one, the map layers make
// theirs. All systems alive at one time belong to one family, planar or
// spherical; the first one of a run fixes the scene (its bounds define the
// cube, later systems map into the same cube, so data of different origins
// line up) and builds the ground grid that is drawn while the scene is
// empty. Deleting systems never changes the scene box; when the last one
// goes the next first system starts a new scene, of either family.
//
// Spherical systems share one stereographic projection on a sphere, centred
// on the scene box; the constants of the projection (pi/2 as
// 1.570796326794896 and so on) are the ones the exact-branch tests compare
// with, so they are kept as written. Main thread only.
#ifndef VUVUDOD_SCENE_COORDSYSTEM_H
#define VUVUDOD_SCENE_COORDSYSTEM_H

#include "twClib/twerror.h"
#include "twClib/twstring.h"

#include <cstdint>
#include <vector>

// Code 14: a system of the other family while systems are alive.
class CoordIncompatibleError_c : public AppMsgError_c {
public:
  CoordIncompatibleError_c(const char* file, int line);
};
// Code 15: a scene without extent.
class CoordZeroDimsError_c : public AppMsgError_c {
public:
  CoordZeroDimsError_c(const char* file, int line);
};

class CoordinateSystem {
public:
  enum Family { kSpherical = 0, kPlanar = 1 };

  explicit CoordinateSystem(int32_t family);
  virtual ~CoordinateSystem();
  CoordinateSystem(const CoordinateSystem&) = delete;
  CoordinateSystem& operator=(const CoordinateSystem&) = delete;

  virtual void ToNormalized(double x, double y, double z, double& nx, double& ny, double& nz) const = 0;
  virtual void FromNormalized(double nx, double ny, double nz, double& x, double& y, double& z) const = 0;
  virtual void GetExtents(double& xmax, double& xmin, double& ymax, double& ymin, double& zmax,
                          double& zmin) const = 0;
  virtual void GetOrigin(double& x, double& y, double& z) const;
  virtual double GetOriginX() const { return 0.0; }
  virtual double GetOriginY() const { return 0.0; }
  virtual double GetOriginZ() const { return 0.0; }

  // Float forms (doubles inside).
  void ToNormalizedF(float x, float y, float z, float& nx, float& ny, float& nz) const;
  void FromNormalizedF(float nx, float ny, float nz, float& x, float& y, float& z) const;

  const twString& GetXAxisText() const { return xText_; }
  const twString& GetYAxisText() const { return yText_; }
  const twString& GetZAxisText() const { return zText_; }

protected:
  void SetAxisTexts(const char* x, const char* y, const char* z);
  // Fills the ground grid and the axis cross (GlobalOutline) from this
  // system's extents.
  void BuildOutline() const;

private:
  twString xText_, yText_, zText_;
};

// Planar: metres relative to the origin.
class CartesianCoordinateSystem : public CoordinateSystem {
public:
  CartesianCoordinateSystem(double xmax, double xmin, double ymax, double ymin, double zmax, double zmin);
  CartesianCoordinateSystem(double xmax, double xmin, double ymax, double ymin, double zmax, double zmin,
                            double originX, double originY, double originZ);

  void ToNormalized(double x, double y, double z, double& nx, double& ny, double& nz) const override;
  // An absolute position: the origin is not subtracted.
  void FromNormalized(double nx, double ny, double nz, double& x, double& y, double& z) const override;
  void GetExtents(double& xmax, double& xmin, double& ymax, double& ymin, double& zmax,
                  double& zmin) const override;

private:
  void Init(double xmax, double xmin, double ymax, double ymin, double zmax, double zmin);
  double origin_[3];
};

// Spherical: longitude and latitude in radians, height in metres.
class SphericalCoordinateSystem : public CoordinateSystem {
public:
  // Latitude bounds, longitude bounds (each pair in either order), height
  // bounds.
  SphericalCoordinateSystem(double lat1, double lat2, double lon1, double lon2, double h1, double h2);

  void ToNormalized(double x, double y, double z, double& nx, double& ny, double& nz) const override;
  // Absolute longitude and latitude (radians) and height, whatever the kind.
  void FromNormalized(double nx, double ny, double nz, double& x, double& y, double& z) const override;
  void GetExtents(double& xmax, double& xmin, double& ymax, double& ymin, double& zmax,
                  double& zmin) const override;

  // The projection on the unit-diameter sphere: east u, north v.
  void StereographicProject(double lat, double lon, double& u, double& v) const;
  // The inverse: distance lat' from the pole of the projection and azimuth
  // alpha (0 south, pi north of the centre), then back to latitude and
  // longitude (radians; longitude within -pi..pi).
  void StereographicInverseRadial(double u, double v, double& latPrime, double& alpha) const;
  void RotateFromCentre(double latPrime, double alpha, double& lat, double& lon) const;
  double GetScale() const { return scale_; }
  double GetZRange() const { return zRange_; }
  double GetCentreLatitude() const { return lat0_; }
  double GetCentreLongitude() const { return lon0_; }

protected:
  // Absolute spherical coordinates to the cube.
  void SphereToNormalized(double lon, double lat, double h, double& nx, double& ny, double& nz) const;

private:
  double invV_, invU_, scale_;
  double lat0_, lon0_, cosLat0_, sinLat0_, cosRot_, sinRot_;
  double zRange_, invZRange_;
};

// Longitude and latitude relative to an origin (radians), height relative
// to its origin.
class GlobalSphericalCoordinateSystem : public SphericalCoordinateSystem {
public:
  GlobalSphericalCoordinateSystem(double latMax, double latMin, double lonMax, double lonMin, double hMax,
                                  double hMin, double latOrigin, double lonOrigin, double hOrigin);
  void ToNormalized(double x, double y, double z, double& nx, double& ny, double& nz) const override;
  void GetExtents(double& xmax, double& xmin, double& ymax, double& ymin, double& zmax,
                  double& zmin) const override;
  double GetOriginX() const override { return lonOrigin_; }
  double GetOriginY() const override { return latOrigin_; }
  double GetOriginZ() const override { return hOrigin_; }

private:
  double latOrigin_, lonOrigin_, hOrigin_;
};

// Metres east (x) and north (y) of an origin point, height relative to its
// origin; a quarter circle is 10,000 km.
class RegisteredCartesianCoordinateSystem : public SphericalCoordinateSystem {
public:
  RegisteredCartesianCoordinateSystem(double yMax, double yMin, double xMax, double xMin, double hMax,
                                      double hMin, double latOrigin, double lonOrigin, double hOrigin);
  void ToNormalized(double x, double y, double z, double& nx, double& ny, double& nz) const override;
  void GetExtents(double& xmax, double& xmin, double& ymax, double& ymin, double& zmax,
                  double& zmin) const override;
  double GetOriginX() const override { return lonOrigin_; }
  double GetOriginY() const override { return latOrigin_; }
  double GetOriginZ() const override { return hOrigin_; }

  static constexpr double kRadiansPerMetre = 1.570796326794896e-07;
  static constexpr double kMetresPerRadian = 6366197.723675814;

private:
  double latOrigin_, lonOrigin_, hOrigin_;
};

// Code 15 when any range is 0; else stores the scene ranges.
void SetGlobalRanges(double rx, double ry, double rz);

// The current system (the first one made while none was alive; on its
// deletion the next remaining one), or null.
CoordinateSystem* GetCurrentCoordinateSystem();
// The family of the live systems: 0 spherical, 1 planar, -1 when none lives.
int32_t CurrentCoordinateSystemKind();
int32_t CoordinateSystemCount();
// Every system alive, in creation order.
const std::vector<CoordinateSystem*>& CoordinateSystemList();

// The drawing layer's primitive converter: the current system's float
// conversion, the point unchanged while none exists.
void CoordinateSystemConvertPrimitive(const float in[3], float out[3]);

#endif

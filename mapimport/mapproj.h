// Inverse map projections of the map import.
//
// Three objects with fixed parameters turn planar map coordinates into
// longitude and latitude in radians (east and north positive): Albers equal
// area (DLG reference system 3), Universal Transverse Mercator (DLG reference
// system 0) and Lambert conformal conic (French maps). Nothing projects
// forward. Each object keeps its own constants exactly as the map formats
// were produced with them; the three eccentricities differ in their last
// digits on purpose.
//
// Points outside a projection's domain give (0, 0). The Try forms say
// whether the point was inside, so that a reader can drop such points instead
// of drawing them at 0 degrees east, 0 degrees north.
//
// The library is built without floating-point contraction so that the exact
// comparisons below (q equal to qp) give the same answers on every machine.
#ifndef MAPIMPORT_MAPPROJ_H
#define MAPIMPORT_MAPPROJ_H

#include <cstdint>

// Longitude then latitude, radians.
struct map_lonlat_t {
  double lon;
  double lat;
};

class albers {
public:
  albers();
  map_lonlat_t axy_to_lat_lon(double x, double y) const;
  // False (and (0, 0)) when |q| lies beyond 2 or beyond qp.
  bool TryInverse(double x, double y, map_lonlat_t* out) const;

private:
  double e_, a_, e2_, n_, K_, rho0_, qp_, lambda0_;
};

class utm_convert {
public:
  explicit utm_convert(int32_t zone);
  map_lonlat_t utm_to_ll(double northing, double easting) const;
  // False (and (0, 0)) when the easting or the northing is out of range.
  bool TryInverse(double northing, double easting, map_lonlat_t* out) const;
  // Central meridian in arc-seconds, positive west.
  double CentralMeridianSeconds() const { return cm_; }

private:
  void tmcof();

  double deg_, falseEasting_, falseNorthing_, offset_, k0_, a_, b_, e2_, cm_;
  double d0_, d1_, d2_, d3_, G_;
};

class lambert {
public:
  // kind 5: the French maps' parameters (kilometres, false origin 600, 2200);
  // any other kind: the default parameters (metres, no offsets).
  explicit lambert(int32_t mapKind);
  map_lonlat_t lxy_to_lat_lon(double x, double y) const;

  double ConeConstant() const { return n_; }
  double OriginRadius() const { return rho0_; }

private:
  double m(double phi) const;
  double t(double phi) const;

  int32_t kind_;
  double deg_, a_, f_, e2_, e_;
  double phi0_, phi1_, phi2_, lambda0_;
  double n_, F_, rho0_;
};

#endif

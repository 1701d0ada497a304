/*
 * Inverse projections from planar map coordinates to longitude and latitude in radians. albers and
 * lambert set fixed constants in their constructors. The utm_convert constructor derives the
 * central meridian from the zone and must call tmcof for the series coefficients before any
 * conversion. albers and lambert find latitude by an iteration with a step cap, while utm_convert
 * evaluates a footpoint latitude and a series in the scaled easting. axy_to_lat_lon and utm_to_ll
 * call TryInverse and drop its in-domain flag; lambert has no such check.
 */
#include "mapimport/mapproj.h"

#include <cmath>

albers::albers()
    : e_(0.08181921805), a_(6378137.0), e2_(0.006694384442), n_(0.6029027691), K_(1.34918203),
      rho0_(9928937.006), qp_(1.995531085), lambda0_(0.1047197551196598) {}

// rho and theta come from the point's offset to the cone's apex, q comes from rho, and latitude
// comes from q. Both outputs are zeroed first, so a rejected point leaves (0, 0).
bool albers::TryInverse(double x, double y, map_lonlat_t* out) const {
  out->lon = 0.0;
  out->lat = 0.0;
  const double dy = rho0_ - y;
  const double rho = std::sqrt(x * x + dy * dy);
  const double theta = std::atan2(x, dy);
  const double q = (K_ - rho * rho * n_ * n_ / (a_ * a_)) / n_;
  // Beyond ±2, asin(q/2) would leave its domain; beyond ±qp_ no latitude exists. Either way the
  // point is rejected.
  if (q > 2.0 || q < -2.0 || q > qp_ || q < -qp_) return false;
  double phi;
  // At exactly ±qp_ the latitude is ±90°. The iteration is skipped there because it divides by
  // cos(phi).
  if (q == qp_) {
    phi = 1.570796326794896;
  } else if (q == -qp_) {
    phi = -1.570796326794896;
  } else {
    // asin(q/2) gives the starting value. Each step corrects phi for the ellipsoid through e2_ and
    // e_.
    phi = std::asin(q / 2.0);
    // The value just computed is the answer when the step has become small:
    // returning the one before it would stop a whole step short.
    for (int i = 0; i < 101; ++i) {
      const double s = std::sin(phi);
      const double w = 1.0 - e2_ * s * s;
      const double next =
          phi + w * w / (2.0 * std::cos(phi)) *
                    (q / (1.0 - e2_) - s / w + std::log((1.0 - e_ * s) / (1.0 + e_ * s)) / (2.0 * e_));
      const double d = next - phi;
      phi = next;
      // Stops once a step is at most about 3.2e-5 rad, since its square is then 1e-9 or less.
      // After 101 steps the last value stands.
      if (d * d <= 1e-9) break;
    }
  }
  out->lon = theta / n_ + lambda0_;
  out->lat = phi;
  return true;
}

map_lonlat_t albers::axy_to_lat_lon(double x, double y) const {
  map_lonlat_t r;
  TryInverse(x, y, &r);
  return r;
}

// e2_ is the squared eccentricity from a_ and b_. The zone's sign is dropped, and the central
// meridian is held in arc-seconds, positive west. Zone 10 gives z = 20 and cm_ = (120 + 3) * 3600
// = 442800.
utm_convert::utm_convert(int32_t zone)
    : deg_(0.0174532925199433), falseEasting_(500000.0), falseNorthing_(0.0), offset_(0.0), k0_(0.9996),
      a_(6378137.0), b_(6356752.3) {
  e2_ = ((a_ - b_) / a_) * ((a_ + b_) / a_);
  const double absZone = zone < 0 ? -static_cast<double>(zone) : static_cast<double>(zone);
  const double z = 30.0 - absZone;
  cm_ = (6.0 * z + 3.0) * 3600.0;
  tmcof();
}

// Computes series coefficients in n from e2_. TryInverse uses d0_-d3_ for the footpoint latitude,
// and G_ scales the northing to mu.
void utm_convert::tmcof() {
  const double e2 = e2_;
  const double n = e2 * (1.0 + e2 * (0.5 + e2 * (0.3125 + 0.21875 * e2))) * 0.25;
  d0_ = n * (3.0 + n * (-5.25 + n * (7.75 - 10.265625 * n)));
  d1_ = n * n * (10.5 + n * (-50.333333333333336 + 157.65625 * n));
  d2_ = n * n * n * (50.333333333333336 - 411.375 * n);
  d3_ = 274.25 * n * n * n * n;
  G_ = a_ * (1.0 - n) * (1.0 - n * n) * (1.0 + n * n * (2.25 + 3.515625 * n * n));
}

bool utm_convert::TryInverse(double northing, double easting, map_lonlat_t* out) const {
  out->lon = 0.0;
  out->lat = 0.0;
  // u is the offset from the false easting at scale k0_, in millions of metres, positive west.
  // Points with |u| above 2e-7 * a_, about 1.28, are rejected.
  const double u = (falseEasting_ - easting) * 1e-6 / k0_;
  if (std::fabs(u) > 2e-7 * a_) return false;
  const double mu = ((northing - falseNorthing_) / k0_ + offset_) / G_;
  // Points with |mu| above 1.47 rad are rejected.
  if (std::fabs(mu) > 1.47) return false;
  const double cmu = std::cos(mu);
  const double c2 = cmu * cmu;
  const double phi1 = mu + std::sin(mu) * cmu * (d0_ + c2 * (d1_ + c2 * (d2_ + c2 * d3_)));
  const double s = std::sin(phi1), c = std::cos(phi1);
  // R carries the same 1e6 factor as u, so each product of matching powers of u and R has the
  // factors cancel.
  const double R = std::sqrt(1.0 - e2_ * s * s) * 1e6 / a_;
  const double t = s / c;
  const double T = t * t;
  const double eta2 = e2_ * c * c / (1.0 - e2_);
  const double R2 = R * R, R4 = R2 * R2, R6 = R4 * R2, R8 = R4 * R4;
  const double b1 = R / c;
  const double b2 = -t * (1.0 + eta2) * R2 * 0.5;
  const double b3 = -(1.0 + 2.0 * T + eta2) * b1 * R2 / 6.0;
  const double b4 =
      t * (5.0 + T * (3.0 - 6.0 * eta2 - 9.0 * eta2 * eta2) + eta2 * (6.0 - 3.0 * eta2)) * R4 / 24.0;
  const double b5 = (5.0 + T * (28.0 + 24.0 * T + 8.0 * eta2) + 6.0 * eta2) * b1 * R4 / 120.0;
  const double b6 =
      t * (-61.0 - 107.0 * eta2 + T * (-90.0 + 162.0 * eta2 + T * (-45.0 + 45.0 * eta2))) * R6 / 720.0;
  const double b7 = -(61.0 + T * (662.0 + T * (1320.0 + 720.0 * T))) * b1 * R6 / 5040.0;
  const double b8 = t * (1385.0 + T * (3633.0 + T * (4095.0 + 1575.0 * T))) * R8 / 40320.0;
  const double U = u * u;
  // The radian series are turned into arc-seconds and cm_ is added to the longitude. The
  // west-positive result is negated so east comes out positive.
  const double latSec = (phi1 + U * (b2 + U * (b4 + U * (b6 + U * b8)))) * 206264.8062470964;
  const double lonSecWest = u * (b1 + U * (b3 + U * (b5 + U * b7))) * 206264.8062470964 + cm_;
  out->lon = -lonSecWest / 3600.0 * deg_;
  out->lat = latSec / 3600.0 * deg_;
  return true;
}

map_lonlat_t utm_convert::utm_to_ll(double northing, double easting) const {
  map_lonlat_t r;
  TryInverse(northing, easting, &r);
  return r;
}

// kind 5 takes the French constants and any other kind the defaults. n_ and F_ follow from the
// standard parallels phi1_ and phi2_, and rho0_ follows from the origin latitude phi0_.
lambert::lambert(int32_t mapKind) : kind_(mapKind), deg_(0.0174532925199433), a_(6378137.0) {
  f_ = 0.003352813177896914;
  e2_ = 2.0 * f_ - f_ * f_;
  e_ = std::sqrt(e2_);
  if (kind_ == 5) {
    phi0_ = 0.7289686 + 5.0343 * deg_;
    phi1_ = 50.0 * deg_;
    phi2_ = 60.0 * deg_;
    lambda0_ = 0.040792 - 0.007 * deg_;
  } else {
    phi0_ = 33.0 * deg_;
    phi1_ = 33.0 * deg_;
    phi2_ = 45.0 * deg_;
    lambda0_ = -14602000.0 / a_;
  }
  // With equal standard parallels the log ratio below would be zero over zero, so n_ is sin(phi1_)
  // instead.
  if (phi1_ == phi2_) {
    n_ = std::sin(phi1_);
  } else {
    n_ = (std::log(m(phi1_)) - std::log(m(phi2_))) / (std::log(t(phi1_)) - std::log(t(phi2_)));
  }
  F_ = m(phi1_) / (n_ * std::pow(t(phi1_), n_));
  rho0_ = a_ * F_ * std::pow(t(phi0_), n_);
}

double lambert::m(double phi) const {
  const double s = std::sin(phi);
  return std::cos(phi) / std::sqrt(1.0 - e2_ * s * s);
}

double lambert::t(double phi) const {
  const double s = std::sin(phi);
  return std::tan(45.0 * deg_ - phi / 2.0) / std::pow((1.0 - e_ * s) / (1.0 + e_ * s), e_ / 2.0);
}

map_lonlat_t lambert::lxy_to_lat_lon(double x, double y) const {
  double xp = x, yp = y;
  // kind 5 input is kilometres from a false origin at (600, 2200). For example, (601, 2201)
  // becomes (1000, 1000) metres.
  if (kind_ == 5) {
    xp = (x - 600.0) * 1000.0;
    yp = (y - 2200.0) * 1000.0;
  }
  const double dy = rho0_ - yp;
  // This is atan of the ratio rather than atan2, so theta stays within ±90°.
  const double theta = std::atan(xp / dy);
  double rho = std::sqrt(xp * xp + dy * dy);
  // For a negative n_, F_ is negative as well, so flipping rho keeps rho / (a_ * F_) positive for
  // pow.
  if (n_ < 0.0) rho = -rho;
  const double tt = std::pow(rho / (a_ * F_), 1.0 / n_);
  const double quarter = 90.0 * deg_;
  double phi = quarter - 2.0 * std::atan(tt);
  for (int i = 0; i < 100; ++i) {
    const double s = std::sin(phi);
    const double next = quarter - 2.0 * std::atan(tt * std::pow((1.0 - e_ * s) / (1.0 + e_ * s), e_ / 2.0));
    const double change = std::fabs(std::fabs(phi) - std::fabs(next));
    phi = next;
    // The !(change > 1e-8) form also stops the loop on a NaN change. At most 100 steps are taken.
    if (!(change > 1e-8)) break;
  }
  map_lonlat_t r;
  r.lon = theta / n_ + lambda0_;
  r.lat = phi;
  return r;
}

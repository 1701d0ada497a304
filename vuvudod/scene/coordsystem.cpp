/*
 * Keeps one shared scene box and projection for every live coordinate system, and converts between
 * data coordinates and a normalized display cube of -450..450 on each axis. Each system registers
 * itself in a shared list when it is built. The first one alive fixes the family (planar or
 * spherical), becomes current, sets the scene box and builds the global outline; later systems of
 * that family only read that box. Planar systems map the box linearly, while spherical ones
 * project latitude and longitude (radians) stereographically about the box centre and scale
 * heights by one shared range. Derived spherical systems first shift their inputs by an origin, or
 * turn metres into radians, then use the same projection.
 */
#include "vuvudod/scene/coordsystem.h"

#include "vuvudod/draw/graphicprimitive.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The constants the spherical code compares with exactly.
constexpr double kHalfPi = 1.570796326794896;
constexpr double kPi = 3.141592653589793;
constexpr double kFiveHalfPi = 7.853981633974483;
constexpr double kTwoPi = 6.283185307179586;

// count and family follow live: family is -1 whenever count is zero. current is the first system
// made while none was alive, or the oldest remaining one after that system goes.
struct CoordState {
  std::vector<CoordinateSystem*> live;
  int32_t count = 0;
  int32_t family = -1;
  CoordinateSystem* current = nullptr;
  // Planar scene box.
  double xmax = 0, xmin = 0, ymax = 0, ymin = 0, zmax = 0, zmin = 0;
  // Spherical scene box (radians).
  double latMax = 0, latMin = 0, lonMax = 0, lonMin = 0;
  // range holds the planar box's side lengths and invRange their reciprocals; SetGlobalRanges sets
  // both and only the planar conversions read them.
  double range[3] = {0, 0, 0};
  double invRange[3] = {0, 0, 0};
};

// Never destroyed: systems held in other statics (the configured one) go at
// exit, after any static of this file would have gone.
CoordState& State() {
  static CoordState* const state = new CoordState;
  return *state;
}

// Rounding can push a cosine product slightly past ±1; clamping keeps sqrt, asin and acos from
// returning NaN there.
double Clamp1(double v) { return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v); }

} // namespace

// Thrown when a system of the other family is made while any system is alive; its text is entry 14
// of the program's message catalogue.
CoordIncompatibleError_c::CoordIncompatibleError_c(const char* file, int line)
    : AppMsgError_c(file, line, 10, 14) {
  SetMsg(MsgStr(AppCatalogue(), 14));
}

// Thrown for a scene box without extent; its text is entry 15 of the catalogue.
CoordZeroDimsError_c::CoordZeroDimsError_c(const char* file, int line) : AppMsgError_c(file, line, 10, 15) {
  SetMsg(MsgStr(AppCatalogue(), 15));
}

// --- Base --------------------------------------------------------------------

CoordinateSystem::CoordinateSystem(int32_t family) {
  CoordState& s = State();
  // The family is checked before registering, so a rejected system leaves the shared state
  // untouched.
  if (s.count > 0 && family != s.family) throw CoordIncompatibleError_c(__FILE__, __LINE__);
  s.live.push_back(this);
  if (s.count == 0) {
    s.family = family;
    s.current = this;
  }
  // Derived constructors run after this increment, so they test count == 1 to know they are the
  // first live system.
  ++s.count;
}

CoordinateSystem::~CoordinateSystem() {
  CoordState& s = State();
  if (s.count > 0) --s.count;
  auto it = std::find(s.live.begin(), s.live.end(), this);
  if (it != s.live.end()) s.live.erase(it);
  // When the current system goes, the oldest remaining one takes over. With none left, current is
  // null and the family resets below, so a system of either family can be made next.
  if (s.current == this) s.current = s.live.empty() ? nullptr : s.live.front();
  if (s.count == 0) s.family = -1;
}

void CoordinateSystem::GetOrigin(double& x, double& y, double& z) const {
  x = GetOriginX();
  y = GetOriginY();
  z = GetOriginZ();
}

void CoordinateSystem::ToNormalizedF(float x, float y, float z, float& nx, float& ny, float& nz) const {
  double a, b, c;
  ToNormalized(x, y, z, a, b, c);
  nx = static_cast<float>(a);
  ny = static_cast<float>(b);
  nz = static_cast<float>(c);
}

void CoordinateSystem::FromNormalizedF(float nx, float ny, float nz, float& x, float& y, float& z) const {
  double a, b, c;
  FromNormalized(nx, ny, nz, a, b, c);
  x = static_cast<float>(a);
  y = static_cast<float>(b);
  z = static_cast<float>(c);
}

void CoordinateSystem::SetAxisTexts(const char* x, const char* y, const char* z) {
  xText_ = x;
  yText_ = y;
  zText_ = z;
}

// Writes the scene's ground grid and axis cross into the global outline in normalized units. The
// box's min and max corners fix the grid's span, and the normalized height of z = 0 at the box
// centre fixes its level; dx, dy and dz are a tenth of the normalized span on each axis.
void CoordinateSystem::BuildOutline() const {
  double xmax, xmin, ymax, ymin, zmax, zmin;
  GetExtents(xmax, xmin, ymax, ymin, zmax, zmin);
  double p0[3], p1[3], pc[3];
  ToNormalized(xmin, ymin, zmin, p0[0], p0[1], p0[2]);
  ToNormalized(xmax, ymax, zmax, p1[0], p1[1], p1[2]);
  ToNormalized((xmax + xmin) * 0.5, (ymax + ymin) * 0.5, 0.0, pc[0], pc[1], pc[2]);
  const double dx = (p1[0] - p0[0]) / 10.0, dy = (p1[1] - p0[1]) / 10.0, dz = (p1[2] - p0[2]) / 10.0;

  GlobalOutline_c& outline = GlobalOutline();
  int n = 0;
  auto put = [&](double x, double y) {
    outline.first[n][0] = static_cast<float>(x);
    outline.first[n][1] = static_cast<float>(y);
    outline.first[n][2] = static_cast<float>(pc[2]);
    ++n;
  };
  // Eleven lines across x, from p0[0] to p0[0] + 10 dx, are joined end to end as a zigzag. Each
  // round goes up one line, steps dx, comes down the next and steps again, and the two puts after
  // the loop add the eleventh. With the y lines this gives 22 + 22 = 44 points.
  double x = p0[0];
  for (int r = 0; r < 5; ++r) {
    put(x, p0[1]);
    put(x, p1[1]);
    x += dx;
    put(x, p1[1]);
    put(x, p0[1]);
    x += dx;
  }
  put(x, p0[1]);
  put(x, p1[1]);
  // The y lines run the same way, from the max edge downwards.
  double y = p1[1];
  for (int r = 0; r < 5; ++r) {
    put(p1[0], y);
    put(p0[0], y);
    y -= dy;
    put(p0[0], y);
    put(p1[0], y);
    y -= dy;
  }
  put(p1[0], y);
  put(p0[0], y);
  outline.firstCount = n;

  // The axis cross sits at the grid's centre, raised by a tenth of dz. Its five points run out 2
  // dx along x and back, out 2 dy along y and back, then 1.8 dz up along z.
  const double c[3] = {p0[0] + 5.0 * dx, p0[1] + 5.0 * dy, pc[2] + 0.1 * dz};
  const double cross[5][3] = {{c[0] + 2.0 * dx, c[1], c[2]},
                              {c[0], c[1], c[2]},
                              {c[0], c[1] + 2.0 * dy, c[2]},
                              {c[0], c[1], c[2]},
                              {c[0], c[1], c[2] + 1.8 * dz}};
  for (int i = 0; i < 5; ++i)
    for (int a = 0; a < 3; ++a) outline.second[i][a] = static_cast<float>(cross[i][a]);
  outline.secondCount = 5;
}

void SetGlobalRanges(double rx, double ry, double rz) {
  // A zero side would make the reciprocals below infinite, so it is rejected before any shared
  // value changes.
  if (rx == 0.0 || ry == 0.0 || rz == 0.0) throw CoordZeroDimsError_c(__FILE__, __LINE__);
  CoordState& s = State();
  s.range[0] = rx;
  s.range[1] = ry;
  s.range[2] = rz;
  s.invRange[0] = 1.0 / rx;
  s.invRange[1] = 1.0 / ry;
  s.invRange[2] = 1.0 / rz;
}

CoordinateSystem* GetCurrentCoordinateSystem() { return State().current; }
// Reports -1 when no system is alive.
int32_t CurrentCoordinateSystemKind() { return State().count > 0 ? State().family : -1; }
int32_t CoordinateSystemCount() { return State().count; }
const std::vector<CoordinateSystem*>& CoordinateSystemList() { return State().live; }

// Without a current system the point passes through unchanged.
void CoordinateSystemConvertPrimitive(const float in[3], float out[3]) {
  const CoordinateSystem* cs = GetCurrentCoordinateSystem();
  if (!cs) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    return;
  }
  cs->ToNormalizedF(in[0], in[1], in[2], out[0], out[1], out[2]);
}

// --- Planar ------------------------------------------------------------------

CartesianCoordinateSystem::CartesianCoordinateSystem(double xmax, double xmin, double ymax, double ymin,
                                                     double zmax, double zmin)
    : CoordinateSystem(kPlanar), origin_{0.0, 0.0, 0.0} {
  Init(xmax, xmin, ymax, ymin, zmax, zmin);
}

CartesianCoordinateSystem::CartesianCoordinateSystem(double xmax, double xmin, double ymax, double ymin,
                                                     double zmax, double zmin, double originX, double originY,
                                                     double originZ)
    : CoordinateSystem(kPlanar), origin_{originX, originY, originZ} {
  // The extents are given relative to the origin and moved into absolute coordinates; ToNormalized
  // adds the same origin to each point.
  Init(xmax + originX, xmin + originX, ymax + originY, ymin + originY, zmax + originZ, zmin + originZ);
}

void CartesianCoordinateSystem::Init(double xmax, double xmin, double ymax, double ymin, double zmax,
                                     double zmin) {
  CoordState& s = State();
  // Only the first live system sets the box: a cube with the side of the largest extent, centred
  // on the given box. Example: x 0..100, y 0..50, z 0..10 gives side 100 and the box x 0..100, y
  // -25..75, z -45..55. Later planar systems keep that box and only set the same ranges again.
  const bool first = s.count == 1;
  if (first) {
    const double r = std::max({std::fabs(xmax - xmin), std::fabs(ymax - ymin), std::fabs(zmax - zmin)});
    const double h = r * 0.5;
    const double cx = (xmax + xmin) * 0.5, cy = (ymax + ymin) * 0.5, cz = (zmax + zmin) * 0.5;
    s.xmax = cx + h;
    s.xmin = cx - h;
    s.ymax = cy + h;
    s.ymin = cy - h;
    s.zmax = cz + h;
    s.zmin = cz - h;
  }
  SetAxisTexts("Meters", "Meters", "Meters");
  SetGlobalRanges(s.xmax - s.xmin, s.ymax - s.ymin, s.zmax - s.zmin);
  if (first) BuildOutline();
}

void CartesianCoordinateSystem::ToNormalized(double x, double y, double z, double& nx, double& ny,
                                             double& nz) const {
  const CoordState& s = State();
  // Maps the box's min..max on each axis linearly onto -450..450. With the box above, x = 50 gives
  // (50 - 0) / 100 * 900 - 450 = 0.
  nx = ((x + origin_[0]) - s.xmin) * s.invRange[0] * 2.0 * 450.0 + (-450.0);
  ny = ((y + origin_[1]) - s.ymin) * s.invRange[1] * 2.0 * 450.0 + (-450.0);
  nz = ((z + origin_[2]) - s.zmin) * s.invRange[2] * 2.0 * 450.0 + (-450.0);
}

void CartesianCoordinateSystem::FromNormalized(double nx, double ny, double nz, double& x, double& y,
                                               double& z) const {
  const CoordState& s = State();
  x = (nx + 450.0) * s.range[0] / 900.0 + s.xmin;
  y = (ny + 450.0) * s.range[1] / 900.0 + s.ymin;
  z = (nz + 450.0) * s.range[2] / 900.0 + s.zmin;
}

void CartesianCoordinateSystem::GetExtents(double& xmax, double& xmin, double& ymax, double& ymin,
                                           double& zmax, double& zmin) const {
  const CoordState& s = State();
  // Extents are reported relative to this system's origin.
  xmax = s.xmax - origin_[0];
  xmin = s.xmin - origin_[0];
  ymax = s.ymax - origin_[1];
  ymin = s.ymin - origin_[1];
  zmax = s.zmax - origin_[2];
  zmin = s.zmin - origin_[2];
}

// --- Spherical ---------------------------------------------------------------

SphericalCoordinateSystem::SphericalCoordinateSystem(double lat1, double lat2, double lon1, double lon2,
                                                     double h1, double h2)
    : CoordinateSystem(kSpherical) {
  CoordState& s = State();
  const bool first = s.count == 1;
  // Only the first live system sets the shared lat/lon box (radians). Later ones read it, so all
  // share one projection centre and scale.
  if (first) {
    s.latMax = std::max(lat1, lat2);
    s.latMin = std::min(lat1, lat2);
    s.lonMax = std::max(lon1, lon2);
    s.lonMin = std::min(lon1, lon2);
    if (lat1 == lat2 || lon1 == lon2) {
      // A box flat in latitude, in longitude and in height at once is rejected.
      if (lat1 == lat2 && lon1 == lon2 && h1 == h2) throw CoordZeroDimsError_c(__FILE__, __LINE__);
      // A scene without extent on one horizontal axis becomes a square
      // around its centre, of the largest extent (heights as degrees of
      // 111111.111111 metres).
      const double hr1 = h1 / 111111.111111 * kTwoPi / 360.0, hr2 = h2 / 111111.111111 * kTwoPi / 360.0;
      // Example: lat 0.5..0.5, lon 0.1..0.3 and equal heights give r = 0.2 and the box lat
      // 0.4..0.6, lon 0.1..0.3.
      const double r = std::max({s.latMax - s.latMin, s.lonMax - s.lonMin, std::fabs(hr1 - hr2)});
      const double latC = (s.latMax + s.latMin) * 0.5, lonC = (s.lonMax + s.lonMin) * 0.5;
      s.latMax = latC + r * 0.5;
      s.latMin = latC - r * 0.5;
      s.lonMax = lonC + r * 0.5;
      s.lonMin = lonC - r * 0.5;
    }
  }
  SetAxisTexts("Degrees Longitude", "Degrees Latitude", "Meters");
  // The projection centre is the box's centre; with cosRot_ 1 and sinRot_ 0 the projected axes
  // stay as they are.
  lat0_ = s.latMin + (s.latMax - s.latMin) * 0.5;
  lon0_ = s.lonMin + (s.lonMax - s.lonMin) * 0.5;
  cosLat0_ = std::cos(lat0_);
  sinLat0_ = std::sin(lat0_);
  cosRot_ = 1.0;
  sinRot_ = 0.0;
  double u, v;
  // Scaling by the smaller reciprocal of the corner's projected offsets puts that corner at most
  // 450 from the centre on both axes, so the box fits the display cube. zRange_ comes from the
  // same scale, which ties heights to the horizontal scale.
  StereographicProject(s.latMax, s.lonMax, u, v);
  invU_ = 1.0 / std::fabs(u);
  invV_ = 1.0 / std::fabs(v);
  scale_ = std::min(invU_, invV_);
  zRange_ = 20037078.0 / (scale_ * 1.55);
  invZRange_ = 1.0 / zRange_;
  if (first) BuildOutline();
}

void SphericalCoordinateSystem::StereographicProject(double lat, double lon, double& u, double& v) const {
  // The longitude difference is folded into -π..π once, which covers inputs within one turn of
  // lon0_.
  double d = lon - lon0_;
  if (d < -kPi)
    d += kTwoPi;
  else if (d > kPi)
    d -= kTwoPi;
  const double sinLat = std::sin(lat), cosLat = std::cos(lat), cosD = std::cos(d);
  const double cosC = Clamp1(sinLat * sinLat0_ + cosLat * cosD * cosLat0_);
  const double sinC = std::sqrt(1.0 - cosC * cosC);
  // At the centre or its antipode sinC is zero, and the azimuth terms below divide by it. The
  // antipode is sent far off (1e12), and a point at the centre gets a small linear offset.
  if (sinC < 1e-99) {
    u = cosC < 0.0 ? 1.0e12 : (lon - lon0_) / kPi;
    v = (lat - lat0_) / kHalfPi;
    return;
  }
  // a and b are the east and north parts of the direction from the centre, each divided by sinC. k
  // = (1 - cosC) / sinC = tan(c/2) is the projected radius for the angular distance c. Example: a
  // point 90 degrees due east of a centre on the equator has cosC = 0, sinC = 1 and k = 1, so u =
  // 1 and v = 0.
  const double a = cosLat * std::sin(d) / sinC;
  const double b = (sinLat * cosLat0_ - cosLat * cosD * sinLat0_) / sinC;
  const double k = (1.0 - cosC) / sinC;
  u = (a * cosRot_ + b * sinRot_) * k;
  v = (b * cosRot_ - a * sinRot_) * k;
}

void SphericalCoordinateSystem::SphereToNormalized(double lon, double lat, double h, double& nx, double& ny,
                                                   double& nz) const {
  double u, v;
  StereographicProject(lat, lon, u, v);
  // nx and ny scale the projected offsets by scale_ into ±450; heights scale separately by
  // invZRange_.
  nx = u * scale_ * 450.0;
  ny = v * scale_ * 450.0;
  nz = h * invZRange_ * 450.0;
}

void SphericalCoordinateSystem::ToNormalized(double x, double y, double z, double& nx, double& ny,
                                             double& nz) const {
  SphereToNormalized(x, y, z, nx, ny, nz);
}

void SphericalCoordinateSystem::RotateFromCentre(double latPrime, double alpha, double& lat,
                                                 double& lon) const {
  // A projection centre at a pole is tested by exact equality with kHalfPi. There the rotated
  // frame is the geographic one, flipped at the south pole.
  if (lat0_ == kHalfPi) {
    lat = latPrime;
    lon = alpha + lon0_;
  } else if (lat0_ == -kHalfPi) {
    lat = -latPrime;
    lon = alpha + lon0_;
  } else if (alpha == 0.0) {
    lat = lat0_ - kHalfPi + latPrime;
    if (lat < -kHalfPi) {
      lat = -kPi - lat;
      lon = lon0_ + kPi;
    } else {
      lon = lon0_;
    }
  } else if (alpha == kPi) {
    lat = lat0_ + kHalfPi - latPrime;
    if (lat > kHalfPi) {
      lat = kPi - lat;
      lon = lon0_ + kPi;
    } else {
      lon = lon0_;
    }
  } else {
    // Otherwise the point (latPrime, alpha), taken in the frame whose pole is the centre, is
    // rotated back to geographic latitude. acos gives the longitude offset in 0..π, which becomes
    // 2π minus itself for alpha below zero.
    if (alpha > kPi) alpha -= kTwoPi;
    const double sinLp = std::sin(latPrime), cosLp = std::cos(latPrime), cosA = std::cos(alpha);
    lat = std::asin(Clamp1(sinLat0_ * sinLp - cosLat0_ * cosLp * cosA));
    const double w = cosLat0_ * sinLp + sinLat0_ * cosLp * cosA;
    double delta = std::acos(Clamp1(w / std::cos(lat)));
    if (alpha < 0.0) delta = kTwoPi - delta;
    lon = delta + lon0_;
  }
  // The longitude is brought into -π..π.
  lon = std::fmod(lon, kTwoPi);
  if (lon > kPi)
    lon -= kTwoPi;
  else if (lon < -kPi)
    lon += kTwoPi;
}

void SphericalCoordinateSystem::FromNormalized(double nx, double ny, double nz, double& x, double& y,
                                               double& z) const {
  // Undoes SphereToNormalized's scaling, inverts the projection into an angular position and
  // direction, then rotates back. x gets longitude and y latitude, the order ToNormalized takes.
  const double u = nx / (scale_ * 450.0), v = ny / (scale_ * 450.0);
  z = nz * zRange_ / 450.0;
  double latPrime, alpha;
  StereographicInverseRadial(u, v, latPrime, alpha);
  RotateFromCentre(latPrime, alpha, y, x);
}

void SphericalCoordinateSystem::StereographicInverseRadial(double u, double v, double& latPrime,
                                                           double& alpha) const {
  // rho is tan(c/2), so latPrime = π/2 - 2 atan(rho) is 90 degrees less the angular distance c.
  // theta runs from the u axis over -π/2..3π/2, and adding 5π/2 then wrapping gives alpha in
  // 0..2π. Straight down (theta -π/2) becomes 0 and straight up becomes kPi, the directions
  // RotateFromCentre takes as south and north. The centre (rho 0) gets alpha 0 and comes back as
  // lat0_.
  const double rho = std::sqrt(u * u + v * v);
  double theta;
  if (rho == 0.0) {
    latPrime = kHalfPi;
    theta = -kHalfPi;
  } else {
    latPrime = kHalfPi - 2.0 * std::atan(rho);
    if (u == 0.0) {
      theta = v <= 0.0 ? -kHalfPi : kHalfPi;
    } else {
      theta = std::atan(v / u);
      if (u < 0.0) theta += kPi;
    }
  }
  alpha = std::fmod(theta + kFiveHalfPi, kTwoPi);
}

void SphericalCoordinateSystem::GetExtents(double& xmax, double& xmin, double& ymax, double& ymin,
                                           double& zmax, double& zmin) const {
  const CoordState& s = State();
  xmax = s.lonMax;
  xmin = s.lonMin;
  ymax = s.latMax;
  ymin = s.latMin;
  // Heights span ±zRange_ about zero, not the heights given at construction.
  zmax = zRange_;
  zmin = -zRange_;
}

// The box passed to the base is offset by the origin. ToNormalized adds the same origin to each
// point, and GetExtents takes it off again.
GlobalSphericalCoordinateSystem::GlobalSphericalCoordinateSystem(double latMax, double latMin, double lonMax,
                                                                 double lonMin, double hMax, double hMin,
                                                                 double latOrigin, double lonOrigin,
                                                                 double hOrigin)
    : SphericalCoordinateSystem(latMax + latOrigin, latMin + latOrigin, lonMax + lonOrigin,
                                lonMin + lonOrigin, hMax, hMin),
      latOrigin_(latOrigin), lonOrigin_(lonOrigin), hOrigin_(hOrigin) {}

void GlobalSphericalCoordinateSystem::ToNormalized(double x, double y, double z, double& nx, double& ny,
                                                   double& nz) const {
  SphereToNormalized(x + lonOrigin_, y + latOrigin_, z + hOrigin_, nx, ny, nz);
}

void GlobalSphericalCoordinateSystem::GetExtents(double& xmax, double& xmin, double& ymax, double& ymin,
                                                 double& zmax, double& zmin) const {
  SphericalCoordinateSystem::GetExtents(xmax, xmin, ymax, ymin, zmax, zmin);
  xmax -= lonOrigin_;
  xmin -= lonOrigin_;
  ymax -= latOrigin_;
  ymin -= latOrigin_;
  zmax -= hOrigin_;
  zmin -= hOrigin_;
}

// Distances in metres become radians by kRadiansPerMetre, and an east offset is divided by the
// cosine of its latitude. The arguments come y first: yMax and yMin set the latitudes, and xMax
// and xMin the longitudes at those latitudes.
RegisteredCartesianCoordinateSystem::RegisteredCartesianCoordinateSystem(double yMax, double yMin,
                                                                         double xMax, double xMin,
                                                                         double hMax, double hMin,
                                                                         double latOrigin, double lonOrigin,
                                                                         double hOrigin)
    : SphericalCoordinateSystem(
          kRadiansPerMetre * yMax + latOrigin, kRadiansPerMetre * yMin + latOrigin,
          kRadiansPerMetre * xMax / std::cos(kRadiansPerMetre * yMax + latOrigin) + lonOrigin,
          kRadiansPerMetre * xMin / std::cos(kRadiansPerMetre * yMin + latOrigin) + lonOrigin, hMax, hMin),
      latOrigin_(latOrigin), lonOrigin_(lonOrigin), hOrigin_(hOrigin) {}

void RegisteredCartesianCoordinateSystem::ToNormalized(double x, double y, double z, double& nx, double& ny,
                                                       double& nz) const {
  const double lat = kRadiansPerMetre * y + latOrigin_;
  const double lon = kRadiansPerMetre * x / std::cos(lat) + lonOrigin_;
  SphereToNormalized(lon, lat, z + hOrigin_, nx, ny, nz);
}

void RegisteredCartesianCoordinateSystem::GetExtents(double& xmax, double& xmin, double& ymax, double& ymin,
                                                     double& zmax, double& zmin) const {
  // Turns the shared box back into metres from the origin, each x edge at the cosine of its own
  // latitude edge.
  double lonMax, lonMin, latMax, latMin;
  SphericalCoordinateSystem::GetExtents(lonMax, lonMin, latMax, latMin, zmax, zmin);
  xmax = (lonMax - lonOrigin_) * kMetresPerRadian * std::cos(latMax);
  ymax = (latMax - latOrigin_) * kMetresPerRadian;
  xmin = (lonMin - lonOrigin_) * kMetresPerRadian * std::cos(latMin);
  ymin = (latMin - latOrigin_) * kMetresPerRadian;
  zmax -= hOrigin_;
  zmin -= hOrigin_;
}

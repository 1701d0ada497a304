/*
 * Checks the scene coordinate systems: planar systems mapped into a shared normalised cube,
 * spherical systems mapped by stereographic projection, and the registered and global spherical
 * kinds built from an origin. The systems share global state: the first one constructed sets the
 * cube and stays current, later ones reuse that cube, and destroying the current one hands the
 * role to a survivor. Only one family, planar or spherical, may exist at a time, so each test has
 * to destroy its systems before it ends. Spherical results are compared with the external proj
 * tool and checked by round trips through ToNormalized and FromNormalized.
 */
#include "vuvudod/scene/coordsystem.h"

#include "tests/tempdir.h"
#include "vuvudod/draw/graphicprimitive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Radians per degree: multiplying degrees by it gives radians, and dividing radians by it gives
// the degrees that proj expects.
constexpr double kDeg = 6.283185307179586 / 360.0;

// PROJ's stereographic projection on a sphere of radius 0.5 (the unit
// diameter of the scene's projection): (u, v) of each (lat, lon) in radians.
std::vector<std::pair<double, double>> ProjStere(double lat0, double lon0,
                                                 const std::vector<std::pair<double, double>>& latLon) {
  // The popen stream only writes to proj's stdin, so the shell redirect sends proj's output to a
  // temporary file. An empty result makes the caller's size assertion fail.
  TempDir tmp("projout");
  if (tmp.Path().empty()) return {};
  const std::string outPath = tmp.File("out.txt");
  std::ostringstream cmd;
  cmd.precision(17);
  // The -f %.17g option makes proj print full double precision, so the 1e-12 comparison in the
  // test is meaningful.
  cmd << "proj -f %.17g +proj=stere +lat_0=" << lat0 / kDeg << " +lon_0=" << lon0 / kDeg
      << " +R=0.5 +k_0=1 +x_0=0 +y_0=0 > '" << outPath << "'";
  FILE* in = popen(cmd.str().c_str(), "w");
  if (!in) return {};
  // proj reads longitude before latitude, so each pair is written swapped and converted back to
  // degrees.
  for (const auto& p : latLon) std::fprintf(in, "%.17g %.17g\n", p.second / kDeg, p.first / kDeg);
  std::vector<std::pair<double, double>> out;
  // pclose waits for proj to exit, so the file is complete before it is read. A nonzero status
  // leaves the result empty, and reading stops at the first line that does not parse as two
  // numbers.
  if (pclose(in) == 0) {
    FILE* f = std::fopen(outPath.c_str(), "r");
    double u, v;
    while (f && std::fscanf(f, "%lf %lf", &u, &v) == 2) out.push_back({u, v});
    if (f) std::fclose(f);
  }
  return out;
}

// Gives the absolute angular gap between two longitudes, wrapped into [0, pi]. For example, a =
// 3.1 and b = -3.1 give 6.2, which wraps to -0.083, so the result is 0.083.
double LonDiff(double a, double b) {
  // fmod keeps the sign of a - b, so d lies in (-2pi, 2pi) and needs only one correction in either
  // direction.
  double d = std::fmod(a - b, 6.283185307179586);
  if (d > 3.141592653589793) d -= 6.283185307179586;
  if (d < -3.141592653589793) d += 6.283185307179586;
  return std::fabs(d);
}

} // namespace

TEST(CoordinateSystem, PlanarCubeFromTheLargestSide) {
  // The arguments are max and min per axis, as in GetExtents. The x span of 1000 is the largest,
  // so 1000 data units fill 900 normalised units, a factor of 0.9 on every axis, centred on the
  // box midpoint (500, 250, 50).
  CartesianCoordinateSystem cs(1000, 0, 500, 0, 100, 0);
  struct Case {
    double x, y, z, nx, ny, nz;
  };
  // For example, x 1000 maps to (1000 - 500) * 0.9 = 450, y 0 maps to (0 - 250) * 0.9 = -225, and
  // z 100 maps to (100 - 50) * 0.9 = 45.
  const Case cases[] = {{0, 250, 50, -450, 0, 0}, {1000, 250, 100, 450, 0, 45}, {500, 0, 50, 0, -225, 0}};
  for (const Case& c : cases) {
    double nx, ny, nz;
    cs.ToNormalized(c.x, c.y, c.z, nx, ny, nz);
    EXPECT_NEAR(nx, c.nx, 1e-9);
    EXPECT_NEAR(ny, c.ny, 1e-9);
    EXPECT_NEAR(nz, c.nz, 1e-9);
    double x, y, z;
    cs.FromNormalized(nx, ny, nz, x, y, z);
    EXPECT_NEAR(x, c.x, 1e-9);
    EXPECT_NEAR(y, c.y, 1e-9);
    EXPECT_NEAR(z, c.z, 1e-9);
  }
  EXPECT_EQ(std::string(cs.GetXAxisText()), "Meters");
  EXPECT_EQ(GetCurrentCoordinateSystem(), &cs);
  // The kind is 1 for planar, 0 for spherical and -1 when no system exists.
  EXPECT_EQ(CurrentCoordinateSystemKind(), 1);
  EXPECT_EQ(cs.GetOriginX(), 0.0);
}

TEST(CoordinateSystem, ASecondPlanarSystemWithAnOriginSharesTheCube) {
  CartesianCoordinateSystem first(1000, 0, 500, 0, 100, 0);
  // The trailing arguments are an origin of (1000, 0, 0). Data are offsets from it in the cube
  // that the first system set, so the second system's x 0 lands where the first system's x 1000
  // does.
  CartesianCoordinateSystem second(100, 0, 100, 0, 10, 0, 1000, 0, 0);
  double a[3], b[3];
  first.ToNormalized(1000, 0, 0, a[0], a[1], a[2]);
  second.ToNormalized(0, 0, 0, b[0], b[1], b[2]);
  EXPECT_DOUBLE_EQ(a[0], b[0]);
  double x, y, z;
  second.FromNormalized(b[0], b[1], b[2], x, y, z);
  EXPECT_DOUBLE_EQ(x, 1000.0);
  double xmax, xmin, ymax, ymin, zmax, zmin;
  second.GetExtents(xmax, xmin, ymax, ymin, zmax, zmin);
  EXPECT_DOUBLE_EQ(xmin, -1000.0); // the scene box less the origin
  EXPECT_DOUBLE_EQ(xmax, 0.0);
  EXPECT_EQ(GetCurrentCoordinateSystem(), &first);
}

TEST(CoordinateSystem, OneFamilyAtATime) {
  auto planar = std::make_unique<CartesianCoordinateSystem>(10, 0, 10, 0, 10, 0);
  try {
    // The failed constructor must not register, which the count of 1 afterwards confirms.
    SphericalCoordinateSystem refused(0.8, 0.7, 0.2, 0.1, 100, 0);
    FAIL() << "a spherical system beside a planar one";
  } catch (const CoordIncompatibleError_c& e) {
    EXPECT_EQ(e.GetCode(), 14);
  }
  EXPECT_EQ(CoordinateSystemCount(), 1);
  // Only after the planar system is gone may a spherical one be built.
  planar.reset();
  EXPECT_EQ(CoordinateSystemCount(), 0);
  EXPECT_EQ(GetCurrentCoordinateSystem(), nullptr);
  EXPECT_EQ(CurrentCoordinateSystemKind(), -1);
  SphericalCoordinateSystem accepted(0.8, 0.7, 0.2, 0.1, 100, 0);
  EXPECT_EQ(CurrentCoordinateSystemKind(), 0);
}

TEST(CoordinateSystem, ZeroExtentIsCode15AndLeavesNothingBehind) {
  try {
    CartesianCoordinateSystem flat(5, 5, 3, 3, 1, 1);
    FAIL() << "no extent accepted";
  } catch (const CoordZeroDimsError_c& e) {
    EXPECT_EQ(e.GetCode(), 15);
    // The message text is matched exactly as the code spells it.
    EXPECT_NE(std::string(e.GetMessage()).find("three zero length dimentions"), std::string::npos);
  }
  EXPECT_EQ(CoordinateSystemCount(), 0);
  // Here the latitude, longitude and height spans are all zero.
  EXPECT_THROW(SphericalCoordinateSystem(0.5, 0.5, 0.1, 0.1, 7, 7), CoordZeroDimsError_c);
  EXPECT_EQ(CoordinateSystemCount(), 0);
  EXPECT_NO_THROW(CartesianCoordinateSystem(5, 5, 3, 3, 10, 0)); // one axis suffices
  EXPECT_THROW(SetGlobalRanges(1, 0, 1), CoordZeroDimsError_c);
}

TEST(CoordinateSystem, CurrentSystemPassesOnAndTheConverterFollowsIt) {
  const float in[3] = {1000, 250, 50};
  float out[3];
  CoordinateSystemConvertPrimitive(in, out);
  EXPECT_EQ(out[0], 1000.0f); // no system: unchanged
  // The first system sets the cube, so x 1000 converts to 450.
  auto first = std::make_unique<CartesianCoordinateSystem>(1000, 0, 500, 0, 100, 0);
  auto second = std::make_unique<CartesianCoordinateSystem>(1, 0, 1, 0, 1, 0, 500, 0, 0);
  CoordinateSystemConvertPrimitive(in, out);
  EXPECT_FLOAT_EQ(out[0], 450.0f);
  // Destroying the current system makes the second one current, but the cube stays the first
  // one's. That is why the second system's unit extents do not rescale the result.
  first.reset();
  EXPECT_EQ(GetCurrentCoordinateSystem(), second.get());
  CoordinateSystemConvertPrimitive(in, out);
  EXPECT_FLOAT_EQ(out[0], 900.0f); // x 1000 + origin 500 in the old cube
}

TEST(CoordinateSystem, OutlineOfTheFirstSystem) {
  CartesianCoordinateSystem cs(1000, 0, 500, 0, 100, 0);
  const GlobalOutline_c& o = GlobalOutline();
  // The 44 points in the first array are checked at both ends of its two 22-point halves.
  ASSERT_EQ(o.firstCount, 44);
  ASSERT_EQ(o.secondCount, 5);
  // Corners of the ground grid at data height 0 (normalised z -45 for this
  // cube: z spans -450..550 around 50).
  EXPECT_FLOAT_EQ(o.first[0][0], -450);
  EXPECT_FLOAT_EQ(o.first[0][1], -450);
  EXPECT_FLOAT_EQ(o.first[1][1], 450);
  EXPECT_FLOAT_EQ(o.first[0][2], -45);
  EXPECT_FLOAT_EQ(o.first[21][0], 450);
  EXPECT_FLOAT_EQ(o.first[22][0], 450);
  EXPECT_FLOAT_EQ(o.first[22][1], 450);
  EXPECT_FLOAT_EQ(o.first[43][1], -450);
  // The axis cross: from its end on x to the centre, 2 tenths long.
  EXPECT_FLOAT_EQ(o.second[1][0], 0);
  // 180 is 0.2 of the 900-unit cube width.
  EXPECT_FLOAT_EQ(o.second[0][0], 180);
  EXPECT_FLOAT_EQ(o.second[4][2] - o.second[1][2], 162);
}

TEST(CoordinateSystem, SphericalCentreCornerAndAntipode) {
  SphericalCoordinateSystem cs(50 * kDeg, 40 * kDeg, 20 * kDeg, 10 * kDeg, 1000, 0);
  double nx, ny, nz;
  // ToNormalized takes longitude, latitude and height in that order. The box centre (lon 15, lat
  // 45) maps to the origin.
  cs.ToNormalized(15 * kDeg, 45 * kDeg, 0, nx, ny, nz);
  EXPECT_NEAR(nx, 0, 1e-12);
  EXPECT_NEAR(ny, 0, 1e-12);
  cs.ToNormalized(20 * kDeg, 50 * kDeg, 0, nx, ny, nz);
  // The corner reaches 450 on at least one axis, so the larger projected side fills the cube as in
  // the planar case.
  EXPECT_TRUE(std::fabs(nx) == 450.0 || std::fabs(ny) == 450.0) << nx << " " << ny;
  double u, v;
  // StereographicProject takes latitude before longitude. The antipode of the centre, where the
  // projection diverges, yields 1.0e12.
  cs.StereographicProject(-45 * kDeg, (15 - 180) * kDeg, u, v);
  EXPECT_EQ(u, 1.0e12);
  EXPECT_EQ(std::string(cs.GetYAxisText()), "Degrees Latitude");
  EXPECT_DOUBLE_EQ(cs.GetZRange(), 20037078.0 / (cs.GetScale() * 1.55));
}

TEST(CoordinateSystem, StereographicProjectionEqualsProj) {
  struct Box {
    double latMax, latMin, lonMax, lonMin;
  };
  // The boxes cover mid-latitudes, a box reaching 89 degrees, the southern hemisphere and a box
  // that crosses 180 degrees of longitude.
  const Box boxes[] = {{50, 40, 20, 10}, {89, 60, -100, -170}, {-20, -60, 150, 100}, {10, -10, 190, 170}};
  std::mt19937 rng(5);
  for (const Box& b : boxes) {
    SphericalCoordinateSystem cs(b.latMax * kDeg, b.latMin * kDeg, b.lonMax * kDeg, b.lonMin * kDeg, 1000, 0);
    std::uniform_real_distribution<double> lat(b.latMin * kDeg, b.latMax * kDeg);
    std::uniform_real_distribution<double> lon(b.lonMin * kDeg, b.lonMax * kDeg);
    std::vector<std::pair<double, double>> points;
    for (int n = 0; n < 200; ++n) points.push_back({lat(rng), lon(rng)});
    // proj is given the system's own centre, so both sides project about the same tangent point.
    const auto oracle = ProjStere(cs.GetCentreLatitude(), cs.GetCentreLongitude(), points);
    ASSERT_EQ(oracle.size(), points.size()) << "proj (proj-bin) did not answer";
    double worst = 0;
    for (size_t n = 0; n < points.size(); ++n) {
      double u, v;
      cs.StereographicProject(points[n].first, points[n].second, u, v);
      worst = std::fmax(worst, std::fmax(std::fabs(u - oracle[n].first), std::fabs(v - oracle[n].second)));
    }
    EXPECT_LT(worst, 1e-12) << "box centred at " << cs.GetCentreLatitude();
  }
}

// Longitudes are compared with LonDiff because FromNormalized returns them within [-pi, pi]. A
// point at 185 degrees therefore comes back near -175 degrees.
TEST(CoordinateSystem, SphericalRoundTrips) {
  struct Box {
    double latMax, latMin, lonMax, lonMin;
  };
  const Box boxes[] = {{50, 40, 20, 10}, {89, 60, -100, -170}, {-20, -60, 150, 100}, {10, -10, 190, 170}};
  std::mt19937 rng(7);
  for (const Box& b : boxes) {
    SCOPED_TRACE(testing::Message() << "box " << b.latMin << ".." << b.latMax << ", " << b.lonMin << ".."
                                    << b.lonMax);
    SphericalCoordinateSystem cs(b.latMax * kDeg, b.latMin * kDeg, b.lonMax * kDeg, b.lonMin * kDeg, 5000, 0);
    std::uniform_real_distribution<double> lat(b.latMin * kDeg, b.latMax * kDeg);
    std::uniform_real_distribution<double> lon(b.lonMin * kDeg, b.lonMax * kDeg);
    std::uniform_real_distribution<double> h(0, 5000);
    double worst = 0, worstH = 0;
    for (int n = 0; n < 5000; ++n) {
      const double p[3] = {lon(rng), lat(rng), h(rng)};
      double nx, ny, nz, x, y, z;
      cs.ToNormalized(p[0], p[1], p[2], nx, ny, nz);
      cs.FromNormalized(nx, ny, nz, x, y, z);
      worst = std::fmax(worst, std::fmax(LonDiff(x, p[0]), std::fabs(y - p[1])));
      worstH = std::fmax(worstH, std::fabs(z - p[2]));
      EXPECT_LE(std::fabs(x), 3.141592653589793);
    }
    EXPECT_LT(worst, 1e-7);
    EXPECT_LT(worstH, 1e-6);
  }
}

TEST(CoordinateSystem, SphericalSpecialBranches) {
  SphericalCoordinateSystem cs(50 * kDeg, 40 * kDeg, 20 * kDeg, 10 * kDeg, 1000, 0);
  double x, y, z;
  // At the origin, where the radius is 0, the inverse returns the centre itself.
  cs.FromNormalized(0, 0, 0, x, y, z); // rho 0
  EXPECT_NEAR(x, cs.GetCentreLongitude(), 1e-15);
  EXPECT_NEAR(y, cs.GetCentreLatitude(), 1e-15);
  cs.FromNormalized(0, -200, 0, x, y, z); // due south
  EXPECT_NEAR(x, cs.GetCentreLongitude(), 1e-7);
  EXPECT_LT(y, cs.GetCentreLatitude());
  // Azimuths of exactly 0 (south) and pi (north), also past the pole.
  const double lat0 = cs.GetCentreLatitude(), lon0 = cs.GetCentreLongitude();
  struct Case {
    double latPrime, alpha, lat, lon;
  };
  const Case cases[] = {
      {1.4, 0.0, lat0 - 1.570796326794896 + 1.4, lon0},
      {1.4, 3.141592653589793, lat0 + 1.570796326794896 - 1.4, lon0},
      {0.5, 3.141592653589793, 3.141592653589793 - (lat0 + 1.570796326794896 - 0.5),
       lon0 + 3.141592653589793},
      {-0.8, 0.0, -3.141592653589793 - (lat0 - 1.570796326794896 - 0.8), lon0 + 3.141592653589793},
  };
  for (const Case& c : cases) {
    // The outputs are latitude then longitude. An azimuth of 0 moves south to lat0 - pi/2 +
    // latPrime, and pi moves north to lat0 + pi/2 - latPrime. With lat0 = 45 degrees (0.785) and
    // latPrime 0.5 northward, the sum 1.856 passes the pole. The latitude then folds to pi - 1.856
    // = 1.285, and the longitude turns by pi.
    cs.RotateFromCentre(c.latPrime, c.alpha, y, x);
    EXPECT_DOUBLE_EQ(y, c.lat);
    EXPECT_NEAR(LonDiff(x, c.lon), 0, 1e-15);
  }
  cs.FromNormalized(0, 200, 0, x, y, z); // due north
  EXPECT_NEAR(x, cs.GetCentreLongitude(), 1e-7);
  EXPECT_GT(y, cs.GetCentreLatitude());
  double nx, ny, nz;
  // Mapping the due-north point back gives ny 200 again, which confirms that the two directions
  // agree.
  cs.ToNormalized(cs.GetCentreLongitude(), y, 0, nx, ny, nz);
  EXPECT_NEAR(ny, 200, 1e-9);
}

TEST(CoordinateSystem, CentreOnThePole) {
  // Bounds whose centre is the pole exactly as the code writes pi/2.
  const double halfPi = 1.570796326794896;
  std::unique_ptr<SphericalCoordinateSystem> cs;
  // Tries half-widths until the midpoint of the bounds equals halfPi exactly as a double. The old
  // system is reset first, so each new one is built alone and sets the cube itself.
  for (double r : {0.25, 0.5, 0.125, 0.0625}) {
    cs.reset();
    // A zero height range is accepted because the latitude and longitude spans are not zero.
    cs = std::make_unique<SphericalCoordinateSystem>(halfPi + r, halfPi - r, 0.3, -0.3, 0, 0);
    if (cs->GetCentreLatitude() == halfPi) break;
  }
  ASSERT_EQ(cs->GetCentreLatitude(), halfPi);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> lat(1.3, 1.5), lon(-3, 3);
  for (int n = 0; n < 500; ++n) {
    const double p[2] = {lon(rng), lat(rng)};
    double nx, ny, nz, x, y, z;
    cs->ToNormalized(p[0], p[1], 0, nx, ny, nz);
    cs->FromNormalized(nx, ny, nz, x, y, z);
    ASSERT_LT(LonDiff(x, p[0]), 1e-7);
    ASSERT_NEAR(y, p[1], 1e-7);
  }
}

TEST(CoordinateSystem, GlobalSphericalAndRegisteredOrigins) {
  const double latO = 45 * kDeg, lonO = 10 * kDeg;
  // The last three arguments are the origin latitude, longitude and height. Data are offsets from
  // that origin, so (0, 0, -100) is the centre at height 0.
  GlobalSphericalCoordinateSystem global(5 * kDeg, -5 * kDeg, 5 * kDeg, -5 * kDeg, 1000, 0, latO, lonO, 100);
  EXPECT_EQ(global.GetOriginX(), lonO);
  EXPECT_EQ(global.GetOriginY(), latO);
  EXPECT_EQ(global.GetOriginZ(), 100.0);
  double nx, ny, nz, x, y, z;
  global.ToNormalized(0, 0, -100, nx, ny, nz); // the origin is the centre
  EXPECT_NEAR(nx, 0, 1e-9);
  EXPECT_NEAR(ny, 0, 1e-9);
  EXPECT_NEAR(nz, 0, 1e-12);
  double e[6];
  global.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  // Unlike a planar system with an origin, the extents come back as the constructor's box.
  EXPECT_NEAR(e[0], 5 * kDeg, 1e-15);
  EXPECT_NEAR(e[3], -5 * kDeg, 1e-15);

  const double K = RegisteredCartesianCoordinateSystem::kRadiansPerMetre;
  RegisteredCartesianCoordinateSystem reg(50000, -50000, 40000, -40000, 1000, 0, latO, lonO, 0);
  reg.ToNormalized(20000, 30000, 500, nx, ny, nz);
  reg.FromNormalized(nx, ny, nz, x, y, z);
  EXPECT_NEAR(y, K * 30000 + latO, 1e-9);
  // The registered kind turns metres into radians with K. The x offset is divided by the cosine of
  // the point's latitude before the origin longitude is added.
  EXPECT_NEAR(x, K * 20000 / std::cos(K * 30000 + latO) + lonO, 1e-9);
  EXPECT_NEAR(z, 500, 1e-6);
  double r[6];
  reg.GetExtents(r[0], r[1], r[2], r[3], r[4], r[5]);
  global.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  // The boxes are shared; the registered kind gives its y extent in metres.
  EXPECT_NEAR(r[2] - r[3], (e[2] - e[3]) * RegisteredCartesianCoordinateSystem::kMetresPerRadian, 1e-6);
}

TEST(CoordinateSystem, FlatSphericalBoxBecomesASquare) {
  // The latitude span is zero, so the extents widen it to match the 10-degree longitude span,
  // centred on 45 degrees, giving 40 to 50.
  SphericalCoordinateSystem cs(45 * kDeg, 45 * kDeg, 20 * kDeg, 10 * kDeg, 0, 0);
  double e[6];
  cs.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  EXPECT_NEAR(e[2] - e[3], 10 * kDeg, 1e-15);
  EXPECT_NEAR((e[2] + e[3]) * 0.5, 45 * kDeg, 1e-15);
}

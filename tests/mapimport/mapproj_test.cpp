// The inverse projections against PROJ: random geographic points are
// projected forward by proj(1) and must come back through our inverses.
#include "mapimport/mapproj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/mapimport/maptest.h"

namespace {

// Degrees per radian step: Worst::Note divides an inverse's radians by this to compare them with
// the sample's degrees.
constexpr double kDeg = 0.0174532925199433;

struct Sample {
  double lon, lat; // degrees
  double x, y;     // projected by PROJ
};

// Projects the points with proj(1) and the given parameters.
std::vector<Sample> ProjectWithProj(const std::vector<Sample>& in, const std::string& params) {
  // proj(1) reads "lon lat" pairs, one per line, from the fixture file; 12 decimals keep the
  // random points' precision well past the tightest tolerance.
  std::string text;
  char line[128];
  for (const Sample& s : in) {
    std::snprintf(line, sizeof line, "%.12f %.12f\n", s.lon, s.lat);
    text += line;
  }
  const std::string path = maptest::WriteFixture("proj-in.txt", text);
  int status = 0;
  // "-f %.9f" sets proj's output format. A non-zero status fails the test but still parses
  // whatever came out.
  const std::string out = maptest::Run("proj -f %.9f " + params + " " + path, &status);
  EXPECT_EQ(status, 0);
  std::istringstream is(out);
  // The classic locale makes '.' the decimal point whatever the global locale is, matching proj's
  // output.
  is.imbue(std::locale::classic());
  // The copy keeps each sample's lon/lat, so the nth output pair lands beside its own input. Short
  // or garbled output sets the stream's fail flag, which the next check reports with the first 200
  // characters.
  std::vector<Sample> result = in;
  for (Sample& s : result) is >> s.x >> s.y;
  EXPECT_FALSE(is.fail()) << out.substr(0, 200);
  return result;
}

// A fixed seed gives the same points on every run, uniform over [lon0, lon1) by [lat0, lat1).
std::vector<Sample> Random(int n, double lon0, double lon1, double lat0, double lat1, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> lon(lon0, lon1), lat(lat0, lat1);
  std::vector<Sample> v(n);
  for (Sample& s : v) {
    s.lon = lon(gen);
    s.lat = lat(gen);
  }
  return v;
}

struct Worst {
  double error = 0;
  double lon = 0, lat = 0;
  void Note(const Sample& s, double lonRad, double latRad) {
    // The error is the larger of the longitude and latitude differences, in degrees. The sample
    // with the largest one is kept for the failure message.
    const double e = std::fmax(std::fabs(lonRad / kDeg - s.lon), std::fabs(latRad / kDeg - s.lat));
    if (!(e <= error)) {
      error = e;
      lon = s.lon;
      lat = s.lat;
    }
  }
};

class MapProjOracle : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipping rather than failing lets the suite pass on machines without proj.
    if (!maptest::HaveTool("proj")) GTEST_SKIP() << "proj (proj-bin) is not installed";
  }
};

TEST_F(MapProjOracle, UtmInverseMatchesProj) {
  const std::string params =
      "+proj=tmerc +lat_0=0 +lon_0=-81 +k_0=0.9996 +x_0=500000 +y_0=0 +a=6378137 +b=6356752.3";
  // Zone 17 matches lon_0=-81 in the tmerc parameters above.
  const utm_convert utm(17);
  struct Band {
    double halfWidth, tolerance;
  } bands[] = {{6.0, 1e-8}, {3.0, 1e-10}};
  for (const Band& b : bands) {
    SCOPED_TRACE(b.halfWidth);
    Worst w;
    for (const Sample& s :
         ProjectWithProj(Random(10000, -81 - b.halfWidth, -81 + b.halfWidth, -80, 80, 7), params)) {
      // utm_to_ll takes northing first, so y comes before x.
      const map_lonlat_t ll = utm.utm_to_ll(s.y, s.x);
      w.Note(s, ll.lon, ll.lat);
    }
    EXPECT_LE(w.error, b.tolerance) << "worst at " << w.lon << ", " << w.lat;
  }
}

TEST_F(MapProjOracle, LambertInverseMatchesProjOverFrance) {
  // The French maps' own cone: origin 0.7289686 rad + 5.0343 degrees,
  // parallels 50 and 60, meridian 0.040792 rad - 0.007 degrees, kilometres
  // with the false origin (600, 2200).
  char params[512];
  // lat_0 and lon_0 are the radian constants turned into degrees plus the degree offsets; %.15f
  // keeps their full precision.
  std::snprintf(params, sizeof params,
                "+proj=lcc +lat_0=%.15f +lat_1=50 +lat_2=60 +lon_0=%.15f +x_0=600000 +y_0=2200000 +a=6378137 "
                "+rf=298.257",
                0.7289686 / kDeg + 5.0343, 0.040792 / kDeg - 0.007);
  const lambert lcc(5);
  Worst w;
  for (const Sample& s : ProjectWithProj(Random(10000, -5.5, 10, 41, 51.5, 11), params)) {
    // PROJ gives metres (x_0=600000), while lxy_to_lat_lon works in kilometres, hence the division
    // by 1000.
    const map_lonlat_t ll = lcc.lxy_to_lat_lon(s.x / 1000.0, s.y / 1000.0);
    w.Note(s, ll.lon, ll.lat);
  }
  EXPECT_LE(w.error, 1e-9) << "worst at " << w.lon << ", " << w.lat;
}

TEST_F(MapProjOracle, AlbersInverseMatchesProj) {
  const std::string params = "+proj=aea +lat_1=29.5 +lat_2=45.5 +lat_0=23 +lon_0=6 +x_0=0 +y_0=0 +a=6378137 "
                             "+es=0.006694384442";
  const albers aea;
  struct Band {
    double lat0, lat1, tolerance;
  } bands[] = {{-60, 60, 1e-7}, {60, 85, 5e-6}, {-80, -60, 5e-6}};
  for (const Band& b : bands) {
    SCOPED_TRACE(b.lat0);
    Worst w;
    for (const Sample& s : ProjectWithProj(Random(10000, 6 - 60, 6 + 60, b.lat0, b.lat1, 13), params)) {
      map_lonlat_t ll;
      // ASSERT stops at the first in-band point the inverse refuses, printing its degrees.
      ASSERT_TRUE(aea.TryInverse(s.x, s.y, &ll)) << s.lon << " " << s.lat;
      w.Note(s, ll.lon, ll.lat);
    }
    EXPECT_LE(w.error, b.tolerance) << "worst at " << w.lon << ", " << w.lat;
  }
}

TEST(MapProj, UtmZoneSignAndCentralPoint) {
  for (int zone : {17, -17}) {
    const utm_convert utm(zone);
    // Both signs of the zone give the same positive central meridian: 81 × 3600 seconds.
    EXPECT_EQ(utm.CentralMeridianSeconds(), 81.0 * 3600.0);
    // Easting 500000 is the false easting, so northing 0 must come back exactly on the equator at
    // the central meridian.
    const map_lonlat_t ll = utm.utm_to_ll(0.0, 500000.0);
    EXPECT_DOUBLE_EQ(ll.lon, -81.0 * kDeg);
    EXPECT_EQ(ll.lat, 0.0);
  }
}

TEST(MapProj, OutsideTheDomainsGivesZero) {
  const utm_convert utm(17);
  const albers aea;
  map_lonlat_t ll;
  struct Case {
    const char* what;
    bool inside;
    map_lonlat_t got;
  };
  // Each case calls both TryInverse, which must refuse, and the plain inverse, which must give (0,
  // 0). ll is written but never checked.
  const Case cases[] = {
      {"utm easting far east", utm.TryInverse(4e6, 500000.0 + 1.3e6, &ll),
       utm.utm_to_ll(4e6, 500000.0 + 1.3e6)},
      {"utm northing past the pole", utm.TryInverse(9.5e6, 500000.0, &ll), utm.utm_to_ll(9.5e6, 500000.0)},
      {"albers far away", aea.TryInverse(0.0, -3e7, &ll), aea.axy_to_lat_lon(0.0, -3e7)},
      {"albers at the cone's apex", aea.TryInverse(0.0, 9928937.006, &ll),
       aea.axy_to_lat_lon(0.0, 9928937.006)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.inside);
    EXPECT_EQ(c.got.lon, 0.0);
    EXPECT_EQ(c.got.lat, 0.0);
  }
}

TEST(MapProj, AlbersCentralMeridianAndPole) {
  const albers aea;
  for (double y : {-2e6, 0.0, 1e6, 3e6}) {
    const map_lonlat_t ll = aea.axy_to_lat_lon(0.0, y);
    // x = 0 lies on the central meridian for every y, so the longitude is exactly 6 degrees in
    // radians.
    EXPECT_EQ(ll.lon, 0.1047197551196598) << y;
  }
  // No double quotient (K - rho^2 n^2 / a^2) / n lands exactly on qp with
  // these constants, so the exact-pole branch is never taken; the point
  // whose q lies just below qp iterates to the pole all the same.
  const double n = 0.6029027691, K = 1.34918203, qp = 1.995531085, a = 6378137.0, rho0 = 9928937.006;
  // qOf repeats the inverse's q for a point on the central meridian, where rho is just rho0 − y.
  auto qOf = [&](double y) {
    const double dy = rho0 - y;
    const double rho = std::sqrt(dy * dy);
    return (K - rho * rho * n * n / (a * a)) / n;
  };
  // At lo, rho is twice the radius where q equals qp, so q < qp. At hi, rho is 1 m, where q lies
  // above qp. 200 halvings keep that bracket until lo and hi are neighbouring doubles.
  double lo = rho0 - 2 * std::sqrt((K - qp * n) * a * a / (n * n)), hi = rho0 - 1.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (qOf(mid) < qp ? lo : hi) = mid;
  }
  map_lonlat_t ll;
  ASSERT_TRUE(aea.TryInverse(0.0, lo, &ll));
  EXPECT_NEAR(ll.lat, 1.570796326794896, 2e-5);
  // hi, the neighbour just past qp, must be refused.
  EXPECT_FALSE(aea.TryInverse(0.0, hi, &ll)); // q just above qp
}

TEST(MapProj, LambertCentralMeridian) {
  const lambert lcc(5);
  const double lambda0 = 0.040792 - 0.007 * kDeg;
  for (double y : {1700.0, 2200.0, 2428.6, 2700.0}) {
    // x = 600 km is the false easting, so each y is on the central meridian and the longitude must
    // equal lambda0.
    EXPECT_DOUBLE_EQ(lcc.lxy_to_lat_lon(600.0, y).lon, lambda0) << y;
  }
  EXPECT_NEAR(lambda0 / kDeg, 2.33021, 1e-5);
}

} // namespace

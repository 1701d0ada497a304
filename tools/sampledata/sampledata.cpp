// medata_sample: a small model program of the project's own. It writes a
// DeDOR data set through the model data library's writer (a gridded 3-D wind
// and temperature field over hourly frames, stations with names, and a plume
// of particles from a stack), and prints what the library's reading side
// finds in a data set.
//
//   medata_sample write NAME [--size N] [--frames F]
//   medata_sample summary NAME
//
// NAME is the data set's path without ".DeDOR". --size N makes an N x N x N/4
// grid (default 24), for large data sets in benchmarks.
#include <netcdf.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/mefs.h"
#include "medata/megrid.h"
#include "medata/meparticle.h"
#include "medata/mescheme.h"
#include "twClib/msgcatalogue.h"
#include "twClib/twerror.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Options {
  int size = 24;
  int frames = 12;
};

template <typename T> int Fail(const T& holder, const char* what) {
  std::string text;
  holder.GetErr(text);
  std::fprintf(stderr, "medata_sample: %s: %s\n", what, text.c_str());
  return 1;
}

// The grid's fields: a warm ridge drifting east, westerly wind turning with
// height and time, a weak updraught over the ridge.
struct Field {
  double lon0 = 5.0, lon1 = 15.0, lat0 = 45.0, lat1 = 52.0, top = 8000.0;
  int nx, ny, nz;
  double Lon(int i) const { return lon0 + (lon1 - lon0) * i / (nx > 1 ? nx - 1 : 1); }
  double Lat(int j) const { return lat0 + (lat1 - lat0) * j / (ny > 1 ? ny - 1 : 1); }
  double Height(int k) const { return top * k / (nz > 1 ? nz - 1 : 1); }
  float Temp(int f, int i, int j, int k) const {
    const double ridge = std::exp(-std::pow((Lon(i) - 7.0 - 0.5 * f) / 2.0, 2.0));
    return static_cast<float>(288.15 - 0.0065 * Height(k) - 0.6 * (Lat(j) - lat0) + 4.0 * ridge);
  }
  float U(int f, int, int j, int k) const {
    return static_cast<float>(8.0 + 0.002 * Height(k) +
                              3.0 * std::sin(2 * kPi * (f / 12.0 + (Lat(j) - lat0) / 7.0)));
  }
  float V(int f, int i, int, int k) const {
    return static_cast<float>(2.0 * std::cos(2 * kPi * (f / 24.0 + (Lon(i) - lon0) / 10.0)) +
                              0.0002 * Height(k));
  }
  float W(int f, int i, int, int k) const {
    return static_cast<float>(0.3 * std::exp(-std::pow((Lon(i) - 7.0 - 0.5 * f) / 2.0, 2.0)) *
                              std::sin(kPi * Height(k) / top));
  }
};

int WriteGrid(MEDataSet& ds, const Options& o) {
  Field g;
  g.nx = o.size;
  g.ny = o.size;
  g.nz = o.size / 4 < 2 ? 2 : o.size / 4;
  MEScheme* s = ds.CreateGrid("atmosphere", "atmos", g.nx, g.ny, g.nz, "Meteorology", "medata_sample",
                              "Sample ridge model");
  if (!s) return Fail(ds, "creating the grid");
  s->SetCoordSystem(2);
  s->SetCoordUnits("meters");
  if (s->ConfigureLocations(0) < 0) return Fail(*s, "locations");
  if (s->DefineScalar("temp", "Air temperature", "K", "dry-bulb temperature", 1) < 0 ||
      s->DefineScalar("u", "Eastward wind", "m/s", nullptr, 1) < 0 ||
      s->DefineScalar("v", "Northward wind", "m/s", nullptr, 1) < 0 ||
      s->DefineScalar("w", "Upward wind", "m/s", nullptr, 1) < 0 ||
      s->DefineVector("wind", "Wind", "u", "v", "w") < 0)
    return Fail(*s, "definitions");
  s->SetTimeBase("seconds", 2026, 1, 1, 0, 0, 0.0, 0, 0);
  s->Describe("Hourly 3-D wind and temperature over a drifting warm ridge", 0);
  if (s->EndDefine() < 0) return Fail(*s, "ending definitions");
  const std::size_t n = static_cast<std::size_t>(g.nx) * g.ny * g.nz;
  std::vector<float> x(n), y(n), z(n), t(n), u(n), v(n), w(n);
  auto at = [&](int i, int j, int k) { return (static_cast<std::size_t>(k) * g.ny + j) * g.nx + i; };
  for (int k = 0; k < g.nz; ++k)
    for (int j = 0; j < g.ny; ++j)
      for (int i = 0; i < g.nx; ++i) {
        x[at(i, j, k)] = static_cast<float>(g.Lon(i));
        y[at(i, j, k)] = static_cast<float>(g.Lat(j));
        z[at(i, j, k)] = static_cast<float>(g.Height(k));
      }
  if (s->SetXYZLocations(0, -9, 0, -9, 0, -9, x.data(), y.data(), z.data()) < 0) return Fail(*s, "locations");
  for (int f = 0; f < o.frames; ++f) {
    if (s->StartFrameWrite(-1) < 0) return Fail(*s, "starting a frame");
    for (int k = 0; k < g.nz; ++k)
      for (int j = 0; j < g.ny; ++j)
        for (int i = 0; i < g.nx; ++i) {
          t[at(i, j, k)] = g.Temp(f, i, j, k);
          u[at(i, j, k)] = g.U(f, i, j, k);
          v[at(i, j, k)] = g.V(f, i, j, k);
          w[at(i, j, k)] = g.W(f, i, j, k);
        }
    if (s->WriteScalarArray("temp", 0, -9, 0, -9, 0, -9, t.data()) < 0 ||
        s->WriteScalarArray("u", 0, -9, 0, -9, 0, -9, u.data()) < 0 ||
        s->WriteScalarArray("v", 0, -9, 0, -9, 0, -9, v.data()) < 0 ||
        s->WriteScalarArray("w", 0, -9, 0, -9, 0, -9, w.data()) < 0 || s->ReSetTimeStamp(f, 3600.0 * f) < 0 ||
        s->EndCurrentFrame() < 0)
      return Fail(*s, "writing a frame");
  }
  s->EndModelling();
  return 0;
}

int WriteStations(MEDataSet& ds, const Options& o) {
  struct Station {
    const char* name;
    float lon, lat, height;
  };
  static const Station stations[] = {
      {"Alpen Nord", 11.0f, 47.4f, 1800.0f}, {"Donau Ufer", 12.1f, 48.9f, 330.0f},
      {"Rhein Tal", 7.6f, 47.6f, 260.0f},    {"Schwarzwald", 8.1f, 48.0f, 1490.0f},
      {"Main Ebene", 8.7f, 50.1f, 110.0f},   {"Harz Gipfel", 10.6f, 51.8f, 1140.0f}};
  const int count = static_cast<int>(sizeof stations / sizeof stations[0]);
  constexpr int kNameLength = 32;
  auto* s = static_cast<MEDiscrete*>(ds.CreateDiscrete("stations", "stations", count, "Observations",
                                                       "medata_sample", "Sample station network"));
  if (!s) return Fail(ds, "creating the stations");
  s->SetCoordSystem(2);
  s->SetCoordUnits("meters");
  if (s->ConfigureLocations(0) < 0) return Fail(*s, "station locations");
  const int nameVar = s->DefineVariable("StationName", "Station name", NC_CHAR, kNameLength, 0, 1);
  if (nameVar < 0 || s->DefineScalar("temp", "Air temperature at 2 m", "K", nullptr, 1) < 0 ||
      s->DefineScalar("speed", "Wind speed at 10 m", "m/s", nullptr, 1) < 0)
    return Fail(*s, "station definitions");
  s->SetTimeBase("seconds", 2026, 1, 1, 0, 0, 0.0, 0, 0);
  if (s->EndDefine() < 0) return Fail(*s, "ending station definitions");
  std::vector<float> x, y, z;
  std::vector<char> names(static_cast<std::size_t>(count) * kNameLength, '\0');
  for (int i = 0; i < count; ++i) {
    x.push_back(stations[i].lon);
    y.push_back(stations[i].lat);
    z.push_back(stations[i].height);
    std::strncpy(&names[static_cast<std::size_t>(i) * kNameLength], stations[i].name, kNameLength - 1);
  }
  if (s->SetXYZLocations(0, -9, 0, 0, 0, 0, x.data(), y.data(), z.data()) < 0 ||
      s->WriteVarArray(nameVar, 0, count - 1, 0, kNameLength - 1, 0, 0, 0, 0, names.data()) < 0)
    return Fail(*s, "station names");
  std::vector<float> t(static_cast<std::size_t>(count)), sp(static_cast<std::size_t>(count));
  for (int f = 0; f < o.frames; ++f) {
    for (int i = 0; i < count; ++i) {
      t[static_cast<std::size_t>(i)] = static_cast<float>(283.0 - 0.0065 * stations[i].height +
                                                          3.0 * std::sin(2 * kPi * (f - 6) / 24.0) + 0.1 * i);
      sp[static_cast<std::size_t>(i)] = static_cast<float>(3.0 + 2.0 * std::fabs(std::sin(0.4 * (f + i))));
    }
    if (s->StartFrameWrite(-1) < 0 || s->WriteScalarArray("temp", 0, -9, 0, 0, 0, 0, t.data()) < 0 ||
        s->WriteScalarArray("speed", 0, -9, 0, 0, 0, 0, sp.data()) < 0 ||
        s->ReSetTimeStamp(f, 3600.0 * f) < 0 || s->EndCurrentFrame() < 0)
      return Fail(*s, "writing a station frame");
  }
  s->EndModelling();
  return 0;
}

int WritePlume(MEDataSet& ds, const Options& o) {
  constexpr int kParticles = 40;
  const float stackLon = 8.4f, stackLat = 49.0f, stackTop = 150.0f;
  auto* s = static_cast<MEParticle*>(
      ds.CreateParticle("plume", "plume", kParticles, "Dispersion", "medata_sample", "Sample plume model"));
  if (!s) return Fail(ds, "creating the plume");
  s->SetCoordSystem(2);
  s->SetCoordUnits("meters");
  if (s->ConfigureLocations(1) < 0 || s->ConfigureParticles(kParticles, 1) < 0)
    return Fail(*s, "plume setup");
  int16_t source = -1;
  if (s->DefineSource("stack", "Power plant stack", "150 m stack", 0, stackLon, stackLat, stackTop,
                      "stack top", &source) < 0 ||
      s->DefineScalar("age", "Particle age", "s", nullptr, 1) < 0)
    return Fail(*s, "plume definitions");
  s->SetTimeBase("seconds", 2026, 1, 1, 0, 0, 0.0, 0, 0);
  if (s->EndDefine() < 0) return Fail(*s, "ending plume definitions");
  std::vector<float> x(kParticles), y(kParticles), z(kParticles), age(kParticles);
  std::vector<int16_t> sources(kParticles, source);
  std::vector<int32_t> ids(kParticles);
  for (int f = 0; f < o.frames; ++f) {
    for (int p = 0; p < kParticles; ++p) {
      // Particle p leaves the stack at p * 6 minutes; released ones drift with the wind.
      const double released = 360.0 * p;
      const double a = std::max(0.0, 3600.0 * f - released);
      ids[static_cast<std::size_t>(p)] = 1000 + p;
      age[static_cast<std::size_t>(p)] = static_cast<float>(a);
      x[static_cast<std::size_t>(p)] = static_cast<float>(stackLon + a * 9.0 / 75000.0);
      y[static_cast<std::size_t>(p)] = static_cast<float>(stackLat + a * 1.5 / 111000.0 * std::sin(0.3 * p));
      z[static_cast<std::size_t>(p)] = static_cast<float>(stackTop + 0.02 * a * (1 + (p % 3)));
    }
    if (s->StartFrameWrite(-1) < 0 ||
        s->SetXYZLocations(0, -9, 0, 0, 0, 0, x.data(), y.data(), z.data()) < 0 ||
        s->WriteParticle(0, kParticles - 1, nullptr, sources.data(), ids.data()) < 0 ||
        s->WriteScalarArray("age", 0, -9, 0, 0, 0, 0, age.data()) < 0 ||
        s->ReSetTimeStamp(f, 3600.0 * f) < 0 || s->EndCurrentFrame() < 0)
      return Fail(*s, "writing a plume frame");
  }
  s->EndModelling();
  return 0;
}

int Write(const std::string& name, const Options& o) {
  MEDataSet ds(name.c_str(), "now", "ME Sample Model Group", 1);
  if (ds.Is_Valid() < 0) return Fail(ds, "creating the data set");
  if (WriteGrid(ds, o) || WriteStations(ds, o) || WritePlume(ds, o)) return 1;
  std::printf("wrote %s\n", METoSystemPath(ds.GetFullPath()).c_str());
  return 0;
}

const char* ClassWord(uint32_t flags) {
  if (flags & MEClassVector) return "vector";
  if (flags & MEClassScalar) return "scalar";
  if (flags & MEClassMaskCondition) return "mask condition";
  if (flags & MEClassMaskVar) return "mask";
  if (flags & MEClassSource) return "source";
  if (flags & MEClassSourceLoc) return "source location";
  if (flags & MEClassId) return "ids";
  if (flags & MEClassSubstance) return "substance";
  if (flags & MEClassGlobal) return "global";
  if (flags & MEClassClock) return "clock";
  if (flags & MEClassPointAtt) return "point attribute";
  if (flags & MEClassGeneric) return "generic";
  return "other";
}

int Summary(const std::string& given) {
  std::string name = given;
  if (name.size() < 6 || name.compare(name.size() - 6, 6, ".DeDOR") != 0) name += ".DeDOR";
  MEDataSet ds(name.c_str(), 2);
  if (ds.Is_Valid() < 0) return Fail(ds, "opening the data set");
  std::printf("data set %s\n", ds.GetName().c_str());
  std::printf("  created %s by %s\n", ds.GetCreationDate().c_str(), ds.GetOrganization().c_str());
  std::printf("  %d schemes\n", ds.GetNumSchemes());
  for (int n = 0; n < ds.GetNumSchemes(); ++n) {
    MEScheme* s = ds.OpenScheme(n, -1);
    if (!s) return Fail(ds, "opening a scheme");
    int nx = 1, ny = 1, nz = 1;
    s->GetNumPoints(0, &nx, &ny, &nz);
    std::printf("scheme %d: %s (%s), %d x %d x %d points, %d frames\n", n, s->GetName(), s->GetType(), nx, ny,
                nz, s->NumFrames());
    for (int v = 0; v < s->GetNumVariables(); ++v) {
      std::string varName, units;
      uint32_t flags = 0;
      s->VarInq(v, &varName, nullptr, nullptr, nullptr, nullptr, nullptr, &flags);
      std::printf("  variable %-16s %-15s", varName.c_str(), ClassWord(flags));
      if (!(flags & MEClassVector) && s->GetUnits(varName.c_str(), units) > 0 && units != "NULL")
        std::printf(" [%s]", units.c_str());
      float hi = 0, lo = 0;
      if ((flags & (MEClassScalar | MEClassVector)) && s->GetGlobalMaxMin(varName.c_str(), &hi, &lo) > 0)
        std::printf(" min %.6g max %.6g", static_cast<double>(lo), static_cast<double>(hi));
      std::printf("\n");
      s->KillErr();
    }
    std::string unit;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, zh = 0, zm = 0;
    double sec = 0;
    if (s->GetTimeBase(&unit, &y, &mo, &d, &h, &mi, &sec, &zh, &zm) > 0)
      std::printf("  times in %s since %04d-%02d-%02d %02d:%02d:%02.0f\n", unit.c_str(), y, mo, d, h, mi,
                  sec);
    std::printf("  frame times:");
    for (int f = 0; f < s->NumFrames(); ++f) std::printf(" %g", s->GetTime(f));
    std::printf("\n");
    if (std::string(s->GetType()) == "Discrete" && s->ReadFrame(0) >= 0) {
      auto* d2 = static_cast<MEDiscrete*>(s);
      std::vector<char> names(static_cast<std::size_t>(nx) * 33, '\0');
      if (d2->GetVar("StationName", 0, nx - 1, 0, -1, names.data()) > 0) {
        std::printf("  stations:");
        for (int i = 0; i < nx; ++i) std::printf(" \"%.32s\"", &names[static_cast<std::size_t>(i) * 32]);
        std::printf("\n");
      }
    }
    s->KillErr();
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: medata_sample write NAME [--size N] [--frames F]\n"
                       "       medata_sample summary NAME\n");
  return 2;
}

} // namespace

// Message output of the class library: this program has no message window,
// so both go to standard error.
void msgprintf(int, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void puprintf(int, int, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

const char* AppProgramName() { return "medata_sample"; }
const twMsgRow* AppCatalogue() { return vuvuDODCatalogue; }

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string name = argv[2];
  Options o;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (option == "--size" && value >= 2)
      o.size = value;
    else if (option == "--frames" && value >= 1)
      o.frames = value;
    else
      return Usage();
  }
  if (command == "write") return Write(name, o);
  if (command == "summary") return Summary(name);
  return Usage();
}

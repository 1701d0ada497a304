// medata_sample: a small model program of the project's own. It writes a
// DeDOR data set through the model data library's writer (a gridded 3-D wind
// and temperature field over hourly frames, stations with names, and a plume
// of particles from a stack), and prints what the library's reading side
// finds in a data set. `--help` tells how NAME becomes the files.
#include <netcdf.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/mefilename.h"
#include "medata/mefs.h"
#include "medata/megrid.h"
#include "medata/meparticle.h"
#include "medata/mescheme.h"
#include "twClib/msgcatalogue.h"
#include "twClib/twerror.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kDefaultSize = 24;
constexpr int kDefaultFrames = 12;
// The first frame: 2026-01-01 00:00:00 UTC. Frame times are written in
// seconds since 1970 (the data library's default time base), which is how
// the viewer reads and shows them.
constexpr double kStartTime = 1767225600.0;
const char* const kExtension = ".DeDOR";

const char* const kUsage = "usage: medata_sample write NAME [--size N] [--frames F] [--pace]\n"
                           "       medata_sample summary NAME\n"
                           "       medata_sample --help\n";
// printf format; the defaults follow.
const char* const kHelp = "\n"
                          "write: runs a small model that writes a DeDOR data set through the model data\n"
                          "library: a gridded wind and temperature field (scheme \"atmosphere\"), six named\n"
                          "stations (\"stations\") and a particle plume (\"plume\"), over hourly frames.\n"
                          "summary: prints what the library reads back from a data set.\n"
                          "\n"
                          "NAME is the data set's path without \".DeDOR\" (a NAME ending in \".DeDOR\" is\n"
                          "taken as that file): DIR/RUN becomes the data-set file DIR/RUN.DeDOR and,\n"
                          "beside it in DIR, the files of its schemes, named after the data set so that\n"
                          "several data sets can share one folder: RUN_atmos.1.*, RUN_stations.2.* and\n"
                          "RUN_plume.3.* (data files numbered from 1, and one .MaxMin file each).\n"
                          "In RUN (not in DIR) a blank or other control character becomes \"_\" and a\n"
                          "byte beyond ASCII \"-\", as the data library names files; the program names\n"
                          "the data-set file it wrote. Writing a NAME again replaces that data set.\n"
                          "\n"
                          "  --size N    grid of N x N x max(2, N/4) points (default %d; at least 2)\n"
                          "  --frames F  number of hourly frames (default %d; at least 1)\n"
                          "  --pace      before each frame, wait for a line on standard input; after\n"
                          "              it, print \"frame K\" (K from 0) on standard output. The end of\n"
                          "              standard input ends the run with the frames written so far.\n";

struct Options {
  int size = kDefaultSize;
  int frames = kDefaultFrames;
  bool pace = false;
};

// A failure of the library: what was done, on which file, and the library's
// own entry.
template <typename T> int Fail(const T& holder, const std::string& what) {
  std::string text;
  int netcdf = 0;
  if (holder.Is_Err()) holder.GetErr(text, nullptr, nullptr, &netcdf);
  if (text.empty()) text = "the library gave no reason";
  // netCDF's word on the failing call, when the entry carries one.
  if (netcdf > 0 && netcdf < MENetCDFTextCount) text += std::string(" (") + MENetCDFText[netcdf] + ")";
  std::fprintf(stderr, "medata_sample: %s: %s\n", what.c_str(), text.c_str());
  return 1;
}

// Ends frame f of a scheme. A frame whose records went in but whose ranges
// did not (the library then counts it as ended) is folded into its ranges
// once more, as a model program may; when that fails too the run ends with a
// word that says so, and the frame's data stays in the data set.
int EndFrame(MEScheme& s, int f, const std::string& what) {
  const std::string frame = "frame " + std::to_string(f) + " of " + what;
  if (s.EndCurrentFrame() >= 0) return 0;
  if (s.GetCurrentWriteFrame() >= 0 || s.GetLastFrameWritten() != f) return Fail(s, "writing " + frame);
  if (s.DoMaxMins(f, f) >= 0) return 0;
  return Fail(s, "folding " + frame + " into its maxima and minima (its data is kept)");
}

// The same, where a scheme was to be made ready.
template <typename T> MEScheme* Refuse(const T& holder, const std::string& what) {
  Fail(holder, what);
  return nullptr;
}

int FailWith(const std::string& what, const std::string& reason) {
  std::fprintf(stderr, "medata_sample: %s: %s\n", what.c_str(), reason.c_str());
  return 1;
}

// Why the system would refuse to read (or create) the file, in its own
// words; empty when it would not.
std::string SystemRefusal(const std::string& path, bool create) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (std::filesystem::is_directory(status)) return std::make_error_code(std::errc::is_a_directory).message();
  const bool exists = std::filesystem::exists(status);
  if (!create && !exists) {
    if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    return error.message();
  }
  // The same opening the library makes, without changing an existing file;
  // a file made only to ask is removed again.
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), !create ? "rb" : exists ? "r+b" : "wb");
  if (!file) return std::strerror(errno ? errno : EIO);
  std::fclose(file);
  if (create && !exists) std::remove(path.c_str());
  return "";
}

std::string DataSetFile(const std::string& name) {
  const std::size_t n = std::strlen(kExtension);
  if (name.size() > n && name.compare(name.size() - n, n, kExtension) == 0) return name;
  return name + kExtension;
}

// The data-set file as the library names it: the name made usable as a
// file's (a blank becomes "_", a byte beyond ASCII "-"), the folder as given.
std::string LibraryFile(const std::string& file) {
  std::string formed;
  if (FormatDeDORFileName(formed, MEDefaultFileNameFormat & 1, METoInternalPath(file).c_str(), 1005) < 0)
    return file;
  return METoSystemPath(formed);
}

// The base of the scheme files: the data set's own name and the scheme's.
std::string SchemeBase(const std::string& dataSetFile, const char* scheme) {
  std::string stem = std::filesystem::path(dataSetFile).filename().string();
  stem.resize(stem.size() - std::strlen(kExtension));
  return stem + "_" + scheme;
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

// One scheme of the model: its definitions, then one frame at a time.
class SchemeWriter {
public:
  virtual ~SchemeWriter() = default;
  // The scheme, defined and ready for frames; null after a message.
  virtual MEScheme* Define(MEDataSet& ds, const std::string& dataSetFile) = 0;
  virtual int Frame(int f) = 0;
  MEScheme* scheme = nullptr;
  std::string what; // "scheme NAME of FILE", for messages
};

class GridWriter : public SchemeWriter {
public:
  explicit GridWriter(int size) {
    g_.nx = size;
    g_.ny = size;
    g_.nz = size / 4 < 2 ? 2 : size / 4;
  }
  MEScheme* Define(MEDataSet& ds, const std::string& file) override {
    what = "scheme atmosphere of " + file;
    MEScheme* s = ds.CreateGrid("atmosphere", SchemeBase(file, "atmos").c_str(), g_.nx, g_.ny, g_.nz,
                                "Meteorology", "medata_sample", "Sample ridge model");
    if (!s) return Refuse(ds, "creating " + what);
    scheme = s;
    s->SetCoordSystem(2);
    s->SetCoordUnits("meters");
    if (s->ConfigureLocations(0) < 0) return Refuse(*s, "locations of " + what);
    if (s->DefineScalar("temp", "Air temperature", "K", "dry-bulb temperature", 1) < 0 ||
        s->DefineScalar("u", "Eastward wind", "m/s", nullptr, 1) < 0 ||
        s->DefineScalar("v", "Northward wind", "m/s", nullptr, 1) < 0 ||
        s->DefineScalar("w", "Upward wind", "m/s", nullptr, 1) < 0 ||
        s->DefineVector("wind", "Wind", "u", "v", "w") < 0)
      return Refuse(*s, "definitions of " + what);
    s->SetTimeBase("seconds", 1970, 1, 1, 0, 0, 0.0, 0, 0);
    s->Describe("Hourly 3-D wind and temperature over a drifting warm ridge", 0);
    if (s->EndDefine() < 0) return Refuse(*s, "ending the definitions of " + what);
    const std::size_t n = static_cast<std::size_t>(g_.nx) * g_.ny * g_.nz;
    std::vector<float> x(n), y(n), z(n);
    for (int k = 0; k < g_.nz; ++k)
      for (int j = 0; j < g_.ny; ++j)
        for (int i = 0; i < g_.nx; ++i) {
          x[At(i, j, k)] = static_cast<float>(g_.Lon(i));
          y[At(i, j, k)] = static_cast<float>(g_.Lat(j));
          z[At(i, j, k)] = static_cast<float>(g_.Height(k));
        }
    if (s->SetXYZLocations(0, -9, 0, -9, 0, -9, x.data(), y.data(), z.data()) < 0)
      return Refuse(*s, "locations of " + what);
    return s;
  }
  int Frame(int f) override {
    const std::size_t n = static_cast<std::size_t>(g_.nx) * g_.ny * g_.nz;
    std::vector<float> t(n), u(n), v(n), w(n);
    for (int k = 0; k < g_.nz; ++k)
      for (int j = 0; j < g_.ny; ++j)
        for (int i = 0; i < g_.nx; ++i) {
          t[At(i, j, k)] = g_.Temp(f, i, j, k);
          u[At(i, j, k)] = g_.U(f, i, j, k);
          v[At(i, j, k)] = g_.V(f, i, j, k);
          w[At(i, j, k)] = g_.W(f, i, j, k);
        }
    MEScheme* s = scheme;
    if (s->StartFrameWrite(-1) < 0 || s->WriteScalarArray("temp", 0, -9, 0, -9, 0, -9, t.data()) < 0 ||
        s->WriteScalarArray("u", 0, -9, 0, -9, 0, -9, u.data()) < 0 ||
        s->WriteScalarArray("v", 0, -9, 0, -9, 0, -9, v.data()) < 0 ||
        s->WriteScalarArray("w", 0, -9, 0, -9, 0, -9, w.data()) < 0 ||
        s->ReSetTimeStamp(f, kStartTime + 3600.0 * f) < 0)
      return Fail(*s, "writing frame " + std::to_string(f) + " of " + what);
    return EndFrame(*s, f, what);
  }

private:
  std::size_t At(int i, int j, int k) const { return (static_cast<std::size_t>(k) * g_.ny + j) * g_.nx + i; }
  Field g_;
};

class StationWriter : public SchemeWriter {
public:
  MEScheme* Define(MEDataSet& ds, const std::string& file) override {
    what = "scheme stations of " + file;
    auto* s = static_cast<MEDiscrete*>(ds.CreateDiscrete("stations", SchemeBase(file, "stations").c_str(),
                                                         kCount, "Observations", "medata_sample",
                                                         "Sample station network"));
    if (!s) return Refuse(ds, "creating " + what);
    scheme = s;
    s->SetCoordSystem(2);
    s->SetCoordUnits("meters");
    if (s->ConfigureLocations(0) < 0) return Refuse(*s, "locations of " + what);
    const int nameVar = s->DefineVariable("StationName", "Station name", NC_CHAR, kNameLength, 0, 1);
    if (nameVar < 0 || s->DefineScalar("temp", "Air temperature at 2 m", "K", nullptr, 1) < 0 ||
        s->DefineScalar("speed", "Wind speed at 10 m", "m/s", nullptr, 1) < 0)
      return Refuse(*s, "definitions of " + what);
    s->SetTimeBase("seconds", 1970, 1, 1, 0, 0, 0.0, 0, 0);
    if (s->EndDefine() < 0) return Refuse(*s, "ending the definitions of " + what);
    std::vector<float> x, y, z;
    std::vector<char> names(static_cast<std::size_t>(kCount) * kNameLength, '\0');
    for (int i = 0; i < kCount; ++i) {
      x.push_back(kStations[i].lon);
      y.push_back(kStations[i].lat);
      z.push_back(kStations[i].height);
      std::strncpy(&names[static_cast<std::size_t>(i) * kNameLength], kStations[i].name, kNameLength - 1);
    }
    if (s->SetXYZLocations(0, -9, 0, 0, 0, 0, x.data(), y.data(), z.data()) < 0 ||
        s->WriteVarArray(nameVar, 0, kCount - 1, 0, kNameLength - 1, 0, 0, 0, 0, names.data()) < 0)
      return Refuse(*s, "station names of " + what);
    return s;
  }
  int Frame(int f) override {
    std::vector<float> t(kCount), sp(kCount);
    for (int i = 0; i < kCount; ++i) {
      t[static_cast<std::size_t>(i)] = static_cast<float>(283.0 - 0.0065 * kStations[i].height +
                                                          3.0 * std::sin(2 * kPi * (f - 6) / 24.0) + 0.1 * i);
      sp[static_cast<std::size_t>(i)] = static_cast<float>(3.0 + 2.0 * std::fabs(std::sin(0.4 * (f + i))));
    }
    MEScheme* s = scheme;
    if (s->StartFrameWrite(-1) < 0 || s->WriteScalarArray("temp", 0, -9, 0, 0, 0, 0, t.data()) < 0 ||
        s->WriteScalarArray("speed", 0, -9, 0, 0, 0, 0, sp.data()) < 0 ||
        s->ReSetTimeStamp(f, kStartTime + 3600.0 * f) < 0)
      return Fail(*s, "writing frame " + std::to_string(f) + " of " + what);
    return EndFrame(*s, f, what);
  }

private:
  struct Station {
    const char* name;
    float lon, lat, height;
  };
  static constexpr Station kStations[] = {
      {"Alpen Nord", 11.0f, 47.4f, 1800.0f}, {"Donau Ufer", 12.1f, 48.9f, 330.0f},
      {"Rhein Tal", 7.6f, 47.6f, 260.0f},    {"Schwarzwald", 8.1f, 48.0f, 1490.0f},
      {"Main Ebene", 8.7f, 50.1f, 110.0f},   {"Harz Gipfel", 10.6f, 51.8f, 1140.0f}};
  static constexpr int kCount = static_cast<int>(sizeof kStations / sizeof kStations[0]);
  static constexpr int kNameLength = 32;
};

class PlumeWriter : public SchemeWriter {
public:
  MEScheme* Define(MEDataSet& ds, const std::string& file) override {
    what = "scheme plume of " + file;
    auto* s =
        static_cast<MEParticle*>(ds.CreateParticle("plume", SchemeBase(file, "plume").c_str(), kParticles,
                                                   "Dispersion", "medata_sample", "Sample plume model"));
    if (!s) return Refuse(ds, "creating " + what);
    scheme = s;
    particles_ = s;
    s->SetCoordSystem(2);
    s->SetCoordUnits("meters");
    if (s->ConfigureLocations(1) < 0 || s->ConfigureParticles(kParticles, 1) < 0)
      return Refuse(*s, "setting up " + what);
    if (s->DefineSource("stack", "Power plant stack", "150 m stack", 0, kStackLon, kStackLat, kStackTop,
                        "stack top", &source_) < 0 ||
        s->DefineScalar("age", "Particle age", "s", nullptr, 1) < 0)
      return Refuse(*s, "definitions of " + what);
    s->SetTimeBase("seconds", 1970, 1, 1, 0, 0, 0.0, 0, 0);
    if (s->EndDefine() < 0) return Refuse(*s, "ending the definitions of " + what);
    return s;
  }
  int Frame(int f) override {
    std::vector<float> x(kParticles), y(kParticles), z(kParticles), age(kParticles);
    std::vector<int16_t> sources(kParticles, source_);
    std::vector<int32_t> ids(kParticles);
    for (int p = 0; p < kParticles; ++p) {
      // Particle p leaves the stack at p * 6 minutes; released ones drift with the wind.
      const double released = 360.0 * p;
      const double a = std::max(0.0, 3600.0 * f - released);
      const std::size_t q = static_cast<std::size_t>(p);
      ids[q] = 1000 + p;
      age[q] = static_cast<float>(a);
      x[q] = static_cast<float>(kStackLon + a * 9.0 / 75000.0);
      y[q] = static_cast<float>(kStackLat + a * 1.5 / 111000.0 * std::sin(0.3 * p));
      z[q] = static_cast<float>(kStackTop + 0.02 * a * (1 + (p % 3)));
    }
    MEParticle* s = particles_;
    if (s->StartFrameWrite(-1) < 0 ||
        s->SetXYZLocations(0, -9, 0, 0, 0, 0, x.data(), y.data(), z.data()) < 0 ||
        s->WriteParticle(0, kParticles - 1, nullptr, sources.data(), ids.data()) < 0 ||
        s->WriteScalarArray("age", 0, -9, 0, 0, 0, 0, age.data()) < 0 ||
        s->ReSetTimeStamp(f, kStartTime + 3600.0 * f) < 0)
      return Fail(*s, "writing frame " + std::to_string(f) + " of " + what);
    return EndFrame(*s, f, what);
  }

private:
  static constexpr int kParticles = 40;
  static constexpr float kStackLon = 8.4f, kStackLat = 49.0f, kStackTop = 150.0f;
  MEParticle* particles_ = nullptr;
  int16_t source_ = -1;
};

// Waits for the next line of standard input; false at its end.
bool NextPace() {
  std::string line;
  return static_cast<bool>(std::getline(std::cin, line));
}

int Write(const std::string& name, const Options& o) {
  // Every file is named as the library names it, in messages too.
  const std::string file = LibraryFile(DataSetFile(name));
  const std::string refusal = SystemRefusal(file, true);
  if (!refusal.empty()) return FailWith("creating the data set " + file, refusal);
  // The scheme files go beside it.
  const std::string first =
      (std::filesystem::path(file).parent_path() / SchemeBase(file, "atmos")).string() + ".1.1";
  const std::string schemeRefusal = SystemRefusal(first, true);
  if (!schemeRefusal.empty()) return FailWith("creating the scheme file " + first, schemeRefusal);
  MEDataSet ds(file.c_str(), "now", "ME Sample Model Group", 1);
  if (ds.Is_Valid() < 0) return Fail(ds, "creating the data set " + file);
  // The model's schemes advance together, one frame of each per step, as a
  // running model writes them.
  GridWriter grid(o.size);
  StationWriter stations;
  PlumeWriter plume;
  SchemeWriter* const schemes[] = {&grid, &stations, &plume};
  // Readers see the model running from here on, frames or not.
  for (SchemeWriter* w : schemes) {
    if (!w->Define(ds, file)) return 1;
    if (w->scheme->BeginModelling() < 0) return Fail(*w->scheme, "starting the run of " + w->what);
  }
  int written = 0;
  for (int f = 0; f < o.frames; ++f) {
    if (o.pace && !NextPace()) break;
    for (SchemeWriter* w : schemes)
      if (w->Frame(f)) return 1;
    written = f + 1;
    if (o.pace) {
      std::printf("frame %d\n", f);
      std::fflush(stdout);
    }
  }
  for (SchemeWriter* w : schemes)
    if (w->scheme->EndModelling() < 0) return Fail(*w->scheme, "ending the run of " + w->what);
  if (written < o.frames)
    std::fprintf(stderr, "medata_sample: standard input ended after %d of %d frames\n", written, o.frames);
  std::printf("wrote %s\n", file.c_str());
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
  // NAME as given to write: the file has the name the library gave it.
  std::string name = DataSetFile(given);
  std::error_code error;
  if (!std::filesystem::exists(name, error) && std::filesystem::exists(LibraryFile(name), error))
    name = LibraryFile(name);
  const std::string refusal = SystemRefusal(name, false);
  if (!refusal.empty()) return FailWith("opening the data set " + name, refusal);
  MEDataSet ds(name.c_str(), 2);
  if (ds.Is_Valid() < 0) {
    // A file the system reads but the library refuses: netCDF tells why.
    int id = -1;
    const int status = nc_open(name.c_str(), NC_NOWRITE, &id);
    if (status != NC_NOERR) return FailWith("opening the data set " + name, nc_strerror(status));
    nc_close(id);
    return Fail(ds, "opening the data set " + name);
  }
  std::printf("data set %s\n", ds.GetName().c_str());
  std::printf("  created %s by %s\n", ds.GetCreationDate().c_str(), ds.GetOrganization().c_str());
  std::printf("  %d schemes\n", ds.GetNumSchemes());
  for (int n = 0; n < ds.GetNumSchemes(); ++n) {
    MEScheme* s = ds.OpenScheme(n, -1);
    if (!s) return Fail(ds, "opening scheme " + std::to_string(n) + " of " + name);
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
    for (int f = 0; f < s->NumFrames(); ++f) std::printf(" %.0f", s->GetTime(f));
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

int Usage(const std::string& why) {
  std::fprintf(stderr, "medata_sample: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// A whole number of at least `least`; false for anything else.
bool ParseCount(const char* text, int least, int& value) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (errno || *end || parsed < least || parsed > 1000000) return false;
  value = static_cast<int>(parsed);
  return true;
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

int Main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    std::printf(kHelp, kDefaultSize, kDefaultFrames);
    return 0;
  }
  if (argc < 3) return Usage(argc < 2 ? "no command given" : "no NAME given");
  const std::string command = argv[1];
  const std::string name = argv[2];
  if (command != "write" && command != "summary") return Usage("unknown command " + command);
  if (std::filesystem::path(DataSetFile(name)).filename() == kExtension)
    return Usage("NAME \"" + name + "\" names no data set");
  Options o;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (command == "write" && option == "--pace") {
      o.pace = true;
    } else if (command == "write" && (option == "--size" || option == "--frames")) {
      const bool size = option == "--size";
      if (!ParseCount(value, size ? 2 : 1, size ? o.size : o.frames))
        return Usage(option + " needs a whole number of at least " + (size ? "2" : "1") + ", not \"" +
                     (value ? value : "") + "\"");
      ++i;
    } else {
      return Usage("unknown option " + option + " for " + command);
    }
  }
  return command == "write" ? Write(name, o) : Summary(name);
}

int main(int argc, char** argv) {
  // The program's own buffers grow with --size; when memory runs short the
  // run ends with a word, not an abort. The data library reports its own
  // refusals, and the data set is closed on the way out.
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {}
  std::fputs("medata_sample: out of memory\n", stderr);
  return 1;
}

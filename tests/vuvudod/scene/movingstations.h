// A station network whose stations come, go and move from frame to frame,
// written through the model data library's writer as a model program would:
// one discrete scheme "stations" whose locations vary in time (a count of
// its own per frame), hourly frames, the scalar "temp" per frame and, when
// asked for, the scalar "elev" and the stations' names ("TowerName", 8
// characters) once: without a time dimension they hold the first frame's
// stations, and the library then only lets the count grow.
#pragma once

#include "medata/medataset.h"
#include "medata/mediscrete.h"
#include "medata/mescheme.h"

#include <netcdf.h>

#include <string>
#include <vector>

namespace movingstations {

// 2026-01-01 00:00:00 UTC; frame f is f hours on.
constexpr double kStartTime = 1767225600.0;
inline double FrameTime(int frame) { return kStartTime + 3600.0 * frame; }

// Station i of frame f, in metres: a row per frame, each frame's row
// higher up and shifted, so that no frame's places are another's.
inline float StationX(int frame, int i) { return 8000.0f * static_cast<float>(i) + 3000.0f * frame; }
inline float StationY(int frame, int) { return 20000.0f * static_cast<float>(frame); }
inline float StationZ(int, int) { return 0.0f; }
inline float Temp(int frame, int i) { return 10.0f * static_cast<float>(frame) + static_cast<float>(i); }
inline float Elev(int i) { return 100.0f + static_cast<float>(i); }
inline std::string Name(int i) { return "tower " + std::to_string(i); }

// What is written once, besides the frames.
struct Once {
  bool elev = false;
  bool names = false;
};

// Writes the data set `name`.DeDOR with one frame per count; "" when done,
// else what failed with the library's own words.
inline std::string Write(const std::string& name, const std::vector<int>& counts, Once once = {}) {
  auto why = [](const char* what, const auto& errors) {
    std::string text;
    if (errors.Is_Err()) errors.GetErr(text, nullptr, nullptr, nullptr);
    return std::string(what) + ": " + text;
  };
  if (counts.empty()) return "no frames";
  const std::string file = name + ".DeDOR";
  const std::string base = name.substr(name.find_last_of('/') + 1) + "_stations";
  MEDataSet ds(file.c_str(), "now", "moving stations", 1);
  if (ds.Is_Valid() < 0) return why("data set", ds);
  auto* s = static_cast<MEDiscrete*>(
      ds.CreateDiscrete("stations", base.c_str(), counts[0], "Observations", "test", "Moving stations"));
  if (!s) return why("scheme", ds);
  s->SetCoordSystem(1);
  s->SetCoordUnits("meters");
  if (s->ConfigureLocations(1) < 0) return why("locations", *s);
  if (s->DefineScalar("temp", "Air temperature", "K", nullptr, 1) < 0 ||
      (once.elev && s->DefineScalar("elev", "Elevation", "m", nullptr, 0) < 0))
    return why("scalars", *s);
  const int names = once.names ? s->DefineVariable("TowerName", "Tower name", NC_CHAR, 8, 0, 1) : -1;
  if (once.names && names < 0) return why("names", *s);
  s->SetTimeBase("seconds", 1970, 1, 1, 0, 0, 0.0, 0, 0);
  if (s->EndDefine() < 0) return why("definitions", *s);
  if (once.names) {
    std::vector<char> text(static_cast<size_t>(counts[0]) * 8, '\0');
    for (int i = 0; i < counts[0]; ++i) Name(i).copy(&text[static_cast<size_t>(i) * 8], 7);
    if (s->WriteVarArray(names, 0, counts[0] - 1, 0, 7, 0, 0, 0, 0, text.data()) < 0) return why("names", *s);
  }
  if (s->BeginModelling() < 0) return why("run", *s);
  for (int f = 0; f < static_cast<int>(counts.size()); ++f) {
    const int n = counts[static_cast<size_t>(f)];
    std::vector<float> x, y, z, t, e;
    for (int i = 0; i < n; ++i) {
      x.push_back(StationX(f, i));
      y.push_back(StationY(f, i));
      z.push_back(StationZ(f, i));
      t.push_back(Temp(f, i));
      e.push_back(Elev(i));
    }
    if (s->StartFrameWrite(-1, n) < 0 ||
        s->SetXYZLocations(0, -9, 0, 0, 0, 0, x.data(), y.data(), z.data()) < 0 ||
        s->WriteScalarArray("temp", 0, -9, 0, 0, 0, 0, t.data()) < 0 ||
        (once.elev && f == 0 && s->WriteScalarArray("elev", 0, -9, 0, 0, 0, 0, e.data()) < 0) ||
        s->ReSetTimeStamp(f, FrameTime(f)) < 0 || s->EndCurrentFrame() < 0)
      return why(("frame " + std::to_string(f)).c_str(), *s);
  }
  if (s->EndModelling() < 0) return why("end of the run", *s);
  return "";
}

} // namespace movingstations

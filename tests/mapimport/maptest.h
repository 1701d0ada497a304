// Helpers of the map import's tests: fixture files in a private directory,
// outside tools run through a pipe, and whole maps read into plain vectors.
#ifndef TESTS_MAPIMPORT_MAPTEST_H
#define TESTS_MAPIMPORT_MAPTEST_H

#include <cstdint>
#include <string>
#include <vector>

#include "mapimport/dlgmap.h"

namespace maptest {

// A fresh path in this process's fixture directory (unique per call).
std::string TempPath(const std::string& stem);
// Writes bytes to a fresh fixture file and returns its path.
std::string WriteFixture(const std::string& stem, const std::string& bytes);
std::string ReadWhole(const std::string& path);
// Runs a shell command; stdout is returned, the exit status stored.
std::string Run(const std::string& command, int* status = nullptr);
// The directory of the test sources (the Python oracles live there).
std::string SourceDir();
bool HaveTool(const std::string& name);

struct Segment {
  std::vector<double> points; // x0 y0 x1 y1 ...
  std::vector<int32_t> attributes;
};

struct Map {
  int32_t kind = -99;
  int32_t lines = 0;
  int32_t cartesian = 0;
  map_range_t range{};
  std::vector<Segment> segments;
  std::vector<int32_t> codes; // result code of every read
};

// Opens path and reads it like a map layer: until the stream state turns
// non-zero, keeping every segment with points. single: float records.
// Returns the dlgmap_Alloc line when construction raised (0 otherwise);
// the error's code must be 0.
int ReadMap(const std::string& path, Map* out, bool single = false);

// Segments in the oracles' text form: "S n m", then n lines "x y", then m
// lines "major minor"; a first line "REFUSE ..." gives refused = true.
std::vector<Segment> ParseSegments(const std::string& text, bool* refused = nullptr);

} // namespace maptest

#endif

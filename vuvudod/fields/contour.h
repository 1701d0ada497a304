// Contour levels and contour tracing on the two-dimensional grid of a slice.
//
// ComputeContourLevels chooses {high, low, interval} from a data range;
// ContourLevelPlan turns any {high, low, interval} into the levels that are
// traced (a reversed range or a negative interval is taken as meant, a count
// that lands a hair below a whole number keeps its top level, and at most
// kMaxContourLevels levels are traced); DoContours traces every level by
// marching squares with line following and stores the lines, with a normal
// per point, in a ContourSet.
//
// The grid is NI x NJ points, i fastest: point (i, j) is element j x NI + i
// of the location (3 floats) and value arrays. Cell (i, j) has the corners
// P0 = (i, j), P1 = (i+1, j), P2 = (i+1, j+1), P3 = (i, j+1) and the sides
// 1 = P0-P1, 2 = P1-P2, 3 = P2-P3, 4 = P3-P0. A value that is NaN or
// infinite is missing: segments touching it are dropped.
//
// Saddles (cells with two opposite corners above the level) are decided by
// the curvature of the field around the cell, the same way at every level.
// Lines are searched on the border cells first, so most open lines start at
// the border.
//
// The core takes plain arrays and knows no scene class; the contours and
// reference-line operators hand it a slice's locations and values and own
// the set. It runs on the main thread under an interrupt hold polled after
// every level: an interrupt unwinds it with every work array, and the set it
// was filling is left invalid.
//
// The levels and the work arrays come from the memory manager, under its
// limits. A set whose levels it refuses gets none, and one whose work arrays
// it refuses is left invalid without lines: each is said in one message and
// draws nothing, and its operator goes on (what the manager refuses while
// the levels are traced is its error, as usual).
#ifndef VUVUDOD_FIELDS_CONTOUR_H
#define VUVUDOD_FIELDS_CONTOUR_H

#include "vuvudod/core/memmanager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Also the contours operator's MSG_SET_OPTIONS record. All three FLT_MAX
// means "choose the levels".
struct ContourOptions {
  float high;
  float low;
  float interval;
};

// At most this many levels (the lowest) are traced in one set.
constexpr int kMaxContourLevels = 1000;

// The automatic levels for a data range and a wanted count n (the contours
// operator asks for 20, the reference lines for 5).
void ComputeContourLevels(float max, float min, ContourOptions& out, int n);
// The nice step of a raw step with decimal exponent e.
double NiceContourStep(double step, int e);

// The levels DoContours traces for an option record: levels k x interval +
// low for k = 0..count - 1. Count 0 for a zero range or interval and for
// non-finite options (silently); a longer list is cut to kMaxContourLevels
// with one message naming the count asked.
struct ContourLevelPlan {
  double low = 0;
  double interval = 0;
  int count = 0;
};
ContourLevelPlan PlanContourLevels(const ContourOptions& options);

// A line of n points crosses n - 1 cells. Points carry z already multiplied
// by the z stretch.
struct ContourLine {
  int32_t pointCount = 0;
  std::vector<float> points;  // 3 per point
  std::vector<float> normals; // 3 per point
  std::vector<int32_t> cells; // 3 per cell: i, j, 0
};

struct ContourLabel {
  float position[3];
  float normal[3];
  float tilt;
  float azimuth;
  float inPlane;
};

struct ContourLevel {
  float value = 0;
  char text[21] = {};
  std::vector<ContourLine> lines;
  std::vector<ContourLabel> labels;
};

// The levels' allocator: blocks of the memory manager (its Memory_Alloc when
// it refuses one).
template <class T> struct ContourLevelAllocator {
  using value_type = T;
  ContourLevelAllocator() = default;
  template <class U> ContourLevelAllocator(const ContourLevelAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(MemAllocate(n * sizeof(T), "contour", __LINE__)); }
  void deallocate(T* block, std::size_t) { MemFree(block); }
  template <class U> bool operator==(const ContourLevelAllocator<U>&) const { return true; }
  template <class U> bool operator!=(const ContourLevelAllocator<U>&) const { return false; }
};

struct ContourSet {
  float labelScale = 0;
  float normal[3] = {0, 0, 0};
  int32_t valid = 0;
  std::vector<ContourLevel, ContourLevelAllocator<ContourLevel>> levels;
  int32_t LevelCount() const { return static_cast<int32_t>(levels.size()); }
};

// One slice frame as the tracer reads it.
struct ContourGrid {
  int32_t ni = 0;
  int32_t nj = 0;
  const float* locations = nullptr; // 3 per point, element j x ni + i
  const float* values = nullptr;    // 1 per point
  float zStretch = 1.0f;            // applied to every location's z
};

// Traces every level of the plan into the set (whose old content goes). A
// grid smaller than 2 x 2 gives levels without lines. The set is valid at
// the end; an interrupt between levels leaves it invalid. labelMode 2 also
// keeps the per-cell segment counts the label placement reads
// (cellCounts, one per cell, may be null). Levels the memory manager
// refuses ("%s: DoContours: Unable to allocate memory") leave the set
// without levels, work arrays it refuses ("%s: DoContours: Unable to
// allocate work space") leave it invalid without lines.
void DoContours(const ContourGrid& grid, const ContourOptions& levels, ContourSet& set,
                std::vector<int32_t>* cellCounts = nullptr);

#endif

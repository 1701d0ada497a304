/*
 * Places contour labels. PlaceContourLabels formats each level's text with the significant-figure
 * formatter and drops the level's old labels. In label mode 2, on a grid of at least 2 x 2 with a
 * positive finite spacing, it hands every line of every level to one shared LabelPlacer.
 * LabelPlacer::Line cuts the polyline into straight runs and steps candidate positions along them.
 * It filters the candidates by cell crowding and by distance from the previous label. Place then
 * derives each label's position and orientation and appends it through PositionLabels. The
 * per-cell angle cache lives as long as the placer, so it serves all levels.
 */
#include "vuvudod/fields/contourlabel.h"

#include "twClib/twerror.h"
#include "twClib/twsigfig.h"
#include "vuvudod/draw/matrix.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

namespace {

constexpr double kBend = 0.174532925199433; // 10 degrees
constexpr double kPi = 3.14159265358979323846;

// A stretch of the polyline from point index first to last with no bend of kBend or more, and the
// summed length of its segments.
struct Run {
  int32_t first;
  int32_t last;
  float length;
};

// Computed in double so that near-equal float coordinates do not lose their difference.
double Length3(const float* a, const float* b) {
  const double dx = double(b[0]) - a[0], dy = double(b[1]) - a[1], dz = double(b[2]) - a[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Returns 0 when either vector has zero length. The cosine is clamped because rounding can push it
// just outside [-1, 1], where acos would give NaN. The result is unsigned, in [0, pi].
double AngleBetween(const double a[3], const double b[3]) {
  const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  if (la == 0 || lb == 0) return 0;
  double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb);
  c = std::fmax(-1.0, std::fmin(1.0, c));
  return std::acos(c);
}

class LabelPlacer {
public:
  // angles_ holds tilt and azimuth for each of the (ni-1) x (nj-1) cells, with FLT_MAX meaning not
  // yet computed. For example, ni=3 and nj=4 give 2*2*3 = 12 floats. The max with 0 keeps a
  // degenerate grid at size zero.
  LabelPlacer(const ContourGrid& g, const std::vector<int32_t>& counts, float labelScale)
      : g_(g), counts_(counts), labelScale_(labelScale),
        angles_(2 * static_cast<std::size_t>(std::max(g.ni - 1, 0)) * std::max(g.nj - 1, 0), FLT_MAX) {}

  // s is the label spacing along the line and w the text width. A run no longer than w gets no
  // label.
  void Line(const ContourLine& line, double s, double w, ContourLevel& level) {
    const int32_t n = line.pointCount;
    if (n < 2) return;
    const float* P = line.points.data();
    runs_.clear();
    runs_.push_back({0, 1, static_cast<float>(Length3(P, P + 3))});
    for (int32_t p = 1; p < n - 1; ++p) {
      const double prev[3] = {double(P[3 * (p - 1)]) - P[3 * p], double(P[3 * (p - 1) + 1]) - P[3 * p + 1],
                              double(P[3 * (p - 1) + 2]) - P[3 * p + 2]};
      const double next[3] = {double(P[3 * (p + 1)]) - P[3 * p], double(P[3 * (p + 1) + 1]) - P[3 * p + 1],
                              double(P[3 * (p + 1) + 2]) - P[3 * p + 2]};
      const double angle = AngleBetween(prev, next);
      const float len = static_cast<float>(Length3(P + 3 * p, P + 3 * (p + 1)));
      // On a straight line the vectors to the previous and next points are opposite, so the angle
      // is pi. A right-angle corner gives pi/2, and a deviation of about 1.57 from pi is at least
      // kBend, so a new run starts at segment p. A smaller deviation extends the current run.
      if (std::fabs(kPi - angle) >= kBend) {
        runs_.push_back({p, p + 1, len});
      } else {
        runs_.back().last = p + 1;
        runs_.back().length += len;
      }
    }
    // last is the whole-line arc length of the previous label. It starts at -2s so that the first
    // candidate passes the distance test. done is the arc length before the current run.
    double last = -2 * s, done = 0;
    for (const Run& run : runs_) {
      if (w < run.length) {
        // The first candidate sits at half of min(s, run length), so a run shorter than s gets one
        // centred candidate. For example, a run of 30 with s=100 puts it at 15.
        double c = std::fmin(s, run.length) * 0.5;
        double a = 0;
        for (int32_t k = run.first; k < run.last; ++k) {
          const float* start = P + 3 * k;
          const float* end = P + 3 * (k + 1);
          const double seg = Length3(start, end);
          // cells holds three ints per segment; the first two are the i and j of the segment's
          // cell.
          const int32_t ci = line.cells[3 * k], cj = line.cells[3 * k + 1];
          // c and a are measured from the run's start, with a the length before segment k. Every
          // candidate falling inside this segment is handled, and c then advances by s.
          while (c < a + seg) {
            // c + done turns the run position into whole-line arc length for the spacing test
            // against the previous label.
            if (Crowding(ci, cj) <= 2 && (c + done) - last > s) {
              // False means the label array could not grow; the rest of this line is abandoned,
              // and later lines still try.
              if (!Place(start, end, seg, c - a, ci, cj, level)) return;
              last = c + done;
            }
            c += s;
          }
          a += seg;
        }
      }
      done += run.length;
    }
  }

private:
  // Locations are stored with i fastest, three floats per point. z is scaled by zStretch so that
  // lengths and normals use the stretched geometry.
  void Point(int32_t i, int32_t j, float out[3]) const {
    const float* l = g_.locations + 3 * (static_cast<std::size_t>(j) * g_.ni + i);
    out[0] = l[0];
    out[1] = l[1];
    out[2] = l[2] * g_.zStretch;
  }

  // Uses the length of the cell's j-edge, scaled by labelScale_, as the cell size and returns
  // count/size rounded to the nearest integer. A zero or non-finite size returns 102, which always
  // fails the <= 2 test. A cell beyond counts_ counts as 0.
  int Crowding(int32_t i, int32_t j) const {
    float a[3], b[3];
    Point(i, j, a);
    Point(i, j + 1, b);
    const double size = Length3(a, b) / labelScale_ * 0.0681802686302584;
    if (size == 0 || !std::isfinite(size)) return 102;
    const std::size_t cell = static_cast<std::size_t>(j) * (g_.ni - 1) + i;
    const double count = cell < counts_.size() ? counts_[cell] : 0;
    return static_cast<int>(std::floor(count / size + 0.5));
  }

  // Takes the cross product of the cell's i-edge and j-edge from corner (i, j). A degenerate cell
  // yields the zero vector.
  void CellNormal(int32_t i, int32_t j, float n[3]) const {
    float p0[3], p1[3], p3[3];
    Point(i, j, p0);
    Point(i + 1, j, p1);
    Point(i, j + 1, p3);
    const double u[3] = {double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]};
    const double v[3] = {double(p3[0]) - p0[0], double(p3[1]) - p0[1], double(p3[2]) - p0[2]};
    const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    for (int k = 0; k < 3; ++k) n[k] = len > 0 ? static_cast<float>(c[k] / len) : 0.0f;
  }

  bool Place(const float* start, const float* end, double seg, double along, int32_t ci, int32_t cj,
             ContourLevel& level) {
    float position[3];
    // A zero-length segment puts the label at its start.
    const double f = seg > 0 ? std::fabs(along / seg) : 0.0;
    for (int k = 0; k < 3; ++k) position[k] = static_cast<float>(start[k] + (double(end[k]) - start[k]) * f);
    float n[3];
    CellNormal(ci, cj, n);
    const std::size_t cell = static_cast<std::size_t>(cj) * (g_.ni - 1) + ci;
    // Each cell's angles are computed on first use and reused for later labels in that cell.
    if (angles_[2 * cell] == FLT_MAX) {
      const double dn[3] = {n[0], n[1], n[2]}, up[3] = {0, 0, 1};
      // horizontal is the normal's xy part turned 90 degrees. When the normal is along z it is
      // zero, and AngleBetween then gives an azimuth of 0.
      const double horizontal[3] = {-double(n[1]), double(n[0]), 0}, x[3] = {1, 0, 0};
      angles_[2 * cell] = static_cast<float>(AngleBetween(dn, up));
      angles_[2 * cell + 1] = static_cast<float>(AngleBetween(horizontal, x));
    }
    const float tilt = angles_[2 * cell], azimuth = angles_[2 * cell + 1];
    float m[16];
    // Rotating by -azimuth about z, then -tilt about x, brings the cell plane into xy, where the
    // segment's direction can be read from its x and y.
    MatIdentity(m);
    MatRotateZ(-azimuth, m);
    MatRotateX(-tilt, m);
    float a[4] = {start[0], start[1], start[2], 1}, b[4] = {end[0], end[1], end[2], 1};
    VecTransform(a, m);
    VecTransform(b, m);
    const double dx = double(b[0]) - a[0], dy = double(b[1]) - a[1];
    // atan gives a direction in (-pi/2, pi/2), so opposite directions coincide. A vertical
    // segment, with dx of 0, is set to pi/2 to avoid dividing by zero.
    const float inPlane = static_cast<float>(dx == 0 ? kPi / 2 : std::atan(dy / dx));
    return PositionLabels(position, n, tilt, azimuth, inPlane, level);
  }

  const ContourGrid& g_;
  const std::vector<int32_t>& counts_;
  const float labelScale_;
  std::vector<float> angles_;
  std::vector<Run> runs_;
};

} // namespace

// A bad_alloc from reserve or push_back is reported and yields false, and the level's labels stay
// as they were.
bool PositionLabels(const float position[3], const float normal[3], float tilt, float azimuth, float inPlane,
                    ContourLevel& level) {
  try {
    // Label arrays grow by 10.
    if (level.labels.size() == level.labels.capacity()) level.labels.reserve(level.labels.size() + 10);
    level.labels.push_back(ContourLabel{
        {position[0], position[1], position[2]}, {normal[0], normal[1], normal[2]}, tilt, azimuth, inPlane});
  } catch (const std::bad_alloc&) {
    msgprintf(0, 0, "%s: PositionLabels: Unable to allocate memory\n", AppProgramName());
    return false;
  }
  return true;
}

void PlaceContourLabels(const ContourGrid& grid, int labelMode, const std::vector<int32_t>& cellCounts,
                        twSigFig& figures, const std::function<float(const char*)>& textWidth,
                        ContourSet& set) {
  // The target spacing between labels along a line.
  const double G = double(set.labelScale) * 200.0;
  figures.SetSignSpace(0);
  // Only label mode 2 places labels. The text of every level is still formatted.
  const bool place = labelMode == 2 && grid.ni >= 2 && grid.nj >= 2 && G > 0 && std::isfinite(G);
  std::unique_ptr<LabelPlacer> placer;
  if (place) placer.reset(new LabelPlacer(grid, cellCounts, set.labelScale));
  for (ContourLevel& level : set.levels) {
    figures.SetValue(level.value);
    // snprintf truncates the formatted value to the size of level.text.
    std::snprintf(level.text, sizeof level.text, "%s", static_cast<const char*>(figures));
    // Without a width callback the width is 0, so any run of positive length can take labels.
    const double w = textWidth ? textWidth(level.text) : 0.0;
    level.labels.clear();
    // The old labels' memory is freed even when no placement follows.
    level.labels.shrink_to_fit();
    if (!place) continue;
    for (const ContourLine& line : level.lines) {
      double L = 0;
      for (int32_t p = 1; p < line.pointCount; ++p)
        L += Length3(&line.points[3 * (p - 1)], &line.points[3 * p]);
      // Divides L by the whole number of G-spans that fit, so labels spread evenly. For example,
      // L=500 and G=200 give trunc(2.5)=2 and s=250. When L <= G, s is simply G.
      const double s = L > G ? L / std::trunc(L / G) : G;
      placer->Line(line, s, w, level);
    }
  }
}

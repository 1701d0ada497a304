/*
 * Follows the slice commands from the link: a set-position or set-value record makes or keeps a
 * preview plane drawn in XOR over the grid, a queue record stores a definition with its name
 * reserved, and a build record turns each queued entry into a slice object. One Slicer instance
 * holds the preview plane and the queue. Oblique planes share one static state of rotation, offset
 * and last accepted words, so each new oblique plane turns and moves from where the last one
 * stood. InstallSlicer hooks the command, the scheme change and an overlay that redraws the plane
 * after each swap.
 */
#include "vuvudod/fields/slicer.h"

#include "link/msgcatalog.h"
#include "twClib/twerror.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/failurestold.h"
#include "vuvudod/core/scene.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/matrix.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/draw/qglscopes.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/fields/sliceguards.h"
#include "vuvudod/scene/coordsystem.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/scenemakers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kHalfDiagonal = 0.8660254f;
constexpr float kDiagonal = 1.7320508f;
// Each whole unit of position difference moves an oblique plane this far along its rotated z
// direction, in cube units.
constexpr double kPositionStep = 0.0017320508;
// Line counts of an oblique plane beyond which it is refused.
constexpr int64_t kMaxPlaneLines = 0x7FFFFFFF / 64;
// Lines along one side: at least 2 (the step divides by the count - 1), at
// most as many as the largest window has pixels (more show nothing more).
constexpr int32_t kFewestSideLines = 2;
constexpr int32_t kMostSideLines = 16384;

// Holds a side's line count to 2..16384: 1 becomes 2 and 20000 becomes 16384.
int32_t HoldSideLines(int32_t lines) {
  return lines < kFewestSideLines ? kFewestSideLines : lines > kMostSideLines ? kMostSideLines : lines;
}

const char kInvalidSlice[] = "Invalid slice (not within bounds of data).  Cannot issue Set command.";

// A position from the link as an integer, truncated toward zero; false for
// no number or one beyond any plane.
bool TruncPosition(double p, int32_t& out) {
  // -2.7 gives -2; NaN, infinity or a magnitude over 1e9 gives false and leaves out unchanged.
  if (!std::isfinite(p) || std::fabs(p) > 1.0e9) return false;
  out = static_cast<int32_t>(std::trunc(p));
  return true;
}

// Null when no grid has the id, which callers use to tell that a plane's grid is gone.
DataGrid* FindGrid(int32_t id) {
  for (DataGrid* g : DataGridList())
    if (g->GetId() == id) return g;
  return nullptr;
}

float Coord(const Point3f& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

const Point3f& Node(const DataContainXD_c<Point3f>& L, int axis, int32_t k) {
  return axis == 0 ? *L(k, 0, 0) : axis == 1 ? *L(0, k, 0) : *L(0, 0, k);
}

bool Spherical() { return CurrentCoordinateSystemKind() == CoordinateSystem::kSpherical; }

// --- The oblique state -------------------------------------------------------

struct ObliqueStateData {
  // The words of the last accepted oblique plane, against which the next one's angle and position
  // changes are measured.
  SlicePlaneWords stored;
  float rotation[16] = {};
  float offset[3] = {};
  // 1 until the first accepted oblique plane, which then starts from a reset state.
  int32_t firstPlane = 1;
};
// One static state for all oblique planes; ResetObliqueState puts back the defaults, firstPlane 1
// included.
ObliqueStateData& State() {
  static ObliqueStateData state;
  return state;
}

} // namespace

double AngleDelta(double a, double b) {
  const double d = std::fabs(a - b);
  if (d > kPi) return b >= kPi ? d - 2.0 * kPi : 2.0 * kPi - d;
  return b - a;
}

void ObliqueState(float rotation[16], float offset[3]) {
  std::memcpy(rotation, State().rotation, sizeof State().rotation);
  std::memcpy(offset, State().offset, sizeof State().offset);
}

void ResetObliqueState() { State() = ObliqueStateData(); }

// --- AxisPlane ---------------------------------------------------------------

bool AxisPlane::HasRange() const {
  // False for a zero, NaN or infinite range, which makes every SetPosition and SetValue refuse.
  const double r = std::fabs(high_ - low_);
  return std::isfinite(r) && r > 0.0;
}

// The range is the index range 0..n - 1 at the grid's current frame; a missing grid or an axis
// outside 0..2 leaves the range 0.
void AxisPlane::SetAxis(int32_t axis) {
  axis_ = axis;
  low_ = high_ = 0.0;
  DataGrid* grid = FindGrid(gridId_);
  if (!grid || axis < 0 || axis > 2) return;
  const int32_t f = FrameOf(*grid);
  const int32_t n = axis == 0 ? grid->GetNX(f) : axis == 1 ? grid->GetNY(f) : grid->GetNZ(f);
  high_ = n - 1;
}

bool AxisPlane::SetPosition(int32_t p) {
  position_ = p;
  const double range = std::fabs(high_ - low_);
  const double lo = std::min(low_, high_), hi = std::max(low_, high_);
  // value_ is low + (500 - p) * range / 1000, held inside the range: with high 10, p 0 gives 5, p
  // -500 gives 10 and p 600 gives 0.
  value_ = std::min(hi, std::max(lo, low_ + (500.0 - p) * range / 1000.0));
  // The value is set even when the position is refused; false only tells that the plane may not be
  // drawn.
  return p >= -500 && p <= 500 && HasRange();
}

bool AxisPlane::SetValue(double v) {
  if (!HasRange()) return false;
  int32_t p;
  if (!TruncPosition(500.0 - (v - 1.0) * 1000.0 / std::fabs(high_ - low_), p)) return false;
  return SetPosition(p);
}

// value_ 2.25 gives index 2 and fraction 0.25 with result 1; a value below 0 or above n - 1 gives
// the nearest end, fraction 0 and -1.
int AxisPlane::Locate(DataGrid& grid, int32_t& index, double& fraction) {
  const int32_t f = FrameOf(grid);
  const int32_t n = axis_ == 0 ? grid.GetNX(f) : axis_ == 1 ? grid.GetNY(f) : grid.GetNZ(f);
  if (value_ >= 0.0 && value_ + 1.0 <= n) {
    index = static_cast<int32_t>(std::floor(value_));
    fraction = value_ - index;
    return 1;
  }
  index = value_ < 0.0 ? 0 : n - 1;
  fraction = 0.0;
  return -1;
}

// Only an index plane on the same axis can match; a set-position compares the truncated position,
// a set-value compares the float value exactly with the record's double.
bool AxisPlane::IsSame(const SlicePlaneWords& part, int32_t action) {
  if (part.kind != kIndexSliceKind || part.axis != axis_) return false;
  if (action == kSliceSetPosition) {
    int32_t p;
    return TruncPosition(part.position, p) && p == position_;
  }
  return action == kSliceSetValue && static_cast<double>(GetValue()) == part.position;
}

void AxisPlane::Draw() {
  // A plane whose position or value was refused is never drawn, not even by
  // the render pass's redraw, so it never becomes visible.
  if (!set_) return;
  SigHold_c hold;
  DataGrid* grid = FindGrid(gridId_);
  if (!grid || axis_ < 0 || axis_ > 2) return;
  // Locate first: it takes and gives back the grid's locations itself,
  // which must not happen while they are held below.
  int32_t index;
  double fraction;
  if (Locate(*grid, index, fraction) == -1) return;
  // Held only after Locate, which for a coordinate plane takes and releases the locations itself.
  ScopedHold<GridLocations> L(*grid, -1, FrameOf(*grid));
  const DataContainXD_c<Point3f>* G = L.Get();
  if (!G || !G->GetData()) return;
  const int32_t n[3] = {G->GetNX(), G->GetNY(), G->GetNZ()};
  // A grid with a single point along any axis has no plane to outline.
  if (n[0] <= 1 || n[1] <= 1 || n[2] <= 1) return;
  if (index < 0 || index >= n[axis_]) return;
  visible_ = 1;
  // a and b are the other two axes in order: 1 and 2 for axis 0, 0 and 2 for axis 1, 0 and 1 for
  // axis 2.
  const int a = axis_ == 0 ? 1 : 0;
  const int b = axis_ == 2 ? 1 : 2;
  // On the last plane there is no next plane, so the point lies on the plane itself.
  const int32_t next = index + 1 < n[axis_] ? index + 1 : index;
  const float f = static_cast<float>(fraction);
  auto point = [&](int32_t ia, int32_t ib, float out[3]) {
    int32_t c[3];
    c[axis_] = index;
    c[a] = ia;
    c[b] = ib;
    const Point3f& p = *(*G)(c[0], c[1], c[2]);
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
    if (f != 0.0f) {
      c[axis_] = next;
      const Point3f& q = *(*G)(c[0], c[1], c[2]);
      out[0] += f * (q.x - p.x), out[1] += f * (q.y - p.y), out[2] += f * (q.z - p.z);
    }
  };
  QGLXorScope xor_;
  // The buffer has room for the largest count plus one point, more than the nodes any single
  // polyline can collect.
  std::vector<float> buffer(3 * (static_cast<std::size_t>(std::max({n[0], n[1], n[2]})) + 1));
  float(*pts)[3] = reinterpret_cast<float(*)[3]>(buffer.data());
  // Lines at every s-th node along one direction (and its last), each
  // through every t-th node along the other (and its last).
  auto nodes = [](int32_t count) {
    std::vector<int32_t> at;
    // The step is count / 20 + 1: a count of 50 steps by 3 to 0, 3, ..., 48, and 49 is added as
    // the last node; a count of 5 takes every node.
    for (int32_t i = 0; i < count; i += count / 20 + 1) at.push_back(i);
    if (at.back() != count - 1) at.push_back(count - 1);
    return at;
  };
  // Family 0 draws one line at each chosen node of axis a, running along b; family 1 swaps the two
  // axes.
  for (int family = 0; family < 2; ++family) {
    const int along = family == 0 ? a : b, across = family == 0 ? b : a;
    for (int32_t ia : nodes(n[along])) {
      int count = 0;
      for (int32_t ib : nodes(n[across])) {
        if (family == 0)
          point(ia, ib, pts[count++]);
        else
          point(ib, ia, pts[count++]);
      }
      QGLPolyline(pts, count);
    }
  }
}

// --- CoordAxisPlane ----------------------------------------------------------

void CoordAxisPlane::SetAxis(int32_t axis) {
  axis_ = axis;
  low_ = high_ = 0.0;
  DataGrid* grid = FindGrid(gridId_);
  if (!grid || axis < 0 || axis > 2) return;
  ScopedHold<GridLocations> L(*grid, -1, FrameOf(*grid));
  const DataContainXD_c<Point3f>* G = L.Get();
  if (!G || !G->GetData() || G->GetNX() < 1 || G->GetNY() < 1 || G->GetNZ() < 1) return;
  // The middle point is kept in the coordinate system's units; SetValue replaces one of its
  // coordinates to place the plane.
  const Point3f& mid = *(*G)(G->GetNX() / 2, G->GetNY() / 2, G->GetNZ() / 2);
  middle_[0] = mid.x, middle_[1] = mid.y, middle_[2] = mid.z;
  if (CoordinateSystem* cs = GetCurrentCoordinateSystem())
    cs->FromNormalized(mid.x, mid.y, mid.z, middle_[0], middle_[1], middle_[2]);
  const int32_t n = axis == 0 ? G->GetNX() : axis == 1 ? G->GetNY() : G->GetNZ();
  // The range is in normalised grid coordinates, from the first and last node along the axis,
  // lowest first.
  const double first = Coord(Node(*G, axis, 0), axis), last = Coord(Node(*G, axis, n - 1), axis);
  low_ = std::min(first, last);
  high_ = std::max(first, last);
}

bool CoordAxisPlane::SetValue(double v) {
  if (!HasRange() || axis_ < 0 || axis_ > 2) return false;
  // On a spherical system the first two axes take degrees and are turned into radians here.
  if (axis_ < 2 && Spherical()) v = v * 2.0 * kPi / 360.0;
  double point[3] = {middle_[0], middle_[1], middle_[2]};
  point[axis_] = v;
  double norm[3] = {point[0], point[1], point[2]};
  if (CoordinateSystem* cs = GetCurrentCoordinateSystem()) {
    double ox, oy, oz;
    cs->GetOrigin(ox, oy, oz);
    cs->ToNormalized(point[0] - ox, point[1] - oy, point[2] - oz, norm[0], norm[1], norm[2]);
  }
  int32_t p;
  // The position comes from the normalised coordinate: with low 0, high 2 and a coordinate of 0.5,
  // 500 - 0.5 * 1000 / 2 gives 250, which SetPosition turns back into value 0.5.
  if (!TruncPosition(500.0 - (norm[axis_] - low_) * 1000.0 / std::fabs(high_ - low_), p)) return false;
  return SetPosition(p);
}

// Turns value_ back into the coordinate system's units with the other two coordinates at 0;
// spherical angles come back in degrees.
float CoordAxisPlane::GetValue() {
  if (axis_ < 0 || axis_ > 2) return 0.0f;
  double n[3] = {0, 0, 0};
  n[axis_] = value_;
  double d[3] = {n[0], n[1], n[2]};
  if (CoordinateSystem* cs = GetCurrentCoordinateSystem())
    cs->FromNormalized(n[0], n[1], n[2], d[0], d[1], d[2]);
  double v = d[axis_];
  if (axis_ < 2 && Spherical()) v = v / (2.0 * kPi) * 360.0;
  return static_cast<float>(v);
}

// The first segment along the axis that brackets value_ gives its index and fraction |value - a| /
// |b - a|; no match gives index 0, fraction 1 and -1.
int CoordAxisPlane::Locate(DataGrid& grid, int32_t& index, double& fraction) {
  ScopedHold<GridLocations> L(grid, -1, FrameOf(grid));
  const DataContainXD_c<Point3f>* G = L.Get();
  if (G && G->GetData() && axis_ >= 0 && axis_ <= 2) {
    const int32_t n = axis_ == 0 ? G->GetNX() : axis_ == 1 ? G->GetNY() : G->GetNZ();
    for (int32_t i = 0; i + 1 < n; ++i) {
      const double a = Coord(Node(*G, axis_, i), axis_), b = Coord(Node(*G, axis_, i + 1), axis_);
      if (!((value_ >= a && value_ <= b) || (value_ >= b && value_ <= a))) continue;
      index = i;
      fraction = value_ == a || b == a ? 0.0 : std::fabs(value_ - a) / std::fabs(b - a);
      return 1;
    }
  }
  index = 0;
  fraction = 1.0;
  return -1;
}

bool CoordAxisPlane::IsSame(const SlicePlaneWords& part, int32_t action) {
  // Both the record and the plane must be of level kind, so a grid-kind plane never matches and
  // every grid-kind command makes a new plane.
  if (part.kind != kLevelSliceKind || kind_ != kLevelSliceKind || part.axis != axis_) return false;
  if (action == kSliceSetPosition) {
    int32_t p;
    return TruncPosition(part.position, p) && p == position_;
  }
  return action == kSliceSetValue && static_cast<double>(GetValue()) == part.position;
}

// --- ObliquePlane ------------------------------------------------------------

ObliquePlane::ObliquePlane(const SlicePlaneWords& part, int32_t gridId, int32_t action)
    : SlicerPlane(gridId) {
  SlicePlaneWords d = part;
  DataGrid* grid = FindGrid(gridId);
  if (grid) {
    float ext[6];
    grid->GetExtents(ext[0], ext[1], ext[2], ext[3], ext[4], ext[5]);
    // stretch_ is each extent and centre_ its midpoint over that extent, so (u + centre) * stretch
    // maps cube units to grid coordinates: extent 2..6 gives stretch 4, centre 1, and u 0 lands on
    // 4.
    for (int k = 0; k < 3; ++k) {
      const double a = ext[2 * k], b = ext[2 * k + 1];
      stretch_[k] = std::fabs(b - a);
      if (!(stretch_[k] > 0.0) || !std::isfinite(stretch_[k]))
        refused_ = true;
      else
        centre_[k] = static_cast<float>((a + b) * 0.5 / stretch_[k]);
    }
  } else {
    refused_ = true;
  }
  // Counts from the record: each side held to its range, and their product
  // (the slice's samples) taken in 64 bits.
  d.cellsU = HoldSideLines(d.cellsU);
  d.cellsV = HoldSideLines(d.cellsV);
  // The sample count is taken in 64 bits so two large sides cannot overflow before the test.
  if (static_cast<int64_t>(d.cellsU) * d.cellsV > kMaxPlaneLines) refused_ = true;
  ObliqueStateData& s = State();
  if (action == kSliceSetValue && !refused_) {
    // A set-value is turned into a position between the values at positions 500 and -500: with
    // those 0 and 10, value 2.5 gives 500 - 1000 * 2.5 / 10 = 250.
    const float v1 = ValueAt(d.axis, 500.0), v2 = ValueAt(d.axis, -500.0);
    const double span = std::fabs(static_cast<double>(v2) - v1);
    int32_t p = 0;
    if (!(span > 0.0) || !TruncPosition(500.0 - 1000.0 * (d.position - v1) / span, p))
      refused_ = true;
    else
      d.position = p;
  }
  if (!TruncPosition(d.position, position_)) refused_ = true;
  if (refused_) return; // the state stays as it was; nothing is drawn
  // The first accepted oblique plane always starts from a reset state.
  if (s.firstPlane == 1) {
    d.reset = 1;
    s.firstPlane = 0;
  }
  // A reset starts from the identity rotation, zero offset and zero stored angles and position, so
  // the new angles count in full.
  if (d.reset == 1) {
    MatIdentity(s.rotation);
    s.offset[0] = s.offset[1] = s.offset[2] = 0.0f;
    s.stored.position = s.stored.pitch = s.stored.yaw = 0.0;
  }
  // Only the change from the last accepted angles turns the shared rotation, pitch about x
  // (negated) and yaw about y, composed onto the rotation kept so far.
  const double dPitch = AngleDelta(s.stored.pitch, d.pitch), dYaw = AngleDelta(s.stored.yaw, d.yaw);
  float t[16];
  MatIdentity(t);
  MatRotateX(static_cast<float>(-dPitch), t);
  MatRotateY(static_cast<float>(dYaw), t);
  MatMultiply(t, s.rotation);
  MatCopy(s.rotation, t);
  // The plane moves along its rotated z by the position change times the step: from stored 0 to
  // 100 it moves -100 steps.
  const double shift = std::trunc(s.stored.position - d.position) * kPositionStep;
  float step[4] = {0.0f, 0.0f, static_cast<float>(shift), 1.0f};
  VecTransform(step, s.rotation);
  for (int k = 0; k < 3; ++k) s.offset[k] += step[k];
  // The words stored are the adjusted ones, with held line counts and, for a set-value, the
  // computed position.
  s.stored = d;
  set_ = 1;
  Draw();
}

// Value at the two ends of the cube's diagonal along the axis, in the coordinate system's units
// (degrees on a spherical axis), blended by position: 500 gives the value at -kHalfDiagonal and
// -500 the one at +kHalfDiagonal.
float ObliquePlane::ValueAt(int axis, double position) const {
  if (axis < 0 || axis > 2) return 0.0f;
  float v[2];
  for (int e = 0; e < 2; ++e) {
    float u[3] = {0.0f, 0.0f, 0.0f};
    u[axis] = e == 0 ? kHalfDiagonal : -kHalfDiagonal;
    float p[3], q[3];
    for (int k = 0; k < 3; ++k) p[k] = static_cast<float>((u[k] + centre_[k]) * stretch_[k]);
    std::memcpy(q, p, sizeof q);
    if (CoordinateSystem* cs = GetCurrentCoordinateSystem())
      cs->FromNormalizedF(p[0], p[1], p[2], q[0], q[1], q[2]);
    v[e] = q[axis];
    if (axis < 2 && Spherical()) v[e] = static_cast<float>(v[e] / (2.0 * kPi) * 360.0);
  }
  const double va = v[0], vb = v[1];
  return static_cast<float>(vb + (va - vb) / 1000.0 * (500.0 - position));
}

float ObliquePlane::GetValue() {
  return refused_ ? 0.0f : ValueAt(State().stored.axis, State().stored.position);
}

bool ObliquePlane::IsSame(const SlicePlaneWords& part, int32_t action) {
  // Any nonzero angle is a new turn of the shared rotation, so such a command always makes a new
  // plane.
  if (refused_ || part.pitch != 0.0 || part.yaw != 0.0 || part.kind != kObliqueSliceKind) return false;
  const SlicePlaneWords& s = State().stored;
  if (HoldSideLines(part.cellsU) != s.cellsU || HoldSideLines(part.cellsV) != s.cellsV || part.axis != s.axis)
    return false;
  if (action == kSliceSetPosition) {
    int32_t p;
    return TruncPosition(part.position, p) && p == position_;
  }
  return action == kSliceSetValue && static_cast<double>(GetValue()) == part.position;
}

// U lines run across x at steps of y and V lines across y at steps of x; each is turned, offset,
// clipped by ClipLine and scaled into grid coordinates, and only a drawn segment marks the plane
// visible.
void ObliquePlane::Draw() {
  if (refused_) return;
  SigHold_c hold;
  const ObliqueStateData& s = State();
  const int32_t U = s.stored.cellsU < 2 ? 2 : s.stored.cellsU;
  const int32_t V = s.stored.cellsV < 2 ? 2 : s.stored.cellsV;
  const float dU = kDiagonal / static_cast<float>(U - 1), dV = kDiagonal / static_cast<float>(V - 1);
  QGLXorScope xor_;
  auto segment = [&](float x1, float y1, float x2, float y2) {
    float e[2][4] = {{x1, y1, 0.0f, 1.0f}, {x2, y2, 0.0f, 1.0f}};
    float from[3], to[3];
    for (int k = 0; k < 2; ++k) VecTransform(e[k], s.rotation);
    for (int c = 0; c < 3; ++c) {
      from[c] = e[0][c] + s.offset[c];
      to[c] = e[1][c] + s.offset[c];
    }
    if (!ClipLine(from, to)) return;
    for (int c = 0; c < 3; ++c) {
      from[c] = static_cast<float>((from[c] + centre_[c]) * stretch_[c]);
      to[c] = static_cast<float>((to[c] + centre_[c]) * stretch_[c]);
    }
    QGLLine(from[0], from[1], from[2], to[0], to[1], to[2]);
    visible_ = 1;
  };
  for (int32_t i = 0; i < U; ++i) {
    const float h = kHalfDiagonal - static_cast<float>(i) * dU;
    segment(kHalfDiagonal, h, -kHalfDiagonal, h);
  }
  for (int32_t j = 0; j < V; ++j) {
    const float g = kHalfDiagonal - static_cast<float>(j) * dV;
    segment(g, kHalfDiagonal, g, -kHalfDiagonal);
  }
}

// The origin is offset plus centre, so SamplePoint's (v + origin) * stretch lands on the same
// points that Draw outlines.
ObliquePlacement ObliquePlane::GetPlacement() const {
  const ObliqueStateData& s = State();
  ObliquePlacement p;
  std::memcpy(p.rotation, s.rotation, sizeof p.rotation);
  for (int k = 0; k < 3; ++k) {
    p.origin[k] = s.offset[k] + centre_[k];
    p.stretch[k] = static_cast<float>(stretch_[k]);
  }
  p.linesU = s.stored.cellsU;
  p.linesV = s.stored.cellsV;
  return p;
}

// --- Slicer ------------------------------------------------------------------

Slicer& Slicer::Instance() {
  static Slicer slicer;
  return slicer;
}

// The plane is dropped without being drawn again, and every queued name is given back.
void Slicer::End() {
  plane_.reset();
  for (const auto& e : queue_) ONR_UnregisterObjectName(e->definition.name.c_str());
  queue_.clear();
}

void Slicer::ResetForTest() {
  End();
  queue_.shrink_to_fit(); // as at start: the first queued entry takes room
  current_ = SliceDefinition();
  classId_ = -1;
}

// A plane whose grid is gone is dropped here, so the callers that test it never touch a stale
// grid.
bool Slicer::PlaneGridExists() {
  if (!plane_) return false;
  if (FindGrid(plane_->GridId())) return true;
  plane_.reset(); // its grid is gone: dropped undrawn
  return false;
}

void Slicer::DeletePlane() {
  // Drawing the plane again under XOR takes it off the screen before it is dropped.
  if (plane_ && PlaneGridExists() && plane_->ErasesOnDelete()) plane_->Draw();
  plane_.reset();
}

void Slicer::SendStatus(DataGrid& grid) {
  const int32_t f = FrameOf(grid);
  // A grid is solid with more than one point along each axis; fixed needs solid and locations that
  // do not vary in time.
  const bool solid = grid.GetNX(f) > 1 && grid.GetNY(f) > 1 && grid.GetNZ(f) > 1;
  const int32_t fixed = solid && !grid.LocationsVaryInTime() ? 1 : 0;
  SndBackMsg(BACK_SLICE_STATUS, fixed, solid ? 1 : 0, fixed);
}

void Slicer::SetDefinition(const SliceDefinition& definition, int32_t classId, DataGrid& grid) {
  current_ = definition;
  classId_ = classId;
  SendStatus(grid);
  // A matching plane is kept undrawn again, so repeating a command neither flickers nor moves it.
  if (!PlaneGridExists() || !plane_->IsSame(definition.plane, definition.action)) CreatePlane();
}

void Slicer::CreatePlane() {
  DataGrid& grid = FindDataGrid(current_.gridId);
  const SlicePlaneWords& part = current_.plane;
  switch (part.kind) {
  case kIndexSliceKind:
  case kGridSliceKind:
  case kLevelSliceKind: {
    std::unique_ptr<AxisPlane> made(part.kind == kIndexSliceKind
                                        ? new AxisPlane(grid.GetId())
                                        : new CoordAxisPlane(grid.GetId(), part.kind));
    made->SetAxis(part.axis);
    bool ok;
    if (current_.action == kSliceSetValue) {
      ok = made->SetValue(part.position);
    } else {
      int32_t p = 0;
      // A position that is not a number or too large is refused before SetPosition.
      ok = TruncPosition(part.position, p) && made->SetPosition(p);
    }
    // The old plane is erased only after the new one has its position, and the new one is kept
    // even when refused: undrawn and not visible, so Queue refuses it.
    DeletePlane();
    if (ok) {
      made->MarkSet();
      made->Draw();
    }
    plane_ = std::move(made);
    break;
  }
  case kObliqueSliceKind:
    DeletePlane();
    plane_.reset(new ObliquePlane(part, grid.GetId(), current_.action));
    break;
  default:
    DeletePlane(); // other kinds make no plane
    break;
  }
}

void Slicer::SendSliceAdded(int32_t action) {
  const int32_t axis = current_.plane.axis;
  if (action == kSliceSetValue) {
    // The reply gives the other quantity: a set-value returns the position, a set-position returns
    // the value.
    SndBackMsg(BACK_SLICE_ADDED, 1, axis, plane_ ? plane_->GetPosition() : 0);
  } else if (action == kSliceSetPosition) {
    SndBackMsg(BACK_SLICE_ADDED, 2, axis, plane_ ? plane_->GetValue() : 0.0f);
  }
}

void Slicer::Queue(const SliceDefinition& definition) {
  // Only a plane that drew something can be queued.
  if (!PlaneGridExists() || !plane_->IsVisible()) {
    puprintf(0, 0, 0, "%s", kInvalidSlice);
    return;
  }
  std::unique_ptr<SliceQueueEntry> entry(new SliceQueueEntry);
  entry->definition = definition;
  entry->classId = classId_;
  if (definition.plane.kind == kObliqueSliceKind) {
    const ObliquePlane* oblique = dynamic_cast<const ObliquePlane*>(plane_.get());
    if (!oblique) {
      puprintf(0, 0, 0, "%s", kInvalidSlice);
      return;
    }
    entry->placement = oblique->GetPlacement();
  }
  // Room first: a name reserved stays reserved only with its entry queued.
  queue_.reserve(queue_.size() + 1);
  if (ONR_RegisterObjectName(definition.name.c_str()) != 1) return; // the name is taken
  queue_.push_back(std::move(entry));
}

// Entries are built first in, first out; each failure is told under the slice's name and the loop
// goes on.
void Slicer::BuildQueued() {
  while (!queue_.empty()) {
    // The entry leaves the queue before its slice is made, so that a slice
    // that fails never blocks the ones after it.
    std::unique_ptr<SliceQueueEntry> entry = std::move(queue_.front());
    queue_.erase(queue_.begin());
    const SliceDefinition& d = entry->definition;
    // The reserved name goes back just before the slice takes it.
    ONR_UnregisterObjectName(d.name.c_str());
    // A slice that cannot be made is named, with why.
    RunTellingFailure(
        [&] {
          switch (d.plane.kind) {
          case kGridSliceKind:
            new GridSlice(d, entry->classId);
            break;
          case kIndexSliceKind:
            new IndexSlice(d, entry->classId);
            break;
          case kLevelSliceKind:
            new LevelSlice(d, entry->classId);
            break;
          case kObliqueSliceKind:
            new ObliqueSlice(d, entry->classId, entry->placement);
            break;
          default:
            break; // other kinds make no slice
          }
        },
        [&] { return ObjectAlertError_c(__FILE__, __LINE__, 68, d.name.c_str()); });
  }
  // After building, the plane is erased and the emptied queue cleared.
  Clear();
}

void Slicer::Clear() {
  for (const auto& e : queue_) ONR_UnregisterObjectName(e->definition.name.c_str());
  queue_.clear();
  DeletePlane();
}

// A new plane follows a scheme change only while a plane exists; a lookup that throws leaves the
// plane as it was.
void Slicer::SchemeChanged() {
  try {
    DataGrid& grid = FindDataGrid(GetCurrentSchemeId());
    if (!PlaneGridExists()) return;
    SendStatus(grid);
    CreatePlane();
  } catch (twError&) {
    // Not a grid (or gone): the plane stays as it was.
  }
}

bool Slicer::HasPlane() { return PlaneGridExists(); }

void Slicer::DrawPlane() {
  if (PlaneGridExists()) plane_->Redraw();
}

// The record is decoded once and dispatched by its action; unknown actions do nothing.
void Slicer::Command(const uint8_t* record) {
  const SliceDefinition d = SliceDefinition::Read(record);
  switch (d.action) {
  case kSliceCancel: {
    SigHold_c hold;
    Clear();
    QGLGenEvent(9, 0);
    break;
  }
  case kSliceBuild: {
    SigHold_c hold;
    BuildQueued();
    QGLGenEvent(9, 0);
    break;
  }
  case kSliceRedraw:
    // The redraw event is sent only while the fifth view flag is clear.
    if (!Vuvu.viewFlags[4]) QGLGenEvent(9, 0);
    break;
  case kSliceQueue:
    Queue(d);
    break;
  case kSliceSetPosition:
  case kSliceSetValue: {
    SigHold_c hold;
    FindDataClass(d.classId);
    DataGrid& grid = FindDataGrid(d.gridId);
    SetDefinition(d, d.classId, grid);
    SendSliceAdded(d.action);
    break;
  }
  default:
    break;
  }
}

void SliceCommand(const uint8_t* record316) {
  // The record may lie in the link's buffer, which the next record fills:
  // the slicer works on its own copy.
  uint8_t copy[kSliceDefinitionSize];
  std::memcpy(copy, record316, sizeof copy);
  Slicer::Instance().Command(copy);
}

void SlicerUseCurrentScheme() { Slicer::Instance().SchemeChanged(); }
bool SlicerHasPlane() { return Slicer::Instance().HasPlane(); }
void SlicerDrawPlane() { Slicer::Instance().DrawPlane(); }

// Installs the command handler, the grid slice maker and the scheme hook, then the overlay and the
// scene end that clears the slicer.
void InstallSlicer() {
  SceneMakers_c& makers = SceneMakers();
  makers.sliceCommand = &SliceCommand;
  makers.gridSlices = &CreateGridSlices;
  makers.schemeSelected = &SlicerUseCurrentScheme;
  // After the swap, outside the hold; the grids' boxes frame it.
  InstallOverlay(Overlay_c{"slicer plane", kOverlayAfterSwap, -1, true, &SlicerHasPlane, &SlicerDrawPlane});
  InstallSceneEnd(SceneEnd_c{"slicer", [] { Slicer::Instance().End(); }});
}

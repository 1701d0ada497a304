/*
 * Builds, for each location, interpolation weights over a curvilinear grid of points. A location
 * inside the box of the two corners is found by walking from cell to cell, with each cell split
 * into five tetrahedra; its entry gets the grid references of one tetrahedron's four vertices and
 * their weights. Setup must come before Compute: it takes the grid's counts and the locations.
 * Compute then fills the table through Search, which calls FindCell and, when the walk stops in a
 * cell without weights, FindTetraInCell. Each search starts from where an earlier one ended, and
 * entries left empty are retried in two backward passes.
 */
#include "vuvudod/scene/gridcellinterp.h"

#include "vuvudod/core/sighold.h"

#include <cmath>

namespace {

// The raw inverse-distance weight given to a vertex that the location coincides with; after
// normalising, that vertex takes nearly all the weight.
constexpr double kCoincident = 3.4028234659999998e+38;

// The five tetrahedra of a cell as vertex offsets (di, dj, dk); the vertex
// order is the order of the references and weights.
constexpr int kTetra[6][4][3] = {
    {{0, 0, 0}, {0, 1, 1}, {1, 1, 0}, {0, 1, 0}}, // T0
    {{1, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 1, 1}}, // T1
    {{0, 1, 1}, {0, 0, 0}, {1, 0, 1}, {0, 0, 1}}, // T2
    {{1, 1, 0}, {1, 0, 1}, {0, 0, 0}, {1, 0, 0}}, // T3
    {{0, 0, 0}, {1, 0, 1}, {1, 1, 0}, {0, 1, 1}}, // T4, the central one
};

// The six faces of a cell, in the order the walk tests them.
struct Face {
  int tet1, tri1[3]; // first triangle: tetrahedron and three of its vertices
  int tet2, tri2[3];
  bool either;       // crossed when either triangle is (k faces) or both
  int axis, step;    // the move: axis 0 i, 1 j, 2 k; +1 or -1
  int code, reentry; // code of the move, and of the move back
  int quad[4][3];    // the face's four points, taken as a tetrahedron
  int inside[3];     // k faces: the tetrahedra that may hold the point
};
// Walk order is j+, j-, i+, i-, k+, k-. Each face's reentry is the code of the opposite move, so e
// == f.reentry means the walk entered the current cell through face f, and crossing it again would
// go straight back.
constexpr Face kFaces[6] = {
    {0,
     {1, 2, 3},
     1,
     {1, 2, 3},
     false,
     1,
     +1,
     3,
     4,
     {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}},
     {-1, -1, -1}},
    {2,
     {1, 2, 3},
     3,
     {1, 2, 3},
     false,
     1,
     -1,
     4,
     3,
     {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}},
     {-1, -1, -1}},
    {1,
     {0, 1, 3},
     3,
     {0, 1, 3},
     false,
     0,
     +1,
     1,
     2,
     {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}},
     {-1, -1, -1}},
    {0,
     {0, 1, 3},
     2,
     {0, 1, 3},
     false,
     0,
     -1,
     2,
     1,
     {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}},
     {-1, -1, -1}},
    {1, {0, 2, 3}, 2, {0, 2, 3}, true, 2, +1, 5, 6, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}}, {1, 2, 4}},
    {0, {0, 2, 3}, 3, {0, 2, 3}, true, 2, -1, 6, 5, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 3, 4}},
};

// Points x on the plane satisfy n·x = h.
struct Plane {
  double n[3];
  double h;
};

// The plane through (a, b, d), with the differences, the normal and the
// offset rounded to single precision. Three points on a line span none.
Plane MakePlane(const Point3d& a, const Point3d& b, const Point3d& d) {
  // Both edges are taken from b and rounded to float; the normal is their cross product, so its
  // sign follows the order a, b, d.
  const float ax = static_cast<float>(a.x - b.x), ay = static_cast<float>(a.y - b.y),
              az = static_cast<float>(a.z - b.z);
  const float dx = static_cast<float>(d.x - b.x), dy = static_cast<float>(d.y - b.y),
              dz = static_cast<float>(d.z - b.z);
  Plane p;
  p.n[0] = static_cast<float>(static_cast<double>(ay) * dz - static_cast<double>(az) * dy);
  p.n[1] = static_cast<float>(static_cast<double>(az) * dx - static_cast<double>(ax) * dz);
  p.n[2] = static_cast<float>(static_cast<double>(ax) * dy - static_cast<double>(ay) * dx);
  // A zero normal, from collinear or repeated points, throws SlicePlaneError_c; Search catches it
  // around FindCell.
  if (p.n[0] == 0.0 && p.n[1] == 0.0 && p.n[2] == 0.0) throw SlicePlaneError_c();
  p.h = static_cast<float>(p.n[0] * b.x + p.n[1] * b.y + p.n[2] * b.z);
  return p;
}

// The parameter t of the intersection of the line s + t (p - s) with the
// plane; false when there is none (parallel line, or t = 0).
bool Intersect(const Plane& pl, const Point3d& s, const Point3d& p, double& t) {
  // Solves n·(s + t(p - s)) = h for t; the denominator is zero when the line runs parallel to the
  // plane.
  const double denominator = pl.n[0] * (p.x - s.x) + pl.n[1] * (p.y - s.y) + pl.n[2] * (p.z - s.z);
  if (denominator == 0.0) return false;
  t = (pl.h - (pl.n[0] * s.x + pl.n[1] * s.y + pl.n[2] * s.z)) / denominator;
  // A t of 0, with s on the plane, counts as no intersection.
  return t != 0.0;
}

Point3d At(const Point3d& s, const Point3d& p, double t) {
  return Point3d(s.x + t * (p.x - s.x), s.y + t * (p.y - s.y), s.z + t * (p.z - s.z));
}

double Distance(const Point3d& a, const Point3d& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Whether the segment from s to p crosses the plane of the triangle.
bool Crosses(const Point3d& a, const Point3d& b, const Point3d& d, const Point3d& s, const Point3d& p) {
  double t;
  // Only the triangle's plane is tested, not its extent, and the crossing must lie strictly
  // between s and p, so p lying on the plane is not a crossing.
  return Intersect(MakePlane(a, b, d), s, p, t) && t > 0.0 && t < 1.0;
}

} // namespace

// Four vertices in kTetra order, their centroid m, and each vertex's index into the grid's points.
struct GridCellInterpolator::Tetra {
  Point3d v[4];
  Point3d m;
  int32_t ref[4];
};

SlicePlaneError_c::SlicePlaneError_c() : AppError_c(nullptr, 0, 10, 117) {
  SetMsg(MsgStr(AppCatalogue(), 117));
}

GridCellInterpolator::GridCellInterpolator()
    : nx_(0), ny_(0), nz_(0), points_(0), grid_(nullptr), cornerA_{0, 0, 0}, cornerB_{0, 0, 0},
      walkSteps_(0) {}

// Without a grid, all counts and points_ are 0, so IsValid fails and ReferencePoint defers to
// Interpolate_c.
void GridCellInterpolator::Setup(const Point3d& cornerA, const Point3d& cornerB,
                                 const DataContainXD_c<Point3f>* grid, const Point3f* locations,
                                 int32_t count) {
  cornerA_[0] = cornerA.x;
  cornerA_[1] = cornerA.y;
  cornerA_[2] = cornerA.z;
  cornerB_[0] = cornerB.x;
  cornerB_[1] = cornerB.y;
  cornerB_[2] = cornerB.z;
  grid_ = grid;
  nx_ = grid ? grid->GetNX() : 0;
  ny_ = grid ? grid->GetNY() : 0;
  nz_ = grid ? grid->GetNZ() : 0;
  points_ = nx_ * ny_ * nz_;
  SetLocations(locations, count);
}

bool GridCellInterpolator::IsValid() const { return Interpolate_c::IsValid() && grid_ != nullptr; }

// Indices from 0 to points_ - 1 are grid points; any other index is passed to Interpolate_c.
Point3f GridCellInterpolator::ReferencePoint(int32_t r) const {
  if (!grid_ || r < 0 || r >= points_) return Interpolate_c::ReferencePoint(r);
  return grid_->GetData()[r];
}

// Offsets become row-major indices i + j nx + k nx ny. For example, with nx 4 and ny 3, cell (1,
// 1, 0) and offset (1, 1, 0) give 2 + 2 x 4 = 10. The centroid m is the mean of the four vertices.
void GridCellInterpolator::BuildTetra(const Cell& c, int t, Tetra& tet) const {
  const Point3f* data = grid_->GetData();
  tet.m.Set(0, 0, 0);
  for (int v = 0; v < 4; ++v) {
    const int32_t r =
        (c.i + kTetra[t][v][0]) + (c.j + kTetra[t][v][1]) * nx_ + (c.k + kTetra[t][v][2]) * nx_ * ny_;
    tet.ref[v] = r;
    tet.v[v] = Point3d(data[r]);
    tet.m.x += tet.v[v].x;
    tet.m.y += tet.v[v].y;
    tet.m.z += tet.v[v].z;
  }
  tet.m.Set(tet.m.x * 0.25, tet.m.y * 0.25, tet.m.z * 0.25);
}

// The point is inside when the segment from the centroid to it crosses no face plane; in a convex
// tetrahedron, that segment crosses a face plane only when the point lies beyond it.
bool GridCellInterpolator::PointInTetra(const Point3d& p, const Tetra& t) const {
  static constexpr int kFacesOfTetra[4][3] = {{0, 1, 2}, {1, 2, 3}, {0, 2, 3}, {0, 1, 3}};
  for (const auto& f : kFacesOfTetra)
    if (Crosses(t.v[f[0]], t.v[f[1]], t.v[f[2]], t.m, p)) return false;
  return true;
}

// Barycentric weights from distance ratios: the line V0-P meets plane V1V2V3 at Q, giving w0 =
// |PQ|/|V0Q|, and the line V1-Q meets edge V2V3 at R, which splits the rest. With V0 at the
// origin, V1, V2 and V3 the unit points on x, y and z, and P at (0.2, 0.2, 0.2): Q is (1/3, 1/3,
// 1/3), w0 = 0.4, R is (0, 0.5, 0.5), and w1 = w2 = w3 = 0.2.
void GridCellInterpolator::Weights(const Tetra& tet, const Point3d& p, InterpEntry_c& e) const {
  const Point3d* v = tet.v;
  double w[4];
  double tq;
  // Taken when V0-P is parallel to plane V1V2V3 or V0 lies on it; a location equal to V0 also
  // lands here, since the line's direction is zero.
  if (!Intersect(MakePlane(v[1], v[2], v[3]), v[0], p, tq)) {
    // No Q: inverse distances.
    double raw[4], sum = 0.0;
    for (int k = 0; k < 4; ++k) {
      const double d = Distance(p, v[k]);
      // A vertex at distance 0 gets kCoincident instead of a division by zero.
      raw[k] = d == 0.0 ? kCoincident : 1.0 / d;
      sum += raw[k];
    }
    for (int k = 0; k < 4; ++k) w[k] = raw[k] / sum;
  } else {
    const Point3d q = At(v[0], p, tq);
    const double v0q = Distance(v[0], q), pq = Distance(p, q);
    w[0] = pq / v0q;
    double tr;
    if (!Intersect(MakePlane(v[0], v[2], v[3]), v[1], q, tr)) {
      // Q is V1 (the location lies on the V0-V1 edge): the limit of the
      // general weights.
      w[1] = 1.0 - w[0];
      w[2] = w[3] = 0.0;
    } else {
      const Point3d r = At(v[1], q, tr);
      const double v0p = Distance(v[0], p), qr = Distance(q, r), v1r = Distance(v[1], r);
      const double v1q = Distance(v[1], q), rv3 = Distance(r, v[3]), rv2 = Distance(r, v[2]);
      const double v2v3 = Distance(v[2], v[3]);
      w[1] = v0p * qr / (v0q * v1r);
      w[2] = v0p * v1q * rv3 / (v0q * v1r * v2v3);
      w[3] = v0p * v1q * rv2 / (v0q * v1r * v2v3);
    }
  }
  float sum = 0.0f;
  for (int k = 0; k < 4; ++k) {
    e.reference[k] = tet.ref[k];
    e.weight[k] = static_cast<float>(w[k]);
    sum = sum + e.weight[k];
  }
  // A float sum above 1.001, or a NaN, rejects the weights: the entry is emptied but keeps its
  // coordinates.
  if (!(sum <= 1.001f)) e.SetEmpty(e.x, e.y, e.z);
}

// Picks the first corner tetrahedron, T0 to T3, whose face v0 v1 v2 (the one shared with T4) is
// not crossed on the way from its centroid to p. When all four are crossed, the central T4 is
// built and used. For an invalid cell, the empty entry set first is returned.
InterpEntry_c GridCellInterpolator::FindTetraInCell(const Cell& cell, const Point3d& p) const {
  InterpEntry_c e;
  e.SetEmpty(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
  if (!cell.IsValid()) return e;
  Tetra tets[5];
  for (int t = 0; t < 4; ++t) BuildTetra(cell, t, tets[t]);
  int chosen = 4;
  for (int t = 0; t < 4; ++t) {
    if (!Crosses(tets[t].v[0], tets[t].v[1], tets[t].v[2], tets[t].m, p)) {
      chosen = t;
      break;
    }
  }
  if (chosen == 4) BuildTetra(cell, 4, tets[4]);
  Weights(tets[chosen], p, e);
  return e;
}

// In each cell, the faces are tested in kFaces order, and the first one crossed and open to a move
// steps into the neighbour; e records that move's code, 0 before any move. The walk returns the
// cell with found set when weights were computed on the way, the cell itself when no face is
// crossed, and the default cell when it is blocked at the grid's edge or runs out of moves.
GridCellInterpolator::Cell GridCellInterpolator::FindCell(Cell c, const Point3d& p, int e, bool& found,
                                                          InterpEntry_c& entry) const {
  found = false;
  // For example, a 10 x 10 x 10 grid allows 60 moves before the walk gives up.
  const int64_t maxMoves = 2 * (static_cast<int64_t>(nx_) + ny_ + nz_);
  const Cell none;
  for (int64_t moves = 0;; ++moves) {
    ++walkSteps_;
    // A cell needs its far corner inside the grid (a grid with an axis of
    // fewer than two points has no cells).
    if (!c.IsValid() || c.i + 1 >= nx_ || c.j + 1 >= ny_ || c.k + 1 >= nz_) return none;
    const int64_t far =
        (c.i + 1) + static_cast<int64_t>(c.j + 1) * nx_ + static_cast<int64_t>(c.k + 1) * nx_ * ny_;
    if (!(far > 0 && far < points_)) return none;
    Tetra tets[5];
    for (int t = 0; t < 4; ++t) BuildTetra(c, t, tets[t]);
    bool tet4 = false;
    bool inside = true;
    bool moved = false;
    for (const Face& f : kFaces) {
      const Tetra& a = tets[f.tet1];
      const Tetra& b = tets[f.tet2];
      const bool c1 = Crosses(a.v[f.tri1[0]], a.v[f.tri1[1]], a.v[f.tri1[2]], a.m, p);
      const bool c2 = Crosses(b.v[f.tri2[0]], b.v[f.tri2[1]], b.v[f.tri2[2]], b.m, p);
      // A face across i or j counts as crossed only when the planes of both its triangles are; a k
      // face counts when either is.
      if (!(f.either ? (c1 || c2) : (c1 && c2))) continue;
      inside = false;
      // Only one k triangle is crossed: the tetrahedra listed in inside are tested directly, and
      // the first that holds p gives the weights.
      if (f.either && c1 != c2) {
        for (int t : f.inside) {
          if (t == 4 && !tet4) {
            BuildTetra(c, 4, tets[4]);
            tet4 = true;
          }
          if (PointInTetra(p, tets[t])) {
            entry.SetEmpty(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
            Weights(tets[t], p, entry);
            found = true;
            return c;
          }
        }
        // Entered through this face and in none of those tetrahedra: the move back is skipped, and
        // the cell counts as holding p unless a later face moves the walk on.
        if (e == f.reentry) inside = true;
      }
      int32_t* index[3] = {&c.i, &c.j, &c.k};
      const int32_t limits[3] = {nx_, ny_, nz_};
      // A move up needs the new cell's far corner inside the grid (index below limit - 2); a move
      // down needs index above 0. A crossed face that cannot be passed leaves inside false.
      const bool allowed = f.step > 0 ? *index[f.axis] < limits[f.axis] - 2 : *index[f.axis] > 0;
      if (inside || !allowed) continue;
      // About to go back through the face the walk entered by: the tetrahedron of the face's four
      // points is tested first, so a p lying against that face gets weights here instead.
      if (e == f.reentry) {
        Tetra quad;
        quad.m.Set(0, 0, 0);
        const Point3f* data = grid_->GetData();
        for (int v = 0; v < 4; ++v) {
          const int32_t r =
              (c.i + f.quad[v][0]) + (c.j + f.quad[v][1]) * nx_ + (c.k + f.quad[v][2]) * nx_ * ny_;
          quad.ref[v] = r;
          quad.v[v] = Point3d(data[r]);
          quad.m.Set(quad.m.x + quad.v[v].x, quad.m.y + quad.v[v].y, quad.m.z + quad.v[v].z);
        }
        quad.m.Set(quad.m.x * 0.25, quad.m.y * 0.25, quad.m.z * 0.25);
        if (PointInTetra(p, quad)) {
          entry.SetEmpty(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
          Weights(quad, p, entry);
          found = true;
          return c;
        }
      }
      *index[f.axis] += f.step;
      e = f.code;
      moved = true;
      break;
    }
    // With no move, a blocked crossed face gives the default cell; otherwise the current cell is
    // returned.
    if (!moved) return inside ? c : none;
    if (moves + 1 >= maxMoves) return none;
  }
}

// Compared in single precision against the box of the two corners, which may be given in either
// order; a NaN coordinate is outside.
bool GridCellInterpolator::InBox(const Point3d& p) const {
  const double v[3] = {p.x, p.y, p.z};
  for (int a = 0; a < 3; ++a) {
    const float x = static_cast<float>(v[a]);
    const float lo = static_cast<float>(std::fmin(cornerA_[a], cornerB_[a]));
    const float hi = static_cast<float>(std::fmax(cornerA_[a], cornerB_[a]));
    if (!(x >= lo && x <= hi)) return false;
  }
  return true;
}

// Weights found during the walk are stored as they are and leave start unchanged; otherwise the
// cell the walk stopped in becomes the next start and is weighted by FindTetraInCell. A
// SlicePlaneError_c from the walk moves start back to restart.
void GridCellInterpolator::Search(int32_t i, Cell& start, const Cell& restart) {
  const Point3f& loc = Locations()[i];
  const Point3d p(loc);
  InterpEntry_c& slot = MutableTable()[i];
  Cell cell;
  try {
    bool found = false;
    InterpEntry_c entry;
    cell = FindCell(start, p, 0, found, entry);
    if (found) {
      slot = entry;
      slot.x = loc.x;
      slot.y = loc.y;
      slot.z = loc.z;
      return;
    }
  } catch (const SlicePlaneError_c&) {
    cell = Cell();
    start = restart;
  }
  if (cell.IsValid()) start = cell;
  slot = FindTetraInCell(cell, p);
  slot.x = loc.x;
  slot.y = loc.y;
  slot.z = loc.z;
}

void GridCellInterpolator::Compute() {
  if (!IsValid()) {
    CheckValid();
    return;
  }
  // Counts FindCell iterations over the whole Compute.
  walkSteps_ = 0;
  SigHold_c hold;
  const int32_t count = GetCount();
  InterpEntry_c* table = MutableTable();
  const Point3f* locations = Locations();
  Cell start;
  start.i = 0;
  const Cell origin = start;
  // First pass, forward: each search walks from where the last one moved start; locations outside
  // the box are emptied and are never searched.
  for (int32_t i = 0; i < count; ++i) {
    if (i % 100 == 0) hold.Poll();
    if (InBox(Point3d(locations[i]))) {
      Search(i, start, origin);
    } else {
      table[i].SetEmpty(locations[i].x, locations[i].y, locations[i].z);
    }
  }
  // Second pass, backward: in-box entries still empty are retried, continuing from the current
  // start, with origin as the restart cell.
  for (int32_t i = count - 1; i >= 0; --i) {
    if (i % 100 == 0) hold.Poll();
    if (!table[i].IsValid() && InBox(Point3d(locations[i]))) Search(i, start, origin);
  }
  // Third pass, backward again: the start is the last cell (nx - 2, ny - 2, nz - 2), which is also
  // its restart cell.
  Cell last;
  last.i = nx_ - 2;
  last.j = ny_ - 2;
  last.k = nz_ - 2;
  start = last;
  for (int32_t i = count - 1; i >= 0; --i) {
    if (i % 100 == 0) hold.Poll();
    if (!table[i].IsValid() && InBox(Point3d(locations[i]))) Search(i, start, last);
  }
}

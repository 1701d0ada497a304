#include "vuvudod/fields/marchcubes.h"

#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/fields/isocases.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <memory>

namespace {

// Per-node flags of a slab.
constexpr uint8_t kAbove = 1;     // value >= level
constexpr uint8_t kMissing = 2;   // value not finite
constexpr uint8_t kEvaluated = 4; // bits 0 and 1 are valid
constexpr uint8_t kGradient = 8;  // the node's gradient is computed

struct MemFreeDeleter {
  void operator()(void* p) const { MemFree(p); }
};
using MemBlock = std::unique_ptr<void, MemFreeDeleter>;

// Per row i of a slab (the nodes of one i, j running): the state (above,
// missing) of its node j = 0, and the first and last j whose state differs
// from it (lo > hi when none does).
struct RowTrims {
  uint8_t* first;
  int32_t* lo;
  int32_t* hi;
};

// The slab work arrays: flags and node gradients of slabs k, k+1 and k+2,
// edge points and edge normals of slabs k and k+1 (three per node: its i-,
// j- and k-edge), and the row trims of the three slabs. Node (i, j) of a
// slab is entry i * si + j * sj, laid out like the values, so that reading
// a slab runs through both in order.
class IsoSlabs_c {
public:
  IsoSlabs_c(int32_t nx, int32_t ny) {
    const std::size_t nodes = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    for (int s = 0; s < 3; ++s) {
      flags[s] = static_cast<uint8_t*>(Take(nodes, __LINE__));
      std::fill(flags[s], flags[s] + nodes, 0);
      gradients[s] = static_cast<float*>(Take(nodes * 3 * sizeof(float), __LINE__));
      const std::size_t rows = static_cast<std::size_t>(nx);
      auto* block = static_cast<uint8_t*>(Take(rows * (2 * sizeof(int32_t) + 1), __LINE__));
      trims[s].lo = reinterpret_cast<int32_t*>(block);
      trims[s].hi = trims[s].lo + rows;
      trims[s].first = reinterpret_cast<uint8_t*>(trims[s].hi + rows);
    }
    for (int s = 0; s < 2; ++s) {
      points[s] = static_cast<float*>(Take(nodes * 9 * sizeof(float), __LINE__));
      normals[s] = static_cast<float*>(Take(nodes * 9 * sizeof(float), __LINE__));
    }
  }
  // Slab k + 1 becomes slab k; the oldest flag, gradient and trim arrays
  // become slab k + 2 (evaluated anew before use).
  void Rotate() {
    std::rotate(flags, flags + 1, flags + 3);
    std::rotate(gradients, gradients + 1, gradients + 3);
    std::rotate(trims, trims + 1, trims + 3);
    std::swap(points[0], points[1]);
    std::swap(normals[0], normals[1]);
  }

  uint8_t* flags[3];
  float* gradients[3];
  RowTrims trims[3];
  float* points[2];
  float* normals[2];

private:
  void* Take(std::size_t bytes, int line) {
    blocks_[taken_] = MemBlock(MemAllocate(bytes, "isosurf", line));
    return blocks_[taken_++].get();
  }
  MemBlock blocks_[13];
  int taken_ = 0;
};

class Marcher {
public:
  Marcher(const IsoField& f, float level, IsoTriangleBuffer& out)
      : f_(f), level_(level), out_(out), slabs_(f.nx, f.ny), table_(IsoCaseTable()) {
    iFast_ = std::abs(f.vi) <= std::abs(f.vj);
    si_ = iFast_ ? 1 : f.ny;
    sj_ = iFast_ ? f.nx : 1;
    for (int c = 0; c < kIsoCorners; ++c) cornerEdges_[c] = IsoCornerEdgeMask(c);
    for (int e = 0; e < kIsoEdges; ++e) {
      const IsoEdge& edge = kIsoEdgeTable[e];
      edgeSlab_[e] = edge.dk;
      edgeOffset_[e] = (edge.di * si_ + edge.dj * sj_) * 9 + edge.dir * 3;
    }
  }

  void Run() {
    SigHold_c hold;
    Evaluate(0, 0);
    if (f_.nz > 1) Evaluate(1, 1);
    EdgeVertices(0, 0, 1, 0);
    for (int32_t k = 0; k + 1 < f_.nz; ++k) {
      if (k + 2 < f_.nz) Evaluate(k + 2, 2);
      EdgeVertices(k + 1, 1, 2, 1);
      TriangulateSlab(k);
      slabs_.Rotate();
      hold.Poll();
    }
  }

private:
  float Value(int32_t i, int32_t j, int32_t k) const { return f_.values[i * f_.vi + j * f_.vj + k * f_.vk]; }
  const float* Point(int32_t i, int32_t j, int32_t k) const {
    return f_.points + 3 * (i * f_.pi + j * f_.pj + k * f_.pk);
  }
  std::size_t Node(int32_t i, int32_t j) const { return static_cast<std::size_t>(i * si_ + j * sj_); }

  static uint8_t State(float v, float level) {
    // Written without branches so that a row of them can run in vector
    // registers; a NaN fails both tests.
    const uint8_t finite = std::fabs(v) <= FLT_MAX;
    const uint8_t above = v >= level;
    return static_cast<uint8_t>(finite ? above : kMissing);
  }

  // Reads every value of slab s into the flags of a slot, in the order the
  // values are stored (the walk needs them all before it looks at them),
  // and notes for every row where its states change: the walk then passes
  // over the stretches of a row (and of its neighbour rows) that hold one
  // state, where no cube has a triangle.
  void Evaluate(int32_t s, int slot) {
    uint8_t* flags = slabs_.flags[slot];
    const RowTrims& t = slabs_.trims[slot];
    const int32_t nx = f_.nx, ny = f_.ny;
    const float level = level_;
    const float* plane = f_.values + s * f_.vk;
    const std::ptrdiff_t vi = f_.vi, vj = f_.vj;
    if (iFast_) {
      // Row by row of j: the trims of all rows i move together. Local
      // pointers that alias nothing keep the loop free of reloads.
      uint8_t* __restrict first = t.first;
      int32_t* __restrict los = t.lo;
      int32_t* __restrict his = t.hi;
      for (int32_t j = 0; j < ny; ++j) {
        const float* __restrict v = plane + j * vj;
        uint8_t* __restrict fl = flags + static_cast<std::size_t>(j) * nx;
        if (j == 0) {
          for (int32_t i = 0; i < nx; ++i) {
            const uint8_t state = State(v[i * vi], level);
            fl[i] = kEvaluated | state;
            first[i] = state;
            los[i] = ny;
            his[i] = -1;
          }
          continue;
        }
        // Two plain passes (states, then trims), each simple enough to run
        // in vector registers.
        if (vi == 1) {
          for (int32_t i = 0; i < nx; ++i) fl[i] = kEvaluated | State(v[i], level);
        } else {
          for (int32_t i = 0; i < nx; ++i) fl[i] = kEvaluated | State(v[i * vi], level);
        }
        for (int32_t i = 0; i < nx; ++i) {
          const bool differs = (fl[i] & (kAbove | kMissing)) != first[i];
          los[i] = (differs && los[i] == ny) ? j : los[i];
          his[i] = differs ? j : his[i];
        }
      }
    } else {
      for (int32_t i = 0; i < nx; ++i) {
        const float* v = plane + i * vi;
        uint8_t* fl = flags + static_cast<std::size_t>(i) * ny;
        const uint8_t first = State(v[0], level);
        int32_t lo = ny, hi = -1;
        for (int32_t j = 0; j < ny; ++j) {
          const uint8_t state = State(v[j * vj], level);
          fl[j] = kEvaluated | state;
          if (state != first) {
            if (lo == ny) lo = j;
            hi = j;
          }
        }
        t.first[i] = first;
        t.lo[i] = lo;
        t.hi[i] = hi;
      }
    }
  }

  // The stretch of j over which the given rows (slot, row i) can hold a
  // change of state: nothing (lo > hi) when all keep their first state and
  // the first states agree; the whole row when they do not agree.
  void Span(std::initializer_list<std::pair<int, int32_t>> rows, int32_t& lo, int32_t& hi) const {
    const auto& r0 = *rows.begin();
    const uint8_t first = slabs_.trims[r0.first].first[r0.second];
    lo = f_.ny;
    hi = -1;
    for (const auto& r : rows) {
      const RowTrims& t = slabs_.trims[r.first];
      if (t.first[r.second] != first) {
        lo = 0;
        hi = f_.ny - 1;
        return;
      }
      lo = std::min(lo, t.lo[r.second]);
      hi = std::max(hi, t.hi[r.second]);
    }
    // A change at j also concerns the edge and the cube from j - 1.
    if (lo <= hi) lo = std::max(lo - 1, 0);
  }

  // The node's gradient, computed on first need: central differences over
  // the neighbours that are not missing, unit length, pointing towards
  // decreasing values for a positive level.
  const float* Gradient(int32_t i, int32_t j, int32_t k, int slot) {
    const std::size_t n = Node(i, j);
    float* g = slabs_.gradients[slot] + 3 * n;
    uint8_t& flags = slabs_.flags[slot][n];
    if (flags & kGradient) return g;
    flags |= kGradient;
    const int32_t at[3] = {i, j, k};
    const int32_t size[3] = {f_.nx, f_.ny, f_.nz};
    double d[3];
    for (int axis = 0; axis < 3; ++axis) {
      int32_t lo[3] = {i, j, k}, hi[3] = {i, j, k};
      if (at[axis] >= 1) {
        lo[axis] = at[axis] - 1;
        if (!std::isfinite(Value(lo[0], lo[1], lo[2]))) lo[axis] = at[axis];
      }
      if (at[axis] < size[axis] - 1) {
        hi[axis] = at[axis] + 1;
        if (!std::isfinite(Value(hi[0], hi[1], hi[2]))) hi[axis] = at[axis];
      }
      const double dx =
          static_cast<double>(Point(hi[0], hi[1], hi[2])[axis]) - Point(lo[0], lo[1], lo[2])[axis];
      d[axis] = dx == 0.0
                    ? 0.0
                    : (static_cast<double>(Value(hi[0], hi[1], hi[2])) - Value(lo[0], lo[1], lo[2])) / dx;
    }
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double scale = length > 0.0 ? 1.0 / length : 0.0;
    if (level_ > 0.0f) scale = -scale;
    for (int axis = 0; axis < 3; ++axis) g[axis] = static_cast<float>(d[axis] * scale);
    return g;
  }

  // The vertices (and normals) where the edges starting at the nodes of
  // slab s cross the level; slot and next are the flag slots of s and s+1.
  void EdgeVertices(int32_t s, int slot, int next, int edgeSlot) {
    const int32_t nx = f_.nx, ny = f_.ny;
    const uint8_t* flags = slabs_.flags[slot];
    const uint8_t* above = s + 1 < f_.nz ? slabs_.flags[next] : nullptr;
    float* points = slabs_.points[edgeSlot];
    float* normals = slabs_.normals[edgeSlot];
    for (int32_t i = 0; i < nx; ++i) {
      int32_t lo, hi;
      const int32_t side = i + 1 < nx ? i + 1 : i;
      if (above)
        Span({{slot, i}, {slot, side}, {next, i}}, lo, hi);
      else
        Span({{slot, i}, {slot, side}}, lo, hi);
      for (int32_t j = lo; j <= hi; ++j) {
        const std::size_t n = Node(i, j);
        const uint8_t a = flags[n];
        if (a & kMissing) continue;
        // i-edge, j-edge, k-edge.
        const bool has[3] = {i + 1 < nx, j + 1 < ny, above != nullptr};
        const uint8_t b[3] = {has[0] ? flags[n + si_] : uint8_t(0), has[1] ? flags[n + sj_] : uint8_t(0),
                              has[2] ? above[n] : uint8_t(0)};
        for (int dir = 0; dir < 3; ++dir) {
          if (!has[dir] || (b[dir] & kMissing) || !((a ^ b[dir]) & kAbove)) continue;
          const int32_t i1 = i + (dir == 0), j1 = j + (dir == 1), s1 = s + (dir == 2);
          const double va = Value(i, j, s), vb = Value(i1, j1, s1);
          const double t = vb == va ? 0.0 : std::fabs((static_cast<double>(level_) - va) / (vb - va));
          const float* p0 = Point(i, j, s);
          const float* p1 = Point(i1, j1, s1);
          const float* g0 = Gradient(i, j, s, slot);
          const float* g1 = Gradient(i1, j1, s1, dir == 2 ? next : slot);
          float* p = points + 9 * n + 3 * dir;
          float* m = normals + 9 * n + 3 * dir;
          for (int c = 0; c < 3; ++c) {
            p[c] = static_cast<float>(p0[c] + t * (static_cast<double>(p1[c]) - p0[c]));
            m[c] = static_cast<float>(g0[c] + t * (static_cast<double>(g1[c]) - g0[c]));
          }
        }
      }
    }
  }

  void Reserve(int n) {
    const int64_t needed = (static_cast<int64_t>(out_.count) + n) * kIsoTriangleBytes;
    if (out_.capacity >= needed) return;
    const int64_t grown = static_cast<int64_t>(out_.capacity) + kIsoGrowBytes;
    // The capacity is an int32 byte count: beyond it, the manager's error.
    if (grown > INT32_MAX) throw Memory_Alloc("isosurf", __LINE__, grown);
    out_.records = static_cast<uint8_t*>(
        MemReallocate(out_.records, static_cast<std::size_t>(grown), "isosurf", __LINE__));
    out_.capacity = static_cast<int32_t>(grown);
  }

  // Case index of the cube at base node (i, j, k) from the values
  // themselves (for neighbours whose flags are not at hand).
  int CaseFromValues(int32_t i, int32_t j, int32_t k) const {
    int index = 0;
    for (int c = 0; c < kIsoCorners; ++c) {
      const IsoCorner& o = kIsoCornerTable[c];
      const float v = Value(i + o.di, j + o.dj, k + o.dk);
      if (std::isfinite(v) && v >= level_) index |= 1 << c;
    }
    return index;
  }

  // Square of the longest grid-cell edge at the base node (NaN-free when
  // any of the three is finite).
  double CellLimit(int32_t i, int32_t j, int32_t k) const {
    const float* p = Point(i, j, k);
    const float* q[3] = {Point(i + 1, j, k), Point(i, j + 1, k), Point(i, j, k + 1)};
    double longest = 0.0;
    for (const float* r : q) {
      const double dx = static_cast<double>(r[0]) - p[0], dy = static_cast<double>(r[1]) - p[1],
                   dz = static_cast<double>(r[2]) - p[2];
      longest = std::fmax(longest, dx * dx + dy * dy + dz * dz);
    }
    return longest;
  }

  // Writes a triangle at position count and keeps it when the filter
  // accepts it: finite vertices, no side of length 0, no side longer than
  // twice the longest cell edge at the cube's base node.
  void Emit(uint8_t cls, const uint8_t edges[3], std::size_t base, double limit2) {
    float vertex[9], normal[9];
    for (int v = 0; v < 3; ++v) {
      const int e = edges[v] - 1;
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(base) * 9 + edgeOffset_[e];
      const float* p = slabs_.points[edgeSlab_[e]] + at;
      const float* m = slabs_.normals[edgeSlab_[e]] + at;
      for (int c = 0; c < 3; ++c) {
        vertex[3 * v + c] = p[c];
        normal[3 * v + c] = m[c];
      }
    }
    uint8_t* r = out_.records + static_cast<std::size_t>(out_.count) * kIsoTriangleBytes;
    r[0] = cls;
    std::memcpy(r + 1, vertex, sizeof vertex);
    std::memcpy(r + 37, normal, sizeof normal);
    for (float x : vertex)
      if (!std::isfinite(x)) return;
    static const int sides[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    const double most = 4.0 * limit2;
    for (const auto& s : sides) {
      const float* a = vertex + 3 * s[0];
      const float* b = vertex + 3 * s[1];
      const double dx = static_cast<double>(a[0]) - b[0], dy = static_cast<double>(a[1]) - b[1],
                   dz = static_cast<double>(a[2]) - b[2];
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (d2 == 0.0 || d2 > most) return;
    }
    ++out_.count;
  }

  // Four flag bits of the nodes (i, j) and (i + 1, j) in slabs k and k + 1,
  // placed as corners 0, 1, 2, 3 (corners 4..7 are the same at j + 1).
  static int Quad(const uint8_t* f0, const uint8_t* f1, std::size_t n, std::size_t si, uint8_t bit) {
    return ((f0[n] & bit) ? 1 : 0) | ((f0[n + si] & bit) ? 2 : 0) | ((f1[n + si] & bit) ? 4 : 0) |
           ((f1[n] & bit) ? 8 : 0);
  }

  void TriangulateSlab(int32_t k) {
    const int32_t nx = f_.nx, ny = f_.ny;
    const uint8_t* f0 = slabs_.flags[0];
    const uint8_t* f1 = slabs_.flags[1];
    const std::size_t si = static_cast<std::size_t>(si_), sj = static_cast<std::size_t>(sj_);
    for (int32_t i = 0; i + 1 < nx; ++i) {
      int32_t lo, hi;
      Span({{0, i}, {0, i + 1}, {1, i}, {1, i + 1}}, lo, hi);
      hi = std::min(hi, ny - 2);
      if (lo > hi) continue;
      std::size_t n = Node(i, lo);
      int aboveLo = Quad(f0, f1, n, si, kAbove);
      int missLo = Quad(f0, f1, n, si, kMissing);
      for (int32_t j = lo; j <= hi; ++j, n += sj) {
        const int aboveHi = Quad(f0, f1, n + sj, si, kAbove);
        const int missHi = Quad(f0, f1, n + sj, si, kMissing);
        const int index = aboveLo | aboveHi << 4;
        const int missing = missLo | missHi << 4;
        aboveLo = aboveHi;
        missLo = missHi;
        const IsoCaseRow& row = table_[index];
        if (row.triangles == 0) continue;
        uint16_t missMask = 0;
        for (int c = 0; missing && c < kIsoCorners; ++c)
          if (missing & (1 << c)) missMask |= cornerEdges_[c];
        const double limit2 = CellLimit(i, j, k);
        Reserve(row.triangles);
        for (int t = 0; t < row.triangles; ++t) {
          if (row.edgeMask[t] & missMask) continue;
          Emit(row.cls, row.edges[t], n, limit2);
        }
        if (!row.complement) continue;
        for (int a = 0; a < row.faceCount; ++a) {
          const IsoFace& face = kIsoFaceTable[row.faces[a] - 1];
          const int32_t ni = i + face.di, nj = j + face.dj, nk = k + face.dk;
          if (ni < 0 || nj < 0 || nk < 0 || ni > nx - 2 || nj > ny - 2 || nk > f_.nz - 2) continue;
          if (table_[CaseFromValues(ni, nj, nk)].complement) continue;
          Reserve(2);
          for (const auto& patch : face.patch) {
            const uint8_t edges[3] = {static_cast<uint8_t>(patch[0]), static_cast<uint8_t>(patch[1]),
                                      static_cast<uint8_t>(patch[2])};
            const uint16_t mask = static_cast<uint16_t>((1u << (edges[0] - 1)) | (1u << (edges[1] - 1)) |
                                                        (1u << (edges[2] - 1)));
            if (mask & missMask) continue;
            Emit(kIsoPatchClass, edges, n, limit2);
          }
        }
      }
    }
  }

  const IsoField& f_;
  const float level_;
  bool iFast_;             // i runs fastest through the values
  std::ptrdiff_t si_, sj_; // node (i, j) of the slab arrays
  IsoTriangleBuffer& out_;
  IsoSlabs_c slabs_;
  const IsoCaseRow* table_;
  uint16_t cornerEdges_[kIsoCorners];
  int edgeSlab_[kIsoEdges];
  std::ptrdiff_t edgeOffset_[kIsoEdges];
};

} // namespace

void FreeIsoTriangles(IsoTriangleBuffer& buffer) {
  MemFree(buffer.records);
  buffer = IsoTriangleBuffer();
}

void MarchCubes(const IsoField& field, float level, IsoTriangleBuffer& buffer) {
  // A grid without a cube has no triangles (and needs no work arrays).
  if (field.nx < 2 || field.ny < 2 || field.nz < 2) return;
  Marcher marcher(field, level, buffer);
  marcher.Run();
}

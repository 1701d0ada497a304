#include "vuvudod/fields/marchcubes.h"

#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/fields/isocases.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <initializer_list>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Per-node flags of a slab.
constexpr uint8_t kAbove = 1;     // value >= level
constexpr uint8_t kMissing = 2;   // value not finite
constexpr uint8_t kEvaluated = 4; // bits 0 and 1 are valid
constexpr uint8_t kGradient = 8;  // the node's gradient is computed

// The blocks of the work arrays.
enum : int {
  kFlagsBlock = 0,      // 3 slabs: one byte per node
  kTrimsBlock = 3,      // 3 slabs: per row
  kGradientAtBlock = 6, // 3 slabs: per node, where its gradient is
  kGradientBlock = 9,   // 3 slabs: the gradients computed
  kEdgeAtBlock = 12,    // 2 slabs: per node, where the vertices of its edges are
  kVertexBlock = 14,    // 2 slabs: the vertices computed
};
static_assert(kVertexBlock + 2 == kIsoWorkBlocks, "every work block is named");

// Per row of a slab (a line of nodes along j, or along i): the state
// (above, missing) of its first node, and the first and last node whose
// state differs from it (lo > hi when none does).
struct RowTrims {
  uint8_t* first;
  int32_t* lo;
  int32_t* hi;
};

// Records of width floats in a work block, appended in the order they are
// computed, so that those of one slab lie together however sparse the
// surface is; the block grows by doubling and keeps its size for the next
// call.
struct RecordList {
  int block;
  int width;
  float* data;
  uint32_t count;
  uint32_t capacity;
};

// The slab work arrays: flags, row trims and node gradients of slabs k,
// k+1 and k+2, and the edge vertices (point and normal) of slabs k and k+1,
// each node naming the vertices of its i-, j- and k-edge. Node (i, j) of a
// slab is entry i * si + j * sj, laid out like the values, so that reading
// a slab runs through both in order. The trims are kept for the rows along
// j (one per i: the order the triangles come out in) and, when i runs
// fastest through the values, also for the rows along i (one per j: the
// order the vertices are computed in, through the grid as it is stored).
class IsoSlabs_c {
public:
  IsoSlabs_c(IsoWork& work, int32_t nx, int32_t ny, bool iFast) : work_(work) {
    const std::size_t nodes = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    // Vertex and gradient indices are 32-bit: three edges per node.
    if (nodes > UINT32_MAX / 3) throw Memory_Alloc("isosurf", __LINE__, INT64_MAX);
    for (int s = 0; s < 3; ++s) {
      flags[s] = static_cast<uint8_t*>(work_.Take(kFlagsBlock + s, nodes, "isosurf", __LINE__));
      std::fill(flags[s], flags[s] + nodes, 0);
      // lo and hi of the rows along j, then of those along i; the first
      // states after them.
      const std::size_t alongJ = static_cast<std::size_t>(nx),
                        alongI = iFast ? static_cast<std::size_t>(ny) : 0;
      auto* block = static_cast<uint8_t*>(
          work_.Take(kTrimsBlock + s, (alongJ + alongI) * (2 * sizeof(int32_t) + 1), "isosurf", __LINE__));
      int32_t* bounds = reinterpret_cast<int32_t*>(block);
      uint8_t* first = block + (alongJ + alongI) * 2 * sizeof(int32_t);
      trims[s] = RowTrims{first, bounds, bounds + alongJ};
      runs[s] =
          iFast ? RowTrims{first + alongJ, bounds + 2 * alongJ, bounds + 2 * alongJ + alongI} : trims[s];
      gradientAt[s] = static_cast<uint32_t*>(
          work_.Take(kGradientAtBlock + s, nodes * sizeof(uint32_t), "isosurf", __LINE__));
      gradients[s] = List(kGradientBlock + s, 3);
    }
    for (int s = 0; s < 2; ++s) {
      edgeAt[s] = static_cast<uint32_t*>(
          work_.Take(kEdgeAtBlock + s, nodes * 3 * sizeof(uint32_t), "isosurf", __LINE__));
      vertices[s] = List(kVertexBlock + s, 6);
    }
  }
  // Slab k + 1 becomes slab k; the oldest flag, gradient and trim arrays
  // become slab k + 2 (evaluated anew before use).
  void Rotate() {
    std::rotate(flags, flags + 1, flags + 3);
    std::rotate(trims, trims + 1, trims + 3);
    std::rotate(runs, runs + 1, runs + 3);
    std::rotate(gradientAt, gradientAt + 1, gradientAt + 3);
    std::rotate(gradients, gradients + 1, gradients + 3);
    std::swap(edgeAt[0], edgeAt[1]);
    std::swap(vertices[0], vertices[1]);
  }
  // Room for one more record; its index.
  uint32_t Append(RecordList& list) {
    if (list.count == list.capacity) {
      const std::size_t want = std::min<std::size_t>(
          std::max<std::size_t>(1024, 2 * static_cast<std::size_t>(list.capacity)), UINT32_MAX);
      list.data =
          static_cast<float*>(work_.Grow(list.block, want * list.width * sizeof(float), "isosurf", __LINE__));
      list.capacity = static_cast<uint32_t>(want);
    }
    return list.count++;
  }

  uint8_t* flags[3];
  RowTrims trims[3]; // rows along j
  RowTrims runs[3];  // rows along the axis running fastest through the values
  uint32_t* gradientAt[3];
  RecordList gradients[3];
  uint32_t* edgeAt[2];
  RecordList vertices[2];

private:
  RecordList List(int block, int width) const {
    const std::size_t capacity = work_.Size(block) / (width * sizeof(float));
    return RecordList{block, width, static_cast<float*>(work_.Block(block)), 0,
                      static_cast<uint32_t>(std::min<std::size_t>(capacity, UINT32_MAX))};
  }
  IsoWork& work_;
};

class Marcher {
public:
  Marcher(const IsoField& f, float level, IsoTriangleBuffer& out, IsoWork& work)
      : f_(f), level_(level), iFast_(std::abs(f.vi) <= std::abs(f.vj)), out_(out),
        slabs_(work, f.nx, f.ny, iFast_), table_(IsoCaseTable()) {
    si_ = iFast_ ? 1 : f.ny;
    sj_ = iFast_ ? f.nx : 1;
    for (int c = 0; c < kIsoCorners; ++c) cornerEdges_[c] = IsoCornerEdgeMask(c);
    for (int e = 0; e < kIsoEdges; ++e) {
      const IsoEdge& edge = kIsoEdgeTable[e];
      edgeSlab_[e] = edge.dk;
      edgeAt_[e] = (edge.di * si_ + edge.dj * sj_) * 3 + edge.dir;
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
    // A NaN fails both tests.
    const int32_t finite = std::fabs(v) <= FLT_MAX;
    const int32_t above = v >= level;
    return static_cast<uint8_t>((finite & above) | ((finite ^ 1) << 1));
  }

  // The states of a run of values, count of them stride apart. A run of
  // neighbouring values goes sixteen at a time through vector registers
  // where the machine has them; the rest one by one.
  static void States(const float* __restrict v, std::ptrdiff_t stride, int32_t count, float level,
                     uint8_t* __restrict flags) {
    int32_t n = 0;
#if defined(__SSE2__)
    if (stride == 1) {
      const __m128 at = _mm_set1_ps(level);
      const __m128 most = _mm_set1_ps(FLT_MAX);
      const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
      const __m128i above = _mm_set1_epi8(kAbove), missing = _mm_set1_epi8(kMissing),
                    evaluated = _mm_set1_epi8(kEvaluated);
      for (; n + 16 <= count; n += 16) {
        __m128i finite[4], high[4];
        for (int q = 0; q < 4; ++q) {
          const __m128 x = _mm_loadu_ps(v + n + 4 * q);
          finite[q] = _mm_castps_si128(_mm_cmple_ps(_mm_and_ps(x, magnitude), most));
          high[q] = _mm_castps_si128(_mm_cmpge_ps(x, at));
        }
        const __m128i f =
            _mm_packs_epi16(_mm_packs_epi32(finite[0], finite[1]), _mm_packs_epi32(finite[2], finite[3]));
        const __m128i h =
            _mm_packs_epi16(_mm_packs_epi32(high[0], high[1]), _mm_packs_epi32(high[2], high[3]));
        const __m128i state =
            _mm_or_si128(_mm_and_si128(_mm_and_si128(f, h), above), _mm_andnot_si128(f, missing));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(flags + n), _mm_or_si128(state, evaluated));
      }
    }
#endif
    for (; n < count; ++n) flags[n] = static_cast<uint8_t>(kEvaluated | State(v[n * stride], level));
  }

  // Bytes q (0..7) of a little-endian word that are not 0, as bit q each.
  static unsigned NonZeroBytes(uint64_t word) {
    unsigned bits = 0;
    for (unsigned q = 0; word; ++q, word >>= 8)
      if (word & 0xFF) bits |= 1u << q;
    return bits;
  }
  static uint64_t Word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  static constexpr uint64_t kStateBytes = 0x0303030303030303ull;

  // The first state of a row of count flags, and its first and last change.
  static void RowChange(const uint8_t* fl, int32_t count, const RowTrims& t, int32_t row) {
    const uint8_t first = fl[0] & (kAbove | kMissing);
    const uint64_t same = first * 0x0101010101010101ull;
    auto differs = [&](int32_t q) { return (fl[q] & (kAbove | kMissing)) != first; };
    // The first change from the start, the last from the end.
    int32_t lo = 1;
    while (lo + 8 <= count && ((Word(fl + lo) & kStateBytes) ^ same) == 0) lo += 8;
    while (lo < count && !differs(lo)) ++lo;
    int32_t hi = -1;
    if (lo < count) {
      hi = count - 1;
      while (hi - 8 >= lo && ((Word(fl + hi - 7) & kStateBytes) ^ same) == 0) hi -= 8;
      while (!differs(hi)) --hi;
    }
    t.first[row] = first;
    t.lo[row] = lo;
    t.hi[row] = hi;
  }

  // Reads every value of slab s into the flags of a slot, in the order the
  // values are stored (the walk needs them all before it looks at them),
  // and notes for every row where its states change: the walk then passes
  // over the stretches of a row (and of its neighbour rows) that hold one
  // state, where no cube has a triangle. States are compared eight at a
  // time; most of a slab is far from the surface and changes nothing.
  void Evaluate(int32_t s, int slot) {
    uint8_t* flags = slabs_.flags[slot];
    // The slot's gradients were those of the slab it held before: its flags
    // are made anew without them, so its list starts again, and holds at
    // most one plane's gradients.
    slabs_.gradients[slot].count = 0;
    const RowTrims& t = slabs_.trims[slot];
    const int32_t nx = f_.nx, ny = f_.ny;
    const float level = level_;
    const float* plane = f_.values + s * f_.vk;
    if (iFast_) {
      // Row by row of j: the trims of all rows i move together.
      uint8_t* first = t.first;
      int32_t* los = t.lo;
      int32_t* his = t.hi;
      for (int32_t j = 0; j < ny; ++j) {
        uint8_t* fl = flags + static_cast<std::size_t>(j) * nx;
        States(plane + j * f_.vj, f_.vi, nx, level, fl);
        RowChange(fl, nx, slabs_.runs[slot], j);
        if (j == 0) {
          for (int32_t i = 0; i < nx; ++i) {
            first[i] = fl[i] & (kAbove | kMissing);
            los[i] = ny;
            his[i] = -1;
          }
          continue;
        }
        auto note = [&](int32_t i) {
          if (los[i] == ny) los[i] = j;
          his[i] = j;
        };
        int32_t i = 0;
        for (; i + 8 <= nx; i += 8) {
          const uint64_t differs = (Word(fl + i) & kStateBytes) ^ Word(first + i);
          if (!differs) continue;
          for (unsigned bits = NonZeroBytes(differs), q = 0; bits; ++q, bits >>= 1)
            if (bits & 1) note(i + static_cast<int32_t>(q));
        }
        for (; i < nx; ++i)
          if ((fl[i] & (kAbove | kMissing)) != first[i]) note(i);
      }
    } else {
      for (int32_t i = 0; i < nx; ++i) {
        uint8_t* fl = flags + static_cast<std::size_t>(i) * ny;
        States(plane + i * f_.vi, f_.vj, ny, level, fl);
        RowChange(fl, ny, t, i);
      }
    }
  }

  // The stretch over which the given rows (slot, row) of a set of trims,
  // each length long, can hold a change of state: nothing (lo > hi) when
  // all keep their first state and the first states agree; the whole row
  // when they do not agree.
  void Span(const RowTrims (&set)[3], int32_t length, std::initializer_list<std::pair<int, int32_t>> rows,
            int32_t& lo, int32_t& hi) const {
    const auto& r0 = *rows.begin();
    const uint8_t first = set[r0.first].first[r0.second];
    lo = length;
    hi = -1;
    for (const auto& r : rows) {
      const RowTrims& t = set[r.first];
      if (t.first[r.second] != first) {
        lo = 0;
        hi = length - 1;
        return;
      }
      lo = std::min(lo, t.lo[r.second]);
      hi = std::max(hi, t.hi[r.second]);
    }
    // A change at a node also concerns the edge and the cube from the node
    // before it.
    if (lo <= hi) lo = std::max(lo - 1, 0);
  }

  // Where the node's gradient is in its slab's list, computed on first
  // need: central differences over the neighbours that are not missing,
  // unit length, pointing towards decreasing values for a positive level.
  uint32_t Gradient(int32_t i, int32_t j, int32_t k, int slot) {
    const std::size_t n = Node(i, j);
    uint8_t& flags = slabs_.flags[slot][n];
    if (flags & kGradient) return slabs_.gradientAt[slot][n];
    const int32_t at[3] = {i, j, k};
    const int32_t size[3] = {f_.nx, f_.ny, f_.nz};
    const std::ptrdiff_t valueStep[3] = {f_.vi, f_.vj, f_.vk};
    const std::ptrdiff_t pointStep[3] = {3 * f_.pi, 3 * f_.pj, 3 * f_.pk};
    const float* value = f_.values + (i * f_.vi + j * f_.vj + k * f_.vk);
    const float* point = Point(i, j, k);
    double d[3];
    for (int axis = 0; axis < 3; ++axis) {
      // The neighbours' steps from the node: -1 and +1, 0 where the grid
      // ends or the value is missing.
      const std::ptrdiff_t vs = valueStep[axis], ps = pointStep[axis];
      const std::ptrdiff_t lo = at[axis] >= 1 && std::isfinite(value[-vs]) ? -1 : 0;
      const std::ptrdiff_t hi = at[axis] < size[axis] - 1 && std::isfinite(value[vs]) ? 1 : 0;
      const double dx = static_cast<double>(point[hi * ps + axis]) - point[lo * ps + axis];
      d[axis] = dx == 0.0 ? 0.0 : (static_cast<double>(value[hi * vs]) - value[lo * vs]) / dx;
    }
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double scale = length > 0.0 ? 1.0 / length : 0.0;
    if (level_ > 0.0f) scale = -scale;
    RecordList& list = slabs_.gradients[slot];
    const uint32_t index = slabs_.Append(list);
    float* g = list.data + 3 * static_cast<std::size_t>(index);
    for (int axis = 0; axis < 3; ++axis) g[axis] = static_cast<float>(d[axis] * scale);
    slabs_.gradientAt[slot][n] = index;
    flags |= kGradient;
    return index;
  }

  // The vertices (and normals) where the edges starting at the nodes of
  // slab s cross the level; slot and next are the flag slots of s and s+1.
  // The nodes are visited row by row along the axis that runs fastest
  // through the values, so that the values and points read for them (and
  // for their gradients) come in the order they are stored.
  void EdgeVertices(int32_t s, int slot, int next, int edgeSlot) {
    const int32_t nx = f_.nx, ny = f_.ny;
    const int32_t rows = iFast_ ? ny : nx, length = iFast_ ? nx : ny;
    const uint8_t* flags = slabs_.flags[slot];
    const uint8_t* above = s + 1 < f_.nz ? slabs_.flags[next] : nullptr;
    RecordList& vertices = slabs_.vertices[edgeSlot];
    vertices.count = 0;
    uint32_t* edgeAt = slabs_.edgeAt[edgeSlot];
    const double level = level_;
    for (int32_t r = 0; r < rows; ++r) {
      int32_t lo, hi;
      const int32_t side = r + 1 < rows ? r + 1 : r;
      if (above)
        Span(slabs_.runs, length, {{slot, r}, {slot, side}, {next, r}}, lo, hi);
      else
        Span(slabs_.runs, length, {{slot, r}, {slot, side}}, lo, hi);
      for (int32_t q = lo; q <= hi; ++q) {
        const int32_t i = iFast_ ? q : r, j = iFast_ ? r : q;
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
          const double t = vb == va ? 0.0 : std::fabs((level - va) / (vb - va));
          const float* p0 = Point(i, j, s);
          const float* p1 = Point(i1, j1, s1);
          const int slot1 = dir == 2 ? next : slot;
          const uint32_t at0 = Gradient(i, j, s, slot);
          const uint32_t at1 = Gradient(i1, j1, s1, slot1);
          const float* g0 = slabs_.gradients[slot].data + 3 * static_cast<std::size_t>(at0);
          const float* g1 = slabs_.gradients[slot1].data + 3 * static_cast<std::size_t>(at1);
          const uint32_t index = slabs_.Append(vertices);
          float* v = vertices.data + 6 * static_cast<std::size_t>(index);
          for (int c = 0; c < 3; ++c) {
            v[c] = static_cast<float>(p0[c] + t * (static_cast<double>(p1[c]) - p0[c]));
            v[3 + c] = static_cast<float>(g0[c] + t * (static_cast<double>(g1[c]) - g0[c]));
          }
          edgeAt[3 * n + dir] = index;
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

  // Appends a triangle when the filter accepts it: finite vertices, no side
  // of length 0, no side longer than twice the longest cell edge at the
  // cube's base node.
  void Emit(uint8_t cls, const uint8_t edges[3], std::size_t base, double limit2) {
    float vertex[9], normal[9];
    for (int v = 0; v < 3; ++v) {
      const int e = edges[v] - 1;
      const RecordList& list = slabs_.vertices[edgeSlab_[e]];
      const uint32_t index = slabs_.edgeAt[edgeSlab_[e]][static_cast<std::ptrdiff_t>(3 * base) + edgeAt_[e]];
      // Every edge of a triangle crosses the level and was computed for
      // this slab; the check keeps a fault of that rule inside the arrays.
      if (index >= list.count) return;
      const float* x = list.data + 6 * static_cast<std::size_t>(index);
      for (int c = 0; c < 3; ++c) {
        vertex[3 * v + c] = x[c];
        normal[3 * v + c] = x[3 + c];
      }
    }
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
    uint8_t* r = out_.records + static_cast<std::size_t>(out_.count) * kIsoTriangleBytes;
    r[0] = cls;
    std::memcpy(r + 1, vertex, sizeof vertex);
    std::memcpy(r + 37, normal, sizeof normal);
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
      Span(slabs_.trims, ny, {{0, i}, {0, i + 1}, {1, i}, {1, i + 1}}, lo, hi);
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
  const bool iFast_;       // i runs fastest through the values
  std::ptrdiff_t si_, sj_; // node (i, j) of the slab arrays
  IsoTriangleBuffer& out_;
  IsoSlabs_c slabs_;
  const IsoCaseRow* table_;
  uint16_t cornerEdges_[kIsoCorners];
  int edgeSlab_[kIsoEdges];
  std::ptrdiff_t edgeAt_[kIsoEdges]; // of an edge's vertex index, from the base node's
};

} // namespace

void FreeIsoTriangles(IsoTriangleBuffer& buffer) {
  MemFree(buffer.records);
  buffer = IsoTriangleBuffer();
}

void MarchCubes(const IsoField& field, float level, IsoTriangleBuffer& buffer, IsoWork* work) {
  // A grid without a cube has no triangles (and needs no work arrays).
  if (field.nx < 2 || field.ny < 2 || field.nz < 2) return;
  IsoWork own;
  Marcher marcher(field, level, buffer, work ? *work : own);
  marcher.Run();
}

/*
 * Traces stream lines over a slice of nu by nv points: the in-plane components a and b are
 * followed along the in-plane axes u and v, and the normal coordinate w is read off the slice
 * surface. A Tracer seeds one cell in three along each axis and traces each seed forward and
 * backward in steps of 0.45 of the current cell's shorter edge. It leaves arrowheads in odd cells,
 * and a ProximityStore of visited points ends lines that come too close to others. Work arrays are
 * StreamWork blocks; a store that cannot grow ends the whole run with no lines.
 */
#include "vuvudod/fields/streamline.h"

#include "twClib/twerror.h"
#include "vuvudod/core/memmanager.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

// FLT_MAX and INT_MAX mark unset values, which FillStreamDefaults recognises.
StreamOptions UnsetStreamOptions() { return StreamOptions{{FLT_MAX, FLT_MAX, FLT_MAX}, INT_MAX}; }

// Axis 3 means oblique: then all three multipliers are used; otherwise only a and b are. For
// example, a=0, b=2 sets multiplier[1] to FLT_MAX (unused), and multipliers 0 and 2 become 1 if
// they are unset.
void FillStreamDefaults(StreamOptions& options, int a, int b) {
  const bool oblique = a == 3 || b == 3;
  for (int k = 0; k < 3; ++k) {
    if (!oblique && k != a && k != b)
      options.multiplier[k] = FLT_MAX;
    else if (options.multiplier[k] == FLT_MAX)
      options.multiplier[k] = 1.0f;
  }
  if (options.quality == INT_MAX) options.quality = kStreamFaster;
}

bool StreamPlaneAxes(int sliceAxis, int* u, int* v, int* w) {
  // Slice axis -> in-plane axes and normal.
  static constexpr int kAxes[3][3] = {{1, 2, 0}, {0, 2, 1}, {0, 1, 2}};
  if (sliceAxis < 0 || sliceAxis > 2) {
    msgprintf(0, 0, "%s: Unknown axis for stream lines %d", AppProgramName(), sliceAxis);
    return false;
  }
  *u = kAxes[sliceAxis][0];
  *v = kAxes[sliceAxis][1];
  *w = kAxes[sliceAxis][2];
  return true;
}

namespace {

// The index of the largest absolute component other than skip; ties keep the lower index. For
// example, {0.2, -0.9, 0.5} gives 1.
int Dominant(const double e[3], int skip) {
  int best = -1;
  for (int k = 0; k < 3; ++k)
    if (k != skip && (best < 0 || std::fabs(e[k]) > std::fabs(e[best]))) best = k;
  return best;
}

} // namespace

// e1 runs from point 0 to point 1 (one step along u) and e2 from point 0 to point nu (one row
// along v), so both sides need at least 2 points and edges of finite, nonzero length.
bool ObliqueStreamAxes(int32_t nu, int32_t nv, const float* points, ObliqueStreamPlane& plane) {
  if (nu < 2 || nv < 2 || !points) return false;
  double e1[3], e2[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = double(points[3 + k]) - points[k];
    e2[k] = double(points[3 * static_cast<std::size_t>(nu) + k]) - points[k];
  }
  const double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
  const double l2 = std::sqrt(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
  if (!(l1 > 0) || !(l2 > 0) || !std::isfinite(l1) || !std::isfinite(l2)) return false;
  plane.u = Dominant(e1, -1);
  plane.v = Dominant(e2, plane.u);
  // The three indices sum to 3, so this is the axis neither u nor v took; for example, u=2 and v=0
  // give w=1.
  plane.w = 3 - plane.u - plane.v;
  for (int k = 0; k < 3; ++k) {
    // Stored as absolute direction cosines of the two edges, each in 0 to 1.
    plane.e1[k] = static_cast<float>(std::fabs(e1[k]) / l1);
    plane.e2[k] = static_cast<float>(std::fabs(e2[k]) / l2);
  }
  return true;
}

// a and b must each hold count values; every point is projected through the plane's A and B.
void ProjectStreamComponents(const ObliqueStreamPlane& plane, int32_t count, const float* vx, const float* vy,
                             const float* vz, float* a, float* b) {
  for (int32_t p = 0; p < count; ++p) {
    const float v[3] = {vx[p], vy[p], vz[p]};
    a[p] = plane.A(v);
    b[p] = plane.B(v);
  }
}

namespace {

// The store could not grow: the computation ends.
struct StoreFull {};

// The tracer's blocks of the work arrays.
enum : int { kRecordsBlock = 0, kTableBlock = 1, kSeedBlock = 2, kArrowBlock = 3 };
// The tracer's four blocks end just before the stream-points block, so the two users of one
// StreamWork never share a block.
static_assert(kArrowBlock + 1 == kStreamPointsBlock, "the operator's blocks follow the tracer's");

// line and step let TooClose skip a line's own recent points; next chains records within one
// bucket by index.
struct StorePoint {
  int32_t line;
  int32_t step;
  float pos[3];
  int32_t next; // the next record of the same bucket, -1 at the end
};

// The proximity store. Records live in one array grown 1024 at a time
// (over the room a kept array already has, only counted); buckets over the
// two widest axes of the slice's box hold chains of record indices, so
// growing the array moves nothing that refers to it. Emptying bumps a
// generation number instead of touching every bucket.
class ProximityStore {
public:
  // Buckets are laid over the two axes with the widest finite extent of the slice's points; the
  // third axis is checked only in the distance test.
  ProximityStore(const StreamGrid& g, std::size_t limit, StreamWork& work) : limit_(limit), work_(work) {
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    const std::size_t n = static_cast<std::size_t>(g.nu) * g.nv;
    for (std::size_t p = 0; p < n; ++p)
      for (int k = 0; k < 3; ++k) {
        const float x = g.points[3 * p + k];
        if (!std::isfinite(x)) continue;
        lo[k] = std::min(lo[k], double(x));
        hi[k] = std::max(hi[k], double(x));
      }
    double extent[3];
    for (int k = 0; k < 3; ++k) extent[k] = hi[k] >= lo[k] ? hi[k] - lo[k] : 0.0;
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int x, int y) { return extent[x] > extent[y]; });
    // Buckets about one cell wide: a test then looks at one to four of them.
    const double cells = std::max(1.0, std::sqrt(double(std::max(g.nu - 1, 1)) * std::max(g.nv - 1, 1)));
    for (int d = 0; d < 2; ++d) {
      const int k = order[d];
      axis_[d] = k;
      origin_[d] = std::isfinite(lo[k]) ? lo[k] : 0.0;
      const double e = extent[k];
      int count = 1;
      if (e > 0 && std::isfinite(e)) {
        // The e/1024 floor caps the count at 1024 per axis.
        const double size = std::max(e / cells, e / 1024.0);
        count = static_cast<int>(std::min(1024.0, std::ceil(e / size)));
        count = std::max(count, 1);
        width_[d] = e / count;
      } else {
        width_[d] = 1.0;
      }
      buckets_[d] = count;
    }
    const std::size_t total = static_cast<std::size_t>(buckets_[0]) * buckets_[1];
    try {
      table_ =
          static_cast<Bucket_t*>(work_.Take(kTableBlock, total * sizeof(Bucket_t), "stream_pnts", __LINE__));
    } catch (Memory_Alloc& e) {
      e.Report();
      msgprintf(0, 0, "%s: ExpandListSpace: Unable to allocate memory\n", AppProgramName());
      // Table allocation failure ends the whole trace through TraceStreamLines.
      throw StoreFull();
    }
    // Zeroed stamps never equal the starting generation of 1, so every bucket starts empty.
    std::memset(static_cast<void*>(table_), 0, total * sizeof(Bucket_t));
    records_ = static_cast<StorePoint*>(work_.Block(kRecordsBlock));
  }

  // Old chains go stale through their stamps; Insert resets a stale bucket's head when it is first
  // used again.
  void Clear() {
    count_ = 0;
    ++generation_;
  }

  void Insert(const float pos[3], int32_t line, int32_t step) {
    int b[2];
    if (!Bucket(pos, b)) return; // a point that is not finite is near nothing
    // capacity_ starts at 0, so the first Insert always grows the records block.
    if (count_ == capacity_) Grow();
    StorePoint& r = records_[count_];
    r.line = line;
    r.step = step;
    std::memcpy(r.pos, pos, sizeof r.pos);
    Bucket_t& bucket = table_[static_cast<std::size_t>(b[1]) * buckets_[0] + b[0]];
    // A bucket last used in an earlier generation starts a new chain instead of linking to stale
    // records.
    if (bucket.stamp != generation_) {
      bucket.stamp = generation_;
      bucket.head = -1;
    }
    r.next = bucket.head;
    bucket.head = static_cast<int32_t>(count_);
    ++count_;
  }

  // Whether a recorded point lies within d of pos in x, in y and in z, not
  // counting points of the same line less than 4 steps away.
  bool TooClose(const float pos[3], int32_t line, int32_t step, float d) const {
    if (count_ == 0) return false;
    int from[2], to[2];
    for (int k = 0; k < 2; ++k) {
      const double x = pos[axis_[k]];
      if (!std::isfinite(x)) return false;
      from[k] = Index(k, x - d);
      to[k] = Index(k, x + d);
    }
    const StorePoint* rec = records_;
    for (int j = from[1]; j <= to[1]; ++j)
      for (int i = from[0]; i <= to[0]; ++i) {
        const Bucket_t& bucket = table_[static_cast<std::size_t>(j) * buckets_[0] + i];
        if (bucket.stamp != generation_) continue;
        for (int32_t r = bucket.head; r >= 0; r = rec[r].next) {
          const StorePoint& p = rec[r];
          if (p.line == line && std::abs(p.step - step) < 4) continue;
          if (std::fabs(p.pos[0] - pos[0]) <= d && std::fabs(p.pos[1] - pos[1]) <= d &&
              std::fabs(p.pos[2] - pos[2]) <= d)
            return true;
        }
      }
    return false;
  }

private:
  // Floors the offset over the bucket width and clamps it to 0..count-1; a NaN fails f > 0 and
  // gives 0. For example, origin 0, width 0.5 and x=1.3 give 2.
  int Index(int k, double x) const {
    const double f = std::floor((x - origin_[k]) / width_[k]);
    if (!(f > 0)) return 0;
    if (f >= buckets_[k] - 1) return buckets_[k] - 1;
    return static_cast<int>(f);
  }
  bool Bucket(const float pos[3], int b[2]) const {
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(pos[k])) return false;
    for (int k = 0; k < 2; ++k) b[k] = Index(k, pos[axis_[k]]);
    return true;
  }
  // Each growth adds 1024 records, up to limit_. The block may move, which is why chains hold
  // indices rather than pointers.
  void Grow() {
    const std::size_t want = capacity_ + 1024;
    if (want > limit_) {
      msgprintf(0, 0, "%s: ExpandPntSpace: Unable to allocate memory\n", AppProgramName());
      throw StoreFull();
    }
    try {
      records_ = static_cast<StorePoint*>(
          work_.Grow(kRecordsBlock, want * sizeof(StorePoint), "stream_pnts", __LINE__));
    } catch (Memory_Alloc& e) {
      e.Report();
      msgprintf(0, 0, "%s: ExpandPntSpace: Unable to allocate memory\n", AppProgramName());
      throw StoreFull();
    }
    capacity_ = want;
  }

  std::size_t limit_;
  StreamWork& work_;
  StorePoint* records_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0; // grows 1024 at a time, within the block's room or with it
  // A bucket's chain is valid only while its stamp is the store's generation.
  struct Bucket_t {
    int32_t head;
    uint32_t stamp;
  };
  Bucket_t* table_ = nullptr;
  uint32_t generation_ = 1;
  int axis_[2] = {0, 1};
  double origin_[2] = {0, 0};
  double width_[2] = {1, 1};
  int buckets_[2] = {1, 1};
};

class Tracer {
public:
  // cap_ is the most steps a line may take; for example, an 11 by 11 grid allows 268.9, so a line
  // stops after step 269.
  Tracer(const StreamGrid& g, std::size_t limit, StreamWork& work)
      : g_(g), ncu_(g.nu - 1), ncv_(g.nv - 1), store_(g, limit, work),
        cap_(double(g.nv) * double(g.nu) * 2.2222222) {
    const std::size_t cells = static_cast<std::size_t>(ncu_) * ncv_;
    seed_ = static_cast<uint8_t*>(work.Take(kSeedBlock, cells, "stream_pnts", __LINE__));
    arrow_ = static_cast<uint8_t*>(work.Take(kArrowBlock, cells, "stream_pnts", __LINE__));
    // Seeds go in cells whose i and j are both multiples of 3, arrowheads in cells whose i and j
    // are both odd. For example, 4 by 4 cells seed (0,0), (3,0), (0,3) and (3,3).
    for (int32_t j = 0; j < ncv_; ++j)
      for (int32_t i = 0; i < ncu_; ++i) {
        seed_[Cell(i, j)] = (i % 3 == 0 && j % 3 == 0);
        arrow_[Cell(i, j)] = (i % 2 == 1 && j % 2 == 1);
      }
    // The plane normal picks the axis plane the arrowheads open in.
    const float* p0 = P(0, 0);
    const float* p1 = P(g.nu - 1, 0);
    const float* p2 = P(0, g.nv - 1);
    const double e1[3] = {double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]};
    const double e2[3] = {double(p2[0]) - p0[0], double(p2[1]) - p0[1], double(p2[2]) - p0[2]};
    const double n[3] = {std::fabs(e1[1] * e2[2] - e1[2] * e2[1]), std::fabs(e1[2] * e2[0] - e1[0] * e2[2]),
                         std::fabs(e1[0] * e2[1] - e1[1] * e2[0])};
    // The largest component of the corner-edge normal wins, with ties going to z, then y, so heads
    // open in the axis plane that is closest to the slice.
    headAxis_ = (n[2] >= n[0] && n[2] >= n[1]) ? 2 : (n[1] >= n[0] ? 1 : 0);
    // Mean edge lengths, for cells whose edges are both 0.
    double su = 0, sv = 0;
    for (int32_t i = 0; i < ncu_; ++i) su += Distance(P(i, 0), P(i + 1, 0));
    for (int32_t j = 0; j < ncv_; ++j) sv += Distance(P(0, j), P(0, j + 1));
    meanU_ = ncu_ > 0 ? su / ncu_ : 0;
    meanV_ = ncv_ > 0 ? sv / ncv_ : 0;
    // Fallback sizes of 1 when the first row or column has no usable length.
    if (!(meanU_ > 0 && meanV_ > 0) || !std::isfinite(meanU_ + meanV_)) meanU_ = meanV_ = 1;
  }

  void Run(std::vector<StreamLine>& lines) {
    const bool better = g_.quality == kStreamBetter;
    // Better quality keeps every line in one store, so lines avoid each other. Faster quality
    // clears the store per seed, so only that seed's two halves are tested against each other.
    if (better) store_.Clear();
    int32_t seedNumber = 0;
    for (int32_t j = 0; j < ncv_; ++j)
      for (int32_t i = 0; i < ncu_; ++i) {
        // Seeds crossed by earlier lines were cleared and are skipped; seed numbers count only the
        // seeds that are traced, from 1.
        if (!seed_[Cell(i, j)]) continue;
        ++seedNumber;
        if (!better) store_.Clear();
        // Both halves carry the same seed number; a half with no step is dropped.
        for (int dir : {1, -1}) {
          StreamLine line;
          line.seed = seedNumber;
          if (Trace(i, j, dir, seedNumber, line)) lines.push_back(std::move(line));
        }
      }
  }

private:
  std::size_t Cell(int32_t i, int32_t j) const { return static_cast<std::size_t>(j) * ncu_ + i; }
  const float* P(int32_t i, int32_t j) const {
    return g_.points + 3 * (static_cast<std::size_t>(j) * g_.nu + i);
  }
  std::size_t Pt(int32_t i, int32_t j) const { return static_cast<std::size_t>(j) * g_.nu + i; }
  static double Distance(const float* a, const float* b) {
    const double dx = double(b[0]) - a[0], dy = double(b[1]) - a[1], dz = double(b[2]) - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }

  // The shorter in-plane edge of a cell; 0 (ends the trace) when it is not
  // a usable length.
  double Short(int32_t i, int32_t j, double* longer = nullptr) const {
    const double a = Distance(P(i, j), P(i + 1, j));
    const double b = Distance(P(i, j), P(i, j + 1));
    if (longer) *longer = std::max(a, b);
    const double s = std::min(a, b);
    // std::min passes a NaN edge through, and the isfinite test turns that, or an infinite edge,
    // into 0.
    return std::isfinite(s) ? s : 0.0;
  }

  // Steps between proximity tests in faster quality.
  int TestInterval(int32_t i, int32_t j) const {
    double longer;
    double shorter = Short(i, j, &longer);
    if (longer == 0 && shorter == 0) {
      longer = std::max(meanU_, meanV_);
      shorter = std::min(meanU_, meanV_);
    }
    // INT_MAX makes count % interval nonzero for any real step count, so no test is made.
    if (!(shorter > 0)) return INT_MAX;
    // 40 steps for a square cell, 100 more per unit of aspect excess; for example, edges of 2 and
    // 1 give 140.
    const double n = 40 + std::trunc(100 * (longer / shorter - 1));
    return n < 1e9 ? std::max(1, static_cast<int>(n)) : INT_MAX;
  }

  // Fractions of a position along u and v, from the cell's first corner to
  // its opposite corner.
  void Fractions(int32_t i, int32_t j, const float* pos, double* h, double* l) const {
    const float* p0 = P(i, j);
    const float* p2 = P(i + 1, j + 1);
    const double du = double(p2[g_.u]) - p0[g_.u], dv = double(p2[g_.v]) - p0[g_.v];
    *h = du != 0 ? (pos[g_.u] - double(p0[g_.u])) / du : 0.0;
    *l = dv != 0 ? (pos[g_.v] - double(p0[g_.v])) / dv : 0.0;
  }

  // Corner order is (i,j), (i+1,j), (i+1,j+1), (i,j+1): p at h=l=0, q at h=1, r at both 1, t at
  // l=1.
  static double Bilinear(double p, double q, double r, double t, double h, double l) {
    return p * (1 - h) * (1 - l) + q * h * (1 - l) + r * h * l + t * (1 - h) * l;
  }

  // The u coordinate of grid column k at the position's v (within row j),
  // and the v coordinate of grid row k at the position's u (within column i).
  double ColumnU(int32_t k, int32_t j, const float* pos) const {
    const float* a = P(k, j);
    const float* b = P(k, j + 1);
    const double dv = double(b[g_.v]) - a[g_.v];
    const double f = dv != 0 ? (pos[g_.v] - double(a[g_.v])) / dv : 0.0;
    return a[g_.u] + f * (double(b[g_.u]) - a[g_.u]);
  }
  double RowV(int32_t i, int32_t k, const float* pos) const {
    const float* a = P(i, k);
    const float* b = P(i + 1, k);
    const double du = double(b[g_.u]) - a[g_.u];
    const double f = du != 0 ? (pos[g_.u] - double(a[g_.u])) / du : 0.0;
    return a[g_.v] + f * (double(b[g_.v]) - a[g_.v]);
  }

  // Moves (i, j) to the cell holding the position; false when it lies
  // outside the grid.
  bool Walk(const float* pos, int32_t* ci, int32_t* cj) const {
    int32_t i = *ci, j = *cj;
    auto sign = [](double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); };
    for (int32_t guard = 0; guard <= ncu_; ++guard) {
      const double sg = sign(double(P(i + 1, j)[g_.u]) - P(i, j)[g_.u]);
      // A column with zero spacing stops movement along u.
      if (sg == 0 || (pos[g_.u] - ColumnU(i + 1, j, pos)) * sg <= 0) break;
      if (++i > ncu_ - 1) return false;
    }
    for (int32_t guard = 0; guard <= ncu_; ++guard) {
      const double sg = sign(double(P(i + 1, j)[g_.u]) - P(i, j)[g_.u]);
      if (sg == 0 || (pos[g_.u] - ColumnU(i, j, pos)) * sg >= 0) break;
      if (--i < 0) return false;
    }
    for (int32_t guard = 0; guard <= ncv_; ++guard) {
      const double sg = sign(double(P(i, j + 1)[g_.v]) - P(i, j)[g_.v]);
      if (sg == 0 || (pos[g_.v] - RowV(i, j + 1, pos)) * sg <= 0) break;
      if (++j > ncv_ - 1) return false;
    }
    for (int32_t guard = 0; guard <= ncv_; ++guard) {
      const double sg = sign(double(P(i, j + 1)[g_.v]) - P(i, j)[g_.v]);
      if (sg == 0 || (pos[g_.v] - RowV(i, j, pos)) * sg >= 0) break;
      if (--j < 0) return false;
    }
    *ci = i;
    *cj = j;
    return true;
  }

  // The normal coordinate of the slice surface over a cell at a position.
  float Surface(int32_t i, int32_t j, const float* pos) const {
    double h, l;
    Fractions(i, j, pos, &h, &l);
    const int w = g_.w;
    // Keeps the line on a curved slice by interpolating the corners' normal coordinates.
    return static_cast<float>(Bilinear(P(i, j)[w], P(i + 1, j)[w], P(i + 1, j + 1)[w], P(i, j + 1)[w], h, l));
  }

  // Requires at least two points. The tip is the newer point forward and the older backward, so
  // the head points along the field's direction. For example, d=(3,0,0) with headAxis_ 2 gives
  // w=(0,-1,0) and a base 1.556 back from the tip.
  void Arrowhead(StreamLine& line, int dir) const {
    const std::size_t n = line.points.size() / 3;
    const float* last = &line.points[3 * (n - 1)];
    const float* prev = &line.points[3 * (n - 2)];
    const float* tip = dir > 0 ? last : prev;
    const float* tail = dir > 0 ? prev : last;
    const float d[3] = {tip[0] - tail[0], tip[1] - tail[1], tip[2] - tail[2]};
    float w[3];
    switch (headAxis_) {
    case 2:
      w[0] = d[1] / 3, w[1] = -d[0] / 3, w[2] = 0;
      break;
    case 1:
      w[0] = -d[2] / 3, w[1] = 0, w[2] = d[0] / 3;
      break;
    default:
      w[0] = 0, w[1] = d[2] / 3, w[2] = -d[1] / 3;
      break;
    }
    float head[9];
    for (int k = 0; k < 3; ++k) {
      const float base = tip[k] - 0.5185185f * d[k];
      head[k] = base + w[k];
      head[3 + k] = tip[k];
      head[6 + k] = base - w[k];
    }
    // Three points per head: one wing, the tip, the other wing.
    line.heads.insert(line.heads.end(), head, head + 9);
  }

  bool Trace(int32_t ci, int32_t cj, int dir, int32_t lineNumber, StreamLine& line) {
    const bool better = g_.quality == kStreamBetter;
    double s = Short(ci, cj);
    if (!(s > 0)) return false;
    float pos[3];
    {
      const float* p0 = P(ci, cj);
      const float* p1 = P(ci + 1, cj);
      const float* p3 = P(ci, cj + 1);
      // The cell centre, taken as the corner plus half of each of its two edges.
      for (int k = 0; k < 3; ++k) pos[k] = p0[k] + 0.5f * (p1[k] - p0[k]) + 0.5f * (p3[k] - p0[k]);
    }
    // Clearing the starting seed keeps later passes from tracing it again.
    seed_[Cell(ci, cj)] = 0;
    // In better quality the seed point itself is not stored, so the backward half can start where
    // the forward half did.
    if (better && store_.TooClose(pos, lineNumber, 0, static_cast<float>(0.2 * s))) return false;
    // In faster quality the seed point is stored once, by the forward half.
    if (!better && dir > 0) store_.Insert(pos, lineNumber, 0);
    line.points.assign(pos, pos + 3);
    int32_t steps = 0;
    float circleFrom[3] = {pos[0], pos[1], pos[2]};
    float lastStep[3] = {0, 0, 0};
    const float* A = g_.a;
    const float* B = g_.b;
    for (;;) {
      if (!std::isfinite(pos[0]) || !std::isfinite(pos[1]) || !std::isfinite(pos[2]) ||
          !std::isfinite(lastStep[0]) || !std::isfinite(lastStep[1]) || !std::isfinite(lastStep[2]))
        break;
      const std::size_t c0 = Pt(ci, cj), c1 = Pt(ci + 1, cj), c2 = Pt(ci + 1, cj + 1), c3 = Pt(ci, cj + 1);
      // Any non-finite corner component stops the line at the cell's edge.
      if (!std::isfinite(A[c0]) || !std::isfinite(A[c1]) || !std::isfinite(A[c2]) || !std::isfinite(A[c3]) ||
          !std::isfinite(B[c0]) || !std::isfinite(B[c1]) || !std::isfinite(B[c2]) || !std::isfinite(B[c3]))
        break;
      double h, l;
      Fractions(ci, cj, pos, &h, &l);
      const double va = Bilinear(A[c0], A[c1], A[c2], A[c3], h, l) * g_.multiplierA;
      const double vb = Bilinear(B[c0], B[c1], B[c2], B[c3], h, l) * g_.multiplierB;
      const double speed = std::sqrt(va * va + vb * vb);
      if (!(speed > 0) || !std::isfinite(speed)) break;
      // Dividing by speed makes every step 0.45 of the shorter edge long. For example, s=1, va=3,
      // vb=4 give a displacement of (0.27, 0.36), length 0.45. The multipliers therefore change
      // direction but not step length.
      const double move = dir * 0.45 * s / speed;
      const float before[3] = {pos[0], pos[1], pos[2]};
      pos[g_.u] = static_cast<float>(pos[g_.u] + move * va);
      pos[g_.v] = static_cast<float>(pos[g_.v] + move * vb);
      const int32_t oldI = ci, oldJ = cj;
      const bool inside = Walk(pos, &ci, &cj);
      // A point that has left the grid takes w from the last cell, is still appended, and ends the
      // line.
      pos[g_.w] = inside ? Surface(ci, cj, pos) : Surface(oldI, oldJ, pos);
      for (int k = 0; k < 3; ++k) lastStep[k] = pos[k] - before[k];
      // Steps are negative on the backward half, which keeps the two halves' step numbers apart in
      // TooClose.
      steps += dir;
      line.points.insert(line.points.end(), pos, pos + 3);
      if (!better) store_.Insert(pos, lineNumber, steps);
      if (!inside) break;
      const std::size_t cell = Cell(ci, cj);
      if (arrow_[cell]) {
        Arrowhead(line, dir);
        // Each arrow cell yields one head across all lines.
        arrow_[cell] = 0;
      }
      seed_[cell] = 0;
      const int32_t count = std::abs(steps);
      if (better) {
        store_.Insert(pos, lineNumber, steps);
        // Better quality inserts, then tests at every step; the same-line window keeps the point
        // just inserted from matching itself.
        if (store_.TooClose(pos, lineNumber, steps, static_cast<float>(0.2 * s))) break;
      } else if (count % TestInterval(ci, cj) == 0 &&
                 store_.TooClose(pos, lineNumber, steps, static_cast<float>(0.2 * s))) {
        break;
      }
      // A line that has moved less than half a cell edge in 35 steps is circling or stalled and
      // stops.
      if (count % 35 == 0) {
        if (Distance(pos, circleFrom) < 0.5 * s) break;
        std::memcpy(circleFrom, pos, sizeof circleFrom);
      }
      if (count > cap_) break;
      // The step length follows the new cell's size.
      s = Short(ci, cj);
      if (!(s > 0)) break;
    }
    return steps != 0;
  }

  const StreamGrid& g_;
  const int32_t ncu_, ncv_;
  ProximityStore store_;
  const double cap_;
  uint8_t* seed_;  // per cell: a seed still to trace from
  uint8_t* arrow_; // per cell: an arrowhead still to leave
  int headAxis_ = 2;
  double meanU_ = 1, meanV_ = 1;
};

} // namespace

bool TraceStreamLines(const StreamGrid& grid, std::vector<StreamLine>& lines, std::size_t storeLimit,
                      StreamWork* work) {
  // Degenerate or missing input yields no lines but still succeeds.
  lines.clear();
  if (grid.nu < 2 || grid.nv < 2 || !grid.points || !grid.a || !grid.b) return true;
  StreamWork own;
  try {
    // Uses the caller's work arrays when given, otherwise ones that live only for this call.
    Tracer tracer(grid, storeLimit, work ? *work : own);
    tracer.Run(lines);
  } catch (const StoreFull&) {
    // A full store discards every line traced so far and reports failure.
    lines.clear();
    return false;
  }
  return true;
}

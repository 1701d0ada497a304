/*
 * The streamlines plot operator keeps options per vector name, answers option requests with the
 * slice's in-plane axes and component ranges, and plots. Plot works out the slice's plane axes and
 * the vector components the lines follow, then builds a key from components, update times,
 * quality, ranges, multipliers and z stretch. A cached line set whose key matches is drawn at
 * once. Otherwise the slice's points are copied into work arrays with z stretched, an oblique
 * slice's components are projected, the lines are traced with the interrupt hold released, and the
 * new record is committed to the cache and drawn.
 */
#include "vuvudod/fields/streamlineop.h"

#include "link/optionrecords.h"

#include "imaging/palette.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/draw/qglscopes.h"
#include "vuvudod/fields/arrowsop.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/fields/sliceopcache.h"
#include "vuvudod/scene/datascheme.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Tag of the cached line sets and of the operator's work arrays in the data space.
constexpr int32_t kStreamTag = 10;
// Distance, in units of the unit normal, that every line and arrowhead is shifted off the slice
// when drawn.
constexpr float kLineOffset = 1.5f;
constexpr int kOpaqueFieldColor = 10;
constexpr int kStreamColor = 11;

// The axis the lines are laid by: 3 for an oblique slice, whatever axis
// its plane was turned from.
int StreamAxisOf(const Slice& slice) { return slice.GetKind() == kObliqueSliceKind ? 3 : slice.GetAxis(); }

// A line's drawn strip ends at its first point with a non-finite coordinate; the points before it
// are still drawn.
bool Finite3(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

void DrawStreamCache(const StreamCache& cache, const Slice& slice) {
  SigHold_c hold;
  float origin[3] = {0, 0, 0};
  // The sign of the shift follows the normal's transformed z against the transformed origin's:
  // origin z 0 and normal z -0.3 give k = -1.5, so every point moves by -1.5 x normal. A zero
  // normal gives no shift.
  float normal[3] = {cache.normal[0], cache.normal[1], cache.normal[2]};
  QGLTransformPoint(origin, 1);
  QGLTransformPoint(normal, 1);
  const float k = normal[2] - origin[2] >= 0.0f ? kLineOffset : -kLineOffset;
  const float shift[3] = {k * cache.normal[0], k * cache.normal[1], k * cache.normal[2]};
  QGLStateSave_c unscaled;
  // The opaque-field colour is used when the colour index is swapped or the field is shown
  // undistorted, otherwise the stream colour.
  const bool opaqueField = slice.FieldShown && !slice.FieldDistorted;
  QGLSetColor(ColorIndexSwapped() || opaqueField ? kOpaqueFieldColor : kStreamColor);
  std::vector<float> strip;
  for (const StreamLine& line : cache.lines) {
    strip.clear();
    for (int32_t n = 0; n < line.PointCount(); ++n) {
      const float* p = &line.points[3 * static_cast<std::size_t>(n)];
      if (!Finite3(p)) break;
      for (int c = 0; c < 3; ++c) strip.push_back(p[c] + shift[c]);
    }
    // At least two points (6 floats) are needed for a polyline.
    if (strip.size() >= 6)
      QGLPolyline(reinterpret_cast<const float(*)[3]>(strip.data()), static_cast<int>(strip.size() / 3));
    for (int32_t h = 0; h < line.HeadCount(); ++h) {
      float head[9];
      // Each arrowhead's three corners get the same shift; c % 3 picks the coordinate of the
      // corner.
      for (int c = 0; c < 9; ++c) head[c] = line.heads[9 * static_cast<std::size_t>(h) + c] + shift[c % 3];
      QGLPolyline(reinterpret_cast<const float(*)[3]>(head), 3);
    }
    hold.Poll();
  }
}

} // namespace

StreamCache::StreamCache()
    : minA(FLT_MIN), minB(FLT_MIN), maxA(FLT_MIN), maxB(FLT_MIN), multiplierA(FLT_MIN), multiplierB(FLT_MIN) {
}

// Purge callback for a cached record: the record was built by placement new in a MemAllocate
// block, so its destructor is run explicitly before the block is freed. A null block does nothing.
void PurgeStreamCache(void* block) {
  StreamCache* record = static_cast<StreamCache*>(block);
  if (!record) return;
  record->~StreamCache();
  MemFree(record);
}

// The three multipliers sit in consecutive fields from XMulti, followed by the quality field.
StreamOptions ReadStreamOptions(const uint32_t* words) {
  OptionRecord_c record(kStreamOptionTable);
  record.DecodeWords(words);
  StreamOptions o;
  for (int k = 0; k < 3; ++k) o.multiplier[k] = record.F(streamopt::XMulti + k);
  o.quality = record.I(streamopt::Quality);
  return o;
}

StreamLines::StreamLines(Slice* owner)
    : PlotOperator("Plot StreamLines", owner), slice_(owner), work_(kStreamTag) {
  SetType(kTypeCode);
  SetVariableKind(kVector);
}

StreamLines::~StreamLines() = default;

// A vector without stored options gets the all-unset record, which FillStreamDefaults later
// completes.
StreamOptions StreamLines::OptionsOf(const std::string& vector) const {
  auto it = options_.find(vector);
  return it != options_.end() ? it->second : UnsetStreamOptions();
}

// Options are keyed by the current vector's name; with no variable set, nothing is stored.
void StreamLines::SetOptions(const uint32_t* words) {
  const std::string vector = TextOf(GetVariableName());
  if (vector.empty()) return;
  options_[vector] = ReadStreamOptions(words);
}

// Reply layout: for each axis an in-plane flag, a max and a min, then the option record at
// kStreamReplyOptionsAt. An oblique slice marks all three axes in plane; an axis slice marks only
// u and v. Ranges are fetched only for in-plane components the scheme has; a max left at -FLT_MAX
// goes out as 0, while an unfetched min goes out as FLT_MAX.
void StreamLines::GetOptions(uint8_t* record) {
  const std::string vector = TextOf(GetVariableName());
  int32_t inPlane[3] = {0, 0, 0};
  float max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX}, min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  const int axis = StreamAxisOf(*slice_);
  int a = 3, b = 3;
  if (axis == 3) {
    inPlane[0] = inPlane[1] = inPlane[2] = 1;
  } else if (axis >= 0 && axis <= 2) {
    int w = 0;
    StreamPlaneAxes(axis, &a, &b, &w);
    inPlane[a] = inPlane[b] = 1;
  }
  StreamOptions o = OptionsOf(vector);
  if (!vector.empty()) {
    DataScheme& scheme = FindDataScheme(slice_->GetSchemeId());
    twString names[3];
    scheme.GetVectorComponents(GetVariableName(), names[0], names[1], names[2]);
    for (int c = 0; c < 3; ++c)
      if (inPlane[c] && FindComponentScalar(scheme, names[c]) >= 0)
        slice_->GetScalarRange(names[c], &max[c], &min[c]);
  }
  if (axis >= 0 && axis <= 3) FillStreamDefaults(o, a, b);
  OptionRecord_c reply(kStreamReplyTable);
  for (int c = 0; c < 3; ++c) {
    reply.Set(streamreply::XInPlane + 3 * c, inPlane[c]);
    reply.SetF(streamreply::XMax + 3 * c, max[c] == -FLT_MAX ? 0.0f : max[c]);
    reply.SetF(streamreply::XMin + 3 * c, min[c]);
  }
  reply.Encode(record);
  OptionRecord_c options(kStreamOptionTable);
  for (int k = 0; k < 3; ++k) options.SetF(streamopt::XMulti + k, o.multiplier[k]);
  options.Set(streamopt::Quality, o.quality);
  options.Encode(record + kStreamReplyOptionsAt);
}

void StreamLines::Plot(int32_t schemeId, const twString& variable) {
  DataGrid& grid = FindDataGrid(schemeId);
  const int32_t position = slice_->IndexOfScheme(schemeId);
  const std::string name = TextOf(variable);
  // No variable name, or a scheme the slice does not hold, draws nothing.
  if (name.empty() || position < 0) return;
  twString names[3];
  grid.GetVectorComponents(variable, names[0], names[1], names[2]);
  const int32_t vector = grid.FindVector(variable);

  const int axis = StreamAxisOf(*slice_);
  const bool oblique = axis == 3;
  int u = 0, v = 1, w = 2;
  if (!oblique && !StreamPlaneAxes(axis, &u, &v, &w)) return;
  // The components the lines follow: a and b on an axis slice, all three
  // (projected) on an oblique one.
  int32_t component[3] = {-1, -1, INT_MAX};
  const int used[3] = {u, v, w};
  // On an axis slice c = 0, 1 take the u and v components; on an oblique slice c = 0..2 take x, y,
  // z. A missing component throws.
  for (int c = 0; c < (oblique ? 3 : 2); ++c) {
    component[c] = FindComponentScalar(grid, names[oblique ? c : used[c]]);
    if (component[c] < 0) throw SliceOpError_c("streamlineop", __LINE__, 96, slice_->NameText());
  }

  StreamOptions options = OptionsOf(name);
  FillStreamDefaults(options, oblique ? 3 : u, oblique ? 3 : v);
  const int32_t nu = slice_->GetNX(grid), nv = slice_->GetNY(grid);
  const float zStretch = Vuvu.zStretch;

  // Ranges and multipliers of the two in-plane components.
  float maxC[3] = {0, 0, 0}, minC[3] = {0, 0, 0};
  for (int c = 0; c < (oblique ? 3 : 2); ++c)
    slice_->GetScalarRange(names[oblique ? c : used[c]], &maxC[c], &minC[c]);
  float maxA = maxC[0], minA = minC[0], maxB = maxC[1], minB = minC[1];
  // Multipliers are picked by axis; an oblique slice replaces them below with their projections
  // onto e1 and e2.
  float multA = options.multiplier[u], multB = options.multiplier[v];
  ObliqueStreamPlane plane;
  if (oblique) {
    ScopedHold<ObjectLocations> locations(*slice_, position, -1);
    // The oblique plane is found from the slice's unstretched locations; a grid smaller than 2 x 2
    // or with a zero edge plots nothing. Example: e1 = (0.6, 0.8, 0) and maxC = (4, 2, 0) give
    // maxA = 0.6 x 4 + 0.8 x 2 = 4.
    if (!locations.Get() || !ObliqueStreamAxes(nu, nv, locations.Get(), plane)) return;
    u = plane.u, v = plane.v, w = plane.w;
    maxA = plane.A(maxC), minA = plane.A(minC), maxB = plane.B(maxC), minB = plane.B(minC);
    multA = plane.A(options.multiplier), multB = plane.B(options.multiplier);
  }
  // Unused components keep -1, so the key still compares all three.
  double updateTime[3] = {-1.0, -1.0, -1.0};
  for (int c = 0; c < 3; ++c)
    if (component[c] >= 0 && component[c] != INT_MAX) updateTime[c] = grid.GetUpdateTime(component[c]);

  const int32_t frame = grid.GetCurrentFrame();
  const Id_c time = grid.GetFrames() ? grid.GetFrames()->FrameTime(frame) : Id_c();
  // The cache cell is keyed by the scheme's position in the slice, the vector and the current
  // frame's time.
  Array_Ref cell(&cache_, position, vector, &time);
  // Every key field must match exactly; any change in a component, update time, quality, range,
  // multiplier or z stretch forces a new trace.
  auto same = [&](const StreamCache& r) {
    for (int c = 0; c < 3; ++c)
      if (r.component[c] != component[c] || r.updateTime[c] != updateTime[c]) return false;
    return r.quality == options.quality && r.minA == minA && r.minB == minB && r.maxA == maxA &&
           r.maxB == maxB && r.multiplierA == multA && r.multiplierB == multB && r.zStretch == zStretch;
  };
  {
    ScopedHold<DataSpaceLocked> lock(kStreamTag, cell.GetText());
    const StreamCache* r = static_cast<const StreamCache*>(lock.Get());
    if (r && same(*r)) {
      DrawStreamCache(*r, *slice_);
      return;
    }
  }

  // The hold stays on while the new record is set up; the record is attached to the fill before
  // tracing, with PurgeStreamCache as its purge callback.
  SigHold_c hold;
  DataSpaceFill fill(*cell.GetCell());
  TakeCellSpace(fill, kStreamTag, &PurgeStreamCache);
  void* block = MemAllocate(sizeof(StreamCache), "streamlineop", __LINE__);
  StreamCache* fresh = new (block) StreamCache();
  fill.Attach(fresh);
  bool traced = false;
  {
    ScopedHold<ObjectLocations> locations(*slice_, position, -1);
    std::unique_ptr<ScopedHold<ObjectValues>> values[3];
    for (int c = 0; c < (oblique ? 3 : 2); ++c)
      values[c] = std::make_unique<ScopedHold<ObjectValues>>(*slice_, position, component[c]);
    // Negative sizes count as 0; an empty slice skips tracing but still commits a record with no
    // lines.
    const std::size_t count = static_cast<std::size_t>(nu > 0 ? nu : 0) * (nv > 0 ? nv : 0);
    if (locations.Get() && count > 0) {
      DataSpaceWork<StreamWorkSpace>::Use work(work_);
      StreamWork& arrays = work->arrays;
      float* points = static_cast<float*>(
          arrays.Take(kStreamPointsBlock, 3 * count * sizeof(float), "streamlineop", __LINE__));
      for (int32_t j = 0; j < nv; ++j)
        for (int32_t i = 0; i < nu; ++i) {
          const std::size_t to = static_cast<std::size_t>(j) * nu + i;
          // PointIndex gives the slice's own location index; the copy reorders points into the
          // row-major j x nu + i layout StreamGrid expects and stretches z.
          const std::size_t from = static_cast<std::size_t>(slice_->PointIndex(grid, i, j));
          points[3 * to] = locations.Get()[3 * from];
          points[3 * to + 1] = locations.Get()[3 * from + 1];
          points[3 * to + 2] = locations.Get()[3 * from + 2] * zStretch;
        }
      // The plane normal from the first row and the first column.
      const float* p0 = &points[0];
      // p1 is the last point of the first row and p2 the first point of the last row; a zero or
      // non-finite cross product leaves a zero normal.
      const float* p1 = &points[3 * static_cast<std::size_t>(nu - 1)];
      const float* p2 = &points[3 * static_cast<std::size_t>(nv - 1) * nu];
      const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
      const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
      float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                    e1[0] * e2[1] - e1[1] * e2[0]};
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (int c = 0; c < 3; ++c)
        fresh->normal[c] = length > 0 && std::isfinite(length) ? n[c] / length : 0.0f;

      StreamGrid field;
      field.nu = nu;
      field.nv = nv;
      field.points = points;
      if (oblique) {
        // Projected components for an oblique slice live in the two blocks after the points,
        // reused from call to call.
        float* a = static_cast<float*>(
            arrays.Take(kStreamPointsBlock + 1, count * sizeof(float), "streamlineop", __LINE__));
        float* b = static_cast<float*>(
            arrays.Take(kStreamPointsBlock + 2, count * sizeof(float), "streamlineop", __LINE__));
        ProjectStreamComponents(plane, static_cast<int32_t>(count), values[0]->Get(), values[1]->Get(),
                                values[2]->Get(), a, b);
        field.a = a;
        field.b = b;
      } else {
        // On an axis slice the tracer reads the held component values directly.
        field.a = values[0]->Get();
        field.b = values[1]->Get();
      }
      field.u = u;
      field.v = v;
      field.w = w;
      field.multiplierA = multA;
      field.multiplierB = multB;
      field.quality = options.quality;
      ++computeCount_;
      // The trace runs with the interrupt hold released; the hold is taken again before the record
      // is finished.
      hold.Release();
      traced = TraceStreamLines(field, fresh->lines, kStreamStoreUnlimited, &arrays);
      hold.Hold();
    } else {
      traced = true;
    }
  }
  if (!traced) return; // the store could not grow: nothing is kept
  // The key is written only after a successful trace, so a record is committed only once its lines
  // are complete.
  for (int c = 0; c < 3; ++c) {
    fresh->component[c] = component[c];
    fresh->updateTime[c] = updateTime[c];
  }
  fresh->axis[0] = u, fresh->axis[1] = v, fresh->axis[2] = w;
  fresh->quality = options.quality;
  fresh->minA = minA, fresh->minB = minB, fresh->maxA = maxA, fresh->maxB = maxB;
  fresh->multiplierA = multA, fresh->multiplierB = multB;
  fresh->zStretch = zStretch;
  fill.Commit();

  // The drawn record is read back from the cache under a lock on the committed fill's id.
  ScopedHold<DataSpaceLocked> lock(kStreamTag, fill.Id());
  if (const StreamCache* r = static_cast<const StreamCache*>(lock.Get())) DrawStreamCache(*r, *slice_);
}

PlotOperator* MakeStreamLines(Slice& slice) { return new StreamLines(&slice); }

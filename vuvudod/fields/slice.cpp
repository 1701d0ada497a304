/*
 * Keeps a list of every slice and gives the slice kinds their shared machinery. It draws each
 * scheme's outline from a cached border strip and works out the slice plane once. It finds scalar
 * and vector ranges, either for the slice's own grid or across every slice. It hands out cached
 * location and value arrays that stay locked until released. GridSlice copies a grid's plane into
 * cache cells, and PlaneSlice caches sampled per-point maxima and minima per grid and scalar.
 * CreateGridSlices makes a GridSlice for each grid of a class that is flat along one axis.
 */
#include "vuvudod/fields/slice.h"

#include "link/msgcatalog.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/fields/slicecache.h"
#include "vuvudod/fields/sliceguards.h"
#include "vuvudod/fields/sliceoperators.h"
#include "vuvudod/scene/dataclass.h"
#include "vuvudod/symbols/colorbar.h"
#include "vuvudod/symbols/scale.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A function-local static, filled by the Slice constructor and emptied by the destructor, so the
// list holds exactly the live slices.
std::vector<Slice*>& Slices() {
  static std::vector<Slice*> slices;
  return slices;
}

// The outline of one scheme in its data space.
class SliceOutline : public DataSpaceObject {
public:
  // Holds count point triples from MemAllocate and frees them in the destructor; copying is
  // deleted so the block is freed only once.
  explicit SliceOutline(int32_t count)
      : points(static_cast<float (*)[3]>(
            MemAllocate(sizeof(float[3]) * static_cast<std::size_t>(count), "slice", __LINE__))),
        count(count) {}
  ~SliceOutline() override { MemFree(points); }
  SliceOutline(const SliceOutline&) = delete;
  SliceOutline& operator=(const SliceOutline&) = delete;
  float (*points)[3];
  int32_t count;
};

} // namespace

// The message text comes from the catalogue entry of the code, with the name filled in.
SliceError_c::SliceError_c(int line, int code, const char* name) : AppMsgError_c("slice", line, 10, code) {
  SetMsg(MsgStr(AppCatalogue(), code, TextOf(name).c_str()));
}

const std::vector<Slice*>& SliceList() { return Slices(); }

// --- Slice -----------------------------------------------------------------

Slice::Slice(const SliceDefinition& definition, int32_t classId)
    : DataObject(definition.name.c_str(), classId, kSlice, definition.gridId), plane_(definition.plane) {
  // All four words at FLT_MAX mark the plane as not yet worked out; GetPlane computes it on first
  // use.
  for (float& w : planeEquation_) w = FLT_MAX;
  Slices().push_back(this);
}

Slice::~Slice() {
  // The bar may have gone already: nothing to do then.
  if (colorBarId_ != -1) DeleteColorBar(colorBarId_);
  // Erase-remove drops this slice wherever it appears in the list.
  auto& list = Slices();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Spaces still handed out go with their cells.
  for (const auto& h : held_) DataSpaceUnlock(h.second);
}

void Slice::MakeColorBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The old bar is deleted and its id reset before the new one is made, so a failing
  // MakeColorBarFor leaves -1 and the destructor never deletes the old bar a second time.
  if (colorBarId_ != -1) {
    DeleteColorBar(colorBarId_);
    colorBarId_ = -1;
  }
  colorBarId_ = MakeColorBarFor(GetId(), x0, y0, x1, y1);
}

void Slice::Announce() {
  SndBackMsg(BACK_OBJECT_ADDED, static_cast<const char*>(GetName()), static_cast<int32_t>(kSlice), GetId(),
             GetSchemeId(), 0);
  SendSchemeIds();
}

int32_t Slice::SchemeAt(int32_t position) {
  const auto& ids = SchemeIds();
  // With three schemes, positions 0 to 2 are valid; position 3 or -1 throws code 95.
  if (position < 0 || position >= static_cast<int32_t>(ids.size())) throw SliceError_c(__LINE__, 95);
  return ids[static_cast<std::size_t>(position)];
}

Id_c Slice::TimeId(DataGrid& grid, bool locations) {
  // An empty time gives one cache cell that every frame shares, for static locations, frameless
  // grids or a negative frame index.
  if (locations && !grid.LocationsVaryInTime()) return Id_c();
  SchemeFrames* frames = grid.GetFrames();
  if (!frames) return Id_c();
  const int32_t index = frames->FrameIndex();
  return index < 0 ? Id_c() : frames->FrameTime(index);
}

void Slice::NoteHeld(int32_t position, int32_t second, int32_t spaceId) {
  // second is -2 for locations and the scalar index for values, matching the keys of the caches.
  held_[std::make_pair(position, second)] = spaceId;
}

void Slice::ReleaseHeld(int32_t position, int32_t second) {
  auto it = held_.find(std::make_pair(position, second));
  // A key that is not held is ignored, so releasing twice does nothing.
  if (it == held_.end()) return;
  DataSpaceUnlock(it->second);
  held_.erase(it);
}

float* Slice::HeldArray(Array& cache, int32_t position, int32_t second, const Id_c& time, double stamp,
                        const std::function<void*(Array_Ref&)>& make) {
  Array_Ref ref(&cache, position, second, &time);
  // A hit skips make entirely; only a miss counts a computation, and make must fill and commit the
  // cell itself.
  void* block = SliceCacheLookup(ref, kArrayTag, stamp);
  if (!block) {
    ++computeCount_;
    block = make(ref);
    if (!block) throw SliceError_c(__LINE__, 95);
  }
  // Hit or miss, the cell's space is recorded as held and stays locked until the matching Release
  // call.
  NoteHeld(position, second, ref.GetText());
  return static_cast<float*>(block);
}

// Locations are always held under second -2, so the passthrough value plays no part in the key.
void Slice::ReleaseLocations(int32_t position, int32_t) { ReleaseHeld(position, -2); }
void Slice::ReleaseScalar(int32_t position, int32_t scalar) { ReleaseHeld(position, scalar); }

// The base slice has no range and no size; zero counts make DrawOutline and GetNumPoints yield
// nothing.
void Slice::GetGridRange(DataGrid&, const twString&, float*, float*) {}
int32_t Slice::GetNX(DataGrid&) { return 0; }
int32_t Slice::GetNY(DataGrid&) { return 0; }

bool FindSliceScalarPass(Slice& slice, int32_t schemeId, const twString& variable, SliceScalarPass& pass) {
  // The grid is looked up before the variable is checked, so an unknown scheme raises its error
  // even for an empty variable.
  DataGrid& grid = FindDataGrid(schemeId);
  if (TextOf(variable).empty()) return false;
  pass.grid = &grid;
  pass.scalar = grid.FindScalar(variable);
  pass.position = slice.IndexOfScheme(schemeId);
  // pass may be partly filled when false is returned; callers should use it only after true.
  if (pass.scalar < 0 || pass.position < 0) return false;
  const int32_t frame = grid.GetCurrentFrame();
  pass.time = grid.GetFrames() ? grid.GetFrames()->FrameTime(frame) : Id_c();
  return true;
}

int32_t Slice::GetNumPoints(int32_t schemeId, int32_t) {
  DataGrid& grid = FindDataGrid(schemeId);
  return GetNX(grid) * GetNY(grid);
}

void Slice::DrawOutline(int32_t schemeId) {
  const int32_t p = IndexOfScheme(schemeId);
  DataGrid& grid = FindDataGrid(schemeId);
  const int32_t nx = GetNX(grid), ny = GetNY(grid);
  if (nx < 1 || ny < 1) return;
  const Id_c time = TimeId(grid, true);
  Array_Ref ref(&outlineCache_, p, -2, &time);
  // The outline cell is keyed like the locations (position, -2, location time), so a static grid
  // builds its outline once for all frames.
  DataSpaceHandle<SliceOutline> handle(*ref.GetCell(), kOutlineTag);
  SliceOutline* outline = handle.Get();
  if (!outline) {
    const int32_t frame = grid.GetFrames() ? grid.GetCurrentFrame() : -1;
    ScopedHold<ObjectLocations> locations(*this, p, frame);
    const float* L = locations.Get();
    // Without locations nothing is cached, and a later call tries again.
    if (!L) return;
    // The border walk visits the bottom row, right column, top row backwards and left column
    // backwards. Corners repeat, giving 2(nx+ny) points: nx=3, ny=2 gives 3+2+3+2=10.
    std::unique_ptr<SliceOutline> made(new SliceOutline(2 * (nx + ny)));
    int32_t n = 0;
    auto take = [&](int32_t i, int32_t j) {
      // Points are addressed through the virtual Index2, so subclasses with their own ordering are
      // walked correctly.
      std::memcpy(made->points[n++], L + 3 * static_cast<int64_t>(Index2(nx, i, j)), sizeof(float[3]));
    };
    for (int32_t i = 0; i < nx; ++i) take(i, 0);
    for (int32_t j = 0; j < ny; ++j) take(nx - 1, j);
    for (int32_t i = nx - 1; i >= 0; --i) take(i, ny - 1);
    for (int32_t j = ny - 1; j >= 0; --j) take(0, j);
    // Signals are held while ownership passes from made to the handle, so an interrupt cannot fall
    // between the release and the Set.
    SigHold_c hold;
    outline = handle.Set(made.release());
  }
  QGLPolyline(outline->points, outline->count);
  // The commit comes after drawing, so the outline is read while the handle still guards it.
  handle.Commit();
}

void Slice::Update() {
  QGLSetColor(ScaleColorSteps()[6]);
  // The loop runs over a copy of the ids rather than the live list.
  const std::vector<int32_t> schemes = SchemeIds();
  for (int32_t id : schemes) DrawOutline(id);
}

void Slice::GetScalarRange(const twString& name, float* max, float* min) {
  // With the objects flag at 1, only this slice's own grid counts; otherwise the range spans every
  // scheme of every slice.
  if (GetObjectsFlag() == 1) {
    GetGridRange(FindDataGrid(GetSchemeId()), name, max, min);
    return;
  }
  float hi = -FLT_MAX, lo = FLT_MAX;
  const std::vector<Slice*> slices = Slices();
  for (Slice* slice : slices) {
    const std::vector<int32_t> schemes = slice->SchemeIds();
    for (int32_t id : schemes) {
      try {
        float m = -FLT_MAX, n = FLT_MAX;
        slice->GetGridRange(FindDataGrid(id), name, &m, &n);
        hi = std::max(hi, m);
        lo = std::min(lo, n);
      } catch (twError&) {
        // A slice whose grid lacks the scalar takes no part.
      }
    }
  }
  // When no grid supplied a range, both bounds stay at their starting values and code 101 is
  // raised with the slice's name.
  if (hi == -FLT_MAX || lo == FLT_MAX) throw SliceError_c(__LINE__, 101, NameText());
  *max = hi;
  *min = lo;
}

void Slice::GetVectorRange(const twString& name, float* max, float* min) {
  twString x, y, z;
  FindDataGrid(GetSchemeId()).GetVectorComponents(name, x, y, z);
  // Gives the larger of the root-sum-squares of the component maxima and of the minima. For x in
  // [-4, 3] and y in [0, 4]: sumMax=9+16=25 gives 5, sumMin=16+0=16 gives 4, so max is 5 and min
  // is always 0.
  double sumMax = 0.0, sumMin = 0.0;
  for (const twString* c : {&x, &y, &z}) {
    // A component the vector does not have adds nothing.
    if (IsAbsentComponent(*c)) continue;
    float m = 0.0f, n = 0.0f;
    GetScalarRange(*c, &m, &n);
    sumMax += static_cast<double>(m) * m;
    sumMin += static_cast<double>(n) * n;
  }
  *max = static_cast<float>(std::max(std::sqrt(sumMax), std::sqrt(sumMin)));
  *min = 0.0f;
}

void Slice::GetPlane(float plane[4]) {
  bool unset = true;
  // The plane is computed only while all four words are still FLT_MAX; after that, even a zero
  // result is reused.
  for (float w : planeEquation_) unset = unset && w == FLT_MAX;
  if (unset) {
    DataGrid& grid = FindDataGrid(GetSchemeId());
    const int32_t nx = GetNX(grid), ny = GetNY(grid);
    const int32_t p = IndexOfScheme(GetSchemeId());
    double n[3] = {0, 0, 0}, d = 0.0;
    if (nx > 0 && ny > 0) {
      // Frame 0's locations are used whatever the current frame.
      ScopedHold<ObjectLocations> locations(*this, p, 0);
      const float* L = locations.Get();
      if (L) {
        // Three corners are used: the first point, the end of the first row and the last point.
        // The normal is (P0-P1)×(P2-P1). For P0=(0,0,0), P1=(1,0,0), P2=(1,1,0), u=(-1,0,0) and
        // v=(0,1,0) give n=(0,0,-1) and d=0.
        const float* P0 = L;
        const float* P1 = L + 3 * static_cast<int64_t>(nx - 1);
        const float* P2 = L + 3 * (static_cast<int64_t>(nx) * ny - 1);
        const double u[3] = {P0[0] - static_cast<double>(P1[0]), P0[1] - static_cast<double>(P1[1]),
                             P0[2] - static_cast<double>(P1[2])};
        const double v[3] = {P2[0] - static_cast<double>(P1[0]), P2[1] - static_cast<double>(P1[1]),
                             P2[2] - static_cast<double>(P1[2])};
        n[0] = u[1] * v[2] - u[2] * v[1];
        n[1] = u[2] * v[0] - u[0] * v[2];
        n[2] = u[0] * v[1] - u[1] * v[0];
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0.0 && std::isfinite(length)) {
          for (double& c : n) c /= length;
          // d is taken from the unit normal before any rounding and is not recomputed after it.
          d = n[0] * P1[0] + n[1] * P1[1] + n[2] * P1[2];
          // Axis-aligned kinds snap to the axis; an oblique plane keeps its
          // unit normal.
          if (plane_.kind != kObliqueSliceKind)
            for (double& c : n) c = std::floor(c + 0.5);
        } else {
          // No plane through the points (a degenerate slice): a zero normal.
          n[0] = n[1] = n[2] = 0.0;
          d = 0.0;
        }
      }
    }
    for (int c = 0; c < 3; ++c) planeEquation_[c] = static_cast<float>(n[c]);
    planeEquation_[3] = static_cast<float>(d);
  }
  std::memcpy(plane, planeEquation_, sizeof planeEquation_);
}

// --- GridSlice -------------------------------------------------------------

namespace {

// The slice's two counts from a grid's three (0, 0 for other axes).
void AxisCounts(int32_t axis, int32_t nx, int32_t ny, int32_t nz, int32_t& first, int32_t& second) {
  // The slice keeps the two counts other than its axis, in order: axis 1 of a 10x20x30 grid gives
  // 10 and 30.
  switch (axis) {
  case 0:
    first = ny;
    second = nz;
    break;
  case 1:
    first = nx;
    second = nz;
    break;
  case 2:
    first = nx;
    second = ny;
    break;
  default:
    first = second = 0;
  }
}

// The grid's plane 0 of the axis, first direction fastest: axes 0 and 1 are
// the container's leading elements in their own order, axis 2 is reordered
// when the container varies y fastest.
template <class T>
void CopyGridPlane(const DataContainXD_c<T>& g, int32_t axis, int32_t nx, int32_t ny, T* out) {
  // For axes 0 and 1 the plane is taken as the container's leading nx*ny elements as stored.
  if (axis != 2) {
    std::memcpy(out, g.GetData(), sizeof(T) * static_cast<std::size_t>(nx) * ny);
    return;
  }
  int64_t si, sj, sk;
  // For axis 2 the strides come from the container's ordering; an ordering without them throws.
  if (!SliceStrides(g, si, sj, sk)) DataContainOrderingThrow(g.GetOrdering(), "slice", __LINE__);
  const T* base = g.GetData();
  for (int32_t j = 0; j < ny; ++j)
    for (int32_t i = 0; i < nx; ++i) out[i + static_cast<int64_t>(nx) * j] = base[i * si + j * sj];
}

// The grid's plane of the axis into a new cell of the cache, committed with
// the stamp.
template <class T>
void* GridPlaneInto(Array_Ref& ref, const DataContainXD_c<T>* g, int32_t axis, double stamp) {
  CheckContainer(g);
  int32_t nx, ny;
  AxisCounts(axis, g->GetNX(), g->GetNY(), g->GetNZ(), nx, ny);
  // A plane with no points throws code 95 before any space is filled.
  if (nx < 1 || ny < 1) throw SliceError_c(__LINE__, 95);
  DataSpaceFill fill(*ref.GetCell());
  void* block =
      fill.AllocBlock(Slice::kArrayTag, DataSpaceFreeBlock, sizeof(T) * static_cast<std::size_t>(nx) * ny);
  CopyGridPlane(*g, axis, nx, ny, static_cast<T*>(block));
  // The result of the commit is returned and becomes the cached array that HeldArray hands out.
  return SliceCacheCommit(ref, fill, Slice::kArrayTag, stamp);
}

} // namespace

GridSlice::GridSlice(const SliceDefinition& definition, int32_t classId) : Slice(definition, classId) {
  // Operators are made before Announce, so they exist once the slice is reported; PlaneSlice does
  // not announce itself.
  MakeSliceOperators(*this);
  Announce();
}

int32_t GridSlice::GetNX(DataGrid& grid) {
  // A grid without frames gives zero counts, so a grid slice of it draws no outline and has no
  // points.
  if (!grid.GetFrames()) return 0;
  const int32_t f = grid.GetCurrentFrame();
  int32_t a, b;
  AxisCounts(plane_.axis, grid.GetNX(f), grid.GetNY(f), grid.GetNZ(f), a, b);
  return a;
}

int32_t GridSlice::GetNY(DataGrid& grid) {
  if (!grid.GetFrames()) return 0;
  const int32_t f = grid.GetCurrentFrame();
  int32_t a, b;
  AxisCounts(plane_.axis, grid.GetNX(f), grid.GetNY(f), grid.GetNZ(f), a, b);
  return b;
}

void GridSlice::Update() { DrawOutline(GetSchemeId()); }

float* GridSlice::GetLocations(int32_t position, int32_t passthrough) {
  if (position != IndexOfScheme(GetSchemeId())) throw SliceError_c(__LINE__, 95);
  DataGrid& grid = FindDataGrid(SchemeAt(position));
  // Locations use stamp -1 and the location time key, so a grid whose points do not move keeps one
  // array across frames.
  return HeldArray(locationCache_, position, -2, TimeId(grid, true), -1.0, [&](Array_Ref& ref) {
    ScopedHold<GridLocations> G(grid, passthrough, FrameOf(grid));
    return GridPlaneInto(ref, G.Get(), plane_.axis, -1.0);
  });
}

float* GridSlice::GetScalar(int32_t position, int32_t scalar) {
  if (position != IndexOfScheme(GetSchemeId())) throw SliceError_c(__LINE__, 95);
  DataGrid& grid = FindDataGrid(SchemeAt(position));
  // The lookup uses the raw update time, while the commit records a negative one as 0.
  const double updateTime = grid.GetUpdateTime(scalar);
  return HeldArray(scalarCache_, position, scalar, TimeId(grid, false), updateTime, [&](Array_Ref& ref) {
    ScopedHold<GridValues> V(grid, scalar, FrameOf(grid));
    return GridPlaneInto(ref, V.Get(), plane_.axis, updateTime < 0.0 ? 0.0 : updateTime);
  });
}

void GridSlice::GetGridRange(DataGrid& grid, const twString& name, float* max, float* min) {
  // The range comes straight from the grid each time; nothing is cached here.
  grid.GetScalarGlobalMaxMin(grid.FindScalar(name), *max, *min);
}

// --- PlaneSlice ------------------------------------------------------------

PlaneSlice::PlaneSlice(const SliceDefinition& definition, int32_t classId) : Slice(definition, classId) {
  MakeSliceOperators(*this);
}

int32_t PlaneSlice::GetNX(DataGrid& grid) {
  // Unlike GridSlice, a grid without frames is still sized, through frame -1.
  const int32_t f = grid.GetFrames() ? grid.GetCurrentFrame() : -1;
  int32_t a, b;
  AxisCounts(plane_.axis, grid.GetNX(f), grid.GetNY(f), grid.GetNZ(f), a, b);
  return a;
}

int32_t PlaneSlice::GetNY(DataGrid& grid) {
  const int32_t f = grid.GetFrames() ? grid.GetCurrentFrame() : -1;
  int32_t a, b;
  AxisCounts(plane_.axis, grid.GetNX(f), grid.GetNY(f), grid.GetNZ(f), a, b);
  return b;
}

SliceRange& PlaneSlice::RangeRecord(DataGrid& grid, const twString& name) {
  // Grid 7 and scalar "temp" give the key "7 temp"; the first use creates an invalid record.
  const std::string key = std::to_string(grid.GetId()) + " " + TextOf(name);
  return rangeCache_[key];
}

SliceCellRange PlaneSlice::RangeCells(DataGrid&, int32_t) { return SliceCellRange(); }

void PlaneSlice::GetGridRange(DataGrid& grid, const twString& name, float* max, float* min) {
  const int32_t s = grid.FindScalar(name);
  const int32_t frames = grid.GetFrames() ? grid.GetFrames()->FrameCount() : 0;
  const double updateTime = grid.GetUpdateTime(s);
  SliceRange& record = RangeRecord(grid, name);
  *max = -FLT_MAX;
  *min = FLT_MAX;
  // The cached range is reused only while the frame count and the scalar's update time both match
  // those it was made for.
  if (record.valid && record.frames == frames && record.updateTime == updateTime) {
    *max = record.max;
    *min = record.min;
    return;
  }
  ++computeCount_;
  // Cells are found before the maxima and minima are held, as the header requires.
  const SliceCellRange cells = RangeCells(grid, s);
  ScopedHold<GridScalarMaxMin> mm(grid, s);
  const DataContainXD_c<float>* maxima = mm.Of().max;
  const DataContainXD_c<float>* minima = mm.Of().min;
  CheckContainer(maxima);
  CheckContainer(minima);
  const int64_t n = SampleCount(*maxima);
  SliceWork scratch(n, sizeof(float), "slice", __LINE__);
  float* v = scratch.As<float>();
  float hi = -FLT_MAX, lo = FLT_MAX;
  SampleField(*maxima, cells, v);
  // Only finite samples count. If none are finite, -FLT_MAX and FLT_MAX are stored as a valid
  // record.
  for (int64_t k = 0; k < n; ++k)
    if (std::isfinite(v[k]) && v[k] > hi) hi = v[k];
  if (SampleCount(*minima) != n) throw SliceError_c(__LINE__, 101, NameText());
  SampleField(*minima, cells, v);
  for (int64_t k = 0; k < n; ++k)
    if (std::isfinite(v[k]) && v[k] < lo) lo = v[k];
  record.max = *max = hi;
  record.min = *min = lo;
  record.frames = frames;
  record.updateTime = updateTime;
  record.valid = 1;
}

// --- Grid slices of a class --------------------------------------------------

void CreateGridSlices(DataClass* dataClass) {
  // A null class is ignored. A grid without frames has all counts at zero and is skipped.
  if (!dataClass) return;
  const std::vector<DataGrid*> grids = dataClass->grids;
  for (DataGrid* grid : grids) {
    int32_t counts[3] = {0, 0, 0};
    if (grid->GetFrames()) {
      const int32_t f = grid->GetCurrentFrame();
      counts[0] = grid->GetNX(f);
      counts[1] = grid->GetNY(f);
      counts[2] = grid->GetNZ(f);
    }
    int32_t axis = -1, ones = 0;
    for (int a = 0; a < 3; ++a)
      if (counts[a] == 1) {
        axis = a;
        ++ones;
      }
    // Only grids flat along exactly one axis qualify: 10x1x30 gives axis 1, while 1x1x30 and
    // 10x20x30 are skipped.
    if (ones != 1) continue;
    // The grid's name is cut so that every candidate fits the name field
    // and differs from the others.
    const std::string base = TextOf(grid->GetName()).substr(0, 200);
    std::string name = base + " Slice";
    // Names are tried in turn: "base Slice", then "base Slice 2", "base Slice 3" and so on until
    // one is free.
    for (int n = 2; !ONR_IsObjectNameFree(name.c_str()); ++n) name = base + " Slice " + std::to_string(n);
    SliceDefinition d;
    d.name = name;
    d.objectType = 4;
    d.classId = dataClass->GetId();
    d.gridId = grid->GetId();
    d.action = kSliceSetPosition;
    d.plane.axis = axis;
    d.plane.kind = kGridSliceKind;
    try {
      new GridSlice(d, dataClass->GetId()); // joins the class, which owns it
    } catch (AppError_c& e) {
      // A failing slice is reported and the loop goes on to the next grid.
      e.Report();
    }
  }
}

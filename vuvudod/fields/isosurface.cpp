/*
 * Runs the isosurface operator's pass: it settles the variable's level and transparency, looks up
 * the cached record for the scheme's position, scalar and frame time, and either redraws it or
 * rebuilds it. A rebuild takes the old record's triangle buffer, makes or reuses the cell's data
 * space through a DataSpaceFill, attaches a fresh record built in managed memory, runs MarchCubes
 * over the grid's locked locations and values with the operator's kept work arrays, then commits
 * and locks the space again. The owning Isosurface announces itself and supplies scalar ranges
 * over its schemes.
 */
#include "vuvudod/fields/isosurface.h"

#include "link/optionrecords.h"

#include "vuvudod/core/comm.h"
#include "vuvudod/core/dataspace.h"
#include "vuvudod/core/frame.h"
#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/fields/isocontainers.h"
#include "vuvudod/fields/isodraw.h"
#include "vuvudod/scene/creationrecord.h"
#include "vuvudod/scene/dataholds.h"
#include "vuvudod/scene/scenemakers.h"
#include "vuvudod/symbols/scale.h"

#include <cfloat>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Tag of both the cache cells and the work-array space.
constexpr int32_t kIsoTag = 4;
// Sizing of the operator's ramp block.
constexpr int kRampPreferred = 175;
constexpr int kRampMinimum = 10;

// A cell's triangle buffer between its old record and the new one, freed
// if the refill unwinds before the new record takes it.
class TrianglesHold {
public:
  TrianglesHold() = default;
  // Frees the buffer unless Give has already handed it on, so an exception between TakeFrom and
  // the new record loses no memory.
  ~TrianglesHold() { FreeIsoTriangles(buffer_); }
  TrianglesHold(const TrianglesHold&) = delete;
  TrianglesHold& operator=(const TrianglesHold&) = delete;
  // Takes the record's buffer; the record no longer matches any pass.
  void TakeFrom(IsoCacheRecord& record) {
    buffer_ = record.triangles;
    record.triangles = IsoTriangleBuffer();
    // A scalar of -1 fails the reuse test in Plot, so a record left in this state is always
    // recomputed.
    record.scalar = -1;
  }
  // The buffer emptied, its capacity kept, handed over.
  IsoTriangleBuffer Give() {
    IsoTriangleBuffer given = buffer_;
    // Only the count is cleared: records and capacity go to the new record, so MarchCubes refills
    // the same allocation.
    given.count = 0;
    buffer_ = IsoTriangleBuffer();
    return given;
  }

private:
  IsoTriangleBuffer buffer_;
};

} // namespace

// The message comes from the application catalogue by code, with the object's name filled in.
IsoError_c::IsoError_c(int line, int code, const char* name) : AppMsgError_c("isosurf", line, 10, code) {
  SetMsg(MsgStr(AppCatalogue(), code, TextOf(name).c_str()));
}

// FLT_MAX is never taken as a real level; Plot and GetOptions test against it.
float IsoUnsetLevel() { return FLT_MAX; }

IsoCacheRecord::IsoCacheRecord() : level(FLT_MAX) {}

void FreeIsoCache(void* block) {
  IsoCacheRecord* record = static_cast<IsoCacheRecord*>(block);
  if (!record) return;
  FreeIsoTriangles(record->triangles);
  // The record was built with placement new in MemAllocate memory, so it is destroyed explicitly
  // before the block is freed.
  record->~IsoCacheRecord();
  MemFree(record);
}

// RenderIsosurface.

RenderIsosurface::RenderIsosurface(Isosurface* owner)
    : PlotOperator("Render Isosurface", owner), RampColorBlock(kRampPreferred, kRampMinimum), owner_(owner),
      work_(kIsoTag) {
  SetType(kTypeCode);
  SetVariableKind(kScalar);
  Register();
}

RenderIsosurface::~RenderIsosurface() = default;

bool RenderIsosurface::FindOptions(const std::string& variable, IsoOptions* options) const {
  auto it = options_.find(variable);
  if (it == options_.end()) return false;
  *options = it->second;
  return true;
}

void RenderIsosurface::SetOptions(const uint32_t* words) {
  const std::string variable = TextOf(GetVariableName());
  // Without a variable there is no key for the options, so the words are ignored.
  if (variable.empty()) return;
  OptionRecord_c record(kIsoOptionTable);
  record.DecodeWords(words);
  const IsoOptions o{record.F(isoopt::Level), record.I(isoopt::Transparency)};
  options_[variable] = o;
  SetLevelColor(o.level);
}

void RenderIsosurface::GetOptions(uint8_t* record) {
  const std::string variable = TextOf(GetVariableName());
  float max = 0.0f, min = 0.0f;
  // When no options are stored, the reply carries the unset level and transparency 0.
  IsoOptions o{FLT_MAX, 0};
  if (!variable.empty()) {
    owner_->GetScalarRange(GetVariableName(), &max, &min);
    FindOptions(variable, &o);
  }
  OptionRecord_c reply(kIsoReplyTable);
  reply.SetF(isoreply::Max, max);
  reply.SetF(isoreply::Min, min);
  reply.Set(isoreply::BlockId, ColorBlock::GetId());
  reply.Set(isoreply::ControlId, GetControl());
  reply.SetF(isoreply::Level, o.level);
  reply.Set(isoreply::Transparency, o.transparency);
  reply.Encode(record);
}

void RenderIsosurface::SetLevelColor(float level) {
  const twString& variable = GetVariableName();
  if (TextOf(variable).empty()) return;
  DataGrid& grid = FindDataGrid(owner_->GetSchemeId());
  float max = 0.0f, min = 0.0f;
  // The colour uses the range of this scheme's grid only, not the owner's range over all schemes.
  grid.GetScalarGlobalMaxMin(grid.FindScalar(variable), max, min);
  Scale scale(ScaleListFind(static_cast<const char*>(variable)), max, min, ScaleColorTop(),
              ScaleColorBottom());
  int red, green, blue;
  scale.DataToRGB(level, &red, &green, &blue);
  SetRGB(red, green, blue);
  // A block without a control (-1) gets the default ramp.
  if (GetControl() == -1) DefaultRamp();
}

void RenderIsosurface::Plot(int32_t schemeId, const twString& variable) {
  DataGrid& grid = FindDataGrid(schemeId);
  const std::string name = TextOf(variable);
  if (name.empty()) return;
  const int32_t scalar = grid.FindScalar(variable);
  const int32_t position = owner_->IndexOfScheme(schemeId);
  if (scalar < 0 || position < 0) return;
  const int32_t frame = grid.GetCurrentFrame();
  const Id_c time = grid.GetFrames() ? grid.GetFrames()->FrameTime(frame) : Id_c();

  IsoOptions current{FLT_MAX, 0};
  // The cache cell is keyed by the scheme's position in the owner, the scalar and the frame time.
  Array_Ref cell(&cache_, position, scalar, &time);
  SigHold_c hold;
  FindOptions(name, &current);
  if (current.level == FLT_MAX) {
    float max = 0.0f, min = 0.0f;
    owner_->GetScalarRange(variable, &max, &min);
    current.level = DefaultIsoLevel(max, min);
    // The default level is stored, so later passes and the dialog see it as set.
    options_[name] = current;
    SetLevelColor(current.level);
  }

  const double updateTime = grid.GetUpdateTime(scalar);
  auto lock = std::make_unique<ScopedHold<DataSpaceLocked>>(kIsoTag, cell.GetText());
  IsoCacheRecord* record = static_cast<IsoCacheRecord*>(lock->Get());
  // Copying the current transparency into a matching record first means a transparency change
  // alone passes the reuse test, so only the level or a data update forces a recompute.
  if (record && record->scalar == scalar) record->transparency = current.transparency;
  const bool reuse = record && record->scalar == scalar && record->level == current.level &&
                     record->transparency == current.transparency && record->updateTime == updateTime;
  if (!reuse) {
    TrianglesHold kept;
    // The old buffer is taken before the lock is released, so the space can be refilled while the
    // allocation is kept.
    if (record) kept.TakeFrom(*record);
    lock->Release();
    DataSpaceFill fill(*cell.GetCell());
    // Id 0 means the cell has no space yet; otherwise its old space is reused under the same tag
    // and purge callback.
    if (fill.Id() == 0) {
      if (!fill.Make(kIsoTag, &FreeIsoCache)) throw IsoError_c(502, 49);
    } else if (!fill.Reuse(kIsoTag, &FreeIsoCache)) {
      throw IsoError_c(514, 48);
    }
    void* block = MemAllocate(sizeof(IsoCacheRecord), "isosurf", 527);
    IsoCacheRecord* fresh = new (block) IsoCacheRecord();
    fresh->triangles = kept.Give();
    fill.Attach(fresh);
    // The hold is polled before the grid locks are taken, so an interrupt here leaves nothing
    // locked.
    hold.Poll();
    {
      ScopedHold<GridLocations> locations(grid, scalar, frame);
      if (!locations.Get()) throw IsoError_c(549, 47, owner_->NameText());
      ScopedHold<GridValues> values(grid, scalar, frame);
      if (!values.Get()) throw IsoError_c(559, 46, owner_->NameText());
      const IsoField field = IsoFieldOf(*locations.Get(), *values.Get());
      DataSpaceWork<IsoWorkSpace>::Use work(work_);
      // The hold is released for the computation, which polls once per slab.
      hold.Release();
      ++computeCount_;
      MarchCubes(field, current.level, fresh->triangles, &work->arrays);
      hold.Hold();
      // The keys are written only after MarchCubes returns, so a record cut short keeps scalar -1
      // and never matches.
      fresh->scalar = scalar;
      fresh->level = current.level;
      fresh->transparency = current.transparency;
      fresh->updateTime = updateTime;
    }
    fill.Commit();
    // The space is locked again by the fill's id; a purge in between leaves no record, and the
    // pass draws nothing.
    lock = std::make_unique<ScopedHold<DataSpaceLocked>>(kIsoTag, fill.Id());
    record = static_cast<IsoCacheRecord*>(lock->Get());
    if (!record) return;
  }

  hold.Poll();
  DrawIsoTriangles(record->triangles, GetFirstIndex(), GetLastIndex(), Vuvu.zStretch, record->transparency,
                   &hold);
}

// Isosurface.

Isosurface::Isosurface(const uint8_t* record316) : Isosurface(CreationRecord_c::Read(record316)) {}

Isosurface::Isosurface(const CreationRecord_c& head)
    : DataObject(head.name.c_str(), head.classId, kIsosurface, head.schemeId),
      render_(new RenderIsosurface(this)) {
  Announce();
}

void Isosurface::Announce() {
  SndBackMsg(BACK_OBJECT_ADDED, static_cast<const char*>(GetName()), static_cast<int32_t>(kIsosurface),
             GetId(), GetSchemeId(), 0);
  SendSchemeIds();
}

void Isosurface::GetScalarRange(const twString& variable, float* max, float* min) {
  *max = -FLT_MAX;
  *min = FLT_MAX;
  auto take = [&](int32_t schemeId) {
    DataGrid& grid = FindDataGrid(schemeId);
    float mx = 0.0f, mn = 0.0f;
    grid.GetScalarGlobalMaxMin(grid.FindScalar(variable), mx, mn);
    if (mx > *max) *max = mx;
    if (mn < *min) *min = mn;
  };
  if (UsesAllSchemes()) {
    for (int32_t id : SchemeIds()) take(id);
  } else {
    take(GetSchemeId());
  }
}

void MakeIsosurface(const uint8_t* record316) { new Isosurface(record316); }

void InstallIsosurfaces() { SceneMakers().isosurface = &MakeIsosurface; }

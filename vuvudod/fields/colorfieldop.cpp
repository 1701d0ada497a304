#include "vuvudod/fields/colorfieldop.h"

#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/misc.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/fields/contouropguards.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/symbols/scale.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int32_t kColorFieldTag = 1;
// The reply record: the name field and the option words.
constexpr int kReplyName = 8;
constexpr int kReplyNameSize = 64;
constexpr int kReplyOptions = 72;

float WordToFloat(uint32_t word) {
  float v;
  std::memcpy(&v, &word, sizeof v);
  return v;
}

uint32_t FloatBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

void WriteU32(uint8_t* p, uint32_t v) {
  for (int b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
}

bool SameOptions(const ColorFieldOptions& a, const ColorFieldOptions& b) {
  return FloatBits(a.distortion) == FloatBits(b.distortion) && a.distortionOn == b.distortionOn &&
         a.reserved == b.reserved && a.transparency == b.transparency;
}

void DrawTriangles(const QGLTriangle_c* triangles, int count) { QGLColoredTriangles(triangles, count); }

void DrawColorField(const ColorFieldCache& cache) {
  SigHold_c hold;
  FillPatternGuard pattern(cache.options.transparency);
  QGLShadeModel(1);
  ForEachColorFieldBatch(cache.triangles, &DrawTriangles, &hold);
}

} // namespace

void FreeColorFieldCache(void* block) {
  ColorFieldCache* record = static_cast<ColorFieldCache*>(block);
  if (!record) return;
  record->~ColorFieldCache();
  MemFree(record);
}

ColoredFields::ColoredFields(Slice* owner)
    : PlotOperator("Colored Fields", owner), slice_(owner), options_(DefaultColorFieldOptions()) {
  SetType(kTypeCode);
  SetVariableKind(kScalar);
}

ColoredFields::~ColoredFields() = default;

void ColoredFields::Activate() {
  PlotOperator::Activate();
  slice_->FieldShown = 1;
}

void ColoredFields::Deactivate() {
  PlotOperator::Deactivate();
  slice_->FieldShown = 0;
}

void ColoredFields::SetOptions(const uint32_t* words) {
  options_.distortion = WordToFloat(words[0]);
  options_.distortionOn = static_cast<int32_t>(words[1]);
  options_.reserved = static_cast<int32_t>(words[2]);
  options_.transparency = static_cast<int32_t>(words[3]);
  slice_->FieldDistorted = options_.distortionOn;
}

void ColoredFields::GetOptions(uint8_t* record) {
  const std::string variable(static_cast<const char*>(GetVariableName()));
  if (!variable.empty()) {
    float max = 0.0f, min = 0.0f;
    slice_->GetScalarRange(GetVariableName(), &max, &min);
    WriteU32(record, FloatBits(max));
    WriteU32(record + 4, FloatBits(min));
    const std::size_t n = std::min<std::size_t>(variable.size(), kReplyNameSize - 1);
    std::memcpy(record + kReplyName, variable.data(), n);
    record[kReplyName + n] = 0;
  }
  WriteU32(record + kReplyOptions, FloatBits(options_.distortion));
  WriteU32(record + kReplyOptions + 4, static_cast<uint32_t>(options_.distortionOn));
  WriteU32(record + kReplyOptions + 8, static_cast<uint32_t>(options_.reserved));
  WriteU32(record + kReplyOptions + 12, static_cast<uint32_t>(options_.transparency));
}

void ColoredFields::Plot(int32_t schemeId, const twString& variable) {
  DataGrid& grid = FindDataGrid(schemeId);
  const std::string name(static_cast<const char*>(variable));
  if (name.empty()) return;
  const int32_t position = slice_->IndexOfScheme(schemeId);
  const int32_t scalar = grid.FindScalar(variable);
  if (scalar < 0 || position < 0) return;
  const int32_t frame = grid.GetCurrentFrame();
  const Id_c time = grid.GetFrames() ? grid.GetFrames()->FrameTime(frame) : Id_c();
  Array_Ref cell(&cache_, position, scalar, &time);

  float max = 0.0f, min = 0.0f;
  slice_->GetScalarRange(variable, &max, &min);
  Scale scale(ScaleListFind(name), max, min, ScaleColorTop(), ScaleColorBottom() + 1);
  const int32_t generation = ScaleGeneration();
  const int32_t listChanges = scale.ListChangeCount();
  const double updateTime = grid.GetUpdateTime(scalar);

  {
    OpSpaceLock lock(kColorFieldTag, cell.GetText());
    const ColorFieldCache* c = static_cast<const ColorFieldCache*>(lock.Base());
    if (c && !c->dirty && SameOptions(c->options, options_) && c->max == max && c->min == min &&
        c->generation == generation && c->listChanges == listChanges && c->updateTime == updateTime) {
      DrawColorField(*c);
      return;
    }
  }

  OpSpaceFill fill(cell, kColorFieldTag, &FreeColorFieldCache);
  void* block = MemAllocate(sizeof(ColorFieldCache), "colorfieldop", __LINE__);
  ColorFieldCache* fresh = new (block) ColorFieldCache();
  fill.Attach(fresh);
  {
    SliceOpLocations locations(*slice_, position);
    SliceOpValues values(*slice_, position, scalar);
    ColorFieldInput in;
    in.ni = slice_->GetNX(grid);
    in.nj = slice_->GetNY(grid);
    in.locations = locations.Get();
    in.values = values.Get();
    float plane[4];
    slice_->GetPlane(plane);
    for (int k = 0; k < 3; ++k) in.normal[k] = std::isfinite(plane[k]) ? plane[k] : 0.0f;
    in.max = max;
    in.min = min;
    in.colorTop = ScaleColorTop();
    in.colorBottom = ScaleColorBottom();
    // A relief of no finite height is drawn flat.
    ColorFieldOptions build = options_;
    if (!std::isfinite(build.distortion)) build.distortionOn = 0;
    SigHold_c hold;
    ++buildCount_;
    BuildColorField(
        in, build, [&](float v) { return scale.DataToColor(v); }, fresh->triangles, &hold);
  }
  fresh->options = options_;
  fresh->max = max;
  fresh->min = min;
  fresh->generation = generation;
  fresh->listChanges = listChanges;
  fresh->updateTime = updateTime;
  fresh->dirty = 0;
  fill.Commit();

  OpSpaceLock lock(kColorFieldTag, fill.Id());
  if (const ColorFieldCache* c = static_cast<const ColorFieldCache*>(lock.Base())) DrawColorField(*c);
}

PlotOperator* MakeColoredFields(Slice& slice) { return new ColoredFields(&slice); }

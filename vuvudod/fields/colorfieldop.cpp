/*
 * Draws a slice's scalar as coloured triangles kept in a per-cell purgeable cache. Activate,
 * Deactivate and SetOptions mirror the on state and the relief switch into the slice's FieldShown
 * and FieldDistorted flags. Plot finds the frame's scalar pass and gathers the range, scale
 * generation, list change count and update time. It hands DrawThroughCache a validity test, a
 * builder that stamps those same values into the fresh entry, and DrawColorField. A later pass
 * with unchanged inputs therefore draws the stored triangles without building again.
 */
#include "vuvudod/fields/colorfieldop.h"

#include "link/optionrecords.h"

#include "vuvudod/core/memmanager.h"
#include "vuvudod/core/misc.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/draw/qglscopes.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/fields/sliceopcache.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/symbols/scale.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int32_t kColorFieldTag = 1;
// The reply's variable field.
constexpr std::size_t kReplyNameSize = 64;

// Comparing bit patterns lets a NaN distortion match itself, so such a field is not rebuilt on
// every pass; 0.0 and -0.0 count as different.
uint32_t FloatBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

bool SameOptions(const ColorFieldOptions& a, const ColorFieldOptions& b) {
  return FloatBits(a.distortion) == FloatBits(b.distortion) && a.distortionOn == b.distortionOn &&
         a.reserved == b.reserved && a.transparency == b.transparency;
}

void DrawTriangles(const QGLTriangle_c* triangles, int count) { QGLColoredTriangles(triangles, count); }

// Draws the cached batches under a signal hold, with the stipple of the transparency option and
// shade model 1.
void DrawColorField(const ColorFieldCache& cache) {
  SigHold_c hold;
  QGLFillPatternScope pattern(cache.options.transparency);
  QGLShadeModel(1);
  ForEachColorFieldBatch(cache.triangles, &DrawTriangles, &hold);
}

} // namespace

// A null block is ignored; the destructor runs first, which releases the triangle vector, and only
// then is the block returned.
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
  options_ = ReadColorFieldOptionWords(words);
  // The contours drawn over the field read this flag to pick their colours.
  slice_->FieldDistorted = options_.distortionOn;
}

void ColoredFields::GetOptions(uint8_t* record) {
  const std::string variable = TextOf(GetVariableName());
  // Without a variable no range or name is written; the options are written at their fixed offset
  // either way.
  if (!variable.empty()) {
    float max = 0.0f, min = 0.0f;
    slice_->GetScalarRange(GetVariableName(), &max, &min);
    OptionRecord_c reply(kColFieldReplyTable);
    reply.SetF(colfieldreply::Max, max);
    reply.SetF(colfieldreply::Min, min);
    // At most 63 characters and the NUL.
    reply.SetText(colfieldreply::Variable, variable.substr(0, kReplyNameSize - 1));
    reply.Encode(record);
  }
  WriteColorFieldOptions(options_, record + kColFieldReplyOptionsAt);
}

void ColoredFields::Plot(int32_t schemeId, const twString& variable) {
  SliceScalarPass pass;
  // No pass for this scheme and variable means nothing is drawn and no cache entry is touched.
  if (!FindSliceScalarPass(*slice_, schemeId, variable, pass)) return;
  DataGrid& grid = *pass.grid;
  // The cell is keyed by scheme position, scalar and frame time, so each frame keeps its own
  // triangles.
  Array_Ref cell(&cache_, pass.position, pass.scalar, &pass.time);

  float max = 0.0f, min = 0.0f;
  slice_->GetScalarRange(variable, &max, &min);
  Scale scale(ScaleListFind(TextOf(variable)), max, min, ScaleColorTop(), ScaleColorBottom() + 1);
  const int32_t generation = ScaleGeneration();
  const int32_t listChanges = scale.ListChangeCount();
  const double updateTime = grid.GetUpdateTime(pass.scalar);

  DrawThroughCache<ColorFieldCache>(
      cell, kColorFieldTag, kColorFieldTag, &FreeColorFieldCache, "colorfieldop",
      [&](const ColorFieldCache& c) {
        // Every value the builder stamps is checked here; a dirty entry or any change rebuilds.
        return !c.dirty && SameOptions(c.options, options_) && c.max == max && c.min == min &&
               c.generation == generation && c.listChanges == listChanges && c.updateTime == updateTime;
      },
      [&](ColorFieldCache& fresh) {
        {
          // The holds sit in an inner scope so the data is released before the entry is stamped
          // valid.
          ScopedHold<ObjectLocations> locations(*slice_, pass.position, -1);
          ScopedHold<ObjectValues> values(*slice_, pass.position, pass.scalar);
          ColorFieldInput in;
          in.ni = slice_->GetNX(grid);
          in.nj = slice_->GetNY(grid);
          in.locations = locations.Get();
          in.values = values.Get();
          float plane[4];
          slice_->GetPlane(plane);
          // A non-finite plane component becomes 0, so the build never gets NaN or infinity in its
          // normal.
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
              in, build, [&](float v) { return scale.DataToColor(v); }, fresh.triangles, &hold);
        }
        // options_ is stored rather than build, so the next validity test matches even when the
        // relief was switched off for this build.
        fresh.options = options_;
        fresh.max = max;
        fresh.min = min;
        fresh.generation = generation;
        fresh.listChanges = listChanges;
        fresh.updateTime = updateTime;
        fresh.dirty = 0;
        return true;
      },
      &DrawColorField);
}

PlotOperator* MakeColoredFields(Slice& slice) { return new ColoredFields(&slice); }

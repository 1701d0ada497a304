/*
 * Reads and writes label options through a table of member offsets, turns a facing code into text
 * rotations and offset steps, and draws label passes. PlotLabels keeps the options together with
 * upper and lower limits per scalar name. Draw fetches the current scheme's locations, values and
 * units, adds tower data in tower mode, and hands everything to DrawLabelSet. That function sets
 * the stroke-text state once, then formats and places each shown value, and finally draws the
 * dots.
 */
#include "vuvudod/symbols/ptlabels.h"

#include "link/optionrecords.h"

#include "twClib/twsigfig.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/graphicprimitive.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/draw/qglscopes.h"
#include "vuvudod/draw/stext.h"
#include "vuvudod/scene/dataholds.h"
#include "vuvudod/symbols/optionmembers.h"
#include "vuvudod/symbols/points.h"
#include "vuvudod/symbols/shapes.h"
#include "vuvudod/symbols/tower.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kDotBatch = 2000;

// The rotations of each facing code: (angle in degrees, axis) pairs.
struct FacingRow {
  int count;
  float angle[2];
  char axis[2];
};
// Rotations are applied in row order. +Z needs none; -X, for example, turns 270 degrees about y,
// then 90 degrees about x.
constexpr FacingRow kFacings[6] = {
    {2, {90, 90}, {'y', 'x'}},  // +X
    {2, {90, 180}, {'x', 'z'}}, // +Y
    {0, {0, 0}, {0, 0}},        // +Z
    {2, {270, 90}, {'y', 'x'}}, // -X
    {1, {90, 0}, {'x', 0}},     // -Y
    {1, {180, 0}, {'y', 0}},    // -Z
};

} // namespace

namespace {

constexpr OptionMember kLabelMembers[] = {
    {labelopt::Size, offsetof(LabelOptions, size)},
    {labelopt::XOffset, offsetof(LabelOptions, offset)},
    {labelopt::YOffset, offsetof(LabelOptions, offset) + sizeof(float)},
    {labelopt::ZOffset, offsetof(LabelOptions, offset) + 2 * sizeof(float)},
    {labelopt::Upper, offsetof(LabelOptions, upper)},
    {labelopt::Lower, offsetof(LabelOptions, lower)},
    {labelopt::BadData, offsetof(LabelOptions, badData)},
    {labelopt::Point, offsetof(LabelOptions, point)},
    {labelopt::Units, offsetof(LabelOptions, units)},
    {labelopt::Facing, offsetof(LabelOptions, facing)},
};

} // namespace

LabelOptions ReadLabelOptions(const uint8_t* b) {
  return ReadOptionBytes<LabelOptions>(kLabelOptionTable, kLabelMembers, b);
}

void WriteLabelOptions(const LabelOptions& o, uint8_t* b) {
  WriteOptionBytes(o, kLabelOptionTable, kLabelMembers, b);
}

int LabelFacingRotations(int32_t facing, float angles[2], char axes[2]) {
  // Codes outside 0..5 give no rotation, which leaves the text in the frame of +Z.
  if (facing < 0 || facing > 5) return 0;
  const FacingRow& row = kFacings[facing];
  for (int k = 0; k < row.count; ++k) {
    // Degrees become radians here: 90 becomes about 1.5708.
    angles[k] = row.angle[k] * kPi / 180.0f;
    axes[k] = row.axis[k];
  }
  return row.count;
}

void LabelSteps(int32_t facing, float w, float size, float steps[3]) {
  // ±X swap the x and y steps of the other facings; z is always 2.2 times the size, and an unknown
  // code steps 1 in every axis. Example: size 0.5 and w 40 give +Z steps (2.6, 1.1, 1.1).
  if (facing == 0 || facing == 3) {
    steps[0] = 2.2f * size;
    steps[1] = 0.065f * w;
  } else if (facing >= 1 && facing <= 5) {
    steps[0] = 0.065f * w;
    steps[1] = 2.2f * size;
  } else {
    steps[0] = steps[1] = steps[2] = 1.0f;
    return;
  }
  steps[2] = 2.2f * size;
}

PlotLabels::PlotLabels(SetOfPoints* owner, const char* name) : PlotOperator(name, owner), owner_(owner) {
  SetVariableKind(kScalar);
  SetType(owner->NextLabelsType());
}

void PlotLabels::SetOptions(const uint32_t* words) {
  options_ = ReadOptionWords<LabelOptions>(kLabelOptionTable, kLabelMembers, words, kOptionWords);
  const std::string scalar = TextOf(GetVariableName());
  // Limits are filed under the scalar selected now. With no scalar none are stored, though
  // options_ still takes them.
  if (!scalar.empty()) limits_[scalar] = {options_.upper, options_.lower};
}

void PlotLabels::GetOptions(uint8_t* record) {
  FindDataScheme(owner_->GetSchemeId());
  const std::string scalar = TextOf(GetVariableName());
  // With no scalar chosen, both reply values stay -FLT_MAX.
  float max = -FLT_MAX, min = -FLT_MAX;
  if (!scalar.empty()) owner_->GetScalarRange(GetVariableName(), &max, &min);
  WriteRangeReply(max, min, record);
  LabelOptions o = options_;
  auto it = limits_.find(scalar);
  // The reply shows the current scalar's stored limits, or the widest float limits when it has
  // none.
  o.upper = it != limits_.end() ? it->second.first : FLT_MAX;
  o.lower = it != limits_.end() ? it->second.second : -FLT_MAX;
  WriteLabelOptions(o, record + kRangeReplyOptionsAt);
}

void PlotLabels::Draw(int32_t schemeId, const twString& variable, bool pick) {
  DataScheme& scheme = FindDataScheme(schemeId);
  const int32_t position = owner_->IndexOfScheme(schemeId);
  const int32_t scalar = scheme.FindScalar(variable);
  const std::string units = TextOf(scheme.GetScalar(scalar)->GetUnits());
  const int32_t count = owner_->GetNumPoints(schemeId, scalar);
  // The limits of this scalar only (none stored: no limits), as the reply
  // shows them: limits set for one scalar never hide another's labels.
  LabelOptions o = options_;
  auto it = limits_.find(TextOf(variable));
  o.upper = it != limits_.end() ? it->second.first : FLT_MAX;
  o.lower = it != limits_.end() ? it->second.second : -FLT_MAX;
  ScopedHold<ObjectLocations> locations(*owner_, position, scalar);
  ScopedHold<ObjectValues> values(*owner_, position, scalar);
  if (!locations.Get() || !values.Get() || count <= 0) return;
  SigHold_c hold;
  if (!TowerMode()) {
    DrawLabelSet(locations.Get(), values.Get(), count, o, units, pick, &hold);
    return;
  }
  ScopedHold<TowerHeights> heights(scheme, *owner_, position);
  LabelTowerPass tower;
  tower.labelSize = TowerLabelSize();
  tower.heights = heights.Get();
  if (towerNames_) {
    // Names are drawn only when the flag is set. The lambdas capture this and the scheme by
    // reference, and both stay valid for the one pass inside Draw.
    tower.named = [this](float height) { return NameAtHeight(height); };
    tower.drawName = [&scheme, pick](int32_t i, const float p[3]) { DrawTowerName(scheme, i, p, pick); };
  }
  DrawLabelSet(locations.Get(), values.Get(), count, o, units, pick, &hold, &tower);
}

void DrawLabelSet(const float* p, const float* v, int32_t count, const LabelOptions& o,
                  const std::string& units, bool pick, SigHold_c* hold, const LabelTowerPass* tower) {
  STFontSet(1);
  STSetCentered(1);
  // The option size is halved for the text; in tower mode each label instead uses labelSize * size
  // / 4.
  const float size = o.size * 0.5f;
  STSetSize(size);
  STSetGlyphBox(pick ? 1 : 0);
  STResetTransform();
  STSetColor(kLabelColor);
  twSigFig& figures = GlobalSigFig();
  figures.SetSignSpace(0);
  float angles[2];
  char axes[2];
  const int turns = LabelFacingRotations(o.facing, angles, axes);
  for (int k = 0; k < turns; ++k) STRotate(angles[k], axes[k]);
  float steps[3];
  // The width of a sample label sets the step across the text.
  LabelSteps(o.facing, STStringWidth("12.345 units"), size, steps);
  // A stretch of 0 leaves the z step undivided.
  if (Vuvu.zStretch != 0.0f) steps[2] /= Vuvu.zStretch;

  // Tower mode: text by the zoom, and offsets shrunk with it when small.
  float offset[3] = {o.offset[0], o.offset[1], o.offset[2]};
  // Below 0.36 the x and y offsets shrink in proportion, so labelSize 0.18 halves them; z offsets
  // are never scaled.
  if (tower && tower->labelSize < 0.36f) {
    offset[0] *= tower->labelSize / 0.36f;
    offset[1] *= tower->labelSize / 0.36f;
  }
  const bool names = tower && tower->heights && tower->named && tower->drawName;

  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    const float value = v[i];
    // The limit tests are negated so that a NaN passes them. Infinities still meet the limits, so
    // with the default ±FLT_MAX they are hidden even when badData is 1.
    const bool shown = (std::isfinite(value) || o.badData == 1) && !(value < o.lower) && !(value > o.upper);
    if (shown) {
      figures.SetValue(value);
      text = static_cast<const char*>(figures);
      if (o.units) {
        text += ' ';
        text += units;
      }
      const float* at = p + 3 * static_cast<size_t>(i);
      // Each label carries its point index as its pick name.
      QGLPickNameScope name(i, pick);
      if (tower) STSetSize(tower->labelSize * o.size * 0.25f);
      // Offsets count in steps: an x offset of 2 with a step of 1.1 moves the label 2.2 along x.
      STSetPosition(at[0] + offset[0] * steps[0], at[1] + offset[1] * steps[1], at[2] + offset[2] * steps[2]);
      if (pick)
        STDrawStringBox(text.c_str());
      else
        STPrintf("%s", text.c_str());
      // Only points whose height the name test accepts get a name.
      if (names && tower->named(tower->heights[i])) {
        tower->drawName(i, at);
        // The name resets the text frame: the next label faces as before.
        STResetTransform();
        for (int k = 0; k < turns; ++k) STRotate(angles[k], axes[k]);
        STSetColor(kLabelColor);
        STSetSize(size);
      }
    }
    // The hold is polled at i = 0, 2000, 4000 and so on, hidden points included.
    if (hold && i % 2000 == 0) hold->Poll();
  }
  if (o.point) {
    QGLSetColor(kLabelColor);
    const auto* points = reinterpret_cast<const float(*)[3]>(p);
    // Dots go in batches of 2000: 4500 points make 2000, 2000 and 500, with a poll after each of
    // the two full batches.
    for (int32_t first = 0; first < count; first += kDotBatch) {
      const int32_t n = count - first < kDotBatch ? count - first : kDotBatch;
      QGLPoints(points + first, n);
      if (hold && n == kDotBatch) hold->Poll();
    }
  }
}

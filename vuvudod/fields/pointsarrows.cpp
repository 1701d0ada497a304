#include "vuvudod/fields/pointsarrows.h"

#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/draw/qglscopes.h"
#include "vuvudod/draw/stext.h"
#include "vuvudod/fields/arrowsqgl.h"
#include "vuvudod/scene/dataholds.h"
#include "vuvudod/symbols/points.h"
#include "vuvudod/symbols/scale.h"

#include <cstring>
#include <memory>

namespace {

// Palette index of the stations at the highlight height.
constexpr int kTowerHighlightColor = 12;

void MakeArrows(SetOfPoints& owner) { new PointsPlotArrows(&owner); }

} // namespace

PointsPlotArrows::PointsPlotArrows(SetOfPoints* owner) : PlotOperator("Plot Arrows", owner), owner_(owner) {
  SetVariableKind(kVector);
  SetType(kTypeCode);
}

ArrowStyle_c PointsPlotArrows::StyleOf(const std::string& vector) const { return styles_.Get(vector); }

int PointsPlotArrows::ShowsInColorBar() {
  return IsOn() && StyleOf(TextOf(GetVariableName())).colorByMagnitude != 0 ? 1 : 0;
}

void PointsPlotArrows::SetOptions(const uint32_t* words) {
  const std::string vector = TextOf(GetVariableName());
  if (vector.empty()) return;
  styles_.SetFromWords(vector, words);
}

void PointsPlotArrows::GetOptions(uint8_t* record) {
  const std::string vector = TextOf(GetVariableName());
  float max[3] = {0, 0, 0}, min[3] = {0, 0, 0};
  if (!vector.empty()) {
    DataScheme& scheme = FindDataScheme(owner_->GetSchemeId());
    twString names[3];
    scheme.GetVectorComponents(GetVariableName(), names[0], names[1], names[2]);
    for (int c = 0; c < 3; ++c) owner_->GetScalarRange(names[c], &max[c], &min[c]);
  }
  WriteArrowReply(max, min, StyleOf(vector), record);
}

void PointsPlotArrows::Draw(int32_t schemeId, const twString& variable, bool pick) {
  DataScheme& scheme = FindDataScheme(schemeId);
  const int32_t position = owner_->IndexOfScheme(schemeId);
  const ArrowStyle_c style = StyleOf(TextOf(variable));
  // Tower mode: station heights for highlights and names, font 1.
  const bool tower = TowerMode() && GetTowerFlag() != 0;
  std::unique_ptr<ScopedHold<TowerHeights>> heights;
  if (tower) {
    heights = std::make_unique<ScopedHold<TowerHeights>>(scheme, *owner_, position);
    STFontSet(1);
    STSetGlyphBox(pick ? 1 : 0);
  }
  SigHold_c hold;
  QGLStateSave_c zScalingOff;
  twString names[3];
  scheme.GetVectorComponents(variable, names[0], names[1], names[2]);
  const int32_t vector = scheme.FindVector(variable);
  int32_t scalar[3];
  for (int c = 0; c < 3; ++c) scalar[c] = scheme.FindScalar(names[c]);
  ScopedHold<ObjectLocations> locations(*owner_, position, vector);
  ArrowSet set;
  set.count = owner_->GetNumPoints(schemeId, scalar[0]);
  set.locations = locations.Get();
  std::unique_ptr<ScopedHold<ObjectValues>> values[3];
  for (int c = 0; c < 3; ++c) {
    if (style.on[c]) {
      values[c] = std::make_unique<ScopedHold<ObjectValues>>(*owner_, position, scalar[c]);
      set.component[c] = values[c]->Get();
    }
    hold.Poll();
  }
  if (!set.locations || set.count <= 0) return;
  float max = 0, min = 0;
  owner_->GetVectorRange(variable, &max, &min);
  set.maximum = max;
  set.symbolSize = TowerMode() ? kSymbolSize * TowerLabelSize() : kSymbolSize;
  if (tower && heights->Get()) {
    const float* h = heights->Get();
    set.highlight = [this, h](int32_t i) { return IsHighlightHeight(h[i]) ? kTowerHighlightColor : -1; };
    set.afterSymbol = [this, h, &scheme, pick](int32_t i, const float p[3]) {
      if (IsNameHeight(h[i])) DrawTowerName(scheme, i, p, pick);
    };
  }
  set.zStretch = Vuvu.zStretch;
  std::unique_ptr<Scale> scale;
  std::function<int(float)> colorOf;
  if (style.colorByMagnitude) {
    scale = std::make_unique<Scale>(ScaleListFind(TextOf(variable)), max, min, ScaleColorTop(),
                                    ScaleColorBottom());
    colorOf = [&scale](float magnitude) { return scale->DataToColor(magnitude); };
  }
  QGLSymbolSink sink;
  DrawArrowSet(set, style, colorOf, pick, sink, &hold);
}

void InstallPointsArrows() { SetPointsArrowsMaker(&MakeArrows); }

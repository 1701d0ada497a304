/*
 * Implements the shared arrows operator. The constructor marks it as a vector operator of its type
 * code, and the option calls read and store the style kept under the current vector's name.
 * DrawArrows serves both the render and the pick pass: it resolves the vector's three components
 * to scheme scalars and holds the owner's locations and each switched-on component's values for
 * the whole call. It then fills an ArrowSet with the point count, the vector's maximum, the symbol
 * size and, in tower mode, the height callbacks, and hands it to DrawArrowSet with an optional
 * magnitude colour function. Subclasses supply the point count, the location variable and the
 * symbol size.
 */
#include "vuvudod/fields/plotarrows.h"

#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/qglscopes.h"
#include "vuvudod/draw/stext.h"
#include "vuvudod/scene/dataholds.h"
#include "vuvudod/symbols/scale.h"
#include "vuvudod/symbols/tower.h"

#include <cfloat>
#include <functional>
#include <memory>

namespace {

// Palette index of the stations at the highlight height.
constexpr int kTowerHighlightColor = 12;

} // namespace

PlotArrows::PlotArrows(DataObject* owner) : PlotOperator("Plot Arrows", owner) {
  SetVariableKind(kVector);
  SetType(kTypeCode);
}

ArrowStyle_c PlotArrows::StyleOf(const std::string& vector) const { return styles_.Get(vector); }

int PlotArrows::ShowsInColorBar() {
  // Only the style of the variable currently chosen decides; a style that colours by magnitude is
  // ignored while the operator is off.
  return IsOn() && StyleOf(TextOf(GetVariableName())).colorByMagnitude != 0 ? 1 : 0;
}

void PlotArrows::SetOptions(const uint32_t* words) {
  const std::string vector = TextOf(GetVariableName());
  // With no current vector the words are dropped, so no style is ever stored under an empty name.
  if (vector.empty()) return;
  styles_.SetFromWords(vector, words);
}

void PlotArrows::GetOptions(uint8_t* record) {
  const std::string vector = TextOf(GetVariableName());
  float max[3] = {0, 0, 0}, min[3] = {0, 0, 0};
  if (!vector.empty()) {
    DataScheme& scheme = FindDataScheme(GetDataObject()->GetSchemeId());
    twString names[3];
    scheme.GetVectorComponents(GetVariableName(), names[0], names[1], names[2]);
    for (int c = 0; c < 3; ++c) {
      // A component the vector does not have is one without data.
      if (IsAbsentComponent(names[c])) {
        // An inverted range (maximum below minimum) is written for such a component rather than
        // zeros, so the reply tells it apart from a component whose data are all 0.
        max[c] = -FLT_MAX;
        min[c] = FLT_MAX;
      } else {
        GetDataObject()->GetScalarRange(names[c], &max[c], &min[c]);
      }
    }
  }
  WriteArrowReply(max, min, StyleOf(vector), record);
}

void PlotArrows::DrawArrows(int32_t schemeId, const twString& variable, bool pick) {
  DataObject& owner = *GetDataObject();
  DataScheme& scheme = FindDataScheme(schemeId);
  const int32_t position = owner.IndexOfScheme(schemeId);
  const ArrowStyle_c style = StyleOf(TextOf(variable));
  // Tower mode: station heights for highlights and names, font 1.
  const bool tower = TowerMode() && GetTowerFlag() != 0;
  // The heights hold lives until the function returns, which keeps the pointer captured by the
  // tower callbacks valid through DrawArrowSet.
  std::unique_ptr<ScopedHold<TowerHeights>> heights;
  if (tower) {
    heights = std::make_unique<ScopedHold<TowerHeights>>(scheme, owner, position);
    STFontSet(1);
    STSetGlyphBox(pick ? 1 : 0);
  }
  SigHold_c hold;
  QGLStateSave_c zScalingOff;
  twString names[3];
  scheme.GetVectorComponents(variable, names[0], names[1], names[2]);
  const int32_t locationVariable = LocationVariable(scheme, variable);
  int32_t scalar[3];
  // A component that the vector names is one of the scheme's scalars,
  // switched on or not; one that it does not have draws as switched off.
  for (int c = 0; c < 3; ++c) scalar[c] = IsAbsentComponent(names[c]) ? -1 : scheme.FindScalar(names[c]);
  ArrowSet set;
  set.count = PointCount(scheme, scalar[0]);
  ScopedHold<ObjectLocations> locations(owner, position, locationVariable);
  set.locations = locations.Get();
  std::unique_ptr<ScopedHold<ObjectValues>> values[3];
  for (int c = 0; c < 3; ++c) {
    if (style.on[c] && scalar[c] >= 0) {
      values[c] = std::make_unique<ScopedHold<ObjectValues>>(owner, position, scalar[c]);
      set.component[c] = values[c]->Get();
    }
    // Polled after each component is loaded. An interrupt unwinding here releases the holds
    // already taken, since each sits in a scoped holder.
    hold.Poll();
  }
  // The holds are taken before this test, so an empty pass still releases them on return.
  if (!set.locations || set.count <= 0) return;
  float max = 0, min = 0;
  owner.GetVectorRange(variable, &max, &min);
  // Only the maximum goes into the set; the minimum serves the colour scale below.
  set.maximum = max;
  // Symbols keep their size on the screen as the view zooms, with the
  // stations' names.
  set.symbolSize = TowerMode() ? GetSymbolSize(scheme) * TowerLabelSize() : GetSymbolSize(scheme);
  if (tower && heights->Get()) {
    const float* h = heights->Get();
    // Returns palette index 12 for a station at the highlight height and -1 for any other.
    set.highlight = [this, h](int32_t i) { return IsHighlightHeight(h[i]) ? kTowerHighlightColor : -1; };
    set.afterSymbol = [this, h, &scheme, pick](int32_t i, const float p[3]) {
      if (IsNameHeight(h[i])) DrawTowerName(scheme, i, p, pick);
    };
  }
  set.zStretch = Vuvu.zStretch;
  set.sliceAxis = WindAxis();
  std::unique_ptr<Scale> scale;
  std::function<int(float)> colorOf;
  if (style.colorByMagnitude) {
    scale = std::make_unique<Scale>(ScaleListFind(TextOf(variable)), max, min, ScaleColorTop(),
                                    ScaleColorBottom());
    // The lambda refers to scale, which outlives DrawArrowSet. Without magnitude colouring,
    // colorOf stays empty.
    colorOf = [&scale](float magnitude) { return scale->DataToColor(magnitude); };
  }
  QGLSymbolSink sink;
  // Render and pick passes build the same set; only the pick flag differs.
  DrawArrowSet(set, style, colorOf, pick, sink, &hold);
}

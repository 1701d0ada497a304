#include "vuvudod/fields/arrowsop.h"

#include "vuvudod/core/sighold.h"
#include "vuvudod/core/vuvuglobals.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/fields/arrowsqgl.h"
#include "vuvudod/fields/contouropguards.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/datavariable.h"
#include "vuvudod/symbols/scale.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {} // namespace

SliceOpError_c::SliceOpError_c(const char* file, int line, int code, const char* name)
    : AppMsgError_c(file, line, 10, code) {
  SetMsg(MsgStr(AppCatalogue(), code, TextOf(name).c_str()));
}

int32_t FindComponentScalar(const DataScheme& scheme, const twString& name) {
  const char* wanted = name;
  for (int i = 0; i < scheme.NumScalars(); ++i) {
    const twString have = scheme.GetScalar(i)->GetName();
    const char* text = have;
    if (std::strcmp(text ? text : "", wanted ? wanted : "") == 0) return i;
  }
  return -1;
}

SlicePlotArrows::SlicePlotArrows(Slice* owner) : PlotOperator("Plot Arrows", owner), slice_(owner) {
  SetVariableKind(kVector);
  SetType(kTypeCode);
}

ArrowStyle_c SlicePlotArrows::StyleOf(const std::string& vector) const { return styles_.Get(vector); }

int SlicePlotArrows::ShowsInColorBar() {
  return IsOn() && StyleOf(TextOf(GetVariableName())).colorByMagnitude != 0 ? 1 : 0;
}

void SlicePlotArrows::SetOptions(const uint32_t* words) {
  const std::string vector = TextOf(GetVariableName());
  if (vector.empty()) return;
  styles_.SetFromWords(vector, words);
}

void SlicePlotArrows::GetOptions(uint8_t* record) {
  const std::string vector = TextOf(GetVariableName());
  float max[3] = {0, 0, 0}, min[3] = {0, 0, 0};
  if (!vector.empty()) {
    DataScheme& scheme = FindDataScheme(slice_->GetSchemeId());
    twString names[3];
    scheme.GetVectorComponents(GetVariableName(), names[0], names[1], names[2]);
    for (int c = 0; c < 3; ++c)
      if (!TextOf(names[c]).empty()) slice_->GetScalarRange(names[c], &max[c], &min[c]);
  }
  WriteArrowReply(max, min, StyleOf(vector), record);
}

float SlicePlotArrows::SymbolSize(int32_t schemeId) const {
  return 1.5f * FindDataGrid(schemeId).CurrentMeanSpacing();
}

void SlicePlotArrows::Draw(int32_t schemeId, const twString& variable, bool pick) {
  DataGrid& grid = FindDataGrid(schemeId);
  const int32_t position = slice_->IndexOfScheme(schemeId);
  if (position < 0 || TextOf(variable).empty()) return;
  const ArrowStyle_c style = StyleOf(TextOf(variable));
  SigHold_c hold;
  QGLStateSave_c zScalingOff;
  twString names[3];
  grid.GetVectorComponents(variable, names[0], names[1], names[2]);
  int32_t scalar[3];
  for (int c = 0; c < 3; ++c) {
    scalar[c] = FindComponentScalar(grid, names[c]);
    if (style.on[c] && scalar[c] < 0) throw SliceOpError_c("arrowsop", __LINE__, 96, slice_->GetName());
  }
  const int32_t count = slice_->GetNX(grid) * slice_->GetNY(grid);
  SliceOpLocations locations(*slice_, position);
  ArrowSet set;
  set.count = count;
  set.locations = locations.Get();
  std::unique_ptr<SliceOpValues> values[3];
  for (int c = 0; c < 3; ++c) {
    if (style.on[c]) {
      values[c] = std::make_unique<SliceOpValues>(*slice_, position, scalar[c]);
      set.component[c] = values[c]->Get();
    }
    hold.Poll();
  }
  if (!set.locations || set.count <= 0) return;
  float max = 0, min = 0;
  slice_->GetVectorRange(variable, &max, &min);
  set.maximum = max;
  set.symbolSize = SymbolSize(schemeId);
  set.zStretch = Vuvu.zStretch;
  set.sliceAxis = slice_->GetAxis();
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

PlotOperator* MakeSlicePlotArrows(Slice& slice) { return new SlicePlotArrows(&slice); }

/*
 * Implements the slice's arrows operator: one symbol per NX x NY point of the slice on the grid,
 * symbols 1.5 mean spacings long, and wind symbols oriented by the slice's axis. Also defines the
 * slice error type and a name lookup of component scalars.
 */
#include "vuvudod/fields/arrowsop.h"

#include "vuvudod/fields/slice.h"
#include "vuvudod/scene/dataobject.h"
#include "vuvudod/scene/datascheme.h"
#include "vuvudod/scene/datavariable.h"

#include <cstring>

SliceOpError_c::SliceOpError_c(const char* file, int line, int code, const char* name)
    : AppMsgError_c(file, line, 10, code) {
  // The message is the catalogue text for code with the name inserted; 10 goes to the base as its
  // category.
  SetMsg(MsgStr(AppCatalogue(), code, TextOf(name).c_str()));
}

int32_t FindComponentScalar(const DataScheme& scheme, const twString& name) {
  const char* wanted = name;
  for (int i = 0; i < scheme.NumScalars(); ++i) {
    const twString have = scheme.GetScalar(i)->GetName();
    const char* text = have;
    // Null names compare as empty strings, and the first scalar that matches wins.
    if (std::strcmp(text ? text : "", wanted ? wanted : "") == 0) return i;
  }
  return -1;
}

SlicePlotArrows::SlicePlotArrows(Slice* owner) : PlotArrows(owner), slice_(owner) {}

// The x scalar is ignored; the count comes from the slice's dimensions on this grid.
int32_t SlicePlotArrows::PointCount(DataScheme& scheme, int32_t) {
  DataGrid& grid = ObjectGridOf(scheme);
  return slice_->GetNX(grid) * slice_->GetNY(grid);
}

float SlicePlotArrows::GetSymbolSize(DataScheme& scheme) {
  return 1.5f * ObjectGridOf(scheme).CurrentMeanSpacing();
}

int SlicePlotArrows::WindAxis() const { return slice_->GetAxis(); }

PlotOperator* MakeSlicePlotArrows(Slice& slice) { return new SlicePlotArrows(&slice); }

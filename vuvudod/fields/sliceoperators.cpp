#include "vuvudod/fields/sliceoperators.h"

#include "vuvudod/fields/arrowsop.h"
#include "vuvudod/fields/colorfieldop.h"
#include "vuvudod/fields/contourop.h"
#include "vuvudod/fields/reflines.h"
#include "vuvudod/fields/slice.h"
#include "vuvudod/fields/streamlineop.h"
#include "vuvudod/symbols/shapes.h"

namespace {

// The coloured shapes of a slice come from the symbols layer.
PlotOperator* MakeSlicePlotShapes(Slice& slice) { return new SlicePlotShapes(&slice); }

// The representations fill in their constructors here.
const SliceOperatorRow kRows[kSliceOperatorCount] = {
    {"Plot Arrows", 0, &MakeSlicePlotArrows},   // SlicePlotArrows
    {"Colored Fields", 1, &MakeColoredFields},  // ColoredFields
    {"Plot Shapes", 12, &MakeSlicePlotShapes},  // SlicePlotShapes
    {"Plot StreamLines", 16, &MakeStreamLines}, // StreamLines
    {"Plot RefLines", 10, &MakePlotRefLines},   // PlotRefLines
    {"Plot Contours", 2, &MakePlotContours},    // PlotContours
};

} // namespace

const SliceOperatorRow* SliceOperatorRows() { return kRows; }

void MakeSliceOperators(Slice& slice) {
  for (const SliceOperatorRow& row : kRows) {
    if (!row.make) continue;
    PlotOperator* op = row.make(slice);
    (void)op; // the operator has joined the slice's list, which owns it
  }
}

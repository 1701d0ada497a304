// The plot operators every slice makes, in their order: arrows, coloured
// fields, coloured shapes, streamlines, reference lines, contours. Each row
// names the constructor of its operator; a row whose representation is not
// built yet has none and makes nothing. The operators are owned by the slice
// (they join its operator list) and start switched off.
#ifndef VUVUDOD_FIELDS_SLICEOPERATORS_H
#define VUVUDOD_FIELDS_SLICEOPERATORS_H

#include <cstdint>

class Slice;
class PlotOperator;

using SliceOperatorMaker = PlotOperator* (*)(Slice& slice);

struct SliceOperatorRow {
  const char* name;
  int32_t typeCode;
  SliceOperatorMaker make; // null: not built yet
};

constexpr int kSliceOperatorCount = 6;
// The table, in the order the operators are made.
const SliceOperatorRow* SliceOperatorRows();

// Makes the operators of the rows that have a constructor, in row order.
void MakeSliceOperators(Slice& slice);

#endif

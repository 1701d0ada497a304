// The arrows operator of a slice: one arrow or wind symbol per point of the
// slice, with symbols 1.5 grid spacings long, wind symbols lying in the
// slice's plane.
//
// A vector, or a component it names, that the grid does not have is the
// lookup's error (28 or 29, with its name), a scheme that is not a grid
// error 19; the object's operator guard reports them and switches the
// operator off. A component the vector does not have draws as switched off.
#ifndef VUVUDOD_FIELDS_ARROWSOP_H
#define VUVUDOD_FIELDS_ARROWSOP_H

#include "twClib/twerror.h"
#include "vuvudod/fields/plotarrows.h"

#include <cstdint>

class Slice;

// Errors of the slice operators raised from the catalogue (code 96 with the
// slice's name).
class SliceOpError_c : public AppMsgError_c {
public:
  SliceOpError_c(const char* file, int line, int code, const char* name = "");
};

class DataScheme;
// The index of a vector component's scalar, -1 when the scheme has none of
// that name.
int32_t FindComponentScalar(const DataScheme& scheme, const twString& name);

class SlicePlotArrows : public PlotArrows {
public:
  explicit SlicePlotArrows(Slice* owner);

  // 1.5 mean spacings of the grid at its current frame; code 19 ("Data
  // Scheme miss-match") when the scheme is not a grid.
  float GetSymbolSize(DataScheme& scheme) override;

protected:
  int32_t LocationVariable(DataScheme&, const twString&) override { return -1; }
  int32_t PointCount(DataScheme& scheme, int32_t xScalar) override;
  int WindAxis() const override;

private:
  Slice* slice_;
};

PlotOperator* MakeSlicePlotArrows(Slice& slice);

#endif

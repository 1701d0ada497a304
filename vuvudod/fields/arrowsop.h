// The arrows operator of a slice, "Plot Arrows" (type code 0): one arrow or
// wind symbol per point of the slice for a vector variable, drawn by the
// arrow core with symbols 1.5 grid spacings long. Styles are kept per vector
// name. Nothing is cached: every render and pick pass reads the slice's
// arrays again, each held by a scoped guard, so an interrupt between two
// batches of points leaves nothing locked.
//
// A vector whose switched-on component the grid does not have is error 96
// ("Missing vector component for Slice '%s'"); the object's operator guard
// reports it and switches the operator off.
#ifndef VUVUDOD_FIELDS_ARROWSOP_H
#define VUVUDOD_FIELDS_ARROWSOP_H

#include "twClib/twerror.h"
#include "vuvudod/fields/arrows.h"
#include "vuvudod/fields/arrowsqgl.h"
#include "vuvudod/scene/operator.h"

#include <cstdint>
#include <map>
#include <string>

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

class SlicePlotArrows : public PlotOperator {
public:
  static constexpr int32_t kTypeCode = 0;
  explicit SlicePlotArrows(Slice* owner);

  void Plot(int32_t schemeId, const twString& variable) override { Draw(schemeId, variable, false); }
  void Pick(int32_t schemeId, const twString& variable) override { Draw(schemeId, variable, true); }
  // While on, and the current vector's style colours by magnitude.
  int ShowsInColorBar() override;
  // The style of the current vector (dropped without one).
  void SetOptions(const uint32_t* words) override;
  // Component ranges (+0 maxima, +12 minima; 0 without a vector), then the
  // style at +24.
  void GetOptions(uint8_t* record) override;

  ArrowStyle_c StyleOf(const std::string& vector) const;
  // 1.5 mean spacings of the grid at its current frame.
  float SymbolSize(int32_t schemeId) const;

private:
  void Draw(int32_t schemeId, const twString& variable, bool pick);

  Slice* slice_;
  ArrowStyleTable styles_;
};

PlotOperator* MakeSlicePlotArrows(Slice& slice);

#endif

// Arrows: one symbol per data point of a vector variable, an arrow whose
// length follows the vector or a wind symbol, as the arrows operator draws
// them on slices and point sets.
//
// ArrowStyle_c is the operator's option record (52 bytes on the link, read
// and written field by field). DrawArrowSet draws one pass from plain arrays:
// the caller has fetched the locations and the switched-on components (and
// releases them), chosen the symbol size and the magnitude maximum, and
// connects the sink to the drawing layer. Tips lie at p + k v with
// k = size x multiplier x length factor / maximum per component, 0 for all
// three when the maximum is 0.
#ifndef VUVUDOD_FIELDS_ARROWS_H
#define VUVUDOD_FIELDS_ARROWS_H

#include "vuvudod/fields/windsymbol.h"

#include <cstdint>
#include <functional>

class SigHold_c;

struct ArrowStyle_c {
  int32_t on[3];
  float multiplier[3];
  float offset[3];
  float lengthFactor;
  int32_t colorByMagnitude;
  int32_t symbolMode; // 0 none, 1 arrows, 2 wind symbols
  int32_t showMissing;
};
constexpr int kArrowStyleBytes = 52;
constexpr int kArrowColor = 5;
constexpr int kArrowNone = 0, kArrowArrows = 1, kArrowWind = 2;

ArrowStyle_c DefaultArrowStyle();
// The 52 little-endian bytes of the option record.
ArrowStyle_c ReadArrowStyle(const uint8_t* bytes);
void WriteArrowStyle(const ArrowStyle_c& style, uint8_t* bytes);
// The arrow operators' BACK_QUERY_REPLY record: the components' maxima and
// minima, then the style.
void WriteArrowReply(const float max[3], const float min[3], const ArrowStyle_c& style, uint8_t* record);

struct ArrowSet {
  int32_t count = 0;
  const float* locations = nullptr;                        // 3 per point
  const float* component[3] = {nullptr, nullptr, nullptr}; // null: switched off (zero)
  float maximum = 0;                                       // of the vector's magnitude
  float symbolSize = 1;                                    // display units
  float zStretch = 1;
  int sliceAxis = -1; // wind symbols on a slice across this axis; -1 a point set
  // Tower mode of a point set (both may be empty): the palette index that
  // replaces a symbol's colour (-1 none), and a call after each symbol
  // (also a missing one) with its position, for the station names.
  std::function<int(int32_t i)> highlight;
  std::function<void(int32_t i, const float p[3])> afterSymbol;
};

// The per-component scale k of the arrows (0, 0, 0 for a zero or
// non-finite maximum).
void ArrowScale(const ArrowSet& set, const ArrowStyle_c& style, float k[3]);

// One pass over the points. colorOf maps |v| to a palette index (empty:
// index 5). hold, when given, is polled every 500 points.
void DrawArrowSet(const ArrowSet& set, const ArrowStyle_c& style, const std::function<int(float)>& colorOf,
                  bool pick, SymbolSink& sink, SigHold_c* hold = nullptr);

#endif

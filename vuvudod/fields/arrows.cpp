/*
 * Converts arrow option records between bytes and ArrowStyle_c, writes the query reply, and draws
 * one set of arrow or wind symbols through a SymbolSink. Arrows use the per-component tip scale
 * from ArrowScale. Wind symbols use factors and normals adjusted for a slice axis or for a point
 * set. Each point is offset by the style and has its z stretched, and when picking it is wrapped
 * in a pick name.
 */
#include "vuvudod/fields/arrows.h"

#include "link/optionrecords.h"
#include "vuvudod/core/sighold.h"

#include <cmath>
#include <cstring>

ArrowStyle_c DefaultArrowStyle() {
  // All components on with multiplier 1, no offset, length factor 1, plain arrows,
  // colorByMagnitude and showMissing 0.
  return ArrowStyle_c{{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, 1.0f, 0, kArrowArrows, 0};
}

ArrowStyle_c ReadArrowStyle(const uint8_t* b) {
  using namespace arrowopt;
  OptionRecord_c r(kArrowOptionTable);
  r.Decode(b);
  ArrowStyle_c s;
  // Per-axis options are consecutive ids starting at XOn, XMulti and XOffset.
  for (int k = 0; k < 3; ++k) {
    s.on[k] = r.I(XOn + k);
    s.multiplier[k] = r.F(XMulti + k);
    s.offset[k] = r.F(XOffset + k);
  }
  s.lengthFactor = r.F(Length);
  s.colorByMagnitude = r.I(ColorByMagnitude);
  s.symbolMode = r.I(Mode);
  s.showMissing = r.I(ShowMissing);
  return s;
}

void WriteArrowStyle(const ArrowStyle_c& s, uint8_t* b) {
  using namespace arrowopt;
  OptionRecord_c r(kArrowOptionTable);
  for (int k = 0; k < 3; ++k) {
    r.Set(XOn + k, s.on[k]);
    r.SetF(XMulti + k, s.multiplier[k]);
    r.SetF(XOffset + k, s.offset[k]);
  }
  r.SetF(Length, s.lengthFactor);
  r.Set(ColorByMagnitude, s.colorByMagnitude);
  r.Set(Mode, s.symbolMode);
  r.Set(ShowMissing, s.showMissing);
  r.Encode(b);
}

void WriteArrowReply(const float max[3], const float min[3], const ArrowStyle_c& style, uint8_t* record) {
  using namespace arrowreply;
  OptionRecord_c r(kArrowReplyTable);
  for (int c = 0; c < 3; ++c) {
    r.SetF(XMax + c, max[c]);
    r.SetF(XMin + c, min[c]);
  }
  r.Encode(record);
  // The style is written after the reply's own fields, at kArrowReplyOptionsAt in the same record.
  WriteArrowStyle(style, record + kArrowReplyOptionsAt);
}

// A component counts only if the style switches it on and the set has its array. Example: size 2,
// multiplier 1, length factor 1.5 and maximum 10 give k = 0.3.
void ArrowScale(const ArrowSet& set, const ArrowStyle_c& style, float k[3]) {
  for (int c = 0; c < 3; ++c) {
    const bool on = style.on[c] != 0 && set.component[c];
    const float lengthScale = on ? style.multiplier[c] * style.lengthFactor : 0.0f;
    // A zero maximum gives zero-length arrows, not a division by zero.
    k[c] =
        (set.maximum != 0 && std::isfinite(set.maximum)) ? set.symbolSize * lengthScale / set.maximum : 0.0f;
  }
}

void DrawArrowSet(const ArrowSet& set, const ArrowStyle_c& style, const std::function<int(float)>& colorOf,
                  bool pick, SymbolSink& sink, SigHold_c* hold) {
  // factor keeps (1) or drops (0) each component; normal marks the dropped axes, and both may be
  // rewritten for wind symbols.
  float factor[3], normal[3];
  for (int c = 0; c < 3; ++c) {
    const bool on = style.on[c] != 0 && set.component[c];
    factor[c] = on ? 1.0f : 0.0f;
    normal[c] = on ? 0.0f : 1.0f;
  }
  if (style.symbolMode == kArrowWind) {
    if (set.sliceAxis >= 0)
      AdjustSliceWindAxes(set.sliceAxis, normal, factor);
    else
      AdjustPointsWindAxes(normal, factor);
  }
  float k[3];
  ArrowScale(set, style, k);
  // m sizes the missing marker and parts of the wind symbol; staff is the wind staff length.
  const float m = set.symbolSize / 12;
  const float staff = set.symbolSize * style.lengthFactor;
  for (int32_t i = 0; i < set.count; ++i) {
    if (hold && i % 500 == 0) hold->Poll();
    float v[3];
    // Switched-off components are 0 without reading their arrays, which may be null.
    for (int c = 0; c < 3; ++c) v[c] = factor[c] != 0 ? set.component[c][i] * factor[c] : 0.0f;
    const float* loc = set.locations + 3 * static_cast<std::size_t>(i);
    const float p[3] = {loc[0] + style.offset[0], loc[1] + style.offset[1],
                        set.zStretch * loc[2] + style.offset[2]};
    if (pick) sink.PushName(i);
    // Any non-finite component makes the point missing; it gets no colour call and is drawn only
    // as a marker when showMissing is set.
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
      if (style.showMissing) DrawMissingMarker(p, m, sink);
    } else {
      const float magnitude = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      const int highlight = set.highlight ? set.highlight(i) : -1;
      // Priority is the highlight index, then colorOf of the magnitude, then kArrowColor.
      sink.Color(highlight >= 0 ? highlight : colorOf ? colorOf(magnitude) : kArrowColor);
      if (style.symbolMode == kArrowArrows) {
        const float tip[3] = {p[0] + v[0] * k[0], p[1] + v[1] * k[1], p[2] + v[2] * k[2]};
        // When picking, the shaft is skipped and only the head is drawn under the point's name.
        if (!pick) sink.Line(p, tip);
        DrawArrowHead(p, tip, pick, sink);
      } else if (style.symbolMode == kArrowWind) {
        DrawWindSymbol(p, normal, v, staff, style.showMissing != 0, m, pick, sink);
      }
    }
    // Runs for missing points too, after the symbol and before the pick name is popped.
    if (set.afterSymbol) set.afterSymbol(i, p);
    if (pick) sink.PopName();
  }
}

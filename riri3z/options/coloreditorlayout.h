// Where the colour editors put their swatches, and the label colour rule;
// plain rectangles, so hit-testing needs no window.
#ifndef RIRI3Z_OPTIONS_COLOREDITORLAYOUT_H
#define RIRI3Z_OPTIONS_COLOREDITORLAYOUT_H

#include "views/vdraw.h"

constexpr int kSwatchWidth = 30;
constexpr int kSwatchHeight = 28;
constexpr int kSwatchesPerColumn = 12;

// Swatch i of the colour editor: column i / 12, place i mod 12.
inline VRegion SwatchRect(int i) {
  return VRegion(kSwatchWidth * (i / kSwatchesPerColumn) + 1, kSwatchHeight * (i % kSwatchesPerColumn),
                 kSwatchWidth, kSwatchHeight);
}

// Swatch k of the reserved-colour editor, one column; its name is written
// at x + 35, y + 5.
inline VRegion ReservedSwatchRect(int k) {
  return VRegion(5, kSwatchHeight * k, kSwatchWidth, kSwatchHeight);
}

// Labels and outlines are black on light colours, white on dark ones.
inline bool BlackOn(int red, int green) { return red >= 128 || green >= 128; }
inline VColor LabelColor(int red, int green) {
  return BlackOn(red, green) ? VColor(0, 0, 0) : VColor(255, 255, 255);
}

// The first swatch (of n, by the rectangle rule given) containing the
// point, or -1.
template <class Rect> int SwatchAt(int n, int x, int y, Rect rect) {
  for (int i = 0; i < n; ++i)
    if (rect(i).contains(x, y)) return i;
  return -1;
}

#endif

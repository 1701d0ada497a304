// Coloured fields: the scalar field of a slice as smooth-shaded triangles
// whose vertex colours are palette indices of the scale colour block,
// optionally lifted off the slice in proportion to the value (the relief).
//
// BuildColorField maps every finite value to its index once, then makes the
// two triangles (a, c, d) and (d, b, a) of every cell whose four values are
// finite, with a = (i, j), b = (i+1, j), c = (i, j+1), d = (i+1, j+1). The
// relief moves each vertex along the slice's unit normal, turned so that its
// largest component is positive (on an axis slice: exactly along that axis,
// upwards), by (value - min) x distortion / range - distortion / 2, so the
// relief is centred on the slice.
//
// The colour mapping comes in as a function (the operator passes its
// Scale), so the core knows no scene or scale class.
#ifndef VUVUDOD_FIELDS_COLORFIELD_H
#define VUVUDOD_FIELDS_COLORFIELD_H

#include "vuvudod/draw/qgl.h"

#include <cstdint>
#include <functional>
#include <vector>

class SigHold_c;

// The operator's options (the first 16 bytes of its MSG_SET_OPTIONS record).
struct ColorFieldOptions {
  float distortion;
  int32_t distortionOn;
  int32_t reserved;
  int32_t transparency; // stipple pattern 0..16
};
constexpr int kColorFieldOptionBytes = 16;
ColorFieldOptions DefaultColorFieldOptions();
ColorFieldOptions ReadColorFieldOptions(const uint8_t* bytes);
// The same from the words of MSG_SET_OPTIONS.
ColorFieldOptions ReadColorFieldOptionWords(const uint32_t* words);
void WriteColorFieldOptions(const ColorFieldOptions& options, uint8_t* bytes);

struct ColorFieldInput {
  int32_t ni = 0;
  int32_t nj = 0;
  const float* locations = nullptr; // 3 per point, element j x ni + i
  const float* values = nullptr;
  float normal[3] = {0, 0, 1}; // the slice plane's unit normal
  float max = 0;
  float min = 0;
  int colorTop = 0; // indices outside [colorBottom, colorTop] are reported
  int colorBottom = 0;
};

// Triangles batched to the drawing layer at most this many at a time.
constexpr int kColorFieldBatch = 1000;

// Replaces triangles with the field's. hold, when given, is polled every
// 5000 points and after every column i.
void BuildColorField(const ColorFieldInput& in, const ColorFieldOptions& options,
                     const std::function<int(float)>& colorOf, std::vector<QGLTriangle_c>& triangles,
                     SigHold_c* hold = nullptr);

// Hands the triangles to draw in batches of kColorFieldBatch (all at once
// when there are no more), polling the hold after each batch.
void ForEachColorFieldBatch(const std::vector<QGLTriangle_c>& triangles,
                            const std::function<void(const QGLTriangle_c*, int)>& draw,
                            SigHold_c* hold = nullptr);

#endif

/*
 * Reads and writes the colour-field options through a member table, builds the triangle mesh of a
 * slice's scalar field and hands it out in batches. BuildColorField first stores a palette index
 * per point. It then walks the cells column by column, emitting two triangles per cell whose four
 * values are finite, optionally displaced along the oriented normal. ForEachColorFieldBatch passes
 * the triangles to the draw callback in pieces of at most kColorFieldBatch.
 */
#include "vuvudod/fields/colorfield.h"

#include "link/optionrecords.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/symbols/optionmembers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Distortion 10, relief off, reserved and transparency 0.
ColorFieldOptions DefaultColorFieldOptions() { return ColorFieldOptions{10.0f, 0, 0, 0}; }

namespace {

// Maps each option id to its field's offset so the generic helpers read and write the struct
// member by member.
constexpr OptionMember kColorFieldMembers[] = {
    {colfieldopt::Distortion, offsetof(ColorFieldOptions, distortion)},
    {colfieldopt::DistortionOn, offsetof(ColorFieldOptions, distortionOn)},
    {colfieldopt::Reserved, offsetof(ColorFieldOptions, reserved)},
    {colfieldopt::Transparency, offsetof(ColorFieldOptions, transparency)},
};

} // namespace

ColorFieldOptions ReadColorFieldOptions(const uint8_t* b) {
  return ReadOptionBytes<ColorFieldOptions>(kColFieldOptionTable, kColorFieldMembers, b);
}

ColorFieldOptions ReadColorFieldOptionWords(const uint32_t* words) {
  return ReadOptionWords<ColorFieldOptions>(kColFieldOptionTable, kColorFieldMembers, words);
}

void WriteColorFieldOptions(const ColorFieldOptions& o, uint8_t* b) {
  WriteOptionBytes(o, kColFieldOptionTable, kColorFieldMembers, b);
}

void BuildColorField(const ColorFieldInput& in, const ColorFieldOptions& options,
                     const std::function<int(float)>& colorOf, std::vector<QGLTriangle_c>& triangles,
                     SigHold_c* hold) {
  triangles.clear();
  // An empty grid leaves the output empty.
  if (in.ni < 1 || in.nj < 1) return;
  const std::size_t points = static_cast<std::size_t>(in.ni) * in.nj;
  double range = double(in.max) - in.min;
  // A flat field (max equal to min) uses range 1, so every vertex's height is -distortion/2.
  if (range == 0) range = 1.0;
  // The relief direction: the unit normal with its largest component made
  // positive, so it is the same whichever way round the slice was built.
  float lift[3] = {in.normal[0], in.normal[1], in.normal[2]};
  {
    int big = 0;
    for (int k = 1; k < 3; ++k)
      if (std::fabs(lift[k]) > std::fabs(lift[big])) big = k;
    if (lift[big] < 0)
      for (float& c : lift) c = -c;
  }
  // Non-finite points keep index 0; their cells are skipped anyway.
  std::vector<int16_t> color(points, 0);
  for (std::size_t p = 0; p < points; ++p) {
    if (hold && p % 5000 == 0) hold->Poll();
    const float v = in.values[p];
    if (!std::isfinite(v)) continue;
    // An index outside the colour band is printed but still stored.
    const int c = colorOf(v);
    if (c > in.colorTop || c < in.colorBottom)
      std::printf(" Out of bounds color[%d] = %d data = %f MaxData = %f MinData = %f\n", static_cast<int>(p),
                  c, double(v), double(in.max), double(in.min));
    color[p] = static_cast<int16_t>(c);
  }
  // Two triangles per cell over (ni - 1) x (nj - 1) cells, or 0 when either side is 1.
  triangles.reserve(2 * static_cast<std::size_t>(in.ni > 1 ? in.ni - 1 : 0) * (in.nj > 1 ? in.nj - 1 : 0));
  const bool relief = options.distortionOn != 0;
  auto vertex = [&](std::size_t p) {
    QGLTriangleVertex_c v;
    const float* l = in.locations + 3 * p;
    v.x = l[0];
    v.y = l[1];
    v.z = l[2];
    v.index = color[p];
    if (relief) {
      // Example: min 0, max 10, distortion 10 and value 7.5 give h = 7.5 - 5 = 2.5.
      const float h = static_cast<float>((double(in.values[p]) - in.min) * options.distortion / range -
                                         double(options.distortion) * 0.5);
      v.x += lift[0] * h;
      v.y += lift[1] * h;
      v.z += lift[2] * h;
    }
    return v;
  };
  for (int32_t i = 0; i + 1 < in.ni; ++i) {
    for (int32_t j = 0; j + 1 < in.nj; ++j) {
      // Rows of ni points follow each other, so b is the next i and c the next j.
      const std::size_t a = static_cast<std::size_t>(j) * in.ni + i, b = a + 1, c = a + in.ni, d = c + 1;
      if (!std::isfinite(in.values[a]) || !std::isfinite(in.values[b]) || !std::isfinite(in.values[c]) ||
          !std::isfinite(in.values[d]))
        continue;
      const QGLTriangleVertex_c va = vertex(a), vb = vertex(b), vc = vertex(c), vd = vertex(d);
      triangles.push_back(QGLTriangle_c{3, {va, vc, vd}});
      triangles.push_back(QGLTriangle_c{3, {vd, vb, va}});
    }
    // Polls once per column i, besides the per-point polls above.
    if (hold) hold->Poll();
  }
}

void ForEachColorFieldBatch(const std::vector<QGLTriangle_c>& triangles,
                            const std::function<void(const QGLTriangle_c*, int)>& draw, SigHold_c* hold) {
  const std::size_t n = triangles.size();
  for (std::size_t from = 0; from < n; from += kColorFieldBatch) {
    const std::size_t count = std::min<std::size_t>(kColorFieldBatch, n - from);
    draw(triangles.data() + from, static_cast<int>(count));
    // Polls only when there is more than one batch; e.g. 2500 triangles go as 1000, 1000 and 500
    // with a poll after each.
    if (hold && n > static_cast<std::size_t>(kColorFieldBatch)) hold->Poll();
  }
}

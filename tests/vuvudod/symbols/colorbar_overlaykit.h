// The 2-D overlay slots on top of the points test kit's recording driver:
// the overlay switch, line widths, shading, 2-D polygons and polylines and
// redraw requests join the same log. A 2-D polygon keeps each vertex's
// colour index as its third coordinate.
#ifndef TESTS_VUVUDOD_SYMBOLS_COLORBAR_OVERLAYKIT_H
#define TESTS_VUVUDOD_SYMBOLS_COLORBAR_OVERLAYKIT_H

#include "tests/tempdir.h"
#include "tests/vuvudod/symbols/points_testkit.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/draw/stext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace overlaykit {

struct State {
  int lineWidth = 1;
  int visualClass = 0;
  int colour = 0;
};
inline State& St() {
  static State s;
  return s;
}

inline void Note(const char* op, int arg, std::vector<std::array<float, 3>> points = {}) {
  ptkit::Call c;
  c.op = op;
  c.arg = arg;
  c.colour = St().colour;
  c.points = std::move(points);
  ptkit::Calls().push_back(std::move(c));
}

// After ptkit::Install.
inline void Install() {
  St() = State();
  auto setColour = qglTable.SetColor;
  static decltype(qglTable.SetColor) inner = nullptr;
  inner = setColour;
  qglTable.SetColor = [](int i) {
    St().colour = i;
    inner(i);
  };
  qglTable.Overlay2D = [](int on) { Note("Overlay2D", on); };
  qglTable.GetLineWidth = []() { return St().lineWidth; };
  qglTable.SetLineWidth = [](int w) {
    St().lineWidth = w;
    Note("SetLineWidth", w);
  };
  qglTable.ShadeModel = [](int on) { Note("ShadeModel", on); };
  qglTable.VisualClass = []() { return St().visualClass; };
  qglTable.GenEvent = [](int type, int) { Note("GenEvent", type); };
  qglTable.ColoredPolygon2D = [](const float p[][2], const int colour[], int n) {
    std::vector<std::array<float, 3>> pts;
    for (int i = 0; i < n; ++i) pts.push_back({p[i][0], p[i][1], static_cast<float>(colour[i])});
    Note("ColoredPolygon2D", n, std::move(pts));
  };
  qglTable.Polyline2D = [](const float p[][2], int n) {
    std::vector<std::array<float, 3>> pts;
    for (int i = 0; i < n; ++i) pts.push_back({p[i][0], p[i][1], 0.0f});
    Note("Polyline2D", n, std::move(pts));
  };
}

// The points kit's test font (glyph of code c: one stroke of height c - 32,
// advance 5 before and 5 after) loaded at another font index as well.
inline void LoadTestFontAt(int index) {
  std::string bytes;
  for (int i = 0; i < kSTGlyphCount; ++i) {
    const char glyph[] = {0, 3, 5, 5, 0, 0, 0, static_cast<char>(i < 96 ? i : 0)};
    bytes.append(glyph, sizeof glyph);
  }
  TempDir dir("overlaykit-");
  ASSERT_FALSE(dir.Path().empty());
  ASSERT_EQ(STFontLoad(dir.Write("test.fnt", bytes).c_str(), index), 1);
}

} // namespace overlaykit

#endif

// A recording driver for the QGL table: logs what is drawn instead of
// drawing, so that code above the table is tested without GL.
#ifndef TESTS_VUVUDOD_CORE_RECORDDRIVER_H
#define TESTS_VUVUDOD_CORE_RECORDDRIVER_H

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "vuvudod/draw/qgl.h"

namespace rec {

struct Call {
  std::string op;
  int colour = -1;     // colour current when drawn
  unsigned mask = ~0u; // write mask when drawn
  int zScaling = 1;    // z-scaling switch when drawn
  std::vector<std::array<float, 3>> points;
  int a = 0; // a further argument (event type, bitmap id)
};

inline std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

struct State {
  int colour = 0;
  unsigned mask = ~0u;
  int zScaling = 1;
};
inline State& St() {
  static State s;
  return s;
}

inline void Add(const char* op, const float (*p)[3], int count, int a = 0) {
  Call c;
  c.op = op;
  c.colour = St().colour;
  c.mask = St().mask;
  c.zScaling = St().zScaling;
  for (int i = 0; i < count; ++i) c.points.push_back({p[i][0], p[i][1], p[i][2]});
  c.a = a;
  Calls().push_back(c);
}

// Installs the recording table (every other slot warns).
inline void Install() {
  Calls().clear();
  St() = State();
  QGLTable_c t = QGLWarningTable();
  t.SetColor = [](int i) { St().colour = i; };
  t.SetWriteMask = [](unsigned m) { St().mask = m; };
  t.GetWriteMask = []() { return static_cast<int>(St().mask); };
  t.SetZScaling = [](int on) { St().zScaling = on; };
  t.GetZScaling = []() { return St().zScaling; };
  t.Polyline = [](const float p[][3], int n) {
    if (n >= 2) Add("Polyline", p, n);
  };
  t.Polygon = [](int n, const float p[][3]) { Add("Polygon", p, n); };
  t.Line = [](float x1, float y1, float z1, float x2, float y2, float z2) {
    const float p[2][3] = {{x1, y1, z1}, {x2, y2, z2}};
    Add("Line", p, 2);
  };
  t.GenEvent = [](int type, int) { Add("GenEvent", nullptr, 0, type); };
  t.UpdatePalette = []() { Add("UpdatePalette", nullptr, 0); };
  t.PaletteChanged = []() { Add("PaletteChanged", nullptr, 0); };
  t.DrawBitmap = [](int id, float x, float y, float z) {
    const float p[1][3] = {{x, y, z}};
    Add("DrawBitmap", p, 1, id);
  };
  t.CreateBitmap = [](const unsigned char*, int, int, int, int) { return 7; };
  t.ScaleDistance = [](float d) {
    return static_cast<float>(1000.0 / (std::log(9251.0) - std::log(5001.0)) *
                              (std::log(d + 5001.0) - std::log(5001.0)));
  };
  QGLInstallTable(t);
}

inline std::vector<Call> Only(const std::string& op) {
  std::vector<Call> out;
  for (const Call& c : Calls()) {
    if (c.op == op) out.push_back(c);
  }
  return out;
}

} // namespace rec

#endif

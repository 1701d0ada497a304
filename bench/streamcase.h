// The flows of the streamline benchmarks: an n x n slice of unit cells
// (points (i, j, 0)) with a uniform, a vortex or a smooth random flow.
#pragma once

#include "vuvudod/fields/streamline.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

struct StreamCase {
  std::string name;
  int n;
  std::vector<float> pts, a, b;
  std::string pathA, pathB;
};

inline std::unique_ptr<StreamCase> MakeStreamCase(const std::string& flow, int n) {
  std::unique_ptr<StreamCase> s(new StreamCase{flow + "_" + std::to_string(n), n, {}, {}, {}, {}, {}});
  const float c = (n - 1) * 0.5f;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      s->pts.insert(s->pts.end(), {float(i), float(j), 0.0f});
      float a, b;
      if (flow == "uniform") {
        a = 1.0f;
        b = 0.3f;
      } else if (flow == "vortex") {
        a = -(j - c);
        b = i - c;
      } else {
        const float x = 8.0f * i / n, y = 8.0f * j / n;
        a = std::sin(1.3f * y) + 0.6f * std::cos(0.7f * x + 0.4f * y) + 0.2f;
        b = std::cos(1.1f * x) - 0.5f * std::sin(0.9f * y - 0.3f * x);
      }
      s->a.push_back(a);
      s->b.push_back(b);
    }
  return s;
}

// The tracer's view of a case.
inline StreamGrid StreamGridOf(const StreamCase& s, int quality) {
  StreamGrid g;
  g.nu = g.nv = s.n;
  g.points = s.pts.data();
  g.a = s.a.data();
  g.b = s.b.data();
  g.quality = quality;
  return g;
}

// Window pictures of a vuvuDOD read back as palette indices, compared: the
// pixels that changed between two pictures and the groups they form; and
// the stroke fonts the window tests give the vuvuDOD they start.
#pragma once

#include "tests/vuvudod/fields/windowdump.h"

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace windowblobs {

using windowdump::Picture;

// The indices of the pixels that differ between two pictures of one size,
// with their counts.
inline std::map<int, long> Changed(const Picture& before, const Picture& after) {
  std::map<int, long> n;
  for (int y = 0; y < after.height; ++y)
    for (int x = 0; x < after.width; ++x)
      if (after.At(x, y) != before.At(x, y)) ++n[after.At(x, y)];
  return n;
}

inline std::string Show(const std::map<int, long>& m) {
  std::string s;
  for (const auto& [index, count] : m) s += " " + std::to_string(index) + ":" + std::to_string(count);
  return s;
}

struct Blob {
  long pixels = 0;
  double x = 0, y = 0; // centroid
};

// The 8-connected groups of the changed pixels whose index lies in
// first..last.
inline std::vector<Blob> Blobs(const Picture& before, const Picture& after, int first, int last) {
  const int w = after.width, h = after.height;
  std::vector<char> seen(static_cast<size_t>(w) * h, 0);
  auto in = [&](int x, int y) {
    const int i = after.At(x, y);
    return i != before.At(x, y) && i >= first && i <= last;
  };
  std::vector<Blob> blobs;
  for (int y0 = 0; y0 < h; ++y0)
    for (int x0 = 0; x0 < w; ++x0) {
      if (seen[static_cast<size_t>(y0) * w + x0] || !in(x0, y0)) continue;
      Blob b;
      std::vector<std::pair<int, int>> stack{{x0, y0}};
      seen[static_cast<size_t>(y0) * w + x0] = 1;
      while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        ++b.pixels;
        b.x += x;
        b.y += y;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            if (seen[static_cast<size_t>(ny) * w + nx] || !in(nx, ny)) continue;
            seen[static_cast<size_t>(ny) * w + nx] = 1;
            stack.push_back({nx, ny});
          }
      }
      b.x /= b.pixels;
      b.y /= b.pixels;
      blobs.push_back(b);
    }
  return blobs;
}

// Copies the stroke fonts a vuvuDOD draws its texts with from fontDir into
// its home; returns the first font that could not be copied, or "".
inline std::string CopyStrokeFonts(const std::string& fontDir, const std::string& home) {
  for (const char* font : {"meteo.fnt", "romancs.fnt"}) {
    std::ifstream in(fontDir + "/" + font, std::ios::binary);
    std::ofstream out(home + "/" + font, std::ios::binary);
    if (!in || !out) return font;
    out << in.rdbuf();
  }
  return "";
}

} // namespace windowblobs

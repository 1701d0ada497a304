// fontconv: turns Hershey ".jhf" stroke data into vuvuDOD's stroke-font
// files.
//
//   fontconv OUT.fnt BASE.jhf [CODES=OTHER.jhf ...]
//
// BASE.jhf gives glyph i (file order) for character 32 + i. Each CODES=FILE
// argument replaces the glyphs of the listed characters with those of FILE
// (e.g. "+.,=rowmans.jhf").
//
// A ".jhf" glyph: 5 characters of glyph number, 3 of a count N that includes
// the margin pair, then N pairs of characters whose value less 'R' is the
// coordinate; the first pair holds the left and right margins, the pair " R"
// lifts the pen, and y grows downward. A font-file glyph: N as big-endian
// int16, the advance after (right margin), the advance before (left
// margin), then N - 1 pairs of signed bytes with y upward; x = -128 lifts
// the pen.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Glyph {
  int left = 0, right = 0;
  std::vector<std::pair<int, int>> points; // (-128, 0) lifts the pen
};

bool ReadJhf(const std::string& path, std::vector<Glyph>* glyphs, std::string* why) {
  std::ifstream in(path);
  if (!in) {
    *why = "cannot open " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 8) continue;
    int n = std::atoi(line.substr(5, 3).c_str());
    std::string pairs = line.substr(8);
    // A long glyph may continue on the following lines.
    while (static_cast<int>(pairs.size()) < 2 * n) {
      std::string more;
      if (!std::getline(in, more)) break;
      if (!more.empty() && more.back() == '\r') more.pop_back();
      pairs += more;
    }
    if (n < 1 || static_cast<int>(pairs.size()) < 2 * n) {
      *why = "malformed glyph in " + path;
      return false;
    }
    Glyph g;
    g.left = pairs[0] - 'R';
    g.right = pairs[1] - 'R';
    for (int i = 1; i < n; ++i) {
      char cx = pairs[2 * i], cy = pairs[2 * i + 1];
      if (cx == ' ' && cy == 'R') {
        g.points.emplace_back(-128, 0);
      } else {
        g.points.emplace_back(cx - 'R', -(cy - 'R'));
      }
    }
    glyphs->push_back(std::move(g));
  }
  return true;
}

bool FitsByte(int v) { return v >= -128 && v <= 127; }

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: fontconv OUT.fnt BASE.jhf [CODES=OTHER.jhf ...]\n";
    return 2;
  }
  std::string why;
  std::vector<Glyph> glyphs;
  if (!ReadJhf(argv[2], &glyphs, &why)) {
    std::cerr << "fontconv: " << why << "\n";
    return 1;
  }
  for (int a = 3; a < argc; ++a) {
    const char* eq = std::strchr(argv[a], '=');
    if (!eq || eq == argv[a]) {
      std::cerr << "fontconv: bad replacement '" << argv[a] << "'\n";
      return 2;
    }
    std::vector<Glyph> other;
    if (!ReadJhf(eq + 1, &other, &why)) {
      std::cerr << "fontconv: " << why << "\n";
      return 1;
    }
    for (const char* c = argv[a]; c < eq; ++c) {
      std::size_t i = static_cast<unsigned char>(*c) - 32u;
      if (i >= other.size() || i >= glyphs.size()) {
        std::cerr << "fontconv: no glyph for '" << *c << "'\n";
        return 1;
      }
      glyphs[i] = other[i];
    }
  }
  if (glyphs.size() > 128) glyphs.resize(128);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  for (const Glyph& g : glyphs) {
    int n = static_cast<int>(g.points.size()) + 1;
    if (!FitsByte(g.left) || !FitsByte(g.right)) {
      std::cerr << "fontconv: margin out of range\n";
      return 1;
    }
    out.put(static_cast<char>((n >> 8) & 0xFF));
    out.put(static_cast<char>(n & 0xFF));
    out.put(static_cast<char>(g.right));
    out.put(static_cast<char>(g.left));
    for (const auto& p : g.points) {
      if (!FitsByte(p.first) || !FitsByte(p.second)) {
        std::cerr << "fontconv: coordinate out of range\n";
        return 1;
      }
      out.put(static_cast<char>(p.first));
      out.put(static_cast<char>(p.second));
    }
  }
  out.close();
  if (!out) {
    std::cerr << "fontconv: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}

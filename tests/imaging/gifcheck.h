// Decodes a GIF file with independent decoders (a small Python LZW decoder
// and, when installed, giflib's gif2rgb), for judging the encoder.
#ifndef TESTS_IMAGING_GIFCHECK_H
#define TESTS_IMAGING_GIFCHECK_H

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gifcheck {

struct Decoded {
  bool ok = false;
  int width = 0, height = 0, tableSize = 0;
  std::vector<std::uint8_t> indices; // top row first
  std::vector<std::uint8_t> table;   // RGB triples
};

inline std::vector<std::uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline Decoded DecodeWithPython(const std::string& gif) {
  Decoded d;
  std::string pix = gif + ".idx", tab = gif + ".tab";
  std::string cmd = std::string("/usr/bin/python3 ") + REZA_GIFDECODE_PY + " '" + gif + "' '" + pix + "' '" +
                    tab + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return d;
  char line[256] = {0};
  if (std::fgets(line, sizeof line, p) &&
      std::sscanf(line, "%d %d %d", &d.width, &d.height, &d.tableSize) == 3) {
    d.ok = true;
  }
  int rc = pclose(p);
  d.ok = d.ok && rc == 0;
  if (d.ok) {
    d.indices = Slurp(pix);
    d.table = Slurp(tab);
  }
  std::remove(pix.c_str());
  std::remove(tab.c_str());
  return d;
}

// giflib's decoder: RGB triples, top row first; empty when it refuses the
// file or is not installed.
inline bool HaveGif2rgb() { return std::system("command -v gif2rgb > /dev/null 2>&1") == 0; }

inline std::vector<std::uint8_t> DecodeWithGiflib(const std::string& gif) {
  std::string out = gif + ".rgb";
  std::string cmd = "gif2rgb -1 -o '" + out + "' '" + gif + "' > /dev/null 2>&1";
  std::vector<std::uint8_t> rgb;
  if (std::system(cmd.c_str()) == 0) rgb = Slurp(out);
  std::remove(out.c_str());
  return rgb;
}

} // namespace gifcheck

#endif

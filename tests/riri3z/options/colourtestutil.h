// Helpers of the colour and scale tests: Python's struct module as the
// independent judge of file and record bytes, and the palette copy reset.
#ifndef TESTS_RIRI3Z_OPTIONS_COLOURTESTUTIL_H
#define TESTS_RIRI3Z_OPTIONS_COLOURTESTUTIL_H

#include "imaging/palette.h"
#include "tests/tempdir.h"
#include "tests/twclib/stubs/twstubs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace colourtest {

// Runs a Python program (struct imported, `sys.argv[1:]` as given) and gives
// what it wrote to its standard output, as bytes.
inline std::string Python(const TempDir& dir, const std::string& program, const std::string& args = "") {
  std::string script = dir.Write("oracle.py", "import struct, sys, math\n" + program + "\n");
  std::string command = "/usr/bin/python3 '" + script + "' " + args;
  std::FILE* p = popen(command.c_str(), "r");
  std::string out;
  if (!p) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(p), 0) << "python failed: " << program;
  return out;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The messages since the last clearing, each after "show " or "log ".
inline std::vector<std::string> Texts() {
  std::vector<std::string> t;
  for (const auto& m : twstubs::Messages()) t.push_back((m.popup ? "show " : "log ") + m.text);
  return t;
}

// The palette copy: entry i gets (i, 2i mod 256, 255 - i).
inline void FillPalette() {
  PaletteEntry_c* p = PaletteBuffer();
  for (int i = 0; i < kPaletteSize; ++i) {
    p[i].reserved = 0;
    p[i].red = static_cast<int16_t>(i);
    p[i].green = static_cast<int16_t>((2 * i) % 256);
    p[i].blue = static_cast<int16_t>(255 - i);
  }
}

} // namespace colourtest

#endif

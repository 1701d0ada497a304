// The graphics window of a vuvuDOD under the link test driver, read as
// palette indices: MSG_SNAPSHOT_BEGIN dumps the window to a GIF file, which
// an independent decoder (tests/imaging/gifdecode.py) reads back, and
// MSG_SNAPSHOT_END ends the snapshot.
#pragma once

#include "tests/imaging/gifcheck.h"
#include "tests/vuvudod/core/driverchild.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace windowdump {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> indices; // top row first
  bool Ok() const { return width > 0 && height > 0 && indices.size() == std::size_t(width) * height; }
  int At(int x, int y) const { return indices[std::size_t(y) * width + x]; }
  // Pixels whose index lies in first..last.
  long CountIn(int first, int last) const {
    long n = 0;
    for (std::uint8_t i : indices) n += i >= first && i <= last;
    return n;
  }
};

// Dumps the window to `gif` (removed again) and reads it; an empty picture
// when the snapshot does not come.
inline Picture Snapshot(drivertest::Child& driver, const std::string& gif) {
  driver.Write("send MSG_SNAPSHOT_BEGIN i:1 t:" + gif +
               "\nwait BACK_SNAPSHOT_READY 20000\nsend MSG_SNAPSHOT_END\nwait BACK_DONE 20000\n");
  Picture p;
  if (driver.ReadUntil("< BACK_SNAPSHOT_READY", 20000).empty()) return p;
  if (driver.ReadUntil("< BACK_DONE", 20000).empty()) return p;
  const gifcheck::Decoded d = gifcheck::DecodeWithPython(gif);
  std::remove(gif.c_str());
  if (!d.ok) return p;
  p.width = d.width;
  p.height = d.height;
  p.indices = d.indices;
  return p;
}

} // namespace windowdump

// A captured picture as an 8-bit indexed bitmap in the form the GIF writer
// reads: rows bottom first, each padded to a multiple of 4 bytes, with a
// 256-entry colour table.
//
// An indexed capture keeps its indices and colour map. A true-colour
// capture with at most 256 colours gets an exact table. With more, the
// table is chosen from the picture itself: the greys (red = green = blue)
// share out entries of their own, so that a grey pixel always stays grey,
// and the other colours are cut into boxes of the colour cube by where the
// picture's pixels lie, each box giving its mean colour. Every pixel then
// takes the nearest entry of its kind, and the bitmap says it was reduced.
#ifndef RIRI3Z_APP_BITMAP8_H
#define RIRI3Z_APP_BITMAP8_H

#include "imaging/gif87a.h"
#include "platform/x11capture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct Bitmap8 {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  std::vector<std::uint8_t> bits;     // bottom row first
  std::vector<std::uint32_t> palette; // 256 entries 0xRRGGBB
  int colours = 0;                    // entries in use
  bool reduced = false;               // true colour reduced to a table of its own
};

// false for an empty capture.
bool MakeBitmap8(const platform::X11Capture_t& capture, Bitmap8& out);
// The bitmap as the GIF writer takes it (it points into the bitmap).
Gif87aImage_c GifImageOf(const Bitmap8& bitmap);
// The capture as 0xRRGGBB pixels, top row first (for the printed page).
std::vector<std::uint32_t> CaptureRgb(const platform::X11Capture_t& capture);

#endif

#include "riri3z/app/bitmap8.h"

#include <unordered_map>

namespace {

// Levels of the reduction cube: 6 reds, 7 greens, 6 blues.
constexpr int kRed = 6, kGreen = 7, kBlue = 6;

int Level(std::uint32_t v, int levels) { return static_cast<int>((v * (levels - 1) + 127) / 255); }
std::uint32_t Value(int level, int levels) { return static_cast<std::uint32_t>(level * 255 / (levels - 1)); }

} // namespace

bool MakeBitmap8(const platform::X11Capture_t& capture, Bitmap8& out) {
  out = Bitmap8();
  int w = capture.width, h = capture.height;
  if (w <= 0 || h <= 0) return false;
  out.width = w;
  out.height = h;
  out.stride = (static_cast<std::size_t>(w) + 3) / 4 * 4;
  out.bits.assign(out.stride * static_cast<std::size_t>(h), 0);
  out.palette.assign(256, 0);
  auto row = [&](int topRow) { return &out.bits[out.stride * static_cast<std::size_t>(h - 1 - topRow)]; };
  if (capture.indexed) {
    for (int r = 0; r < h; ++r) {
      const std::uint8_t* src = &capture.indices[static_cast<std::size_t>(r) * w];
      std::copy(src, src + w, row(r));
    }
    for (int i = 0; i < 256 && i < static_cast<int>(capture.colormap.size()); ++i)
      out.palette[i] = capture.colormap[i];
    out.colours = 256;
    return true;
  }
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  bool exact = true;
  // Screens are mostly runs of one colour: the last pixel saves a lookup.
  std::uint32_t last = 0;
  bool haveLast = false;
  for (std::uint32_t p : capture.rgb) {
    if (haveLast && p == last) continue;
    last = p;
    haveLast = true;
    if (index.count(p)) continue;
    if (index.size() == 256) {
      exact = false;
      break;
    }
    std::uint8_t i = static_cast<std::uint8_t>(index.size());
    index.emplace(p, i);
    out.palette[i] = p;
  }
  if (exact) {
    out.colours = static_cast<int>(index.size());
    for (int r = 0; r < h; ++r) {
      const std::uint32_t* src = &capture.rgb[static_cast<std::size_t>(r) * w];
      std::uint8_t* dst = row(r);
      std::uint32_t prev = src[0];
      std::uint8_t prevIndex = index[prev];
      for (int c = 0; c < w; ++c) {
        if (src[c] != prev) {
          prev = src[c];
          prevIndex = index[prev];
        }
        dst[c] = prevIndex;
      }
    }
    return true;
  }
  out.reduced = true;
  out.colours = kRed * kGreen * kBlue;
  for (int r = 0; r < kRed; ++r)
    for (int g = 0; g < kGreen; ++g)
      for (int b = 0; b < kBlue; ++b)
        out.palette[(r * kGreen + g) * kBlue + b] =
            Value(r, kRed) << 16 | Value(g, kGreen) << 8 | Value(b, kBlue);
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* src = &capture.rgb[static_cast<std::size_t>(y) * w];
    std::uint8_t* dst = row(y);
    for (int c = 0; c < w; ++c) {
      std::uint32_t p = src[c];
      int r = Level(p >> 16 & 0xff, kRed), g = Level(p >> 8 & 0xff, kGreen), b = Level(p & 0xff, kBlue);
      dst[c] = static_cast<std::uint8_t>((r * kGreen + g) * kBlue + b);
    }
  }
  return true;
}

std::vector<std::uint32_t> CaptureRgb(const platform::X11Capture_t& capture) {
  if (!capture.indexed) return capture.rgb;
  std::vector<std::uint32_t> out(capture.indices.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = capture.indices[i] < capture.colormap.size() ? capture.colormap[capture.indices[i]] : 0;
  return out;
}

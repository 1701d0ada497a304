/*
 * Holds the process-wide palette state: a 191-entry table of 0x01RRGGBB colours, the link-side
 * buffer, an opaque handle, the ramp bounds and the colour-index table with its background and
 * swap flag. PaletteDefault fills the table from fixed colours and four logarithmic ramps.
 * PaletteRead and PaletteApply convert between the table and buffer entries, and PaletteApply then
 * calls the hook so the windows can show the new colours.
 */
#include "imaging/palette.h"

#include <cmath>

namespace {

PaletteEntry_c buffer[kPaletteSize];
std::uint32_t table[kPaletteSize];
std::uintptr_t handle = 0;
PaletteApplyHook applyHook = nullptr;
int rampFirst = 15;
int rampTop = 190;

// These start values are kept apart from colorIndex so that ColorIndexReset can restore them after
// swaps or after edits made through ColorIndexTable.
const std::int32_t kColorIndexStart[kColorIndexCount] = {1,   15,  33,  41,  50,  57,  67, 71,
                                                         102, 112, 122, 147, 170, 183, 191};
std::int32_t colorIndex[kColorIndexCount] = {1,   15,  33,  41,  50,  57,  67, 71,
                                             102, 112, 122, 147, 170, 183, 191};
int background = 0;
int swapped = 0;

// Sets the high byte to 0x01, which every table entry carries; each component is expected to lie
// in 0 to 255.
std::uint32_t Rgb(int r, int g, int b) {
  return 0x01000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
         static_cast<std::uint32_t>(b);
}

// The fixed colours 0 to 14 and the overlay colour.
const struct {
  int index, r, g, b;
} kFixed[] = {
    {0, 0, 0, 0},       {1, 255, 255, 255}, {2, 127, 179, 204}, {3, 0, 112, 255},
    {4, 194, 146, 75},  {5, 0, 255, 255},   {6, 0, 0, 0},       {7, 0, 0, 0},
    {8, 255, 255, 255}, {9, 255, 255, 0},   {10, 0, 0, 0},      {11, 255, 255, 255},
    {12, 255, 255, 0},  {13, 0, 255, 255},  {14, 255, 170, 85}, {190, 255, 0, 0},
};

// The four ramp segments: where each starts, how many entries, and which
// component varies (the other two are fixed).
enum Varying { kGreenUp, kBlueDown, kRedUp, kGreenDown };
// Together with kFixed these rows fill all 191 entries. The ramps run 15+43 = 58, 58+44 = 102,
// 102+44 = 146 and 146+44 = 190, so they cover 15 to 189. A component of -1 marks the one that
// takes RampValue.
const struct {
  int first, count, r, g, b;
  Varying varying;
} kRamp[] = {
    {15, 43, 0, -1, 255, kGreenUp},   // blue to cyan
    {58, 44, 0, 255, -1, kBlueDown},  // cyan to green
    {102, 44, -1, 255, 0, kRedUp},    // green to yellow
    {146, 44, 255, -1, 0, kGreenDown} // yellow to red
};

// The formula uses N = 44 for every segment. For example, kGreenDown gives 255 at j = 0 and 255 ·
// log 2 / log 45 ≈ 46.4 at j = 43, which truncates to 46. kGreenUp gives 0 at j = 0 and about 246
// at j = 42, its last step.
int RampValue(Varying v, int j) {
  const double N = 44.0;
  double value = 0.0;
  switch (v) {
  case kGreenUp:
    value = 255.0 * (j + 1) * std::log(j + 1.0) / (N * std::log(N + 1.0));
    break;
  case kBlueDown:
    value = 255.0 * (N - j) * std::log(N + 1.0 - j) / (N * std::log(N + 1.0));
    break;
  case kRedUp:
    value = 255.0 * std::log(j + 1.0) / std::log(N + 1.0);
    break;
  case kGreenDown:
    value = 255.0 * std::log(N + 1.0 - j) / std::log(N + 1.0);
    break;
  }
  return static_cast<int>(value); // truncation toward zero
}

} // namespace

PaletteEntry_c* PaletteBuffer() { return buffer; }
const std::uint32_t* PaletteTable() { return table; }

void PaletteDefault() {
  for (const auto& f : kFixed) table[f.index] = Rgb(f.r, f.g, f.b);
  for (const auto& seg : kRamp) {
    for (int j = 0; j < seg.count; ++j) {
      int v = RampValue(seg.varying, j);
      table[seg.first + j] = Rgb(seg.r < 0 ? v : seg.r, seg.g < 0 ? v : seg.g, seg.b < 0 ? v : seg.b);
    }
  }
}

void PaletteRead(PaletteEntry_c* out) {
  for (int i = 0; i < kPaletteSize; ++i) {
    out[i].red = static_cast<std::int16_t>((table[i] >> 16) & 0xFF);
    out[i].green = static_cast<std::int16_t>((table[i] >> 8) & 0xFF);
    out[i].blue = static_cast<std::int16_t>(table[i] & 0xFF);
  }
}

void PaletteApply(const PaletteEntry_c* in) {
  for (int i = 0; i < kPaletteSize; ++i) {
    // Each component must lie in 0 to 255, or it carries into the neighbouring component's byte.
    table[i] = 0x01000000u + static_cast<std::uint32_t>(in[i].red) * 65536u +
               static_cast<std::uint32_t>(in[i].green) * 256u + static_cast<std::uint32_t>(in[i].blue);
  }
  // The hook runs only after the whole table has been rebuilt, so it sees every new colour.
  if (applyHook) applyHook();
}

void PaletteSetHandle(std::uintptr_t h) { handle = h; }
std::uintptr_t PaletteGetHandle() { return handle; }
void PaletteSetApplyHook(PaletteApplyHook hook) { applyHook = hook; }

void PaletteSetRampBounds(int first, int top) {
  rampFirst = first;
  rampTop = top;
}
int PaletteRampFirst() { return rampFirst; }
int PaletteRampTop() { return rampTop; }

std::int32_t* ColorIndexTable() { return colorIndex; }
int ColorIndexBackground() { return background; }

// Swapping twice restores both indices and the flag.
void ColorIndexSwapColors() {
  int fg = colorIndex[0];
  colorIndex[0] = background;
  background = fg;
  swapped = !swapped;
}

int ColorIndexSwapped() { return swapped; }

void ColorIndexReset() {
  for (int i = 0; i < kColorIndexCount; ++i) colorIndex[i] = kColorIndexStart[i];
  background = 0;
  swapped = 0;
}

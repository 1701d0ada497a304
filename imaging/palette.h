// The shared palette of 191 colours and the palette module.
//
// Indices 0 to 14 are fixed colours, 15 to 189 are shared out among colour
// blocks, 190 is the XOR overlay colour. The palette buffer is what the link
// carries; the palette table is its 0x01RRGGBB form, which the windows show.
// The module is built into both programs and needs no graphics library.
#ifndef IMAGING_PALETTE_H
#define IMAGING_PALETTE_H

#include <cstdint>

constexpr int kPaletteSize = 191;
constexpr int kXorColourIndex = 190;

// One palette buffer entry (10 bytes on the link: int32, then red, green and
// blue as int16 from 0 to 255).
struct PaletteEntry_c {
  std::int32_t reserved = 0; // carried along, never read or written here
  std::int16_t red = 0;
  std::int16_t green = 0;
  std::int16_t blue = 0;
};

// The process's palette buffer (191 entries).
PaletteEntry_c* PaletteBuffer();

// The palette table: 191 entries 0x01RRGGBB.
const std::uint32_t* PaletteTable();

// Fills the table with the default palette.
void PaletteDefault();
// Copies the table into a buffer of 191 entries.
void PaletteRead(PaletteEntry_c* buffer);
// Makes the table from a buffer and shows it (the apply hook).
void PaletteApply(const PaletteEntry_c* buffer);

void PaletteSetHandle(std::uintptr_t handle);
std::uintptr_t PaletteGetHandle();

// Called after every PaletteApply: vuvuDOD re-shows its windows.
using PaletteApplyHook = void (*)();
void PaletteSetApplyHook(PaletteApplyHook hook);

// The colour-ramp bounds published when a window is made (15 and 190).
void PaletteSetRampBounds(int first, int top);
int PaletteRampFirst();
int PaletteRampTop();

// The colour-index table: 15 standard palette indices; entry 0 is the
// foreground index.
constexpr int kColorIndexCount = 15;
std::int32_t* ColorIndexTable();
// The background index (0 at start); MSG_SWAP_COLORS exchanges it with the
// foreground index and toggles the swapped flag.
int ColorIndexBackground();
void ColorIndexSwapColors();
int ColorIndexSwapped();
// Everything back to the start values.
void ColorIndexReset();

#endif

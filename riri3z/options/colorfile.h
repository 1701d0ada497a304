// The three files of the colour and scale editors: colour files (".color",
// "REZA_COLOR_1.2"), reserved-colour files ("REZA_COLOR_RESERVED_1.3") and
// scale files (".scale", "REZA_SCALE_1.2").
//
// Each begins with a 64-byte magic text padded with NUL bytes; every number
// is big-endian, written and read through the byte functions below, and
// colour components are stored as value x 256. Readers report every problem
// with its own text and leave what they were reading into as it was. A
// reader keeps components within 0 to 255 and a colour file's count within
// the palette. Writers save the whole file over the target as
// platform/savefile.h does: a failed write leaves the old file as it was, a
// link is written through, the file keeps its mode, and a file the user may
// not write is refused like one that cannot be opened.
#ifndef RIRI3Z_OPTIONS_COLORFILE_H
#define RIRI3Z_OPTIONS_COLORFILE_H

#include "riri3z/options/colorcontrol.h"
#include "riri3z/options/scaletable.h"

#include <array>
#include <cstdint>
#include <string>

constexpr int kMagicBytes = 64;
constexpr int kColorFileEntryBytes = 20;
constexpr int kReservedColors = 13; // palette entries 2 to 14
constexpr int kReservedFileBytes = kMagicBytes + 3 * 4 * kReservedColors;
constexpr int kScaleFileBytes = kMagicBytes + 8 * kScaleRows;

// A component as a file stores it and back: value x 256; read values are
// truncated and kept within 0 to 255.
int32_t ComponentFromFile(int32_t stored);

// Colour files. Both do nothing on a control without a range. The reader
// spreads the colours over the control and marks it modified; entries it
// has no memory for are riri3Z's memory error (source colorcntrl), which it
// reports like every error raised while it reads.
bool WriteColorFile(const ColorControl_c& control, const std::string& path);
bool ReadColorFile(ColorControl_c& control, const std::string& path);

// Reserved colours: red, green, blue of palette entries 2 to 14.
struct ReservedColors {
  std::array<int32_t, kReservedColors> red{}, green{}, blue{};
};
bool WriteReservedColorFile(const ReservedColors& colors, const std::string& path);
bool ReadReservedColorFile(ReservedColors& colors, const std::string& path);

// Scale files.
bool WriteScaleFile(const ScaleTable& table, const std::string& path);
bool ReadScaleFile(ScaleTable& table, const std::string& path);

#endif

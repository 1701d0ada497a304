// GIF87a writer: one image, a global colour table and LZW-compressed pixels.
//
// One encoder serves both programs: vuvuDOD's window dump (8-bit indices read
// back from the window, bottom row first, rows padded to 4 bytes) and
// riri3Z's capture writer, which differs in the pixel layout and in the
// number of colour bits. It needs nothing of the graphics library.
#ifndef IMAGING_GIF87A_H
#define IMAGING_GIF87A_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

// What one encoding is made of.
struct Gif87aImage_c {
  const std::uint8_t* pixels = nullptr; // one byte per pixel: a colour index
  int width = 0;
  int height = 0;
  std::size_t stride = 0;                 // bytes from one row to the next
  bool bottomUp = true;                   // true: the buffer's first row is the picture's bottom row
  const std::uint32_t* palette = nullptr; // entries 0x..RRGGBB
  int paletteCount = 0;                   // entries from here up to the table size are black
  int colourBits = 8;                     // 2..8: table of 2^bits entries, LZW minimum code size
};

// Encoding statistics, for tests and measurements.
struct Gif87aStats_c {
  std::vector<int> resetAtAssigned; // assigned-code count at every table reset
  std::size_t codes = 0;            // codes written, clear and end included
};

// Writes the whole file to out. 0 when written, else the stream's error
// state at the first failed write (the output is then incomplete), or
// failbit with nothing written for a picture no GIF can hold: no pixels, a
// side of 0 or over 65,535, rows shorter than the width, entries without a
// palette. An index past the table is taken modulo its size (as other
// encoders do), so it cannot spoil the codes around it.
int Gif87aWrite(std::ostream& out, const Gif87aImage_c& image, Gif87aStats_c* stats = nullptr);

// Writes the whole file beside file and puts it in place only once every
// byte is out, so that a write that fails (a full disk) leaves an existing
// picture as it was and no part of a new one. A new file gets an ordinary
// new file's mode, one replaced keeps its own; a name that stands for no
// regular file (a folder, a device) is refused, as is a picture no GIF can
// hold. 0 when written, else failbit for a file that cannot be begun or
// put in place, or the stream's error state at the first failed write.
int Gif87aSave(const char* file, const Gif87aImage_c& image);

// The window dump's form, saved as above: palette of count entries, 8-bit
// indices, bottom row first with rows padded to a multiple of 4 bytes.
int WriteGif87a(const char* file, const std::uint32_t* palette, int count, const std::uint8_t* pixels,
                int width, int height);

#endif

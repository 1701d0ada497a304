// Stroke fonts and text drawing.
//
// Up to 32 fonts of 128 glyphs (character codes 32 to 159) are held in
// memory. Each glyph is a set of polylines on a small integer grid; text is
// scaled, turned by a text matrix, placed at a text origin in the scene and
// drawn through the QGL table as 3-D line strips. The text state is global
// and set by each caller before drawing.
//
// Font file: glyph records back to back, no header; glyph i is character
// 32 + i. Record: N as big-endian int16 (N - 1 point entries), the advance
// after and the advance before as signed bytes, then N - 1 pairs of signed
// bytes (x, y), y upward; x = -128 lifts the pen.
#ifndef VUVUDOD_DRAW_STEXT_H
#define VUVUDOD_DRAW_STEXT_H

#include <cstdint>
#include <vector>

constexpr int kSTFontCount = 32;
constexpr int kSTGlyphCount = 128;
constexpr int kSTFirstCode = 32;

struct STGlyph_c {
  std::int32_t count = 0;          // point entries
  std::int32_t before = 0;         // advance before
  std::int32_t after = 0;          // advance after
  std::vector<std::int8_t> points; // count pairs (x, y)
};

int STFontLoad(const char* file, int index);
void STFontSet(int index);
int STFontGet();
const STGlyph_c& STGlyph(int font, int code);

void STSetSize(float size);
void STSetColor(int index);
void STSetCentered(int on);
void STSetGlyphBox(int on);
void STSetDepth(float z);
void STSetBoxDepth(float z);
void STSetPosition(float x, float y, float z);
void STGetPosition(float* x, float* y, float* z);
void STResetTransform();
void STRotate(float angle, char axis);
float STStringWidth(const char* text);
void STDrawString(const char* text);
void STPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void STDrawStringBox(const char* text);
void STDrawGlyph(const STGlyph_c& g);
void STDrawGlyphBox(const STGlyph_c& g, int first, int last);

// Interrupt holds: loading, choosing a font and drawing text run under a
// hold that is released at the end, where a pending interrupt may unwind the
// caller. The core installs the three routines (release may throw the
// interrupt; releaseQuietly, used while an error unwinds, never does).
// Without them text runs unheld.
struct STHoldHooks_c {
  void (*hold)() = nullptr;
  void (*release)() = nullptr;
  void (*releaseQuietly)() = nullptr;
};
void STSetHoldHooks(const STHoldHooks_c& hooks);

// The running advance (for tests) and the whole state back to its start.
float STGetAdvance();
void STResetStateForTest();

#endif

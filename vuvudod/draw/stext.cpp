/*
 * Keeps up to kSTFontCount stroke fonts loaded from files, along with one global text state, and
 * draws strings as polylines through the QGL calls. Setters change the shared state: font, size,
 * colour, origin, text matrix, depths, centring and glyph boxes. Drawing reads that state and
 * moves a running advance along x glyph by glyph, so successive draws continue where the last one
 * ended until STSetPosition or STGetPosition zeroes it. Place scales each glyph point, offsets it
 * by the advance, turns it by the text matrix and moves it to the origin. Loading, font choice and
 * the public draw calls run inside an STHold_c, whose hooks the caller installs.
 */
#include "vuvudod/draw/stext.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

#include "imaging/palette.h"
#include "twClib/twbyteorder.h"
#include "twClib/twerror.h"
#include "vuvudod/draw/matrix.h"
#include "vuvudod/draw/ogldriver.h"
#include "vuvudod/draw/qgl.h"

namespace {

// An x equal to this in a glyph's point list lifts the pen, so the next point starts a new
// polyline and the entry's own y is not drawn.
constexpr int kPenUp = -128;
constexpr int kStringBoxColourEntry = 4; // the colour-table entry holding 50 at start

// The one state every call shares; advance is the scaled x distance already used on the current
// line.
struct TextState {
  int font = 0;
  float size = 1.0f;
  int colour = 1;
  float ox = 0.0f, oy = 0.0f, oz = 0.0f;
  float advance = 0.0f;
  // Starts as identity, is changed by STRotate and is set back to identity by STResetTransform.
  float matrix[16];
  float depth = 0.0f;
  float boxDepth = 0.0f;
  int centred = 0;
  int glyphBox = 0;
  TextState() { MatIdentity(matrix); }
};

// Zero-initialised, so a font never loaded has glyphs with count 0 that draw nothing and add no
// advance.
STGlyph_c fonts[kSTFontCount][kSTGlyphCount];
TextState st;
STHoldHooks_c holdHooks;

// A hold for the length of one text operation. Done() releases it where the
// operation ends normally; an operation left by an error releases quietly.
class STHold_c {
public:
  STHold_c() {
    if (holdHooks.hold) holdHooks.hold();
  }
  // If an exception leaves the operation before Done, the quiet release is used so unwinding is
  // not interrupted again.
  ~STHold_c() {
    if (!done_ && holdHooks.releaseQuietly) holdHooks.releaseQuietly();
  }
  STHold_c(const STHold_c&) = delete;
  STHold_c& operator=(const STHold_c&) = delete;
  // done_ is set before release, so if release throws the interrupt the destructor does not
  // release a second time.
  void Done() {
    done_ = true;
    if (holdHooks.release) holdHooks.release();
  }

private:
  bool done_ = false;
};

// True for codes kSTFirstCode to kSTFirstCode + kSTGlyphCount - 1 (32..159); drawing and width
// skip every other byte.
bool Printable(unsigned char c) { return c >= kSTFirstCode && c < kSTFirstCode + kSTGlyphCount; }

// Reads the current font; callers check Printable first.
const STGlyph_c& GlyphOf(unsigned char c) { return fonts[st.font][c - kSTFirstCode]; }

// A point of the text plane turned by the text matrix and placed at the
// origin.
void Place(float x, float y, float z, float w, float zFactor, float out[3]) {
  float v[4] = {x, y, z, w};
  VecTransform(v, st.matrix);
  out[0] = v[0] + st.ox;
  out[1] = v[1] + st.oy;
  out[2] = st.oz * zFactor + v[2];
}

// Read by each draw before it switches QGL z scaling off for its own points; the draw restores the
// old setting afterwards.
float ZFactor() { return QGLGetZScaling() ? OGLGetZStretch() : 1.0f; }

int LoadFont(const char* file, int index);

} // namespace

void STSetHoldHooks(const STHoldHooks_c& hooks) { holdHooks = hooks; }

// The hold is released normally even when the load fails and returns 0.
int STFontLoad(const char* file, int index) {
  STHold_c hold;
  int result = LoadFont(file, index);
  hold.Done();
  return result;
}

namespace {

// Returns 0 for a bad index, a file that cannot be opened or failed allocation, otherwise 1. The
// slot is cleared first, then glyphs are read in code order until end of file, a short record or N
// < 1; glyphs not reached stay empty.
int LoadFont(const char* file, int index) {
  if (index < 0 || index >= kSTFontCount) {
    msgprintf(0, 0, "%s: STFontLoad: font index %d out of range\n", "vuvuDOD", index);
    return 0;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  for (STGlyph_c& g : fonts[index]) g = STGlyph_c();
  for (int i = 0; i < kSTGlyphCount; ++i) {
    unsigned char head[2];
    if (!in.read(reinterpret_cast<char*>(head), 2)) break;
    // Example: a record starting 00 05 has N = 5, so 4 point entries, that is 8 bytes, follow the
    // two advance bytes.
    int n = tw::GetBEI16(head);
    unsigned char adv[2] = {0, 0};
    in.read(reinterpret_cast<char*>(adv), 2);
    STGlyph_c g;
    // The file stores the after advance first; both are signed bytes, and drawing uses their
    // magnitudes.
    g.after = static_cast<std::int8_t>(adv[0]);
    g.before = static_cast<std::int8_t>(adv[1]);
    if (!in || n < 1) break; // a short record or a negative length ends the font
    g.count = n - 1;
    if (g.count > 0) {
      try {
        // Two signed bytes per entry, x then y, read straight into the vector.
        g.points.resize(2 * static_cast<std::size_t>(g.count));
      } catch (const std::bad_alloc&) {
        msgprintf(0, 0, "%s: STFontLoad: Unable to allocate memory\n", "vuvuDOD");
        return 0;
      }
      if (!in.read(reinterpret_cast<char*>(g.points.data()), static_cast<std::streamsize>(g.points.size())))
        break;
    }
    fonts[index][i] = std::move(g);
  }
  return 1;
}

} // namespace

// An out-of-range index is reported and the current font is kept.
void STFontSet(int index) {
  STHold_c hold;
  if (index < 0 || index >= kSTFontCount) {
    msgprintf(0, 0, "%s: STFontSet: font index %d out of range\n", "vuvuDOD", index);
  } else {
    st.font = index;
  }
  hold.Done();
}

int STFontGet() { return st.font; }
// Expects font in [0, kSTFontCount) and a printable code; the value is not checked here.
const STGlyph_c& STGlyph(int font, int code) { return fonts[font][code - kSTFirstCode]; }

void STSetSize(float size) { st.size = size; }
void STSetColor(int index) { st.colour = index; }
void STSetCentered(int on) { st.centred = on; }
void STSetGlyphBox(int on) { st.glyphBox = on; }
void STSetDepth(float z) { st.depth = z; }
void STSetBoxDepth(float z) { st.boxDepth = z; }

// Moving the origin also starts a new line with advance 0.
void STSetPosition(float x, float y, float z) {
  st.ox = x;
  st.oy = y;
  st.oz = z;
  st.advance = 0.0f;
}

// Reading the position also zeroes the advance, the same as setting it.
void STGetPosition(float* x, float* y, float* z) {
  *x = st.ox;
  *y = st.oy;
  *z = st.oz;
  st.advance = 0.0f;
}

// Leaves the advance, size, colour and depths as they are.
void STResetTransform() {
  st.ox = st.oy = st.oz = 0.0f;
  MatIdentity(st.matrix);
}

// Axis letters other than x, y and z in either case are ignored.
void STRotate(float angle, char axis) {
  switch (axis) {
  case 'x':
  case 'X':
    MatRotateX(angle, st.matrix);
    break;
  case 'y':
  case 'Y':
    MatRotateY(angle, st.matrix);
    break;
  case 'z':
  case 'Z':
    MatRotateZ(angle, st.matrix);
    break;
  default:
    break;
  }
}

// Sums (|before| + |after|) x size over the printable characters; strokes are not measured.
// Example: size 2 with before -1 and after 6 adds 2 + 12 = 14.
float STStringWidth(const char* text) {
  float width = 0.0f;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (!Printable(*p)) continue;
    const STGlyph_c& g = GlyphOf(*p);
    width += std::fabs(g.before * st.size) + std::fabs(g.after * st.size);
  }
  return width;
}

// Takes no hold itself. It steps the advance by |before| x size, draws each pen-down run as one
// polyline at that advance, then steps by |after| x size.
void STDrawGlyph(const STGlyph_c& g) {
  float zFactor = ZFactor();
  int scaling = QGLGetZScaling();
  QGLSetZScaling(0);
  QGLSetColor(st.colour);
  st.advance += std::fabs(g.before * st.size);
  std::vector<float> line; // x, y, z triples
  // Runs at the first point after each pen lift and at the end, so it can pass an empty line.
  auto flush = [&] {
    QGLPolyline(reinterpret_cast<const float(*)[3]>(line.data()), static_cast<int>(line.size() / 3));
    line.clear();
  };
  bool penUp = true;
  for (int i = 0; i < g.count; ++i) {
    int x = g.points[2 * i], y = g.points[2 * i + 1];
    if (x == kPenUp) {
      penUp = true;
      continue;
    }
    float p[3];
    Place(x * st.size + st.advance, y * st.size, st.depth, 0.0f, zFactor, p);
    if (penUp) {
      flush();
      penUp = false;
    }
    line.insert(line.end(), p, p + 3);
  }
  flush();
  st.advance += std::fabs(g.after * st.size);
  QGLSetZScaling(scaling);
}

// Fills the glyph's cell with the background colour at boxDepth, with the write mask set to 0 and
// restored afterwards. It reads the advance before the glyph is drawn, so it must be called before
// STDrawGlyph. Example: size 1 with y from -2 to 9 gives bottom -6 and top 13.
void STDrawGlyphBox(const STGlyph_c& g, int first, int last) {
  STHold_c hold;
  int mask = QGLGetWriteMask();
  QGLSetWriteMask(0);
  float m = 4.0f * st.size;
  int minY = 0, maxY = 0;
  for (int i = 0; i < g.count; ++i) {
    int y = g.points[2 * i + 1];
    // Every entry's y counts, pen lifts included.
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || y > maxY) maxY = y;
  }
  float bottom = minY * st.size - m;
  float top = maxY * st.size + m;
  float left = st.advance - (first ? m : 0.0f);
  // The cell spans |before| + |after| from the current advance, with the 4 x size margin added on
  // the left only for the first character and on the right only for the last.
  float right = (std::abs(g.before) + std::abs(g.after)) * st.size + st.advance + (last ? m : 0.0f);
  float zFactor = ZFactor();
  float corners[4][3];
  const float xy[4][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
  for (int i = 0; i < 4; ++i) Place(xy[i][0], xy[i][1], st.boxDepth, 1.0f, zFactor, corners[i]);
  int scaling = QGLGetZScaling();
  QGLSetZScaling(0);
  QGLSetColor(ColorIndexBackground());
  QGLPolygon(4, corners);
  QGLSetZScaling(scaling);
  QGLSetWriteMask(static_cast<unsigned>(mask));
  hold.Done();
}

// With centring on, the advance starts at minus half the string width, so the cells run from -w/2
// to w/2 about the origin's x.
void STDrawString(const char* text) {
  STHold_c hold;
  if (st.centred) st.advance = -0.5f * STStringWidth(text);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  int length = static_cast<int>(std::strlen(text));
  for (int i = 0; i < length; ++i) {
    if (!Printable(s[i])) continue;
    const STGlyph_c& g = GlyphOf(s[i]);
    // first and last are positions in the whole string, unprintable bytes included.
    if (st.glyphBox) STDrawGlyphBox(g, i == 0, i == length - 1);
    STDrawGlyph(g);
  }
  hold.Done();
}

// The text is cut to 1023 characters plus the terminator; STDrawString takes its own hold inside
// this one.
void STPrintf(const char* format, ...) {
  STHold_c hold;
  // Longer texts are cut at the buffer, never written past it.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  STDrawString(text);
  hold.Done();
}

// Draws only one polygon covering the string's inked extent plus a 4 x size margin, at depth and
// in the colour-table entry kStringBoxColourEntry. It moves the advance as drawing would but draws
// no glyphs.
void STDrawStringBox(const char* text) {
  STHold_c hold;
  if (st.centred) st.advance = -0.5f * STStringWidth(text);
  float left = 0, right = 0, bottom = 0, top = 0;
  bool any = false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (!Printable(*p)) continue;
    const STGlyph_c& g = GlyphOf(*p);
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool seen = false;
    for (int i = 0; i < g.count; ++i) {
      int x = g.points[2 * i], y = g.points[2 * i + 1];
      if (x == kPenUp) continue;
      // A glyph with no drawn points keeps its extent at 0, 0.
      minX = seen ? std::min(minX, x) : x;
      maxX = seen ? std::max(maxX, x) : x;
      minY = seen ? std::min(minY, y) : y;
      maxY = seen ? std::max(maxY, y) : y;
      seen = true;
    }
    st.advance += std::fabs(g.before * st.size);
    // left comes from the first printable glyph after its before step; right is overwritten by
    // each glyph, so the last one sets it.
    if (!any) left = minX * st.size + st.advance;
    st.advance += std::fabs(g.after * st.size);
    right = maxX * st.size + st.advance;
    bottom = any ? std::min(bottom, minY * st.size) : minY * st.size;
    top = any ? std::max(top, maxY * st.size) : maxY * st.size;
    any = true;
  }
  // A text without a printable character has no box.
  if (!any) {
    hold.Done();
    return;
  }
  float m = 4.0f * st.size;
  left -= m;
  right += m;
  bottom -= m;
  top += m;
  float zFactor = ZFactor();
  float corners[4][3];
  // Corners are listed in the opposite turning order from STDrawGlyphBox.
  const float xy[4][2] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
  for (int i = 0; i < 4; ++i) Place(xy[i][0], xy[i][1], st.depth, 1.0f, zFactor, corners[i]);
  int scaling = QGLGetZScaling();
  QGLSetZScaling(0);
  // The colour is the value stored in the colour table at that entry, not the entry number.
  QGLSetColor(ColorIndexTable()[kStringBoxColourEntry]);
  QGLPolygon(4, corners);
  QGLSetZScaling(scaling);
  hold.Done();
}

float STGetAdvance() { return st.advance; }

// Fonts and hold hooks are kept; the colour is taken from colour-table entry 0 instead of the
// default 1.
void STResetStateForTest() {
  st = TextState();
  st.colour = ColorIndexTable()[0];
}

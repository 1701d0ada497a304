// OpenGL driver: colour, clearing, buffers, lines, points, polygons,
// coloured triangles, circles, fill patterns, the 2-D overlay, XOR drawing
// and display lists, all in the emulated colour-index mode (the index is the
// red channel of an 8-bit colour buffer).
#include <GL/gl.h>
#include <GL/glu.h>

#include "imaging/palette.h"
#include "platform/eglcontext.h"
#include "vuvudod/draw/ogldriver.h"
#include "vuvudod/draw/oglwindow.h"
#include "vuvudod/draw/qgl.h"

namespace {

// Overlay vertices sit at eye z = -1, well inside the -7000 to 7000 depth range of the box
// Overlay2D sets up, so they are never clipped by depth.
constexpr float kOverlayDepth = -1.0f;

// The window SetWindow made current, or null. Several entry points return early on null, so they
// make no GL call without a window.
OGLWindow* Current() { return OGLState().current; }

// glIndexi: index mode keeps only the low 8 bits of an index.
void Index(int index) { glColor4ub(static_cast<GLubyte>(index & 0xFF), 0, 0, 255); }

// Every 3-D vertex goes through here, so its z is multiplied by the z-stretch while z scaling is
// on. For example, stretch 2 and z 3 draws at z 6. Overlay vertices call glVertex3f directly and
// are not stretched.
void Vertex3(float x, float y, float z) { glVertex3f(x, y, OGLScaledZ(z)); }

// The 16 stipple patterns: the cycle of 32-bit rows each repeats.
const struct {
  // How many entries of cycle are used. Row r of the 32-row stipple takes cycle[r % rows].
  int rows;
  // Each word is one 32-pixel row, written into the stipple high byte first.
  unsigned cycle[4];
} kStipples[16] = {
    {4, {0x77777777, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
    {4, {0x77777777, 0xFFFFFFFF, 0xDDDDDDDD, 0xFFFFFFFF}},
    {4, {0x77777777, 0xFFFFFFFF, 0x55555555, 0xFFFFFFFF}},
    {2, {0x55555555, 0xFFFFFFFF}},
    {4, {0x55555555, 0xBBBBBBBB, 0x55555555, 0xFFFFFFFF}},
    {4, {0x55555555, 0xBBBBBBBB, 0x55555555, 0xEEEEEEEE}},
    {4, {0x55555555, 0xAAAAAAAA, 0x55555555, 0xEEEEEEEE}},
    {2, {0x55555555, 0xAAAAAAAA}},
    {4, {0x44444444, 0xAAAAAAAA, 0x55555555, 0xAAAAAAAA}},
    {4, {0x44444444, 0xAAAAAAAA, 0x11111111, 0xAAAAAAAA}},
    {4, {0x44444444, 0xAAAAAAAA, 0x00000000, 0xAAAAAAAA}},
    {2, {0x00000000, 0xAAAAAAAA}},
    {4, {0x00000000, 0x88888888, 0x00000000, 0xAAAAAAAA}},
    {4, {0x00000000, 0x88888888, 0x00000000, 0x22222222}},
    {4, {0x00000000, 0x00000000, 0x00000000, 0x22222222}},
    {1, {0x00000000}},
};

// The colour is an index carried in the red channel, as Index writes it.
void SetColor(int index) { Index(index); }

// Clears colour and depth together. The clear red is the background index scaled to 0..1, matching
// the byte Index writes. For example, index 51 gives 0.2.
void ClearCurrent() {
  glClearColor(static_cast<float>(ColorIndexBackground() & 0xFF) / 255.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Clear() {
  if (!Current()) return;
  ClearCurrent();
}

// Only a window whose visual has bit 4 set can switch buffers; VisualClass reads that bit as
// double buffering. Otherwise the call is ignored and drawBuffer keeps its value. The choice is
// stored in the shared state, where XorMode saves and restores it.
void DrawBuffer(int back) {
  OGLWindow* w = Current();
  if (!w || !(w->Visual().flags & 4)) return;
  int buffer = back ? 1 : 0;
  int was = OGLState().drawBuffer;
  OGLState().drawBuffer = buffer;
  w->SelectDrawBuffer(buffer);
  // Drawing that went straight into the front buffer is shown when the
  // program turns back to the back buffer.
  if (was == 0 && buffer == 1) {
    // Finishes pending GL work before Present, so the front-buffer drawing is complete. XorMode
    // uses the same Present and BindBuffers sequence when it ends in the front buffer.
    glFinish();
    w->Present();
    w->BindBuffers();
  }
}

// The back buffer stays selected after the clear. Going through DrawBuffer first shows any drawing
// that was made into the front buffer.
void ClearBackBuffer() {
  OGLWindow* w = Current();
  if (!w || !(w->Visual().flags & 4)) return;
  DrawBuffer(1);
  ClearCurrent();
}

// GL sees only the low 8 bits: any of them set keeps writes to the index (red) on, and none turns
// them off. Green, blue and alpha stay writable. For example, 0x100 turns index writes off. The
// full mask is kept for GetWriteMask.
void SetWriteMask(unsigned mask) {
  OGLState().writeMask = mask;
  GLboolean on = (mask & 0xFF) ? GL_TRUE : GL_FALSE;
  glColorMask(on, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Gives 0 without a window, whatever mask was stored.
int GetWriteMask() { return Current() ? static_cast<int>(OGLState().writeMask) : 0; }

void ShadeModel(int smooth) {
  if (!Current()) return;
  glShadeModel(smooth ? GL_SMOOTH : GL_FLAT);
}

// Needs no window check. Both ends get the z-stretch through Vertex3.
void Line(float x1, float y1, float z1, float x2, float y2, float z2) {
  glBegin(GL_LINES);
  Vertex3(x1, y1, z1);
  Vertex3(x2, y2, z2);
  glEnd();
}

// Declared ahead because the 2-D calls below bracket themselves with it. Overlay2D nests, so a
// caller already inside the overlay is not disturbed.
void Overlay2D(int on);

// The coordinates are pixels in the orthographic projection Overlay2D installs, not scene units.
void Line2D(float x1, float y1, float x2, float y2) {
  Overlay2D(1);
  glBegin(GL_LINES);
  glVertex3f(x1, y1, kOverlayDepth);
  glVertex3f(x2, y2, kOverlayDepth);
  glEnd();
  Overlay2D(0);
}

// Fewer than two points draw nothing.
void Polyline(const float p[][3], int count) {
  if (count < 2) return;
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < count; ++i) Vertex3(p[i][0], p[i][1], p[i][2]);
  glEnd();
}

void Polyline2D(const float p[][2], int count) {
  if (count < 2) return;
  Overlay2D(1);
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < count; ++i) glVertex3f(p[i][0], p[i][1], kOverlayDepth);
  glEnd();
  Overlay2D(0);
}

// The strip stays open. Callers add points with Vertex and close it with End, and GL allows almost
// no other calls between glBegin and glEnd.
void BeginLineStrip(float x, float y, float z) {
  glBegin(GL_LINE_STRIP);
  Vertex3(x, y, z);
}

void Vertex(float x, float y, float z) { Vertex3(x, y, z); }
void End() { glEnd(); }

// The factor argument is ignored (GL gets 1), and only the low 16 bits of pattern are used.
// Stippling shows only once EnableLineStipple(1) is called.
void LineStipple(int, unsigned pattern) {
  if (!Current()) return;
  glLineStipple(1, static_cast<GLushort>(pattern & 0xFFFF));
}

void EnableLineStipple(int on) {
  if (on) {
    glEnable(GL_LINE_STIPPLE);
  } else {
    glDisable(GL_LINE_STIPPLE);
  }
}

// For example, 0 becomes 1 and 300 becomes 255.
void SetLineWidth(int width) {
  // Held to what a line can be, so that a width from outside (a record) can
  // be widened for a halo without overflowing.
  width = width < 1 ? 1 : width > kOGLWidestLine ? kOGLWidestLine : width;
  OGLState().lineWidth = width;
  glLineWidth(static_cast<float>(width));
}

int GetLineWidth() { return OGLState().lineWidth; }

void Point(float x, float y, float z) {
  glBegin(GL_POINTS);
  Vertex3(x, y, z);
  glEnd();
}

// No count check: a count of 0 sends an empty begin/end pair.
void Points(const float p[][3], int count) {
  glBegin(GL_POINTS);
  for (int i = 0; i < count; ++i) Vertex3(p[i][0], p[i][1], p[i][2]);
  glEnd();
}

// A triangle is drawn as GL_TRIANGLES: it fills the same pixels as a
// three-sided GL_POLYGON, and Mesa merges consecutive triangle primitives into
// one batch, which it does not do for polygons.
GLenum PolygonMode(int count) { return count == 3 ? GL_TRIANGLES : GL_POLYGON; }

// GL fills a GL_POLYGON correctly only when it is convex.
void Polygon(int count, const float p[][3]) {
  glBegin(PolygonMode(count));
  for (int i = 0; i < count; ++i) Vertex3(p[i][0], p[i][1], p[i][2]);
  glEnd();
}

// colour and p are read at the same index i, so under smooth shading each vertex keeps its own
// index. For a triangle the order is 1, 2, 0.
void ColoredPolygon(const int colour[], const float p[][3], int count) {
  // Under flat shading a polygon takes its first vertex's index and a
  // triangle its last's: a triangle is begun at its second vertex, so that
  // its first comes last. The turn keeps the triangle and its facing.
  const int first = count == 3 ? 1 : 0;
  glBegin(PolygonMode(count));
  for (int n = 0; n < count; ++n) {
    const int i = (first + n) % count;
    Index(colour[i]);
    Vertex3(p[i][0], p[i][1], p[i][2]);
  }
  glEnd();
}

// Always a GL_POLYGON, so under flat shading the first vertex's index colours the whole shape,
// even for three vertices.
void ColoredPolygon2D(const float p[][2], const int colour[], int count) {
  if (count < 2) return;
  Overlay2D(1);
  glBegin(GL_POLYGON);
  for (int i = 0; i < count; ++i) {
    Index(colour[i]);
    glVertex3f(p[i][0], p[i][1], kOverlayDepth);
  }
  glEnd();
  Overlay2D(0);
}

// One begin/end pair covers all the triangles. Each vertex sets its index just before it, so
// colours are per vertex.
void ColoredTriangles(const QGLTriangle_c* t, int count) {
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < count; ++i) {
    for (const QGLTriangleVertex_c& v : t[i].v) {
      Index(v.index);
      Vertex3(v.x, v.y, v.z);
    }
  }
  glEnd();
}

// A quadric is made and freed on each call; if it can't be made, nothing is drawn. The disk has 32
// slices and lies in the z = 0 plane of the current model-view, shifted to the centre, without
// z-stretch. GLU_SILHOUETTE with inner radius 0 draws only the outer edge.
void Disk(const float centre[2], float radius, GLenum style) {
  GLUquadric* q = gluNewQuadric();
  if (!q) return;
  gluQuadricDrawStyle(q, style);
  glPushMatrix();
  glTranslatef(centre[0], centre[1], 0.0f);
  gluDisk(q, 0.0, radius, 32, 1);
  glPopMatrix();
  gluDeleteQuadric(q);
}

void Circle(const float centre[2], float radius) { Disk(centre, radius, GLU_SILHOUETTE); }
void FilledCircle(const float centre[2], float radius) { Disk(centre, radius, GLU_FILL); }

// 0 turns stippling off. Values 1..16 call the list built from kStipples[n - 1]; for example, n =
// 3 calls stippleBase + 2. Other values, or lists not yet built, leave stippling as it is.
void FillPattern(int n) {
  if (n == 0) {
    glDisable(GL_POLYGON_STIPPLE);
  } else if (n >= 1 && n <= 16 && OGLState().stippleBase) {
    glCallList(OGLState().stippleBase + static_cast<unsigned>(n) - 1);
  }
}

// GL transforms the raster position when it is set, so it keeps its overlay placement after the
// matrices are restored.
void RasterPos2D(int x, int y) {
  Overlay2D(1);
  glRasterPos3f(static_cast<float>(x), static_cast<float>(y), kOverlayDepth);
  Overlay2D(0);
}

// The calls nest by count. Only the first on saves both matrices, installs the pixel projection
// and turns depth testing off. Only the last off restores them.
void Overlay2D(int on) {
  OGLDriver_c& s = OGLState();
  if (on) {
    if (++s.overlayCount != 1) return;
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(vp[0], vp[2], vp[1], vp[3], -7000.0, 7000.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    return;
  }
  if (--s.overlayCount > 0) return;
  // Resetting to 0 keeps the count from going negative.
  s.overlayCount = 0;
  // Depth testing comes back only for a visual with depth bits, whatever its state was before the
  // overlay.
  if (s.current && s.current->Visual().depthBits) glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Nests like Overlay2D. Only the outermost on saves the attributes, starts the XOR logic op and
// remembers the draw buffer. It also selects buffer (1 back, 0 front) on a double-buffered window
// and turns depth writes off. Inner calls only count, and their buffer is ignored.
void XorMode(int on, int buffer) {
  OGLDriver_c& s = OGLState();
  if (on) {
    if (s.xorCount++ != 0) return;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
    glLogicOp(GL_XOR);
    glEnable(GL_COLOR_LOGIC_OP);
    s.xorBuffer = s.drawBuffer;
    if (s.current && (s.current->Visual().flags & 4)) s.current->SelectDrawBuffer(buffer ? 1 : 0);
    s.drawBuffer = buffer ? 1 : 0;
    glDepthMask(GL_FALSE);
    // The current colour is not in the pushed attribute groups, so the XOR index stays current
    // after XorMode(0).
    Index(kXorColourIndex);
    return;
  }
  int before = s.xorCount--;
  // State is restored only when the count falls from 1 or below.
  if (before >= 2) return;
  glFlush();
  glPopAttrib();
  s.xorCount = 0;
  int drewInto = s.drawBuffer;
  // The draw buffer belongs to the framebuffer object, which the attribute
  // stack does not restore: select the one of before explicitly.
  s.drawBuffer = s.xorBuffer;
  if (s.current) {
    s.current->SelectDrawBuffer(s.drawBuffer);
    // XOR drawing made in the front buffer is shown the same way DrawBuffer shows it.
    if (drewInto == 0) {
      s.current->Present();
      s.current->BindBuffers();
    }
  }
}

// Switches only the logic op: no attribute save, no count, no buffer or colour change.
void XorOp(int on) {
  if (on) {
    glLogicOp(GL_XOR);
    glEnable(GL_COLOR_LOGIC_OP);
  } else {
    glDisable(GL_COLOR_LOGIC_OP);
  }
}

// Drawing the same corners twice cancels the outline, which the pick loops use to erase. The
// rectangle always goes to the front buffer inside the overlay.
void XorRectangle2D(int x1, int y1, int x2, int y2) {
  if (!Current()) return;
  Overlay2D(1);
  XorMode(1, 0);
  glBegin(GL_LINE_LOOP);
  glVertex3f(static_cast<float>(x1), static_cast<float>(y1), kOverlayDepth);
  glVertex3f(static_cast<float>(x1), static_cast<float>(y2), kOverlayDepth);
  glVertex3f(static_cast<float>(x2), static_cast<float>(y2), kOverlayDepth);
  glVertex3f(static_cast<float>(x2), static_cast<float>(y1), kOverlayDepth);
  glEnd();
  XorMode(0, 0);
  Overlay2D(0);
}

void XorLine(const float from[3], const float to[3], int buffer) {
  if (!Current()) return;
  XorMode(1, buffer);
  Line(from[0], from[1], from[2], to[0], to[1], to[2]);
  XorMode(0, buffer);
}

void XorPolyline(const float p[][3], int count, int buffer) {
  if (!Current()) return;
  XorMode(1, buffer);
  Polyline(p, count);
  XorMode(0, buffer);
}

// The calls that follow are compiled into a new list, not executed, until EndList. The list's name
// is written to *list. Without a window, *list is left untouched.
void NewList(int* list) {
  if (!Current()) return;
  GLuint name = glGenLists(1);
  *list = static_cast<int>(name);
  glNewList(name, GL_COMPILE);
}

void EndList() {
  if (Current()) glEndList();
}

void CallList(unsigned list) {
  if (Current()) glCallList(list);
}

void DeleteList(int list) {
  if (Current()) glDeleteLists(static_cast<GLuint>(list), 1);
}

} // namespace

// Runs once per process: a non-zero stippleBase means the lists exist. If glGenLists fails,
// stippleBase stays 0, and FillPattern then ignores pattern numbers. Each of the 16 consecutive
// lists enables polygon stipple and loads a 32 x 32 pattern. With rows 4, row 5 uses cycle[1].
void OGLBuildStippleLists() {
  OGLDriver_c& s = OGLState();
  if (s.stippleBase != 0) return;
  GLuint base = glGenLists(16);
  if (base == 0) return;
  s.stippleBase = base;
  for (int n = 0; n < 16; ++n) {
    GLubyte pattern[128];
    for (int row = 0; row < 32; ++row) {
      unsigned word = kStipples[n].cycle[row % kStipples[n].rows];
      // Shifts of 24, 16, 8 and 0 split the word high byte first. For example, 0x12345678 gives
      // bytes 0x12, 0x34, 0x56, 0x78.
      for (int b = 0; b < 4; ++b) pattern[4 * row + b] = static_cast<GLubyte>(word >> (24 - 8 * b));
    }
    glNewList(base + static_cast<GLuint>(n), GL_COMPILE);
    glEnable(GL_POLYGON_STIPPLE);
    glPolygonStipple(pattern);
    glEndList();
  }
}

// Points the drawing entries of qglTable at this file's functions. The other Install functions
// fill the remaining entries.
void OGLInstallDrawOps() {
  QGLTable_c& t = qglTable;
  t.SetColor = &SetColor;
  t.Clear = &Clear;
  t.ClearBackBuffer = &ClearBackBuffer;
  t.DrawBuffer = &DrawBuffer;
  t.SetWriteMask = &SetWriteMask;
  t.GetWriteMask = &GetWriteMask;
  t.ShadeModel = &ShadeModel;
  t.Line = &Line;
  t.Line2D = &Line2D;
  t.Polyline = &Polyline;
  t.Polyline2D = &Polyline2D;
  t.BeginLineStrip = &BeginLineStrip;
  t.Vertex = &Vertex;
  t.End = &End;
  t.LineStipple = &LineStipple;
  t.EnableLineStipple = &EnableLineStipple;
  t.SetLineWidth = &SetLineWidth;
  t.GetLineWidth = &GetLineWidth;
  t.Point = &Point;
  t.Points = &Points;
  t.Polygon = &Polygon;
  t.ColoredPolygon = &ColoredPolygon;
  t.ColoredPolygon2D = &ColoredPolygon2D;
  t.ColoredTriangles = &ColoredTriangles;
  t.Circle = &Circle;
  t.FilledCircle = &FilledCircle;
  t.FillPattern = &FillPattern;
  t.RasterPos2D = &RasterPos2D;
  t.Overlay2D = &Overlay2D;
  t.XorMode = &XorMode;
  t.XorOp = &XorOp;
  t.XorRectangle2D = &XorRectangle2D;
  t.XorLine = &XorLine;
  t.XorPolyline = &XorPolyline;
  t.NewList = &NewList;
  t.EndList = &EndList;
  t.CallList = &CallList;
  t.DeleteList = &DeleteList;
}

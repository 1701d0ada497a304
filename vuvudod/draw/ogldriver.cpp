// OpenGL driver: the window list, initialisation and shut-down, and the view
// (view matrix with the eye offset, projection, z scaling, distance scale).
#include "vuvudod/draw/ogldriver.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "platform/eglcontext.h"
#include "platform/gfxwindow.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "vuvudod/draw/matrix.h"
#include "vuvudod/draw/oglwindow.h"
#include "vuvudod/draw/qgl.h"

// Both start as the identity. view has no eye offset until ResetView or SetViewMatrix adds it.
OGLDriver_c::OGLDriver_c() {
  MatIdentity(view);
  MatIdentity(startView);
}

// Every driver module reaches the one shared state through this.
OGLDriver_c& OGLState() {
  // The exit handler shuts the windows down through it: it lives to the very
  // end of the process.
  static OGLDriver_c* state = new OGLDriver_c;
  return *state;
}

namespace {

// Visual class map: {QGL class code, driver value}, searched in this order.
const struct {
  int code;
  int driverValue;
} kVisualClassMap[] = {{1, 0}, {2, 2}, {3, 3}, {4, 1}, {5, 4}, {6, 1}, {7, 2}, {8, 0}, {9, 5}};

// GL calls that may run without a context are guarded by this.
bool HaveContext() { return platform::GfxContextIsOpen(); }

// view = view x m in row-vector terms, which is GL's m . view.
void PreMultiply(const float m[16]) { MatMultiply(OGLState().view, m); }

// The translation goes in positions 12, 13 and 14, the row-vector layout matrix.h describes.
void Translation(float m[16], float x, float y, float z) {
  MatIdentity(m);
  m[12] = x;
  m[13] = y;
  m[14] = z;
}

// These take the eye offset out of view (+1000 in eye z) and put it back (-1000). Each also
// reloads GL's model-view. Code that reads or changes the user's view brackets its work with them.
void RemoveOffset() { OGLSetModelView(0.0f, 0.0f, kOGLEyeOffset); }
void AddOffset() { OGLSetModelView(0.0f, 0.0f, -kOGLEyeOffset); }

// The colour index range is the full byte, 0..255.
void InitColorRange() {
  OGLState().colorLow = 0;
  OGLState().colorHigh = 255;
}

// Searches by id in opening order. An unknown id clears current, so later calls that check for a
// window do nothing.
void SetWindow(int wid) {
  OGLDriver_c& s = OGLState();
  auto it = std::find_if(s.windows.begin(), s.windows.end(), [&](OGLWindow* w) { return w->Id() == wid; });
  if (it == s.windows.end()) {
    s.current = nullptr;
    OGLDebug("OGL", 2085, "Attemped to set unknown window as current; wid = %d", wid);
    return;
  }
  s.current = *it;
  s.current->MakeCurrent();
}

// The driver owns the window and makes it current. The stipple lists are built after the first
// window is current, because glGenLists needs a current context.
void OpenWindow(int wid, int x, int y, int width, int height) {
  OGLDriver_c& s = OGLState();
  OGLWindow* w = new OGLWindow(wid, x, y, width, height);
  s.windows.push_back(w);
  SetWindow(wid);
  ++s.openCount;
  if (s.stipplesPending) {
    OGLBuildStippleLists();
    s.stipplesPending = 0;
  }
}

// QGLClear runs even for an unknown id. Closing the current window leaves no window current; no
// other window is chosen.
void CloseWindow(int wid) {
  OGLDriver_c& s = OGLState();
  QGLClear();
  if (HaveContext()) glFinish();
  auto it = std::find_if(s.windows.begin(), s.windows.end(), [&](OGLWindow* w) { return w->Id() == wid; });
  if (it == s.windows.end()) return;
  OGLWindow* w = *it;
  s.windows.erase(it);
  if (s.current == w) s.current = nullptr;
  delete w;
  --s.openCount;
}

// The argument is ignored.
int IsActive(int) {
  const OGLDriver_c& s = OGLState();
  return (s.initialised && s.openCount > 0) ? 1 : 0;
}

// Windows are deleted only while active. Counters and the flag are reset either way, and the
// result is always 0.
int Shutdown() {
  OGLDriver_c& s = OGLState();
  if (IsActive(0)) {
    QGLFillPattern(0);
    QGLClear();
    if (HaveContext()) glFinish();
    for (OGLWindow* w : s.windows) delete w;
    s.windows.clear();
    s.current = nullptr;
  }
  s.openCount = 0;
  if (s.initialised) platform::GfxCloseMainConnection();
  s.initialised = 0;
  return 0;
}

int WindowReady() { return OGLState().current ? OGLState().current->Ready() : 0; }

int ColorDepth() { return OGLState().current ? OGLState().current->Visual().colourDepth : 0; }

// Builds a value from flag bits 2 and 4 and returns the first code with that value. Flags 4 gives
// 2 and then code 2; flags 6 gives 5 and code 9. Flags 0 gives 1 and code 4; flags 2 gives 0 and
// code 1. None of these reach -1.
int VisualClass() {
  const OGLWindow* w = OGLState().current;
  if (!w) return 0;
  const GLVisual_c& v = w->Visual();
  bool doubleBuffered = (v.flags & 4) != 0;
  int driverValue = (v.flags & 2) ? (doubleBuffered ? 5 : 0) : (doubleBuffered ? 2 : 1);
  for (const auto& row : kVisualClassMap) {
    if (row.driverValue == driverValue) return row.code;
  }
  return -1;
}

void DoubleBufferOnOff() { /* reads the window's flag; nothing changes */
}

// Asks the window for its current size and resizes to it.
void Resize() {
  OGLWindow* w = OGLState().current;
  if (!w) return;
  int width = 0, height = 0;
  w->QuerySize(&width, &height);
  w->Resize(width, height);
}

// Back to the start view with the eye offset added.
void ResetView() {
  OGLDriver_c& s = OGLState();
  MatCopy(s.view, s.startView);
  AddOffset();
}

// The turn is applied between RemoveOffset and AddOffset. Eye point (0, 0, -1000), the scene's
// centre, therefore stays fixed: the view turns about the centre, not the eye. For example, 90
// degrees gives pi/2. An unknown axis leaves r as the identity.
void Rotate(float degrees, char axis) {
  RemoveOffset();
  float r[16];
  MatIdentity(r);
  float angle = degrees * static_cast<float>(M_PI / 180.0);
  // A turn about a zero axis leaves the matrix as it is, as GL does.
  switch (axis) {
  case 'x':
  case 'X':
    MatRotateX(angle, r);
    break;
  case 'y':
  case 'Y':
    MatRotateY(angle, r);
    break;
  case 'z':
  case 'Z':
    MatRotateZ(angle, r);
    break;
  default:
    break;
  }
  PreMultiply(r);
  AddOffset();
}

// Writes into the view without the offset: x and y negated, z as given. GetViewTranslation undoes
// the same signs, so a set followed by a get returns the inputs.
void SetViewTranslation(float x, float y, float z) {
  if (!OGLState().current) return;
  RemoveOffset();
  float* v = OGLState().view;
  v[12] = -x;
  v[13] = -y;
  v[14] = z;
  AddOffset();
}

void GetViewTranslation(float* x, float* y, float* z) {
  RemoveOffset();
  const float* v = OGLState().view;
  *x = -v[12];
  *y = -v[13];
  *z = v[14];
  AddOffset();
}

// Gives the view without the eye offset, the form SetViewMatrix expects, so the two round-trip.
void GetViewMatrix(float m[16]) {
  RemoveOffset();
  MatCopy(m, OGLState().view);
  AddOffset();
}

void SetViewMatrix(const float m[16]) {
  MatCopy(OGLState().view, m);
  AddOffset();
}

// Gives eye coordinates without division by w. With the identity start view and the offset kept,
// (0, 0, 0) becomes (0, 0, -1000).
void TransformPoint(float p[3], int withEyeOffset) {
  if (!OGLState().current) return;
  if (!withEyeOffset) RemoveOffset();
  float v[4] = {p[0], p[1], p[2], 1.0f};
  VecTransform(v, OGLState().view);
  p[0] = v[0];
  p[1] = v[1];
  p[2] = v[2];
  if (!withEyeOffset) AddOffset();
}

// The two shifts cancel, leaving view as it was; each shift reloads GL's matrix. The cosine is
// computed with the scene 14000 further along -z and returned negated.
float Facing(const float quad[4][3]) {
  OGLSetModelView(0.0f, 0.0f, -14000.0f);
  float c = OGLFacingCosine(quad);
  OGLSetModelView(0.0f, 0.0f, 14000.0f);
  return -c;
}

int GetZScaling() { return OGLState().zScaling; }
void SetZScaling(int on) { OGLState().zScaling = on; }

// Chosen so that ScaleDistance(4250) = 1000 and UnscaleDistance(1000) = 4250.
const double kDistanceK = 1000.0 / (std::log(9251.0) - std::log(5001.0));

// K * ln((d + 5001) / 5001) and its inverse, written with log1p/expm1 so that
// 0 maps to exactly 0 both ways: the view riri3Z is told about when a window
// opens must read as six zeros, not as a rounding residue.
float ScaleDistance(float d) { return static_cast<float>(kDistanceK * std::log1p(d / 5001.0)); }

float UnscaleDistance(float v) { return static_cast<float>(5001.0 * std::expm1(v / kDistanceK)); }

// Table entries that need no work in this driver.
void WindowSetup(int) {}
int ReturnZero() { return 0; }
void Nothing() {}

} // namespace

// Adds a translation in eye space after the current view and loads the result into GL.
void OGLSetModelView(float x, float y, float z) {
  float t[16];
  Translation(t, x, y, z);
  PreMultiply(t);
  OGLLoadView();
}

// The eye is at the origin, so c[0] doubles as the eye-to-corner vector. The normal is (c1 - c0) x
// (c2 - c1). The result is the cosine between the two, in -1..1, or 0 with a message when either
// length is near zero.
float OGLFacingCosine(const float quad[4][3]) {
  float c[4][3];
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) c[i][k] = quad[i][k];
    TransformPoint(c[i], 1);
  }
  float a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = c[1][k] - c[0][k];
    b[k] = c[2][k] - c[1][k];
  }
  float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  float el = std::sqrt(c[0][0] * c[0][0] + c[0][1] * c[0][1] + c[0][2] * c[0][2]);
  if (el <= 1e-6f) {
    std::printf("\n Magnitude of eye vector is zero!");
    return 0.0f;
  }
  if (nl <= 1e-6f) {
    std::printf("\n Magnitude of surface vector is zero!");
    return 0.0f;
  }
  return (n[0] * c[0][0] + n[1] * c[0][1] + n[2] * c[0][2]) / (nl * el);
}

// Messages over 1023 characters are cut. Passing "%s" keeps a percent sign in the text from being
// read again as a format.
void OGLDebug(const char* file, int line, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DebugPrintAt(file, line, "%s", text);
}

void OGLSetZStretch(float factor) { OGLState().zStretch = factor; }
float OGLGetZStretch() { return OGLState().zStretch; }

void OGLLoadView() {
  if (!HaveContext() || !OGLState().current) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(OGLState().view);
}

// Vertical field of 20 degrees, near 1.01, far 7000. For example, 800 x 600 gives an aspect of
// 1.333.
void OGLPerspective(int width, int height) {
  gluPerspective(20.0, static_cast<double>(static_cast<float>(width) / static_cast<float>(height)), 1.01,
                 7000.0);
}

// Repeated calls return 1 without redoing anything.
int OGLInit() {
  try {
    OGLDriver_c& s = OGLState();
    if (!s.initialised) {
      s.initialised = 1;
      InitColorRange();
    }
    return 1;
  } catch (twError& e) {
    e.Report();
    return 0;
  }
}

void OGLInstallWindowOps() {
  QGLTable_c& t = qglTable;
  t.WindowSetup = &WindowSetup;
  t.TransformPoint = &TransformPoint;
  t.SetViewTranslation = &SetViewTranslation;
  t.OpenWindow = &OpenWindow;
  t.Reserved08 = &ReturnZero;
  t.CloseWindow = &CloseWindow;
  t.UseDisplayLists = &ReturnZero;
  t.DoubleBufferOn = &DoubleBufferOnOff;
  t.Facing = &Facing;
  t.ColorDepth = &ColorDepth;
  t.VisualClass = &VisualClass;
  t.GetViewTranslation = &GetViewTranslation;
  t.GetViewMatrix = &GetViewMatrix;
  t.ResetView = &ResetView;
  t.IsActive = &IsActive;
  t.WindowReady = &WindowReady;
  t.SetViewMatrix = &SetViewMatrix;
  t.EndSnapshot = &Nothing;
  t.BeginSnapshot = &Nothing;
  t.Shutdown = &Shutdown;
  t.Reserved75 = &Nothing;
  t.Reserved76 = &ReturnZero;
  t.GetZScaling = &GetZScaling;
  t.Resize = &Resize;
  t.Rotate = &Rotate;
  t.Reserved83 = &Nothing;
  t.PaletteChanged = &Nothing;
  t.InitColorRange = &InitColorRange;
  t.SetWindow = &SetWindow;
  t.DoubleBufferOff = &DoubleBufferOnOff;
  t.Translate = &OGLSetModelView;
  t.UnscaleDistance = &UnscaleDistance;
  t.SetZScaling = &SetZScaling;
  t.ScaleDistance = &ScaleDistance;
}

// All four groups must be installed before the table is used.
void QGLInstallOGL() {
  OGLInstallWindowOps();
  OGLInstallDrawOps();
  OGLInstallPickOps();
  OGLInstallEventOps();
}

// Replaces the whole state, including view, current and counters. The stipple fields are carried
// over.
void OGLResetForTest() {
  OGLDriver_c& s = OGLState();
  for (OGLWindow* w : s.windows) delete w;
  unsigned base = s.stippleBase;
  int pending = s.stipplesPending;
  s = OGLDriver_c();
  // The lists live in the process's one context, which stays.
  s.stippleBase = base;
  s.stipplesPending = pending;
}

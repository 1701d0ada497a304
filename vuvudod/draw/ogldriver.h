// The OpenGL driver behind the QGL table: its process-wide state and the
// operations the driver's modules share. Besides the table, the dispatcher
// sets the z-stretch factor here.
#ifndef VUVUDOD_DRAW_OGLDRIVER_H
#define VUVUDOD_DRAW_OGLDRIVER_H

#include <vector>

class OGLWindow;

// The widest line in pixels: what software and hardware renderers draw at
// most; a wider width from outside is held to it.
constexpr int kOGLWidestLine = 255;

struct OGLDriver_c {
  std::vector<OGLWindow*> windows; // in opening order; owned
  OGLWindow* current = nullptr;
  int openCount = 0;
  int initialised = 0;
  int colorLow = 0;
  int colorHigh = 0;
  float view[16];      // view matrix, eye offset included
  float startView[16]; // the start view, identity
  int zScaling = 1;
  float zStretch = 1.0f;
  int lineWidth = 1; // 1 .. kOGLWidestLine
  int overlayCount = 0;
  int xorCount = 0;
  unsigned stippleBase = 0;
  int stipplesPending = 1;
  int rgbMode = 0;
  unsigned writeMask = ~0u;
  int xorBuffer = 1;  // buffer the outermost XOR mode draws into
  int drawBuffer = 1; // selected draw buffer: 1 back, 0 front
  OGLDriver_c();
};

OGLDriver_c& OGLState();

// The driver's one-time initialisation: 1, or 0 when an error was caught.
int OGLInit();

// The eye offset: the scene's centre lies this far in front of the eye.
constexpr float kOGLEyeOffset = 1000.0f;

// view = T(x, y, z) . view, a translation in eye space (QGLTranslate).
void OGLSetModelView(float x, float y, float z);
float OGLFacingCosine(const float quad[4][3]);

// The z-stretch factor of MSG_Z_STRETCH (1.0 at start).
void OGLSetZStretch(float factor);
float OGLGetZStretch();

// The z of a vertex as drawn: multiplied by the stretch while z scaling is on.
inline float OGLScaledZ(float z) {
  const OGLDriver_c& s = OGLState();
  return s.zScaling ? z * s.zStretch : z;
}

// Loads the view matrix into GL's model-view matrix (when a context exists).
void OGLLoadView();

// Projection of the picture for a drawing area of that size.
void OGLPerspective(int width, int height);

// Driver operations installed into the table, by module.
void OGLInstallWindowOps(); // windows and view
void OGLInstallDrawOps();   // drawing and overlay
void OGLInstallPickOps();   // picking and interactive loops
void OGLInstallEventOps();  // events, pointer, palette, swap, dump

// Builds the 16 stipple lists once for the process.
void OGLBuildStippleLists();

// A line in the debug log with a source position ("OGL", 2085).
void OGLDebug(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Whether RIRI3Z_DISABLE_DITHER was set when the last window was made.
bool OGLDitherOffRequested();

// Back to the state at load (tests only): windows closed, view reset.
void OGLResetForTest();

#endif

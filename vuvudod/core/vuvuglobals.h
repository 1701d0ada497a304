// Start-up values of vuvuDOD that the whole process reads.
#ifndef VUVUDOD_CORE_VUVUGLOBALS_H
#define VUVUDOD_CORE_VUVUGLOBALS_H

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

// "vuvuDOD": the first argument of every message whose format begins "%s: ".
extern const char* const ProgramName;

// The fourth and sixth command-line arguments, handed to every msgprintf and
// puprintf call (which ignore them); -1 until start-up has read them.
extern int StartArg4;
extern int StartArg6;

// The pipe number (fifth argument) and the debug flags (second argument).
extern int PipeNumber;
extern int StartDebugFlags;

// The installation directory (eighth argument): home of the log and fonts.
extern std::string HomeDirectory;

// The view values that riri3Z's dials and sliders follow: translations
// (tz in the scaled form of QGLScaleDistance) and rotation angles in degrees.
// The message handlers, the auto-rotation and the transform files share them.
struct ViewValues_c {
  float tx = 0, ty = 0, tz = 0;
  float rx = 0, ry = 0, rz = 0;
};
extern ViewValues_c ViewValues;
// BACK_VIEW with the six view values (riri3Z's dials and sliders follow).
void SendViewValues();

constexpr int kViewFlagCount = 21;

// The process state that the main loop and the message handlers share.
struct VuvuState_c {
  // 0 animate backward, 1 forward, 2 stopped.
  int16_t displayMode = 2;
  // Seconds between animation frames; 0 switches pacing off.
  float frameInterval = 0.2f;
  int16_t renderNow = 0;
  int16_t unused6 = 0;
  // Flag 1 extra drawing, 3 colour bars, 4 grid outlines, 6 interactive mode.
  int16_t viewFlags[kViewFlagCount] = {};
  // Auto-rotation about x, y, z: 0 clockwise, 1 stopped, else counter-clockwise.
  int32_t autoRotate[3] = {1, 1, 1};
  // The ids of the open windows, in opening order (an id opened twice is
  // there twice; a close takes the first).
  std::vector<int32_t> openWindows;
  float zStretch = 1.0f;
  // Particles above the top clip or below the bottom one are not drawn;
  // until a configuration sets them, none is clipped.
  float topClip = FLT_MAX;
  float bottomClip = -FLT_MAX;
  int32_t specialMode = 0;
  int32_t debugFlags = 0;
  // The snapshot save area.
  int16_t savedDisplayMode = 2;
  int32_t savedAutoRotate[3] = {1, 1, 1};
  int32_t scaleBlockPending = 1;
  int32_t renderInProgress = 0;
  int32_t animating = 0;
  // RIRI3Z_DOUBLE_BUFFER_ANIMATION is set.
  bool doubleBufferAnimation = false;
};
extern VuvuState_c Vuvu;

#endif

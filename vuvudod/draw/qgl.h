// The QGL table: every drawing, view, window, input-event, picking and
// palette operation of vuvuDOD goes through this one process-wide table of
// 110 operations. QGLInitGraphics fills it with the OpenGL driver; a test or
// a later subsystem may install a table of its own (a recording driver).
//
// Callers use the inline functions QGL<Name>(...), which call through the
// table. All of them run on the main thread only.
#ifndef VUVUDOD_DRAW_QGL_H
#define VUVUDOD_DRAW_QGL_H

#include <cstdint>

// A window input event {type, x, y, extra}; a new record has type 11.
struct OGLWindowEvent_c {
  std::int32_t type = 11;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t extra = 0;
};

// One vertex of a coloured triangle and a triangle record (52 bytes in
// memory): the leading word is not read by the driver.
struct QGLTriangleVertex_c {
  float x, y, z;
  std::int32_t index;
};
struct QGLTriangle_c {
  std::int32_t lead;
  QGLTriangleVertex_c v[3];
};

struct PickSet_c;

using QGLCursor_t = std::uintptr_t;      // pointer handle, 0 for none
using QGLWindowHandle_t = std::uint32_t; // native handle of the drawing area

struct QGLTable_c {
#define QGL_SLOT(slot, Name, R, P, A) R(*Name) P;
#include "vuvudod/draw/qglslots.h"
#undef QGL_SLOT
};

constexpr int kQGLSlotCount = 110;

// The process-wide table (holds the warning operation in every slot until
// QGLInitGraphics).
extern QGLTable_c qglTable;

// Fills the table with the OpenGL driver, initialises the driver and sets
// both flags. 1 on success, 0 when the driver's initialisation failed.
int QGLInitGraphics();

// Stores the OpenGL driver's operations into their slots (17 stay unset).
void QGLInstallOGL();

// A table with the warning operation in every slot.
QGLTable_c QGLWarningTable();

// Installs a whole table (a recording driver); the flags are left alone.
void QGLInstallTable(const QGLTable_c& table);

// The operation of an unset slot: "Undefined QGL call" once initialised,
// "QGL call made before QGLInitGraphics" before.
void QGLWarningStub();

// The initialised flag and the OpenGL flag.
int QGLIsInitialised();
int QGLOpenGLFlag();
// Back to the state at load (tests only).
void QGLResetForTest();

// The slot number of each operation, by name: kQGLSlot_SetColor == 88.
enum QGLSlot_e {
#define QGL_SLOT(slot, Name, R, P, A) kQGLSlot_##Name = slot,
#include "vuvudod/draw/qglslots.h"
#undef QGL_SLOT
};

#define QGL_SLOT(slot, Name, R, P, A)                                                                        \
  inline R QGL##Name P { return qglTable.Name A; }
#include "vuvudod/draw/qglslots.h"
#undef QGL_SLOT

#endif

// vuvuDOD's main loop and render pass.
//
// MainLoop runs one pass after another on the main thread; each pass takes
// window events, renders when a redraw is due and, while the scene is
// animated or auto-rotated, advances the animation. Messages from riri3Z are
// not read by the loop: they arrive as the interrupt, whose handler reads and
// dispatches them before the next pass.
#ifndef VUVUDOD_CORE_MAINLOOP_H
#define VUVUDOD_CORE_MAINLOOP_H

#include "twClib/twerror.h"
#include "vuvudod/core/sighold.h"
#include "vuvudod/draw/qgl.h"

#include <cstdint>
#include <exception>

// The hold that main takes first and that lives for the whole run.
extern SigHold_c* MainHold;

[[noreturn]] void MainLoop();
// One pass under the loop's four handlers (the program's errors, the class
// library's and standard errors, the interrupt, anything else: exit 2).
void MainLoopPass();
// The next window event (a run of exposes folded into one), -1 for none.
int NextEvent(OGLWindowEvent_c& event, int wait);
void RenderScene();
void FramePacing();
void AutoRotateStep();
bool AutoRotating();
void SetAutoRotate(int x, int y, int z);
int GetAutoRotateX();
int GetAutoRotateY();
int GetAutoRotateZ();

// Empty call points.
void AfterGraphicsInit();
void DrawExtras();
void AfterConfigure();

// Report an error as the main loop's handlers do: the program's through its
// Report, the class library's as "%s \n" with its full text. Neither is refused
// memory for its texts, however full the memory manager's limit is.
void ReportAppError(AppError_c& error);
void ReportClibError(clibError& error);
// A standard exception as "%s: %s \n" with its text; a refused allocation
// (std::bad_alloc) as the memory manager's error, code 60.
void ReportStdError(const std::exception& error);

// The interrupt's handler: reads and dispatches what waits on the link.
void SigInterrupt();

// Start-up notes that the drawing layer runs (after QGLInitGraphics).
void GraphicsStarted();
// Ends the drawing layer once; safe before it started and a second time
// (MSG_QUIT ends it, then the exit handler would again).
void GraphicsShutdown();
// The exit handler: the drawing layer, then the link.
void ShutdownAtExit();
// Leaves the program with that code. The drawing layer goes first, while
// everything it uses still exists: exit handlers run after the destructors of
// objects made later than their registration and after the handlers that
// libraries registered later, so the windows and the GL context must not wait
// for the exit handler.
[[noreturn]] void VuvuExit(int code);
// The orderly end (MSG_QUIT, a termination request, riri3Z gone): nothing
// more goes to riri3Z, the scene is taken down while the drawing layer still
// runs (EndScene), then VuvuExit.
[[noreturn]] void VuvuEnd(int code);

// Lends the link and the drawing layer what they need of the core: the pipe
// probe of the holds, the wait's event test and hold, the distance unscaling,
// the window handle, the window threads' wake-up and the text routines' holds.
void InstallLinkHooks();
// Posts the main thread's private semaphore; window threads call it (through
// the drawing layer's wake hook) after queuing an event.
void WakeMainThread();

// Forgets the saved event and the pacing point (tests).
void MainLoopResetForTest();
// The pause after a failed pass, until the next reset (tests).
void MainLoopPauseForTest(int64_t ms);

#endif

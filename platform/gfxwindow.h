// Graphics windows of vuvuDOD: the window-system side.
//
// Each graphics window is owned by a thread of its own that creates it,
// receives its input and turns what matters into window events for the main
// thread. The main thread never waits on the window system except to present
// a finished picture, to read the pointer and to choose a pointer shape.
//
// Two back ends exist: real X11 windows (each thread with its own Display),
// and a headless one chosen by REZA_WINDOW=headless for tests, which
// completes at once, presents nothing and takes injected events and pointer
// positions.
#ifndef PLATFORM_GFXWINDOW_H
#define PLATFORM_GFXWINDOW_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Window event types as the program numbers them.
enum GfxEventType {
  GfxButton1Down = 0,
  GfxButton1Up = 1,
  GfxButton2Down = 6,
  GfxButton2Up = 7,
  GfxExpose = 9,
  GfxSize = 10,
};

// Receives what a window thread produces. Both calls come from the window's
// own thread (or, headless, from whoever injects; the first paint from
// Start), one at a time. A sink call must not wait for the thread that stops
// the window.
class GfxEventSink_c {
public:
  virtual ~GfxEventSink_c() = default;
  // Queue one event; x, y in drawing-area pixels, y from the bottom.
  virtual void WindowEvent(int type, int x, int y) = 0;
  // Wake the main thread: called after every handled window message,
  // including pointer motion with button 1 down (which queues nothing).
  virtual void WindowWake() = 0;
};

// Pointer shapes the program can choose.
enum GfxCursorShape : int { // fixed width: shapes arrive as numbers from records
  GfxCursorCrosshair = 1,
  GfxCursorText = 2,
  GfxCursorSizing = 3,
  GfxCursorCross = 4,
};

class GfxWindow_c {
public:
  virtual ~GfxWindow_c() = default;

  // Creates the window on its own thread and waits for it (at most
  // timeoutMs). False with the failure text in *failure when the window
  // could not be made; the text is the one the program reports. A new
  // window's first event is its first paint (GfxExpose), in both back ends.
  virtual bool Start(int timeoutMs, std::string* failure) = 0;

  // Ends the thread and destroys the window; waits at most timeoutMs for the
  // thread. Returns false when the thread did not finish in time. Either way,
  // once it returns no call into the sink is under way and none will come,
  // so the sink may be destroyed (a call under way is waited for, however
  // long the time-out). Never called inside the process-wide critical
  // section: the sink takes it, so the wait would be for ever.
  virtual bool Stop(int timeoutMs) = 0;

  // Shows a picture: pixels are 0x00RRGGBB, top row first, width*height.
  virtual void Present(const std::uint32_t* pixels, int width, int height) = 0;

  // Pointer position in drawing-area pixels, y from the bottom.
  virtual void QueryPointer(int* x, int* y) = 0;

  // Current drawing-area size.
  virtual void Size(int* width, int* height) const = 0;

  // The native handle of the drawing area (X window id; the window id in
  // the headless back end), fits an int32.
  virtual std::uint32_t Handle() const = 0;

  // Shows the pointer of a handle from GfxLoadCursor over the window.
  virtual void SetCursor(std::uintptr_t cursor) = 0;
};

// True when REZA_WINDOW=headless chose the headless back end.
bool GfxHeadless();

// Makes a window object of the chosen back end (not yet started). x, y are
// the frame's position in desktop pixels measured from the lower left corner.
std::unique_ptr<GfxWindow_c> GfxCreateWindow(int id, const char* title, int x, int y, int width, int height,
                                             GfxEventSink_c* sink);

// A pointer handle for a shape, 0 when it cannot be made.
std::uintptr_t GfxLoadCursor(GfxCursorShape shape);

// Ends the main thread's connection to the window system (shut-down).
void GfxCloseMainConnection();

// True once a connection to the X server has failed (the server has gone):
// the windows' threads then only wait to be stopped, waking the main thread
// once, and nothing is presented any more; the program should end. The
// process is never ended from inside the window system's library. Always
// false for the headless back end.
bool GfxDisplayLost();

// ---- Test hooks of the headless back end ---------------------------------

// Injects an event into the headless window with that id, as if its thread
// had produced it (the sink queues and wakes). Returns false for no window.
bool HeadlessInjectEvent(int id, int type, int x, int y);

// Sets where QueryPointer finds the pointer. A hook, when set, is asked
// instead on every query (it may inject events, e.g. to end a drag).
void HeadlessSetPointer(int x, int y);
void HeadlessSetPointerHook(std::function<void(int* x, int* y)> hook);

// Number of pictures presented so far by headless windows, and a copy of the
// last one.
int HeadlessPresentCount();
std::vector<std::uint32_t> HeadlessLastPresent(int* width, int* height);

// Makes the next headless Start fail with this text (empty: succeed).
void HeadlessFailNextStart(const std::string& failure);

// Forgets a lost display, as at process start, so that a test may lose
// another X server. Call with every window stopped and the main connection
// closed (GfxCloseMainConnection).
void GfxForgetLostDisplayForTest();
// Notes the display lost, as a failed connection does (tests of what the
// program does once it has gone; either back end).
void GfxNoteDisplayLostForTest();

} // namespace platform

#endif

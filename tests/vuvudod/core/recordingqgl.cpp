/*
 * Implements the recording QGL driver. A generated stub for every slot in qglslots.h notes the
 * slot's name and returns a value-initialized result. Install fills a QGLTable_c with those stubs,
 * then overwrites selected slots with versions that format their arguments or act on shared state.
 * That file-scope state is the call list, a FIFO of scripted events, a window-ready flag and a 4x4
 * view matrix, and Install resets all of it after installing the table.
 */
#include "tests/vuvudod/core/recordingqgl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace recqgl {
namespace {

std::vector<std::string> calls;
struct Event {
  int type, x, y, extra;
};
std::deque<Event> events;
bool windowReady = false;
float matrix[16];

void Note(const std::string& call) { calls.push_back(call); }

// Lets one stub macro serve slots of any return type: void slots return nothing, and others return
// R{}, such as 0 or a null pointer.
template <class R> R Default() {
  if constexpr (std::is_void<R>::value)
    return;
  else
    return R{};
}

// Every slot records its name and gives the default result.
#define QGL_SLOT(slot, Name, R, P, A)                                                                        \
  R Plain_##Name P {                                                                                         \
    Note(#Name);                                                                                             \
    return Default<R>();                                                                                     \
  }
#include "vuvudod/draw/qglslots.h"
#undef QGL_SLOT

// Every argument arrives as a double, so formats must use %g, and ints passed by callers convert
// on the way in. snprintf cuts any output longer than 127 characters.
std::string Format(const char* format, double a = 0, double b = 0, double c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

int EventPending() { return events.empty() ? 0 : 1; }

// Returns -1 with out untouched when the queue is empty. Otherwise it pops the oldest event,
// writes its x, y and extra into out and returns its type.
int NextEvent(int out[3]) {
  if (events.empty()) return -1;
  Event e = events.front();
  events.pop_front();
  out[0] = e.x;
  out[1] = e.y;
  out[2] = e.extra;
  return e.type;
}

void GenEvent(int type, int arg) {
  Note(Format("GenEvent(%g,%g)", type, arg));
  // A generated event joins the back of the same queue as the scripted ones, with zero coordinates
  // and extra.
  events.push_back(Event{type, 0, 0, 0});
}

void Rotate(float degrees, char axis) {
  char text[64];
  std::snprintf(text, sizeof text, "Rotate(%g,%c)", degrees, axis);
  Note(text);
}

void Translate(float x, float y, float z) { Note(Format("Translate(%g,%g,%g)", x, y, z)); }

void OpenWindow(int wid, int x, int y, int width, int height) {
  char text[96];
  std::snprintf(text, sizeof text, "OpenWindow(%d,%d,%d,%d,%d)", wid, x, y, width, height);
  Note(text);
  windowReady = true;
}

void CloseWindow(int wid) {
  Note(Format("CloseWindow(%g)", wid));
  windowReady = false;
}

int WindowReady() { return windowReady ? 1 : 0; }
int IsActive(int) { return windowReady ? 1 : 0; }
int ColorDepth() { return windowReady ? 24 : 0; }
// A nonzero handle only while a window is ready, else 0.
QGLWindowHandle_t WindowHandle() { return windowReady ? 77 : 0; }
void SetLineWidth(int width) { Note(Format("SetLineWidth(%g)", width)); }
void FillPattern(int n) { Note(Format("FillPattern(%g)", n)); }
int DumpWindow(const char* file) {
  Note(std::string("DumpWindow(") + file + ")");
  return 1;
}
void GetViewMatrix(float m[16]) {
  Note("GetViewMatrix");
  std::memcpy(m, matrix, sizeof matrix);
}
void SetViewMatrix(const float m[16]) {
  Note("SetViewMatrix");
  std::memcpy(matrix, m, sizeof matrix);
}
// Doubling here and halving in UnscaleDistance make the two exact inverses, so a round trip
// returns the input.
float ScaleDistance(float d) { return d * 2; }
float UnscaleDistance(float v) { return v / 2; }
int Shutdown() {
  Note("Shutdown");
  return 0;
}

} // namespace

void Install() {
  QGLTable_c table;
#define QGL_SLOT(slot, Name, R, P, A) table.Name = &Plain_##Name;
#include "vuvudod/draw/qglslots.h"
#undef QGL_SLOT
  table.EventPending = &EventPending;
  table.NextEvent = &NextEvent;
  table.GenEvent = &GenEvent;
  table.Rotate = &Rotate;
  table.Translate = &Translate;
  table.OpenWindow = &OpenWindow;
  table.CloseWindow = &CloseWindow;
  table.WindowReady = &WindowReady;
  table.IsActive = &IsActive;
  table.ColorDepth = &ColorDepth;
  table.GetWindowHandle = &WindowHandle;
  table.SetLineWidth = &SetLineWidth;
  table.FillPattern = &FillPattern;
  table.DumpWindow = &DumpWindow;
  table.GetViewMatrix = &GetViewMatrix;
  table.SetViewMatrix = &SetViewMatrix;
  table.ScaleDistance = &ScaleDistance;
  table.UnscaleDistance = &UnscaleDistance;
  table.Shutdown = &Shutdown;
  QGLInstallTable(table);
  // Cleared after QGLInstallTable, so no slot that installing the table calls stays in the record.
  calls.clear();
  events.clear();
  windowReady = false;
  // Sets the identity: indices 0, 5, 10 and 15 are the diagonal of the 4x4 array.
  for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

std::vector<std::string> Calls() { return calls; }
void Clear() { calls.clear(); }
int Count(const std::string& call) { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
void PushEvent(int type, int x, int y, int extra) { events.push_back(Event{type, x, y, extra}); }
size_t PendingEvents() { return events.size(); }
void SetWindowReady(bool ready) { windowReady = ready; }
float* ViewMatrix() { return matrix; }

} // namespace recqgl

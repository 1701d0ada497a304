#define GL_GLEXT_PROTOTYPES 1
#include "vuvudod/draw/oglwindow.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ios>
#include <string>

#include "imaging/gif87a.h"
#include "imaging/palette.h"
#include "platform/critsec.h"
#include "platform/eglcontext.h"
#include "twClib/twerror.h"
#include "vuvudod/draw/ogldriver.h"

namespace {

std::atomic<QGLWakeFunction> wakeFunction{nullptr};

// The chosen pointer and the one chosen before it.
QGLCursor_t chosenCursor = 0;
QGLCursor_t previousCursor = 0;

// RIRI3Z_DISABLE_DITHER is still read, although an index picture is never
// dithered: the emulation keeps dithering off in every case.
bool ditherOffRequested = false;

// A failure to make a window ends the process: the text goes to the message
// output and to the standard error stream (the link may not deliver it
// before the exit), and the exit code reports the failure.
[[noreturn]] void CreationFailed(const std::string& text) {
  msgprintf(0, 0, "%s", text.c_str());
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::exit(1);
}

// The text of the step at which the window's context could not be had.
std::string ContextFailureText(platform::GfxContextFailure failed) {
  switch (failed) {
  case platform::GfxContextFailure::NotCreated:
    return "vuvuDOD: OGLCreateWindow: Could not Create Context for graphics window; vuvuDOD exiting\n";
  case platform::GfxContextFailure::NotCurrent:
    return "vuvuDOD: OGLCreateWindow: Could not set window as current graphics window; vuvuDOD exiting\n";
  default:
    return "vuvuDOD: OGLCreateWindow: Could not open window with required characteristics\n";
  }
}

GLenum Attachment(int i) { return static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i); }

OGLWindow* Current() { return OGLState().current; }

// A side held to 1 .. largest; true when it had to be.
bool HoldSide(int& side, int largest) {
  const int held = side < 1 ? 1 : side > largest ? largest : side;
  const bool changed = held != side;
  side = held;
  return changed;
}

} // namespace

int OGLLargestWindowSide() {
  if (!platform::GfxContextIsOpen()) return kOGLLargestWindowSide;
  GLint buffer = 0, viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &buffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  int largest = kOGLLargestWindowSide;
  for (GLint limit : {buffer, viewport[0], viewport[1]})
    if (limit > 0 && limit < largest) largest = limit;
  return largest;
}

void QGLSetWakeFunction(QGLWakeFunction wake) { wakeFunction = wake; }

bool OGLDitherOffRequested() { return ditherOffRequested; }

OGLWindow::OGLWindow(int id, int x, int y, int width, int height)
    : id_(id), x_(x), y_(y), width_(width), height_(height) {
  std::string why;
  platform::GfxContextFailure failed = platform::GfxContextFailure::NoFailure;
  if (!platform::GfxContextOpen(&why, &failed)) CreationFailed(ContextFailureText(failed));
  // A size from outside (riri3Z's record) is held once here: every buffer
  // and every picture of the window follows from it.
  const int largest = OGLLargestWindowSide();
  const bool heldWidth = HoldSide(width_, largest);
  if (HoldSide(height_, largest) || heldWidth) {
    msgprintf(0, 0, "vuvuDOD: Window %d size %d x %d held to %d x %d\n", id, width, height, width_, height_);
  }
  system_ = platform::GfxCreateWindow(id, "vuvuDOD", x, y, width_, height_, this);
  std::string failure;
  if (!system_->Start(kOGLWindowStartTimeoutMs, &failure)) {
    system_.reset();
    CreationFailed(failure);
  }
  // Every window that is created loads the default palette.
  PaletteSetRampBounds(15, 190);
  PaletteDefault();
  PaletteRead(PaletteBuffer());
  PaletteSetHandle(1);
  ready_ = 1;
  ReadVisual();
  InitGL();
}

OGLWindow::~OGLWindow() {
  try {
    if (system_) system_->Stop(kOGLWindowStopTimeoutMs);
    system_.reset();
    DeleteBuffers();
  } catch (...) {
    QGLReportCaught("closing a window");
  }
}

void OGLWindow::ReadVisual() {
  // What the emulated colour-index visual offers: double-buffered, 8 index
  // bits, a 24-bit depth buffer.
  visual_ = GLVisual_c();
  visual_.flags = 1 | 4;
  visual_.colourDepth = 8;
  visual_.depthBits = 24;
  visual_.stencilBits = 0;
}

void OGLWindow::CreateBuffers(int width, int height) {
  if (!fbo_) {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(2, colour_);
    glGenRenderbuffers(1, &depth_);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  for (int i = 0; i < 2; ++i) {
    glBindRenderbuffer(GL_RENDERBUFFER, colour_[i]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_R8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, Attachment(i), GL_RENDERBUFFER, colour_[i]);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  bufferWidth_ = width;
  bufferHeight_ = height;
}

void OGLWindow::DeleteBuffers() {
  if (!fbo_ || !platform::GfxContextIsOpen()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo_);
  glDeleteRenderbuffers(2, colour_);
  glDeleteRenderbuffers(1, &depth_);
  fbo_ = 0;
}

void OGLWindow::MakeCurrent() {
  std::string why;
  platform::GfxContextOpen(&why);
  if (!fbo_) CreateBuffers(width_, height_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  OGLLoadView();
}

void OGLWindow::BindBuffers() {
  if (fbo_) glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

void OGLWindow::QuerySize(int* width, int* height) const {
  if (system_) {
    system_->Size(width, height);
  } else {
    *width = width_;
    *height = height_;
  }
}

void OGLWindow::Resize(int width, int height) {
  const int largest = OGLLargestWindowSide();
  HoldSide(width, largest);
  HoldSide(height, largest);
  width_ = width;
  height_ = height;
  if (width != bufferWidth_ || height != bufferHeight_) {
    CreateBuffers(width, height);
    SelectDrawBuffer(OGLState().current == this ? OGLState().drawBuffer : 1);
  }
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  OGLPerspective(width, height);
  glMatrixMode(GL_MODELVIEW);
}

void OGLWindow::SelectDrawBuffer(int buffer) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  if (buffer == 2) {
    const GLenum both[2] = {Attachment(0), Attachment(1)};
    glDrawBuffers(2, both);
  } else {
    glDrawBuffer(Attachment(buffer ? 0 : 1));
  }
}

void OGLWindow::InitGL() {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_ ? fbo_ : 0);
  if (!fbo_) CreateBuffers(width_, height_);
  if (visual_.depthBits) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  }
  glDisable(GL_DITHER);
  // Both buffers start cleared to the background.
  SelectDrawBuffer(2);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(static_cast<float>(ColorIndexBackground() & 0xFF) / 255.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SelectDrawBuffer(1);
  glFlush();
  int w = width_, h = height_;
  QuerySize(&w, &h);
  Resize(w, h);
  // The view starts over with every window.
  OGLDriver_c& s = OGLState();
  OGLWindow* was = s.current;
  s.current = this;
  QGLResetView();
  s.current = was;
  glShadeModel(GL_FLAT);
  ditherOffRequested = std::getenv("RIRI3Z_DISABLE_DITHER") != nullptr;
  glInitialised_ = 1;
}

std::vector<std::uint8_t> OGLWindow::ReadIndices(bool front) const {
  std::vector<std::uint8_t> pixels;
  ReadIndicesInto(front, &pixels);
  return pixels;
}

void OGLWindow::ReadIndicesInto(bool front, std::vector<std::uint8_t>* pixels) const {
  int stride = (8 * width_ + 31) / 32 * 4;
  pixels->resize(static_cast<std::size_t>(stride) * height_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glReadBuffer(Attachment(front ? 1 : 0));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width_, height_, GL_RED, GL_UNSIGNED_BYTE, pixels->data());
}

void OGLWindow::Present() {
  if (!system_) return;
  // Called from the scoped restorations of the drawing state (the end of
  // XOR or overlay drawing), which run in destructors: nothing leaves here.
  try {
    PresentPicture();
  } catch (...) {
    QGLReportCaught("showing the picture");
  }
}

void OGLWindow::PresentPicture() {
  std::vector<std::uint8_t>& indices = presentIndices_;
  ReadIndicesInto(true, &indices);
  int stride = (8 * width_ + 31) / 32 * 4;
  std::uint32_t lut[256];
  const std::uint32_t* table = PaletteTable();
  for (int i = 0; i < 256; ++i) lut[i] = i < kPaletteSize ? (table[i] & 0xFFFFFFu) : 0u;
  std::vector<std::uint32_t>& picture = presentPicture_;
  picture.resize(static_cast<std::size_t>(width_) * height_);
  for (int row = 0; row < height_; ++row) {
    const std::uint8_t* src = indices.data() + static_cast<std::size_t>(height_ - 1 - row) * stride;
    std::uint32_t* dst = picture.data() + static_cast<std::size_t>(row) * width_;
    for (int x = 0; x < width_; ++x) dst[x] = lut[src[x]];
  }
  system_->Present(picture.data(), width_, height_);
}

void OGLWindow::SwapBuffers() {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glReadBuffer(Attachment(0));
  glDrawBuffer(Attachment(1));
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  SelectDrawBuffer(OGLState().current == this ? OGLState().drawBuffer : 1);
  Present();
}

int OGLWindow::ReadToGif(const char* file) {
  OGLDebug("pm4ogl", 370, " Width %d Height %d", width_, height_);
  glFinish();
  // The picture on the screen: the front buffer holds it whether the last
  // pass drew into the back buffer and swapped or drew into the front alone
  // (double buffering off, as when nothing moves).
  std::vector<std::uint8_t> pixels;
  try {
    ReadIndicesInto(true, &pixels);
  } catch (...) {
    QGLReportCaught("reading the picture back");
    return static_cast<int>(std::ios::failbit);
  }
  int stride = (8 * width_ + 31) / 32 * 4;
  int counts[256] = {0};
  for (int row = 0; row < height_; ++row) {
    for (int x = 0; x < width_; ++x) ++counts[pixels[static_cast<std::size_t>(row) * stride + x]];
  }
  int distinct = 0;
  for (int c : counts) distinct += c > 0;
  OGLDebug("pm4ogl", 386, "Number of Bitmap Colors = %d", distinct);
  return WriteGif87a(file, PaletteTable(), kPaletteSize, pixels.data(), width_, height_);
}

bool OGLWindow::EventPending() const {
  platform::CritSec_c lock;
  return !queue_.empty();
}

bool OGLWindow::NextEvent(OGLWindowEvent_c* event) {
  platform::CritSec_c lock;
  if (queue_.empty()) return false;
  *event = queue_.front();
  queue_.pop_front();
  return true;
}

void OGLWindow::PushEvent(int type, int x, int y) {
  OGLWindowEvent_c e;
  e.type = type;
  e.x = x;
  e.y = y;
  platform::CritSec_c lock;
  queue_.push_back(e);
}

void OGLWindow::WindowEvent(int type, int x, int y) { PushEvent(type, x, y); }

void OGLWindow::WindowWake() {
  QGLWakeFunction wake = wakeFunction;
  if (wake) wake();
}

// ---- Operations behind the QGL slots --------------------------------------

namespace {

int EventPending() {
  OGLWindow* w = Current();
  return (w && w->EventPending()) ? 1 : 0;
}

int NextEvent(int out[3]) {
  OGLWindow* w = Current();
  OGLWindowEvent_c e;
  if (!w || !w->NextEvent(&e)) return -1;
  out[0] = e.x;
  out[1] = e.y;
  out[2] = e.extra;
  return e.type;
}

void GenEvent(int type, int) {
  OGLWindow* w = Current();
  if (!w) return;
  if (type != platform::GfxExpose) {
    msgprintf(0, 0, "%s: _OGLGenEvent: Unsupported event %d\n", "vuvuDOD", type);
    return;
  }
  // Queued directly, as the window's own paint would be.
  w->PushEvent(platform::GfxExpose, 0, 0);
  w->WindowWake();
}

int CheckMaskEvent(int, int*, OGLWindowEvent_c*) {
  OGLDebug("pm4ogl", 136, "CheckMaskEvent Called !!! Does Not Exist");
  return 0;
}

void QueryPointer(int* x, int* y) {
  *x = 0;
  *y = 0;
  OGLWindow* w = Current();
  if (w) w->System().QueryPointer(x, y);
}

// The program's pointers, by resource id.
const struct {
  long id;
  platform::GfxCursorShape shape;
} kPointers[] = {
    {1000, platform::GfxCursorCrosshair}, // centre tool
    {1010, platform::GfxCursorText},      // annotation tool
    {1020, platform::GfxCursorSizing},    // colour-bar tool
    {1030, platform::GfxCursorCross},     // location tool
};

QGLCursor_t LoadCursor(const char* name) {
  long id = 0;
  for (const char* p = name ? name : ""; *p >= '0' && *p <= '9'; ++p) {
    id = id * 10 + (*p - '0');
    if (id > 100000000L) break;
  }
  QGLCursor_t handle = 0;
  for (const auto& row : kPointers) {
    if (row.id == id) handle = platform::GfxLoadCursor(row.shape);
  }
  if (!handle) msgprintf(0, 0, "vuvuDOD: Unable to Load Pointer '%s'\n", name ? name : "");
  return handle;
}

void SetCursor(QGLCursor_t cursor) {
  previousCursor = chosenCursor;
  chosenCursor = cursor;
  OGLWindow* w = Current();
  if (w) w->System().SetCursor(cursor);
}

QGLWindowHandle_t GetWindowHandle() {
  OGLWindow* w = Current();
  return w ? w->System().Handle() : 0;
}

void UpdatePalette() { PaletteApply(PaletteBuffer()); }

// A palette change shows at once in every window, without a redraw.
void PresentAll() {
  OGLDriver_c& s = OGLState();
  if (!platform::GfxContextIsOpen()) return;
  for (OGLWindow* w : s.windows) w->Present();
  if (s.current) s.current->BindBuffers();
}

void SwapBuffers() {
  OGLWindow* w = Current();
  if (w && (w->Visual().flags & 4)) w->SwapBuffers();
}

int DumpWindow(const char* file) {
  OGLWindow* w = Current();
  // Without a window nothing can be written: a failure like any other.
  int rc = w ? w->ReadToGif(file) : static_cast<int>(std::ios::failbit);
  if (rc != 0) {
    msgprintf(0, 0, "%s: Unable to write the graphics window to '%s'\n", "vuvuDOD", file ? file : "");
  }
  return rc;
}

} // namespace

void OGLInstallEventOps() {
  QGLTable_c& t = qglTable;
  t.EventPending = &EventPending;
  t.NextEvent = &NextEvent;
  t.GenEvent = &GenEvent;
  t.CheckMaskEvent = &CheckMaskEvent;
  t.QueryPointer = &QueryPointer;
  t.LoadCursor = &LoadCursor;
  t.SetCursor = &SetCursor;
  t.GetWindowHandle = &GetWindowHandle;
  t.UpdatePalette = &UpdatePalette;
  t.SwapBuffers = &SwapBuffers;
  t.DumpWindow = &DumpWindow;
  PaletteSetApplyHook(&PresentAll);
}

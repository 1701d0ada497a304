// A graphics window of vuvuDOD: the window-system window (owned by its own
// thread, platform/gfxwindow.h), its colour-index picture inside the
// process's GL context, and its event queue.
//
// Colour-index mode is emulated exactly: the window renders into a
// framebuffer object with two 8-bit colour buffers (back and front) and a
// depth buffer, whose red channel holds the palette index. Showing the
// picture reads the front buffer back, maps each index through the palette
// and hands the colours to the window.
#ifndef VUVUDOD_DRAW_OGLWINDOW_H
#define VUVUDOD_DRAW_OGLWINDOW_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/gfxwindow.h"
#include "vuvudod/draw/qgl.h"

// Capabilities of the window's context.
struct GLVisual_c {
  std::int32_t flags = 1; // bit 0 always, 1 RGBA, 2 double-buffered, 3 stereo
  std::int32_t auxBuffers = 0;
  std::int32_t redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
  std::int32_t depthBits = 0;
  std::int32_t stencilBits = 0;
  std::int32_t accumRed = 0, accumGreen = 0, accumBlue = 0, accumAlpha = 0;
  std::int32_t colourDepth = 0;
};

// Wakes the main thread's wait object (its private semaphore). The core
// installs it; window threads call it after every handled window message.
using QGLWakeFunction = void (*)();
void QGLSetWakeFunction(QGLWakeFunction wake);

// The largest window side this program draws, whatever the renderer
// allows: a picture of 4096 x 4096 already takes some 200 MB of buffers.
constexpr int kOGLLargestWindowSide = 4096;
// The largest window side: what the renderer can draw into (its largest
// render buffer and viewport) and no more than kOGLLargestWindowSide. Needs
// the GL context; kOGLLargestWindowSide without one.
int OGLLargestWindowSide();

// Milliseconds a window's creation and destruction may take.
constexpr int kOGLWindowStartTimeoutMs = 30000;
constexpr int kOGLWindowStopTimeoutMs = 5000;

class OGLWindow : public platform::GfxEventSink_c {
public:
  // Creates the window and waits for its thread; a window that cannot be
  // made ends the process with exit code 1 after its text. A width or height
  // outside 1 to OGLLargestWindowSide is held to that range, with a report.
  OGLWindow(int id, int x, int y, int width, int height);
  ~OGLWindow() override;
  OGLWindow(const OGLWindow&) = delete;
  OGLWindow& operator=(const OGLWindow&) = delete;

  int Id() const { return id_; }
  int Ready() const { return ready_; }
  const GLVisual_c& Visual() const { return visual_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Binds this window's framebuffer in the process's context and loads the
  // view into GL's model-view matrix (the window becomes the drawing target).
  void MakeCurrent();
  // Binds this window's framebuffer again and touches no other state: what
  // follows showing a picture, which may happen inside an overlay or a pick.
  void BindBuffers();
  // The drawing area's current size, as the window system has it.
  void QuerySize(int* width, int* height) const;
  // Stores the size (held to 1 to OGLLargestWindowSide), (re)sizes the
  // buffers, viewport and projection.
  void Resize(int width, int height);

  // Draw buffer: 1 back, 0 front, 2 both.
  void SelectDrawBuffer(int buffer);
  // Copies the back buffer to the front and shows it.
  void SwapBuffers();
  // Shows the front buffer through the current palette. Never throws: a
  // picture that cannot be made is reported and not shown.
  void Present();
  // Reads the back (or front) buffer as indices, bottom row first, rows
  // padded to 4 bytes.
  std::vector<std::uint8_t> ReadIndices(bool front) const;
  void ReadIndicesInto(bool front, std::vector<std::uint8_t>* pixels) const;
  // Writes the picture as a GIF87a file; 0 or the writer's error state (a
  // picture that cannot be read back is reported and fails alike).
  int ReadToGif(const char* file);

  // Event queue (main thread side).
  bool EventPending() const;
  bool NextEvent(OGLWindowEvent_c* event);
  void PushEvent(int type, int x, int y);

  platform::GfxWindow_c& System() { return *system_; }

  // platform::GfxEventSink_c, called on the window's thread
  void WindowEvent(int type, int x, int y) override;
  void WindowWake() override;

private:
  void PresentPicture();
  void CreateBuffers(int width, int height);
  void DeleteBuffers();
  void ReadVisual();
  void InitGL();

  int id_;
  int x_, y_;
  int width_, height_;
  int ready_ = 0;
  int glInitialised_ = 0;
  GLVisual_c visual_;
  std::unique_ptr<platform::GfxWindow_c> system_;
  unsigned fbo_ = 0;
  unsigned colour_[2] = {0, 0}; // attachment 0 back, 1 front
  unsigned depth_ = 0;
  int bufferWidth_ = 0, bufferHeight_ = 0;
  std::deque<OGLWindowEvent_c> queue_; // guarded by the critical section
  // Kept between presents: fresh large buffers cost more than the copy.
  std::vector<std::uint8_t> presentIndices_;
  std::vector<std::uint32_t> presentPicture_;
};

#endif

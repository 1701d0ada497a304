// The process's one OpenGL context.
//
// vuvuDOD draws with one compatibility-profile OpenGL context, made on Mesa's
// surfaceless EGL platform so that rendering needs no window system. It is
// current on the main thread only; every graphics window renders into its own
// framebuffer object inside this context, so display lists (the fill
// patterns) are shared by all windows.
//
// A failure names its step, because the program reports each step in its own
// words: no display or configuration to draw with, a context that cannot be
// made, or one that cannot be made current.
#ifndef PLATFORM_EGLCONTEXT_H
#define PLATFORM_EGLCONTEXT_H

#include <string>

namespace platform {

enum class GfxContextFailure {
  NoFailure,
  NoConfiguration, // no display, or none that gives an OpenGL context
  NotCreated,      // the context cannot be made
  NotCurrent,      // the context cannot be made current
};

// Creates the context on first use and makes it current on the calling
// thread. Returns false with a reason in *why and the step that failed in
// *failed (either may be null) when no context can be made current.
bool GfxContextOpen(std::string* why, GfxContextFailure* failed = nullptr);

// True once GfxContextOpen has succeeded and until GfxContextClose.
bool GfxContextIsOpen();

// Releases and destroys the context (process shut-down).
void GfxContextClose();

} // namespace platform

#endif

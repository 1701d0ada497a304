// The process's one OpenGL context.
//
// vuvuDOD draws with one compatibility-profile OpenGL context, made on Mesa's
// surfaceless EGL platform so that rendering needs no window system. It is
// current on the main thread only; every graphics window renders into its own
// framebuffer object inside this context, so display lists (the fill
// patterns) are shared by all windows.
#ifndef PLATFORM_EGLCONTEXT_H
#define PLATFORM_EGLCONTEXT_H

#include <string>

namespace platform {

// Creates the context on first use and makes it current on the calling
// thread. Returns false with a reason in *why when no context can be made.
bool GfxContextOpen(std::string* why);

// True once GfxContextOpen has succeeded and until GfxContextClose.
bool GfxContextIsOpen();

// Releases and destroys the context (process shut-down).
void GfxContextClose();

} // namespace platform

#endif

// The EGL entry points through which the process's OpenGL context is made,
// behind one replaceable table: the context code calls EGL only through it,
// so that tests can make any step of the making fail. Only the platform
// layer and its tests include this header.
#ifndef PLATFORM_EGLCALLS_H
#define PLATFORM_EGLCALLS_H

#include <EGL/egl.h>

namespace platform {

struct GfxEglCalls_c {
  __eglMustCastToProperFunctionPointerType (*GetProcAddress)(const char* name);
  EGLBoolean (*Initialize)(EGLDisplay display, EGLint* major, EGLint* minor);
  EGLBoolean (*BindAPI)(EGLenum api);
  EGLContext (*CreateContext)(EGLDisplay display, EGLConfig config, EGLContext share,
                              const EGLint* attributes);
  EGLBoolean (*MakeCurrent)(EGLDisplay display, EGLSurface draw, EGLSurface read, EGLContext context);
  EGLBoolean (*DestroyContext)(EGLDisplay display, EGLContext context);
  EGLBoolean (*Terminate)(EGLDisplay display);
  EGLint (*GetError)();
};

// The table of the real EGL library.
const GfxEglCalls_c& GfxEglRealCalls();

// Installs a table (null: the real one again); the caller keeps it. Main
// thread only, before or between context openings.
void SetGfxEglCalls(const GfxEglCalls_c* calls);

} // namespace platform

#endif

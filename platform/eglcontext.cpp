#include "platform/eglcontext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace platform {
namespace {

struct EglState {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
};

EglState& State() {
  static EglState state;
  return state;
}

std::string EglFailure(const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", what,
                static_cast<unsigned>(eglGetError()));
  return text;
}

} // namespace

bool GfxContextOpen(std::string* why) {
  EglState& s = State();
  if (s.context != EGL_NO_CONTEXT) {
    return eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context) == EGL_TRUE;
  }
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    if (why) *why = "eglGetPlatformDisplayEXT is not available";
    return false;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    if (why) *why = EglFailure("eglGetPlatformDisplayEXT(surfaceless)");
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    if (why) *why = EglFailure("eglInitialize");
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    if (why) *why = EglFailure("eglBindAPI(OpenGL)");
    eglTerminate(display);
    return false;
  }
  const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                               EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    if (why) *why = EglFailure("eglCreateContext");
    eglTerminate(display);
    return false;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    if (why) *why = EglFailure("eglMakeCurrent");
    eglDestroyContext(display, context);
    eglTerminate(display);
    return false;
  }
  s.display = display;
  s.context = context;
  return true;
}

bool GfxContextIsOpen() { return State().context != EGL_NO_CONTEXT; }

void GfxContextClose() {
  EglState& s = State();
  if (s.context == EGL_NO_CONTEXT) return;
  eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(s.display, s.context);
  eglTerminate(s.display);
  s.context = EGL_NO_CONTEXT;
  s.display = EGL_NO_DISPLAY;
}

} // namespace platform

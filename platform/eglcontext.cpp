/*
 * Makes one surfaceless OpenGL compatibility context and keeps its display and context in a
 * function-local static until close. Every EGL call goes through the pointer calls, which
 * SetGfxEglCalls points at a test table or back at the real one. The first successful
 * GfxContextOpen makes the context; later calls only make it current again.
 */
#include "platform/eglcontext.h"

#include "platform/eglcalls.h"

#include <EGL/eglext.h>

#include <cstdio>

namespace platform {
namespace {

// Both stay at their EGL_NO_ values until a full open succeeds; context is what GfxContextIsOpen
// and GfxContextClose test.
struct EglState {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
};

EglState& State() {
  static EglState state;
  return state;
}

const GfxEglCalls_c realCalls = {eglGetProcAddress, eglInitialize,     eglBindAPI,   eglCreateContext,
                                 eglMakeCurrent,    eglDestroyContext, eglTerminate, eglGetError};
const GfxEglCalls_c* calls = &realCalls;

// The error is read through the table, so a test table's GetError is the one reported; snprintf
// cuts a longer text to fit 96 bytes.
std::string EglFailure(const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", what,
                static_cast<unsigned>(calls->GetError()));
  return text;
}

// Always returns false, so each failing step can return it directly.
bool Failed(std::string* why, const std::string& text, GfxContextFailure* failed, GfxContextFailure step) {
  if (why) *why = text;
  if (failed) *failed = step;
  return false;
}

} // namespace

const GfxEglCalls_c& GfxEglRealCalls() { return realCalls; }

void SetGfxEglCalls(const GfxEglCalls_c* table) { calls = table ? table : &realCalls; }

bool GfxContextOpen(std::string* why, GfxContextFailure* failed) {
  if (failed) *failed = GfxContextFailure::NoFailure;
  EglState& s = State();
  if (s.context != EGL_NO_CONTEXT) {
    // A context from an earlier call is reused; only making it current again can fail.
    if (calls->MakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context) == EGL_TRUE) return true;
    return Failed(why, EglFailure("eglMakeCurrent"), failed, GfxContextFailure::NotCurrent);
  }
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(calls->GetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    return Failed(why, "eglGetPlatformDisplayEXT is not available", failed,
                  GfxContextFailure::NoConfiguration);
  }
  // The surfaceless Mesa platform needs no connection to a window system.
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    return Failed(why, EglFailure("eglGetPlatformDisplayEXT(surfaceless)"), failed,
                  GfxContextFailure::NoConfiguration);
  }
  EGLint major = 0, minor = 0;
  if (!calls->Initialize(display, &major, &minor)) {
    return Failed(why, EglFailure("eglInitialize"), failed, GfxContextFailure::NoConfiguration);
  }
  if (!calls->BindAPI(EGL_OPENGL_API)) {
    // The text is taken before Terminate, whose own result would otherwise replace the error being
    // reported.
    const std::string text = EglFailure("eglBindAPI(OpenGL)");
    calls->Terminate(display);
    return Failed(why, text, failed, GfxContextFailure::NoConfiguration);
  }
  const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                               EGL_NONE};
  // No configuration is passed because the context never draws to an EGL surface.
  EGLContext context = calls->CreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    const std::string text = EglFailure("eglCreateContext");
    calls->Terminate(display);
    return Failed(why, text, failed, GfxContextFailure::NotCreated);
  }
  if (!calls->MakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    const std::string text = EglFailure("eglMakeCurrent");
    // Undone in the reverse order of making, so a failed open leaves nothing behind.
    calls->DestroyContext(display, context);
    calls->Terminate(display);
    return Failed(why, text, failed, GfxContextFailure::NotCurrent);
  }
  // Stored only after every step has succeeded, so the next call after a failure starts again from
  // the beginning.
  s.display = display;
  s.context = context;
  return true;
}

bool GfxContextIsOpen() { return State().context != EGL_NO_CONTEXT; }

void GfxContextClose() {
  EglState& s = State();
  if (s.context == EGL_NO_CONTEXT) return;
  // The context is released from this thread before it is destroyed.
  calls->MakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  calls->DestroyContext(s.display, s.context);
  calls->Terminate(s.display);
  // Reset so that a later GfxContextOpen makes a new context.
  s.context = EGL_NO_CONTEXT;
  s.display = EGL_NO_DISPLAY;
}

} // namespace platform

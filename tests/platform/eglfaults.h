// EGL calls that fail at one step of making the context, for the tests of
// the context and of the windows that need it.
#ifndef TESTS_PLATFORM_EGLFAULTS_H
#define TESTS_PLATFORM_EGLFAULTS_H

#include "platform/eglcalls.h"

namespace eglfaults {

enum Step { kNoExtension, kNoDisplay, kNoOpenGL, kNoContext, kNotCurrent };

inline __eglMustCastToProperFunctionPointerType NoProc(const char*) { return nullptr; }
inline EGLBoolean NoInitialize(EGLDisplay, EGLint*, EGLint*) { return EGL_FALSE; }
inline EGLBoolean NoBind(EGLenum) { return EGL_FALSE; }
inline EGLContext NoContext(EGLDisplay, EGLConfig, EGLContext, const EGLint*) { return EGL_NO_CONTEXT; }
inline EGLBoolean NotCurrent(EGLDisplay, EGLSurface, EGLSurface, EGLContext) { return EGL_FALSE; }

// The real calls, with the one of that step failing.
inline platform::GfxEglCalls_c FailingAt(Step step) {
  platform::GfxEglCalls_c calls = platform::GfxEglRealCalls();
  switch (step) {
  case kNoExtension:
    calls.GetProcAddress = NoProc;
    break;
  case kNoDisplay:
    calls.Initialize = NoInitialize;
    break;
  case kNoOpenGL:
    calls.BindAPI = NoBind;
    break;
  case kNoContext:
    calls.CreateContext = NoContext;
    break;
  case kNotCurrent:
    calls.MakeCurrent = NotCurrent;
    break;
  }
  return calls;
}

} // namespace eglfaults

#endif

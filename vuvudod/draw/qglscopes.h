// Scoped drawing state: each class sets a piece of the QGL table's drawing
// state for the life of a scope and puts it back at its end, also when an
// error or an interrupt unwinds the drawing in between. Every representation
// that changes drawing state for a pass does it through one of these, so
// that a pass can never leave the next one in a changed state.
#ifndef VUVUDOD_DRAW_QGLSCOPES_H
#define VUVUDOD_DRAW_QGLSCOPES_H

#include "vuvudod/draw/qgl.h"

// Z scaling off (positions carry the z stretch themselves); the saved switch
// comes back.
class QGLStateSave_c {
public:
  QGLStateSave_c() : saved_(QGLGetZScaling()) { QGLSetZScaling(0); }
  ~QGLStateSave_c() { QGLSetZScaling(saved_); }
  QGLStateSave_c(const QGLStateSave_c&) = delete;
  QGLStateSave_c& operator=(const QGLStateSave_c&) = delete;

private:
  int saved_;
};

// A stipple pattern for filled polygons; solid again at the end.
class QGLFillPatternScope {
public:
  explicit QGLFillPatternScope(int pattern) { QGLFillPattern(pattern); }
  ~QGLFillPatternScope() { QGLFillPattern(0); }
  QGLFillPatternScope(const QGLFillPatternScope&) = delete;
  QGLFillPatternScope& operator=(const QGLFillPatternScope&) = delete;
};

// Smooth shading; flat again at the end.
class QGLSmoothShadeScope {
public:
  QGLSmoothShadeScope() { QGLShadeModel(1); }
  ~QGLSmoothShadeScope() { QGLShadeModel(0); }
  QGLSmoothShadeScope(const QGLSmoothShadeScope&) = delete;
  QGLSmoothShadeScope& operator=(const QGLSmoothShadeScope&) = delete;
};

// XOR drawing (the slicer's rubber-band planes); normal drawing at the end.
class QGLXorScope {
public:
  QGLXorScope() { QGLXorMode(1, 0); }
  ~QGLXorScope() { QGLXorMode(0, 0); }
  QGLXorScope(const QGLXorScope&) = delete;
  QGLXorScope& operator=(const QGLXorScope&) = delete;
};

// The 2-D overlay with the line width of the moment saved; the 3-D view and
// the saved width come back at the end.
class QGLOverlayScope {
public:
  QGLOverlayScope() : width_(QGLGetLineWidth()) { QGLOverlay2D(1); }
  ~QGLOverlayScope() {
    QGLOverlay2D(0);
    QGLSetLineWidth(width_);
  }
  QGLOverlayScope(const QGLOverlayScope&) = delete;
  QGLOverlayScope& operator=(const QGLOverlayScope&) = delete;
  // The line width at the start.
  int Width() const { return width_; }

private:
  int width_;
};

// A pick name pushed for the scope (only when on: a drawing shared by the
// render and the pick pass names its parts in the pick pass alone).
class QGLPickNameScope {
public:
  explicit QGLPickNameScope(int name, bool on = true) : on_(on) {
    if (on_) QGLPushName(name);
  }
  ~QGLPickNameScope() {
    if (on_) QGLPopName();
  }
  QGLPickNameScope(const QGLPickNameScope&) = delete;
  QGLPickNameScope& operator=(const QGLPickNameScope&) = delete;

private:
  bool on_;
};

#endif

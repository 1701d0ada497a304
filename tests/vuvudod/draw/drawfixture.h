// Shared set-up of the drawing-layer tests: the OpenGL driver installed, one
// headless window open, and read-back of its index buffers.
#ifndef TESTS_VUVUDOD_CORE_DRAWFIXTURE_H
#define TESTS_VUVUDOD_CORE_DRAWFIXTURE_H

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/palette.h"
#include "tests/twclib/stubs/twstubs.h"
#include "vuvudod/draw/ogldriver.h"
#include "vuvudod/draw/oglwindow.h"
#include "vuvudod/draw/qgl.h"

class DrawFixture : public ::testing::Test {
protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 64;

  void SetUp() override {
    // Mesa's software rasteriser, whatever the machine has: the tests judge
    // exact pixels.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    OGLResetForTest();
    ColorIndexReset();
    QGLResetForTest();
    ASSERT_EQ(QGLInitGraphics(), 1);
    QGLOpenWindow(1, 0, 0, kWidth, kHeight);
    ASSERT_TRUE(OGLState().current != nullptr);
    twstubs::ClearMessages();
  }

  void TearDown() override { QGLShutdown(); }

  // The index picture, bottom row first, without row padding.
  static std::vector<std::uint8_t> Indices(bool front = false) {
    OGLWindow* w = OGLState().current;
    std::vector<std::uint8_t> padded = w->ReadIndices(front);
    int stride = (w->Width() + 3) / 4 * 4;
    std::vector<std::uint8_t> out;
    for (int y = 0; y < w->Height(); ++y) {
      out.insert(out.end(), padded.begin() + y * stride, padded.begin() + y * stride + w->Width());
    }
    OGLState().current->MakeCurrent();
    return out;
  }

  static int At(const std::vector<std::uint8_t>& p, int x, int y) { return p[y * kWidth + x]; }

  static int Count(const std::vector<std::uint8_t>& p, int value, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += At(p, x, y) == value;
    }
    return n;
  }

  // A filled rectangle in window pixels (overlay), colour index.
  static void Rect(int colour, float x0, float y0, float x1, float y1) {
    const float p[4][3] = {{x0, y0, -1}, {x1, y0, -1}, {x1, y1, -1}, {x0, y1, -1}};
    QGLSetColor(colour);
    QGLOverlay2D(1);
    QGLPolygon(4, p);
    QGLOverlay2D(0);
  }
};

#endif

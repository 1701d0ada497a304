// The emulated colour-index drawing, judged by reading the index buffer back.
#include <GL/gl.h>

#include <cmath>

#include "tests/vuvudod/draw/drawfixture.h"

namespace {

using OglDrawTest = DrawFixture;

// A clear writes the background index to every pixel. After ColorIndexSwapColors the background is
// 1, so the second clear fills every pixel with 1.
TEST_F(OglDrawTest, ClearFillsWithTheBackgroundIndex) {
  QGLClear();
  auto p = Indices();
  EXPECT_EQ(Count(p, 0, 0, 0, kWidth, kHeight), kWidth * kHeight);
  ColorIndexSwapColors(); // background becomes 1
  QGLClear();
  p = Indices();
  EXPECT_EQ(Count(p, 1, 0, 0, kWidth, kHeight), kWidth * kHeight);
}

// Pattern n leaves 64*n of the 1024 pixels in a 32 by 32 square unfilled. For n 8 that leaves 512
// filled, and for n 16 none.
TEST_F(OglDrawTest, StipplePatternNCoversAllButSixtyFourNPixels) {
  for (int n = 1; n <= 16; ++n) {
    SCOPED_TRACE(n);
    QGLClear();
    QGLFillPattern(n);
    Rect(5, 0, 0, 32, 32);
    QGLFillPattern(0);
    auto p = Indices();
    EXPECT_EQ(Count(p, 5, 0, 0, 32, 32), 1024 - 64 * n);
  }
}

// Values 17 and -1 leave whatever fill is current in place. The first rectangle stays solid at
// 1024, and after pattern 8 the second still loses half its pixels, leaving 512.
TEST_F(OglDrawTest, FillPatternOutsideOneToSixteenChangesNothing) {
  QGLClear();
  QGLFillPattern(0);
  QGLFillPattern(17);
  Rect(5, 0, 0, 32, 32);
  EXPECT_EQ(Count(Indices(), 5, 0, 0, 32, 32), 1024);
  QGLFillPattern(8);
  QGLFillPattern(-1);
  QGLClear();
  Rect(5, 0, 0, 32, 32);
  QGLFillPattern(0);
  EXPECT_EQ(Count(Indices(), 5, 0, 0, 32, 32), 512);
}

TEST_F(OglDrawTest, XorTwiceRestoresThePicture) {
  QGLClear();
  Rect(16, 0, 0, 40, 40);
  // Buffer 0 is the front and 1 the back. Drawing the rectangle into both makes the shown picture
  // and the back buffer match before the XOR.
  QGLDrawBuffer(0);
  Rect(16, 0, 0, 40, 40);
  QGLDrawBuffer(1);
  auto before = Indices(true);
  QGLXorRectangle2D(10, 10, 50, 50);
  auto once = Indices(true);
  EXPECT_NE(once, before);
  // Where the outline crosses index 16 it shows 16 ^ 190; elsewhere 190.
  EXPECT_GT(Count(once, 16 ^ 190, 8, 8, 41, 41), 50);
  EXPECT_GT(Count(once, 190, 41, 8, 53, 53), 10);
  // XOR with the same outline a second time undoes the first, so the shown picture is restored bit
  // for bit.
  QGLXorRectangle2D(10, 10, 50, 50);
  EXPECT_EQ(Indices(true), before);
}

// Overlay and XOR modes keep nesting counts. Depth testing comes back only when the overlay count
// returns to zero, and the logic op turns off only when the XOR count does.
TEST_F(OglDrawTest, OverlayAndXorModesNest) {
  QGLOverlay2D(1);
  QGLOverlay2D(1);
  QGLOverlay2D(0);
  EXPECT_EQ(OGLState().overlayCount, 1);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  QGLOverlay2D(0);
  EXPECT_EQ(OGLState().overlayCount, 0);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

  QGLXorMode(1, 0);
  QGLXorMode(1, 0);
  QGLXorMode(0, 0);
  EXPECT_TRUE(glIsEnabled(GL_COLOR_LOGIC_OP));
  QGLXorMode(0, 0);
  EXPECT_FALSE(glIsEnabled(GL_COLOR_LOGIC_OP));
  EXPECT_EQ(OGLState().xorCount, 0);
}

// Showing the front buffer (at the end of front-buffer XOR, on turning back
// to the back buffer, on a palette change) must leave the matrices alone:
// inside an overlay, later overlay drawing still lands on window pixels
// although the 3-D view has moved.
TEST_F(OglDrawTest, ShowingTheFrontBufferInsideAnOverlayKeepsPixelCoordinates) {
  const struct {
    const char* what;
    void (*show)();
  } kCases[] = {
      {"front-buffer XOR",
       [] {
         QGLXorRectangle2D(2, 2, 4, 4);
         QGLXorRectangle2D(2, 2, 4, 4);
       }},
      {"front then back buffer",
       [] {
         QGLDrawBuffer(0);
         QGLDrawBuffer(1);
       }},
      {"palette change", [] { QGLUpdatePalette(); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    QGLSetViewTranslation(10, 5, 0);
    QGLClear();
    QGLOverlay2D(1);
    c.show();
    Rect(5, 20, 20, 30, 30);
    QGLOverlay2D(0);
    auto p = Indices();
    EXPECT_EQ(Count(p, 5, 20, 20, 30, 30), 100);
    EXPECT_EQ(Count(p, 5, 0, 0, kWidth, kHeight), 100);
  }
}

// Polylines of zero or one point, and a one-vertex coloured polygon, leave every pixel at
// background 0. They also leave the overlay count at 0, so no overlay is left open.
TEST_F(OglDrawTest, PolylinesOfFewerThanTwoPointsDrawNothing) {
  const float p3[1][3] = {{0, 0, 0}};
  const float p2[1][2] = {{10, 10}};
  const int colours[1] = {7};
  QGLClear();
  QGLSetColor(7);
  QGLPolyline(p3, 0);
  QGLPolyline(p3, 1);
  QGLPolyline2D(p2, 0);
  QGLPolyline2D(p2, 1);
  QGLColoredPolygon2D(p2, colours, 1);
  EXPECT_EQ(Count(Indices(), 0, 0, 0, kWidth, kHeight), kWidth * kHeight);
  EXPECT_EQ(OGLState().overlayCount, 0);
}

// The window depth of the vertices a line produces in the overlay.
std::vector<float> LineDepths(float z1, float z2) {
  // In feedback mode GL returns the transformed vertices instead of drawing them. A GL_3D line
  // record is a token followed by two x,y,z triples, so entries 3 and 6 hold the two depths, and
  // they are read only when at least 7 values came back.
  GLfloat feedback[64];
  QGLOverlay2D(1);
  glFeedbackBuffer(64, GL_3D, feedback);
  glRenderMode(GL_FEEDBACK);
  QGLLine(10, 10, z1, 20, 20, z2);
  int n = glRenderMode(GL_RENDER);
  QGLOverlay2D(0);
  std::vector<float> z;
  if (n >= 7) {
    z.push_back(feedback[3]);
    z.push_back(feedback[6]);
  }
  return z;
}

// With stretch 2, z 1 and 2 become 2 and 4 before the overlay depth 0.5 - z / 14000 is applied.
// With Z scaling off the stretch is dropped, so z 1 gives 0.5 - 1 / 14000.
TEST_F(OglDrawTest, ZStretchScalesZWhileZScalingIsOn) {
  OGLSetZStretch(2.0f);
  auto z = LineDepths(1, 2);
  ASSERT_EQ(z.size(), 2u);
  // The overlay's orthographic depth: 0.5 - z / 14000.
  EXPECT_NEAR(z[0], 0.5f - 2.0f / 14000.0f, 1e-6);
  EXPECT_NEAR(z[1], 0.5f - 4.0f / 14000.0f, 1e-6);
  QGLSetZScaling(0);
  z = LineDepths(1, 2);
  ASSERT_EQ(z.size(), 2u);
  EXPECT_NEAR(z[0], 0.5f - 1.0f / 14000.0f, 1e-6);
  QGLSetZScaling(1);
  OGLSetZStretch(1.0f);
}

// The left edge carries index 15 and the right 189, so row 32 never falls as x grows. At x 32,
// halfway across, it is near 15 + (189 - 15) / 2 = 102.
TEST_F(OglDrawTest, SmoothShadingInterpolatesTheIndex) {
  const float p[4][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
  const int colours[4] = {15, 189, 189, 15};
  QGLClear();
  QGLShadeModel(1);
  QGLColoredPolygon2D(p, colours, 4);
  QGLShadeModel(0);
  auto img = Indices();
  int previous = 0;
  for (int x = 0; x < kWidth; ++x) {
    int v = At(img, x, 32);
    EXPECT_GE(v, 15);
    EXPECT_LE(v, 189);
    EXPECT_GE(v, previous) << "x " << x;
    previous = v;
  }
  // Halfway across, halfway along the ramp (not a blend of two colours).
  EXPECT_NEAR(At(img, 32, 32), 102, 3);
}

// A coloured polygon is one polygon whatever its number of vertices: in 3-D
// it fills and shades the pixels the overlay's polygon does, and under flat
// shading, as every window starts, it takes its first vertex's index.
TEST_F(OglDrawTest, ColouredPolygonsAreOnePolygonAndFlatOnesTakeTheFirstIndex) {
  const float ring[4][2] = {{4, 4}, {60, 4}, {60, 60}, {4, 60}};
  const int colours[4] = {21, 77, 133, 177};
  float p[4][3];
  for (int i = 0; i < 4; ++i) p[i][0] = ring[i][0], p[i][1] = ring[i][1], p[i][2] = -1;
  // For each shading mode and vertex count, the 2-D polygon drawn directly and the 3-D one at z -1
  // drawn in the overlay must give identical pixels. Under flat shading every filled pixel takes
  // colours[0], which is 21.
  for (int smooth : {0, 1}) {
    for (int count : {3, 4}) {
      SCOPED_TRACE(testing::Message() << count << " vertices, smooth " << smooth);
      QGLShadeModel(smooth);
      QGLClear();
      QGLColoredPolygon2D(ring, colours, count);
      const auto overlay = Indices();
      QGLClear();
      QGLOverlay2D(1);
      QGLColoredPolygon(colours, p, count);
      QGLOverlay2D(0);
      const auto drawn = Indices();
      QGLShadeModel(0);
      EXPECT_EQ(drawn, overlay);
      const int background = Count(drawn, 0, 0, 0, kWidth, kHeight);
      EXPECT_GT(kWidth * kHeight - background, 1000);
      if (!smooth) EXPECT_EQ(Count(drawn, colours[0], 0, 0, kWidth, kHeight), kWidth * kHeight - background);
    }
  }
}

TEST_F(OglDrawTest, ColoredTrianglesCarryOneIndexPerVertex) {
  // Each vertex's fourth value is its index, 20 or 180. With smooth shading the triangle fills
  // with values between the two, while pixels outside it stay at 0.
  QGLTriangle_c t{3, {{-50, -50, 0, 20}, {50, -50, 0, 180}, {0, 50, 0, 180}}};
  QGLClear();
  QGLShadeModel(1);
  QGLColoredTriangles(&t, 1);
  QGLShadeModel(0);
  auto img = Indices();
  int inside = 0;
  for (int v : img) inside += (v >= 20 && v <= 180);
  EXPECT_GT(inside, 100);
  EXPECT_GT(Count(img, 0, 0, 0, kWidth, kHeight), 100);
}

// With write mask 0 the square at z 10 writes depth but no colour, so every pixel stays 0. The
// square at z 0 then fails the depth test everywhere it overlaps, and index 9 appears nowhere.
TEST_F(OglDrawTest, WriteMaskZeroWritesDepthButNoColour) {
  QGLClear();
  QGLSetWriteMask(0);
  EXPECT_EQ(QGLGetWriteMask(), 0);
  const float near[4][3] = {{-100, -100, 10}, {100, -100, 10}, {100, 100, 10}, {-100, 100, 10}};
  QGLSetColor(7);
  QGLPolygon(4, near);
  QGLSetWriteMask(~0u);
  EXPECT_EQ(Count(Indices(), 0, 0, 0, kWidth, kHeight), kWidth * kHeight);
  const float far[4][3] = {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}};
  QGLSetColor(9);
  QGLPolygon(4, far);
  EXPECT_EQ(Count(Indices(), 9, 0, 0, kWidth, kHeight), 0);
}

TEST_F(OglDrawTest, SwapShowsTheBackBufferThroughThePalette) {
  QGLClearBackBuffer();
  Rect(102, 0, 0, 64, 64);
  // Indices(true) reads the shown picture. It holds no 102 until the swap, which presents exactly
  // once, and the presented pixel is palette entry 102 with its top byte masked off.
  EXPECT_EQ(Count(Indices(true), 102, 0, 0, kWidth, kHeight), 0);
  int presented = platform::HeadlessPresentCount();
  QGLSwapBuffers();
  EXPECT_EQ(platform::HeadlessPresentCount(), presented + 1);
  EXPECT_EQ(Count(Indices(true), 102, 0, 0, kWidth, kHeight), kWidth * kHeight);
  int w = 0, h = 0;
  auto picture = platform::HeadlessLastPresent(&w, &h);
  ASSERT_EQ(w, kWidth);
  ASSERT_EQ(picture.size(), static_cast<std::size_t>(kWidth * kHeight));
  EXPECT_EQ(picture[0], PaletteTable()[102] & 0xFFFFFFu);
}

TEST_F(OglDrawTest, DisplayListsRecordAndPlay) {
  int list = 0;
  // QGLNewList hands back a nonzero id. Drawing up to QGLEndList is only recorded, so index 33
  // shows up only when the list is called, as 8 by 8 = 64 pixels.
  QGLNewList(&list);
  ASSERT_NE(list, 0);
  Rect(33, 0, 0, 8, 8);
  QGLEndList();
  QGLClear();
  EXPECT_EQ(Count(Indices(), 33, 0, 0, kWidth, kHeight), 0);
  QGLCallList(static_cast<unsigned>(list));
  EXPECT_EQ(Count(Indices(), 33, 0, 0, kWidth, kHeight), 64);
  QGLDeleteList(list);
}

// After closing window 1 and opening window 2, pattern 8 still fills 512 of 1024 pixels, so the
// stipples are not tied to the first window.
TEST_F(OglDrawTest, StipplesSurviveClosingAndReopeningTheWindow) {
  QGLCloseWindow(1);
  QGLOpenWindow(2, 0, 0, kWidth, kHeight);
  QGLClear();
  QGLFillPattern(8);
  Rect(5, 0, 0, 32, 32);
  QGLFillPattern(0);
  EXPECT_EQ(Count(Indices(), 5, 0, 0, 32, 32), 512);
}

} // namespace

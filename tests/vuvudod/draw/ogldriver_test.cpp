// Windows and the view of the OpenGL driver.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "tests/tempdir.h"
#include "tests/vuvudod/draw/drawfixture.h"
#include "twClib/debug.h"

namespace {

using OglDriverTest = DrawFixture;

// QGLGetViewMatrix returns the identity after a reset, while OGLState().view still holds the -1000
// eye offset in element 14. The getter therefore leaves that offset out.
TEST_F(OglDriverTest, ResetViewGivesZeroTranslationAndIdentity) {
  QGLRotate(30, 'x');
  QGLSetViewTranslation(4, 5, 6);
  QGLResetView();
  float x, y, z, m[16];
  QGLGetViewTranslation(&x, &y, &z);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(z, 0.0f);
  QGLGetViewMatrix(m);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f);
  // The eye offset stays inside the stored matrix.
  EXPECT_FLOAT_EQ(OGLState().view[14], -1000.0f);
}

// X and y are stored negated in elements 12 and 13 while z keeps its sign. QGLGetViewTranslation
// undoes the negation, so 1,2,3 come back unchanged.
TEST_F(OglDriverTest, ViewTranslationIsStoredNegatedInXAndY) {
  QGLResetView();
  QGLSetViewTranslation(1, 2, 3);
  float x, y, z, m[16];
  QGLGetViewTranslation(&x, &y, &z);
  EXPECT_FLOAT_EQ(x, 1);
  EXPECT_FLOAT_EQ(y, 2);
  EXPECT_FLOAT_EQ(z, 3);
  QGLGetViewMatrix(m);
  EXPECT_FLOAT_EQ(m[12], -1);
  EXPECT_FLOAT_EQ(m[13], -2);
  EXPECT_FLOAT_EQ(m[14], 3);
}

TEST_F(OglDriverTest, RotationAboutAZeroAxisChangesNothing) {
  QGLResetView();
  QGLRotate(33, 'y');
  float before[16], after[16];
  QGLGetViewMatrix(before);
  // The letter q names no axis, so the matrix from the earlier turn about y must stay exactly as
  // it was.
  QGLRotate(90, 'q');
  QGLGetViewMatrix(after);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(before[i], after[i]);
}

TEST_F(OglDriverTest, RotationTurnsAboutThePointInFrontOfTheEye) {
  QGLResetView();
  QGLRotate(90, 'y');
  // The centre stays 1000 in front of the eye; x goes to -z in eye space.
  float centre[3] = {0, 0, 0};
  QGLTransformPoint(centre, 1);
  EXPECT_NEAR(centre[2], -1000, 1e-3);
  float p[3] = {100, 0, 0};
  // Passed 1, the centre gains the eye distance and lands at z -1000. Passed 0, the point at x 100
  // only turns, ending at z -100.
  QGLTransformPoint(p, 0);
  EXPECT_NEAR(p[0], 0, 1e-3);
  EXPECT_NEAR(p[2], -100, 1e-3);
  // The GL model-view matrix follows the view matrix.
  float gl[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, gl);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(gl[i], OGLState().view[i], 1e-4);
}

// Scaling maps 0 to 0 and 4250 to 1000. A round trip through unscaling returns each value to
// within 1e-5 of its size plus 0.01.
TEST_F(OglDriverTest, DistanceScaleRoundTrip) {
  EXPECT_EQ(QGLScaleDistance(0), 0.0f);
  EXPECT_EQ(QGLUnscaleDistance(0), 0.0f);
  EXPECT_NEAR(QGLScaleDistance(4250), 1000.0f, 1e-3);
  for (float d : {-4000.0f, -1.0f, 0.5f, 100.0f, 4999.0f}) {
    SCOPED_TRACE(d);
    EXPECT_NEAR(QGLUnscaleDistance(QGLScaleDistance(d)), d, std::fabs(d) * 1e-5 + 1e-2);
  }
}

TEST_F(OglDriverTest, VisualOfTheEmulatedIndexWindow) {
  EXPECT_EQ(QGLVisualClass(), 2);
  EXPECT_EQ(QGLColorDepth(), 8);
  EXPECT_EQ(QGLWindowReady(), 1);
  EXPECT_EQ(QGLIsActive(0), 1);
}

TEST_F(OglDriverTest, UnknownWindowIdsAreLoggedOrIgnored) {
  TempDir dir("ogldriver-");
  ASSERT_FALSE(dir.Path().empty());
  const std::string log = dir.File("debug.log");
  Dnew(log.c_str());
  DalwaysFlush(1);
  // Id 99 is unknown, so one line goes to the debug log and no window is current. The log is only
  // read back after Dend.
  QGLSetWindow(99);
  EXPECT_EQ(OGLState().current, nullptr);
  Dend();
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Attemped to set unknown window as current; wid = 99"), std::string::npos)
      << text.str();
  QGLSetWindow(1);
  // Closing an unknown id changes nothing: one window stays open and active. Closing window 1
  // leaves none active and none current.
  QGLCloseWindow(42);
  EXPECT_EQ(OGLState().openCount, 1);
  EXPECT_EQ(QGLIsActive(0), 1);
  QGLCloseWindow(1);
  EXPECT_EQ(QGLIsActive(0), 0);
  EXPECT_EQ(OGLState().current, nullptr);
}

TEST_F(OglDriverTest, ResizeFollowsTheWindowSize) {
  QGLResize();
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], kWidth);
  EXPECT_EQ(vp[3], kHeight);
}

} // namespace

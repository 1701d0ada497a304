// Window events, pointers, the palette and the window dump (headless).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/gfxwindow.h"
#include "tests/imaging/gifcheck.h"
#include "tests/platform/eglfaults.h"
#include "tests/tempdir.h"
#include "tests/vuvudod/draw/drawfixture.h"

namespace {

std::atomic<int> wakes{0};
void CountWake() { ++wakes; }

using OglWindowTest = DrawFixture;

TEST_F(OglWindowTest, InjectedEventsQueueInOrderAndWake) {
  // Each event injected below calls the wake function once, and wakes counts those calls.
  QGLSetWakeFunction(&CountWake);
  wakes = 0;
  int out[3] = {5, 5, 5};
  // A new window asks for its first paint, as a real one does.
  EXPECT_EQ(QGLNextEvent(out), 9);
  out[0] = 5;
  EXPECT_EQ(QGLNextEvent(out), -1);
  EXPECT_EQ(out[0], 5);
  ASSERT_TRUE(platform::HeadlessInjectEvent(1, 0, 10, 20));
  ASSERT_TRUE(platform::HeadlessInjectEvent(1, 1, 11, 21));
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(QGLEventPending(), 1);
  EXPECT_EQ(QGLNextEvent(out), 0);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 20);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(QGLNextEvent(out), 1);
  EXPECT_EQ(QGLEventPending(), 0);
  QGLSetWakeFunction(nullptr);
}

TEST_F(OglWindowTest, GenEventKnowsOnlyExpose) {
  int out[3];
  EXPECT_EQ(QGLNextEvent(out), 9); // the first paint
  // Only type 9 can be generated. Type 5 posts one message and queues nothing, and
  // QGLCheckMaskEvent on the empty queue returns 0.
  QGLGenEvent(9, 0);
  EXPECT_EQ(QGLNextEvent(out), 9);
  QGLGenEvent(5, 0);
  EXPECT_EQ(QGLNextEvent(out), -1);
  auto m = twstubs::Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "vuvuDOD: _OGLGenEvent: Unsupported event 5\n");
  OGLWindowEvent_c e;
  int type = -7;
  EXPECT_EQ(QGLCheckMaskEvent(1, &type, &e), 0);
}

TEST_F(OglWindowTest, PointerAndCursors) {
  platform::HeadlessSetPointer(12, 34);
  int x, y;
  QGLQueryPointer(&x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  // These names load a nonzero cursor without any message. The names 1001 and pointer give 0, and
  // each posts one message.
  for (const char* name : {"1000", "1010", "1020", "1030x"}) {
    SCOPED_TRACE(name);
    QGLCursor_t c = QGLLoadCursor(name);
    EXPECT_NE(c, 0u);
    QGLSetCursor(c);
  }
  EXPECT_TRUE(twstubs::Messages().empty());
  EXPECT_EQ(QGLLoadCursor("1001"), 0u);
  EXPECT_EQ(QGLLoadCursor("pointer"), 0u);
  auto m = twstubs::Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].text, "vuvuDOD: Unable to Load Pointer '1001'\n");
  EXPECT_EQ(QGLGetWindowHandle(), 1u);
}

TEST_F(OglWindowTest, PaletteChangeRepresentsWithoutARedraw) {
  QGLClearBackBuffer();
  Rect(20, 0, 0, 64, 64);
  QGLSwapBuffers();
  // Changing entry 20 and then updating the palette presents again from the indices already drawn.
  // Pixel 100 therefore shows the new 1,2,3 as 0x010203 with no redraw.
  PaletteBuffer()[20].red = 1;
  PaletteBuffer()[20].green = 2;
  PaletteBuffer()[20].blue = 3;
  int presented = platform::HeadlessPresentCount();
  QGLUpdatePalette();
  EXPECT_EQ(platform::HeadlessPresentCount(), presented + 1);
  int w, h;
  auto picture = platform::HeadlessLastPresent(&w, &h);
  EXPECT_EQ(picture[100], 0x010203u);
}

TEST_F(OglWindowTest, DumpDecodesToTheReadBackIndices) {
  QGLClearBackBuffer();
  QGLShadeModel(1);
  const float p[4][2] = {{0, 0}, {64, 0}, {64, 40}, {0, 40}};
  const int colours[4] = {15, 189, 120, 40};
  QGLColoredPolygon2D(p, colours, 4);
  QGLShadeModel(0);
  Rect(190, 5, 45, 50, 60);
  QGLSwapBuffers();
  TempDir dir("oglwindow-");
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = dir.File("dump.gif");
  ASSERT_EQ(QGLDumpWindow(path.c_str()), 0);
  auto indices = Indices(); // bottom row first
  // The dump is decoded by a Python helper. The read-back starts at its bottom row, so row r of
  // the file must equal read-back row kHeight - 1 - r. Palette entry 190 is stored with red 255.
  auto d = gifcheck::DecodeWithPython(path);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.width, kWidth);
  ASSERT_EQ(d.height, kHeight);
  for (int row = 0; row < kHeight; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(d.indices[row * kWidth + x], indices[(kHeight - 1 - row) * kWidth + x]) << x << "," << row;
    }
  }
  EXPECT_EQ(d.table[3 * 190], 255);
}

// The dump is the picture on the screen, also when the last drawing went
// straight into the front buffer (the back buffer still holds the frame
// before it).
TEST_F(OglWindowTest, DumpIsThePictureShownAfterDrawingIntoTheFront) {
  QGLClearBackBuffer();
  QGLSwapBuffers();
  QGLDrawBuffer(0);
  Rect(190, 5, 5, 40, 30);
  TempDir dir("oglwindow-");
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = dir.File("front.gif");
  // The dump is taken while drawing still targets the front buffer, and it must show that drawing
  // rather than the older frame in the back buffer.
  ASSERT_EQ(QGLDumpWindow(path.c_str()), 0);
  QGLDrawBuffer(1);
  auto d = gifcheck::DecodeWithPython(path);
  ASSERT_TRUE(d.ok);
  int drawn = 0;
  for (int index : d.indices) drawn += index == 190;
  EXPECT_GT(drawn, 0);
}

TEST_F(OglWindowTest, AFailedDumpIsReported) {
  // A path in a missing directory gives a nonzero result and exactly one message naming the path.
  EXPECT_NE(QGLDumpWindow("/nonexistent-dir/dump.gif"), 0);
  auto m = twstubs::Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "vuvuDOD: Unable to write the graphics window to '/nonexistent-dir/dump.gif'\n");
}

// Without a current window there is nothing to write: that is a failed dump
// too, and it is reported, not passed off as written.
TEST_F(OglWindowTest, ADumpWithoutAWindowIsReported) {
  TempDir dir("oglwindow-");
  ASSERT_FALSE(dir.Path().empty());
  const std::string file = dir.File("no-window-dump.gif");
  // Id 99 leaves no current window. Its messages are cleared, so only the dump's report is
  // counted, and no file may be created.
  QGLSetWindow(99);
  twstubs::ClearMessages();
  EXPECT_NE(QGLDumpWindow(file.c_str()), 0);
  auto m = twstubs::Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "vuvuDOD: Unable to write the graphics window to '" + file + "'\n");
  EXPECT_EQ(std::fopen(file.c_str(), "rb"), nullptr);
}

TEST_F(OglWindowTest, OpeningAWindowReloadsTheDefaultPalette) {
  PaletteBuffer()[40].red = 99;
  // Opening a window reloads the default palette, undoing the change to entry 40, and puts the
  // ramp at 15 through 190.
  QGLOpenWindow(2, 0, 0, 32, 32);
  EXPECT_EQ(PaletteBuffer()[40].red, 0);
  EXPECT_EQ(PaletteRampFirst(), 15);
  EXPECT_EQ(PaletteRampTop(), 190);
}

TEST_F(OglWindowTest, DitherVariableIsRead) {
  unsetenv("RIRI3Z_DISABLE_DITHER");
  QGLOpenWindow(2, 0, 0, 16, 16);
  EXPECT_FALSE(OGLDitherOffRequested());
  // Only the variable's presence is read: set to an empty string, it still counts as a request.
  setenv("RIRI3Z_DISABLE_DITHER", "", 1);
  QGLOpenWindow(3, 0, 0, 16, 16);
  EXPECT_TRUE(OGLDitherOffRequested());
  unsetenv("RIRI3Z_DISABLE_DITHER");
  // Dithering stays off either way: an index must never be dithered.
  EXPECT_FALSE(glIsEnabled(GL_DITHER));
}

class OglWindowDeathTest : public DrawFixture {
protected:
  void SetUp() override {
    // The threadsafe style runs each child by re-executing the test binary, so the child starts
    // from a freshly set-up fixture.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DrawFixture::SetUp();
  }
};

TEST_F(OglWindowDeathTest, AWindowThatCannotBeMadeEndsTheProcessWithCode1) {
  // A window that cannot be started exits the process with code 1, and the failure text appears on
  // stderr.
  EXPECT_EXIT(
      {
        platform::HeadlessFailNextStart("Unable to CreateMsgQueue");
        QGLOpenWindow(3, 0, 0, 10, 10);
      },
      ::testing::ExitedWithCode(1), "Unable to CreateMsgQueue");
}

// A context that cannot be had ends the process with the text of the step
// that failed.
class OglContextDeathTest : public ::testing::Test {
protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The final setenv argument 0 keeps any value already set. The resets and QGLInitGraphics then
    // run before every case, so only the injected fault differs between children.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    OGLResetForTest();
    ColorIndexReset();
    QGLResetForTest();
    ASSERT_EQ(QGLInitGraphics(), 1);
  }
  // Shuts graphics down so the next test does not inherit a live context.
  void TearDown() override { QGLShutdown(); }
};

TEST_F(OglContextDeathTest, EachFailingStepEndsTheProcessWithItsText) {
  struct Case {
    eglfaults::Step step;
    const char* text;
  };
  const Case cases[] = {
      {eglfaults::kNoDisplay,
       "vuvuDOD: OGLCreateWindow: Could not open window with required characteristics\n"},
      {eglfaults::kNoContext,
       "vuvuDOD: OGLCreateWindow: Could not Create Context for graphics window; vuvuDOD exiting\n"},
      {eglfaults::kNotCurrent,
       "vuvuDOD: OGLCreateWindow: Could not set window as current graphics window; vuvuDOD exiting\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case installs EGL calls that fail at one step and opens a window. The child must exit
    // with code 1, and stderr must match that step's text exactly, anchored by ^ and $.
    EXPECT_EXIT(
        {
          const platform::GfxEglCalls_c failing = eglfaults::FailingAt(c.step);
          platform::SetGfxEglCalls(&failing);
          QGLOpenWindow(3, 0, 0, 10, 10);
        },
        ::testing::ExitedWithCode(1), std::string("^") + c.text + "$");
  }
}

} // namespace

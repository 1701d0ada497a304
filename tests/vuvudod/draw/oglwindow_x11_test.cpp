// Real X11 windows (run under xvfb-run): position, title, presenting through
// the palette, the dump, palette changes and synthetic input.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include "imaging/palette.h"
#include "tests/imaging/gifcheck.h"
#include "tests/twclib/stubs/twstubs.h"
#include "vuvudod/draw/ogldriver.h"
#include "vuvudod/draw/oglwindow.h"
#include "vuvudod/draw/qgl.h"
#include "vuvudod/draw/stext.h"

// Xlib's macros (None, Bool, Status) must come after everything else.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

// Window position and size as passed to QGLOpenWindow; kY counts from the bottom of the screen, so
// the first test expects the X root y to be DisplayHeight - kY - kH (for example 1024 - 162 - 556
// = 306 on a 1024-line screen).
constexpr int kX = 180, kY = 162, kW = 680, kH = 556;

// Counts calls of the wake function installed in SetUpTestSuite; it is atomic because the window
// thread runs the callback while the test thread reads it.
std::atomic<int> wakes{0};
void CountWake() { ++wakes; }

class X11Test : public ::testing::Test {
protected:
  static Display* dpy;
  // One window is shared by every test of the suite, so the tests depend on each other's
  // leftovers: palette, size and pending events. XInitThreads has to come before the first Xlib
  // call. Unsetting REZA_WINDOW keeps the caller's environment from changing the window.
  static void SetUpTestSuite() {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    unsetenv("REZA_WINDOW");
    XInitThreads();
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    QGLResetForTest();
    OGLResetForTest();
    ASSERT_EQ(QGLInitGraphics(), 1);
    QGLSetWakeFunction(&CountWake);
    QGLOpenWindow(1, kX, kY, kW, kH);
  }
  // QGLShutdown has to return within ten seconds. The suite's own display connection is closed
  // only after that.
  static void TearDownTestSuite() {
    auto start = std::chrono::steady_clock::now();
    QGLShutdown();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0); // the window thread ends; it never hangs on the display
    XCloseDisplay(dpy);
  }

  static Window Win() { return static_cast<Window>(QGLGetWindowHandle()); }

  // The window's pixels as 0xRRGGBB, top row first.
  static std::vector<std::uint32_t> Grab() {
    // Grab returns an empty vector if XGetImage fails, and the size checks in the tests then fail.
    // The mask drops any bits above 24 so that pixels compare as 0xRRGGBB.
    XImage* im = XGetImage(dpy, Win(), 0, 0, kW, kH, AllPlanes, ZPixmap);
    std::vector<std::uint32_t> out;
    if (!im) return out;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) out.push_back(static_cast<std::uint32_t>(XGetPixel(im, x, y)) & 0xFFFFFFu);
    }
    XDestroyImage(im);
    return out;
  }

  // This is the reference picture: the window's colour indices looked up in the palette. Index
  // rows come bottom-first with a stride padded to a multiple of four, so output row r reads index
  // row kH-1-r. Indices past the palette become black. MakeCurrent runs after the read so that the
  // window's context is current for the test's next GL calls.
  static std::vector<std::uint32_t> ExpectedFromIndices() {
    OGLWindow* w = OGLState().current;
    auto idx = w->ReadIndices(true);
    w->MakeCurrent();
    // Rounds up to a multiple of four; 680 stays 680, and 681 would give 684.
    int stride = (kW + 3) / 4 * 4;
    std::vector<std::uint32_t> out;
    for (int row = 0; row < kH; ++row) {
      for (int x = 0; x < kW; ++x) {
        int i = idx[static_cast<std::size_t>(kH - 1 - row) * stride + x];
        out.push_back(i < kPaletteSize ? PaletteTable()[i] & 0xFFFFFFu : 0u);
      }
    }
    return out;
  }

  // The scene is a fan of twelve smooth-shaded triangles of radius 140 around the origin, with
  // index 102 at the centre and rim indices from 15 up to 183. Over it come a patterned square in
  // colour 9, a three-pixel line, a stippled line and, when the font loads, centred text. Shading
  // across those indices yields the more than twenty colours that the presenting test asks for.
  static void DrawScene() {
    QGLClearBackBuffer();
    QGLResetView();
    QGLShadeModel(1);
    std::vector<QGLTriangle_c> tris;
    for (int i = 0; i < 12; ++i) {
      // 0.5236 radians is about 30 degrees, so twelve steps go once round the circle.
      float a = static_cast<float>(i) * 0.5236f, b = a + 0.5236f;
      tris.push_back({3,
                      {{0, 0, 0, 102},
                       {140 * std::cos(a), 140 * std::sin(a), 0, 15 + 14 * i},
                       {140 * std::cos(b), 140 * std::sin(b), 0, 29 + 14 * i}}});
    }
    QGLColoredTriangles(tris.data(), static_cast<int>(tris.size()));
    // Flat shading, fill pattern 0, line width 1 and stipple off are put back after use, so that
    // later drawing does not inherit them.
    QGLShadeModel(0);
    QGLSetColor(9);
    QGLFillPattern(8);
    const float square[4][3] = {{-170, -170, 20}, {-20, -170, 20}, {-20, -20, 20}, {-170, -20, 20}};
    QGLPolygon(4, square);
    QGLFillPattern(0);
    QGLSetLineWidth(3);
    QGLSetColor(4);
    QGLLine(-170, 160, 0, 170, 160, 0);
    QGLSetLineWidth(1);
    QGLLineStipple(0, 0xF0F0);
    QGLEnableLineStipple(1);
    QGLSetColor(1);
    QGLLine(-170, 150, 0, 170, 150, 0);
    QGLEnableLineStipple(0);
#ifdef REZA_FONT_DIR
    // Text is drawn only when the build defines the font folder and the font loads into slot 1;
    // otherwise the scene has no text and nothing fails.
    if (STFontLoad(REZA_FONT_DIR "/romancs.fnt", 1)) {
      STFontSet(1);
      STSetSize(1.5f);
      STSetColor(14);
      STSetCentered(1);
      STSetPosition(0, -140, 30);
      STPrintf("vuvuDOD %d", 42);
      STSetCentered(0);
    }
#endif
    QGLSwapBuffers();
  }

  // Polls every 10 ms, so ms/10 tries (300 by default), then checks once more. With a predicate
  // that is always false it is just a sleep of about ms.
  static bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    for (int i = 0; i < ms / 10; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  // Empties the queue until QGLNextEvent returns -1. Only the first two output values are kept as
  // x and y.
  static std::vector<OGLWindowEvent_c> Drain() {
    std::vector<OGLWindowEvent_c> events;
    int out[3];
    for (int type; (type = QGLNextEvent(out)) != -1;) {
      OGLWindowEvent_c e;
      e.type = type;
      e.x = out[0];
      e.y = out[1];
      events.push_back(e);
    }
    return events;
  }
};

Display* X11Test::dpy = nullptr;

// X measures y from the top of the screen while the window library measures from the bottom, hence
// the flipped expectation for ry.
TEST_F(X11Test, WindowOpensAtTheConvertedPositionWithItsTitle) {
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(dpy, Win(), &a));
  EXPECT_EQ(a.width, kW);
  EXPECT_EQ(a.height, kH);
  Window child;
  int rx, ry;
  XTranslateCoordinates(dpy, Win(), DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
  EXPECT_EQ(rx, kX);
  EXPECT_EQ(ry, DisplayHeight(dpy, DefaultScreen(dpy)) - kY - kH);
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(dpy, Win(), &name));
  EXPECT_STREQ(name, "vuvuDOD");
  XFree(name);
  EXPECT_EQ(QGLWindowReady(), 1);
}

// The on-screen pixels must equal the palette lookup of the indices. The GIF dump is compared the
// same way when giflib's decoder is available. The Python decoder has to turn the dump into a PNG
// with exit status 0.
TEST_F(X11Test, PresentedPixelsAndTheDumpShowThePaletteColoursOfTheIndices) {
  DrawScene();
  auto expected = ExpectedFromIndices();
  auto shown = Grab();
  ASSERT_EQ(shown.size(), expected.size());
  EXPECT_TRUE(shown == expected);
  std::set<std::uint32_t> colours(expected.begin(), expected.end());
  EXPECT_GT(colours.size(), 20u);

  std::string gif = std::string(REZA_TEST_OUTPUT_DIR) + "/draw_scene.gif";
  ASSERT_EQ(QGLDumpWindow(gif.c_str()), 0);
  if (gifcheck::HaveGif2rgb()) {
    auto rgb = gifcheck::DecodeWithGiflib(gif);
    ASSERT_EQ(rgb.size(), expected.size() * 3);
    bool same = true;
    for (std::size_t i = 0; i < expected.size() && same; ++i) {
      // Packs the decoded red, green and blue bytes into 0xRRGGBB to match expected.
      same = (static_cast<std::uint32_t>(rgb[3 * i]) << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]) ==
             expected[i];
    }
    EXPECT_TRUE(same);
  }
  std::string cmd = std::string("/usr/bin/python3 ") + REZA_GIFDECODE_PY + " '" + gif + "' --png '" +
                    REZA_TEST_OUTPUT_DIR + "/draw_scene.png' > /dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(X11Test, APaletteChangeRecoloursTheWindowWithoutARedraw) {
  DrawScene();
  // 200, 10, 20 is 0xC8, 0x0A, 0x14, which is the value checked at the centre pixel after
  // QGLUpdatePalette alone, with no redraw.
  PaletteBuffer()[102].red = 200;
  PaletteBuffer()[102].green = 10;
  PaletteBuffer()[102].blue = 20;
  QGLUpdatePalette();
  auto shown = Grab();
  // The centre of the fan carries index 102.
  EXPECT_EQ(shown[static_cast<std::size_t>(kH / 2) * kW + kW / 2], 0xC80A14u);
  EXPECT_TRUE(shown == ExpectedFromIndices());
  // Restores the default palette so that later tests sharing the window see the standard colours.
  PaletteDefault();
  PaletteRead(PaletteBuffer());
  QGLUpdatePalette();
}

TEST_F(X11Test, SyntheticInputGivesTheEventRecords) {
  // Flushes the request queue, waits 200 ms and drops every event already queued, so that only the
  // synthetic input below is counted.
  XSync(dpy, False);
  WaitFor([] { return false; }, 200);
  Drain();
  int wx, wy;
  Window child;
  XTranslateCoordinates(dpy, Win(), DefaultRootWindow(dpy), 0, 0, &wx, &wy, &child);
  int screen = DefaultScreen(dpy);
  // The pointer goes to (100, 50) from the window's top-left. QGLQueryPointer reports y from the
  // bottom, so it reads 555 - 50 = 505.
  XTestFakeMotionEvent(dpy, screen, wx + 100, wy + 50, 0);
  XSync(dpy, False);
  ASSERT_TRUE(WaitFor([] {
    int x, y;
    QGLQueryPointer(&x, &y);
    return x == 100 && y == kH - 1 - 50;
  }));
  // wakes is taken here so that only the wakes caused by the clicks and drags below are counted.
  int before = wakes;
  XTestFakeButtonEvent(dpy, 1, True, 0);
  XSync(dpy, False);
  XTestFakeMotionEvent(dpy, screen, wx + 120, wy + 60, 0);
  XTestFakeMotionEvent(dpy, screen, wx + 130, wy + 70, 0);
  XTestFakeButtonEvent(dpy, 1, False, 0);
  XTestFakeButtonEvent(dpy, 3, True, 0);
  XTestFakeButtonEvent(dpy, 3, False, 0);
  XSync(dpy, False);
  std::vector<OGLWindowEvent_c> events;
  ASSERT_TRUE(WaitFor([&] {
    auto more = Drain();
    events.insert(events.end(), more.begin(), more.end());
    return events.size() >= 4;
  }));
  // The motions are not queued, so exactly four records come out: button 1 down at the first
  // position, button 1 up at the last motion's position, then types 6 and 7 for button 3 going
  // down and up.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].type, 0);
  EXPECT_EQ(events[0].x, 100);
  EXPECT_EQ(events[0].y, kH - 1 - 50);
  EXPECT_EQ(events[1].type, 1);
  EXPECT_EQ(events[1].x, 130);
  EXPECT_EQ(events[1].y, kH - 1 - 70);
  EXPECT_EQ(events[2].type, 6);
  EXPECT_EQ(events[3].type, 7);
  // The motions with button 1 down woke the main thread without queuing
  // (the server may merge the two motions into one).
  EXPECT_GE(wakes - before, 5);
}

// QGLGenEvent queues type 9 at once. An expose from a real covering window is then expected at
// most once, and it may not arrive within the 500 ms wait.
TEST_F(X11Test, ExposeAndGeneratedExposeQueueType9) {
  Drain();
  QGLGenEvent(9, 0);
  auto e = Drain();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].type, 9);
  // Another window over ours, then away: one expose (type 9), and the
  // uncovered part shows the picture again at once.
  DrawScene();
  auto before = Grab();
  // The covering window sits 10 pixels inside the test window's top-left corner, in X root
  // coordinates.
  Window cover = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), kX + 10,
                                     DisplayHeight(dpy, 0) - kY - kH + 10, 200, 200, 0, 0, 0xFFFFFF);
  XMapRaised(dpy, cover);
  XSync(dpy, False);
  // Gives the server time to map the cover before the window is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto covered = Grab(); // backing store keeps the obscured part
  EXPECT_TRUE(covered == before);
  XDestroyWindow(dpy, cover);
  XSync(dpy, False);
  std::vector<OGLWindowEvent_c> events;
  WaitFor(
      [&] {
        auto more = Drain();
        events.insert(events.end(), more.begin(), more.end());
        return !events.empty();
      },
      500);
  for (const auto& ev : events) EXPECT_EQ(ev.type, 9);
  EXPECT_LE(events.size(), 1u);
  EXPECT_TRUE(Grab() == before);
}

// Each named cursor must load as a non-zero handle and be accepted by QGLSetCursor.
TEST_F(X11Test, CursorsLoad) {
  for (const char* name : {"1000", "1010", "1020", "1030"}) {
    QGLCursor_t c = QGLLoadCursor(name);
    EXPECT_NE(c, 0u) << name;
    QGLSetCursor(c);
  }
}

// A resize from outside queues type 10. Only the later QGLResize makes the window adopt the new
// size and GL viewport.
TEST_F(X11Test, ASizeChangeQueuesType10AndResizeFollowsIt) {
  Drain();
  XResizeWindow(dpy, Win(), 600, 500);
  XSync(dpy, False);
  std::vector<OGLWindowEvent_c> events;
  ASSERT_TRUE(WaitFor([&] {
    auto more = Drain();
    events.insert(events.end(), more.begin(), more.end());
    for (const auto& e : events) {
      if (e.type == 10) return true;
    }
    return false;
  }));
  QGLResize();
  EXPECT_EQ(OGLState().current->Width(), 600);
  EXPECT_EQ(OGLState().current->Height(), 500);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 600);
  // The size is set back to kW by kH and QGLResize follows, so the shared window keeps the size
  // the other tests expect. The wait result is not checked.
  XResizeWindow(dpy, Win(), kW, kH);
  XSync(dpy, False);
  WaitFor([] {
    int w, h;
    OGLState().current->QuerySize(&w, &h);
    return w == kW && h == kH;
  });
  QGLResize();
  EXPECT_EQ(OGLState().current->Width(), kW);
}

// A fixture of its own, so this test does not share the window of X11Test.
class X11DeathTest : public ::testing::Test {};

TEST_F(X11DeathTest, NoDisplayEndsTheProcessWithItsText) {
  // The threadsafe style re-runs the test binary for the death test, which is needed because this
  // process already runs the window thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Display :9876 is expected to have no server; opening the window then exits with code 1 and
  // prints the quoted text on stderr.
  EXPECT_EXIT(
      {
        setenv("DISPLAY", ":9876", 1);
        unsetenv("REZA_WINDOW");
        QGLResetForTest();
        OGLResetForTest();
        QGLInitGraphics();
        QGLOpenWindow(5, 0, 0, 50, 50);
      },
      ::testing::ExitedWithCode(1), "Unable to CreateMsgQueue");
}

} // namespace

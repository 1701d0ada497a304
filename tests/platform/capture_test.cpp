// Capture from a real X server (run under xvfb-run): a window of known
// colours read back from the screen and by its own area, and a window id
// that does not exist.
#include "platform/x11capture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace {

class CaptureTest : public ::testing::Test {
protected:
  // One connection for the whole program: the server resets when its last
  // client leaves, and a connection made during the reset fails.
  void SetUp() override {
    static Display* shared = XOpenDisplay(nullptr);
    d_ = shared;
    if (!d_) GTEST_SKIP() << "no X display";
  }
  unsigned long Pixel(unsigned short r, unsigned short g, unsigned short b) {
    XColor c;
    c.red = r;
    c.green = g;
    c.blue = b;
    c.flags = DoRed | DoGreen | DoBlue;
    EXPECT_TRUE(XAllocColor(d_, DefaultColormap(d_, DefaultScreen(d_)), &c));
    return c.pixel;
  }
  // A 60 x 40 window at (30, 20) whose left half is red and right half blue.
  Window Show() {
    int s = DefaultScreen(d_);
    Window w = XCreateSimpleWindow(d_, RootWindow(d_, s), 30, 20, 60, 40, 0, 0, Pixel(0xffff, 0, 0));
    Window right = XCreateSimpleWindow(d_, w, 30, 0, 30, 40, 0, 0, Pixel(0, 0, 0xffff));
    XSetWindowAttributes a;
    a.override_redirect = True;
    XChangeWindowAttributes(d_, w, CWOverrideRedirect, &a);
    XMapWindow(d_, right);
    XMapRaised(d_, w);
    XSync(d_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return w;
  }
  Display* d_ = nullptr;
};

uint32_t At(const platform::X11Capture_t& c, int x, int y) {
  size_t i = static_cast<size_t>(y) * c.width + x;
  return c.indexed ? c.colormap[c.indices[i]] : c.rgb[i];
}

TEST_F(CaptureTest, ScreenAndWindowAreaShowTheWindowsColours) {
  Window w = Show();
  platform::X11Capture_t screen, area;
  std::string why;
  ASSERT_EQ(platform::CaptureX11(d_, 1, screen, why), 0) << why;
  EXPECT_EQ(screen.width, DisplayWidth(d_, DefaultScreen(d_)));
  EXPECT_GT(screen.dpiX, 0);
  // The resolution alone is the capture's.
  double dpiX = 0, dpiY = 0;
  ASSERT_TRUE(platform::ScreenResolutionX11(d_, dpiX, dpiY));
  EXPECT_EQ(dpiX, screen.dpiX);
  EXPECT_EQ(dpiY, screen.dpiY);
  EXPECT_EQ(At(screen, 35, 25), 0xff0000u);
  EXPECT_EQ(At(screen, 85, 55), 0x0000ffu);
  ASSERT_EQ(platform::CaptureX11(d_, w, area, why), 0) << why;
  ASSERT_EQ(area.width, 60);
  ASSERT_EQ(area.height, 40);
  EXPECT_EQ(At(area, 0, 0), 0xff0000u);
  EXPECT_EQ(At(area, 29, 39), 0xff0000u);
  EXPECT_EQ(At(area, 30, 0), 0x0000ffu);
  EXPECT_EQ(At(area, 59, 39), 0x0000ffu);
  // Opened on its own display connection too.
  platform::X11Capture_t again;
  ASSERT_EQ(platform::CaptureX11(nullptr, w, again, why), 0) << why;
  EXPECT_EQ(At(again, 59, 0), 0x0000ffu);
  XDestroyWindow(d_, w);
}

TEST_F(CaptureTest, PartlyOffScreenWindowsAreClipped) {
  Window w = Show();
  int sw = DisplayWidth(d_, DefaultScreen(d_));
  XMoveWindow(d_, w, sw - 20, 10);
  XSync(d_, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  platform::X11Capture_t area;
  std::string why;
  ASSERT_EQ(platform::CaptureX11(d_, w, area, why), 0) << why;
  EXPECT_EQ(area.width, 20);
  EXPECT_EQ(area.height, 40);
  XDestroyWindow(d_, w);
}

TEST_F(CaptureTest, AWindowThatIsGoneIsAnErrorNotAnExit) {
  Window w = Show();
  XDestroyWindow(d_, w);
  XSync(d_, False);
  platform::X11Capture_t area;
  std::string why;
  EXPECT_EQ(platform::CaptureX11(d_, w, area, why), BadWindow);
  EXPECT_EQ(why, "Unable to get window information: errnum = 00000003");
  EXPECT_EQ(platform::CaptureX11(d_, 0, area, why), BadWindow);
  // The connection still works.
  platform::X11Capture_t screen;
  EXPECT_EQ(platform::CaptureX11(d_, 1, screen, why), 0);
}

} // namespace

// The graphics stand-ins without the drawing layer: the EGL context and the
// headless window back end.
#include "platform/gfxwindow.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/eglcontext.h"

namespace {

struct Recorded {
  int type, x, y;
};

class RecordingSink : public platform::GfxEventSink_c {
public:
  std::vector<Recorded> events;
  int wakes = 0;
  void WindowEvent(int type, int x, int y) override { events.push_back({type, x, y}); }
  void WindowWake() override { ++wakes; }
};

TEST(GfxContextTest, SurfacelessCompatibilityContextIsCurrent) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  std::string why;
  ASSERT_TRUE(platform::GfxContextOpen(&why)) << why;
  EXPECT_TRUE(platform::GfxContextIsOpen());
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  EXPECT_NE(std::string(version).find("Compatibility"), std::string::npos) << version;
  // Opening again keeps the one context.
  EXPECT_TRUE(platform::GfxContextOpen(&why));
  GLuint list = glGenLists(1);
  EXPECT_NE(list, 0u);
  glDeleteLists(list, 1);
}

TEST(GfxHeadlessTest, HeadlessWindowTakesInjectedEventsAndPointer) {
  ASSERT_TRUE(platform::GfxHeadless());
  RecordingSink sink;
  auto w = platform::GfxCreateWindow(7, "vuvuDOD", 0, 0, 30, 20, &sink);
  std::string failure;
  ASSERT_TRUE(w->Start(1000, &failure));
  EXPECT_TRUE(platform::HeadlessInjectEvent(7, platform::GfxButton1Down, 3, 4));
  EXPECT_FALSE(platform::HeadlessInjectEvent(8, platform::GfxButton1Down, 3, 4));
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].x, 3);
  EXPECT_EQ(sink.wakes, 1);
  platform::HeadlessSetPointer(9, 8);
  int x, y;
  w->QueryPointer(&x, &y);
  EXPECT_EQ(x, 9);
  EXPECT_EQ(y, 8);
  int ww, hh;
  w->Size(&ww, &hh);
  EXPECT_EQ(ww, 30);
  EXPECT_EQ(hh, 20);
  EXPECT_EQ(w->Handle(), 7u);
  std::vector<std::uint32_t> pixels(600, 0x123456);
  int before = platform::HeadlessPresentCount();
  w->Present(pixels.data(), 30, 20);
  EXPECT_EQ(platform::HeadlessPresentCount(), before + 1);
  EXPECT_TRUE(w->Stop(100));
  EXPECT_FALSE(platform::HeadlessInjectEvent(7, 0, 0, 0));
  EXPECT_NE(platform::GfxLoadCursor(platform::GfxCursorCross), 0u);
  EXPECT_EQ(platform::GfxLoadCursor(static_cast<platform::GfxCursorShape>(99)), 0u);
}

TEST(GfxHeadlessTest, AFailingStartReportsItsText) {
  RecordingSink sink;
  platform::HeadlessFailNextStart("Unable to RegisterClass");
  auto w = platform::GfxCreateWindow(1, "vuvuDOD", 0, 0, 10, 10, &sink);
  std::string failure;
  EXPECT_FALSE(w->Start(1000, &failure));
  EXPECT_EQ(failure, "Unable to RegisterClass");
  auto again = platform::GfxCreateWindow(1, "vuvuDOD", 0, 0, 10, 10, &sink);
  EXPECT_TRUE(again->Start(1000, &failure));
}

} // namespace

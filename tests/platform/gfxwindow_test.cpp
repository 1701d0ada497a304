// The graphics stand-ins without the drawing layer: the EGL context and the
// window back ends. The GfxWindowTest cases run on either back end: headless
// here, real X11 windows in the x11-labelled run under xvfb-run.
#include "platform/gfxwindow.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/eglcontext.h"
#include "tests/platform/eglfaults.h"

// Xlib's macros must come after everything else.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

struct Recorded {
  int type, x, y;
  bool operator==(const Recorded& o) const { return type == o.type && x == o.x && y == o.y; }
};

// Window threads call it: everything under its own lock.
class RecordingSink : public platform::GfxEventSink_c {
public:
  void WindowEvent(int type, int x, int y) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({type, x, y});
    changed_.notify_all();
  }
  void WindowWake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++wakes_;
    changed_.notify_all();
  }
  std::vector<Recorded> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  int Wakes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return wakes_;
  }
  // Waits until at least n events arrived, then a while longer for any that
  // should not come.
  std::vector<Recorded> Settle(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return events_.size() >= n; });
    changed_.wait_for(lock, 300ms, [&] { return events_.size() > n; });
    return events_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Recorded> events_;
  int wakes_ = 0;
};

// Sets an environment variable for the life of a test and puts back what
// was there before, so that no test depends on another's or the caller's.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(GfxContextTest, SurfacelessCompatibilityContextIsCurrent) {
  ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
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

// Each step of making the context that fails is named, whether the context
// is made afresh or only made current again; a failed making leaves no
// context, and the real calls make one again afterwards.
TEST(GfxContextTest, AFailingStepIsNamed) {
  ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
  using platform::GfxContextFailure;
  struct Case {
    const char* what;
    eglfaults::Step step;
    bool afresh;
    GfxContextFailure failed;
  };
  const Case cases[] = {
      {"no extension", eglfaults::kNoExtension, true, GfxContextFailure::NoConfiguration},
      {"no display", eglfaults::kNoDisplay, true, GfxContextFailure::NoConfiguration},
      {"no OpenGL", eglfaults::kNoOpenGL, true, GfxContextFailure::NoConfiguration},
      {"no context", eglfaults::kNoContext, true, GfxContextFailure::NotCreated},
      {"not current", eglfaults::kNotCurrent, true, GfxContextFailure::NotCurrent},
      {"not current again", eglfaults::kNotCurrent, false, GfxContextFailure::NotCurrent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    ASSERT_TRUE(platform::GfxContextOpen(&why)) << why;
    if (c.afresh) platform::GfxContextClose();
    const platform::GfxEglCalls_c spoilt = eglfaults::FailingAt(c.step);
    platform::SetGfxEglCalls(&spoilt);
    GfxContextFailure failed = GfxContextFailure::NoFailure;
    why.clear();
    EXPECT_FALSE(platform::GfxContextOpen(&why, &failed));
    platform::SetGfxEglCalls(nullptr);
    EXPECT_EQ(failed, c.failed);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(platform::GfxContextIsOpen(), !c.afresh);
  }
  std::string why;
  GfxContextFailure failed = GfxContextFailure::NotCreated;
  EXPECT_TRUE(platform::GfxContextOpen(&why, &failed)) << why;
  EXPECT_EQ(failed, GfxContextFailure::NoFailure);
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
}

// The headless back end whatever the caller's environment, and its test
// hooks as at load afterwards: a failure armed but not consumed, a pointer
// position or hook would otherwise reach the next test.
class GfxHeadlessTest : public ::testing::Test {
protected:
  void SetUp() override { ResetHooks(); }
  void TearDown() override { ResetHooks(); }
  static void ResetHooks() {
    platform::HeadlessFailNextStart("");
    platform::HeadlessSetPointerHook(nullptr);
    platform::HeadlessSetPointer(0, 0);
  }
  ScopedEnv headless_{"REZA_WINDOW", "headless"};
};

TEST_F(GfxHeadlessTest, HeadlessWindowTakesInjectedEventsAndPointer) {
  ASSERT_TRUE(platform::GfxHeadless());
  RecordingSink sink;
  auto w = platform::GfxCreateWindow(7, "vuvuDOD", 0, 0, 30, 20, &sink);
  std::string failure;
  ASSERT_TRUE(w->Start(1000, &failure));
  EXPECT_TRUE(platform::HeadlessInjectEvent(7, platform::GfxButton1Down, 3, 4));
  EXPECT_FALSE(platform::HeadlessInjectEvent(8, platform::GfxButton1Down, 3, 4));
  // After the first paint.
  EXPECT_EQ(sink.Events(),
            (std::vector<Recorded>{{platform::GfxExpose, 0, 0}, {platform::GfxButton1Down, 3, 4}}));
  EXPECT_EQ(sink.Wakes(), 2);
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

TEST_F(GfxHeadlessTest, AFailingStartReportsItsText) {
  RecordingSink sink;
  platform::HeadlessFailNextStart("Unable to RegisterClass");
  auto w = platform::GfxCreateWindow(1, "vuvuDOD", 0, 0, 10, 10, &sink);
  std::string failure;
  EXPECT_FALSE(w->Start(1000, &failure));
  EXPECT_EQ(failure, "Unable to RegisterClass");
  auto again = platform::GfxCreateWindow(1, "vuvuDOD", 0, 0, 10, 10, &sink);
  EXPECT_TRUE(again->Start(1000, &failure));
}

// Every descriptor the process may open is taken while it lives (at most
// 256 of them), then given back with the limit as it was.
class DescriptorsTaken {
public:
  DescriptorsTaken() {
    if (getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
    struct rlimit low = saved_;
    low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) return;
    lowered_ = true;
    for (int n = 0; n < 256; ++n) {
      const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        full_ = errno == EMFILE;
        break;
      }
      taken_.push_back(fd);
    }
  }
  ~DescriptorsTaken() {
    for (int fd : taken_) close(fd);
    if (lowered_) setrlimit(RLIMIT_NOFILE, &saved_);
  }
  DescriptorsTaken(const DescriptorsTaken&) = delete;
  DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;
  bool Full() const { return full_; }

private:
  struct rlimit saved_ {};
  bool lowered_ = false;
  bool full_ = false;
  std::vector<int> taken_;
};

// A window whose thread cannot be given its semaphore reports the system's
// error number; it fails before the window system is asked for anything.
TEST(GfxX11StartTest, ASemaphoreThatCannotBeMadeReportsTheSystemsErrorNumber) {
  ScopedEnv x11("REZA_WINDOW", "x11");
  RecordingSink sink;
  auto w = platform::GfxCreateWindow(2, "vuvuDOD", 0, 0, 10, 10, &sink);
  std::string failure;
  bool started = true;
  // A first call through the window before the descriptors go: the
  // sanitizer build checks an object's type once, and needs a descriptor
  // to do it.
  int width = 0, height = 0;
  w->Size(&width, &height);
  EXPECT_EQ(width, 10);
  {
    DescriptorsTaken taken;
    ASSERT_TRUE(taken.Full());
    started = w->Start(1000, &failure);
  }
  EXPECT_FALSE(started);
  EXPECT_EQ(failure, "Unable to Create Event Semaphore; Error number " + std::to_string(EMFILE) + "\n");
  EXPECT_TRUE(w->Stop(100));
}

// ---- Either back end ------------------------------------------------------

constexpr int kWindowId = 5;

class GfxWindowTest : public ::testing::Test {
protected:
  static bool X11() { return !platform::GfxHeadless(); }
  // Makes the window produce one event from elsewhere: an injection from
  // another thread (headless), or an exposure asked for through another
  // connection to the X server.
  static void Provoke(platform::GfxWindow_c& w, int id) {
    if (!X11()) {
      std::thread([id] { platform::HeadlessInjectEvent(id, platform::GfxButton2Down, 1, 2); }).detach();
      return;
    }
    // The server can refuse a new connection for a moment while it closes
    // another client's: ask a few times.
    Display* other = XOpenDisplay(nullptr);
    for (int attempt = 0; !other && attempt < 20; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      other = XOpenDisplay(nullptr);
    }
    ASSERT_NE(other, nullptr);
    XClearArea(other, static_cast<Window>(w.Handle()), 0, 0, 0, 0, True);
    XCloseDisplay(other);
  }
};

TEST_F(GfxWindowTest, TheFirstEventIsTheFirstPaint) {
  RecordingSink sink;
  auto w = platform::GfxCreateWindow(kWindowId, "vuvuDOD", 20, 20, 64, 48, &sink);
  std::string failure;
  ASSERT_TRUE(w->Start(10000, &failure)) << failure;
  EXPECT_EQ(sink.Settle(1), (std::vector<Recorded>{{platform::GfxExpose, 0, 0}}));
  EXPECT_GE(sink.Wakes(), 1);
  EXPECT_TRUE(w->Stop(5000));
}

// A sink that is slow to return: the stop gives up on the thread, and must
// still not leave it calling into a sink that is about to go.
class SlowSink : public platform::GfxEventSink_c {
public:
  std::atomic<bool> armed{false};
  std::atomic<bool> entered{false};
  std::atomic<bool> inside{false};
  std::atomic<int> calls{0};
  void WindowEvent(int, int, int) override { Call(); }
  void WindowWake() override { Call(); }

private:
  void Call() {
    ++calls;
    if (!armed) return;
    inside = true;
    entered = true;
    std::this_thread::sleep_for(400ms);
    inside = false;
  }
};

TEST_F(GfxWindowTest, AStopThatGivesUpLeavesNoCallIntoTheSink) {
  auto sink = std::make_unique<SlowSink>();
  // A window id of its own: a window of the test before may still be
  // closing on its thread (a stop that gave up leaves it to finish).
  constexpr int id = kWindowId + 1;
  auto w = platform::GfxCreateWindow(id, "vuvuDOD", 20, 20, 64, 48, sink.get());
  std::string failure;
  ASSERT_TRUE(w->Start(10000, &failure)) << failure;
  std::this_thread::sleep_for(200ms); // the first paint has been handed over
  sink->armed = true;
  // An exposure of a window the server has not mapped yet (a loaded
  // machine) is not delivered: provoke again until one arrives.
  for (int i = 0; i < 50 && !sink->entered; ++i) {
    Provoke(*w, id);
    for (int j = 0; j < 20 && !sink->entered; ++j) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(sink->entered);
  w->Stop(20);
  EXPECT_FALSE(sink->inside);
  int calls = sink->calls;
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(sink->calls, calls);
  w.reset();
  sink.reset();
}

// A window manager closes a window that takes WM_DELETE_WINDOW by asking
// it, and any other by ending its connection (which ends vuvuDOD): the
// graphics window takes the request, and stays.
TEST_F(GfxWindowTest, AWindowManagersCloseLeavesTheWindowOpen) {
  if (!X11()) GTEST_SKIP() << "a request of the X server";
  RecordingSink sink;
  constexpr int id = kWindowId + 2;
  auto w = platform::GfxCreateWindow(id, "vuvuDOD", 20, 20, 64, 48, &sink);
  std::string failure;
  ASSERT_TRUE(w->Start(10000, &failure)) << failure;
  ASSERT_EQ(sink.Settle(1).size(), 1u); // the first paint
  Display* other = XOpenDisplay(nullptr);
  for (int attempt = 0; !other && attempt < 20; ++attempt) {
    std::this_thread::sleep_for(100ms);
    other = XOpenDisplay(nullptr);
  }
  ASSERT_NE(other, nullptr);
  Window window = static_cast<Window>(w->Handle());
  Atom protocols = XInternAtom(other, "WM_PROTOCOLS", False);
  Atom deleteWindow = XInternAtom(other, "WM_DELETE_WINDOW", False);
  Atom* taken = nullptr;
  int count = 0;
  bool takesDelete = false;
  if (XGetWMProtocols(other, window, &taken, &count)) {
    for (int i = 0; i < count; ++i) takesDelete |= taken[i] == deleteWindow;
    XFree(taken);
  }
  EXPECT_TRUE(takesDelete);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = protocols;
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(deleteWindow);
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(other, window, False, NoEventMask, &close);
  XSync(other, False);
  XCloseDisplay(other);
  // The window goes on taking events: an exposure still becomes a paint.
  for (int i = 0; i < 50 && sink.Events().size() < 2; ++i) {
    Provoke(*w, id);
    std::this_thread::sleep_for(100ms);
  }
  std::vector<Recorded> events = sink.Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[1], (Recorded{platform::GfxExpose, 0, 0}));
  EXPECT_TRUE(w->Stop(5000));
}

// ---- The X server going away ----------------------------------------------
// Real X11 windows on an X server of the test's own, which the test kills.
// The x11-labelled run of these cases is a process of their own: the main
// connection goes to the test's server.

// An Xvfb on a free display, ended with the object.
class OwnXServer {
public:
  OwnXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number and a newline once it listens.
    std::string number;
    for (char c; number.size() < 8 && read(fds[0], &c, 1) == 1 && c != '\n';) number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~OwnXServer() { Kill(); }
  const std::string& Name() const { return name_; }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
  std::string name_;
};

// Xlib's default would end the whole process from the window's thread: the
// window instead wakes the main thread, says the display is lost and waits
// to be stopped; nothing asked of the lost display afterwards waits or fails.
TEST(GfxDisplayLostTest, AWindowWhoseServerGoesWakesTheMainThreadAndStops) {
  if (platform::GfxHeadless()) GTEST_SKIP() << "real X11 windows on an X server of the test's own";
  // The tests after this one find the display, and the main connection, as
  // they were: the connection to the lost server is closed and the loss
  // forgotten, whichever way the test ends, after every window is gone.
  struct ForgetTheLoss {
    ForgetTheLoss() { platform::GfxCloseMainConnection(); }
    ~ForgetTheLoss() {
      platform::GfxCloseMainConnection();
      platform::GfxForgetLostDisplayForTest();
    }
  } forget;
  OwnXServer server;
  ASSERT_FALSE(server.Name().empty()) << "no Xvfb";
  ScopedEnv display("DISPLAY", server.Name().c_str());
  RecordingSink sink;
  auto w = platform::GfxCreateWindow(kWindowId, "vuvuDOD", 20, 20, 64, 48, &sink);
  std::string failure;
  ASSERT_TRUE(w->Start(10000, &failure)) << failure;
  sink.Settle(1);
  std::vector<std::uint32_t> picture(64 * 48, 0x00FF8000u);
  w->Present(picture.data(), 64, 48);
  ASSERT_FALSE(platform::GfxDisplayLost());
  const int wakes = sink.Wakes();
  server.Kill();
  const auto end = std::chrono::steady_clock::now() + 10s;
  while ((!platform::GfxDisplayLost() || sink.Wakes() == wakes) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(platform::GfxDisplayLost());
  EXPECT_GT(sink.Wakes(), wakes) << "the main thread was not woken";
  // The main thread's calls return at once.
  w->Present(picture.data(), 64, 48);
  int x = -1, y = -1;
  w->QueryPointer(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(platform::GfxLoadCursor(platform::GfxCursorCross), 0u);
  EXPECT_TRUE(w->Stop(5000));
  w.reset();
  // No new window is made on it.
  auto again = platform::GfxCreateWindow(kWindowId + 1, "vuvuDOD", 20, 20, 64, 48, &sink);
  EXPECT_FALSE(again->Start(5000, &failure));
  again.reset();
}

} // namespace

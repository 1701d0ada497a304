// X11 back end of the graphics windows: one thread and one Display per
// window; the main thread keeps a connection of its own for presenting,
// pointer queries and pointer shapes.
#include "platform/gfxwindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Window threads need room for Xlib; the original's 16 KB would not do.
constexpr std::size_t kWindowThreadStack = 512 * 1024;

std::once_flag xThreadsOnce;

// Set once the X server's connection has failed on any of our displays: the
// server has gone (killed, or its session ended). From then on our displays
// are only taken down (freeing what this side holds): Xlib's event read on a
// failed connection with nothing queued does not return an event.
std::atomic<bool> displayLost{false};

// Xlib calls the exit handler of a display after its I/O error handler,
// on whichever thread met the failure, and by default ends the process
// there: exit handlers and static destructors would run on that thread while
// the others still work. Returning leaves the connection failed and the
// calls on it returning at once; the owner of each thread ends in its own
// way, the main thread through the program's normal end.
void DisplayLostExit(Display*, void*) { displayLost.store(true); }

// The I/O error handler of every display: the failure is noted by the exit
// handler; nothing is written from inside Xlib.
int DisplayLostQuietly(Display*) { return 0; }

void InitXThreads() {
  std::call_once(xThreadsOnce, [] {
    XInitThreads();
    XSetIOErrorHandler(&DisplayLostQuietly);
  });
}

// A connection of ours to the X server, with the failure handled, or null.
Display* OpenDisplay() {
  InitXThreads();
  if (displayLost.load()) return nullptr;
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy) XSetIOErrorExitHandler(dpy, &DisplayLostExit, nullptr);
  return dpy;
}

struct MainConnection {
  std::mutex mutex;
  Display* display = nullptr;
};

MainConnection& Main() {
  static MainConnection* m = new MainConnection; // used until process exit
  return *m;
}

// The main connection, opened on first use. Call with Main().mutex held.
Display* MainDisplay() {
  MainConnection& m = Main();
  if (displayLost.load()) return nullptr;
  if (!m.display) m.display = OpenDisplay();
  return m.display;
}

int ShiftOf(unsigned long mask) {
  int s = 0;
  if (!mask) return 0;
  while (!(mask & 1UL)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// State shared by the window object and its thread; the thread may outlive
// the object when it does not finish in time. Every field the two sides share
// is guarded by `mutex`, or atomic; the sink by a lock of its own.
struct X11Shared {
  std::mutex mutex;
  std::condition_variable changed;
  bool created = false;  // handshake: window exists (or creation failed)
  bool finished = false; // thread has ended
  std::string failure;
  Window window = 0;
  std::atomic<int> width{0};
  std::atomic<int> height{0};
  int quitFd = -1; // set before the thread starts, closed after it ended
  // Where events go. The thread calls the sink only while holding sinkMutex;
  // a stop that gives up waiting for the thread clears it under that lock, so
  // that once the stop returns no call into the sink is under way or can
  // start, and the sink may be destroyed.
  std::mutex sinkMutex;
  GfxEventSink_c* sink = nullptr;
  // Last picture presented, for repainting exposed parts on the thread.
  std::vector<std::uint32_t> picture; // already in the visual's pixel form
  int pictureWidth = 0;
  int pictureHeight = 0;
  ~X11Shared() {
    if (quitFd >= 0) close(quitFd);
  }

  Window WindowId() {
    std::lock_guard<std::mutex> lock(mutex);
    return window;
  }

  // Hands one event (type >= 0) or a wake-up (type < 0) to the sink, if it
  // is still there.
  void ToSink(int type, int x = 0, int y = 0) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    if (!sink) return;
    if (type >= 0)
      sink->WindowEvent(type, x, y);
    else
      sink->WindowWake();
  }
};

void PutPicture(Display* dpy, Window window, GC gc, const std::uint32_t* pixels, int w, int h) {
  int screen = DefaultScreen(dpy);
  int depth = DefaultDepth(dpy, screen);
  if (depth != 24 && depth != 32) return; // only true-colour screens are shown
  XImage* image = XCreateImage(dpy, DefaultVisual(dpy, screen), static_cast<unsigned>(depth), ZPixmap, 0,
                               reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels)),
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (!image) return;
  XPutImage(dpy, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  image->data = nullptr; // the caller owns the pixels
  XDestroyImage(image);
}

// A shared-memory image on the main connection: presenting a picture then
// costs one request instead of sending every pixel through the socket.
class ShmImage_c {
public:
  ~ShmImage_c() { Release(); }

  // An image of that size, or null when shared memory cannot be used.
  XImage* Get(Display* dpy, int width, int height) {
    if (failed_) return nullptr;
    if (image_ && width == width_ && height == height_) return image_;
    Release();
    int screen = DefaultScreen(dpy);
    int depth = DefaultDepth(dpy, screen);
    if ((depth != 24 && depth != 32) || !XShmQueryExtension(dpy)) {
      failed_ = true;
      return nullptr;
    }
    image_ = XShmCreateImage(dpy, DefaultVisual(dpy, screen), static_cast<unsigned>(depth), ZPixmap, nullptr,
                             &info_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image_) {
      failed_ = true;
      return nullptr;
    }
    info_.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
    if (info_.shmid < 0) {
      XDestroyImage(image_);
      image_ = nullptr;
      failed_ = true;
      return nullptr;
    }
    info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
    info_.readOnly = False;
    // Marked for removal at once: it goes when both sides have detached.
    bool attached = info_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(dpy, &info_);
    XSync(dpy, False);
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (!attached) {
      if (info_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info_.shmaddr);
      image_->data = nullptr;
      XDestroyImage(image_);
      image_ = nullptr;
      failed_ = true;
      return nullptr;
    }
    dpy_ = dpy;
    width_ = width;
    height_ = height;
    return image_;
  }

  void Release() {
    if (!image_) return;
    XShmDetach(dpy_, &info_);
    XSync(dpy_, False);
    shmdt(info_.shmaddr);
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
  }

private:
  Display* dpy_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo info_{};
  int width_ = 0, height_ = 0;
  bool failed_ = false;
};

class X11Window_c : public GfxWindow_c {
public:
  X11Window_c(int id, const char* title, int x, int y, int width, int height, GfxEventSink_c* sink)
      : id_(id), title_(title ? title : ""), x_(x), y_(y), width_(width), height_(height),
        shared_(std::make_shared<X11Shared>()) {
    shared_->width = width;
    shared_->height = height;
    shared_->sink = sink;
  }

  ~X11Window_c() override {
    Stop(5000);
    MainConnection& m = Main();
    std::lock_guard<std::mutex> lock(m.mutex);
    // The GC belongs to the main connection it was made on, which may be gone.
    if (gc_ && m.display == gcDisplay_) XFreeGC(m.display, gc_);
  }

  bool Start(int timeoutMs, std::string* failure) override {
    InitXThreads();
    shared_->quitFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (shared_->quitFd < 0) {
      const int error = errno;
      if (failure) {
        char text[80];
        std::snprintf(text, sizeof text, "Unable to Create Event Semaphore; Error number %d\n", error);
        *failure = text;
      }
      return false;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kWindowThreadStack);
    auto* arg = new ThreadArg{shared_, id_, title_, x_, y_, width_, height_};
    int rc = pthread_create(&thread_, &attr, &X11Window_c::ThreadMain, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
      delete arg;
      if (failure) {
        char text[96];
        std::snprintf(text, sizeof text, "Unable to Create Thread for Graphics window; Error number %d \n",
                      rc);
        *failure = text;
      }
      return false;
    }
    threadRunning_ = true;
    std::unique_lock<std::mutex> lock(shared_->mutex);
    if (!shared_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return shared_->created; })) {
      if (failure) *failure = "vuvuDOD: OGLCreateWindow: Timed out waiting for the graphics window\n";
      return false;
    }
    if (!shared_->failure.empty()) {
      if (failure) *failure = shared_->failure;
      return false;
    }
    return true;
  }

  bool Stop(int timeoutMs) override {
    if (!threadRunning_) return true;
    threadRunning_ = false;
    std::uint64_t one = 1;
    ssize_t written = write(shared_->quitFd, &one, sizeof one);
    (void)written; // an eventfd write of 1 cannot fail short of overflow
    // The thread sets a flag that is never reset, so its signal cannot be
    // lost between our request and our wait.
    std::unique_lock<std::mutex> lock(shared_->mutex);
    bool done = shared_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                          [&] { return shared_->finished; });
    lock.unlock();
    if (done) {
      pthread_join(thread_, nullptr);
    } else {
      // Waits for a call into the sink that is under way: the sink's owner
      // destroys it when we return.
      {
        std::lock_guard<std::mutex> l(shared_->sinkMutex);
        shared_->sink = nullptr;
      }
      pthread_detach(thread_); // it keeps its own reference to the shared state
    }
    return done;
  }

  void Present(const std::uint32_t* pixels, int width, int height) override {
    MainConnection& m = Main();
    std::lock_guard<std::mutex> lock(m.mutex);
    Display* dpy = MainDisplay();
    Window window = shared_->WindowId();
    if (!dpy || !window) return;
    int screen = DefaultScreen(dpy);
    Visual* visual = DefaultVisual(dpy, screen);
    int rs = ShiftOf(visual->red_mask), gs = ShiftOf(visual->green_mask), bs = ShiftOf(visual->blue_mask);
    std::vector<std::uint32_t>& converted = scratch_;
    converted.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < converted.size(); ++i) {
      std::uint32_t p = pixels[i];
      converted[i] = ((p >> 16 & 0xFF) << rs) | ((p >> 8 & 0xFF) << gs) | ((p & 0xFF) << bs);
    }
    if (!gc_) {
      gc_ = XCreateGC(dpy, window, 0, nullptr);
      gcDisplay_ = dpy;
    }
    XImage* shm = shm_.Get(dpy, width, height);
    if (shm && shm->bits_per_pixel == 32) {
      for (int y = 0; y < height; ++y) {
        std::memcpy(shm->data + static_cast<std::size_t>(y) * shm->bytes_per_line,
                    converted.data() + static_cast<std::size_t>(y) * width,
                    4u * static_cast<unsigned>(width));
      }
      XShmPutImage(dpy, window, gc_, shm, 0, 0, 0, 0, static_cast<unsigned>(width),
                   static_cast<unsigned>(height), False);
    } else {
      PutPicture(dpy, window, gc_, converted.data(), width, height);
    }
    // The picture is on the screen when Present returns (and the shared
    // image may be reused).
    XSync(dpy, False);
    std::lock_guard<std::mutex> l(shared_->mutex);
    shared_->picture.swap(converted);
    shared_->pictureWidth = width;
    shared_->pictureHeight = height;
  }

  void QueryPointer(int* x, int* y) override {
    *x = 0;
    *y = 0;
    MainConnection& m = Main();
    std::lock_guard<std::mutex> lock(m.mutex);
    Display* dpy = MainDisplay();
    Window window = shared_->WindowId();
    if (!dpy || !window) return;
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    if (XQueryPointer(dpy, window, &root, &child, &rx, &ry, &wx, &wy, &mask)) {
      *x = wx;
      *y = shared_->height - 1 - wy;
    }
  }

  void Size(int* width, int* height) const override {
    *width = shared_->width;
    *height = shared_->height;
  }

  std::uint32_t Handle() const override { return static_cast<std::uint32_t>(shared_->WindowId()); }

  void SetCursor(std::uintptr_t cursor) override {
    MainConnection& m = Main();
    std::lock_guard<std::mutex> lock(m.mutex);
    Display* dpy = MainDisplay();
    Window window = shared_->WindowId();
    if (!dpy || !window) return;
    if (cursor) {
      XDefineCursor(dpy, window, static_cast<Cursor>(cursor));
    } else {
      XUndefineCursor(dpy, window);
    }
    XFlush(dpy);
  }

private:
  struct ThreadArg {
    std::shared_ptr<X11Shared> shared;
    int id;
    std::string title;
    int x, y, width, height;
  };

  static void Created(X11Shared& s, const std::string& failure) {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failure = failure;
    s.created = true;
    s.changed.notify_all();
  }

  static void* ThreadMain(void* raw) {
    std::unique_ptr<ThreadArg> arg(static_cast<ThreadArg*>(raw));
    X11Shared& s = *arg->shared;
    std::shared_ptr<X11Shared> keep = arg->shared;
    Run(*arg, s);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.finished = true;
    s.changed.notify_all();
    return nullptr;
  }

  static void Run(const ThreadArg& a, X11Shared& s) {
    // A server busy closing another client's connection can refuse a new one
    // for a moment: try a few times before giving up.
    Display* dpy = OpenDisplay();
    for (int attempt = 0; !dpy && !displayLost.load() && attempt < 3; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      dpy = OpenDisplay();
    }
    if (!dpy) {
      Created(s, "Unable to CreateMsgQueue");
      return;
    }
    int screen = DefaultScreen(dpy);
    XSetWindowAttributes attr;
    std::memset(&attr, 0, sizeof attr);
    attr.backing_store = Always;
    attr.bit_gravity = ForgetGravity;
    attr.background_pixel = BlackPixel(dpy, screen);
    attr.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask | StructureNotifyMask;
    // Positions arrive measured from the lower left of the desktop.
    int top = DisplayHeight(dpy, screen) - a.y - a.height;
    Window window =
        XCreateWindow(dpy, RootWindow(dpy, screen), a.x, top, static_cast<unsigned>(a.width),
                      static_cast<unsigned>(a.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackingStore | CWBitGravity | CWBackPixel | CWEventMask, &attr);
    if (!window) {
      XCloseDisplay(dpy);
      Created(s, "vuvuDOD: OGLCreateWindow: Could not create graphics window\n");
      return;
    }
    XStoreName(dpy, window, a.title.c_str());
    // A window manager's close then asks the window instead of ending its
    // connection, and with it vuvuDOD.
    Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, window, &deleteWindow, 1);
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
      hints->flags = USPosition | USSize | PMinSize | PMaxSize;
      hints->x = a.x;
      hints->y = top;
      hints->width = hints->min_width = hints->max_width = a.width;
      hints->height = hints->min_height = hints->max_height = a.height;
      XSetWMNormalHints(dpy, window, hints);
      XFree(hints);
    }
    XMapRaised(dpy, window);
    // Wait until the window is on the screen, so that the first picture
    // presented lands in a viewable window.
    if (!WaitMapped(dpy, window, s.quitFd)) {
      XCloseDisplay(dpy);
      Created(s, "vuvuDOD: OGLCreateWindow: Could not create graphics window\n");
      return;
    }
    XMoveWindow(dpy, window, a.x, top);
    XSync(dpy, False);
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.window = window;
    }
    Created(s, "");
    // The expose of the first mapping still waits in the queue: it becomes
    // the first redraw request, as a new window's first paint did.
    GC gc = XCreateGC(dpy, window, 0, nullptr);
    EventLoop(s, dpy, window, gc);
    // On a failed connection these only free what this side holds.
    XFreeGC(dpy, gc);
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
  }

  // Waits for the window's first mapping; false when the connection failed
  // or the window is stopped first.
  static bool WaitMapped(Display* dpy, Window window, int quitFd) {
    for (;;) {
      while (!displayLost.load() && XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == MapNotify && ev.xmap.window == window) return true;
      }
      if (displayLost.load()) return false;
      pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {quitFd, POLLIN, 0}};
      if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) return false;
    }
  }

  static void EventLoop(X11Shared& s, Display* dpy, Window window, GC gc) {
    for (;;) {
      // Events are read only while the queue holds one: on a failed
      // connection XPending says none.
      while (!displayLost.load() && XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (Translate(s, dpy, window, gc, ev)) s.ToSink(-1);
      }
      if (displayLost.load()) {
        // The main thread learns of it at its next pass: wake it, then wait
        // for the stop without touching the connection again.
        s.ToSink(-1);
        pollfd quit = {s.quitFd, POLLIN, 0};
        while (poll(&quit, 1, -1) <= 0 || !(quit.revents & POLLIN)) {}
        return;
      }
      pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {s.quitFd, POLLIN, 0}};
      int n = poll(fds, 2, -1);
      if (n < 0) continue; // interrupted
      if (fds[1].revents & POLLIN) return;
    }
  }

  // Returns true when the event was handled (the main thread must wake).
  static bool Translate(X11Shared& s, Display* dpy, Window window, GC gc, const XEvent& ev) {
    int w = s.width, h = s.height;
    auto clampX = [&](int x) { return std::clamp(x, 0, std::max(w - 1, 0)); };
    // The implicit grab can deliver a release outside the window: positions
    // are clamped to the drawing area.
    auto fromBottom = [&](int y) { return h - 1 - std::clamp(y, 0, std::max(h - 1, 0)); };
    switch (ev.type) {
    case ButtonPress:
    case ButtonRelease: {
      bool press = ev.type == ButtonPress;
      int type;
      if (ev.xbutton.button == Button1) {
        type = press ? GfxButton1Down : GfxButton1Up;
      } else if (ev.xbutton.button == Button3) {
        type = press ? GfxButton2Down : GfxButton2Up;
      } else {
        return false;
      }
      s.ToSink(type, clampX(ev.xbutton.x), fromBottom(ev.xbutton.y));
      return true;
    }
    case MotionNotify:
      return true; // only delivered with button 1 down: wake, queue nothing
    case Expose: {
      {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.picture.empty()) {
          PutPicture(dpy, window, gc, s.picture.data(), s.pictureWidth, s.pictureHeight);
          XFlush(dpy);
        }
      }
      if (ev.xexpose.count != 0) return false;
      s.ToSink(GfxExpose);
      return true;
    }
    case ClientMessage:
      // The only request that comes this way is the window manager's close:
      // the graphics window has no close of its own, and closing it is no
      // quit, so it stays.
      return false;
    case ConfigureNotify:
      if (ev.xconfigure.width != w || ev.xconfigure.height != h) {
        s.width = ev.xconfigure.width;
        s.height = ev.xconfigure.height;
        s.ToSink(GfxSize);
        return true;
      }
      return false;
    default:
      return false;
    }
  }

  int id_;
  std::string title_;
  int x_, y_, width_, height_;
  std::shared_ptr<X11Shared> shared_;
  pthread_t thread_{};
  bool threadRunning_ = false;
  GC gc_ = nullptr;
  Display* gcDisplay_ = nullptr;
  ShmImage_c shm_;
  // The picture being converted; swapped with the kept one, so that neither
  // is allocated afresh for every present.
  std::vector<std::uint32_t> scratch_;
};

} // namespace

std::unique_ptr<GfxWindow_c> GfxCreateX11Window(int id, const char* title, int x, int y, int width,
                                                int height, GfxEventSink_c* sink) {
  return std::make_unique<X11Window_c>(id, title, x, y, width, height, sink);
}

std::uintptr_t GfxLoadCursor(GfxCursorShape shape) {
  static const struct {
    GfxCursorShape shape;
    unsigned font;
  } kShapes[] = {
      {GfxCursorCrosshair, XC_crosshair},
      {GfxCursorText, XC_xterm},
      {GfxCursorSizing, XC_sizing},
      {GfxCursorCross, XC_tcross},
  };
  const auto* row =
      std::find_if(std::begin(kShapes), std::end(kShapes), [&](const auto& r) { return r.shape == shape; });
  if (row == std::end(kShapes)) return 0;
  if (GfxHeadless()) return static_cast<std::uintptr_t>(shape);
  MainConnection& m = Main();
  std::lock_guard<std::mutex> lock(m.mutex);
  Display* dpy = MainDisplay();
  if (!dpy) return 0;
  return static_cast<std::uintptr_t>(XCreateFontCursor(dpy, row->font));
}

void GfxCloseMainConnection() {
  MainConnection& m = Main();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (m.display) {
    XCloseDisplay(m.display);
    m.display = nullptr;
  }
}

bool GfxDisplayLost() { return displayLost.load(); }

void GfxForgetLostDisplayForTest() { displayLost.store(false); }

void GfxNoteDisplayLostForTest() { displayLost.store(true); }

} // namespace platform

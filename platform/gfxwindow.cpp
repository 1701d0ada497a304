/*
 * Picks the window back end from REZA_WINDOW and implements the headless one. HeadlessWindow_c
 * objects register by id in one process-wide HeadlessState when started. The test hooks reach them
 * there to inject events, set the pointer, count and copy presented pictures, or make a start
 * fail. mutex guards the state's fields, while sinkMutex spans each call into a sink and each
 * removal from the list. Every path takes sinkMutex before mutex.
 */
#include "platform/gfxwindow.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace platform {

// Declared here so that GfxCreateWindow can reach the X11 back end.
std::unique_ptr<GfxWindow_c> GfxCreateX11Window(int id, const char* title, int x, int y, int width,
                                                int height, GfxEventSink_c* sink);

// REZA_WINDOW=headless: read here and nowhere else.
bool GfxHeadless() {
  const char* v = std::getenv("REZA_WINDOW");
  return v != nullptr && std::strcmp(v, "headless") == 0;
}

namespace {

class HeadlessWindow_c;

struct HeadlessState {
  // Guards every field below that follows sinkMutex.
  std::mutex mutex;
  // Held across every call into a window's sink, and by a stop while it takes
  // the window off the list: a window stopped on one thread is never called
  // into by an injection on another. Recursive, so that a sink may inject.
  std::recursive_mutex sinkMutex;
  // Started windows by id; a stopped window is taken out of the map.
  std::map<int, HeadlessWindow_c*> windows;
  int pointerX = 0;
  int pointerY = 0;
  // Copied out under mutex and then called without holding it.
  std::function<void(int*, int*)> pointerHook;
  int presentCount = 0;
  std::vector<std::uint32_t> lastPicture;
  int lastWidth = 0;
  int lastHeight = 0;
  // When non-empty, the next Start fails once with this text.
  std::string failNext;
};

HeadlessState& Headless() {
  // Allocated and never freed, so threads and statics that run at exit still find it.
  static HeadlessState* state = new HeadlessState; // lives to the end of the process
  return *state;
}

class HeadlessWindow_c : public GfxWindow_c {
public:
  HeadlessWindow_c(int id, int width, int height, GfxEventSink_c* sink)
      : id_(id), width_(width), height_(height), sink_(sink) {}
  ~HeadlessWindow_c() override { Stop(0); }

  bool Start(int, std::string* failure) override {
    HeadlessState& h = Headless();
    // Taken before mutex, in the same order as Stop and HeadlessInjectEvent, which keeps one lock
    // order for all three.
    std::lock_guard<std::recursive_mutex> sinkLock(h.sinkMutex);
    {
      std::lock_guard<std::mutex> lock(h.mutex);
      if (!h.failNext.empty()) {
        if (failure) *failure = h.failNext;
        h.failNext.clear();
        return false;
      }
      // A later window with the same id replaces this entry.
      h.windows[id_] = this;
      started_ = true;
    }
    // A new window's first paint, as an X11 window's first mapping brings.
    Inject(GfxExpose, 0, 0);
    return true;
  }

  bool Stop(int) override {
    HeadlessState& h = Headless();
    std::lock_guard<std::recursive_mutex> sinkLock(h.sinkMutex);
    std::lock_guard<std::mutex> lock(h.mutex);
    if (started_) {
      auto it = h.windows.find(id_);
      // Removes the entry only while it is still this window, not a later one with the same id.
      if (it != h.windows.end() && it->second == this) h.windows.erase(it);
      started_ = false;
    }
    return true;
  }

  void Present(const std::uint32_t* pixels, int width, int height) override {
    HeadlessState& h = Headless();
    std::lock_guard<std::mutex> lock(h.mutex);
    // Width is widened to size_t before multiplying, so the pixel count is not computed in int.
    h.lastPicture.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
    h.lastWidth = width;
    h.lastHeight = height;
    ++h.presentCount;
  }

  void QueryPointer(int* x, int* y) override {
    std::function<void(int*, int*)> hook;
    {
      HeadlessState& h = Headless();
      std::lock_guard<std::mutex> lock(h.mutex);
      *x = h.pointerX;
      *y = h.pointerY;
      hook = h.pointerHook;
    }
    // The hook runs without mutex held, so it may set the pointer or inject events.
    if (hook) hook(x, y);
  }

  void Size(int* width, int* height) const override {
    *width = width_;
    *height = height_;
  }

  std::uint32_t Handle() const override { return static_cast<std::uint32_t>(id_); }

  // Only stored, because the headless back end shows nothing.
  void SetCursor(std::uintptr_t cursor) override { cursor_ = cursor; }

  void Inject(int type, int x, int y) {
    // Queues the event first, then wakes the main thread.
    sink_->WindowEvent(type, x, y);
    sink_->WindowWake();
  }

private:
  int id_;
  int width_;
  int height_;
  GfxEventSink_c* sink_;
  bool started_ = false;
  std::uintptr_t cursor_ = 0;
};

} // namespace

std::unique_ptr<GfxWindow_c> GfxCreateWindow(int id, const char* title, int x, int y, int width, int height,
                                             GfxEventSink_c* sink) {
  // GfxHeadless reads the environment afresh on each call.
  if (GfxHeadless()) return std::make_unique<HeadlessWindow_c>(id, width, height, sink);
  return GfxCreateX11Window(id, title, x, y, width, height, sink);
}

bool HeadlessInjectEvent(int id, int type, int x, int y) {
  HeadlessState& h = Headless();
  // Held from the lookup to the end of Inject, so a Stop on another thread cannot remove the
  // window in between.
  std::lock_guard<std::recursive_mutex> sinkLock(h.sinkMutex);
  HeadlessWindow_c* w = nullptr;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.windows.find(id);
    // The id is unknown, or that window has stopped.
    if (it == h.windows.end()) return false;
    w = it->second;
  }
  w->Inject(type, x, y);
  return true;
}

void HeadlessSetPointer(int x, int y) {
  HeadlessState& h = Headless();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.pointerX = x;
  h.pointerY = y;
}

void HeadlessSetPointerHook(std::function<void(int*, int*)> hook) {
  HeadlessState& h = Headless();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.pointerHook = std::move(hook);
}

int HeadlessPresentCount() {
  HeadlessState& h = Headless();
  std::lock_guard<std::mutex> lock(h.mutex);
  return h.presentCount;
}

std::vector<std::uint32_t> HeadlessLastPresent(int* width, int* height) {
  HeadlessState& h = Headless();
  std::lock_guard<std::mutex> lock(h.mutex);
  *width = h.lastWidth;
  *height = h.lastHeight;
  return h.lastPicture;
}

void HeadlessFailNextStart(const std::string& failure) {
  HeadlessState& h = Headless();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.failNext = failure;
}

} // namespace platform

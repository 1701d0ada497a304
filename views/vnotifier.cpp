#include "views/vnotifier.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <map>

#include "views/fltkimpl.h"

namespace {

// The toolkit's pulled-down menus (the menu bar's, a combo box's list) move
// the selection back on BackSpace, Up and Shift+Tab from the menu the
// pointer last pointed into. Once the pointer has left every menu there is
// none, and the toolkit indexes before its first menu and dies. Its menu
// state is not to be had from outside, so these keys do nothing in a menu
// that the pointer has left, until the menu closes; every other key and the
// mouse work as before.
Fl_Window* gMenuLeft = nullptr; // the menu (by its grab) the pointer has left
// Shift+Tab as X names it (ISO_Left_Tab).
constexpr int kBackTab = 0xfe20;

bool Inside(const Fl_Window* w, int x, int y) {
  return x >= w->x_root() && x < w->x_root() + w->w() && y >= w->y_root() && y < w->y_root() + w->h();
}

// The grab is the menu's first window (the bar's strip for the menu bar);
// the others are the popups shown.
bool PointsIntoMenu(const Fl_Window* grab, int x, int y) {
  if (Inside(grab, x, y)) return true;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->menu_window() && Inside(w, x, y)) return true;
  return false;
}

bool GoesBack(int key) {
  return key == FL_BackSpace || key == FL_Up || key == kBackTab || (key == FL_Tab && Fl::event_shift());
}

int DispatchEvent(int event, Fl_Window* window) {
  Fl_Window* grab = Fl::grab();
  if (!grab) {
    gMenuLeft = nullptr;
  } else if (event == FL_ENTER || event == FL_MOVE || event == FL_DRAG || event == FL_PUSH) {
    if (!PointsIntoMenu(grab, Fl::event_x_root(), Fl::event_y_root())) gMenuLeft = grab;
  } else if (event == FL_KEYBOARD && gMenuLeft == grab && GoesBack(Fl::event_key())) {
    return 1;
  }
  return Fl::handle_(event, window);
}

} // namespace

VNotifier* mainwin() {
  VNotifier& n = VNotifier::instance();
  static bool done = false;
  if (done) return &n;
  done = true;
  // Numbers are read and written in the C form whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  // The toolkit ends the process when it cannot open the display; ask first.
  Display* d = XOpenDisplay(nullptr);
  if (!d) return &n;
  fl_open_display(d);
  std::setlocale(LC_NUMERIC, "C");
  Fl::visual(FL_DOUBLE | FL_INDEX);
  Fl::scheme("base");
  Fl::event_dispatch(DispatchEvent);
  n.setReady(true);
  vimpl::InstallUiMap();
  return &n;
}

VNotifier& VNotifier::instance() {
  static VNotifier n;
  return n;
}

void VNotifier::start() {
  running_ = true;
  while (running_) {
    // A signal (the widget map's SIGUSR1, a child's SIGCHLD) interrupts the
    // wait; only a real failure of the display connection ends the loop.
    if (Fl::wait(1.0) < 0 && errno != EINTR) break;
  }
  running_ = false;
}

void VNotifier::processEvents(double seconds) {
  if (!ready_) return;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    if (now >= end) break;
    Fl::wait(std::chrono::duration<double>(end - now).count());
  }
  Fl::do_widget_deletion();
}

bool VNotifier::menuIsUp() const { return ready_ && Fl::grab() != nullptr; }

void VNotifier::closeMenus() {
  Fl_Window* menu = ready_ ? Fl::grab() : nullptr;
  if (!menu) return;
  // The menu's own handler ends it on Escape and hides its windows; the
  // grab goes at once so the next window gets the input.
  int key = Fl::e_keysym;
  Fl::e_keysym = FL_Escape;
  menu->handle(FL_KEYBOARD);
  Fl::e_keysym = key;
  Fl::grab(nullptr);
}

namespace {

std::map<int, std::function<void()>>& Watched() {
  static std::map<int, std::function<void()>>* watched = new std::map<int, std::function<void()>>;
  return *watched;
}

void FdReadable(FL_SOCKET fd, void*) {
  auto it = Watched().find(fd);
  if (it == Watched().end()) return;
  auto f = it->second; // the call may unwatch the fd
  VGuard("readable", [&] { f(); });
}

} // namespace

void VNotifier::watchReadable(int fd, std::function<void()> f) {
  if (fd < 0 || !f) return;
  if (Watched().count(fd)) Fl::remove_fd(fd, FL_READ);
  Watched()[fd] = std::move(f);
  Fl::add_fd(fd, FL_READ, FdReadable);
}

void VNotifier::unwatchReadable(int fd) {
  if (!Watched().erase(fd)) return;
  Fl::remove_fd(fd, FL_READ);
}

void VNotifier::beginWait() {
  ++wait_;
  vimpl::ApplyWaitCursorToAll(wait_);
}

void VNotifier::endWait() {
  if (wait_ > 0) --wait_;
  vimpl::ApplyWaitCursorToAll(wait_);
}

void VNotifier::applyWaitCursor(VWindow* w) {
  if (!w || !w->impl() || !w->impl()->w) return;
  vimpl::ApplyWaitCursor(w->impl()->w->as_window());
}

void vimpl::ApplyWaitCursor(Fl_Window* w) {
  if (w && w->shown()) w->cursor(VNotifier::instance().waitCount() > 0 ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
}

void vimpl::ApplyWaitCursorToAll(int count) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    w->cursor(count > 0 ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
}

void VNotifier::captureMouse(VWindow*) {
  // The press grabs the pointer implicitly; nothing more is needed.
}

void VNotifier::releaseMouse() {}

bool VNotifier::mouseButtonDown() const {
  if (!ready_ || !fl_display) return false;
  Window root, child;
  int rx, ry, wx, wy;
  unsigned mask = 0;
  if (!XQueryPointer(fl_display, DefaultRootWindow(fl_display), &root, &child, &rx, &ry, &wx, &wy, &mask))
    return false;
  return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
}

// ---- VTimer ----

namespace {
void TimerFired(void* data) { static_cast<VTimer*>(data)->fire(); }
} // namespace

VTimer::VTimer() = default;

VTimer::~VTimer() { stop(); }

const VClass& VTimer::theClass() {
  static const VClass c("VTimer", &VObject::theClass());
  return c;
}
const VClass& VTimer::iam() const { return theClass(); }

int VTimer::start(int milliseconds) {
  if (!VNotifier::instance().isReady()) return 0;
  Fl::remove_timeout(TimerFired, this);
  ms_ = milliseconds < 1 ? 1 : milliseconds;
  running_ = true;
  due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms_);
  Fl::add_timeout(ms_ / 1000.0, TimerFired, this);
  return 1;
}

void VTimer::stop() {
  if (running_) Fl::remove_timeout(TimerFired, this);
  running_ = false;
}

void VTimer::fire() {
  // The toolkit brings a timeout added outside a timer callback forward by
  // however late the last timeout it ran came (a busy loop): a tick that
  // comes before its time waits out the rest. Added here, inside a timer
  // callback, the rest is counted from now.
  const auto now = std::chrono::steady_clock::now();
  if (now + std::chrono::milliseconds(1) < due_) {
    Fl::add_timeout(std::chrono::duration<double>(due_ - now).count(), TimerFired, this);
    return;
  }
  // Periodic: the next tick is due one period after this one was.
  due_ += std::chrono::milliseconds(ms_);
  Fl::repeat_timeout(ms_ / 1000.0, TimerFired, this);
  // A handler may stop, restart or delete the timer: nothing after the call
  // touches it.
  if (handler_) {
    auto handler = handler_;
    VGuard("timer", [&] { handler(this); });
  }
}

// The event loop, the application-wide wait pointer and timers.
//
// mainwin() prepares the layer once: C number formats, the display, the
// built-in classes and the test hooks. VNotifier::start runs the loop until
// stop() (the application view's quit path), whatever other windows stay
// shown. The wait pointer is a counter that never falls below 0 and covers
// every shown window, also windows shown while it is on.
#ifndef VIEWS_VNOTIFIER_H
#define VIEWS_VNOTIFIER_H

#include <chrono>
#include <functional>

#include "views/vobject.h"

class VNotifier;

// Prepares the layer (idempotent) and returns the notifier. Returns the
// notifier also when no display can be opened; then isReady() is false.
VNotifier* mainwin();

class VNotifier {
public:
  static VNotifier& instance();

  bool isReady() const { return ready_; }
  // Runs the event loop until stop().
  void start();
  void stop() { running_ = false; }
  bool running() const { return running_; }
  // Handles events for at most seconds, returning earlier when idle after
  // handling at least one pass (tests and modal loops use it).
  void processEvents(double seconds);

  void beginWait();
  void endWait();
  int waitCount() const { return wait_; }
  // Puts the current pointer onto a newly shown window.
  void applyWaitCursor(VWindow* w);

  void captureMouse(VWindow* w);
  void releaseMouse();
  // True while a mouse button is held (asked from the window system).
  bool mouseButtonDown() const;

  // A pulled-down menu (or a combo box's list) runs a loop of its own that
  // takes all input until it ends: a box shown inside it could not be
  // answered. menuIsUp tells whether one runs; closeMenus ends it as Escape
  // would, so what is shown next takes input (its loop returns once the
  // caller's does, choosing nothing).
  bool menuIsUp() const;
  void closeMenus();

  // Calls f in the loop whenever fd is readable (a self-pipe written by a
  // signal handler, say); a second call for the same fd replaces the first.
  void watchReadable(int fd, std::function<void()> f);
  void unwatchReadable(int fd);

  // Sets the process ready (used by mainwin).
  void setReady(bool r) { ready_ = r; }

private:
  VNotifier() = default;
  bool ready_ = false;
  bool running_ = false;
  int wait_ = 0;
};

class VTimer : public VObject {
public:
  VTimer();
  ~VTimer() override;
  const VClass& iam() const override;
  static const VClass& theClass();

  template <class T, class M> void uponTimeout(T* client, M method) {
    handler_ = vbind::Bind<VTimer*>(client, method);
  }
  void uponTimeout(std::function<void(VTimer*)> f) { handler_ = std::move(f); }
  // Starts (or restarts with a new period) a periodic timer; 0 when the layer
  // is not set up.
  int start(int milliseconds);
  void stop();
  bool isRunning() const { return running_; }
  int period() const { return ms_; }

  void fire(); // the toolkit's timeout

private:
  std::function<void(VTimer*)> handler_;
  bool running_ = false;
  int ms_ = 0;
  std::chrono::steady_clock::time_point due_; // of the next tick
};

#endif

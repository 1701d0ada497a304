// The work of the communications timer, without the timer itself: every
// 200 ms it drains the send queue, reads and routes what vuvuDOD sent and
// counts its ticks; at the tenth it closes the splash window.
//
// Handlers may open modal boxes, whose loops keep the timer running: a tick
// that starts while another is still inside a handler only drains the send
// queue, so back-messages are never routed out of order or in a nest; it
// still counts, so a box open in the first two seconds does not keep the
// splash window up.
// While holdBack says so (a pulled-down menu takes all input), a tick only
// drains the send queue too: what vuvuDOD sent waits on the link until the
// menu has closed, so no box opens where it could not be answered.
// When vuvuDOD has gone the busy state ends, so the pointer and the control
// panel do not wait for answers that cannot come, and a box says so.
#ifndef RIRI3Z_APP_COMMTICK_H
#define RIRI3Z_APP_COMMTICK_H

#include <functional>

class CommTicker_c {
public:
  // closeSplash runs once, at the tenth tick.
  explicit CommTicker_c(std::function<void()> closeSplash = nullptr, std::function<bool()> holdBack = nullptr)
      : closeSplash_(std::move(closeSplash)), holdBack_(std::move(holdBack)) {}
  void Tick();
  int Count() const { return count_; }
  int NestedTicks() const { return nested_; }
  int HeldTicks() const { return held_; }
  bool InTick() const { return inTick_; }

private:
  void CountTick();

  std::function<void()> closeSplash_;
  std::function<bool()> holdBack_;
  int count_ = 0; // stops at 20
  int nested_ = 0;
  int held_ = 0;
  bool inTick_ = false;
  bool sawChildGone_ = false;
};

#endif

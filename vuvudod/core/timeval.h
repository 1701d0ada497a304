// A point or span of time for the frame pacing, in seconds and microseconds.
//
// Both parts are signed 64-bit and the clock is monotonic, so a step of the
// wall clock cannot stall the animation and a negative interval compares as
// negative, never as a huge unsigned count.
#ifndef VUVUDOD_CORE_TIMEVAL_H
#define VUVUDOD_CORE_TIMEVAL_H

#include <cstdint>

class TimeVal_c {
public:
  TimeVal_c() : seconds(0), micro(0) {}
  TimeVal_c(int64_t s, int64_t us) : seconds(s), micro(us) {}

  // The monotonic clock now.
  static TimeVal_c Now();
  // Whole seconds by truncation, the truncated fraction as microseconds.
  void Set(double s);
  TimeVal_c operator-(const TimeVal_c& other) const;
  bool operator<(const TimeVal_c& other) const;
  int64_t Microseconds() const { return seconds * 1000000 + micro; }
  // Waits for this span in whole milliseconds on the link: a record from
  // riri3Z ends it at once (true). Nothing for a span <= 0.
  bool WaitOnLink() const;

  // The clock behind Now, in microseconds; null restores the system's.
  using Clock = int64_t (*)();
  static void SetClock(Clock clock);

  int64_t seconds;
  int64_t micro;
};

#endif

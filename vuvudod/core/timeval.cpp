/*
 * Keeps times as seconds plus microseconds read from a monotonic clock that SetClock can swap.
 * Now, subtraction and comparison all work on the total microsecond count, and WaitOnLink turns a
 * span into a millisecond wait on the link.
 */
#include "vuvudod/core/timeval.h"

#include "vuvudod/core/commwait.h"

#include <chrono>

namespace {

int64_t SteadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TimeVal_c::Clock clockNow = &SteadyMicroseconds;

} // namespace

TimeVal_c TimeVal_c::Now() {
  int64_t us = clockNow();
  return TimeVal_c(us / 1000000, us % 1000000);
}

void TimeVal_c::Set(double s) {
  // Out-of-range values (and NaN) stand for no time.
  if (!(s > -9.2e12 && s < 9.2e12)) s = 0;
  seconds = static_cast<int64_t>(s);
  micro = static_cast<int64_t>((s - static_cast<double>(seconds)) * 1000000.0);
}

TimeVal_c TimeVal_c::operator-(const TimeVal_c& other) const {
  int64_t us = Microseconds() - other.Microseconds();
  // Division truncates toward zero, so both parts keep one sign: -1500000 us gives -1 s and
  // -500000 us, which Microseconds adds back exactly.
  return TimeVal_c(us / 1000000, us % 1000000);
}

bool TimeVal_c::operator<(const TimeVal_c& other) const { return Microseconds() < other.Microseconds(); }

bool TimeVal_c::WaitOnLink() const {
  const int64_t ms = Microseconds() / 1000;
  return ms > 0 && WaitForRecord(ms);
}

void TimeVal_c::SetClock(Clock clock) { clockNow = clock ? clock : &SteadyMicroseconds; }

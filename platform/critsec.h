// The process-wide critical section.
//
// One recursive mutex for the whole process. It guards data shared between a
// program's threads (event queues, counters, tables) and nothing else: no
// window-system, GL or link call is ever made while it is held. Unlike the
// critical section of the original system it does not stop other threads; it
// only excludes code that takes it too.
#ifndef PLATFORM_CRITSEC_H
#define PLATFORM_CRITSEC_H

namespace platform {

void EnterCritSec();
void ExitCritSec();
// True while the calling thread holds the section (code that may wait for
// other threads checks it first).
bool CritSecHeldHere();

// Scoped hold of the critical section.
class CritSec_c {
public:
  CritSec_c() { EnterCritSec(); }
  ~CritSec_c() { ExitCritSec(); }
  CritSec_c(const CritSec_c&) = delete;
  CritSec_c& operator=(const CritSec_c&) = delete;
};

} // namespace platform

#endif

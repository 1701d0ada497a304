#include "platform/critsec.h"

#include <pthread.h>

namespace platform {

namespace {
// Static and never destroyed, so that threads still running at exit and
// destructors of other statics may take it safely.
pthread_mutex_t critSec = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
// How deep this thread is inside it.
thread_local int heldHere = 0;
} // namespace

void EnterCritSec() {
  pthread_mutex_lock(&critSec);
  ++heldHere;
}

void ExitCritSec() {
  --heldHere;
  pthread_mutex_unlock(&critSec);
}

bool CritSecHeldHere() { return heldHere > 0; }

} // namespace platform

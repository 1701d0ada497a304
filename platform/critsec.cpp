#include "platform/critsec.h"

#include <pthread.h>

namespace platform {

namespace {
// Static and never destroyed, so that threads still running at exit and
// destructors of other statics may take it safely.
pthread_mutex_t critSec = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
} // namespace

void EnterCritSec() { pthread_mutex_lock(&critSec); }
void ExitCritSec() { pthread_mutex_unlock(&critSec); }

} // namespace platform

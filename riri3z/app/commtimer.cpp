#include "riri3z/app/commtimer.h"

#include "riri3z/app/dialogs.h"
#include "twClib/debug.h"

#include <cstdlib>

CommunicationsTimer_c::CommunicationsTimer_c() : ticker_([] { CloseCopyrightDialog(); }) {
  uponTimeout([this](VTimer*) { ticker_.Tick(); });
  if (!start(200)) {
    DebugPrintAt("timer", 40, "Unable to start the communications timer");
    std::exit(1);
  }
}

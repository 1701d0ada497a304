/*
 * Builds the 200 ms timer that drives the ticker, closing the splash through CloseCopyrightDialog
 * and holding ticks while a menu is up.
 */
#include "riri3z/app/commtimer.h"

#include "riri3z/app/dialogs.h"
#include "twClib/debug.h"

#include <cstdlib>

CommunicationsTimer_c::CommunicationsTimer_c()
    : ticker_([] { CloseCopyrightDialog(); }, [] { return VNotifier::instance().menuIsUp(); }) {
  uponTimeout([this](VTimer*) { ticker_.Tick(); });
  if (!start(200)) {
    DebugPrintAt("r_check", 66, "riri3Z: Unable to start Communications Timer");
    std::exit(1);
  }
}

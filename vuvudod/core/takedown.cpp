#include "vuvudod/core/takedown.h"

#include "twClib/debug.h"
#include "vuvudod/core/mainloop.h"
#include "vuvudod/core/vuvuglobals.h"

#include <exception>
#include <new>

void ReportTakeDownFailure(const char* step) noexcept {
  if (!std::current_exception()) return;
  const char* what = step ? step : "";
  try {
    MemErrorScope reporting;
    DebugPrintAt("takedown", __LINE__, "%s: failed while %s\n", ProgramName, what);
    try {
      throw;
    } catch (AppError_c& error) {
      ReportAppError(error);
    } catch (clibError& error) {
      ReportClibError(error);
    } catch (const std::bad_alloc& error) {
      MemReportRefusal(error);
    } catch (const std::exception& error) {
      msgprintf(StartArg4, StartArg6, "%s: %s \n", ProgramName, error.what());
    } catch (SigInterrupt_c&) {
      // Thrown, the interrupt switched holding off; taken back as the main
      // loop takes it back, it is thrown again at the next pass, whose
      // handler reads what waits on the link.
      SigHold_c::EnableHolds();
      if (MainHold) MainHold->Hold();
    } catch (...) {
      DebugPrintAt("takedown", __LINE__, "%s: an unknown exception while %s\n", ProgramName, what);
    }
  } catch (...) {
    // A report that failed in turn has nothing left to tell it with.
  }
}

/*
 * Defines the start-up values and the shared view and process state, and sends the six view values
 * to riri3Z in one BACK_VIEW record.
 */
#include "vuvudod/core/vuvuglobals.h"

#include "link/msgcatalog.h"
#include "vuvudod/core/comm.h"

const char* const ProgramName = "vuvuDOD";
int StartArg4 = -1;
int StartArg6 = -1;
int PipeNumber = 0;
int StartDebugFlags = 0;
std::string HomeDirectory;
ViewValues_c ViewValues;
VuvuState_c Vuvu;

void SendViewValues() {
  SndBackMsg(BACK_VIEW, ViewValues.tx, ViewValues.ty, ViewValues.tz, ViewValues.rx, ViewValues.ry,
             ViewValues.rz);
}

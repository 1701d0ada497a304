// vuvuDOD's message dispatch: the only reader of the link. Takes every record
// that waits (runs of interactive records collapsed) and routes it by type
// through one table.
#ifndef VUVUDOD_CORE_DISPATCH_H
#define VUVUDOD_CORE_DISPATCH_H

#include "link/messagerecord.h"

#include <cstdint>

// What follows a handled record.
enum DispatchThen_e { kThenNothing = 0, kThenRedraw = 1, kThenRenderNow = 2 };

// Reads and handles every waiting record; returns when none is left or the
// link reports an error. Errors a handler raises are reported and the loop
// goes on with the next record; only the interrupt passes through.
void ReceiveMessages();

// Handles one record (unknown types are reported) and does what follows it.
// Returns what followed, -1 for an unknown type.
int DispatchRecord(const MessageRecord& record);

void CreateConfiguredCoordinateSystem(int32_t kind, float xmax, float xmin, float ymax, float ymin,
                                      float zmax, float zmin);
void DeleteConfiguredCoordinateSystem();

#endif

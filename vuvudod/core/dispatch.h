// vuvuDOD's message dispatch: the only reader of the link. Takes every record
// that waits (runs of interactive records collapsed) and routes it by type
// through one table. The core fills the rows of the records it handles
// itself; the layers above add the rows of the records they own (the scene's
// selections, objects and operators, the scales, annotations and tools) with
// InstallRecordHandler, so every record has exactly one reader, which asks
// for its fields by name in the link's catalogue.
#ifndef VUVUDOD_CORE_DISPATCH_H
#define VUVUDOD_CORE_DISPATCH_H

#include "link/messagerecord.h"

#include <cstdint>

// What follows a handled record.
enum DispatchThen_e { kThenNothing = 0, kThenRedraw = 1, kThenRenderNow = 2 };

// A record's handler: returns what follows it (a DispatchThen_e).
using RecordHandler = int (*)(const MessageRecord& record);

// Puts a layer's handler into the row of a record type. The same handler
// again changes nothing; a type that has another handler already (the
// core's or another layer's), or a type the catalogue does not know, throws
// std::logic_error: a record has one owner.
void InstallRecordHandler(int32_t type, RecordHandler handle);

// Empties the rows the layers filled (tests).
void ResetRecordHandlersForTest();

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

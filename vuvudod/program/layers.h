// The layers above vuvuDOD's core fill the core's and the scene's tables and
// the dispatch table, in this one order. The program does it before start-up
// reads the first record; the tests that run the whole program's record
// handlers in their own process do the same.
#ifndef VUVUDOD_PROGRAM_LAYERS_H
#define VUVUDOD_PROGRAM_LAYERS_H

void InstallLayers();

#endif

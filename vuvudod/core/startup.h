// vuvuDOD's start-up: checks the command line, sets up the log, the link,
// the drawing layer, the palette and the fonts, announces itself with
// BACK_STARTED and runs the main loop. Returns only through process exit.
//
// Command line (eight arguments, riri3Z builds them): version token, debug
// flags, riri3Z's process id, first leading integer of the reports, pipe
// number, second leading integer, reserved, installation directory.
//
// Exit codes: 1 for start-up failures (too few arguments, a foreign version
// token, no link, no graphics), 2 for a normal quit and an unknown exception,
// 13 when the link semaphore cannot be opened.
#ifndef VUVUDOD_CORE_STARTUP_H
#define VUVUDOD_CORE_STARTUP_H

// The program's own seven-digit version token, which riri3Z must send (the
// link's, so that both programs are built with the same one).
extern const char* const VuvuVersionToken;

[[noreturn]] void VuvuMain(int argc, char** argv);

// What the drawing layer has to tell riri3Z (colour blocks, the palette,
// registered primitives) goes over the link as back records from here on.
// Start-up does it; so do the tests that run the record handlers in their
// own process.
void InstallBackRecords();

#endif

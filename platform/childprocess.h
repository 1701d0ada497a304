// Starting, watching and ending the graphics process.
//
// riri3Z starts vuvuDOD with an argument vector (never one command string,
// never a shell, so a home directory with spaces stays one argument) and
// reaps it on its timer. vuvuDOD asks to be sent SIGTERM when its parent
// dies, so that it never outlives riri3Z, and turns SIGTERM into a flag and a
// wake-up of its main loop, which then leaves through the normal exit path.
#ifndef PLATFORM_CHILDPROCESS_H
#define PLATFORM_CHILDPROCESS_H

#include <string>
#include <vector>

namespace platform {

// Starts program with argv (argv[0] included). Returns 0 and the pid, or the
// errno of the failure (a program that cannot be executed is a failure).
int SpawnChild(const std::string& program, const std::vector<std::string>& argv, long& pid);

// Checks without waiting whether the child has ended. True when it has (it is
// reaped then); status gets the exit code, or 128 + the signal number.
bool ReapChild(long pid, int& status);

// Ends a child that is still running: SIGTERM, up to graceMs for it to end,
// then SIGKILL and a wait until it is gone. Either way the child is reaped.
void TerminateChild(long pid, int graceMs);

// vuvuDOD side: SIGTERM when the parent dies; false when the parent is
// already not expectedParent (the caller leaves at once).
bool InstallParentDeathSignal(long expectedParent);

// SIGTERM sets a flag and posts the given eventfd-like descriptor (any fd
// to which an 8-byte 1 may be written); both are async-signal-safe.
void InstallTerminationHandler(int wakeFd);
bool TerminationRequested();
// Forgets a SIGTERM already seen, as at load (tests).
void ForgetTerminationRequest();
// SIGTERM, SIGHUP and SIGINT all as InstallTerminationHandler's SIGTERM:
// an interactive program ends the same orderly way whichever it gets.
void InstallEndRequestHandler(int wakeFd);

// Writes to a closed link must not end the process.
void IgnoreSigPipe();

bool ProcessAlive(long pid);
long CurrentProcessId();
void SleepMs(int ms);

} // namespace platform

#endif

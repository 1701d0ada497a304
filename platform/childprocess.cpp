/*
 * Starts a program from an argument vector with SIGPIPE and SIGTERM reset to their default
 * actions, and checks without blocking whether it has ended. It ends a child with SIGTERM, a grace
 * time and then SIGKILL, using ReapChild, ProcessAlive and SleepMs. For the child's own side, it
 * asks for SIGTERM when the parent dies and turns end signals into an atomic flag plus an 8-byte
 * write to a wake descriptor.
 */
#include "platform/childprocess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

int SpawnChild(const std::string& program, const std::vector<std::string>& argv, long& pid) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers point into argv's strings, so argv must outlive the spawn; the list must end with
  // a null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child starts with default signal actions, whatever the parent ignores.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t def;
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);
  sigaddset(&def, SIGTERM);
  posix_spawnattr_setsigdefault(&attr, &def);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  // posix_spawn returns the error number itself rather than setting errno, so rc is passed on as
  // it is.
  int rc = posix_spawn(&child, program.c_str(), nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return rc;
  pid = child;
  return 0;
}

bool ReapChild(long pid, int& status) {
  int st = 0;
  pid_t r;
  do {
    r = waitpid(static_cast<pid_t>(pid), &st, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  if (r < 0) {
    // Not our child (or reaped already): it is gone either way.
    status = -1;
    return true;
  }
  // Example: exit(3) gives 3, and death by signal 9 gives 137.
  status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
  return true;
}

void TerminateChild(long pid, int graceMs) {
  if (!ProcessAlive(pid)) return;
  int status = 0;
  kill(static_cast<pid_t>(pid), SIGTERM);
  constexpr int kStepMs = 10;
  // Polls every 10 ms: with graceMs 25 the child is checked at 0, 10 and 20 ms, slept on to 30 ms,
  // then checked once more below.
  for (int waited = 0; waited < graceMs; waited += kStepMs) {
    if (ReapChild(pid, status)) return;
    SleepMs(kStepMs);
  }
  if (ReapChild(pid, status)) return;
  kill(static_cast<pid_t>(pid), SIGKILL);
  // A blocking wait, retried when interrupted, so the killed child is reaped before returning.
  while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {}
}

bool InstallParentDeathSignal(long expectedParent) {
  // Set before getppid is read, so a parent that dies between the two calls is still caught by the
  // check.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have died before the call: then the signal never comes.
  return static_cast<long>(getppid()) == expectedParent;
}

namespace {
std::atomic<bool> termRequested{false};
int termWakeFd = -1;

extern "C" void OnTerm(int) {
  termRequested.store(true);
  if (termWakeFd >= 0) {
    // Saved and restored because the interrupted code may be about to read errno, which write can
    // change.
    int saved = errno;
    uint64_t one = 1;
    ssize_t n = write(termWakeFd, &one, sizeof one);
    (void)n;
    errno = saved;
  }
}
} // namespace

void InstallTerminationHandler(int wakeFd) {
  termWakeFd = wakeFd;
  struct sigaction sa {};
  sa.sa_handler = OnTerm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
}

void InstallEndRequestHandler(int wakeFd) {
  InstallTerminationHandler(wakeFd);
  struct sigaction sa {};
  sa.sa_handler = OnTerm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

bool TerminationRequested() { return termRequested.load(); }

void ForgetTerminationRequest() { termRequested.store(false); }

void IgnoreSigPipe() { signal(SIGPIPE, SIG_IGN); }

// pid > 0 keeps kill away from process groups; EPERM means the process exists but this one may not
// signal it.
bool ProcessAlive(long pid) { return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

long CurrentProcessId() { return static_cast<long>(getpid()); }

void SleepMs(int ms) {
  if (ms <= 0) return;
  // Example: 1500 ms gives 1 s and 500000000 ns.
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // clock_nanosleep returns the error number and writes the time left into ts, so a resumed sleep
  // still ends on time.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {}
}

} // namespace platform

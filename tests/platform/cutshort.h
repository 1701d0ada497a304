// Writes cut short as on a disk that fills part way, for tests of what a
// failed write leaves: the file size limit stands for the full disk, in a
// child process of its own, so that no root and no file system of its own
// is needed.
#ifndef TESTS_PLATFORM_CUTSHORT_H
#define TESTS_PLATFORM_CUTSHORT_H

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cutshort {

// What fn answers in a child process whose files cannot grow past limit
// bytes: 1 true, 0 false, -1 no answer (the child could not run it whole).
inline int WithFilesCutAt(rlim_t limit, const std::function<bool()>& fn) {
  const pid_t child = fork();
  if (child == 0) {
    // A write past the limit fails as on a full disk instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    // A child that cannot finish fails the test instead of hanging it.
    alarm(60);
    const rlimit l{limit, limit};
    _exit(setrlimit(RLIMIT_FSIZE, &l) == 0 ? (fn() ? 1 : 0) : 2);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
    return -1;
  return WEXITSTATUS(status);
}

} // namespace cutshort

#endif

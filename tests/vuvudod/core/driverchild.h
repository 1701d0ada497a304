// vuvuDOD as a real process under the link test driver (tools/linkdriver),
// for the program tests of every vuvuDOD layer: the driver runs behind a
// shell command with its input and output as pipes, and its back-record lines
// ("< TYPE key=value ...") are read apart.
#pragma once

#include "tests/tempdir.h"

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace drivertest {

bool Has(const std::string& text, const std::string& part);

// The value of key=... in one driver line ("" when it has none); quoted
// values come without their quotes.
std::string Field(const std::string& line, const std::string& key);

// One back-record line of the driver, its type and fields.
struct Back {
  std::string type;
  std::map<std::string, std::string> fields;
  int I(const std::string& key) const { return std::stoi(fields.at(key)); }
};
std::vector<Back> Backs(const std::string& out);

// A child process behind a shell command, with its standard input and output
// as pipes (its errors join its output). The destructor ends it (SIGTERM) and
// waits for it.
class Child {
public:
  explicit Child(const std::string& command);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  void Write(const std::string& text);
  void CloseInput();
  // The next line, or false after the timeout or at the end of the output.
  bool ReadLine(std::string& line, int timeoutMs = 30000);
  // Reads lines until one holding `part`: that line, or "" on a timeout or
  // at the end of the output.
  std::string ReadUntil(const std::string& part, int timeoutMs = 30000);
  // Everything read so far.
  const std::string& All() const { return all_; }

private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_, all_;
};

// A private temporary folder with run/, home/ and data/ in it, removed
// with everything in it at the end.
class TempTree {
public:
  explicit TempTree(const char* prefix);
  const std::string& Dir() const { return dir_.Path(); }

private:
  TempDir dir_;
};

// The driver's command line for vuvuDOD in `dir` (run/ and home/ under it);
// headless unless `x11`.
std::string DriverCommand(const std::string& linkdriver, const std::string& vuvudod, const std::string& dir,
                          bool x11 = false);

} // namespace drivertest

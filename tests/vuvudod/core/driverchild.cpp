/*
 * Runs a shell command as a child process in its own process group, with a pipe for its input and
 * one pipe carrying both its output and errors. ReadLine keeps unfinished text in a buffer between
 * calls and appends each line it returns to the full log; ReadUntil builds on it. Back-record
 * lines ("< TYPE key=value ...") are split into a type and a field map. The destructor closes
 * input, drains output until end of file or 20 seconds, then kills the whole group if it still
 * runs.
 */
#include "tests/vuvudod/core/driverchild.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace drivertest {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Field(const std::string& line, const std::string& key) {
  // The key must start the line or follow whitespace, so key "id" does not match "xid=1"; group 3
  // is a quoted value without its quotes, group 4 a bare one.
  const std::regex field("(^|\\s)" + key + R"re(=("([^"]*)"|(\S+)))re");
  std::smatch m;
  if (!std::regex_search(line, m, field)) return "";
  return m[3].matched ? m[3].str() : m[4].str();
}

std::vector<Back> Backs(const std::string& out) {
  std::vector<Back> backs;
  std::istringstream lines(out);
  std::string line;
  const std::regex field(R"re(([a-z_-]+)=("([^"]*)"|(\S+)))re");
  while (std::getline(lines, line)) {
    // For example "< FRAME id=3 name=\"a b\"" gives type FRAME and the fields id=3 and name=a b; a
    // key given twice keeps its last value.
    if (line.rfind("< ", 0) != 0) continue;
    Back b;
    const std::size_t end = line.find(' ', 2);
    b.type = line.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    for (std::sregex_iterator it(line.begin(), line.end(), field), stop; it != stop; ++it)
      b.fields[(*it)[1]] = (*it)[3].matched ? (*it)[3].str() : (*it)[4].str();
    backs.push_back(b);
  }
  return backs;
}

Child::Child(const std::string& command) {
  int in[2], out[2];
  if (pipe(in) != 0) return;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // A group of its own, so that everything it starts can be ended at once.
    setpgid(0, 0);
    // Standard error goes to the same pipe as standard output.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails; _exit skips the parent's copied exit handlers.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
}

Child::~Child() {
  // At the end of its input the driver closes the link, waits for vuvuDOD to
  // end (ending it if it does not) and ends: once both have let go of the
  // output (its end of file), nothing of them runs on in the test's folder.
  // What is still there after a while is ended, the whole group.
  CloseInput();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (out_ >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
            .count();
    pollfd p{out_, POLLIN, 0};
    char chunk[4096];
    // End of file, a read error or the deadline ends the drain; a poll timeout just loops until
    // the remaining time runs out.
    if (left <= 0 || (poll(&p, 1, static_cast<int>(left)) > 0 && read(out_, chunk, sizeof chunk) <= 0)) {
      close(out_);
      out_ = -1;
    }
  }
  if (pid_ > 0) {
    // WNOHANG gives 0 while the child still runs; the negative pid kills its whole group.
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
}

void Child::Write(const std::string& text) {
  // A short or failed write closes the input, so later writes are skipped.
  if (in_ >= 0 && write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) CloseInput();
}

void Child::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

bool Child::ReadLine(std::string& line, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Buffered lines are returned before any new read; text after the last newline is never
    // returned once the output ends.
    const std::size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      all_ += line + "\n";
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
            .count();
    if (left <= 0 || out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    // A poll timeout or interruption goes back to check the deadline.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string Child::ReadUntil(const std::string& part, int timeoutMs) {
  std::string line;
  while (ReadLine(line, timeoutMs))
    if (Has(line, part)) return line;
  return "";
}

TempTree::TempTree(const char* prefix) : dir_(prefix) {
  if (dir_.Path().empty()) return;
  // Directory creation failures are ignored.
  for (const char* sub : {"/run", "/home", "/data"}) mkdir((dir_.Path() + sub).c_str(), 0700);
}

std::string DriverCommand(const std::string& linkdriver, const std::string& vuvudod, const std::string& dir,
                          bool x11) {
  return "cd '" + dir + "' && REZA_RUNTIME_DIR='" + dir + "/run' " + (x11 ? "" : "REZA_WINDOW=headless ") +
         "LIBGL_ALWAYS_SOFTWARE=1 '" + linkdriver + "' -p '" + vuvudod + "' -h '" + dir + "/home'";
}

} // namespace drivertest

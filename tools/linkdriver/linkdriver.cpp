// linkdriver: plays riri3Z's end of the link, so that vuvuDOD (or any program
// that speaks the link) can be run as a real process without riri3Z's user
// interface.
//
// Usage:  linkdriver [-p PROGRAM] [-h HOME] [-d DEBUGFLAGS]
//   PROGRAM     the graphics program to start (default HOME/vuvuDOD)
//   HOME        the installation directory handed over as argument 8
//               (default: the current directory)
//   DEBUGFLAGS  riri3Z's debug flags, handed over as argument 2 (default 0)
//
// It makes the link, starts the program, then reads commands from standard
// input, one per line (blank lines and lines starting with # are skipped):
//   send TYPE ARGS...    SndMsg; TYPE is a number or a MSG_ name, ARGS as in
//                        link/linkdump.h (i:5 d:1.5 t:text T:x:257 n b:1:48 l:1,2)
//   tick                 one tick of the communications timer
//   wait TYPE [MS]       ticks every 5 ms until a back-message of TYPE (a
//                        BACK_ name or number; "started" for the handshake) has
//                        arrived; gives up after MS (default 5000) with exit 3
//   sleep MS             sleeps, then ticks once
//   exit [MS]            waits up to MS (default 5000) for the program to end
//                        and prints "exit CODE"; exit 3 when it does not end
//   kill SIGNAL          sends the signal to the program
// Every back-message that arrives is printed on standard output as one line
// "< " followed by the record as text (link/linkdump.h); messages for the
// message window print as "msg: TEXT", pop-ups as "popup LEVEL: TEXT", the
// handshake as "started". The driver's own errors go to standard error with
// exit code 2. At the end of the input the driver ends with code 0 (the run
// directory is removed; a program still running gets SIGTERM through its
// parent-death signal).
#include "link/linkdump.h"
#include "platform/childprocess.h"
#include "riri3z/app/linkend.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {
// Back-message types that arrived since the current wait began: one tick may
// bring several records, and the one waited for need not be the last.
std::set<int> arrived;
bool sawStarted = false;

void Print(const char* prefix, const char* format, va_list ap) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format, ap);
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  std::printf("%s%s\n", prefix, t.c_str());
  std::fflush(stdout);
}

void Tick() {
  CommTick();
  if (LinkStarted() && !sawStarted) {
    sawStarted = true;
    std::printf("started\n");
    std::fflush(stdout);
  }
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "linkdriver: %s\n", why.c_str());
  return 2;
}
} // namespace

void msgprintf(int, int, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  Print("msg: ", format, ap);
  va_end(ap);
}

void puprintf(int, int, int level, const char* format, ...) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "popup %d: ", level);
  va_list ap;
  va_start(ap, format);
  Print(prefix, format, ap);
  va_end(ap);
}

const char* AppProgramName() { return "riri3Z"; }
const twMsgRow* AppCatalogue() { return riri3ZCatalogue; }

int main(int argc, char** argv) {
  ChildConConfig config;
  char cwd[4096];
  config.installDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
  int opt;
  while ((opt = getopt(argc, argv, "p:h:d:")) != -1) {
    switch (opt) {
    case 'p':
      config.program = optarg;
      break;
    case 'h':
      config.installDir = optarg;
      break;
    case 'd':
      config.debugFlags = std::atoi(optarg);
      break;
    default:
      return Fail("usage: linkdriver [-p PROGRAM] [-h HOME] [-d DEBUGFLAGS]");
    }
  }
  Dopen("linkdriver.log", 1);
  for (int type = 1; type <= kBackTypeCount; ++type)
    SetBackMsgHandler(type, [type](const MessageRecord& rec) {
      arrived.insert(type);
      std::printf("< %s\n", FormatRecord(LinkDir::ToRiri3Z, rec).c_str());
      std::fflush(stdout);
    });
  InitChildCon(config);

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    if (!(in >> cmd) || cmd[0] == '#') continue;
    std::string rest;
    std::getline(in, rest);
    if (cmd == "send") {
      std::istringstream r(rest);
      std::string typeTok;
      r >> typeTok;
      int32_t type = ParseLinkType(LinkDir::ToVuvuDOD, typeTok);
      std::string argText, error;
      std::getline(r, argText);
      std::vector<LinkArg> args;
      if (!ParseLinkArgs(argText, args, error)) return Fail(error);
      SndMsgArgs(type < 0 ? std::atoi(typeTok.c_str()) : type, args);
    } else if (cmd == "tick") {
      Tick();
    } else if (cmd == "sleep") {
      platform::SleepMs(std::atoi(rest.c_str()));
      Tick();
    } else if (cmd == "wait") {
      std::istringstream r(rest);
      std::string typeTok;
      int ms = 5000;
      r >> typeTok >> ms;
      bool handshake = typeTok == "started";
      int32_t type = handshake ? 0 : ParseLinkType(LinkDir::ToRiri3Z, typeTok);
      if (!handshake && type < 0) return Fail("unknown back-message type " + typeTok);
      arrived.clear();
      bool got = false;
      for (int waited = 0; waited <= ms && !got; waited += 5) {
        Tick();
        got = handshake ? LinkStarted() : arrived.count(type) > 0;
        if (!got) platform::SleepMs(5);
      }
      if (!got) {
        std::printf("timeout %s\n", typeTok.c_str());
        return 3;
      }
    } else if (cmd == "exit") {
      int ms = rest.empty() ? 5000 : std::atoi(rest.c_str());
      bool ended = false;
      for (int waited = 0; waited <= ms && !ended; waited += 5) {
        Tick();
        ended = ChildExitStatus() >= 0;
        if (!ended) platform::SleepMs(5);
      }
      int status = ChildExitStatus();
      if (!ended) {
        std::printf("timeout exit\n");
        return 3;
      }
      std::printf("exit %d\n", status);
      std::fflush(stdout);
    } else if (cmd == "kill") {
      if (ChildPid() > 0) ::kill(static_cast<pid_t>(ChildPid()), std::atoi(rest.c_str()));
    } else {
      return Fail("unknown command '" + cmd + "'");
    }
  }
  return 0;
}

// slicedriver: riri3Z's end of the link for the slicer's program test, as
// the link test driver but with a command that sends a whole slice
// definition (the driver's argument syntax cannot write its zero bytes):
//   send TYPE ARGS...   as the link test driver
//   slice NAME ACTION KIND AXIS POSITION CLASS GRID U V PITCH YAW RESET
//                       MSG_CREATE_OBJECT with object type 4 ("-" is the
//                       empty name)
//   wait TYPE [MS]      ticks until a back-message of TYPE arrived, else
//                       prints "timeout" and ends with 3
//   exit [MS]           waits for the program to end, prints "exit CODE"
// Back-messages print as "< " and the record as text.
#include "link/linkdump.h"
#include "platform/childprocess.h"
#include "riri3z/app/linkend.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "vuvudod/fields/slicedef.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {
std::set<int> arrived;

void Print(const char* prefix, const char* format, va_list ap) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format, ap);
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  std::printf("%s%s\n", prefix, t.c_str());
  std::fflush(stdout);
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
  while ((opt = getopt(argc, argv, "p:h:")) != -1) {
    if (opt == 'p')
      config.program = optarg;
    else if (opt == 'h')
      config.installDir = optarg;
    else
      return 2;
  }
  Dopen("slicedriver.log", 1);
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
    if (cmd == "send") {
      std::string typeTok, argText, error;
      in >> typeTok;
      std::getline(in, argText);
      std::vector<LinkArg> args;
      if (!ParseLinkArgs(argText, args, error)) return 2;
      SndMsgArgs(ParseLinkType(LinkDir::ToVuvuDOD, typeTok), args);
    } else if (cmd == "slice") {
      SliceDefinition d;
      in >> d.name >> d.action >> d.plane.kind >> d.plane.axis >> d.plane.position >> d.classId >> d.gridId >>
          d.plane.linesU >> d.plane.linesV >> d.plane.pitch >> d.plane.yaw >> d.plane.reset;
      if (d.name == "-") d.name.clear();
      uint8_t record[kSliceDefinitionSize];
      d.Write(record);
      SndMsg(MSG_CREATE_OBJECT, d.name, 4, d.classId, d.gridId, LinkBytes{record + 268, 48});
    } else if (cmd == "wait") {
      std::string typeTok;
      int ms = 5000;
      in >> typeTok >> ms;
      const bool handshake = typeTok == "started";
      const int32_t type = handshake ? 0 : ParseLinkType(LinkDir::ToRiri3Z, typeTok);
      arrived.clear();
      bool got = false;
      for (int waited = 0; waited <= ms && !got; waited += 5) {
        CommTick();
        got = handshake ? LinkStarted() : arrived.count(type) > 0;
        if (!got) platform::SleepMs(5);
      }
      if (!got) {
        std::printf("timeout %s\n", typeTok.c_str());
        return 3;
      }
      if (handshake) std::printf("started\n");
      std::fflush(stdout);
    } else if (cmd == "exit") {
      int ms = 5000;
      in >> ms;
      bool ended = false;
      for (int waited = 0; waited <= ms && !ended; waited += 5) {
        CommTick();
        ended = ChildExitStatus() >= 0;
        if (!ended) platform::SleepMs(5);
      }
      std::printf(ended ? "exit %d\n" : "timeout exit\n", ChildExitStatus());
      std::fflush(stdout);
      return ended ? 0 : 3;
    }
  }
  return 0;
}

// A stand-in for vuvuDOD on the far end of riri3Z's link, for the tests of
// riri3Z as a whole program. Installed as "vuvuDOD" in a test installation
// folder, it takes vuvuDOD's eight arguments, opens the link, logs every
// record it receives as one text line and plays back-messages from a
// script.
//
// The log goes to $REZA_PEER_LOG, else to <home>/peer.log; the process id is
// written to <log>.pid. The script is $REZA_PEER_SCRIPT (none: the default
// below). Script lines ("#" starts a comment):
//   no-started                  do not send BACK_STARTED
//   start <BACK_type> <args>    send after BACK_STARTED
//   on <MSG_type> <BACK_type> <args>   answer every record of that type
//   on <MSG_type> exit <code>   end with that code
//   on <MSG_type> sleep <ms>    pause before the next answer
// Arguments are link-dump tokens (link/linkdump.h); "r:<offset>" stands for
// the int32 at that payload offset of the record being answered. Without a
// script: BACK_STARTED, MSG_SYNC -> BACK_DONE, MSG_LOAD -> BACK_LOADED with
// the file id and 1, MSG_QUIT -> exit 2.
#include "link/linkdump.h"
#include "link/msgcatalog.h"
#include "platform/childprocess.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "vuvudod/core/comm.h"
#include "vuvudod/core/commwait.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

const char* AppProgramName() { return "vuvuDOD"; }
const twMsgRow* AppCatalogue() { return vuvuDODCatalogue; }

namespace {

struct Action {
  enum Kind { Send, Exit, Sleep } kind = Send;
  int32_t type = 0;
  std::string args; // link-dump tokens, "r:" not yet replaced
  int value = 0;
};

struct Script {
  bool started = true;
  std::vector<Action> atStart;
  std::multimap<int32_t, Action> on;
};

const char* kDefaultScript = "on MSG_SYNC BACK_DONE\n"
                             "on MSG_LOAD BACK_LOADED r:261 i:1\n"
                             "on MSG_QUIT exit 2\n";

bool ParseAction(std::istringstream& in, Action& a) {
  std::string what;
  in >> what;
  if (what == "exit" || what == "sleep") {
    a.kind = what == "exit" ? Action::Exit : Action::Sleep;
    in >> a.value;
    return true;
  }
  a.kind = Action::Send;
  a.type = ParseLinkType(LinkDir::ToRiri3Z, what);
  std::getline(in, a.args);
  return a.type > 0;
}

Script ReadScript(const std::string& text) {
  Script s;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string word;
    in >> word;
    Action a;
    if (word == "no-started") {
      s.started = false;
    } else if (word == "start") {
      if (ParseAction(in, a)) s.atStart.push_back(a);
    } else if (word == "on") {
      std::string type;
      in >> type;
      int32_t t = ParseLinkType(LinkDir::ToVuvuDOD, type);
      if (t > 0 && ParseAction(in, a)) s.on.emplace(t, a);
    }
  }
  return s;
}

// Replaces "r:<offset>" tokens with the int32 of the record at that offset.
std::string Substitute(const std::string& args, const MessageRecord* rec) {
  std::istringstream in(args);
  std::string token, out;
  while (in >> token) {
    if (token.rfind("r:", 0) == 0 && rec)
      token = "i:" + std::to_string(rec->I32(std::atoi(token.c_str() + 2)));
    out += token + " ";
  }
  return out;
}

FILE* logFile = nullptr;

void Log(const std::string& line) {
  if (!logFile) return;
  std::fprintf(logFile, "%s\n", line.c_str());
  std::fflush(logFile);
}

void Play(const Action& a, const MessageRecord* rec) {
  switch (a.kind) {
  case Action::Exit:
    Log("exit " + std::to_string(a.value));
    std::exit(a.value);
  case Action::Sleep:
    std::this_thread::sleep_for(std::chrono::milliseconds(a.value));
    return;
  case Action::Send: {
    std::vector<LinkArg> args;
    std::string error;
    if (!ParseLinkArgs(Substitute(a.args, rec), args, error)) {
      Log("bad script arguments: " + error);
      return;
    }
    SndBackMsgArgs(a.type, args);
    return;
  }
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 9) return 1;
  long parent = std::atol(argv[3]);
  if (!platform::InstallParentDeathSignal(parent)) return 2;
  platform::IgnoreSigPipe();
  const char* logPath = std::getenv("REZA_PEER_LOG");
  std::string log = logPath ? logPath : std::string(argv[8]) + "/peer.log";
  logFile = std::fopen(log.c_str(), "a");
  std::ofstream(log + ".pid") << getpid() << "\n";
  std::string scriptText = kDefaultScript;
  if (const char* scriptPath = std::getenv("REZA_PEER_SCRIPT")) {
    std::ifstream in(scriptPath);
    std::stringstream all;
    all << in.rdbuf();
    scriptText = all.str();
  }
  Script script = ReadScript(scriptText);
  Dopen((std::string(argv[8]) + "/peer-debug.log").c_str(), 1);
  if (OpenChannel(static_cast<int32_t>(std::atol(argv[5])), parent) != 1) {
    Log("cannot open the link");
    return 3;
  }
  platform::InstallTerminationHandler(CurrentCommWait()->PrivateSemaphore().Fd());
  if (script.started) SndBackMsg(BACK_STARTED);
  for (const Action& a : script.atStart) Play(a, nullptr);
  MessageRecord rec;
  for (;;) {
    if (platform::TerminationRequested() || LinkPeerGone()) {
      Log("link closed");
      std::exit(2);
    }
    DrainSendQueue();
    WaitForInput(200);
    while (NextMessage(rec) == 1) {
      Log(FormatRecord(LinkDir::ToVuvuDOD, rec));
      auto range = script.on.equal_range(rec.Type());
      for (auto it = range.first; it != range.second; ++it) Play(it->second, &rec);
      DrainSendQueue();
    }
  }
}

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
//                        link/linkdump.h (i:5 d:1.5 t:text T:x:257 n b:1:48 l:1,2).
//                        A t: text holding a NUL byte (%00) is sent as a byte
//                        block, all of its bytes.
//                        MSG_QUERY goes through riri3Z's request registry, as
//                        its dialogs send it: the registry numbers the
//                        requests 1, 2, ... (a request id given is replaced)
//                        and hands the reply back, which prints like any other
//                        back-message
//   options TYPE ID OP WORDS...
//                        MSG_SET_OPTIONS for operator OP of object ID of object
//                        type TYPE, its 52 option bytes given as up to 13 words
//                        i:<int32> or d:<float32> (the rest zero)
//   slice NAME ACTION KIND AXIS POSITION CLASS GRID U V PITCH YAW RESET
//                        MSG_CREATE_OBJECT for object type 4 with the 48-byte
//                        slice definition of these words (link/slicedefinition.h;
//                        U and V its cells); "-" is the empty name
//   raw HEX              one record of exactly these bytes (type word first,
//                        little-endian; "-" for none): a record cut short,
//                        longer than its type, empty or of a type no one
//                        knows, as only a faulty or hostile peer sends it;
//                        bytes past the largest record are left off
//   catalogue            prints the types riri3Z sends, one line each:
//                        "type TYPE NAME SIZE" and per field
//                        " KIND:OFFSET:WIDTH:NAME" (KIND: i16 i32 f32 f64 char
//                        num32 text bytes ints present unset overlay; blanks
//                        of the name as "_"), for tools that
//                        make records of their own (the link fuzzer)
//   tick                 one tick of the communications timer
//   wait TYPE [MS]       ticks every 5 ms until a back-message of TYPE (a
//                        BACK_ name or number; "started" for the handshake) has
//                        arrived; gives up after MS (default 5000) with exit 3
//   mark                 prints "marked"; an await counts the back-messages
//                        that arrive from here on
//   await TYPE [MS]      as wait, but a back-message of TYPE that arrived since
//                        the last mark (or wait) also ends it: a reader that
//                        waits for "marked" before it causes the record cannot
//                        miss it
//   sleep MS             sleeps, then ticks once
//   exit [MS]            waits up to MS (default 5000) for the program to end
//                        and prints "exit CODE"; exit 3 when it does not end
//   kill SIGNAL          sends the signal to the program
// Every back-message that arrives is printed on standard output as one line
// "< " followed by the record as text (link/linkdump.h), the replies to
// MSG_QUERY included, whose operator record follows in hex as
// "options_hex=..." (and a tool result's whole record as "record_hex=...";
// trailing zero bytes left off; a reply that answers no
// pending request is dropped, as riri3Z drops it). Messages for the message
// window print as "msg: TEXT", pop-ups as "popup LEVEL: TEXT", the handshake
// as "started". The driver's own errors go to standard error with exit code
// 2. At the end of the input the driver closes the link (the run directory
// is removed) and ends with code 0 once the program has ended: by itself, as
// at a closed link, or by SIGTERM after 5 s, SIGKILL after 5 s more. The
// program is left for the driver's own parent to reap, when it takes the
// driver's orphans (its exit code is still to be read).
#include "link/linkdump.h"
#include "link/slicedefinition.h"
#include "platform/childprocess.h"
#include "riri3z/app/linkend.h"
#include "riri3z/app/registry.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Back-message types that arrived since the current wait began: one tick may
// bring several records, and the one waited for need not be the last.
std::set<int> arrived;
bool sawStarted = false;

// Prints the handshake once it has come: before the first record or message
// that follows it in the same tick, so the output keeps the order of arrival.
void NoteStarted() {
  if (LinkStarted() && !sawStarted) {
    sawStarted = true;
    std::printf("started\n");
    std::fflush(stdout);
  }
}

void Print(const char* prefix, const char* format, va_list ap) {
  NoteStarted();
  char text[2048];
  std::vsnprintf(text, sizeof text, format, ap);
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  std::printf("%s%s\n", prefix, t.c_str());
  std::fflush(stdout);
}

void Tick() {
  CommTick();
  NoteStarted();
}

// A query reply's operator record is shown as a checksum in the record's
// text; its bytes follow as "options_hex=", trailing zero bytes left off.
std::string OptionsHex(const MessageRecord& rec) {
  const int first = 16, width = PayloadSize(LinkDir::ToRiri3Z, BACK_QUERY_REPLY) - first;
  int used = width;
  while (used > 0 && rec.Payload()[first + used - 1] == 0) --used;
  return HexBytes(rec.Payload() + first, static_cast<size_t>(used));
}

// A tool result overlays its fields (a pick's file, scheme, point and frame
// lie across the location's fields): its bytes follow whole as
// "record_hex=", trailing zero bytes left off.
std::string RecordHex(const MessageRecord& rec) {
  int used = PayloadSize(LinkDir::ToRiri3Z, rec.Type());
  while (used > 0 && rec.Payload()[used - 1] == 0) --used;
  return HexBytes(rec.Payload(), static_cast<size_t>(used));
}

void PrintBack(const MessageRecord& rec) {
  NoteStarted();
  arrived.insert(rec.Type());
  std::string text = FormatRecord(LinkDir::ToRiri3Z, rec);
  if (rec.Type() == BACK_QUERY_REPLY) text += " options_hex=" + OptionsHex(rec);
  if (rec.Type() == BACK_LOCATION) text += " record_hex=" + RecordHex(rec);
  std::printf("< %s\n", text.c_str());
  std::fflush(stdout);
}

// The registry hands a reply to the client that asked, with the operator
// record that starts at byte 16 of the reply's payload; the reply is printed
// whole.
class PrintingClient_c : public ReplyClient_c {
public:
  void SetRange(ReplyCallback_c, const unsigned char* operatorRecord) override {
    MessageRecord rec;
    rec.SetType(BACK_QUERY_REPLY);
    const unsigned char* payload = operatorRecord - kReplyHead;
    rec.PutBytes(0, payload, static_cast<size_t>(PayloadSize(LinkDir::ToRiri3Z, BACK_QUERY_REPLY)));
    PrintBack(rec);
  }
  static constexpr int kReplyHead = 16;
};
PrintingClient_c printingClient;

// The 52 option bytes of MSG_SET_OPTIONS from up to 13 words, each an
// int32 (i:) or a float32 (d:), little-endian; the rest zero.
bool OptionBytes(const std::vector<LinkArg>& words, std::string& bytes, std::string& error) {
  constexpr size_t kWords = 13;
  if (words.size() > kWords) {
    error = "options takes up to 13 words";
    return false;
  }
  bytes.assign(4 * kWords, '\0');
  for (size_t k = 0; k < words.size(); ++k) {
    uint32_t word;
    if (words[k].kind == LinkArg::Int) {
      word = static_cast<uint32_t>(static_cast<int32_t>(words[k].i));
    } else if (words[k].kind == LinkArg::Real) {
      const float f = static_cast<float>(words[k].d);
      std::memcpy(&word, &f, sizeof word);
    } else {
      error = "options: every word is i:<int32> or d:<float32>";
      return false;
    }
    for (int b = 0; b < 4; ++b) bytes[4 * k + b] = static_cast<char>(word >> (8 * b));
  }
  return true;
}

// Waits at most ms milliseconds for the program to end, without reaping it.
// True once it has ended (or is no child of the driver's).
bool ProgramEnded(pid_t pid, int ms) {
  for (int waited = 0;; waited += 10) {
    siginfo_t info{};
    const int r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((r != 0 && errno != EINTR) || (r == 0 && info.si_pid == pid)) return true;
    if (waited >= ms) return false;
    platform::SleepMs(10);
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
  for (int type = 1; type <= kBackTypeCount; ++type) SetBackMsgHandler(type, PrintBack);
  InitChildCon(config);
  // However the driver ends (but killed), the program it started has ended
  // before it: nothing of it goes on in the driver's folder after the driver.
  struct ProgramEnd_c {
    ~ProgramEnd_c() {
      const long pid = ChildPid();
      if (pid <= 0 || ChildExitStatus() >= 0) return;
      CloseChildCon();
      for (int sig : {0, SIGTERM, SIGKILL}) {
        if (sig) ::kill(static_cast<pid_t>(pid), sig);
        if (ProgramEnded(static_cast<pid_t>(pid), 5000)) return;
      }
    }
  } programEnd;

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
      // A text with a NUL byte in it (%00) is a byte block and goes whole:
      // as a text it would end at that byte.
      for (LinkArg& a : args)
        if (a.kind == LinkArg::Text && a.data.find('\0') != std::string::npos) a.kind = LinkArg::Bytes;
      if (type < 0) type = std::atoi(typeTok.c_str());
      if (type == MSG_QUERY) {
        if (args.size() < 3 || args[0].kind != LinkArg::Int || args[1].kind != LinkArg::Int ||
            args[2].kind != LinkArg::Int)
          return Fail("MSG_QUERY takes the object type, object id and operator as integers");
        ReplyCallback_c callback;
        callback.client = &printingClient;
        TheRequestRegistry().Register(static_cast<int32_t>(args[0].i), static_cast<int32_t>(args[1].i),
                                      static_cast<int32_t>(args[2].i), &callback);
        continue;
      }
      SndMsgArgs(type, args);
    } else if (cmd == "options") {
      std::istringstream r(rest);
      int32_t objectType = 0, objectId = 0, op = 0;
      std::string words, error;
      if (!(r >> objectType >> objectId >> op)) return Fail("options takes TYPE ID OP WORDS...");
      std::getline(r, words);
      std::vector<LinkArg> parsed;
      std::string bytes;
      if (!ParseLinkArgs(words, parsed, error) || !OptionBytes(parsed, bytes, error)) return Fail(error);
      SndMsg(MSG_SET_OPTIONS, objectType, objectId, op, LinkBytes{bytes.data(), bytes.size()});
    } else if (cmd == "slice") {
      std::istringstream r(rest);
      std::string name;
      int32_t classId = 0, gridId = 0;
      SliceDefinitionWords w;
      if (!(r >> name >> w.action >> w.plane.kind >> w.plane.axis >> w.plane.position >> classId >> gridId >>
            w.plane.cellsU >> w.plane.cellsV >> w.plane.pitch >> w.plane.yaw >> w.plane.reset))
        return Fail("slice takes NAME ACTION KIND AXIS POSITION CLASS GRID U V PITCH YAW RESET");
      if (name == "-") name.clear();
      uint8_t bytes[kSliceDefinitionBytes];
      EncodeSliceDefinition(w, bytes);
      SndMsg(MSG_CREATE_OBJECT, name, 4, classId, gridId, LinkBytes{bytes, sizeof bytes});
    } else if (cmd == "raw") {
      std::istringstream r(rest);
      std::string hex;
      r >> hex;
      if (hex == "-") hex.clear();
      if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return Fail("raw takes the record's bytes in hex");
      MessageRecord rec;
      const size_t n = std::min(hex.size() / 2, static_cast<size_t>(kMaxRecord));
      for (size_t k = 0; k < n; ++k)
        rec.Data()[k] = static_cast<uint8_t>(std::stoi(hex.substr(2 * k, 2), nullptr, 16));
      QueueMsg(rec, static_cast<int32_t>(n) - 4);
      FlushMsgQueue();
    } else if (cmd == "catalogue") {
      static const char* const kKinds[] = {"i16",  "i32",   "f32",  "f64",     "char",  "num32",
                                           "text", "bytes", "ints", "present", "unset", "overlay"};
      for (const MessageSpec& spec : Catalogue(LinkDir::ToVuvuDOD)) {
        std::printf("type %d %s %d", static_cast<int>(spec.type), spec.name, spec.size);
        for (const FieldSpec& f : spec.fields) {
          std::string name = f.name ? f.name : "";
          std::replace(name.begin(), name.end(), ' ', '_');
          std::printf(" %s:%d:%d:%s", kKinds[static_cast<int>(f.kind)], f.offset, f.width, name.c_str());
        }
        std::printf("\n");
      }
      std::fflush(stdout);
    } else if (cmd == "tick") {
      Tick();
    } else if (cmd == "sleep") {
      platform::SleepMs(std::atoi(rest.c_str()));
      Tick();
    } else if (cmd == "mark") {
      // Starts the count of arrivals an "await" looks at.
      arrived.clear();
      std::printf("marked\n");
      std::fflush(stdout);
    } else if (cmd == "wait" || cmd == "await") {
      std::istringstream r(rest);
      std::string typeTok;
      // A wait ends as soon as its record arrives; the default is long enough
      // for a slow (sanitizer) build of the peer.
      int ms = 30000;
      r >> typeTok >> ms;
      bool handshake = typeTok == "started";
      int32_t type = handshake ? 0 : ParseLinkType(LinkDir::ToRiri3Z, typeTok);
      if (!handshake && type < 0) return Fail("unknown back-message type " + typeTok);
      if (cmd == "wait") arrived.clear();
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

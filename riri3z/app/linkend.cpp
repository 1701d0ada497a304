#include "riri3z/app/linkend.h"

#include "riri3z/app/registry.h"

#include "platform/childprocess.h"
#include "platform/doorbellsem.h"
#include "platform/rundir.h"
#include "platform/seqpacketlink.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <map>
#include <memory>
#include <thread>

namespace {

constexpr int kLinkOff = 8;    // DebugFlags bit 3
constexpr int kDebugger = 128; // DebugFlags bit 7
constexpr int kPipeBuffer = 9650;

struct BackRow {
  std::vector<BackMsgTaker> handlers; // asked in order
  BackMsgHandler fallback;            // when none took the record
};

struct LinkState {
  int debugFlags = 0;
  bool linked = false; // a link was set up (or attached)
  int32_t pipeNumber = -1;
  long childPid = -1;
  bool started = false;
  bool childGone = false;
  bool reaped = false;
  int exitStatus = -1;
  platform::RunDir_c runDir;
  platform::SeqPacketListener_c listener;
  platform::SeqPacketLink_c link;
  platform::DoorbellSem_c sem;
  MsgQueue queue;
  std::map<int32_t, BackRow> rows;
  std::function<bool()> panelExists;
};

// Made on first use and never destroyed, so that the exit handler may still
// close the link.
LinkState* state = nullptr;

LinkState& L() {
  if (!state) state = new LinkState;
  return *state;
}

const char* Program() { return "riri3Z"; }

void ChildHasGone(const char* how, bool show = true) {
  LinkState& s = L();
  if (s.childGone) return;
  s.childGone = true;
  DebugPrintAt("comm", 1200, "%s", how);
  if (show) msgprintf(-1, -1, "%s: vuvuDOD has ended; the link is closed\n", Program());
}

// Reaps vuvuDOD when it has ended; the end is noted (and shown when asked).
bool ReapEndedChild(bool show) {
  LinkState& s = L();
  int status = 0;
  if (s.childPid > 0 && !s.reaped && platform::ReapChild(s.childPid, status)) {
    s.reaped = true;
    s.exitStatus = status;
    char how[64];
    std::snprintf(how, sizeof how, "vuvuDOD has ended with exit code %d", status);
    ChildHasGone(how, show);
  }
  return s.reaped;
}

// Takes the connection of the started vuvuDOD once it has connected.
bool EnsureConnected() {
  LinkState& s = L();
  if (s.link.IsOpen()) return true;
  if (!s.listener.IsOpen()) return false;
  for (;;) {
    switch (s.listener.TryAccept(s.link, s.childPid)) {
    case platform::SeqPacketListener_c::Accept_e::Accepted:
      return true;
    case platform::SeqPacketListener_c::Accept_e::None:
      return false;
    case platform::SeqPacketListener_c::Accept_e::Refused:
      DebugPrintAt("comm", 1210, "riri3Z: Refused a link client that is not vuvuDOD");
      continue;
    }
  }
}

enum class Route { Handler, Ignore, Unknown, Started, Error, Message, Query };

Route RouteOf(int32_t type) {
  switch (type) {
  case BACK_UNUSED_7:
  case BACK_PRIMITIVE:
  case BACK_UNUSED_13:
  case BACK_UNUSED_15:
  case BACK_SCHEME_IDS:
  case BACK_UNUSED_22:
  case BACK_UNUSED_28:
    return Route::Ignore;
  case BACK_UNUSED_11:
    return Route::Unknown;
  case BACK_STARTED:
    return Route::Started;
  case BACK_ERROR:
    return Route::Error;
  case BACK_MESSAGE:
    return Route::Message;
  case BACK_QUERY_REPLY:
    return Route::Query;
  default:
    return PayloadSize(LinkDir::ToRiri3Z, type) < 0 ? Route::Unknown : Route::Handler;
  }
}

} // namespace

namespace {

// Makes the link of this number: 0, or the errno of what failed (EEXIST:
// another run holds the number).
int MakeLink(int32_t pipeNumber) {
  LinkState& s = L();
  if (int err = s.runDir.Create(pipeNumber)) return err;
  if (int err = s.listener.Listen(platform::RunDir_c::SocketPathFor(pipeNumber))) {
    s.runDir.Remove();
    return err;
  }
  int rc = s.sem.Create(platform::RunDir_c::SemPathFor(pipeNumber));
  if (rc != 0) {
    DebugPrintAt("comm", 290, "Unable to Create Comm Sem rc = %d", rc);
    std::exit(13);
  }
  return 0;
}

// Numbers tried after the start time when others are taken: runs started in
// the same seconds, and directories that crashed runs left behind.
constexpr int kLinkNumberTries = 1000;

} // namespace

int CreateCommPipe(int32_t pipeNumber) { return MakeLink(pipeNumber) == 0 ? 1 : 0; }

void InitChildCon(const ChildConConfig& config) {
  LinkState& s = L();
  s.debugFlags = config.debugFlags;
  // The registry exists in every mode: dialogs register their requests
  // whether or not a link carries them.
  TheRequestRegistry();
  if (config.debugFlags & kLinkOff) {
    DebugPrintAt("comm", 373, " InitChildCon Not started because DebugFlag is set to %d", config.debugFlags);
    return;
  }
  platform::IgnoreSigPipe();
  long pid = platform::CurrentProcessId();
  // Remove the run directory at every later exit, failed set-ups included.
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(CloseChildCon);
  }
  // The link's number is the start time in seconds, or the next one that no
  // other run holds; vuvuDOD is handed the number taken.
  const int64_t first = static_cast<int64_t>(std::time(nullptr));
  int64_t number = first;
  int err = MakeLink(static_cast<int32_t>(number));
  while (err == EEXIST && number + 1 < first + kLinkNumberTries && number < INT32_MAX)
    err = MakeLink(static_cast<int32_t>(++number));
  if (err != 0) {
    std::string path = platform::RunDir_c::SocketPathFor(static_cast<int32_t>(number));
    DebugPrintAt("comm", 321, "riri3Z: Error Creating Pipe '%s'\n", path.c_str());
    // Said where the user sees it too: the program ends before any window.
    if (err == EEXIST)
      std::fprintf(stderr, "riri3Z: Error Creating Pipe '%s': the link numbers %lld to %lld are all in use\n",
                   path.c_str(), static_cast<long long>(first), static_cast<long long>(number));
    else
      std::fprintf(stderr, "riri3Z: Error Creating Pipe '%s': %s\n", path.c_str(), std::strerror(err));
    std::exit(1);
  }
  s.pipeNumber = static_cast<int32_t>(number);
  if (number != first)
    DebugPrintAt("comm", 322, "riri3Z: link number %lld is in use; took %d", static_cast<long long>(first),
                 static_cast<int>(s.pipeNumber));
  s.linked = true;
  std::string program = config.program.empty() ? config.installDir + "/vuvuDOD" : config.program;
  if (config.debugFlags & kDebugger)
    DebugPrintAt("comm", 340, "riri3Z: no debugger on this system; starting '%s' directly", program.c_str());
  // One argument per value: a home directory with blanks stays one argument.
  std::vector<std::string> argv = {"vuvuDOD",
                                   kLinkVersionToken,
                                   std::to_string(config.debugFlags),
                                   std::to_string(pid),
                                   "-1",
                                   std::to_string(s.pipeNumber),
                                   "-1",
                                   "0",
                                   config.installDir};
  long child = -1;
  int rc = platform::SpawnChild(program, argv, child);
  if (rc != 0) {
    DebugPrintAt("comm", 367, "Unable to Start Session '%s' reason = %ld\n", program.c_str(),
                 static_cast<long>(rc));
    std::exit(1);
  }
  s.childPid = child;
}

void AttachChildCon(platform::SeqPacketLink_c&& link, int debugFlags) {
  LinkState& s = L();
  s.link = std::move(link);
  s.debugFlags = debugFlags;
  s.linked = true;
  s.started = false;
  s.childGone = false;
  s.childPid = -1;
  s.reaped = false;
  s.exitStatus = -1;
  s.queue = MsgQueue();
}

void CloseChildCon() {
  LinkState& s = L();
  s.link.Close();
  s.listener.Close();
  s.sem.Close();
  s.runDir.Remove();
}

void ResetChildCon() {
  CloseChildCon();
  delete state;
  state = new LinkState;
}

void SndMsgArgs(int32_t type, const std::vector<LinkArg>& args) {
  LinkState& s = L();
  MessageRecord rec;
  std::string error;
  switch (BuildRecord(LinkDir::ToVuvuDOD, type, args, rec, &error)) {
  case BuildResult::UnknownType:
    msgprintf(-1, -1, "%s: SndMsg: Unknown message type %d\n", Program(), static_cast<int>(type));
    return;
  case BuildResult::BadArguments:
    msgprintf(-1, -1, "%s: SndMsg: %s\n", Program(), error.c_str());
    return;
  case BuildResult::Ok:
    break;
  }
  // Built and thrown away without a link, or once vuvuDOD has gone.
  if ((s.debugFlags & kLinkOff) || s.childGone) return;
  QueueMsg(rec, PayloadSize(LinkDir::ToVuvuDOD, type));
  FlushMsgQueue();
}

void QueueMsg(const MessageRecord& record, int32_t payloadLength) {
  L().queue.PushBack(record, payloadLength);
}

int WriteMsg(const MessageRecord& record, int32_t payloadLength) {
  LinkState& s = L();
  if (s.link.Send(record.Data(), 4 + static_cast<size_t>(payloadLength))) return 1;
  DebugPrintAt("comm", 1100, "riri3Z: Unable to SndMsg MsgLen = %d MSG_QUEUE_Size = %d", 4 + payloadLength,
               kPipeBuffer);
  return 0;
}

void FlushMsgQueue() {
  LinkState& s = L();
  if (!s.started || s.childGone || !EnsureConnected()) return;
  int written = 0;
  QueuedMessage head;
  while (s.queue.Front(head)) {
    if (!WriteMsg(head.record, head.payloadLength)) break;
    s.queue.PopFront();
    ++written;
  }
  if (written > 0) PostCommSem();
}

void PostCommSem() {
  LinkState& s = L();
  if (!s.started || (s.debugFlags & kLinkOff)) return;
  if (s.panelExists && !s.panelExists()) return;
  s.sem.Post();
}

int ReadMsg(MessageRecord& buffer) {
  LinkState& s = L();
  if (!EnsureConnected()) return -2;
  for (;;) {
    platform::SeqPacketLink_c::Recv_t r = s.link.Recv(buffer.Data(), kMaxRecord);
    if (r.again) return -2;
    if (r.eof) {
      ChildHasGone("vuvuDOD has closed the link");
      return -2;
    }
    if (r.error) {
      DebugPrintAt("comm", 1185, "Message Read failed:  Error = %d", r.error);
      return -1;
    }
    std::string why;
    // A truncated record is longer than any record: the length check fails
    // for it too and names its type. An empty record (not the end of the
    // link, which only a hang-up is) fails it as shorter than its type.
    if (CheckRecord(LinkDir::ToRiri3Z, buffer, r.length, why) &&
        CheckIndexes(LinkDir::ToRiri3Z, buffer, why)) {
      std::memset(buffer.Data() + r.length, 0, kMaxRecord - r.length);
      return 1;
    }
    if (!r.truncated && r.length >= 4 && PayloadSize(LinkDir::ToRiri3Z, buffer.Type()) < 0)
      return 1; // routed as an unknown type
    msgprintf(-1, -1, "%s: Dropped a record from vuvuDOD: %s\n", Program(), why.c_str());
  }
}

void ReceiveBackMsgs() {
  LinkState& s = L();
  MessageRecord rec;
  for (;;) {
    if (s.debugFlags & kLinkOff) return;
    int r = ReadMsg(rec);
    if (r == -2) return;
    if (r == -1) {
      msgprintf(-1, -1, "%s: Message receive error from vuvuDOD\n", Program());
      return;
    }
    int32_t type = rec.Type();
    switch (RouteOf(type)) {
    case Route::Ignore:
      break;
    case Route::Unknown:
      msgprintf(-1, -1, "%s: Unknown back-message type %d\n", Program(), static_cast<int>(type));
      break;
    case Route::Started:
      s.started = true;
      FlushMsgQueue();
      break;
    case Route::Error: {
      static const BackField<std::string> text(BACK_ERROR, "text");
      msgprintf(0, 0, "%s", text(rec).c_str());
      break;
    }
    case Route::Message: {
      static const BackField<int32_t> level(BACK_MESSAGE, "level");
      static const BackField<std::string> text(BACK_MESSAGE, "text");
      puprintf(0, 0, level(rec), "%s", text(rec).c_str());
      break;
    }
    case Route::Query:
      try {
        TheRequestRegistry().Reply(rec.Payload());
      } catch (twError& e) {
        e.Report();
      } catch (std::exception& e) {
        msgprintf(-1, -1, "%s \n", e.what());
      }
      break;
    case Route::Handler:
      DispatchBackMsg(rec);
      break;
    }
  }
}

void CommTick() {
  LinkState& s = L();
  if (s.debugFlags & kLinkOff) return;
  FlushMsgQueue();
  ReceiveBackMsgs();
  ReapEndedChild(true);
}

bool AwaitChildEnd(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!ReapEndedChild(false)) {
    if (L().childPid <= 0 || std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void DispatchBackMsg(const MessageRecord& rec) {
  LinkState& s = L();
  auto it = s.rows.find(rec.Type());
  if (it == s.rows.end()) return;
  const BackRow& row = it->second;
  // A failing handler costs its own message only, never the link.
  try {
    for (const BackMsgTaker& handler : row.handlers)
      if (handler(rec)) return;
    if (row.fallback) row.fallback(rec);
  } catch (twError& e) {
    e.Report();
  } catch (std::exception& e) {
    msgprintf(-1, -1, "%s \n", e.what());
  }
}

void SetBackMsgHandler(int32_t type, BackMsgHandler handler) {
  BackRow& row = L().rows[type];
  row = BackRow();
  if (handler)
    row.handlers.push_back([handler = std::move(handler)](const MessageRecord& r) {
      handler(r);
      return true;
    });
}
void AddBackMsgHandler(int32_t type, BackMsgTaker handler) {
  if (handler) L().rows[type].handlers.push_back(std::move(handler));
}
void SetBackMsgFallback(int32_t type, BackMsgHandler handler) {
  L().rows[type].fallback = std::move(handler);
}
void SetControlsPanelHook(std::function<bool()> exists) { L().panelExists = std::move(exists); }
bool LinkStarted() { return L().started; }
bool ChildGone() { return L().childGone; }
long ChildPid() { return L().childPid; }
int ChildExitStatus() { return L().reaped ? L().exitStatus : -1; }
int32_t PipeNumber() { return L().pipeNumber; }
size_t SendQueueLength() { return L().queue.Size(); }

// riri3Z's end of the link: it makes the link (socket and shared semaphore in
// a private run directory), starts vuvuDOD, builds records with SndMsg,
// queues and writes them, and reads and routes the back-messages.
//
// Nothing here depends on the user interface: the communications timer calls
// CommTick every 200 ms, and tests call it directly. The handlers of the
// panels and dialogs are registered per BACK_ type; a record that no handler
// takes is dropped, as a message for a window that does not exist yet.
//
// riri3Z notices when vuvuDOD has gone (its exit is reaped on every tick, or
// the link reports end of file): it writes one line saying so and stops
// queuing, so the queue cannot grow for ever.
#ifndef RIRI3Z_APP_LINKEND_H
#define RIRI3Z_APP_LINKEND_H

#include "link/msgcatalog.h"
#include "link/msgqueue.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ChildConConfig {
  std::string installDir; // REZA_PATH: vuvuDOD's home and the program's place
  int debugFlags = 0;     // bit 3 (8): no link at all
  std::string program;    // the program to start; empty: installDir + "/vuvuDOD"
};

// Sets up the link and starts vuvuDOD; makes the request registry first
// (also without a link), which serves every BACK_QUERY_REPLY. The link's
// number is the start time in seconds, or the next number that no other run
// holds. Ends the process itself on failure: code 1 when the link or the
// child cannot be made (a link that cannot be made is explained on the
// standard error stream too), 13 when the semaphore cannot be made.
void InitChildCon(const ChildConConfig& config);
// The two halves of the set-up, for InitChildCon and tests: 1 when the link
// (and semaphore) exist, 0 when the link cannot be made.
int CreateCommPipe(int32_t pipeNumber);

// Builds the record of a MSG_ type, queues it and drains the queue. The
// arguments follow each type's row (reals may be integers, not the other way
// round). Type 0 or above 66: "%s: SndMsg: Unknown message type %d\n".
void SndMsgArgs(int32_t type, const std::vector<LinkArg>& args);
template <class... A> void SndMsg(int32_t type, A&&... args) {
  SndMsgArgs(type, LinkArgs(std::forward<A>(args)...));
}

void QueueMsg(const MessageRecord& record, int32_t payloadLength);
int WriteMsg(const MessageRecord& record, int32_t payloadLength);
// Writes what the queue holds, only after BACK_STARTED; posts the shared
// semaphore when something was written.
void FlushMsgQueue();
void PostCommSem();
// 1 a record was read, -2 nothing waits, -1 a read error.
int ReadMsg(MessageRecord& buffer);
// Reads and routes every back-message that waits.
void ReceiveBackMsgs();
// One tick of the communications timer: drain, read and route, reap vuvuDOD.
void CommTick();

// Routing of back-messages to the program's windows: one row per BACK_
// type. A handler is called with the whole record and reads it through the
// catalogue's fields.
//
// A row may hold several handlers, asked in the order they were added until
// one takes the record: a window that does not exist yet passes the record
// on. The row's fallback, when set, gets a record that no handler took.
// Windows and dialogs add their rows once, at start-up.
using BackMsgHandler = std::function<void(const MessageRecord&)>;
using BackMsgTaker = std::function<bool(const MessageRecord&)>; // true: taken
// The type's row becomes this one handler, which takes every record.
void SetBackMsgHandler(int32_t type, BackMsgHandler handler);
// Adds a handler at the end of the type's row.
void AddBackMsgHandler(int32_t type, BackMsgTaker handler);
void SetBackMsgFallback(int32_t type, BackMsgHandler handler);
// Hands one record to its type's row (what ReceiveBackMsgs does with the
// types windows handle). A failing handler is reported and costs this
// record only.
void DispatchBackMsg(const MessageRecord& record);
// Whether the controls panel exists (the semaphore is posted only then).
// Without a hook it counts as existing.
void SetControlsPanelHook(std::function<bool()> exists);

// State of the link, for the program and tests.
bool LinkStarted();
bool ChildGone();
long ChildPid();
// vuvuDOD's exit code (128 + signal when killed) once reaped, else -1.
int ChildExitStatus();
// Waits at most ms milliseconds for vuvuDOD to end, reaping it; its end goes
// to the log only (nothing is shown). True once it has ended.
bool AwaitChildEnd(int ms);
int32_t PipeNumber();
size_t SendQueueLength();
// Ends the link: closes it, removes the run directory. Run at exit.
void CloseChildCon();
// Ends the link and forgets everything about it (queue, handshake, child,
// handlers and hooks), as before the first call (tests).
void ResetChildCon();

// Tests: use this already connected link instead of one made by InitChildCon
// (no child, no semaphore), with the debug flags given.
namespace platform {
class SeqPacketLink_c;
}
void AttachChildCon(platform::SeqPacketLink_c&& link, int debugFlags);

#endif

// vuvuDOD's end of the link to riri3Z: opening and closing it, the send
// queue behind SndBackMsg, reading records and collapsing runs of interactive
// records, and the status reports.
//
// Everything here runs on the main thread (window threads never touch the
// link). Records from riri3Z are checked before anyone sees them: a record of
// an unknown type or of the wrong length for its type is dropped with a
// message line, never decoded with stale bytes.
#ifndef VUVUDOD_CORE_COMM_H
#define VUVUDOD_CORE_COMM_H

#include "link/msgcatalog.h"
#include "link/msgqueue.h"
#include "platform/seqpacketlink.h"

#include <cstdint>
#include <memory>
#include <vector>

class CommWait;

// Connects to riri3Z's link with this pipe number (command-line argument 5)
// and opens the wait object. While the link is busy it retries every 500 ms,
// for as long as riri3Z (riri3zPid, argument 3) lives. When the link cannot
// be opened it logs " Unable to open pipe.  rc = %x" and ends the process
// with code 1: without a link vuvuDOD could neither hear riri3Z nor be
// stopped by it. Returns 1.
int OpenChannel(int32_t pipeNumber, long riri3zPid);
// Closes the link and destroys the wait object; safe to call twice or
// before OpenChannel.
void CloseChannel();
// Closes the link and forgets everything the channel holds (queued and held
// records, the last status, the drawing layer's hooks), as at load (tests).
void ResetChannel();
// Takes an already connected link (tests, and children handed a socket) and,
// when wait is given, the wait object that goes with it.
void AttachChannel(platform::SeqPacketLink_c&& link, std::unique_ptr<CommWait> wait);
CommWait* CurrentCommWait();
platform::SeqPacketLink_c& ChannelLink();

// Builds a BACK_ record from the arguments (the catalogue row of the type says
// which), queues it and drains the queue. The argument types are checked:
// reals may be given as integers, never the other way round. An unknown
// type sends nothing and reports "%s: SndBackMsg: Unknown message type %d\n".
// BACK_SNAPSHOT_READY without an argument asks the drawing layer for the
// window handle; BACK_VIEW's third value passes through the distance
// unscaling of the drawing layer.
void SndBackMsgArgs(int32_t type, const std::vector<LinkArg>& args);
template <class... A> void SndBackMsg(int32_t type, A&&... args) {
  SndBackMsgArgs(type, LinkArgs(std::forward<A>(args)...));
}

// vuvuDOD is ending: nothing more goes to riri3Z. A record made from here on
// (while the scene is taken down) is dropped; the link itself stays open
// until the exit closes it.
void EndSending();
bool SendingEnded();

// The drawing layer's services the records need (set at start-up).
void SetUnscaleDistanceHook(double (*unscale)(double));
void SetWindowHandleHook(int32_t (*handle)());

void SendQueueRecord(const MessageRecord& record, int32_t payloadLength);
// 1 when all 4 + payloadLength bytes went out, else 0.
int WriteRecord(const MessageRecord& record, int32_t payloadLength);
// Writes queued records in order until one does not fit. The main loop also
// calls it at the top of every pass, so nothing stays queued while idle.
void DrainSendQueue();
bool SendQueueEmpty();
size_t SendQueueSize();

// Non-zero when a record waits (reads nothing).
int PipeHasData();
// 1 a record was read, -2 nothing waits, -1 no link.
int ReadRecord(MessageRecord& buffer);
// 1 with the next record to dispatch (runs collapsed), -2 when nothing
// waits, -1 on a read failure.
int NextMessage(MessageRecord& out);
// True once riri3Z has closed its end: vuvuDOD then ends (code 2).
bool LinkPeerGone();
// Looks at the link without reading: when riri3Z has closed its end and
// nothing it wrote is left unread, notes the link as gone. Returns
// LinkPeerGone().
bool CheckLinkPeerGone();

// Sends BACK_STATUS when the text differs from the last status sent
// (compared over 20 characters, the most the record keeps). Raises nothing:
// a status that cannot be queued goes to the log.
void SetStatus(const char* text);
// The last status sent (its first 20 characters), empty before the first.
const char* CurrentStatus();
void SendTime(double seconds);

#endif

#include "vuvudod/core/comm.h"

#include "platform/childprocess.h"
#include "platform/rundir.h"
#include "twClib/debug.h"
#include "twClib/twerror.h"
#include "vuvudod/core/commwait.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

struct Channel {
  platform::SeqPacketLink_c link;
  std::unique_ptr<CommWait> wait;
  MsgQueue queue;
  MessageRecord held;
  bool heldFlag = false;
  bool pendingReadError = false;
  bool peerGone = false;
  bool sendingEnded = false;
  char lastStatus[21] = {0};
  double (*unscale)(double) = nullptr;
  int32_t (*windowHandle)() = nullptr;
};

// Made on first use and never destroyed: it lives to the very end of the
// process, for the exit handler.
Channel* channel = nullptr;

Channel& Ch() {
  if (!channel) channel = new Channel;
  return *channel;
}

const char* ProgramName() {
  const char* name = AppProgramName();
  return name ? name : "vuvuDOD";
}

void NotePeerGone() {
  Channel& c = Ch();
  if (c.peerGone) return;
  c.peerGone = true;
  if (c.wait) c.wait->ForgetLink();
  DebugPrintAt("comm", 200, "riri3Z has closed the link");
}

} // namespace

int OpenChannel(int32_t pipeNumber, long riri3zPid) {
  Channel& c = Ch();
  std::string path = platform::RunDir_c::SocketPathFor(pipeNumber);
  platform::SeqPacketLink_c link;
  int err = 0;
  for (;;) {
    platform::SeqPacketLink_c::Connect_e r = platform::SeqPacketLink_c::Connect(path, link, err);
    if (r == platform::SeqPacketLink_c::Connect_e::Ok) {
      // Only riri3Z of our own user may command us (it names files we write).
      if (link.PeerIsSameUser()) break;
      err = EPERM;
      link.Close();
      r = platform::SeqPacketLink_c::Connect_e::Failed;
    }
    // Busy: riri3Z has not listened yet or serves another client; worth
    // waiting for only while riri3Z is alive.
    if (r == platform::SeqPacketLink_c::Connect_e::Busy && platform::ProcessAlive(riri3zPid)) {
      platform::SleepMs(500);
      continue;
    }
    DebugPrintAt("comm", 176, " Unable to open pipe.  rc = %x", static_cast<unsigned>(err));
    std::exit(1);
  }
  c.link = std::move(link);
  c.peerGone = false;
  if (!c.wait) c.wait.reset(new CommWait(platform::RunDir_c::SemPathFor(pipeNumber), &c.link));
  return 1;
}

void AttachChannel(platform::SeqPacketLink_c&& link, std::unique_ptr<CommWait> wait) {
  Channel& c = Ch();
  c.link = std::move(link);
  c.wait = std::move(wait);
  c.peerGone = false;
  c.heldFlag = false;
  c.pendingReadError = false;
}

void CloseChannel() {
  Channel& c = Ch();
  c.link.Close();
  c.wait.reset();
}

void ResetChannel() {
  delete channel;
  channel = new Channel;
}

CommWait* CurrentCommWait() { return Ch().wait.get(); }
platform::SeqPacketLink_c& ChannelLink() { return Ch().link; }

void SetUnscaleDistanceHook(double (*unscale)(double)) { Ch().unscale = unscale; }
void SetWindowHandleHook(int32_t (*handle)()) { Ch().windowHandle = handle; }

void EndSending() { Ch().sendingEnded = true; }
bool SendingEnded() { return Ch().sendingEnded; }

void SndBackMsgArgs(int32_t type, const std::vector<LinkArg>& args) {
  Channel& c = Ch();
  if (c.sendingEnded) return;
  std::vector<LinkArg> all = args;
  if (type == BACK_SNAPSHOT_READY && all.empty())
    all.push_back(LinkArg(c.windowHandle ? c.windowHandle() : 0));
  BuildOptions options;
  options.unscaleDistance = c.unscale;
  MessageRecord rec;
  std::string error;
  switch (BuildRecord(LinkDir::ToRiri3Z, type, all, rec, &error, options)) {
  case BuildResult::UnknownType:
    msgprintf(-1, -1, "%s: SndBackMsg: Unknown message type %d\n", ProgramName(), static_cast<int>(type));
    return;
  case BuildResult::BadArguments:
    msgprintf(-1, -1, "%s: SndBackMsg: %s\n", ProgramName(), error.c_str());
    return;
  case BuildResult::Ok:
    break;
  }
  SendQueueRecord(rec, PayloadSize(LinkDir::ToRiri3Z, type));
  DrainSendQueue();
}

void SendQueueRecord(const MessageRecord& record, int32_t payloadLength) {
  Ch().queue.PushBack(record, payloadLength);
}

int WriteRecord(const MessageRecord& record, int32_t payloadLength) {
  return Ch().link.Send(record.Data(), 4 + static_cast<size_t>(payloadLength)) ? 1 : 0;
}

void DrainSendQueue() {
  Channel& c = Ch();
  if (!c.link.IsOpen()) return; // without a link records stay queued
  c.queue.Drain([&](const uint8_t* bytes, size_t n) { return c.link.Send(bytes, n); });
}

bool SendQueueEmpty() { return Ch().queue.Empty(); }
size_t SendQueueSize() { return Ch().queue.Size(); }

int PipeHasData() {
  Channel& c = Ch();
  return c.heldFlag || c.link.Peek() ? 1 : 0;
}

bool LinkPeerGone() { return Ch().peerGone; }

bool CheckLinkPeerGone() {
  Channel& c = Ch();
  if (!c.peerGone && !c.heldFlag && c.link.IsOpen() && c.link.PeerClosed()) NotePeerGone();
  return c.peerGone;
}

int ReadRecord(MessageRecord& buffer) {
  Channel& c = Ch();
  if (!c.wait) return -1;
  for (;;) {
    platform::SeqPacketLink_c::Recv_t r = c.link.Recv(buffer.Data(), kMaxRecord);
    if (r.again) return -2;
    if (r.eof) {
      NotePeerGone();
      return -2;
    }
    if (r.error) {
      msgprintf(-1, -1, "Windows Unable to Recieved Msg: rc = %ld\n", static_cast<long>(r.error));
      return -2;
    }
    std::string why;
    // A truncated record is longer than any record: the length check fails
    // for it too and names its type. An empty record (not the end of the
    // link, which only a hang-up is) fails it as shorter than its type.
    if (!CheckRecord(LinkDir::ToVuvuDOD, buffer, r.length, why) ||
        !CheckIndexes(LinkDir::ToVuvuDOD, buffer, why)) {
      if (!r.truncated && r.length >= 4 && PayloadSize(LinkDir::ToVuvuDOD, buffer.Type()) < 0)
        msgprintf(-1, -1, "%s: Unknown message type %d\n", ProgramName(), static_cast<int>(buffer.Type()));
      else
        msgprintf(-1, -1, "%s: Dropped a record from riri3Z: %s\n", ProgramName(), why.c_str());
      continue;
    }
    // Clear what lies behind a shorter payload, so that no stale bytes of an
    // earlier record remain in the buffer.
    std::memset(buffer.Data() + r.length, 0, kMaxRecord - r.length);
    return 1;
  }
}

int NextMessage(MessageRecord& out) {
  Channel& c = Ch();
  if (c.pendingReadError) {
    c.pendingReadError = false;
    msgprintf(-1, -1, "Message receive error\n");
    return -1;
  }
  if (c.heldFlag) {
    out = c.held;
    c.heldFlag = false;
  } else {
    int r = ReadRecord(out);
    if (r != 1) return r;
  }
  if (!IsCoalescible(out)) return 1;
  MessageRecord next;
  for (;;) {
    int r = ReadRecord(next);
    if (r == -1) {
      // The record in hand is valid: deliver it and report next time.
      c.pendingReadError = true;
      return 1;
    }
    if (r == -2) return 1;
    if (SameKey(out, next)) {
      out = next;
      continue;
    }
    c.held = next;
    c.heldFlag = true;
    return 1;
  }
}

void SetStatus(const char* text) {
  Channel& c = Ch();
  if (!text) text = "";
  if (std::strncmp(text, c.lastStatus, 20) == 0) return;
  // A status line is a report and raises nothing: one that cannot be queued
  // (the heap refused its copy) must not cost the request it announces, and
  // the next status line is tried again.
  try {
    SndBackMsg(BACK_STATUS, text);
  } catch (...) {
    DebugPrintAt("comm", __LINE__, "vuvuDOD: the status %s could not be sent to riri3Z\n", text);
    return;
  }
  std::strncpy(c.lastStatus, text, 20);
  c.lastStatus[20] = '\0';
}

const char* CurrentStatus() { return Ch().lastStatus; }

void SendTime(double seconds) { SndBackMsg(BACK_TIME, seconds); }

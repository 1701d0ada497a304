#include "link/msgqueue.h"

#include "twClib/twerror.h"

#include <new>

void MsgQueue::PushBack(const MessageRecord& record, int32_t payloadLength) {
  // A refused element surfaces as the class library's list allocation error,
  // which the callers of SndMsg and SndBackMsg report like their other
  // errors; the queue itself is left exactly as it was.
  try {
    queue_.emplace_back();
  } catch (const std::bad_alloc&) {
    throw twList_Alloc("MsgQueue", __LINE__);
  }
  QueuedMessage& q = queue_.back();
  std::memcpy(q.record.Data(), record.Data(), 4 + static_cast<size_t>(payloadLength));
  q.payloadLength = payloadLength;
}

int MsgQueue::Front(QueuedMessage& out) const {
  if (queue_.empty()) return 0;
  out = queue_.front();
  return 1;
}

int MsgQueue::PopFront() {
  if (queue_.empty()) return 0;
  queue_.pop_front();
  return 1;
}

int MsgQueue::Drain(const Writer& write) {
  int written = 0;
  while (!queue_.empty()) {
    const QueuedMessage& head = queue_.front();
    if (!write(head.record.Data(), 4 + static_cast<size_t>(head.payloadLength))) break;
    queue_.pop_front();
    ++written;
  }
  return written;
}

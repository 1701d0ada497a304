#include "link/msgqueue.h"

void MsgQueue::PushBack(const MessageRecord& record, int32_t payloadLength) {
  queue_.emplace_back();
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

// A program's send queue: copies of records in the order they were queued.
// A drain writes from the head and stops at the first record that does not
// go out whole, which stays at the head for the next drain, so records leave
// strictly in queue order and neither program ever blocks on the link.
#ifndef LINK_MSGQUEUE_H
#define LINK_MSGQUEUE_H

#include "link/messagerecord.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

struct QueuedMessage {
  MessageRecord record;
  int32_t payloadLength = 0;
};

class MsgQueue {
public:
  // Appends a copy of the record's first 4 + payloadLength bytes. Raises
  // twList_Alloc when no element can be had; the queue is then unchanged.
  void PushBack(const MessageRecord& record, int32_t payloadLength);
  // Copies the head out: 1, or 0 when the queue is empty.
  int Front(QueuedMessage& out) const;
  // Removes the head: 1, or 0 when the queue is empty.
  int PopFront();
  size_t Size() const { return queue_.size(); }
  bool Empty() const { return queue_.empty(); }

  // Writes records from the head with write(record bytes, length) until the
  // queue is empty or a write fails. Returns the number written.
  using Writer = std::function<bool(const uint8_t* bytes, size_t length)>;
  int Drain(const Writer& write);

private:
  std::deque<QueuedMessage> queue_;
};

#endif

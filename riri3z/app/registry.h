// The pending-request registry: it gives out the ids of MSG_QUERY requests
// and hands each BACK_QUERY_REPLY once to the dialog that asked.
//
// One registry exists in the process, made on first use, link or no link. A
// reply whose id is not registered (never asked, or answered already) is
// logged and dropped; a client that goes away cancels its ids first, so a
// late reply never reaches it.
#ifndef RIRI3Z_APP_REGISTRY_H
#define RIRI3Z_APP_REGISTRY_H

#include <cstddef>
#include <cstdint>
#include <map>

class ReplyClient_c;

// Who asked, and the client's reply tag at the time.
struct ReplyCallback_c {
  ReplyClient_c* client = nullptr;
  int32_t tag = 0;
};

// A dialog that asks vuvuDOD for value ranges.
class ReplyClient_c {
public:
  virtual ~ReplyClient_c() = default;
  // The reply to a request of this client: the callback as registered and
  // the operator record that starts at byte 16 of the reply (843 bytes).
  virtual void SetRange(ReplyCallback_c callback, const unsigned char* operatorRecord) = 0;
};

class RequestRegistry_c {
public:
  RequestRegistry_c() = default;
  // The next request id: 1, 2, ...
  int32_t NextId();
  // Registers a copy of the callback under a new id, sends MSG_QUERY (type,
  // object id, operator code, request id) and returns the id.
  int32_t Register(int32_t typeCode, int32_t objectId, int32_t operatorCode, const ReplyCallback_c* callback);
  // Serves the 859-byte payload of a BACK_QUERY_REPLY.
  void Reply(const unsigned char* payload);
  // Forgets a request (0: nothing).
  void Cancel(int32_t id);
  // Whether the id waits for its reply.
  bool Pending(int32_t id) const { return table_.count(id) != 0; }
  std::size_t PendingCount() const { return table_.size(); }
  int32_t LastId() const { return counter_; }

private:
  int32_t counter_ = 0;
  ReplyCallback_c current_;
  std::map<int32_t, ReplyCallback_c> table_;
};

// The process's registry (made on first use).
RequestRegistry_c& TheRequestRegistry();
// Forgets the registry (tests).
void ResetRequestRegistry();

#endif

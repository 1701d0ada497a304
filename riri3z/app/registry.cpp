/*
 * Keeps one process-wide table of outstanding query requests keyed by rising ids. Each request is
 * sent over the link as it is registered, and each reply is handed to the stored client once.
 * Registry() holds the instance, which is created on first use. ResetRequestRegistry destroys it,
 * so the next TheRequestRegistry call builds a fresh one whose ids start again at 1.
 */
#include "riri3z/app/registry.h"

#include "link/msgcatalog.h"
#include "riri3z/app/linkend.h"
#include "twClib/debug.h"
#include "twClib/twbyteorder.h"

#include <memory>

namespace {

std::unique_ptr<RequestRegistry_c>& Registry() {
  static std::unique_ptr<RequestRegistry_c> registry;
  return registry;
}

} // namespace

// The pre-increment means 0 is never issued, which is why Reply and Cancel treat 0 as "nothing".
int32_t RequestRegistry_c::NextId() { return ++counter_; }

int32_t RequestRegistry_c::Register(int32_t typeCode, int32_t objectId, int32_t operatorCode,
                                    const ReplyCallback_c* callback) {
  int32_t id = NextId();
  // Without a callback the id is still used and the query still sent, but no entry is stored, so
  // the reply is later logged and dropped.
  if (callback) table_[id] = *callback;
  SndMsg(MSG_QUERY, typeCode, objectId, operatorCode, id);
  return id;
}

void RequestRegistry_c::Reply(const unsigned char* payload) {
  static const BackField<int32_t> requestId(BACK_QUERY_REPLY, "request id");
  static const BackField<const uint8_t*> options(BACK_QUERY_REPLY, "options");
  // The request id is read little-endian at the reply field's offset.
  int32_t id = tw::GetLEI32(payload + requestId.Offset());
  if (id == 0) return;
  auto it = table_.find(id);
  if (it == table_.end() || !it->second.client) {
    DebugPrintAt("registry", 80, "riri3Z: Query reply %d answers no pending request; dropped",
                 static_cast<int>(id));
    if (it != table_.end()) table_.erase(it);
    return;
  }
  current_ = it->second;
  // Served once: the entry goes before the client sees the reply, so a
  // client that asks again or goes away meanwhile finds a clean table.
  table_.erase(it);
  current_.client->SetRange(current_, payload + options.Offset());
  // current_ holds the served callback only for the length of the SetRange call.
  current_ = ReplyCallback_c();
}

void RequestRegistry_c::Cancel(int32_t id) {
  if (id == 0) return;
  table_.erase(id);
}

RequestRegistry_c& TheRequestRegistry() {
  if (!Registry()) Registry() = std::make_unique<RequestRegistry_c>();
  return *Registry();
}

void ResetRequestRegistry() { Registry().reset(); }

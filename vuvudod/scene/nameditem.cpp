#include "vuvudod/scene/nameditem.h"

namespace {
int32_t nextId = 0;
}

UniqueId_c::UniqueId_c() : id_(TakeId()) {}

int32_t UniqueId_c::TakeId() { return nextId++; }

int32_t UniqueId_c::PeekId() { return nextId; }

// The id is taken (base first) before the name is copied, so a failing copy
// still uses up its id.
NamedItem::NamedItem(const char* name) : externalId_(-1), name_(name) {}
NamedItem::NamedItem(const twString& name) : externalId_(-1), name_(name) {}
NamedItem::NamedItem(int32_t externalId, const char* name) : externalId_(externalId), name_(name) {}
NamedItem::NamedItem(int32_t externalId, const twString& name) : externalId_(externalId), name_(name) {}

NamedItem::~NamedItem() = default;

int NamedItemIdSource() { return UniqueId_c::TakeId(); }

#include "vuvudod/core/dataspace.h"

#include "platform/critsec.h"
#include "twClib/twalloc.h"
#include "vuvudod/core/registration.h"
#include "vuvudod/core/takedown.h"
#include "vuvudod/core/vuvuglobals.h"

#include <array>
#include <cinttypes>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

namespace {

using SpaceRef = std::shared_ptr<DataSpace>;

int64_t SystemClock() { return static_cast<int64_t>(std::time(nullptr)); }
DataSpaceClock clockNow = &SystemClock;

// A table of spaces: ids in insertion order, a map of 512 buckets from id to
// the shared space, and the ids of priority 1 in insertion order.
//
// The tables use the standard containers, whose allocations only count: a
// table must never be re-entered by a purge that its own growth set off.
class DataSpaceTable {
public:
  // The space with that id, or null; the table keeps it alive.
  DataSpace* Get(int32_t id) const {
    for (const SpaceRef& s : buckets[Bucket(id)])
      if (s->id == id) return s.get();
    return nullptr;
  }
  bool Find(int32_t id, SpaceRef& out) const {
    for (const SpaceRef& s : buckets[Bucket(id)]) {
      if (s->id == id) {
        out = s;
        return true;
      }
    }
    return false;
  }
  bool Has(int32_t id) const { return Get(id) != nullptr; }
  bool Insert(const SpaceRef& space) {
    if (Has(space->id)) return false;
    buckets[Bucket(space->id)].push_back(space);
    order.push_back(space.get());
    if (space->priority == 1) priorityOne.push_back(space.get());
    return true;
  }
  void Remove(int32_t id) {
    DataSpace* space = Get(id);
    if (!space) return;
    Erase(order, space);
    Erase(priorityOne, space);
    std::vector<SpaceRef>& bucket = buckets[Bucket(id)];
    for (std::size_t i = 0; i < bucket.size(); ++i) {
      if (bucket[i]->id == id) {
        bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  bool SetPriority(int32_t id, int32_t priority) {
    DataSpace* space = Get(id);
    if (!space) return false;
    if (priority == 1 && space->priority != 1) priorityOne.push_back(space);
    if (priority != 1 && space->priority == 1) Erase(priorityOne, space);
    space->priority = priority;
    return true;
  }

  // The spaces in insertion order, and those of priority 1 in theirs.
  const std::vector<DataSpace*>& Order() const { return order; }
  const std::vector<DataSpace*>& PriorityOne() const { return priorityOne; }

private:
  static std::size_t Bucket(int32_t id) { return static_cast<uint32_t>(id) % 512u; }
  static void Erase(std::vector<DataSpace*>& list, DataSpace* space) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i] == space) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }

  // The buckets own the spaces (shared with the other table); the lists
  // only point at them.
  std::array<std::vector<SpaceRef>, 512> buckets;
  std::vector<DataSpace*> order;
  std::vector<DataSpace*> priorityOne;
};

std::unique_ptr<DataSpaceTable> activeTable;
std::unique_ptr<DataSpaceTable> pendingTable;
int32_t idCounter = 0;
int32_t passStamp = 0;

DataSpaceTable& Active() {
  if (!activeTable) activeTable.reset(new DataSpaceTable);
  return *activeTable;
}

DataSpaceTable& Pending() {
  if (!pendingTable) pendingTable.reset(new DataSpaceTable);
  return *pendingTable;
}

bool FindIn(const std::unique_ptr<DataSpaceTable>& table, int32_t id, SpaceRef& out) {
  return table && table->Find(id, out);
}

// Pending first, then active (attach).
bool FindPendingFirst(int32_t id, SpaceRef& out) {
  return FindIn(pendingTable, id, out) || FindIn(activeTable, id, out);
}

// A new space of the right kind, or null when no storage was obtained.
SpaceRef MakeSpace(int32_t id, int32_t tag, DataSpaceCallback callback, int line) {
  DataSpace* space;
  twSetNewSite("memory", line);
  if (callback)
    space = new (std::nothrow) CallbackDataSpace(id, tag, callback);
  else
    space = new (std::nothrow) ObjectDataSpace(id, tag);
  twClearNewSite();
  if (!space) return SpaceRef();
  return SpaceRef(space);
}

// Deletes a space already taken out of the tables: its content (the owner's
// purge callback or its object's destructor) and then the space itself, when
// this was the last reference. The caller must not hold the critical
// section: owners' code may call GL and the window system, which may wait
// for a window thread that needs the section.
//
// Purging is taking down: the content's code is never refused memory, and
// what it throws is reported, never let out into the allocation or the
// destructor that purged.
void Discard(SpaceRef space) noexcept {
  if (!space) return;
  TakeDownStep("purging a data space", [&] {
    space->Purge();
    space.reset();
  });
}

} // namespace

void DataSpaceInstallDeleteHook() { SetDataSpaceDeleteHook(&DataSpaceDeleteActive); }

void DataSpaceFreeBlock(void* block) { MemFree(block); }

// --- DataSpace ----------------------------------------------------------------

DataSpace::DataSpace(int32_t kindCode, int32_t spaceId, int32_t spaceTag)
    : kind(kindCode), id(spaceId), priority(2), tag(spaceTag), reserved(0), lastUse(clockNow()), locked(1),
      passStamp(::passStamp), lockTag(spaceTag) {}

DataSpace::~DataSpace() = default;

void DataSpace::SetId(int32_t newId) { id = newId; }

void DataSpace::Dump(std::FILE* stream) {
  std::fprintf(stream, "  %d   %3d    %2d    %d     %d  %" PRId64 "    %d     %2d      %d\n", kind, id,
               priority, tag, reserved, lastUse, locked, passStamp, lockTag);
}

ObjectDataSpace::ObjectDataSpace(int32_t spaceId, int32_t spaceTag)
    : DataSpace(1, spaceId, spaceTag), object(nullptr) {}

ObjectDataSpace::~ObjectDataSpace() {
  TakeDownStep("deleting a data space", [this] { ObjectDataSpace::Purge(); });
}

void* ObjectDataSpace::GetBase() { return object; }

void ObjectDataSpace::Purge() {
  if (!object) return;
  DataSpaceObject* doomed = object;
  object = nullptr;
  doomed->spaceId = 0;
  delete doomed;
}

void ObjectDataSpace::SetContent(void* content) {
  if (object) object->spaceId = 0;
  object = static_cast<DataSpaceObject*>(content);
  if (object) object->spaceId = id;
}

void ObjectDataSpace::SetCallback(DataSpaceCallback) {}
DataSpaceCallback ObjectDataSpace::GetCallback() { return nullptr; }

void ObjectDataSpace::SetId(int32_t newId) {
  DataSpace::SetId(newId);
  if (object) object->spaceId = newId;
}

void ObjectDataSpace::Dump(std::FILE* stream) {
  DataSpace::Dump(stream);
  std::fprintf(stream, "0x%" PRIxPTR "\n", reinterpret_cast<uintptr_t>(object));
}

CallbackDataSpace::CallbackDataSpace(int32_t spaceId, int32_t spaceTag, DataSpaceCallback cb)
    : DataSpace(0, spaceId, spaceTag), callback(cb), block(nullptr) {}

CallbackDataSpace::~CallbackDataSpace() {
  TakeDownStep("deleting a data space", [this] { CallbackDataSpace::Purge(); });
}

void* CallbackDataSpace::GetBase() { return block; }

void CallbackDataSpace::Purge() {
  if (callback && block) {
    void* doomed = block;
    block = nullptr;
    callback(doomed);
  }
  block = nullptr;
}

void CallbackDataSpace::SetContent(void* content) { block = content; }
void CallbackDataSpace::SetCallback(DataSpaceCallback cb) { callback = cb; }
DataSpaceCallback CallbackDataSpace::GetCallback() { return callback; }

void CallbackDataSpace::Dump(std::FILE* stream) {
  DataSpace::Dump(stream);
  std::fprintf(stream, "0x%" PRIxPTR " %" PRIuPTR "\n", reinterpret_cast<uintptr_t>(callback),
               reinterpret_cast<uintptr_t>(block));
}

// --- DataSpaceObject --------------------------------------------------------

DataSpaceObject::~DataSpaceObject() {
  if (spaceId != 0) DataSpaceSetObject(spaceId, nullptr);
}

void* DataSpaceObject::operator new(std::size_t size) {
  const char* file;
  int line;
  twTakeNewSite(file, line);
  return MemAllocate(size, file, line);
}

void DataSpaceObject::operator delete(void* block) noexcept { MemFree(block); }

// --- Operations -------------------------------------------------------------

int32_t DataSpaceCreate(int32_t tag, DataSpaceCallback callback) {
  MemHold hold;
  // Made before the section is taken: the allocation may purge.
  SpaceRef space = MakeSpace(0, tag, callback, callback ? 1028 : 1025);
  if (!space) return 0;
  platform::CritSec_c critSec;
  int32_t id = idCounter + 1;
  space->SetId(id);
  if (!Pending().Insert(space)) return 0;
  idCounter = id;
  return id;
}

bool DataSpaceReuse(int32_t id, int32_t tag, DataSpaceCallback callback) {
  MemHold hold;
  SpaceRef space;
  {
    platform::CritSec_c critSec;
    bool wasActive = FindIn(activeTable, id, space);
    if (wasActive || FindIn(pendingTable, id, space)) {
      // Pending while it is refilled, so that no purge chooses it.
      if (!Pending().Has(id) && !Pending().Insert(space)) return false;
      if (wasActive) activeTable->Remove(id);
    }
  }
  bool made = !space;
  if (made) {
    space = MakeSpace(id, tag, callback, callback ? 1303 : 1300);
    if (!space) return false;
  } else {
    // The old content goes outside the section (owner's code), as any
    // purge: what it throws is reported, the space is refilled all the same.
    TakeDownStep("purging a data space", [&] { space->Purge(); });
  }
  platform::CritSec_c critSec;
  space->SetCallback(callback);
  space->lastUse = clockNow();
  if (!made) return true;
  space->passStamp = passStamp;
  return Pending().Has(id) || Pending().Insert(space);
}

void DataSpaceAttach(int32_t id, void* content) {
  MemHold hold;
  platform::CritSec_c critSec;
  SpaceRef space;
  if (!FindPendingFirst(id, space)) return;
  space->lastUse = clockNow();
  space->SetContent(content);
}

void DataSpaceSetObject(int32_t id, DataSpaceObject* object) { DataSpaceAttach(id, object); }

void DataSpaceCommit(int32_t id) {
  MemHold hold;
  platform::CritSec_c critSec;
  SpaceRef space;
  if (!FindIn(pendingTable, id, space)) return;
  if (!space->GetBase()) {
    msgprintf(StartArg4, StartArg6, "%s: Illegal memory space - NULL base pointer\n", ProgramName);
    return;
  }
  space->lastUse = clockNow();
  Active().Insert(space);
  pendingTable->Remove(id);
}

void DataSpaceCommitAll() {
  MemHold hold;
  ++passStamp;
  std::unique_ptr<DataSpaceTable> pending;
  {
    // The first render pass makes the active table, from which on the memory
    // manager checks its limits.
    platform::CritSec_c critSec;
    DataSpaceTable& active = Active();
    if (!pendingTable) return;
    for (DataSpace* pending : pendingTable->Order()) {
      SpaceRef space;
      if (!active.Has(pending->id) && pendingTable->Find(pending->id, space)) active.Insert(space);
    }
    pending = std::move(pendingTable);
  }
  // Spaces that only the pending table held go with it.
}

void* DataSpaceLock(int32_t tag, int32_t id) {
  MemHold hold;
  platform::CritSec_c critSec;
  DataSpace* space = activeTable ? activeTable->Get(id) : nullptr;
  if (!space) return nullptr;
  space->locked = 1;
  space->passStamp = passStamp;
  space->lockTag = tag;
  space->lastUse = clockNow();
  return space->GetBase();
}

DataSpaceObject* DataSpaceLockHeldObject(int32_t tag, int32_t id) {
  MemHold hold;
  platform::CritSec_c critSec;
  DataSpace* space = activeTable ? activeTable->Get(id) : nullptr;
  if (!space) return nullptr;
  void* base = DataSpaceLock(tag, id);
  return space->kind == 1 ? static_cast<DataSpaceObject*>(base) : nullptr;
}

void DataSpaceUnlock(int32_t id) {
  MemHold hold;
  platform::CritSec_c critSec;
  DataSpace* space = activeTable ? activeTable->Get(id) : nullptr;
  if (!space && pendingTable) space = pendingTable->Get(id);
  if (!space) return;
  space->locked = 0;
  space->lockTag = -1;
  space->lastUse = clockNow();
}

void DataSpaceDeleteActive(int32_t id) {
  MemHold hold;
  SpaceRef doomed;
  {
    platform::CritSec_c critSec;
    if (!FindIn(activeTable, id, doomed)) return;
    activeTable->Remove(id);
  }
  Discard(std::move(doomed));
}

void DataSpaceDiscardPending(int32_t id) {
  MemHold hold;
  SpaceRef doomed;
  {
    platform::CritSec_c critSec;
    if (!FindIn(pendingTable, id, doomed)) return;
    if (activeTable && activeTable->Has(id)) {
      // Committed after all: the active table holds it.
      return;
    }
    pendingTable->Remove(id);
  }
  Discard(std::move(doomed));
}

bool DataSpacePurgeOne(int level) {
  MemHold hold;
  SpaceRef doomed;
  {
    platform::CritSec_c critSec;
    int32_t id = DataSpacePurgeChoice(level);
    if (id == 0 || !FindIn(activeTable, id, doomed)) return false;
    activeTable->Remove(id);
  }
  Discard(std::move(doomed));
  return true;
}

void DataSpaceSetPriority(int32_t id, int32_t priority) {
  MemHold hold;
  platform::CritSec_c critSec;
  if (activeTable && activeTable->SetPriority(id, priority)) return;
  if (pendingTable) pendingTable->SetPriority(id, priority);
}

void* DataSpaceAllocBlock(int32_t& id, int32_t tag, DataSpaceCallback callback, std::size_t size) {
  MemHold hold;
  if (id == 0) {
    int32_t made = DataSpaceCreate(tag, callback);
    if (made == 0) {
      MemErrorScope making;
      throw DataSpace_Create("memory", 710);
    }
    id = made;
  } else if (!DataSpaceReuse(id, tag, callback)) {
    MemErrorScope making;
    throw DataSpace_Reuse("memory", 719);
  }
  // A space left without its block goes again, and its owner makes a new
  // one next time: no empty space is left to be committed with no owner.
  Registration_c filling([&id]() noexcept {
    DataSpaceDiscardPending(id);
    id = 0;
  });
  void* block = MemAllocate(size, "memory", 731);
  DataSpaceAttach(id, block);
  filling.Keep();
  return block;
}

void DataSpaceDumpAll(std::FILE* stream) {
  platform::CritSec_c critSec;
  for (const std::unique_ptr<DataSpaceTable>* table : {&activeTable, &pendingTable}) {
    if (!*table) continue;
    for (DataSpace* space : (*table)->Order()) space->Dump(stream);
  }
}

// --- For the memory manager -------------------------------------------------

bool DataSpaceHaveActiveTable() { return activeTable != nullptr; }

int64_t DataSpacePriorityOneCount() {
  return activeTable ? static_cast<int64_t>(activeTable->PriorityOne().size()) : 0;
}

int32_t DataSpacePurgeChoice(int level) {
  if (!activeTable || level < 1 || level > 3) return 0;
  const std::vector<DataSpace*>& order = level == 1 ? activeTable->PriorityOne() : activeTable->Order();
  DataSpace* best = nullptr;
  for (DataSpace* space : order) {
    if (space->locked || space->passStamp == passStamp) continue;
    if (level == 1) {
      if (space->priority != 1) continue;
      if (!best || space->lastUse < best->lastUse) best = space;
    } else {
      if (space->priority > 4) continue;
      if (!best || space->priority < best->priority ||
          (space->priority == best->priority && space->lastUse < best->lastUse))
        best = space;
    }
  }
  return best ? best->id : 0;
}

bool DataSpaceIsActive(int32_t id) { return activeTable && activeTable->Has(id); }
bool DataSpaceIsPending(int32_t id) { return pendingTable && pendingTable->Has(id); }
int32_t DataSpacePassStamp() { return passStamp; }

int64_t DataSpaceCount() {
  int64_t count = activeTable ? static_cast<int64_t>(activeTable->Order().size()) : 0;
  if (pendingTable) {
    for (DataSpace* space : pendingTable->Order())
      if (!DataSpaceIsActive(space->id)) ++count;
  }
  return count;
}

void DataSpaceResetAll() {
  std::unique_ptr<DataSpaceTable> active, pending;
  {
    platform::CritSec_c critSec;
    active = std::move(activeTable);
    pending = std::move(pendingTable);
    idCounter = 0;
    passStamp = 0;
  }
}

void DataSpaceSetClock(DataSpaceClock clock) { clockNow = clock ? clock : &SystemClock; }

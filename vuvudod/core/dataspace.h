// Data spaces: purgeable, lockable units of cached data.
//
// An owner keeps only a space's id. To use its data it locks the space and
// gets the content back, or null when the memory manager purged the space in
// the meantime; it then recomputes the content and stores it again. Spaces
// are made pending while they are filled and become purgeable once committed
// to the active table; locked spaces and spaces used in the current render
// pass are never purged.
#ifndef VUVUDOD_CORE_DATASPACE_H
#define VUVUDOD_CORE_DATASPACE_H

#include "twClib/twalloc.h"
#include "vuvudod/core/memmanager.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// Frees the block of a callback space when it is purged. Blocks come from
// MemAllocate, so a callback releases them with MemFree (DataSpaceFreeBlock).
using DataSpaceCallback = void (*)(void* block);
void DataSpaceFreeBlock(void* block);

class DataSpaceObject;

class DataSpace {
public:
  DataSpace(int32_t kind, int32_t id, int32_t tag);
  virtual ~DataSpace();
  DataSpace(const DataSpace&) = delete;
  DataSpace& operator=(const DataSpace&) = delete;

  virtual void* GetBase() = 0;
  virtual void Purge() = 0;
  virtual void SetContent(void* content) = 0;
  virtual void SetCallback(DataSpaceCallback callback) = 0;
  virtual DataSpaceCallback GetCallback() = 0;
  virtual void SetId(int32_t id);
  virtual void Dump(std::FILE* stream);

  int32_t kind; // 1 object space, 0 callback space
  int32_t id;
  int32_t priority; // lowest purged first; above 4 never purged
  int32_t tag;
  int32_t reserved; // stays 0
  int64_t lastUse;  // calendar seconds
  int32_t locked;
  int32_t passStamp;
  int32_t lockTag;
};

class ObjectDataSpace : public DataSpace {
public:
  ObjectDataSpace(int32_t id, int32_t tag);
  ~ObjectDataSpace() override;
  void* GetBase() override;
  void Purge() override;
  void SetContent(void* content) override;
  void SetCallback(DataSpaceCallback callback) override;
  DataSpaceCallback GetCallback() override;
  void SetId(int32_t id) override;
  void Dump(std::FILE* stream) override;

private:
  DataSpaceObject* object;
};

class CallbackDataSpace : public DataSpace {
public:
  CallbackDataSpace(int32_t id, int32_t tag, DataSpaceCallback callback);
  ~CallbackDataSpace() override;
  void* GetBase() override;
  void Purge() override;
  void SetContent(void* content) override;
  void SetCallback(DataSpaceCallback callback) override;
  DataSpaceCallback GetCallback() override;
  void Dump(std::FILE* stream) override;

private:
  DataSpaceCallback callback;
  void* block;
};

// Base of every object an object space holds. Allocated through the memory
// manager (the allocation site set with twSetNewSite names it in errors).
// Destroying a held object detaches it from its space, so that a later purge
// of that space deletes nothing.
class DataSpaceObject {
public:
  DataSpaceObject() : spaceId(0) {}
  DataSpaceObject(const DataSpaceObject&) : spaceId(0) {}
  DataSpaceObject& operator=(const DataSpaceObject&) { return *this; }
  virtual ~DataSpaceObject();

  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;

  int32_t spaceId; // the owning space, 0 for none
};

// Operations. All run under a MemHold; all but DataSpaceCommitAll change the
// tables inside the process-wide critical section. Content that goes (a
// purge callback, a held object's destructor) goes after the section is
// released: a space is first taken out of the tables, then emptied.
int32_t DataSpaceCreate(int32_t tag, DataSpaceCallback callback);
bool DataSpaceReuse(int32_t id, int32_t tag, DataSpaceCallback callback);
void DataSpaceAttach(int32_t id, void* content);
void DataSpaceSetObject(int32_t id, DataSpaceObject* object);
void DataSpaceCommit(int32_t id);
void DataSpaceCommitAll();
void* DataSpaceLock(int32_t tag, int32_t id);
void DataSpaceUnlock(int32_t id);
void DataSpaceSetPriority(int32_t id, int32_t priority);
void* DataSpaceAllocBlock(int32_t& id, int32_t tag, DataSpaceCallback callback, std::size_t size);
// DataSpaceDelete (twClib/twalloc.h) deletes a space of the active table, also
// when a cell of the class library's keyed array goes. Start-up installs
// this module's routine behind it; until then it deletes nothing.
void DataSpaceInstallDeleteHook();
void DataSpaceDeleteActive(int32_t id);
// Deletes a space of the pending table that was never committed (a fill that
// failed or was interrupted), so that no later commit makes it active;
// unknown and committed ids change nothing.
void DataSpaceDiscardPending(int32_t id);

// Writes a Dump line pair for every space of both tables.
void DataSpaceDumpAll(std::FILE* stream);

// What the memory manager needs of the tables.
bool DataSpaceHaveActiveTable();
int64_t DataSpacePriorityOneCount();
// The space a purge of that level deletes, 0 for none.
int32_t DataSpacePurgeChoice(int level);
// Deletes the space of DataSpacePurgeChoice: chosen and taken out of the
// active table inside the critical section, emptied and destroyed outside
// it. False when there was none.
bool DataSpacePurgeOne(int level);

// Inspection for tests and the dump: whether a table holds the id, and the
// current pass stamp.
bool DataSpaceIsActive(int32_t id);
bool DataSpaceIsPending(int32_t id);
int32_t DataSpacePassStamp();
int64_t DataSpaceCount();
// Drops both tables with every space, and restarts ids and pass stamps.
void DataSpaceResetAll();
// The clock of last-use times (calendar seconds); null restores the system's.
using DataSpaceClock = int64_t (*)();
void DataSpaceSetClock(DataSpaceClock clock);

// The one way an owner fills a space whose id it keeps (a cache cell, a
// table's block): the space is taken through the guard (made, or reused),
// filled and committed. Unwound after the space was taken and before Commit
// (an error, an interrupt, a fill that gives up), the space goes from
// whichever table holds it, its content with it (the callback frees the
// block, the object is deleted), and the owner's id becomes 0: no render
// pass commits a half-made content, no lock finds it, and the next use makes
// it anew. Until a space is taken the guard leaves the owner's as it is.
class DataSpaceFill {
public:
  // id: the owner's field, written when a space is made.
  explicit DataSpaceFill(int32_t& id) : id_(id) {}
  ~DataSpaceFill() {
    if (!taken_ || committed_ || id_ == 0) return;
    DataSpaceDiscardPending(id_);
    DataSpaceDeleteActive(id_);
    id_ = 0;
  }
  DataSpaceFill(const DataSpaceFill&) = delete;
  DataSpaceFill& operator=(const DataSpaceFill&) = delete;

  // A new space for the content, its id stored in the owner's field; false
  // when none could be made (the caller raises its own error).
  bool Make(int32_t tag, DataSpaceCallback callback) {
    const int32_t made = DataSpaceCreate(tag, callback);
    if (made == 0) return false;
    id_ = made;
    taken_ = true;
    return true;
  }
  // The owner's space, its old content purged, for the new one; false when
  // it cannot be reused.
  bool Reuse(int32_t tag, DataSpaceCallback callback) {
    taken_ = true;
    return DataSpaceReuse(id_, tag, callback);
  }
  // A block of bytes as the content of the owner's space, made or reused
  // (DataSpaceAllocBlock, with its errors).
  void* AllocBlock(int32_t tag, DataSpaceCallback callback, std::size_t bytes) {
    taken_ = true;
    return DataSpaceAllocBlock(id_, tag, callback, bytes);
  }
  void Attach(void* content) { DataSpaceAttach(id_, content); }
  // Commits the content; true when the space is live. A space without
  // content stays pending and goes at the guard's end.
  bool Commit() {
    DataSpaceCommit(id_);
    committed_ = DataSpaceIsActive(id_);
    return committed_;
  }
  int32_t Id() const { return id_; }

private:
  int32_t& id_;
  bool taken_ = false;
  bool committed_ = false;
};

// Locks an object space and gives its object (null when purged, pending or
// not an object space).
DataSpaceObject* DataSpaceLockHeldObject(int32_t tag, int32_t id);

// The owner's scoped access to an object space.
template <class T> class DataSpaceHandle {
public:
  DataSpaceHandle(int32_t& idField, int32_t lockTag) : id(idField), tag(lockTag), object(nullptr) {
    if (id != 0) object = static_cast<T*>(DataSpaceLockHeldObject(tag, id));
  }
  ~DataSpaceHandle() {
    if (id != 0) DataSpaceUnlock(id);
  }
  DataSpaceHandle(const DataSpaceHandle&) = delete;
  DataSpaceHandle& operator=(const DataSpaceHandle&) = delete;

  bool IsValid() const { return object != nullptr; }
  T* Get() const { return object; }

  // Takes the object: one that cannot be stored (the space cannot be made
  // or reused) is deleted, and the error goes on to the caller.
  T* Set(T* newObject) {
    if (!newObject) return nullptr;
    std::unique_ptr<T> owned(newObject);
    if (id != 0) {
      if (!DataSpaceReuse(id, tag, NoCallback())) {
        MemErrorScope making;
        throw DataSpace_Reuse("./memory", 318);
      }
    } else {
      int32_t made = DataSpaceCreate(tag, NoCallback());
      if (made == 0) {
        MemErrorScope making;
        throw DataSpace_Create("./memory", 308);
      }
      id = made;
    }
    object = owned.release();
    DataSpaceSetObject(id, object);
    return object;
  }
  void Commit() { DataSpaceCommit(id); }
  void SetPriority(int32_t priority) { DataSpaceSetPriority(id, priority); }

  static DataSpaceCallback NoCallback() { return nullptr; }

private:
  int32_t& id;
  int32_t tag;
  T* object;
};

// Work arrays an owner keeps from pass to pass (T, an object that holds
// them) in an object space of their own: a purge takes them like any cached
// content, least recently used first, and the next pass makes them anew. A
// Use holds them locked for the scope of one pass, so that no purge takes
// them while they are in use; the owner's end deletes the space and the
// arrays with it.
template <class T> class DataSpaceWork {
public:
  explicit DataSpaceWork(int32_t tag) : tag_(tag) {}
  ~DataSpaceWork() { Drop(); }
  DataSpaceWork(const DataSpaceWork&) = delete;
  DataSpaceWork& operator=(const DataSpaceWork&) = delete;

  // The arrays for one pass: the kept ones, or new ones when there were
  // none (the memory manager's errors when the space cannot be made).
  class Use {
  public:
    explicit Use(DataSpaceWork& work) : handle_(work.id_, work.tag_) {
      if (handle_.IsValid()) return;
      twSetNewSite("memory", __LINE__);
      T* made = new T();
      twClearNewSite();
      handle_.Set(made);
      handle_.Commit();
    }
    T& operator*() const { return *handle_.Get(); }
    T* operator->() const { return handle_.Get(); }

  private:
    DataSpaceHandle<T> handle_;
  };

  // The space, 0 before the first pass.
  int32_t Id() const { return id_; }
  // Deletes the space with its arrays (the next pass makes them anew).
  void Drop() {
    if (id_ == 0) return;
    DataSpaceDeleteActive(id_);
    DataSpaceDiscardPending(id_);
    id_ = 0;
  }

private:
  int32_t id_ = 0;
  int32_t tag_;
};

#endif

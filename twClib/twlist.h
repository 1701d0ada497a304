// twList<T> and twListIter<T>: the class library's doubly linked list and its
// cursor.
//
// The list keeps a head sentinel before the first element and a tail sentinel
// after the last, so every element entry has two neighbours. All linking goes
// through DoInsert and DoDelete, which stop the process when asked to link or
// unlink beyond a sentinel (a broken invariant, not an input error).
//
// The cursor walks forward (direction 0) or backward, reports the end once
// (null) and, with wrap, starts again at the first element of its direction.
// It survives the removal of the entry it stands on by remembering that
// entry's neighbours, so removing inside a walk neither skips nor repeats.
//
// Every element costs two heap blocks (entry and holder); an allocation that
// yields no storage raises twList_Alloc and links nothing.
#ifndef TWCLIB_TWLIST_H
#define TWCLIB_TWLIST_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "twClib/twalloc.h"
#include "twClib/twerror.h"

template <class T> class twList;
template <class T> class twListIter;

// The holder of one element; a pointer to it is a pointer to the element.
template <class T> class twListEntryData {
public:
  explicit twListEntryData(const T& value) : value(value) {}
  T value;
};

template <class T> class twListEntry {
public:
  // A sentinel.
  twListEntry() : data(nullptr), previous(nullptr), next(nullptr) {}

  // An element entry holding a copy of value.
  explicit twListEntry(const T& value) : data(nullptr), previous(nullptr), next(nullptr) {
    data = twNewObjectAt<twListEntryData<T>>("twList", __LINE__, value);
    if (!data) throw twList_Alloc("twList", __LINE__);
  }

  ~twListEntry() {
    delete data;
    data = nullptr;
  }

  twListEntry(const twListEntry&) = delete;
  twListEntry& operator=(const twListEntry&) = delete;

  twListEntryData<T>* data;
  twListEntry* previous;
  twListEntry* next;
};

template <class T> class twList {
public:
  twList() : count_(0) {
    head_.next = &tail_;
    tail_.previous = &head_;
  }

  ~twList() {
    twListEntry<T>* e = head_.next;
    while (e && e != &tail_) {
      twListEntry<T>* n = e->next;
      delete e;
      e = n;
    }
  }

  twList(const twList&) = delete;
  twList& operator=(const twList&) = delete;

  // Appends a copy of value as the last element.
  void Append(const T& value) { DoInsert(tail_.previous, NewEntry(value), &tail_); }

  // Inserts a copy of value as the first element.
  void Insert(const T& value) { DoInsert(&head_, NewEntry(value), head_.next); }

  int IsEmpty() const { return head_.next == &tail_; }
  int GetCount() const { return count_; }

  // The first element, or null when the list is empty.
  T* First() { return IsEmpty() ? nullptr : &head_.next->data->value; }

  // Copies the first element into out: 1, or 0 when the list is empty.
  int GetFirst(T& out) const {
    if (IsEmpty()) return 0;
    out = head_.next->data->value;
    return 1;
  }

  // Removes and frees the first element: 1, or 0 when the list is empty.
  int RemoveFirst() {
    if (IsEmpty()) return 0;
    DoDelete(head_.next);
    return 1;
  }

  // Links e between p and n (which must be neighbours).
  void DoInsert(twListEntry<T>* p, twListEntry<T>* e, twListEntry<T>* n) {
    if (!p->next) {
      fputs("twList::DoInsert: Attempt to insert after end of list\n", stderr);
      abort();
    }
    if (!n->previous) {
      fputs("twList::DoInsert: Attempt to insert before beginning of list\n", stderr);
      abort();
    }
    e->previous = p;
    e->next = n;
    p->next = e;
    n->previous = e;
    ++count_;
  }

  // Unlinks and frees e with its element.
  void DoDelete(twListEntry<T>* e) {
    if (!e->next) {
      fputs("twList::DoDelete: Attempt to delete past end of list\n", stderr);
      abort();
    }
    if (!e->previous) {
      fputs("twList::DoDelete: Attempt to delete past beginning of list\n", stderr);
      abort();
    }
    e->previous->next = e->next;
    e->next->previous = e->previous;
    delete e;
    --count_;
  }

  twListEntry<T>* GetHead() { return &head_; }
  twListEntry<T>* GetTail() { return &tail_; }

private:
  friend class twListIter<T>;

  static twListEntry<T>* NewEntry(const T& value) {
    twListEntry<T>* e = twNewObjectAt<twListEntry<T>>("twList", __LINE__, value);
    if (!e) throw twList_Alloc("twList", __LINE__);
    return e;
  }

  twListEntry<T> head_;
  twListEntry<T> tail_;
  int32_t count_;
};

// Flags of twListIter::CurrPos.
enum { twListPosFirst = 1, twListPosLast = 2, twListPosMiddle = 4, twListPosHead = 8, twListPosTail = 16 };

template <class T> class twListIter {
public:
  twListIter(twList<T>& list, int direction = 0, int wrap = 1) {
    CommonInit();
    list_ = &list;
    direction_ = direction;
    wrap_ = wrap;
  }

  // An iterator not yet attached to a list (attach with SetList/Attach).
  twListIter() : list_(nullptr), direction_(0), wrap_(1) { CommonInit(); }

  twListIter(const twListIter&) = default;
  twListIter& operator=(const twListIter&) = default;

  void CommonInit() {
    cursor_ = nullptr;
    removed_ = 0;
    savedNext_ = nullptr;
    savedPrevious_ = nullptr;
  }

  void SetList(twList<T>& list) {
    CommonInit();
    list_ = &list;
  }
  void Attach(twList<T>& list) { SetList(list); }

  void Reset() {
    cursor_ = nullptr;
    removed_ = 0;
  }

  void SetDirection(int direction) {
    direction_ = direction;
    if (cursor_ && (cursor_ == Head() || cursor_ == Tail())) {
      cursor_ = nullptr;
      removed_ = 0;
    }
  }
  int GetDirection() const { return direction_; }
  int GetWrap() const { return wrap_; }

  // One step in the direction; the element now under the cursor, or null at
  // a sentinel.
  T* operator()() {
    if (!list_) return nullptr;
    if (direction_ == 0) {
      if (cursor_ == Tail()) {
        if (wrap_) cursor_ = Head()->next;
      } else if (cursor_) {
        cursor_ = cursor_->next;
      } else {
        cursor_ = (removed_ && savedNext_) ? savedNext_ : Head()->next;
      }
    } else {
      if (cursor_ == Head()) {
        if (wrap_) cursor_ = Tail()->previous;
      } else if (cursor_) {
        cursor_ = cursor_->previous;
      } else {
        cursor_ = (removed_ && savedPrevious_) ? savedPrevious_ : Tail()->previous;
      }
    }
    removed_ = 0;
    return ReturnEntry(cursor_);
  }

  // The element the cursor designates, without moving.
  T* GetCurrEntry() {
    if (!list_) return nullptr;
    twListEntry<T>* e = Designated();
    if (!e)
      e = direction_ == 0 ? Head()->next : Tail()->previous;
    else if (e == Head())
      e = Head()->next;
    else if (e == Tail())
      e = Tail()->previous;
    return ReturnEntry(e);
  }

  // Where the cursor stands (twListPos* flags, combined).
  int CurrPos() {
    if (!list_) return 0;
    twListEntry<T>* e = Designated();
    if (!e) e = direction_ == 0 ? Head() : Tail();
    int flags = 0;
    const bool empty = list_->IsEmpty();
    if (e == Head()) flags |= twListPosHead;
    if (e == Tail()) flags |= twListPosTail;
    if (!empty && e == Head()->next) flags |= twListPosFirst;
    if (!empty && e == Tail()->previous) flags |= twListPosLast;
    if (flags == 0) flags = twListPosMiddle;
    return flags;
  }

  // Links a copy of value after the cursor; the cursor does not move.
  void InsertAfter(const T& value) {
    if (!list_) return;
    twListEntry<T>* e = twList<T>::NewEntry(value);
    twListEntry<T>* p = cursor_;
    if (!cursor_ && removed_) {
      p = savedPrevious_ ? savedPrevious_ : Head();
      savedNext_ = e;
    }
    if (!p)
      p = direction_ == 0 ? Head() : Tail()->previous;
    else if (p == Tail())
      p = Tail()->previous;
    list_->DoInsert(p, e, p->next);
  }

  // Links a copy of value before the cursor; the cursor does not move.
  void InsertBefore(const T& value) {
    if (!list_) return;
    twListEntry<T>* e = twList<T>::NewEntry(value);
    twListEntry<T>* n = cursor_;
    if (!cursor_ && removed_) {
      n = savedNext_ ? savedNext_ : Tail();
      savedPrevious_ = e;
    }
    if (!n)
      n = direction_ == 0 ? Head()->next : Tail();
    else if (n == Head())
      n = Head()->next;
    list_->DoInsert(n->previous, e, n);
  }

  // Unlinks and frees the entry under the cursor, remembering its
  // neighbours; a second call in a row removes the following element.
  void RemoveCurrEntry() {
    if (!list_) return;
    if (!cursor_ && removed_) {
      twListEntry<T>* e = direction_ == 0 ? savedNext_ : savedPrevious_;
      // Past the last element there is nothing more to remove; stay in
      // the removed state so the next step still reports the end.
      if (!e || e == Head() || e == Tail()) return;
      cursor_ = e;
    }
    if (!cursor_ || cursor_ == Head() || cursor_ == Tail()) return;
    savedNext_ = cursor_->next;
    savedPrevious_ = cursor_->previous;
    list_->DoDelete(cursor_);
    cursor_ = nullptr;
    removed_ = 1;
  }

  // The element of an entry; null for a null entry and for the sentinels.
  static T* ReturnEntry(twListEntry<T>* e) {
    if (!e || !e->data) return nullptr;
    return &e->data->value;
  }

private:
  twListEntry<T>* Head() { return &list_->head_; }
  twListEntry<T>* Tail() { return &list_->tail_; }

  // Step 1 of GetCurrEntry and CurrPos: the cursor, or in the removed state
  // the saved neighbour in the direction of travel.
  twListEntry<T>* Designated() {
    twListEntry<T>* e = cursor_;
    if (!e && removed_) e = direction_ == 0 ? savedNext_ : savedPrevious_;
    return e;
  }

  twListEntry<T>* cursor_;
  twList<T>* list_;
  int32_t removed_;
  twListEntry<T>* savedNext_;
  twListEntry<T>* savedPrevious_;
  int32_t direction_;
  int32_t wrap_;
};

#endif

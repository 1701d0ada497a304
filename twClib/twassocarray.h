// twAssocArray<Key_t, Data_t>: the class library's map from keys to values.
//
// A hash table with a bucket count fixed at construction; each bucket is a
// twList of {key, data} pairs, newest first. It is read and written through a
// subscript that yields a proxy (twAssocArray_ListRef): converting the proxy
// reads (raising twNoSuchEntry when the key is absent), assigning to it stores
// (insert or overwrite), and -- deletes the key.
//
//     table["a"] = 5;             // store
//     int v = table["a"];         // read; twNoSuchEntry when absent
//     --table["a"];               // delete; an absent key is no error
//     table.Exists("a");          // test without raising
//
// The bucket of a key comes from HashIt(bucks, key): overloads for twString,
// unsigned and int keys are here; a key class supplies its own HashIt beside
// its definition (found when the template is instantiated).
#ifndef TWCLIB_TWASSOCARRAY_H
#define TWCLIB_TWASSOCARRAY_H

#include <cstdint>

#include "twClib/twalloc.h"
#include "twClib/twerror.h"
#include "twClib/twlist.h"
#include "twClib/twstring.h"

// Text keys: a null string goes to bucket 0, every text (the empty one
// included) to buckets 1..bucks-1.
int HashIt(int bucks, const twString& key);
// Unsigned and int keys: the key modulo the bucket count, both unsigned.
int HashIt(int bucks, unsigned key);
int HashIt(int bucks, int key);

template <class Key_t, class Data_t> class twAssocArray_Entry {
public:
  twAssocArray_Entry(const Key_t& key, const Data_t& data) : key(key), data(data) {}
  Key_t key;
  Data_t data;
};

template <class Key_t, class Data_t> class twAssocArray;

// The subscript proxy: the array and its own copy of the key.
template <class Key_t, class Data_t> class twAssocArray_ListRef {
public:
  twAssocArray_ListRef(twAssocArray<Key_t, Data_t>* array, const Key_t& key) : array_(array), key_(key) {}

  // The data stored under the key, by value.
  operator Data_t() const {
    const Data_t* p = array_->RetreiveFromList(key_);
    if (!p) throw twNoSuchEntry("twAssocArray", 173);
    return *p;
  }

  // Stores value under the key; returns it, so stores chain.
  Data_t operator=(const Data_t& value) {
    array_->AddToList(key_, value);
    return value;
  }

  // table[a] = table[b] stores the value read under b.
  Data_t operator=(const twAssocArray_ListRef& other) { return *this = static_cast<Data_t>(other); }

  // Removes the key.
  twAssocArray_ListRef& operator--() {
    array_->RemoveFromList(key_);
    return *this;
  }

  const Key_t& Key() const { return key_; }

private:
  twAssocArray<Key_t, Data_t>* array_;
  Key_t key_;
};

namespace twAssocArrayDetail {
// Unqualified call at instantiation, so a key class's own HashIt is found.
template <class Key_t> int Bucket(int bucks, const Key_t& key) { return HashIt(bucks, key); }
} // namespace twAssocArrayDetail

template <class Key_t, class Data_t> class twAssocArray {
public:
  using Entry = twAssocArray_Entry<Key_t, Data_t>;
  using Bucket = twList<Entry>;
  using ListRef = twAssocArray_ListRef<Key_t, Data_t>;

  // bucks: number of buckets (at least 2 for text keys); below 1 taken as 1.
  explicit twAssocArray(int bucks) : buckets_(nullptr), bucks_(bucks < 1 ? 1 : bucks) {
    buckets_ = twNewArrayAt<Bucket>("twAssocArray", __LINE__, bucks_);
    if (!buckets_) throw twInvalidAlloc("twAssocArray", __LINE__);
  }

  ~twAssocArray() { delete[] buckets_; }

  twAssocArray(const twAssocArray&) = delete;
  twAssocArray& operator=(const twAssocArray&) = delete;

  ListRef operator[](const Key_t& key) { return ListRef(this, key); }

  int Exists(const Key_t& key) { return Find(BucketOf(key), key) != nullptr; }

  // The data stored under key, or null when absent.
  Data_t* RetreiveFromList(const Key_t& key) {
    Entry* p = Find(BucketOf(key), key);
    return p ? &p->data : nullptr;
  }

  // Overwrites the data of key, or inserts a new pair at the front of its
  // bucket.
  void AddToList(const Key_t& key, const Data_t& data) {
    Bucket& list = BucketOf(key);
    Entry* p = Find(list, key);
    if (p)
      p->data = data;
    else
      list.Insert(Entry(key, data));
  }

  // Removes key with its data; an absent key is no error.
  void RemoveFromList(const Key_t& key) { Delete(BucketOf(key), key); }

  // The first pair of list whose key equals key, or null.
  static Entry* Find(Bucket& list, const Key_t& key) {
    twListIter<Entry> it(list);
    while (Entry* e = it())
      if (e->key == key) return e;
    return nullptr;
  }

  // Removes every pair of list whose key equals key.
  static void Delete(Bucket& list, const Key_t& key) {
    twListIter<Entry> it(list);
    while (Entry* e = it())
      if (e->key == key) it.RemoveCurrEntry();
  }

  int GetBucks() const { return bucks_; }
  int BucketNumber(const Key_t& key) const { return Clamp(twAssocArrayDetail::Bucket(bucks_, key)); }

private:
  int Clamp(int b) const { return (b < 0 || b >= bucks_) ? 0 : b; }
  Bucket& BucketOf(const Key_t& key) { return buckets_[BucketNumber(key)]; }

  Bucket* buckets_;
  int32_t bucks_;
};

#endif

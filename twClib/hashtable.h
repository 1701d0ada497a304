// A plain chained hash table of untyped key and value pointers, with hashing
// and key comparison supplied by the caller. The table does not own keys or
// values: the deleting operations take release functions for them. Its memory
// comes from the runtime's malloc, not from the program's memory manager.
#ifndef TWCLIB_HASHTABLE_H
#define TWCLIB_HASHTABLE_H

#include <cstddef>

using HashFunc_t = int (*)(const void* key);
// Non-zero when the two keys are equal.
using HashCompare_t = int (*)(const void* entryKey, const void* searchKey);
using HashRelease_t = void (*)(void* keyOrValue);

struct HashEntry {
  void* key = nullptr;
  void* value = nullptr;
  HashEntry* next = nullptr;
};

struct HashTable {
  int buckets = 0;
  HashEntry** chains = nullptr;
  HashFunc_t hash = nullptr;
  HashCompare_t compare = nullptr;
};

// A table with all chains empty, or null when memory runs out (nothing stays
// allocated then) or when buckets is below 1 or a function is missing.
HashTable* HashCreate(int buckets, HashFunc_t hash, HashCompare_t compare);
// HashFreeAll, then releases the table itself. A null table is ignored.
void HashDestroy(HashTable* table, HashRelease_t freeKey, HashRelease_t freeValue);

// Finds by key->key and optionally inserts key->key with key->value:
// mode 0 finds; mode 1 finds or inserts; mode 2 inserts only when absent (null
// when present); other modes give null. Null for a null table or a failed
// allocation.
HashEntry* HashLookup(HashTable* table, const HashEntry* key, unsigned mode);
// Releases (when given) the key and value of the equal entry, unlinks and
// frees it and returns 1; returns 0 when there is none.
int HashDelete(HashTable* table, const HashEntry* key, HashRelease_t freeKey, HashRelease_t freeValue);
// Releases and frees every entry; the chains are left empty.
void HashFreeAll(HashTable* table, HashRelease_t freeKey, HashRelease_t freeValue);

// found: the entry with an equal key or null; link: the place that points to
// it, or the null link at the end of the chain where an insertion goes.
void HashFind(HashTable* table, const HashEntry* key, HashEntry** found, HashEntry*** link);
// A new entry at link (its next is the old content of link); null when link
// is null or memory runs out.
HashEntry* HashNewEntry(HashEntry** link, void* key, void* value);
// Makes link point past the entry and frees it.
void HashUnlink(HashEntry** link, HashEntry* entry);

// The chain a hash value belongs to: by its absolute value modulo the bucket
// count; the most negative hash has no absolute value and goes to chain 0.
int HashBucket(int hash, int buckets);

// The allocation functions of the table (malloc and free unless replaced, for
// tests that make allocation fail). Null restores the default.
using HashAlloc_t = void* (*)(std::size_t size);
using HashFree_t = void (*)(void* block);
void HashSetAllocator(HashAlloc_t alloc, HashFree_t release);

#endif

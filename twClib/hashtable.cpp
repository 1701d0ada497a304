/*
 * Implements the chained table declared in hashtable.h. HashCreate allocates the table and a
 * nulled array of chain heads. HashFind walks the chain HashBucket picks and reports both the
 * equal entry and the link pointing at it, and the lookup, delete and free operations work through
 * that link. Every block comes from Allocate and goes back through Release, so a replacement
 * allocator must supply matching functions. Keys and values are released only through the
 * functions the caller passes.
 */
#include "twClib/hashtable.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>

namespace {

// Null in either pointer selects malloc or free.
std::atomic<HashAlloc_t> gAlloc{nullptr};
std::atomic<HashFree_t> gFree{nullptr};

void* Allocate(std::size_t size) {
  const HashAlloc_t alloc = gAlloc.load();
  return alloc ? alloc(size) : std::malloc(size);
}

void Release(void* block) {
  const HashFree_t release = gFree.load();
  if (release)
    release(block);
  else
    std::free(block);
}

} // namespace

void HashSetAllocator(HashAlloc_t alloc, HashFree_t release) {
  gAlloc.store(alloc);
  gFree.store(release);
}

int HashBucket(int hash, int buckets) {
  // The most negative hash is sent to chain 0 because negating it would overflow.
  if (buckets < 1 || hash == INT_MIN) return 0;
  const int magnitude = hash < 0 ? -hash : hash;
  // The modulo is skipped when it would change nothing; for example, hash -7 with 5 buckets gives
  // magnitude 7 and chain 2.
  return magnitude < buckets ? magnitude : magnitude % buckets;
}

HashTable* HashCreate(int buckets, HashFunc_t hash, HashCompare_t compare) {
  if (buckets < 1 || !hash || !compare) return nullptr;
  void* block = Allocate(sizeof(HashTable));
  if (!block) return nullptr;
  auto* table = new (block) HashTable;
  auto* chains = static_cast<HashEntry**>(Allocate(sizeof(HashEntry*) * static_cast<std::size_t>(buckets)));
  if (!chains) {
    Release(table);
    return nullptr;
  }
  for (int i = 0; i < buckets; ++i) chains[i] = nullptr;
  table->buckets = buckets;
  table->chains = chains;
  table->hash = hash;
  table->compare = compare;
  return table;
}

void HashDestroy(HashTable* table, HashRelease_t freeKey, HashRelease_t freeValue) {
  if (!table) return;
  HashFreeAll(table, freeKey, freeValue);
  Release(table->chains);
  Release(table);
}

void HashFind(HashTable* table, const HashEntry* key, HashEntry** found, HashEntry*** link) {
  if (found) *found = nullptr;
  if (link) *link = nullptr;
  if (!table || !key) return;
  // The search stops at the first entry compare calls equal, so place ends at that entry's link or
  // at the chain's closing null.
  HashEntry** place = &table->chains[HashBucket(table->hash(key->key), table->buckets)];
  while (*place && !table->compare((*place)->key, key->key)) place = &(*place)->next;
  if (found) *found = *place;
  if (link) *link = place;
}

HashEntry* HashNewEntry(HashEntry** link, void* key, void* value) {
  if (!link) return nullptr;
  void* block = Allocate(sizeof(HashEntry));
  if (!block) return nullptr;
  auto* entry = new (block) HashEntry;
  entry->key = key;
  entry->value = value;
  // From HashFind's end-of-chain link the old content is null, so lookups add new entries at the
  // chain's end.
  entry->next = *link;
  *link = entry;
  return entry;
}

void HashUnlink(HashEntry** link, HashEntry* entry) {
  if (!link || !entry) return;
  *link = entry->next;
  Release(entry);
}

HashEntry* HashLookup(HashTable* table, const HashEntry* key, unsigned mode) {
  if (!table || !key || mode > 2) return nullptr;
  HashEntry* found = nullptr;
  HashEntry** link = nullptr;
  HashFind(table, key, &found, &link);
  switch (mode) {
  case 0:
    return found;
  case 1:
    return found ? found : HashNewEntry(link, key->key, key->value);
  default:
    // A present key and a failed allocation both give null here.
    return found ? nullptr : HashNewEntry(link, key->key, key->value);
  }
}

int HashDelete(HashTable* table, const HashEntry* key, HashRelease_t freeKey, HashRelease_t freeValue) {
  HashEntry* found = nullptr;
  HashEntry** link = nullptr;
  HashFind(table, key, &found, &link);
  if (!found) return 0;
  // The key and value are released before HashUnlink frees the entry that holds them.
  if (freeKey) freeKey(found->key);
  if (freeValue) freeValue(found->value);
  HashUnlink(link, found);
  return 1;
}

void HashFreeAll(HashTable* table, HashRelease_t freeKey, HashRelease_t freeValue) {
  if (!table) return;
  for (int i = 0; i < table->buckets; ++i) {
    HashEntry* entry = table->chains[i];
    while (entry) {
      // next is read before Release frees the entry.
      HashEntry* next = entry->next;
      if (freeKey) freeKey(entry->key);
      if (freeValue) freeValue(entry->value);
      Release(entry);
      entry = next;
    }
    // The chain heads are nulled so the table stays usable after being emptied.
    table->chains[i] = nullptr;
  }
}

#include "twClib/twassocarray.h"

int HashIt(int bucks, const twString& key) {
  const char* text = key;
  if (!text || bucks < 2) return 0; // with one bucket every key shares it
  int32_t h = 1;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    // h stays in 1..bucks-1, so the product fits in 32 bits.
    h = static_cast<int32_t>((static_cast<int64_t>(*c) * h) % (bucks - 1)) + 1;
  }
  return h % bucks;
}

int HashIt(int bucks, unsigned key) {
  return bucks < 1 ? 0 : static_cast<int>(key % static_cast<unsigned>(bucks));
}

int HashIt(int bucks, int key) { return HashIt(bucks, static_cast<unsigned>(key)); }

/*
 * Converts the 48-byte slice definition to and from SliceDefinitionWords through kRows, which
 * pairs each field's offset in the bytes with its member's offsetof position, so the struct's own
 * alignment and padding never reach the bytes.
 */
#include "link/slicedefinition.h"

#include <cstring>

namespace {

#define ROW(name, off, real, m)                                                                              \
  { name, off, real, offsetof(SliceDefinitionWords, m) }
// Rows in byte order; the last, yaw at 40, ends at 48.
const SliceDefinitionRow kRows[] = {
    ROW("action", 0, false, action),         ROW("axis", 4, false, plane.axis),
    ROW("kind", 8, false, plane.kind),       ROW("position", 12, true, plane.position),
    ROW("reset", 20, false, plane.reset),    ROW("cells U", 24, false, plane.cellsU),
    ROW("cells V", 28, false, plane.cellsV), ROW("pitch", 32, true, plane.pitch),
    ROW("yaw", 40, true, plane.yaw),
};
#undef ROW

// Least significant byte first, whatever the host's byte order.
void StoreLE(uint8_t* at, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t LoadLE(const uint8_t* at, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<uint64_t>(at[i]) << (8 * i);
  return v;
}

} // namespace

const SliceDefinitionRow* SliceDefinitionRows(std::size_t* count) {
  if (count) *count = sizeof kRows / sizeof kRows[0];
  return kRows;
}

// A real goes out as the 8 bytes of its bit pattern, an int as its 32 bits.
void EncodeSliceDefinition(const SliceDefinitionWords& words, uint8_t* bytes48) {
  const auto* base = reinterpret_cast<const unsigned char*>(&words);
  for (const SliceDefinitionRow& r : kRows) {
    if (r.real) {
      double d;
      std::memcpy(&d, base + r.member, sizeof d);
      uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      StoreLE(bytes48 + r.offset, bits, 8);
    } else {
      int32_t i;
      std::memcpy(&i, base + r.member, sizeof i);
      StoreLE(bytes48 + r.offset, static_cast<uint32_t>(i), 4);
    }
  }
}

// The words start from their defaults; a 32-bit field is cast through uint32 so a negative value
// comes back intact.
SliceDefinitionWords DecodeSliceDefinition(const uint8_t* bytes48) {
  SliceDefinitionWords words;
  auto* base = reinterpret_cast<unsigned char*>(&words);
  for (const SliceDefinitionRow& r : kRows) {
    if (r.real) {
      uint64_t bits = LoadLE(bytes48 + r.offset, 8);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      std::memcpy(base + r.member, &d, sizeof d);
    } else {
      int32_t i = static_cast<int32_t>(static_cast<uint32_t>(LoadLE(bytes48 + r.offset, 4)));
      std::memcpy(base + r.member, &i, sizeof i);
    }
  }
  return words;
}

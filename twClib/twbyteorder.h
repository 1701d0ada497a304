// Fixed byte orders of files and link records. The link is little-endian;
// colour, scale, transform and map-cache files store their numbers
// big-endian. Every multi-byte field on the wire or on file is read and
// written through these, one field at a time, so no layout depends on the
// host's byte order or on struct packing.
#ifndef TWCLIB_TWBYTEORDER_H
#define TWCLIB_TWBYTEORDER_H

#include <cstdint>
#include <cstring>

namespace tw {

inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t GetLE64(const uint8_t* p) {
  return static_cast<uint64_t>(GetLE32(p)) | static_cast<uint64_t>(GetLE32(p + 4)) << 32;
}
inline uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t GetBE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}
inline uint64_t GetBE64(const uint8_t* p) {
  return static_cast<uint64_t>(GetBE32(p)) << 32 | static_cast<uint64_t>(GetBE32(p + 4));
}

inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutLE64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void PutBE64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}

// Signed and floating-point fields: the same bytes, reinterpreted.
inline int16_t GetLEI16(const uint8_t* p) { return static_cast<int16_t>(GetLE16(p)); }
inline int16_t GetBEI16(const uint8_t* p) { return static_cast<int16_t>(GetBE16(p)); }
inline int32_t GetLEI32(const uint8_t* p) { return static_cast<int32_t>(GetLE32(p)); }
inline int32_t GetBEI32(const uint8_t* p) { return static_cast<int32_t>(GetBE32(p)); }
inline float BitsToFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline uint32_t FloatToBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}
inline double BitsToDouble(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline uint64_t DoubleToBits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}
inline float GetLEF32(const uint8_t* p) { return BitsToFloat(GetLE32(p)); }
inline double GetLEF64(const uint8_t* p) { return BitsToDouble(GetLE64(p)); }
inline float GetBEF32(const uint8_t* p) { return BitsToFloat(GetBE32(p)); }
inline double GetBEF64(const uint8_t* p) { return BitsToDouble(GetBE64(p)); }
inline void PutLEF32(uint8_t* p, float v) { PutLE32(p, FloatToBits(v)); }
inline void PutLEF64(uint8_t* p, double v) { PutLE64(p, DoubleToBits(v)); }
inline void PutBEF32(uint8_t* p, float v) { PutBE32(p, FloatToBits(v)); }
inline void PutBEF64(uint8_t* p, double v) { PutBE64(p, DoubleToBits(v)); }

} // namespace tw

#endif

#include "link/messagerecord.h"

#include <algorithm>
#include <cassert>

namespace {
void PutLE(uint8_t* p, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t GetLE(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}
[[maybe_unused]] bool InPayload(int off, size_t n) {
  return off >= 0 && static_cast<size_t>(off) + n <= kMaxPayload;
}
} // namespace

void MessageRecord::PutI32Raw(int at, int32_t v) { PutLE(bytes_ + at, static_cast<uint32_t>(v), 4); }

int32_t MessageRecord::GetI32Raw(int at) const {
  return static_cast<int32_t>(static_cast<uint32_t>(GetLE(bytes_ + at, 4)));
}

void MessageRecord::PutI16(int off, int16_t v) {
  assert(InPayload(off, 2));
  PutLE(Payload() + off, static_cast<uint16_t>(v), 2);
}

void MessageRecord::PutF32(int off, float v) {
  assert(InPayload(off, 4));
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutLE(Payload() + off, bits, 4);
}

void MessageRecord::PutF64(int off, double v) {
  assert(InPayload(off, 8));
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  PutLE(Payload() + off, bits, 8);
}

void MessageRecord::PutText(int off, int width, const std::string& text, bool nulLast) {
  assert(InPayload(off, width));
  size_t limit = static_cast<size_t>(nulLast ? width - 1 : width);
  size_t n = strnlen(text.c_str(), std::min(limit, text.size()));
  std::memset(Payload() + off, 0, width);
  std::memcpy(Payload() + off, text.data(), n);
}

void MessageRecord::PutBytes(int off, const void* data, size_t n) {
  assert(InPayload(off, n));
  std::memcpy(Payload() + off, data, n);
}

int16_t MessageRecord::I16(int off) const {
  return static_cast<int16_t>(static_cast<uint16_t>(GetLE(Payload() + off, 2)));
}

float MessageRecord::F32(int off) const {
  uint32_t bits = static_cast<uint32_t>(GetLE(Payload() + off, 4));
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

double MessageRecord::F64(int off) const {
  uint64_t bits = GetLE(Payload() + off, 8);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

std::string MessageRecord::Text(int off, int width) const {
  assert(InPayload(off, width));
  const char* p = reinterpret_cast<const char*>(Payload() + off);
  return std::string(p, strnlen(p, width));
}

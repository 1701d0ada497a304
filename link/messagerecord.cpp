/*
 * Implements MessageRecord's field access. Each value is written or read little-endian through the
 * tw byte-order helpers at the payload offset plus 4, since the type word occupies bytes 0 to 3.
 * Bounds are checked by assert only, so the checks vanish in builds with NDEBUG.
 */
#include "link/messagerecord.h"

#include "twClib/twbyteorder.h"

#include <algorithm>
#include <cassert>

namespace {
// Used only inside assert, hence maybe_unused; it checks that the field ends within kMaxPayload.
[[maybe_unused]] bool InPayload(int off, size_t n) {
  return off >= 0 && static_cast<size_t>(off) + n <= kMaxPayload;
}
} // namespace

void MessageRecord::PutI32Raw(int at, int32_t v) { tw::PutLE32(bytes_ + at, static_cast<uint32_t>(v)); }

int32_t MessageRecord::GetI32Raw(int at) const { return tw::GetLEI32(bytes_ + at); }

void MessageRecord::PutI16(int off, int16_t v) {
  assert(InPayload(off, 2));
  tw::PutLE16(Payload() + off, static_cast<uint16_t>(v));
}

void MessageRecord::PutF32(int off, float v) {
  assert(InPayload(off, 4));
  tw::PutLEF32(Payload() + off, v);
}

void MessageRecord::PutF64(int off, double v) {
  assert(InPayload(off, 8));
  tw::PutLEF64(Payload() + off, v);
}

void MessageRecord::PutText(int off, int width, const std::string& text, bool nulLast) {
  assert(InPayload(off, width));
  // For example, width 4 with nulLast and "abcdef" stores "abc" followed by a NUL. strnlen also
  // stops at an embedded NUL.
  size_t limit = static_cast<size_t>(nulLast ? width - 1 : width);
  size_t n = strnlen(text.c_str(), std::min(limit, text.size()));
  // Zeroing the whole field first makes every byte after the copied text NUL.
  std::memset(Payload() + off, 0, width);
  std::memcpy(Payload() + off, text.data(), n);
}

void MessageRecord::PutBytes(int off, const void* data, size_t n) {
  assert(InPayload(off, n));
  std::memcpy(Payload() + off, data, n);
}

int16_t MessageRecord::I16(int off) const { return tw::GetLEI16(Payload() + off); }

float MessageRecord::F32(int off) const { return tw::GetLEF32(Payload() + off); }

double MessageRecord::F64(int off) const { return tw::GetLEF64(Payload() + off); }

std::string MessageRecord::Text(int off, int width) const {
  assert(InPayload(off, width));
  const char* p = reinterpret_cast<const char*>(Payload() + off);
  return std::string(p, strnlen(p, width));
}

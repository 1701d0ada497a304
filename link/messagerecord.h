// The link record: an int32 message type followed by the payload whose length
// the direction and the type fix. Little-endian, packed byte by byte; every
// field is written and read on its own at its payload offset.
#ifndef LINK_MESSAGERECORD_H
#define LINK_MESSAGERECORD_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Largest payload (MSG_PALETTE, BACK_PALETTE) and largest record; every read
// asks for a whole record.
constexpr int kMaxPayload = 1926;
constexpr int kMaxRecord = 4 + kMaxPayload;

class MessageRecord {
public:
  MessageRecord() { Clear(); }

  // Zero-fills the whole buffer, so that no field "not set by the sender"
  // carries stale bytes onto the link.
  void Clear() { std::memset(bytes_, 0, sizeof bytes_); }

  int32_t Type() const { return GetI32Raw(0); }
  void SetType(int32_t type) { PutI32Raw(0, type); }

  // Payload fields by payload offset (the type word comes before them).
  void PutI16(int off, int16_t v);
  void PutI32(int off, int32_t v) { PutI32Raw(4 + off, v); }
  void PutF32(int off, float v);
  void PutF64(int off, double v);
  // Copies at most width bytes of text, the rest of the field NUL; with
  // nulLast at most width - 1, so the field always ends with a NUL.
  void PutText(int off, int width, const std::string& text, bool nulLast);
  void PutBytes(int off, const void* data, size_t n);

  int16_t I16(int off) const;
  int32_t I32(int off) const { return GetI32Raw(4 + off); }
  float F32(int off) const;
  double F64(int off) const;
  // A text field as a string: stops at the first NUL or at the field's width,
  // never reading past the field.
  std::string Text(int off, int width) const;

  uint8_t* Data() { return bytes_; }
  const uint8_t* Data() const { return bytes_; }
  uint8_t* Payload() { return bytes_ + 4; }
  const uint8_t* Payload() const { return bytes_ + 4; }

private:
  void PutI32Raw(int at, int32_t v);
  int32_t GetI32Raw(int at) const;
  uint8_t bytes_[kMaxRecord];
};

#endif

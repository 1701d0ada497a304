/*
 * Defines a row table for each operator's option and reply record and implements OptionRecord_c,
 * which keeps one record's values by field index and moves them to and from little-endian bytes
 * with a table. Numbers of every type are held as double in numbers_ and texts in texts_. Float
 * fields also keep their 32-bit pattern in bits_, which Set, SetF and Decode update and which
 * Encode writes. Decode and DecodeWords fill a record from bytes or received words, Encode writes
 * it back into a zero-filled buffer, and Extent tells how many bytes a table spans.
 */
#include "link/optionrecords.h"

#include "twClib/twbyteorder.h"

#include <cstring>

namespace {

constexpr OptionFieldType I32 = OptionFieldType::I32;
constexpr OptionFieldType F32 = OptionFieldType::F32;
constexpr OptionFieldType TXT = OptionFieldType::Text;

// Bytes a field occupies: a text field its declared width, a number four. For example "x text" at
// 24 with width 257 ends at 281, where "y text" begins.
int FieldBytes(const OptionField& f) { return f.type == TXT ? f.width : 4; }

// Rows in the order of the field enums of the header.
const OptionField kIsoOption[] = {{"zero", 0, I32, 0},     {"unused 1", 4, I32, 0},
                                  {"unused 2", 8, I32, 0}, {"unused 3", 12, I32, 0},
                                  {"level", 16, F32, 0},   {"transparency", 20, I32, 0}};
const OptionField kIsoReply[] = {{"maximum", 0, F32, 0},      {"minimum", 4, F32, 0},
                                 {"colour block", 8, I32, 0}, {"colour control", 12, I32, 0},
                                 {"level", 16, F32, 0},       {"transparency", 20, I32, 0}};

// The contour options span 12 bytes; the reply's two floats below end at byte 8, which is
// kContourReplyOptionsAt, where the option record sits inside the reply.
const OptionField kContourOption[] = {{"high", 0, F32, 0}, {"low", 4, F32, 0}, {"interval", 8, F32, 0}};
const OptionField kContourReply[] = {{"maximum", 0, F32, 0}, {"minimum", 4, F32, 0}};

const OptionField kColFieldOption[] = {{"distortion", 0, F32, 0},
                                       {"distortion on", 4, I32, 0},
                                       {"reserved", 8, I32, 0},
                                       {"transparency", 12, I32, 0}};
// Maximum and minimum take bytes 0-7 and the 64-byte variable text takes bytes 8-71, so the
// embedded option record starts at 72, kColFieldReplyOptionsAt.
const OptionField kColFieldReply[] = {
    {"maximum", 0, F32, 0}, {"minimum", 4, F32, 0}, {"variable", 8, TXT, 64}};

const OptionField kRefLineOption[] = {
    {"x high", 0, F32, 0},  {"x low", 4, F32, 0},  {"x interval", 8, F32, 0},
    {"y high", 12, F32, 0}, {"y low", 16, F32, 0}, {"y interval", 20, F32, 0},
    {"z high", 24, F32, 0}, {"z low", 28, F32, 0}, {"z interval", 32, F32, 0}};
// Six floats fill bytes 0-23, and three 257-byte texts run 24-280, 281-537 and 538-794. The three
// enabled words end at 807, kRefLineReplyOptionsAt, and the 36-byte reference-line option record
// after them ends at 843, kReplyRecordBytes. Offsets from 281 on are not multiples of four, which
// the byte-wise field access copes with.
const OptionField kRefLineReply[] = {
    {"x maximum", 0, F32, 0},   {"y maximum", 4, F32, 0},   {"z maximum", 8, F32, 0},
    {"x minimum", 12, F32, 0},  {"y minimum", 16, F32, 0},  {"z minimum", 20, F32, 0},
    {"x text", 24, TXT, 257},   {"y text", 281, TXT, 257},  {"z text", 538, TXT, 257},
    {"x enabled", 795, I32, 0}, {"y enabled", 799, I32, 0}, {"z enabled", 803, I32, 0}};

// The last row ends at 48 + 4 = 52, so the arrow options fill kOptionRecordBytes exactly.
const OptionField kArrowOption[] = {{"x on", 0, I32, 0},
                                    {"y on", 4, I32, 0},
                                    {"z on", 8, I32, 0},
                                    {"x multiplier", 12, F32, 0},
                                    {"y multiplier", 16, F32, 0},
                                    {"z multiplier", 20, F32, 0},
                                    {"x offset", 24, F32, 0},
                                    {"y offset", 28, F32, 0},
                                    {"z offset", 32, F32, 0},
                                    {"length", 36, F32, 0},
                                    {"colour by magnitude", 40, I32, 0},
                                    {"symbol mode", 44, I32, 0},
                                    {"show missing", 48, I32, 0}};
// Six floats end at byte 24, kArrowReplyOptionsAt.
const OptionField kArrowReply[] = {{"x maximum", 0, F32, 0},  {"y maximum", 4, F32, 0},
                                   {"z maximum", 8, F32, 0},  {"x minimum", 12, F32, 0},
                                   {"y minimum", 16, F32, 0}, {"z minimum", 20, F32, 0}};

const OptionField kStreamOption[] = {{"x multiplier", 0, F32, 0},
                                     {"y multiplier", 4, F32, 0},
                                     {"z multiplier", 8, F32, 0},
                                     {"quality", 12, I32, 0}};
// Nine words end at byte 36, kStreamReplyOptionsAt.
const OptionField kStreamReply[] = {
    {"x in plane", 0, I32, 0},  {"x maximum", 4, F32, 0},  {"x minimum", 8, F32, 0},
    {"y in plane", 12, I32, 0}, {"y maximum", 16, F32, 0}, {"y minimum", 20, F32, 0},
    {"z in plane", 24, I32, 0}, {"z maximum", 28, F32, 0}, {"z minimum", 32, F32, 0}};

const OptionField kShapeOption[] = {{"kind", 0, I32, 0},        {"size factor", 4, F32, 0},
                                    {"upper limit", 8, F32, 0}, {"lower limit", 12, F32, 0},
                                    {"x offset", 16, F32, 0},   {"y offset", 20, F32, 0},
                                    {"z offset", 24, F32, 0},   {"fill pattern", 28, I32, 0}};
const OptionField kLabelOption[] = {{"size", 0, F32, 0},         {"x offset", 4, F32, 0},
                                    {"y offset", 8, F32, 0},     {"z offset", 12, F32, 0},
                                    {"upper limit", 16, F32, 0}, {"lower limit", 20, F32, 0},
                                    {"bad data", 24, I32, 0},    {"point", 28, I32, 0},
                                    {"units", 32, I32, 0},       {"facing", 36, I32, 0}};
// Shared by shapes and labels: two floats ending at byte 8, kRangeReplyOptionsAt.
const OptionField kRangeReply[] = {{"maximum", 0, F32, 0}, {"minimum", 4, F32, 0}};

const OptionField kParticleOption[] = {{"colour mode", 0, I32, 0},
                                       {"height increment", 4, F32, 0},
                                       {"top clip", 8, F32, 0},
                                       {"bottom clip", 12, F32, 0}};

// N is deduced from the array, so a table's count always equals its number of rows.
template <size_t N> constexpr OptionTable Table(const char* name, const OptionField (&rows)[N]) {
  return OptionTable{name, rows, static_cast<int>(N)};
}

} // namespace

const OptionTable kIsoOptionTable = Table("isosurface options", kIsoOption);
const OptionTable kIsoReplyTable = Table("isosurface reply", kIsoReply);
const OptionTable kContourOptionTable = Table("contour options", kContourOption);
const OptionTable kContourReplyTable = Table("contour reply", kContourReply);
const OptionTable kColFieldOptionTable = Table("coloured-field options", kColFieldOption);
const OptionTable kColFieldReplyTable = Table("coloured-field reply", kColFieldReply);
const OptionTable kRefLineOptionTable = Table("reference-line options", kRefLineOption);
const OptionTable kRefLineReplyTable = Table("reference-line reply", kRefLineReply);
const OptionTable kArrowOptionTable = Table("arrow options", kArrowOption);
const OptionTable kArrowReplyTable = Table("arrow reply", kArrowReply);
const OptionTable kStreamOptionTable = Table("streamline options", kStreamOption);
const OptionTable kStreamReplyTable = Table("streamline reply", kStreamReply);
const OptionTable kShapeOptionTable = Table("shape options", kShapeOption);
const OptionTable kLabelOptionTable = Table("label options", kLabelOption);
const OptionTable kRangeReplyTable = Table("range reply", kRangeReply);
const OptionTable kParticleOptionTable = Table("particle options", kParticleOption);

// Pointers to the sixteen exported tables, in a new vector at each call.
std::vector<const OptionTable*> AllOptionTables() {
  return {&kIsoOptionTable,      &kIsoReplyTable,      &kContourOptionTable, &kContourReplyTable,
          &kColFieldOptionTable, &kColFieldReplyTable, &kRefLineOptionTable, &kRefLineReplyTable,
          &kArrowOptionTable,    &kArrowReplyTable,    &kStreamOptionTable,  &kStreamReplyTable,
          &kShapeOptionTable,    &kLabelOptionTable,   &kRangeReplyTable,    &kParticleOptionTable};
}

// Every field starts at zero: numbers 0.0, float bits all zero (the pattern of +0.0f) and texts
// empty, so a fresh record encodes to zeros.
OptionRecord_c::OptionRecord_c(const OptionTable& table)
    : table_(&table), numbers_(static_cast<size_t>(table.count), 0.0),
      bits_(static_cast<size_t>(table.count), 0u), texts_(static_cast<size_t>(table.count)) {}

// Float fields are rebuilt from bits_ rather than numbers_, so the result is exactly the 32 bits
// last set or decoded; an I32 field converts its stored double to float.
float OptionRecord_c::F(int field) const {
  if (table_->fields[field].type != OptionFieldType::F32) return static_cast<float>(Get(field));
  float v;
  const uint32_t u = bits_.at(static_cast<size_t>(field));
  std::memcpy(&v, &u, 4);
  return v;
}

// numbers_ keeps the full double while a float field's bits_ gets the value narrowed to float, and
// Encode writes bits_. After Set(level, 0.1), Get returns 0.1 but the record carries the nearest
// float. An I32 field is stored as given and truncated toward zero only by Encode, so 2.7 goes out
// as 2.
void OptionRecord_c::Set(int field, double value) {
  numbers_.at(static_cast<size_t>(field)) = value;
  if (table_->fields[field].type == OptionFieldType::F32) {
    const float v = static_cast<float>(value);
    std::memcpy(&bits_[static_cast<size_t>(field)], &v, 4);
  }
}

// The float's bits go into bits_ as they are, with no narrowing step between the value given and
// what Encode writes.
void OptionRecord_c::SetF(int field, float value) {
  numbers_.at(static_cast<size_t>(field)) = value;
  if (table_->fields[field].type == OptionFieldType::F32)
    std::memcpy(&bits_[static_cast<size_t>(field)], &value, 4);
}

void OptionRecord_c::DecodeWords(const uint32_t* words, int count) {
  // Fields the words do not reach read as zero.
  const int extent = Extent();
  // The buffer is at least Extent bytes, so Decode never reads past it; a 24-byte arrow reply
  // table given the default 13 words gets 52 bytes and reads 24, while words beyond a short count
  // leave zeros.
  std::vector<uint8_t> bytes(static_cast<size_t>(extent > 4 * count ? extent : 4 * count), 0);
  // Each word goes back to little-endian bytes at 4 * w, which is the layout Decode reads.
  for (int w = 0; w < count; ++w) tw::PutLE32(&bytes[static_cast<size_t>(4 * w)], words[w]);
  Decode(bytes.data());
}

void OptionRecord_c::Encode(uint8_t* out) const {
  for (int i = 0; i < table_->count; ++i) {
    const OptionField& f = table_->fields[i];
    uint8_t* p = out + f.offset;
    switch (f.type) {
    case OptionFieldType::I32: {
      // The double is converted to int32 (truncating), then its bit pattern is written as an
      // unsigned word.
      int32_t v = static_cast<int32_t>(numbers_[static_cast<size_t>(i)]);
      uint32_t u;
      std::memcpy(&u, &v, 4);
      tw::PutLE32(p, u);
      break;
    }
    case OptionFieldType::F32:
      tw::PutLE32(p, bits_[static_cast<size_t>(i)]);
      break;
    case OptionFieldType::Text: {
      const std::string& t = texts_[static_cast<size_t>(i)];
      // Zeroing first makes a shorter text NUL-padded; a text of width bytes or more is cut to
      // width with no terminator.
      std::memset(p, 0, static_cast<size_t>(f.width));
      std::memcpy(p, t.data(),
                  t.size() < static_cast<size_t>(f.width) ? t.size() : static_cast<size_t>(f.width));
      break;
    }
    }
  }
}

void OptionRecord_c::Decode(const uint8_t* in) {
  for (int i = 0; i < table_->count; ++i) {
    const OptionField& f = table_->fields[i];
    const uint8_t* p = in + f.offset;
    switch (f.type) {
    case OptionFieldType::I32: {
      uint32_t u = tw::GetLE32(p);
      int32_t v;
      std::memcpy(&v, &u, 4);
      numbers_[static_cast<size_t>(i)] = v;
      break;
    }
    case OptionFieldType::F32: {
      uint32_t u = tw::GetLE32(p);
      float v;
      std::memcpy(&v, &u, 4);
      numbers_[static_cast<size_t>(i)] = v;
      // bits_ is kept alongside numbers_ so F and Encode reproduce the exact bits read.
      bits_[static_cast<size_t>(i)] = u;
      break;
    }
    case OptionFieldType::Text: {
      const char* s = reinterpret_cast<const char*>(p);
      // strnlen stops at the width, so an unterminated field yields exactly width characters.
      texts_[static_cast<size_t>(i)] = std::string(s, strnlen(s, static_cast<size_t>(f.width)));
      break;
    }
    }
  }
}

// The largest end over all rows, not the sum of sizes, so gaps between fields count; the
// reference-line reply reaches 803 + 4 = 807.
int OptionRecord_c::Extent() const {
  int end = 0;
  for (int i = 0; i < table_->count; ++i) {
    const OptionField& f = table_->fields[i];
    if (f.offset + FieldBytes(f) > end) end = f.offset + FieldBytes(f);
  }
  return end;
}

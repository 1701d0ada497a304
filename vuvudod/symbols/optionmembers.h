// Where the fields of an operator's option record live in the operator's own
// options struct: one row per field of the record's table, naming the field
// and the struct member (an int32_t or a float) that holds it. Reading and
// writing the record then goes through the rows, field by field, the type of
// each coming from the record's table.
#ifndef VUVUDOD_SYMBOLS_OPTIONMEMBERS_H
#define VUVUDOD_SYMBOLS_OPTIONMEMBERS_H

#include "link/optionrecords.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

struct OptionMember {
  int field;
  std::size_t at; // offsetof the member (element) in the options struct
};

// The members of `options` from the record.
template <class Options, std::size_t N>
void ReadOptionMembers(const OptionRecord_c& record, const OptionMember (&rows)[N], Options& options) {
  static_assert(std::is_standard_layout<Options>::value && std::is_trivially_copyable<Options>::value,
                "options are plain members");
  auto* bytes = reinterpret_cast<unsigned char*>(&options);
  for (const OptionMember& row : rows) {
    if (record.Table().fields[row.field].type == OptionFieldType::F32) {
      const float v = record.F(row.field);
      std::memcpy(bytes + row.at, &v, sizeof v);
    } else {
      const int32_t v = record.I(row.field);
      std::memcpy(bytes + row.at, &v, sizeof v);
    }
  }
}

// The record's fields from the members of `options`.
template <class Options, std::size_t N>
void WriteOptionMembers(const Options& options, const OptionMember (&rows)[N], OptionRecord_c& record) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&options);
  for (const OptionMember& row : rows) {
    if (record.Table().fields[row.field].type == OptionFieldType::F32) {
      float v;
      std::memcpy(&v, bytes + row.at, sizeof v);
      record.SetF(row.field, v);
    } else {
      int32_t v;
      std::memcpy(&v, bytes + row.at, sizeof v);
      record.Set(row.field, v);
    }
  }
}

// An options struct from the bytes of a record of `table`, or from the
// words of MSG_SET_OPTIONS; members without a row keep their initial value.
template <class Options, std::size_t N>
Options ReadOptionBytes(const OptionTable& table, const OptionMember (&rows)[N], const uint8_t* bytes) {
  OptionRecord_c record(table);
  record.Decode(bytes);
  Options options{};
  ReadOptionMembers(record, rows, options);
  return options;
}
template <class Options, std::size_t N>
Options ReadOptionWords(const OptionTable& table, const OptionMember (&rows)[N], const uint32_t* words,
                        int count = kOptionRecordBytes / 4) {
  OptionRecord_c record(table);
  record.DecodeWords(words, count);
  Options options{};
  ReadOptionMembers(record, rows, options);
  return options;
}
// The bytes of a record of `table` from an options struct.
template <class Options, std::size_t N>
void WriteOptionBytes(const Options& options, const OptionTable& table, const OptionMember (&rows)[N],
                      uint8_t* bytes) {
  OptionRecord_c record(table);
  WriteOptionMembers(options, rows, record);
  record.Encode(bytes);
}

#endif

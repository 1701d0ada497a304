// The option records of the scene operators as they travel on the link: the
// 52-byte record of MSG_SET_OPTIONS and the operator's part of the 843-byte
// BACK_QUERY_REPLY record. Each operator has one row table per record (field
// name, byte offset, type); a record is written and read field by field from
// its table, little-endian, so no struct layout is ever copied whole.
//
// Reply records that carry an option record inside them list only their own
// fields here; the embedded option record is read with the option table at
// the offset given next to the reply table.
#ifndef LINK_OPTIONRECORDS_H
#define LINK_OPTIONRECORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class OptionFieldType { I32, F32, Text };

struct OptionField {
  const char* name;
  int offset;
  OptionFieldType type;
  int width; // text fields: bytes of the field (NUL-padded, maybe unterminated)
};

struct OptionTable {
  const char* name;
  const OptionField* fields;
  int count;
};

// The option record of MSG_SET_OPTIONS and the operator record of
// BACK_QUERY_REPLY.
constexpr int kOptionRecordBytes = 52;
constexpr int kReplyRecordBytes = 843;

// One record's values by field index: numbers as double (int32 and float32
// both round-trip exactly), texts as strings.
class OptionRecord_c {
public:
  explicit OptionRecord_c(const OptionTable& table);
  const OptionTable& Table() const { return *table_; }
  double Get(int field) const { return numbers_.at(static_cast<size_t>(field)); }
  // A float field as its bits stand in the record (a NaN keeps its payload);
  // other fields as the float of their value.
  float F(int field) const;
  int32_t I(int field) const { return static_cast<int32_t>(Get(field)); }
  void Set(int field, double value);
  // Sets a field to a float with its exact bits, so a value read from one
  // record goes out unchanged in another.
  void SetF(int field, float value);
  const std::string& Text(int field) const { return texts_.at(static_cast<size_t>(field)); }
  void SetText(int field, const std::string& text) { texts_.at(static_cast<size_t>(field)) = text; }
  // Writes every field at its offset; bytes between fields are left as they
  // are (callers pass a zero-filled buffer).
  void Encode(uint8_t* out) const;
  // Reads every field from its offset; texts stop at the first NUL or at the
  // field's width.
  void Decode(const uint8_t* in);
  // Reads the record from the words of MSG_SET_OPTIONS as the receiver holds
  // them: word w is the little-endian value at byte 4 * w.
  void DecodeWords(const uint32_t* words, int count = kOptionRecordBytes / 4);
  // The bytes the table reaches (largest offset + field size).
  int Extent() const;
  bool operator==(const OptionRecord_c& o) const {
    return table_ == o.table_ && numbers_ == o.numbers_ && texts_ == o.texts_;
  }

private:
  const OptionTable* table_;
  std::vector<double> numbers_;
  std::vector<uint32_t> bits_; // float fields: the bits written and read
  std::vector<std::string> texts_;
};

// ---- Isosurface (operator 11) ----
namespace isoopt {
enum { Zero, Unused1, Unused2, Unused3, Level, Transparency, Count };
}
namespace isoreply {
enum { Max, Min, BlockId, ControlId, Level, Transparency, Count };
}
extern const OptionTable kIsoOptionTable;
extern const OptionTable kIsoReplyTable;

// ---- Contours (operator 2) ----
namespace contouropt {
enum { High, Low, Interval, Count };
}
namespace contourreply {
enum { Max, Min, Count };
}
constexpr int kContourReplyOptionsAt = 8;
extern const OptionTable kContourOptionTable;
extern const OptionTable kContourReplyTable;

// ---- Coloured fields (operator 1) ----
namespace colfieldopt {
enum { Distortion, DistortionOn, Reserved, Transparency, Count };
}
namespace colfieldreply {
enum { Max, Min, Variable, Count };
}
constexpr int kColFieldReplyOptionsAt = 72;
extern const OptionTable kColFieldOptionTable;
extern const OptionTable kColFieldReplyTable;

// ---- Reference lines (operator 10) ----
namespace reflineopt {
enum { XHigh, XLow, XInterval, YHigh, YLow, YInterval, ZHigh, ZLow, ZInterval, Count };
}
namespace reflinereply {
enum { XMax, YMax, ZMax, XMin, YMin, ZMin, XText, YText, ZText, XEnabled, YEnabled, ZEnabled, Count };
}
constexpr int kRefLineReplyOptionsAt = 807;
extern const OptionTable kRefLineOptionTable;
extern const OptionTable kRefLineReplyTable;

// ---- Arrows (operator 0) ----
namespace arrowopt {
enum {
  XOn,
  YOn,
  ZOn,
  XMulti,
  YMulti,
  ZMulti,
  XOffset,
  YOffset,
  ZOffset,
  Length,
  ColorByMagnitude,
  Mode,
  ShowMissing,
  Count
};
}
namespace arrowreply {
enum { XMax, YMax, ZMax, XMin, YMin, ZMin, Count };
}
constexpr int kArrowReplyOptionsAt = 24;
extern const OptionTable kArrowOptionTable;
extern const OptionTable kArrowReplyTable;

// ---- Streamlines (operator 16) ----
namespace streamopt {
enum { XMulti, YMulti, ZMulti, Quality, Count };
}
namespace streamreply {
enum { XInPlane, XMax, XMin, YInPlane, YMax, YMin, ZInPlane, ZMax, ZMin, Count };
}
constexpr int kStreamReplyOptionsAt = 36;
extern const OptionTable kStreamOptionTable;
extern const OptionTable kStreamReplyTable;

// ---- Coloured shapes ----
namespace shapeopt {
enum { Kind, Size, Upper, Lower, XOffset, YOffset, ZOffset, Pattern, Count };
}
// ---- Point labels (operators 4 to 7 of a set of points) ----
namespace labelopt {
enum { Size, XOffset, YOffset, ZOffset, Upper, Lower, BadData, Point, Units, Facing, Count };
}
// Shapes and labels answer with the data range before their options.
namespace rangereply {
enum { Max, Min, Count };
}
constexpr int kRangeReplyOptionsAt = 8;
extern const OptionTable kShapeOptionTable;
extern const OptionTable kLabelOptionTable;
extern const OptionTable kRangeReplyTable;

// ---- Particles (operator 8): the reply starts with the option record ----
namespace partopt {
enum { Mode, HeightInc, TopClip, BottomClip, Count };
}
extern const OptionTable kParticleOptionTable;

// Every table above, for checks over all of them.
std::vector<const OptionTable*> AllOptionTables();

#endif

// The two message catalogues of the link: the 66 types riri3Z sends (MSG_)
// and the 35 types vuvuDOD sends back (BACK_), each with its payload length
// and field layout, and the one generic routine that builds a record of any
// type from an argument list checked against the type's row.
#ifndef LINK_MSGCATALOG_H
#define LINK_MSGCATALOG_H

#include "link/messagerecord.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

enum MsgType : int32_t {
  MSG_ANIMATE = 1,
  MSG_FRAME_INTERVAL,
  MSG_ANNOTATION,
  MSG_AUTO_ROTATE,
  MSG_OPEN_WINDOW,
  MSG_UNUSED_6,
  MSG_COLOR_CONTROL,
  MSG_GET_SCALE,
  MSG_SET_SCALE,
  MSG_SELECT_CLASS,
  MSG_SELECT_SCALAR,
  MSG_SELECT_SCHEME,
  MSG_UNUSED_13,
  MSG_CLOSE_WINDOW,
  MSG_SET_FLAG,
  MSG_GET_FRAMES,
  MSG_SYNC,
  MSG_LOAD,
  MSG_UNLOAD,
  MSG_SAVE,
  MSG_FRAME,
  MSG_PALETTE,
  MSG_DRAW_PRIMITIVE,
  MSG_REGISTER_PRIMITIVE,
  MSG_DRAW_PRIMITIVE2,
  MSG_ADD_LINE,
  MSG_REMOVE_LINE,
  MSG_CLEAR_FLAG,
  MSG_HOME_VIEW,
  MSG_RENDER_NOW,
  MSG_LINE_WIDTH,
  MSG_MODEL_SYNC,
  MSG_UNUSED_33,
  MSG_UNLOAD_ALL,
  MSG_CREATE_OBJECT,
  MSG_SET_OBJECT_SCHEME,
  MSG_QUERY,
  MSG_SET_OPTIONS,
  MSG_CHECK_NAME,
  MSG_SET_OPERATOR_SCALAR,
  MSG_SELECT_OBJECT,
  MSG_ENABLE_OPERATOR,
  MSG_REMOVE_OBJECT,
  MSG_SET_OPERATOR_VECTOR,
  MSG_CONFIGURE,
  MSG_SNAPSHOT_END,
  MSG_SNAPSHOT_BEGIN,
  MSG_QUIT,
  MSG_UNUSED_49,
  MSG_UNUSED_50,
  MSG_ROTATE_DELTA,
  MSG_ROTATE,
  MSG_OBJECTS_FLAG,
  MSG_UNUSED_54,
  MSG_UNUSED_55,
  MSG_UNUSED_56,
  MSG_SIG_DIGITS,
  MSG_SWAP_COLORS,
  MSG_TIME_ZONE,
  MSG_TOOL_CREATE,
  MSG_TOOL_DESTROY,
  MSG_TOOL_SELECT,
  MSG_UNUSED_63,
  MSG_TRANSLATE,
  MSG_SELECT_VECTOR,
  MSG_Z_STRETCH
};

enum BackType : int32_t {
  BACK_ANNOTATION = 1,
  BACK_COLOR_BLOCK,
  BACK_SCALE,
  BACK_FRAMES,
  BACK_CLASS_ADDED,
  BACK_SCHEME_ADDED,
  BACK_UNUSED_7,
  BACK_LOADED,
  BACK_PRIMITIVE,
  BACK_PALETTE,
  BACK_UNUSED_11,
  BACK_ERROR,
  BACK_UNUSED_13,
  BACK_OBJECT_ADDED,
  BACK_UNUSED_15,
  BACK_QUERY_REPLY,
  BACK_NAME_CHECKED,
  BACK_SCHEME_IDS,
  BACK_OPERATOR_STATE,
  BACK_SNAPSHOT_READY,
  BACK_MESSAGE,
  BACK_UNUSED_22,
  BACK_DONE,
  BACK_SCALAR_ADDED,
  BACK_VIEW,
  BACK_STARTED,
  BACK_SIG_DIGITS,
  BACK_UNUSED_28,
  BACK_SLICE_ADDED,
  BACK_SLICE_STATUS,
  BACK_TOOL_ADDED,
  BACK_LOCATION,
  BACK_VECTOR_ADDED,
  BACK_STATUS,
  BACK_TIME
};

// The version token riri3Z hands vuvuDOD as its first argument; vuvuDOD
// compares it as text with its own. Seven decimal digits, fixed at build time.
constexpr const char kLinkVersionToken[] = "3120001";

constexpr int kMsgTypeCount = 66;
constexpr int kBackTypeCount = 35;

// riri3Z to vuvuDOD, or vuvuDOD back to riri3Z.
enum class LinkDir { ToVuvuDOD, ToRiri3Z };

enum class FieldKind {
  I16,
  I32,
  F32,
  F64,
  Char,     // one byte (an axis letter)
  Num32,    // int32 or float32 as the kind word at payload offset 0 says (1, 2)
  Text,     // NUL-padded text of width bytes
  Bytes,    // opaque bytes of width bytes (a null argument leaves them zero)
  I32Array, // width / 4 int32 values; missing ones are -1
  Present,  // int32 1 when the following table is given, else 0 (not an argument)
  Unset,    // bytes the sender does not set (zero; not an argument)
  Overlay   // the whole payload given as one block (an argument, not shown)
};

struct FieldSpec {
  const char* name;
  FieldKind kind;
  int offset;
  int width;
  bool nulLast;  // Text: the last byte is always NUL
  bool unscaled; // F32: the value goes through the distance unscaling first
};

struct MessageSpec {
  int32_t type;
  const char* name;
  int size;                      // payload length
  std::vector<FieldSpec> fields; // in payload order
  std::vector<int> args;         // field indices in argument order
  int minArgs;                   // trailing arguments beyond this are optional
};

// The row of a type, or nullptr for a type that does not exist.
const MessageSpec* FindSpec(LinkDir dir, int32_t type);
// Payload length of a type, -1 for an unknown type.
int PayloadSize(LinkDir dir, int32_t type);
// Every row of a direction, in type order.
const std::vector<MessageSpec>& Catalogue(LinkDir dir);

// One argument of a record builder. The C++ type of what the caller passes
// decides the kind, so an integer literal given for a real field is converted
// properly and a real given for an integer field is refused.
struct LinkBytes {
  const void* data;
  size_t size;
};

// A list of int32 values given by pointer and count (BACK_SCHEME_IDS).
struct LinkInts {
  const int32_t* data;
  size_t count;
};

struct LinkArg {
  enum Kind { Int, Real, Text, Bytes, Ints, Null } kind = Null;
  int64_t i = 0;
  double d = 0;
  std::string data;          // Text and Bytes
  std::vector<int64_t> ints; // Ints

  LinkArg() = default;
  template <class T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
  LinkArg(T v) : kind(Int), i(static_cast<int64_t>(v)) {}
  template <class T, typename std::enable_if<std::is_floating_point<T>::value, int>::type = 0>
  LinkArg(T v) : kind(Real), d(static_cast<double>(v)) {}
  template <class T, typename std::enable_if<std::is_enum<T>::value, int>::type = 0>
  LinkArg(T v) : kind(Int), i(static_cast<int64_t>(v)) {}
  LinkArg(const char* s) : kind(s ? Text : Null), data(s ? s : "") {}
  LinkArg(const std::string& s) : kind(Text), data(s) {}
  LinkArg(std::nullptr_t) : kind(Null) {}
  LinkArg(LinkBytes b)
      : kind(b.data ? Bytes : Null),
        data(b.data ? std::string(static_cast<const char*>(b.data), b.size) : "") {}
  LinkArg(const std::vector<int32_t>& v) : kind(Ints), ints(v.begin(), v.end()) {}
  LinkArg(LinkInts v)
      : kind(v.data ? Ints : Null), ints(v.data ? v.data : nullptr, v.data ? v.data + v.count : nullptr) {}
  // Anything with c_str() (the class library's string) is a text.
  template <class T,
            typename std::enable_if<
                std::is_class<T>::value &&
                    std::is_convertible<decltype(std::declval<const T&>().c_str()), const char*>::value &&
                    !std::is_same<T, std::string>::value,
                int>::type = 0>
  LinkArg(const T& s) : LinkArg(static_cast<const char*>(s.c_str())) {}
};

enum class BuildResult { Ok, UnknownType, BadArguments };

struct BuildOptions {
  // Converts a distance from the display's scaled form before it is stored
  // (BACK_VIEW's z translation); identity when null.
  double (*unscaleDistance)(double) = nullptr;
};

// Builds the record of a type from its arguments: zero-fills, sets the type
// and every field. On BadArguments, error says which argument was wrong.
BuildResult BuildRecord(LinkDir dir, int32_t type, const std::vector<LinkArg>& args, MessageRecord& out,
                        std::string* error = nullptr, const BuildOptions& options = {});

template <class... A> std::vector<LinkArg> LinkArgs(A&&... a) {
  return std::vector<LinkArg>{LinkArg(std::forward<A>(a))...};
}

// Sets one field of a record, named as in the row of the record's own type,
// the way BuildRecord sets it from an argument (a table given for a Bytes
// field also sets its Present word). For records put together field by field
// (tests, tools). BadArguments for a name the row lacks or a value the field
// cannot take, with the reason in error.
BuildResult SetRecordField(LinkDir dir, MessageRecord& rec, const char* name, const LinkArg& value,
                           std::string* error = nullptr, const BuildOptions& options = {});

// The row's field of that name, or nullptr.
const FieldSpec* FindField(const MessageSpec& spec, const char* name);

// A reader's hold on one named field of a record type: the name is looked up
// in the catalogue once, when the field is made (readers keep it in a static),
// and every read after that goes straight to the row's offset. A type or
// name the catalogue lacks, or a field whose kind is not the C++ type asked
// for, throws std::logic_error when the field is made, so a slip shows the
// first time its reader runs instead of reading the wrong bytes. Given several
// types (readers shared by types of one layout), the field must lie at the
// same place with the same kind in each.
//
//   int16_t  I16           int32_t  I32, Present, Num32   float  F32, Num32
//   double   F64           char     Char                  std::string  Text
//   const uint8_t*  Bytes, Overlay, Text (the field's first byte, as it lies
//                   on the link; Width() bytes)
// A Num32 field is read as whichever of the two its record's kind word says.
class LinkFieldBase {
public:
  int Offset() const { return offset_; }
  int Width() const { return width_; }

protected:
  static constexpr unsigned KindBit(FieldKind k) { return 1u << static_cast<unsigned>(k); }
  // kinds: the KindBit of every kind the reader's type can read.
  LinkFieldBase(LinkDir dir, std::initializer_list<int32_t> types, const char* name, unsigned kinds,
                const char* cppType);
  int offset_ = 0;
  int width_ = 0;
};

template <class T> class LinkField : public LinkFieldBase {
  static_assert(std::is_same<T, int16_t>::value || std::is_same<T, int32_t>::value ||
                    std::is_same<T, float>::value || std::is_same<T, double>::value ||
                    std::is_same<T, char>::value || std::is_same<T, std::string>::value ||
                    std::is_same<T, const uint8_t*>::value,
                "no field kind reads as this type");

public:
  LinkField(LinkDir dir, std::initializer_list<int32_t> types, const char* name)
      : LinkFieldBase(dir, types, name, Kinds(), CppType()) {}
  LinkField(LinkDir dir, int32_t type, const char* name) : LinkField(dir, {type}, name) {}

  T operator()(const MessageRecord& r) const {
    if constexpr (std::is_same<T, int16_t>::value)
      return r.I16(offset_);
    else if constexpr (std::is_same<T, int32_t>::value)
      return r.I32(offset_);
    else if constexpr (std::is_same<T, float>::value)
      return r.F32(offset_);
    else if constexpr (std::is_same<T, double>::value)
      return r.F64(offset_);
    else if constexpr (std::is_same<T, char>::value)
      return static_cast<char>(r.Payload()[offset_]);
    else if constexpr (std::is_same<T, std::string>::value)
      return r.Text(offset_, width_);
    else
      return r.Payload() + offset_;
  }

private:
  static unsigned Kinds() {
    if constexpr (std::is_same<T, int16_t>::value)
      return KindBit(FieldKind::I16);
    else if constexpr (std::is_same<T, int32_t>::value)
      return KindBit(FieldKind::I32) | KindBit(FieldKind::Present) | KindBit(FieldKind::Num32);
    else if constexpr (std::is_same<T, float>::value)
      return KindBit(FieldKind::F32) | KindBit(FieldKind::Num32);
    else if constexpr (std::is_same<T, double>::value)
      return KindBit(FieldKind::F64);
    else if constexpr (std::is_same<T, char>::value)
      return KindBit(FieldKind::Char);
    else if constexpr (std::is_same<T, std::string>::value)
      return KindBit(FieldKind::Text);
    else
      return KindBit(FieldKind::Bytes) | KindBit(FieldKind::Overlay) | KindBit(FieldKind::Text);
  }
  static const char* CppType() {
    if constexpr (std::is_same<T, int16_t>::value)
      return "int16";
    else if constexpr (std::is_same<T, int32_t>::value)
      return "int32";
    else if constexpr (std::is_same<T, float>::value)
      return "float32";
    else if constexpr (std::is_same<T, double>::value)
      return "float64";
    else if constexpr (std::is_same<T, char>::value)
      return "character";
    else if constexpr (std::is_same<T, std::string>::value)
      return "text";
    else
      return "bytes";
  }
};

// Fields of the records riri3Z sends, and of those vuvuDOD sends back.
template <class T> class MsgField : public LinkField<T> {
public:
  MsgField(int32_t type, const char* name) : LinkField<T>(LinkDir::ToVuvuDOD, {type}, name) {}
  MsgField(std::initializer_list<int32_t> types, const char* name)
      : LinkField<T>(LinkDir::ToVuvuDOD, types, name) {}
};
template <class T> class BackField : public LinkField<T> {
public:
  BackField(int32_t type, const char* name) : LinkField<T>(LinkDir::ToRiri3Z, {type}, name) {}
  BackField(std::initializer_list<int32_t> types, const char* name)
      : LinkField<T>(LinkDir::ToRiri3Z, types, name) {}
};

// Checks a received record: its length must be 4 + the payload length of a
// known type. Returns true, or false with the reason in error.
bool CheckRecord(LinkDir dir, const MessageRecord& rec, long length, std::string& error);

// Checks indexes that a receiver uses to address its own tables (the view
// flags, the palette): false with the reason when one is out of range.
bool CheckIndexes(LinkDir dir, const MessageRecord& rec, std::string& error);

// Collapsing of runs of interactive records on vuvuDOD's side.
bool IsCoalescible(const MessageRecord& rec);
bool SameKey(const MessageRecord& earlier, const MessageRecord& later);

// Wire forms of the two tables that travel inside records.
struct PaletteRecord {
  int32_t value;
  int16_t red, green, blue;
};
constexpr int kPaletteEntries = 191;
constexpr int kPaletteRecordBytes = 10;
std::string EncodePaletteTable(const PaletteRecord* entries); // 191 entries -> 1910 bytes
void DecodePaletteTable(const MessageRecord& rec, int offset, PaletteRecord* entries);

struct ScaleEntry {
  float value;
  int32_t set;
};
constexpr int kScaleEntries = 50;
std::string EncodeScaleTable(const ScaleEntry* entries); // 50 entries -> 400 bytes
void DecodeScaleTable(const MessageRecord& rec, int offset, ScaleEntry* entries);

#endif

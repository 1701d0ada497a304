/*
 * Describes every link message for both directions, and builds, checks and compares records from
 * that description. Row turns field lists into MessageSpecs whose args say which fields take
 * arguments, and in what order. Catalogue keeps one table per direction, and FindSpec picks a spec
 * by position, type t at index t − 1. BuildRecord and SetRecordField write values through PutArg,
 * while LinkFieldBase validates typed accessors against the specs. CheckRecord and CheckIndexes
 * vet received records, IsCoalescible and SameKey decide which queued record a newer one may
 * replace, and the table encoders lay palettes and scales out in payload byte order.
 */
#include "link/msgcatalog.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

// Each helper fills a FieldSpec as name, kind, payload offset and width in bytes, followed by the
// nulLast and unscaled flags. Only TXT sets nulLast and only F32 sets unscaled.
FieldSpec I16(const char* n, int off) { return {n, FieldKind::I16, off, 2, false, false}; }
FieldSpec I32(const char* n, int off) { return {n, FieldKind::I32, off, 4, false, false}; }
FieldSpec F32(const char* n, int off, bool unscaled = false) {
  return {n, FieldKind::F32, off, 4, false, unscaled};
}
FieldSpec F64(const char* n, int off) { return {n, FieldKind::F64, off, 8, false, false}; }
FieldSpec CHR(const char* n, int off) { return {n, FieldKind::Char, off, 1, false, false}; }
FieldSpec NUM(const char* n, int off) { return {n, FieldKind::Num32, off, 4, false, false}; }
FieldSpec TXT(const char* n, int off, int w, bool nulLast = false) {
  return {n, FieldKind::Text, off, w, nulLast, false};
}
FieldSpec BYT(const char* n, int off, int w) { return {n, FieldKind::Bytes, off, w, false, false}; }
// An array takes 4 bytes per entry, so 10 entries take 40 bytes.
FieldSpec I32A(const char* n, int off, int count) {
  return {n, FieldKind::I32Array, off, 4 * count, false, false};
}
FieldSpec PRS(const char* n, int off) { return {n, FieldKind::Present, off, 4, false, false}; }
// Every Unset field is named "unset", and FindField never returns one, so these bytes can be set
// neither by argument nor by name.
FieldSpec UNS(int off, int w) { return {"unset", FieldKind::Unset, off, w, false, false}; }
// An overlay starts at offset 0 and spans w bytes. In its one use, w is the whole payload, so a
// single argument fills the entire record.
FieldSpec OVL(const char* n, int w) { return {n, FieldKind::Overlay, 0, w, false, false}; }

// A row whose arguments are its fields in payload order (except the ones that
// are not arguments); order overrides that, minArgs < 0 means all required.
MessageSpec Row(int32_t type, const char* name, int size, std::vector<FieldSpec> fields,
                std::vector<int> order = {}, int minArgs = -1) {
  MessageSpec s{type, name, size, std::move(fields), std::move(order), 0};
  bool hasOverlay = false;
  // When an overlay is present, only overlay fields become arguments. BACK_LOCATION therefore
  // takes its whole 784 bytes as one argument and none of its separate fields.
  for (const FieldSpec& f : s.fields) hasOverlay |= f.kind == FieldKind::Overlay;
  if (s.args.empty()) {
    for (int i = 0; i < static_cast<int>(s.fields.size()); ++i) {
      FieldKind k = s.fields[i].kind;
      // A Present word is set by PutArg when its table is given, and an Unset field is never
      // written, so neither takes an argument.
      if (k == FieldKind::Present || k == FieldKind::Unset) continue;
      if (hasOverlay && k != FieldKind::Overlay) continue;
      s.args.push_back(i);
    }
  }
  // For example, MSG_FRAME passes 1, so its sub-type alone is enough and its time stays 0 from
  // Clear. BACK_SLICE_ADDED passes 2, so its value may be left out.
  s.minArgs = minArgs < 0 ? static_cast<int>(s.args.size()) : minArgs;
  return s;
}

// Lays out consecutive int32 fields 4 bytes apart, starting at first. For example, Ints({"kind",
// "file id"}) gives offsets 0 and 4.
std::vector<FieldSpec> Ints(std::initializer_list<const char*> names, int first = 0) {
  std::vector<FieldSpec> f;
  int off = first;
  for (const char* n : names) {
    f.push_back(I32(n, off));
    off += 4;
  }
  return f;
}

// FindSpec takes the row at index type − 1, so the rows must stay in type order with none missing.
// CheckRecord compares each row's size against the received length.
std::vector<MessageSpec> MakeMsgCatalogue() {
  // This layout is shared by MSG_LOAD and MSG_SAVE: 4 + 257 + 4 = 265 bytes.
  std::vector<FieldSpec> load = {I32("kind", 0), TXT("path", 4, 257), I32("file id", 261)};
  std::vector<FieldSpec> prim = {F32("x", 0), F32("y", 4), F32("z", 8), I32("primitive id", 12)};
  std::vector<FieldSpec> line = {F32("x0", 0),  F32("y0", 4),  F32("z0", 8),
                                 F32("x1", 12), F32("y1", 16), F32("z1", 20)};
  std::vector<FieldSpec> xyz = {F32("x", 0), F32("y", 4), F32("z", 8)};
  // MSG_PALETTE's 1910-byte table holds 191 entries of 10 bytes, preceded by its present word and
  // followed by first, last and block id: 4 + 1910 + 12 = 1926. MSG_ROTATE_DELTA packs a float, a
  // char and an int32 into 9 bytes, with the int32 unaligned at offset 5. MSG_TRANSLATE's order
  // takes its arguments as x enable, x, y enable, y, z enable, z.
  return {
      Row(MSG_ANIMATE, "MSG_ANIMATE", 2, {I16("mode", 0)}),
      Row(MSG_FRAME_INTERVAL, "MSG_FRAME_INTERVAL", 4, {F32("seconds", 0)}),
      Row(MSG_ANNOTATION, "MSG_ANNOTATION", 274,
          {I16("sub-type", 0), I32("id", 2), I32("x", 6), I32("y", 10), I32("size", 14),
           TXT("text", 18, 256)}),
      Row(MSG_AUTO_ROTATE, "MSG_AUTO_ROTATE", 6, {I16("x state", 0), I16("y state", 2), I16("z state", 4)}),
      Row(MSG_OPEN_WINDOW, "MSG_OPEN_WINDOW", 20, Ints({"window id", "x", "y", "width", "height"})),
      Row(MSG_UNUSED_6, "MSG_UNUSED_6", 2, {I16("value", 0)}),
      Row(MSG_COLOR_CONTROL, "MSG_COLOR_CONTROL", 20,
          Ints({"sub-type", "block id", "control id", "w3", "w4"})),
      Row(MSG_GET_SCALE, "MSG_GET_SCALE", 64, {TXT("scale name", 0, 64)}),
      Row(MSG_SET_SCALE, "MSG_SET_SCALE", 464, {TXT("scale name", 0, 64, true), BYT("scale table", 64, 400)}),
      Row(MSG_SELECT_CLASS, "MSG_SELECT_CLASS", 4, {I32("class id", 0)}),
      Row(MSG_SELECT_SCALAR, "MSG_SELECT_SCALAR", 64, {TXT("scalar name", 0, 64)}),
      Row(MSG_SELECT_SCHEME, "MSG_SELECT_SCHEME", 4, {I32("scheme id", 0)}),
      Row(MSG_UNUSED_13, "MSG_UNUSED_13", 0, {}),
      Row(MSG_CLOSE_WINDOW, "MSG_CLOSE_WINDOW", 4, {I32("window id", 0)}),
      Row(MSG_SET_FLAG, "MSG_SET_FLAG", 4, {I32("flag index", 0)}),
      Row(MSG_GET_FRAMES, "MSG_GET_FRAMES", 0, {}),
      Row(MSG_SYNC, "MSG_SYNC", 0, {}),
      Row(MSG_LOAD, "MSG_LOAD", 265, load),
      Row(MSG_UNLOAD, "MSG_UNLOAD", 8, Ints({"kind", "file id"})),
      Row(MSG_SAVE, "MSG_SAVE", 265, load),
      Row(MSG_FRAME, "MSG_FRAME", 12, {I32("sub-type", 0), F64("time", 4)}, {}, 1),
      Row(MSG_PALETTE, "MSG_PALETTE", 1926,
          {PRS("present", 0), BYT("palette", 4, 1910), I32("first", 1914), I32("last", 1918),
           I32("block id", 1922)}),
      Row(MSG_DRAW_PRIMITIVE, "MSG_DRAW_PRIMITIVE", 16, prim),
      Row(MSG_REGISTER_PRIMITIVE, "MSG_REGISTER_PRIMITIVE", 210,
          {TXT("name", 0, 65), BYT("bitmap", 65, 128), UNS(193, 1), I32("v0", 194), I32("v1", 198),
           I32("v2", 202), I32("v3", 206)}),
      Row(MSG_DRAW_PRIMITIVE2, "MSG_DRAW_PRIMITIVE2", 16, prim),
      Row(MSG_ADD_LINE, "MSG_ADD_LINE", 24, line),
      Row(MSG_REMOVE_LINE, "MSG_REMOVE_LINE", 24, line),
      Row(MSG_CLEAR_FLAG, "MSG_CLEAR_FLAG", 4, {I32("flag index", 0)}),
      Row(MSG_HOME_VIEW, "MSG_HOME_VIEW", 0, {}),
      Row(MSG_RENDER_NOW, "MSG_RENDER_NOW", 2, {I16("flag", 0)}),
      Row(MSG_LINE_WIDTH, "MSG_LINE_WIDTH", 4, {I32("pixels", 0)}),
      Row(MSG_MODEL_SYNC, "MSG_MODEL_SYNC", 4, {I32("running", 0)}),
      Row(MSG_UNUSED_33, "MSG_UNUSED_33", 8, Ints({"w0", "w1"})),
      Row(MSG_UNLOAD_ALL, "MSG_UNLOAD_ALL", 0, {}),
      Row(MSG_CREATE_OBJECT, "MSG_CREATE_OBJECT", 316,
          {TXT("name", 0, 256), I32("object type", 256), I32("class id", 260), I32("scheme id", 264),
           BYT("definition", 268, 48)}),
      Row(MSG_SET_OBJECT_SCHEME, "MSG_SET_OBJECT_SCHEME", 12, Ints({"object type", "object id", "w2"})),
      Row(MSG_QUERY, "MSG_QUERY", 16, Ints({"object type", "object id", "operator", "request id"})),
      Row(MSG_SET_OPTIONS, "MSG_SET_OPTIONS", 64,
          {I32("object type", 0), I32("object id", 4), I32("operator", 8), BYT("options", 12, 52)}),
      Row(MSG_CHECK_NAME, "MSG_CHECK_NAME", 260, {TXT("name", 0, 256), I32("echo", 256)}),
      Row(MSG_SET_OPERATOR_SCALAR, "MSG_SET_OPERATOR_SCALAR", 12,
          Ints({"object type", "object id", "operator"})),
      Row(MSG_SELECT_OBJECT, "MSG_SELECT_OBJECT", 12, Ints({"object type", "object id", "clear"})),
      Row(MSG_ENABLE_OPERATOR, "MSG_ENABLE_OPERATOR", 16,
          Ints({"object type", "object id", "operator", "on"})),
      Row(MSG_REMOVE_OBJECT, "MSG_REMOVE_OBJECT", 12,
          {I32("object type", 0), I32("object id", 4), UNS(8, 4)}),
      Row(MSG_SET_OPERATOR_VECTOR, "MSG_SET_OPERATOR_VECTOR", 12,
          Ints({"object type", "object id", "operator"})),
      Row(MSG_CONFIGURE, "MSG_CONFIGURE", 48,
          {I32("memory limit", 0), I32("coordinate kind", 4), F32("xmax", 8), F32("xmin", 12),
           F32("ymax", 16), F32("ymin", 20), F32("zmax", 24), F32("zmin", 28), F32("top clip", 32),
           F32("bottom clip", 36), I32("special mode", 40), I32("debug flags", 44)}),
      Row(MSG_SNAPSHOT_END, "MSG_SNAPSHOT_END", 0, {}),
      Row(MSG_SNAPSHOT_BEGIN, "MSG_SNAPSHOT_BEGIN", 260, {I32("dump", 0), TXT("path", 4, 256, true)}),
      Row(MSG_QUIT, "MSG_QUIT", 0, {}),
      Row(MSG_UNUSED_49, "MSG_UNUSED_49", 0, {}),
      Row(MSG_UNUSED_50, "MSG_UNUSED_50", 8, Ints({"w0", "w1"})),
      Row(MSG_ROTATE_DELTA, "MSG_ROTATE_DELTA", 9, {F32("angle", 0), CHR("axis", 4), I32("object type", 5)}),
      Row(MSG_ROTATE, "MSG_ROTATE", 9, {F32("angle", 0), CHR("axis", 4), UNS(5, 4)}),
      Row(MSG_OBJECTS_FLAG, "MSG_OBJECTS_FLAG", 4, {I32("global range", 0)}),
      Row(MSG_UNUSED_54, "MSG_UNUSED_54", 12, xyz),
      Row(MSG_UNUSED_55, "MSG_UNUSED_55", 12, xyz),
      Row(MSG_UNUSED_56, "MSG_UNUSED_56", 264, {I32("w0", 0), TXT("text", 4, 256), UNS(260, 4)}),
      // The digits come first as an argument but second in the record.
      Row(MSG_SIG_DIGITS, "MSG_SIG_DIGITS", 8, {I32("query", 0), I32("digits", 4)}, {1, 0}),
      Row(MSG_SWAP_COLORS, "MSG_SWAP_COLORS", 0, {}),
      Row(MSG_TIME_ZONE, "MSG_TIME_ZONE", 261, {I32("local", 0), TXT("zone", 4, 256), UNS(260, 1)}),
      Row(MSG_TOOL_CREATE, "MSG_TOOL_CREATE", 390,
          {TXT("name", 0, 129, true), I32("tool type", 129), BYT("tool data", 133, 256), UNS(389, 1)}),
      Row(MSG_TOOL_DESTROY, "MSG_TOOL_DESTROY", 4, {I32("tool id", 0)}),
      Row(MSG_TOOL_SELECT, "MSG_TOOL_SELECT", 4, {I32("tool id", 0)}),
      // Arguments come as (enable, value) pairs per axis.
      Row(MSG_UNUSED_63, "MSG_UNUSED_63", 22,
          {F32("x", 0), F32("y", 4), F32("z", 8), I16("x enable", 12), I16("y enable", 14),
           I16("z enable", 16), I32("object type", 18)},
          {3, 0, 4, 1, 5, 2, 6}),
      Row(MSG_TRANSLATE, "MSG_TRANSLATE", 22,
          {F32("x", 0), F32("y", 4), F32("z", 8), I16("x enable", 12), I16("y enable", 14),
           I16("z enable", 16), UNS(18, 4)},
          {3, 0, 4, 1, 5, 2}),
      Row(MSG_SELECT_VECTOR, "MSG_SELECT_VECTOR", 256, {TXT("vector name", 0, 256)}),
      Row(MSG_Z_STRETCH, "MSG_Z_STRETCH", 4, {F32("stretch", 0)}),
  };
}

// The same positional rule as the MSG table holds here: the row for type t sits at index t − 1.
std::vector<MessageSpec> MakeBackCatalogue() {
  // This layout is shared by BACK_SCHEME_ADDED and BACK_UNUSED_28.
  std::vector<FieldSpec> scheme = {TXT("name", 0, 256), I32("class id", 256), I32("scheme id", 260),
                                   I32("link kind", 264)};
  // This layout is shared by BACK_UNUSED_15 and BACK_QUERY_REPLY: 16 + 843 = 859 bytes.
  std::vector<FieldSpec> reply = {I32("object type", 0), I32("object id", 4), I32("operator", 8),
                                  I32("request id", 12), BYT("options", 16, 843)};
  // BACK_VIEW's tz is the one unscaled field, passed through unscaleDistance when BuildOptions
  // supplies one. BACK_SIG_DIGITS has its first word Unset, so digits is its only argument.
  // BACK_SCHEME_IDS holds ten int32 values from offset 12, so 12 + 40 = 52.
  return {
      Row(BACK_ANNOTATION, "BACK_ANNOTATION", 276,
          {I32("kind", 0), I32("id", 4), I32("x", 8), I32("y", 12), I32("size", 16), TXT("text", 20, 256)}),
      Row(BACK_COLOR_BLOCK, "BACK_COLOR_BLOCK", 20,
          Ints({"sub-type", "block id", "control id", "first", "last"})),
      // Called with (name, a, b, table): a lands at 260, b at 256.
      Row(BACK_SCALE, "BACK_SCALE", 664,
          {TXT("scale name", 0, 256), F32("b", 256), F32("a", 260), BYT("scale table", 264, 400)},
          {0, 2, 1, 3}),
      Row(BACK_FRAMES, "BACK_FRAMES", 24, {F64("current", 0), F64("first", 8), F64("last", 16)}),
      Row(BACK_CLASS_ADDED, "BACK_CLASS_ADDED", 264,
          {TXT("name", 0, 256), I32("file id", 256), I32("class id", 260)}),
      Row(BACK_SCHEME_ADDED, "BACK_SCHEME_ADDED", 268, scheme),
      Row(BACK_UNUSED_7, "BACK_UNUSED_7", 0, {}),
      Row(BACK_LOADED, "BACK_LOADED", 8, Ints({"file id", "ok"})),
      Row(BACK_PRIMITIVE, "BACK_PRIMITIVE", 260, {TXT("name", 0, 256, true), I32("primitive id", 256)}),
      Row(BACK_PALETTE, "BACK_PALETTE", 1926,
          {PRS("present", 0), BYT("palette", 4, 1910), I32("first", 1914), I32("last", 1918),
           I32("control id", 1922)}),
      Row(BACK_UNUSED_11, "BACK_UNUSED_11", 524,
          {F32("v0", 0), F32("v1", 4), F32("v2", 8), TXT("text0", 12, 256), TXT("text1", 268, 256)}),
      Row(BACK_ERROR, "BACK_ERROR", 257, {TXT("text", 0, 257, true)}),
      Row(BACK_UNUSED_13, "BACK_UNUSED_13", 4, {I32("w0", 0)}),
      Row(BACK_OBJECT_ADDED, "BACK_OBJECT_ADDED", 272,
          {TXT("name", 0, 256), I32("object type", 256), I32("object id", 260), I32("value", 264),
           I32("extra", 268)}),
      Row(BACK_UNUSED_15, "BACK_UNUSED_15", 859, reply),
      Row(BACK_QUERY_REPLY, "BACK_QUERY_REPLY", 859, reply),
      Row(BACK_NAME_CHECKED, "BACK_NAME_CHECKED", 264,
          {TXT("name", 0, 256), I32("free", 256), I32("echo", 260)}),
      Row(BACK_SCHEME_IDS, "BACK_SCHEME_IDS", 52,
          {I32("flags", 0), I32("object type", 4), I32("object id", 8), I32A("scheme ids", 12, 10)}),
      Row(BACK_OPERATOR_STATE, "BACK_OPERATOR_STATE", 24,
          Ints({"object type", "object id", "operator", "on", "value", "value2"})),
      // Without an argument the sender's drawing layer supplies the handle.
      Row(BACK_SNAPSHOT_READY, "BACK_SNAPSHOT_READY", 4, {I32("window handle", 0)}),
      Row(BACK_MESSAGE, "BACK_MESSAGE", 260, {I32("level", 0), TXT("text", 4, 256)}),
      Row(BACK_UNUSED_22, "BACK_UNUSED_22", 28, {I32("w0", 0), F64("t0", 4), F64("t1", 12), F64("t2", 20)}),
      Row(BACK_DONE, "BACK_DONE", 0, {}),
      Row(BACK_SCALAR_ADDED, "BACK_SCALAR_ADDED", 392,
          {TXT("comment", 0, 256), TXT("name", 256, 64), TXT("units", 320, 64), I32("scheme id", 384),
           I32("variable id", 388)}),
      Row(BACK_VIEW, "BACK_VIEW", 24,
          {F32("tx", 0), F32("ty", 4), F32("tz", 8, true), F32("rx", 12), F32("ry", 16), F32("rz", 20)}),
      Row(BACK_STARTED, "BACK_STARTED", 0, {}),
      Row(BACK_SIG_DIGITS, "BACK_SIG_DIGITS", 8, {UNS(0, 4), I32("digits", 4)}),
      Row(BACK_UNUSED_28, "BACK_UNUSED_28", 268, scheme),
      // The value is an int32 for kind 1 and a float32 for kind 2; other kinds send none.
      Row(BACK_SLICE_ADDED, "BACK_SLICE_ADDED", 12, {I32("kind", 0), I32("axis", 4), NUM("value", 8)}, {}, 2),
      Row(BACK_SLICE_STATUS, "BACK_SLICE_STATUS", 12, Ints({"s0", "s1", "s2"})),
      Row(BACK_TOOL_ADDED, "BACK_TOOL_ADDED", 132, {TXT("name", 0, 128), I32("tool id", 128)}),
      Row(BACK_LOCATION, "BACK_LOCATION", 784,
          {I32("tool id", 0), F32("x", 4), F32("y", 8), I32("w3", 12), TXT("x units", 16, 256),
           TXT("y units", 272, 256), TXT("text", 528, 256), OVL("record", 784)}),
      Row(BACK_VECTOR_ADDED, "BACK_VECTOR_ADDED", 264,
          {TXT("name", 0, 256), I32("scheme id", 256), I32("vector id", 260)}),
      Row(BACK_STATUS, "BACK_STATUS", 21, {TXT("status", 0, 21, true)}),
      Row(BACK_TIME, "BACK_TIME", 8, {F64("time", 0)}),
  };
}

bool FitsInt(int64_t v, int bits) {
  // Both the signed and the unsigned range of the width are accepted. For 16 bits that is −32768
  // to 65535, so 65535 is stored as the bit pattern 0xFFFF; for 8 bits it is −128 to 255.
  int64_t lo = -(int64_t(1) << (bits - 1)), hi = (int64_t(1) << bits) - 1; // unsigned forms allowed
  return v >= lo && v <= hi;
}

} // namespace

const std::vector<MessageSpec>& Catalogue(LinkDir dir) {
  // Both tables are built once, on the first call; C++ initialises function-local statics only
  // once, even with concurrent callers.
  static const std::vector<MessageSpec> msg = MakeMsgCatalogue();
  static const std::vector<MessageSpec> back = MakeBackCatalogue();
  // Any direction other than ToVuvuDOD gets the BACK table.
  return dir == LinkDir::ToVuvuDOD ? msg : back;
}

const MessageSpec* FindSpec(LinkDir dir, int32_t type) {
  const std::vector<MessageSpec>& cat = Catalogue(dir);
  // Types start at 1, so 0, negative types and anything past the table's end give null.
  if (type < 1 || type > static_cast<int32_t>(cat.size())) return nullptr;
  return &cat[type - 1];
}

int PayloadSize(LinkDir dir, int32_t type) {
  const MessageSpec* s = FindSpec(dir, type);
  return s ? s->size : -1;
}

namespace {

// Writes one argument into its field; an empty string, or why the value does
// not fit the field.
std::string PutArg(const MessageSpec& spec, const FieldSpec& f, const LinkArg& v, MessageRecord& out,
                   const BuildOptions& options) {
  switch (f.kind) {
  case FieldKind::I16:
  case FieldKind::I32:
  case FieldKind::Char:
  case FieldKind::Present: // only when set by name: never an argument
    if (v.kind != LinkArg::Int) return std::string("integer expected for ") + f.name;
    if (!FitsInt(v.i, f.kind == FieldKind::I16 ? 16 : f.kind == FieldKind::Char ? 8 : 32))
      return std::string("value out of range for ") + f.name;
    // A Char is written as one raw byte, so 255 and −1 store the same byte.
    if (f.kind == FieldKind::I16)
      out.PutI16(f.offset, static_cast<int16_t>(v.i));
    else if (f.kind != FieldKind::Char)
      out.PutI32(f.offset, static_cast<int32_t>(v.i));
    else
      out.Payload()[f.offset] = static_cast<uint8_t>(v.i);
    break;
  case FieldKind::F32:
  case FieldKind::F64: {
    if (v.kind != LinkArg::Int && v.kind != LinkArg::Real)
      return std::string("number expected for ") + f.name;
    // Integers are converted to double first; F32 then narrows the value, which can round large
    // integers.
    double d = v.kind == LinkArg::Int ? static_cast<double>(v.i) : v.d;
    // unscaleDistance applies only to fields marked unscaled, and only when the option is set.
    if (f.unscaled && options.unscaleDistance) d = options.unscaleDistance(d);
    if (f.kind == FieldKind::F32)
      out.PutF32(f.offset, static_cast<float>(d));
    else
      out.PutF64(f.offset, d);
    break;
  }
  case FieldKind::Num32: {
    // The record's kind word (payload offset 0, set before) says what the
    // receiver reads: 1 an int32, 2 a float32. An integer given after kind 2
    // is converted; a real after kind 1 is refused like any real for an
    // integer field. Other kinds carry what they are given.
    const int32_t selector = out.I32(0);
    if (selector == 1 && v.kind == LinkArg::Real) return std::string("integer expected for ") + f.name;
    if (selector == 2 && v.kind == LinkArg::Int) {
      out.PutF32(f.offset, static_cast<float>(v.i));
    } else if (v.kind == LinkArg::Int) {
      if (!FitsInt(v.i, 32)) return std::string("value out of range for ") + f.name;
      out.PutI32(f.offset, static_cast<int32_t>(v.i));
    } else if (v.kind == LinkArg::Real) {
      out.PutF32(f.offset, static_cast<float>(v.d));
    } else {
      return std::string("number expected for ") + f.name;
    }
    break;
  }
  case FieldKind::Text:
    // Null is accepted as well as text. PutText cuts the text to width, or to width − 1 with
    // nulLast.
    if (v.kind != LinkArg::Text && v.kind != LinkArg::Null) return std::string("text expected for ") + f.name;
    out.PutText(f.offset, f.width, v.data, f.nulLast);
    break;
  case FieldKind::Bytes:
  case FieldKind::Overlay: {
    if (v.kind == LinkArg::Null) break; // left zero; a Present word stays 0
    if (v.kind == LinkArg::Text) {
      // Text given for a byte block is copied up to the full width, with no trailing NUL kept.
      out.PutText(f.offset, f.width, v.data, false);
    } else if (v.kind == LinkArg::Bytes) {
      // A shorter block leaves the rest of the field as it was: zero after BuildRecord's Clear,
      // but the old bytes under SetRecordField.
      if (v.data.size() > static_cast<size_t>(f.width)) return std::string("too many bytes for ") + f.name;
      out.PutBytes(f.offset, v.data.data(), v.data.size());
    } else {
      return std::string("bytes expected for ") + f.name;
    }
    // The word that says the table follows sits just before it.
    for (const FieldSpec& p : spec.fields)
      if (p.kind == FieldKind::Present && p.offset + 4 == f.offset) out.PutI32(p.offset, 1);
    break;
  }
  case FieldKind::I32Array: {
    if (v.kind != LinkArg::Ints && v.kind != LinkArg::Null)
      return std::string("integer list expected for ") + f.name;
    int count = f.width / 4;
    if (v.ints.size() > static_cast<size_t>(count)) return std::string("too many values for ") + f.name;
    for (int k = 0; k < count; ++k) {
      // Entries not given are stored as −1. For example, l:7,8 into a ten-entry array stores 7, 8
      // and eight −1 values, and Null stores all −1.
      int64_t x = k < static_cast<int>(v.ints.size()) ? v.ints[k] : -1;
      if (!FitsInt(x, 32)) return std::string("value out of range for ") + f.name;
      out.PutI32(f.offset + 4 * k, static_cast<int32_t>(x));
    }
    break;
  }
  case FieldKind::Unset:
    // This is reached only if an explicit order lists an Unset field, and none of the catalogue's
    // orders do.
    return std::string(f.name) + " is not set by the sender";
  }
  return std::string();
}

} // namespace

BuildResult BuildRecord(LinkDir dir, int32_t type, const std::vector<LinkArg>& args, MessageRecord& out,
                        std::string* error, const BuildOptions& options) {
  const MessageSpec* spec = FindSpec(dir, type);
  // Unknown types return before out is touched.
  if (!spec) return BuildResult::UnknownType;
  auto fail = [&](size_t argNo, const std::string& why) {
    if (error) *error = std::string(spec->name) + ": argument " + std::to_string(argNo + 1) + ": " + why;
    return BuildResult::BadArguments;
  };
  // The count check comes before Clear, so a wrong count leaves out as it was. Its error names the
  // argument after the last one given, for example "argument 3" when two were given.
  if (args.size() < static_cast<size_t>(spec->minArgs) || args.size() > spec->args.size())
    return fail(args.size(), "expected " + std::to_string(spec->minArgs) + " to " +
                                 std::to_string(spec->args.size()) + " arguments, got " +
                                 std::to_string(args.size()));
  // Clear zeroes every byte, so fields not given go out as 0. An argument error after this point
  // leaves out partly written.
  out.Clear();
  out.SetType(type);
  for (size_t a = 0; a < args.size(); ++a) {
    // spec->args maps argument a to its field index. For example, MSG_SIG_DIGITS sends argument 0
    // to field 1, the digits.
    std::string why = PutArg(*spec, spec->fields[spec->args[a]], args[a], out, options);
    if (!why.empty()) return fail(a, why);
  }
  // An array left out entirely still reads "past the end".
  for (size_t fi = 0; fi < spec->fields.size(); ++fi) {
    const FieldSpec& f = spec->fields[fi];
    if (f.kind != FieldKind::I32Array) continue;
    bool given = false;
    // A Null argument counts as given, and PutArg has already filled that array with −1.
    for (size_t a = 0; a < args.size(); ++a) given |= spec->args[a] == static_cast<int>(fi);
    if (!given)
      for (int k = 0; k < f.width / 4; ++k) out.PutI32(f.offset + 4 * k, -1);
  }
  return BuildResult::Ok;
}

const FieldSpec* FindField(const MessageSpec& spec, const char* name) {
  for (const FieldSpec& f : spec.fields)
    if (f.kind != FieldKind::Unset && std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

BuildResult SetRecordField(LinkDir dir, MessageRecord& rec, const char* name, const LinkArg& value,
                           std::string* error, const BuildOptions& options) {
  // Works on the record's current type and does not clear the record, so its other fields keep
  // their values. An unknown name is reported as "no field named".
  const MessageSpec* spec = FindSpec(dir, rec.Type());
  if (!spec) return BuildResult::UnknownType;
  const FieldSpec* f = FindField(*spec, name);
  std::string why = f ? PutArg(*spec, *f, value, rec, options) : std::string("no field named ") + name;
  if (why.empty()) return BuildResult::Ok;
  if (error) *error = std::string(spec->name) + ": " + why;
  return BuildResult::BadArguments;
}

LinkFieldBase::LinkFieldBase(LinkDir dir, std::initializer_list<int32_t> types, const char* name,
                             unsigned kinds, const char* cppType) {
  const FieldSpec* first = nullptr;
  for (int32_t type : types) {
    const MessageSpec* spec = FindSpec(dir, type);
    if (!spec)
      throw std::logic_error("link field \"" + std::string(name) + "\" of unknown message type " +
                             std::to_string(type));
    const FieldSpec* f = FindField(*spec, name);
    if (!f) throw std::logic_error(std::string(spec->name) + " has no field \"" + name + "\"");
    if (!(kinds & KindBit(f->kind)))
      throw std::logic_error(std::string(spec->name) + " field \"" + name + "\" does not read as " + cppType);
    if (first && (f->offset != first->offset || f->width != first->width || f->kind != first->kind))
      throw std::logic_error(std::string(spec->name) + " field \"" + name + "\" lies elsewhere than in " +
                             FindSpec(dir, *types.begin())->name);
    if (!first) first = f;
  }
  if (!first) throw std::logic_error(std::string("link field \"") + name + "\" of no message type");
  offset_ = first->offset;
  width_ = first->width;
}

bool CheckRecord(LinkDir dir, const MessageRecord& rec, long length, std::string& error) {
  if (length < 4) {
    error = "record of " + std::to_string(length) + " bytes is shorter than its type";
    return false;
  }
  const MessageSpec* spec = FindSpec(dir, rec.Type());
  if (!spec) {
    error = "unknown message type " + std::to_string(rec.Type());
    return false;
  }
  // The length includes the type word, so MSG_LOAD must arrive as 4 + 265 = 269 bytes. Only the
  // length and type are checked here.
  if (length != 4 + spec->size) {
    error = std::string(spec->name) + " of " + std::to_string(length) + " bytes, expected " +
            std::to_string(4 + spec->size);
    return false;
  }
  return true;
}

namespace {
// An index the receiver uses to address one of its tables, with the table's
// bounds.
struct IndexCheck {
  const char* what;
  LinkField<int32_t> value;
  // min and max are inclusive bounds.
  int min, max;
};
struct IndexRow {
  LinkDir dir;
  int32_t type;
  std::optional<LinkField<int32_t>> present; // checked only when this word is non-zero
  std::vector<IndexCheck> indexes;
  bool ordered; // the first index may not lie above the second
};

// The 21 view flags, and the palette's 191 entries.
const std::vector<IndexRow>& IndexRows() {
  // The rows are built once. Flag rows allow indices 0 to 20; palette rows allow 0 to
  // kPaletteEntries − 1 for both first and last.
  static const std::vector<IndexRow> rows = [] {
    auto flag = [](int32_t type) {
      LinkDir dir = LinkDir::ToVuvuDOD;
      return IndexRow{
          dir, type, std::nullopt, {{"view flag index", {dir, type, "flag index"}, 0, 20}}, false};
    };
    auto palette = [](LinkDir dir, int32_t type) {
      return IndexRow{dir,
                      type,
                      LinkField<int32_t>(dir, type, "present"),
                      {{"first palette index", {dir, type, "first"}, 0, kPaletteEntries - 1},
                       {"last palette index", {dir, type, "last"}, 0, kPaletteEntries - 1}},
                      true};
    };
    return std::vector<IndexRow>{flag(MSG_SET_FLAG), flag(MSG_CLEAR_FLAG),
                                 palette(LinkDir::ToVuvuDOD, MSG_PALETTE),
                                 palette(LinkDir::ToRiri3Z, BACK_PALETTE)};
  }();
  return rows;
}
} // namespace

bool CheckIndexes(LinkDir dir, const MessageRecord& rec, std::string& error) {
  for (const IndexRow& row : IndexRows()) {
    // Records whose direction and type match no row pass unchecked. For example, MSG_PALETTE with
    // present 1, first 10 and last 5 passes both range tests and then fails the order test, while
    // with present 0 nothing is checked.
    if (row.dir != dir || row.type != rec.Type()) continue;
    if (row.present && (*row.present)(rec) == 0) continue;
    for (const IndexCheck& c : row.indexes) {
      int32_t v = c.value(rec);
      if (v < c.min || v > c.max) {
        error = std::string(FindSpec(dir, row.type)->name) + " " + c.what + " " + std::to_string(v) +
                " outside " + std::to_string(c.min) + " to " + std::to_string(c.max);
        return false;
      }
    }
    // This runs after the range checks, so both indices are already known to lie in range.
    if (row.ordered && row.indexes[0].value(rec) > row.indexes[1].value(rec)) {
      error = std::string(FindSpec(dir, row.type)->name) + " first palette index above the last";
      return false;
    }
  }
  return true;
}

namespace {
// Says how two records of the same type must agree to count as one stream, in which the newer
// record replaces the older.
enum class Key { TypeOnly, SubType, Axis, Enables, SliceMove };
struct CoalesceRow {
  int32_t type;
  Key key;
};
// The interactive records whose runs collapse into the newest.
const CoalesceRow kCoalesce[] = {
    {MSG_FRAME, Key::SubType},      {MSG_UNUSED_33, Key::TypeOnly}, {MSG_CREATE_OBJECT, Key::SliceMove},
    {MSG_UNUSED_49, Key::TypeOnly}, {MSG_UNUSED_50, Key::TypeOnly}, {MSG_ROTATE_DELTA, Key::Axis},
    {MSG_ROTATE, Key::Axis},        {MSG_UNUSED_54, Key::TypeOnly}, {MSG_UNUSED_55, Key::TypeOnly},
    {MSG_UNUSED_63, Key::Enables},  {MSG_TRANSLATE, Key::Enables},
};

const CoalesceRow* FindCoalesce(int32_t type) {
  for (const CoalesceRow& r : kCoalesce)
    if (r.type == type) return &r;
  return nullptr;
}

// A slice being dragged: an object of type 4 whose definition starts with
// the move code 5.
bool IsSliceMove(const MessageRecord& r) {
  static const MsgField<int32_t> objectType(MSG_CREATE_OBJECT, "object type");
  static const MsgField<const uint8_t*> definition(MSG_CREATE_OBJECT, "definition");
  // The move code is the definition's first int32, read at the definition field's payload offset.
  return objectType(r) == 4 && r.I32(definition.Offset()) == 5;
}
} // namespace

bool IsCoalescible(const MessageRecord& rec) {
  const CoalesceRow* row = FindCoalesce(rec.Type());
  if (!row) return false;
  // Every other row coalesces by its type alone; MSG_CREATE_OBJECT coalesces only when it is a
  // slice move.
  return row->key != Key::SliceMove || IsSliceMove(rec);
}

bool SameKey(const MessageRecord& earlier, const MessageRecord& later) {
  static const MsgField<int32_t> subType(MSG_FRAME, "sub-type");
  static const MsgField<char> axis({MSG_ROTATE_DELTA, MSG_ROTATE}, "axis");
  static const MsgField<int16_t> xOn({MSG_UNUSED_63, MSG_TRANSLATE}, "x enable"),
      yOn({MSG_UNUSED_63, MSG_TRANSLATE}, "y enable"), zOn({MSG_UNUSED_63, MSG_TRANSLATE}, "z enable");
  // Records of different types never match.
  if (earlier.Type() != later.Type()) return false;
  const CoalesceRow* row = FindCoalesce(earlier.Type());
  if (!row) return false;
  // Frames match on sub-type and rotations on axis. Translations match only when all three enable
  // words agree, so enables (1,0,0) and (1,0,1) do not match.
  switch (row->key) {
  case Key::TypeOnly:
    return true;
  case Key::SubType:
    return subType(earlier) == subType(later);
  case Key::Axis:
    return axis(earlier) == axis(later);
  case Key::Enables:
    return xOn(earlier) == xOn(later) && yOn(earlier) == yOn(later) && zOn(earlier) == zOn(later);
  case Key::SliceMove:
    // Only the later record is tested here; the earlier one is not examined.
    return IsSliceMove(later);
  }
  return false;
}

std::string EncodePaletteTable(const PaletteRecord* entries) {
  // A scratch record, zeroed by its constructor, serves as a little-endian buffer. Entry i lies i
  // · kPaletteRecordBytes into the payload, with value, red, green and blue at +0, +4, +6 and +8,
  // and the whole table must fit within kMaxPayload.
  MessageRecord r;
  for (int i = 0; i < kPaletteEntries; ++i) {
    int off = i * kPaletteRecordBytes;
    r.PutI32(off, entries[i].value);
    r.PutI16(off + 4, entries[i].red);
    r.PutI16(off + 6, entries[i].green);
    r.PutI16(off + 8, entries[i].blue);
  }
  return std::string(reinterpret_cast<const char*>(r.Payload()), kPaletteEntries * kPaletteRecordBytes);
}

void DecodePaletteTable(const MessageRecord& rec, int offset, PaletteRecord* entries) {
  // offset is the table's payload offset, which is 4 in both MSG_PALETTE and BACK_PALETTE.
  for (int i = 0; i < kPaletteEntries; ++i) {
    int off = offset + i * kPaletteRecordBytes;
    entries[i] = {rec.I32(off), rec.I16(off + 4), rec.I16(off + 6), rec.I16(off + 8)};
  }
}

std::string EncodeScaleTable(const ScaleEntry* entries) {
  MessageRecord r;
  // Entry i is a float32 at 8·i followed by its int32 set word at 8·i + 4.
  for (int i = 0; i < kScaleEntries; ++i) {
    r.PutF32(8 * i, entries[i].value);
    r.PutI32(8 * i + 4, entries[i].set);
  }
  return std::string(reinterpret_cast<const char*>(r.Payload()), 8 * kScaleEntries);
}

void DecodeScaleTable(const MessageRecord& rec, int offset, ScaleEntry* entries) {
  // offset is 64 for MSG_SET_SCALE and 264 for BACK_SCALE, where each catalogue places its scale
  // table.
  for (int i = 0; i < kScaleEntries; ++i) entries[i] = {rec.F32(offset + 8 * i), rec.I32(offset + 8 * i + 4)};
}

/*
 * Tests the link message catalogue in both directions: ToVuvuDOD carries MSG types and ToRiri3Z
 * carries BACK types. It checks payload sizes, field layouts and named field access through
 * SetRecordField and LinkField. BuildRecord's output is compared with an independent Python
 * encoder and with fixed edge cases. Also covered are the receiver's length and index checks,
 * coalescing keys, the send queue's drain, text dumping and the palette table codec. Records come
 * from BuildRecord or the Make helper and are read through MessageRecord offsets. Payload() starts
 * 4 bytes into Data(), which is why whole records are 4 + PayloadSize bytes long.
 */
#include "link/linkdump.h"
#include "link/msgcatalog.h"
#include "link/msgqueue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace {

// Payload lengths of both catalogues, type 1 first.
const int kMsgSizes[kMsgTypeCount] = {
    2,  4,   274, 6,  20, 2, 20, 64, 464, 4,  64, 4,   0,   4,  4,   0,   0,   265, 8,  265, 12,  1926,
    16, 210, 16,  24, 24, 4, 0,  2,  4,   4,  8,  0,   316, 12, 16,  64,  260, 12,  12, 16,  12,  12,
    48, 0,   260, 0,  0,  8, 9,  9,  4,   12, 12, 264, 8,   0,  261, 390, 4,   4,   22, 22,  256, 4};
// This table holds 35 lengths indexed by type minus one, so 36 is the first unknown BACK type;
// likewise the 66 MSG lengths make 67 the first unknown MSG type.
const int kBackSizes[kBackTypeCount] = {276, 20,  664, 24,  264, 268, 0,   8,   260, 1926, 524, 257,
                                        4,   272, 859, 859, 264, 52,  24,  4,   260, 28,   0,   392,
                                        24,  0,   8,   268, 12,  12,  132, 784, 264, 21,   8};

TEST(MsgCatalogTest, EveryTypeHasItsPayloadLength) {
  for (int t = 1; t <= kMsgTypeCount; ++t) {
    SCOPED_TRACE(t);
    // ASSERT rather than EXPECT, so that a missing row stops the test before the type check
    // dereferences it.
    ASSERT_NE(FindSpec(LinkDir::ToVuvuDOD, t), nullptr);
    EXPECT_EQ(PayloadSize(LinkDir::ToVuvuDOD, t), kMsgSizes[t - 1]);
    // Each row's own type field must agree with the number it is looked up by.
    EXPECT_EQ(FindSpec(LinkDir::ToVuvuDOD, t)->type, t);
  }
  for (int t = 1; t <= kBackTypeCount; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(PayloadSize(LinkDir::ToRiri3Z, t), kBackSizes[t - 1]);
    EXPECT_EQ(FindSpec(LinkDir::ToRiri3Z, t)->type, t);
  }
  // PayloadSize gives -1, not a size, for zero, negative and one-past-the-end types.
  for (int t : {0, -1, 67}) EXPECT_EQ(PayloadSize(LinkDir::ToVuvuDOD, t), -1);
  for (int t : {0, 36}) EXPECT_EQ(PayloadSize(LinkDir::ToRiri3Z, t), -1);
}

TEST(MsgCatalogTest, FieldsStayInsideTheirPayload) {
  for (LinkDir dir : {LinkDir::ToVuvuDOD, LinkDir::ToRiri3Z})
    for (const MessageSpec& s : Catalogue(dir))
      for (const FieldSpec& f : s.fields) {
        SCOPED_TRACE(std::string(s.name) + " " + f.name);
        EXPECT_GE(f.offset, 0);
        // Offset plus width must not pass the row's size, so every field's bytes lie inside the
        // payload.
        EXPECT_LE(f.offset + f.width, s.size);
      }
}

// Readers find fields by name, so a name may stand for one field of a row only.
TEST(MsgCatalogTest, FieldNamesAreUniqueInTheirRow) {
  for (LinkDir dir : {LinkDir::ToVuvuDOD, LinkDir::ToRiri3Z})
    for (const MessageSpec& s : Catalogue(dir))
      for (size_t i = 0; i < s.fields.size(); ++i)
        for (size_t j = i + 1; j < s.fields.size(); ++j) {
          // Unset entries are placeholders that the name lookups do not find (MSG_ROTATE has no
          // field "unset", as the slip test shows), so a leading Unset is not held to uniqueness.
          if (s.fields[i].kind == FieldKind::Unset) continue;
          EXPECT_STRNE(s.fields[i].name, s.fields[j].name) << s.name;
        }
}

// Every field of every row, set by name and read back by name: the value
// comes back and no byte outside the field (but a table's Present word)
// changes.
TEST(MsgCatalogTest, NamedFieldsSetAndReadOnlyTheirOwnBytes) {
  // This counts every field actually exercised, for the lower bound checked at the end.
  int checked = 0;
  for (LinkDir dir : {LinkDir::ToVuvuDOD, LinkDir::ToRiri3Z})
    for (const MessageSpec& s : Catalogue(dir))
      for (const FieldSpec& f : s.fields) {
        // Num32 fields change type with their kind word, and I32Array fields are arrays; both have
        // their own tests below.
        if (f.kind == FieldKind::Unset || f.kind == FieldKind::Num32 || f.kind == FieldKind::I32Array)
          continue;
        SCOPED_TRACE(std::string(s.name) + " " + f.name);
        MessageRecord rec;
        rec.SetType(s.type);
        // The byte-array case writes this 0x5a pattern, as wide as the field, so it stands out
        // from the zero bytes around it.
        std::string error, bytes(f.width, '\x5a');
        bool ok = true;
        switch (f.kind) {
        case FieldKind::I16:
          // -1234 fits an int16, so any difference on read-back comes from the codec, not from
          // narrowing.
          ok = SetRecordField(dir, rec, f.name, -1234, &error) == BuildResult::Ok;
          EXPECT_EQ(LinkField<int16_t>(dir, s.type, f.name)(rec), -1234);
          break;
        case FieldKind::I32:
        // A Present word is written and read like any int32 field.
        case FieldKind::Present:
          ok = SetRecordField(dir, rec, f.name, -123456789, &error) == BuildResult::Ok;
          EXPECT_EQ(LinkField<int32_t>(dir, s.type, f.name)(rec), -123456789);
          break;
        case FieldKind::F32:
          ok = SetRecordField(dir, rec, f.name, 2.5, &error) == BuildResult::Ok;
          EXPECT_EQ(LinkField<float>(dir, s.type, f.name)(rec), 2.5f);
          break;
        case FieldKind::F64:
          ok = SetRecordField(dir, rec, f.name, -0.1, &error) == BuildResult::Ok;
          EXPECT_EQ(LinkField<double>(dir, s.type, f.name)(rec), -0.1);
          break;
        case FieldKind::Char:
          ok = SetRecordField(dir, rec, f.name, 'q', &error) == BuildResult::Ok;
          EXPECT_EQ(LinkField<char>(dir, s.type, f.name)(rec), 'q');
          break;
        case FieldKind::Text: {
          std::string text(f.width + 5, 't'); // longer than the field: cut at its width
          ok = SetRecordField(dir, rec, f.name, text, &error) == BuildResult::Ok;
          // nulLast reserves the field's last byte for a terminator, so a field of width w keeps
          // w-1 characters when nulLast is 1 and w when it is 0.
          EXPECT_EQ(LinkField<std::string>(dir, s.type, f.name)(rec), text.substr(0, f.width - f.nulLast));
          break;
        }
        default: {
          ok = SetRecordField(dir, rec, f.name, LinkBytes{bytes.data(), bytes.size()}, &error) ==
               BuildResult::Ok;
          // Byte fields read back as a pointer into the record, and Width tells how many bytes it
          // covers.
          LinkField<const uint8_t*> field(dir, s.type, f.name);
          EXPECT_EQ(field.Width(), f.width);
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(field(rec)), f.width), bytes);
          break;
        }
        }
        EXPECT_TRUE(ok) << error;
        // A fresh MessageRecord is taken to be all zeros, so any nonzero byte outside the field is
        // a stray write by SetRecordField.
        for (int at = 0; at < s.size; ++at) {
          if (at >= f.offset && at < f.offset + f.width) continue;
          bool presentWord = false;
          for (const FieldSpec& p : s.fields)
            presentWord |= p.kind == FieldKind::Present && at >= p.offset && at < p.offset + 4;
          if (!presentWord) {
            // ASSERT stops at the first stray byte instead of reporting one failure per byte.
            ASSERT_EQ(rec.Payload()[at], 0) << "byte " << at;
          }
        }
        ++checked;
      }
  // The lower bound keeps the loops from passing while silently skipping most fields.
  EXPECT_GT(checked, 200);
}

// The slice value is an int32 for kind 1 and a float32 for kind 2: its
// field reads as either, and as nothing else.
TEST(MsgCatalogTest, ANumberFieldReadsAsItsKindWordSays) {
  MessageRecord position, value;
  // Kind 1 with -30 stores an int32, and kind 2 with 12.5 stores a float32, in the same value
  // field.
  ASSERT_EQ(BuildRecord(LinkDir::ToRiri3Z, BACK_SLICE_ADDED, LinkArgs(1, 2, -30), position), BuildResult::Ok);
  ASSERT_EQ(BuildRecord(LinkDir::ToRiri3Z, BACK_SLICE_ADDED, LinkArgs(2, 0, 12.5), value), BuildResult::Ok);
  EXPECT_EQ(BackField<int32_t>(BACK_SLICE_ADDED, "value")(position), -30);
  EXPECT_EQ(BackField<float>(BACK_SLICE_ADDED, "value")(value), 12.5f);
  // A LinkField of the wrong C++ type fails when it is constructed, not when it is read.
  EXPECT_THROW(BackField<double>(BACK_SLICE_ADDED, "value"), std::logic_error);
  EXPECT_THROW(BackField<std::string>(BACK_SLICE_ADDED, "value"), std::logic_error);
}

// A slip in a field's name, type or kind fails where the field is made, with
// the record type and the name in the message.
TEST(MsgCatalogTest, FieldSlipsFailWhereTheFieldIsMade) {
  // The helper returns the logic_error's text, or "nothing thrown" if make returns normally.
  auto message = [](const std::function<void()>& make) {
    try {
      make();
    } catch (const std::logic_error& e) {
      return std::string(e.what());
    }
    return std::string("nothing thrown");
  };
  // "fileid" misses the space of the real name "file id", so the lookup fails by name.
  EXPECT_EQ(message([] { MsgField<int32_t>(MSG_LOAD, "fileid"); }), "MSG_LOAD has no field \"fileid\"");
  EXPECT_EQ(message([] { MsgField<float>(MSG_LOAD, "file id"); }),
            "MSG_LOAD field \"file id\" does not read as float32");
  EXPECT_EQ(message([] { MsgField<int32_t>(MSG_ROTATE, "unset"); }), "MSG_ROTATE has no field \"unset\"");
  // An unknown type is reported by number, since it has no name.
  EXPECT_EQ(message([] { BackField<int32_t>(36, "x"); }), "link field \"x\" of unknown message type 36");
  // Shared by types whose layouts differ: the object type lies at 5 in one, at 18 in the other.
  EXPECT_EQ(message([] {
              // A field shared by several types must sit at the same place in each of them. Here
              // the object type is at 5 in one type and 18 in the other, so construction fails.
              MsgField<int32_t>({MSG_ROTATE_DELTA, MSG_UNUSED_63}, "object type");
            }),
            "MSG_UNUSED_63 field \"object type\" lies elsewhere than in MSG_ROTATE_DELTA");
  // Every listed type must have the field; the error names the first type that lacks it.
  EXPECT_EQ(message([] {
              MsgField<float>({MSG_DRAW_PRIMITIVE, MSG_ADD_LINE}, "x");
            }),
            "MSG_ADD_LINE has no field \"x\"");
  EXPECT_EQ(message([] {
              // The two types place "y" alike and as float32, so the shared field builds.
              MsgField<float>({MSG_DRAW_PRIMITIVE, MSG_DRAW_PRIMITIVE2}, "y");
            }),
            "nothing thrown");

  MessageRecord rec;
  rec.SetType(MSG_LOAD);
  std::string error;
  // SetRecordField reports slips through its result and the error text instead of throwing.
  EXPECT_EQ(SetRecordField(LinkDir::ToVuvuDOD, rec, "fileid", 3, &error), BuildResult::BadArguments);
  EXPECT_EQ(error, "MSG_LOAD: no field named fileid");
  // A real given for an integer field is refused rather than truncated.
  EXPECT_EQ(SetRecordField(LinkDir::ToVuvuDOD, rec, "file id", 2.5, &error), BuildResult::BadArguments);
  EXPECT_EQ(error, "MSG_LOAD: integer expected for file id");
  rec.SetType(0);
  // Type 0 is in no catalogue, and the error pointer may be omitted.
  EXPECT_EQ(SetRecordField(LinkDir::ToVuvuDOD, rec, "file id", 3), BuildResult::UnknownType);
}

// Runs the Python encoder on the case file and collects its whole standard output. It returns ""
// if popen fails and expects a zero exit status from pclose.
std::string RunEncoder(const std::string& casesPath) {
  // LINK_TEST_DIR is a string literal, so it joins the adjacent literals at compile time.
  std::string cmd = "/usr/bin/python3 " LINK_TEST_DIR "/golden_encoder.py " + casesPath;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  return out;
}

// The independent Python encoder and the codec agree byte for byte on every
// type and on the edge cases of the case table.
TEST(MsgCatalogTest, GoldenRecordsMatchTheIndependentEncoder) {
  // Each non-comment line of the case file gives a direction token, a type and arguments. The
  // encoder prints one hex line per such line, in the same order.
  const std::string cases = LINK_TEST_DIR "/golden_cases.txt";
  std::istringstream expected(RunEncoder(cases));
  std::ifstream in(cases);
  ASSERT_TRUE(in);
  std::string line;
  int count = 0;
  std::vector<bool> seenMsg(kMsgTypeCount + 1), seenBack(kBackTypeCount + 1);
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    SCOPED_TRACE(line);
    std::istringstream words(line);
    std::string dirTok;
    int type = 0;
    words >> dirTok >> type;
    std::string rest, error;
    std::getline(words, rest);
    std::vector<LinkArg> args;
    ASSERT_TRUE(ParseLinkArgs(rest, args, error)) << error;
    // Any token other than "MSG" is taken as the BACK direction.
    LinkDir dir = dirTok == "MSG" ? LinkDir::ToVuvuDOD : LinkDir::ToRiri3Z;
    (dir == LinkDir::ToVuvuDOD ? seenMsg : seenBack)[type] = true;
    MessageRecord rec;
    ASSERT_EQ(BuildRecord(dir, type, args, rec, &error), BuildResult::Ok) << error;
    std::string golden;
    // The encoder must skip the same blank and '#' lines, or the golden lines fall out of step
    // with the cases.
    ASSERT_TRUE(std::getline(expected, golden));
    // This compares the 4-byte header plus the full payload, so padding bytes must match too.
    EXPECT_EQ(HexBytes(rec.Data(), 4 + PayloadSize(dir, type)), golden);
    ++count;
  }
  // Having more cases than types means some types are covered by several edge cases.
  EXPECT_GT(count, kMsgTypeCount + kBackTypeCount);
  // A type may not be left out of the golden comparison.
  for (int t = 1; t <= kMsgTypeCount; ++t) EXPECT_TRUE(seenMsg[t]) << "MSG type " << t << " not covered";
  for (int t = 1; t <= kBackTypeCount; ++t) EXPECT_TRUE(seenBack[t]) << "BACK type " << t << " not covered";
}

TEST(MsgCatalogTest, EdgeCasesHaveTheirExactBytes) {
  MessageRecord rec;
  // The arguments (4, 0) come out as 00000000 then 04000000, so the first argument lands in the
  // second payload word.
  ASSERT_EQ(BuildRecord(LinkDir::ToVuvuDOD, MSG_SIG_DIGITS, LinkArgs(4, 0), rec), BuildResult::Ok);
  EXPECT_EQ(HexBytes(rec.Payload(), 8), "0000000004000000");

  // MSG_LOAD's 257-character text fills offsets 4 to 260 with no terminator, and the trailing
  // int32 follows at 261; that gives 4 + 257 + 4 = 265, its payload length.
  ASSERT_EQ(BuildRecord(LinkDir::ToVuvuDOD, MSG_LOAD, LinkArgs(2, std::string(257, 'p'), 99), rec),
            BuildResult::Ok);
  EXPECT_EQ(rec.Text(4, 257), std::string(257, 'p'));
  EXPECT_EQ(rec.I32(261), 99);

  // The two reals land in reverse order, 120 at offset 260 and 12 at 256.
  ASSERT_EQ(BuildRecord(LinkDir::ToRiri3Z, BACK_SCALE, LinkArgs("s", 120.0, 12.0, nullptr), rec),
            BuildResult::Ok);
  EXPECT_FLOAT_EQ(rec.F32(260), 120.0f);
  EXPECT_FLOAT_EQ(rec.F32(256), 12.0f);

  // Twelve scheme ids go as two records; the second is padded with -1.
  const int32_t ids[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // The id slots run from payload offset 12 to the slot at 48, which makes ten in all. Ids 10 and
  // 11 fill the first two slots, and every slot after them holds -1 (0xffffffff).
  ASSERT_EQ(BuildRecord(LinkDir::ToRiri3Z, BACK_SCHEME_IDS, LinkArgs(2, 0, 15, LinkInts{ids + 10, 2}), rec),
            BuildResult::Ok);
  EXPECT_EQ(HexBytes(rec.Payload() + 12, 16), "0a0000000b000000ffffffffffffffff");
  EXPECT_EQ(rec.I32(48), -1);

  // The 25-letter status is cut to 20 letters; reading 21 bytes shows the terminator ends the text
  // there.
  ASSERT_EQ(BuildRecord(LinkDir::ToRiri3Z, BACK_STATUS, LinkArgs("abcdefghijklmnopqrstuvwxy"), rec),
            BuildResult::Ok);
  EXPECT_EQ(rec.Text(0, 21), "abcdefghijklmnopqrst");

  // Nothing the sender leaves unset carries stale bytes.
  std::memset(rec.Data(), 0xAB, kMaxRecord);
  // 'y' is 0x79 at payload offset 4, followed by zeros; byte 20 must also be zero.
  ASSERT_EQ(BuildRecord(LinkDir::ToVuvuDOD, MSG_ROTATE, LinkArgs(30.0, 'y'), rec), BuildResult::Ok);
  EXPECT_EQ(HexBytes(rec.Payload() + 4, 5), "7900000000");
  EXPECT_EQ(rec.Payload()[20], 0);
}

// This unscaling hook halves each distance it receives, which makes its effect easy to see.
double HalveDistance(double d) { return d / 2; }

TEST(MsgCatalogTest, ViewDistancePassesThroughTheUnscaling) {
  MessageRecord rec;
  BuildOptions options;
  // Only the word at offset 8 passes through the hook, turning 8 into 4; the other five stay 8.
  options.unscaleDistance = HalveDistance;
  ASSERT_EQ(BuildRecord(LinkDir::ToRiri3Z, BACK_VIEW, LinkArgs(8, 8, 8, 8, 8, 8), rec, nullptr, options),
            BuildResult::Ok);
  for (int off : {0, 4, 12, 16, 20}) EXPECT_FLOAT_EQ(rec.F32(off), 8.0f);
  EXPECT_FLOAT_EQ(rec.F32(8), 4.0f);
}

TEST(MsgCatalogTest, WrongTypesAndArgumentsAreRefused) {
  MessageRecord rec;
  std::string error;
  // Types 0 and 67 fall outside the MSG catalogue and 36 outside the BACK one, whatever the
  // arguments.
  EXPECT_EQ(BuildRecord(LinkDir::ToVuvuDOD, 0, {}, rec), BuildResult::UnknownType);
  EXPECT_EQ(BuildRecord(LinkDir::ToVuvuDOD, 67, {}, rec), BuildResult::UnknownType);
  EXPECT_EQ(BuildRecord(LinkDir::ToRiri3Z, 36, {}, rec), BuildResult::UnknownType);
  struct Case {
    LinkDir dir;
    int32_t type;
    std::vector<LinkArg> args;
  } cases[] = {
      {LinkDir::ToVuvuDOD, MSG_SELECT_CLASS, LinkArgs(1.5)},       // a real for an integer
      {LinkDir::ToVuvuDOD, MSG_SELECT_CLASS, LinkArgs("12")},      // a text for an integer
      {LinkDir::ToVuvuDOD, MSG_SELECT_CLASS, LinkArgs(1, 2)},      // one too many
      {LinkDir::ToVuvuDOD, MSG_OPEN_WINDOW, LinkArgs(1, 2, 3, 4)}, // one too few
      {LinkDir::ToVuvuDOD, MSG_ANIMATE, LinkArgs(70000)},          // beyond int16
      {LinkDir::ToVuvuDOD, MSG_GET_SCALE, LinkArgs(3)},            // a number for a text
      {LinkDir::ToRiri3Z, BACK_SCHEME_IDS, LinkArgs(1, 0, 0, std::vector<int32_t>(11, 1))},
  };
  // Every case must fail with BadArguments and a message. The last case gives eleven ids where the
  // record holds ten slots.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(BuildRecord(c.dir, c.type, c.args, rec, &error), BuildResult::BadArguments);
    EXPECT_FALSE(error.empty());
  }
}

// The slice value is an int32 after a position (kind 1) and a float32 after a
// value (kind 2), whatever C++ type the sender's number has.
TEST(MsgCatalogTest, SliceValueFollowsItsKindWord) {
  MessageRecord rec;
  // Kind 2 with the integer 3 is stored as the float32 3.0, so the kind word, not the C++ type,
  // decides.
  ASSERT_EQ(BuildRecord(LinkDir::ToRiri3Z, BACK_SLICE_ADDED, LinkArgs(2, 1, 3), rec), BuildResult::Ok);
  EXPECT_FLOAT_EQ(rec.F32(8), 3.0f);
  ASSERT_EQ(BuildRecord(LinkDir::ToRiri3Z, BACK_SLICE_ADDED, LinkArgs(2, 1, 0.25), rec), BuildResult::Ok);
  EXPECT_FLOAT_EQ(rec.F32(8), 0.25f);
  ASSERT_EQ(BuildRecord(LinkDir::ToRiri3Z, BACK_SLICE_ADDED, LinkArgs(1, 1, 37), rec), BuildResult::Ok);
  EXPECT_EQ(rec.I32(8), 37);
  std::string error;
  // Kind 1 with 2.5 is refused, and the error mentions the integer it wanted.
  EXPECT_EQ(BuildRecord(LinkDir::ToRiri3Z, BACK_SLICE_ADDED, LinkArgs(1, 1, 2.5), rec, &error),
            BuildResult::BadArguments);
  EXPECT_NE(error.find("integer"), std::string::npos) << error;
}

TEST(MsgCatalogTest, FullWidthTextsDecodeWithoutOverReading) {
  MessageRecord rec;
  ASSERT_EQ(BuildRecord(LinkDir::ToVuvuDOD, MSG_GET_SCALE, LinkArgs(std::string(64, 'g')), rec),
            BuildResult::Ok);
  // Byte 64 lies past this 64-byte payload; Text must stop at the width and not read on to a
  // terminator.
  rec.Payload()[64] = 'X'; // what follows the field is not part of it
  EXPECT_EQ(rec.Text(0, 64), std::string(64, 'g'));
  // The 200-character name is cut to 128 characters in a 129-byte field, and the int32 at 129
  // follows it untouched.
  ASSERT_EQ(
      BuildRecord(LinkDir::ToVuvuDOD, MSG_TOOL_CREATE, LinkArgs(std::string(200, 'n'), 5, nullptr), rec),
      BuildResult::Ok);
  EXPECT_EQ(rec.Text(0, 129), std::string(128, 'n'));
  EXPECT_EQ(rec.I32(129), 5);
}

TEST(MsgCatalogTest, ReceivedRecordsMustHaveTheirTypesLength) {
  MessageRecord rec;
  // MSG_OPEN_WINDOW has a 20-byte payload, so only a received length of 24 (header plus payload)
  // is accepted.
  ASSERT_EQ(BuildRecord(LinkDir::ToVuvuDOD, MSG_OPEN_WINDOW, LinkArgs(1, 2, 3, 4, 5), rec), BuildResult::Ok);
  std::string error;
  EXPECT_TRUE(CheckRecord(LinkDir::ToVuvuDOD, rec, 24, error));
  for (long n : {0L, 3L, 4L, 23L, 25L, 1930L}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(CheckRecord(LinkDir::ToVuvuDOD, rec, n, error));
  }
  EXPECT_NE(error.find("MSG_OPEN_WINDOW"), std::string::npos);
  // Type 67 is unknown, so even a header-only length of 4 is refused.
  rec.SetType(67);
  EXPECT_FALSE(CheckRecord(LinkDir::ToVuvuDOD, rec, 4, error));
}

TEST(MsgCatalogTest, IndexesIntoTheReceiversTablesAreChecked) {
  // An all-zero 1910-byte palette table serves every case. The flag index must be 0 to 20. The
  // palette's first and last indexes must be in range and in order (2 to 14 passes; 0 to 191, -1
  // and 14 to 2 fail). A null table has its indexes ignored, BACK_PALETTE's 15 to 200 fails, and
  // the line width has no index check.
  std::string table(1910, '\0');
  LinkBytes pal{table.data(), table.size()};
  struct Case {
    LinkDir dir;
    int32_t type;
    std::vector<LinkArg> args;
    bool ok;
  } cases[] = {
      {LinkDir::ToVuvuDOD, MSG_SET_FLAG, LinkArgs(0), true},
      {LinkDir::ToVuvuDOD, MSG_SET_FLAG, LinkArgs(20), true},
      {LinkDir::ToVuvuDOD, MSG_SET_FLAG, LinkArgs(21), false},
      {LinkDir::ToVuvuDOD, MSG_CLEAR_FLAG, LinkArgs(-1), false},
      {LinkDir::ToVuvuDOD, MSG_PALETTE, LinkArgs(pal, 2, 14, -1), true},
      {LinkDir::ToVuvuDOD, MSG_PALETTE, LinkArgs(pal, 0, 191, -1), false},
      {LinkDir::ToVuvuDOD, MSG_PALETTE, LinkArgs(pal, -1, 14, -1), false},
      {LinkDir::ToVuvuDOD, MSG_PALETTE, LinkArgs(pal, 14, 2, -1), false},
      {LinkDir::ToVuvuDOD, MSG_PALETTE, LinkArgs(nullptr, 500, 900, -1), true}, // ignored anyway
      {LinkDir::ToRiri3Z, BACK_PALETTE, LinkArgs(pal, 15, 200, 3), false},
      {LinkDir::ToVuvuDOD, MSG_LINE_WIDTH, LinkArgs(1000), true},
  };
  // BuildRecord accepts every case; only CheckIndexes, run on the built record as a receiver
  // would, refuses the bad ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.ok));
    MessageRecord r;
    ASSERT_EQ(BuildRecord(c.dir, c.type, c.args, r), BuildResult::Ok);
    std::string error;
    EXPECT_EQ(CheckIndexes(c.dir, r, error), c.ok) << error;
    if (!c.ok) {
      // Each refusal message must name the message type.
      EXPECT_NE(error.find(FindSpec(c.dir, c.type)->name), std::string::npos);
    }
  }
}

// Builds an MSG record. A build failure is reported but does not stop the caller, which then gets
// whatever the record holds.
MessageRecord Make(int32_t type, std::vector<LinkArg> args) {
  MessageRecord r;
  std::string error;
  EXPECT_EQ(BuildRecord(LinkDir::ToVuvuDOD, type, args, r, &error), BuildResult::Ok) << error;
  return r;
}

TEST(MsgCatalogTest, CollapsingKeys) {
  // Byte 0 of the 48-byte definition is the low byte of its little-endian first word, so slice5
  // and slice4 differ only in that word (5 or 4).
  std::string def48(48, '\0');
  std::string slice5 = def48, slice4 = def48;
  slice5[0] = 5;
  slice4[0] = 4;
  MessageRecord rotX = Make(MSG_ROTATE, LinkArgs(10.0, 'x')), rotX2 = Make(MSG_ROTATE, LinkArgs(20.0, 'x'));
  MessageRecord rotY = Make(MSG_ROTATE, LinkArgs(10.0, 'y'));
  MessageRecord tr100 = Make(MSG_TRANSLATE, LinkArgs(1, 5.0, 0, 0.0, 0, 0.0));
  MessageRecord tr010 = Make(MSG_TRANSLATE, LinkArgs(0, 0.0, 1, 5.0, 0, 0.0));
  MessageRecord tr010b = Make(MSG_TRANSLATE, LinkArgs(0, 0.0, 1, 9.0, 0, 0.0));
  MessageRecord fr0 = Make(MSG_FRAME, LinkArgs(0)), fr0b = Make(MSG_FRAME, LinkArgs(0)),
                fr2 = Make(MSG_FRAME, LinkArgs(2));
  MessageRecord iso = Make(MSG_CREATE_OBJECT, LinkArgs("iso", 0, 1, 2, LinkBytes{slice5.data(), 48}));
  MessageRecord s5 = Make(MSG_CREATE_OBJECT, LinkArgs("s", 4, 1, 2, LinkBytes{slice5.data(), 48}));
  MessageRecord s5b = Make(MSG_CREATE_OBJECT, LinkArgs("t", 4, 1, 3, LinkBytes{slice5.data(), 48}));
  MessageRecord s4 = Make(MSG_CREATE_OBJECT, LinkArgs("s", 4, 1, 2, LinkBytes{slice4.data(), 48}));
  MessageRecord quit = Make(MSG_QUIT, {});

  // The cases cover the key rules. Rotate keys on the axis, translate on its three enable words
  // and frame on its sub-type. CREATE_OBJECT records with second argument 4 and definition word 5
  // share a key whatever their name or fourth argument. The isosurface (second argument 0), word 4
  // and quit never coalesce.
  struct Case {
    const char* what;
    const MessageRecord& a;
    const MessageRecord& b;
    bool coalescible;
    bool same;
  } cases[] = {
      {"rotate same axis", rotX, rotX2, true, true},
      {"rotate other axis", rotX, rotY, true, false},
      {"translate other enables", tr100, tr010, true, false},
      {"translate same enables", tr010, tr010b, true, true},
      {"frame same sub-type", fr0, fr0b, true, true},
      {"frame other sub-type", fr0, fr2, true, false},
      {"isosurface never", iso, iso, false, false},
      {"slice moves", s5, s5b, true, true},
      {"slice word 4", s4, s4, false, false},
      {"slice move then word 4", s5, s4, true, false},
      {"quit", quit, quit, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsCoalescible(c.a), c.coalescible);
    // SameKey is asked only when the first record is coalescible.
    if (c.coalescible) {
      EXPECT_EQ(SameKey(c.a, c.b), c.same);
    }
  }
}

TEST(LinkMsgQueueTest, ARecordThatDoesNotFitStaysAtTheHead) {
  MsgQueue q;
  // Each SELECT_CLASS payload is 4 bytes, so the writer is handed 8 bytes with the header.
  for (int i = 1; i <= 5; ++i) q.PushBack(Make(MSG_SELECT_CLASS, LinkArgs(i)), 4);
  std::vector<int> sent;
  int room = 2;
  auto writer = [&](const uint8_t* bytes, size_t n) {
    EXPECT_EQ(n, 8u);
    // Returning false stops the drain and leaves that record queued.
    if (room == 0) return false;
    --room;
    MessageRecord r;
    std::memcpy(r.Data(), bytes, n);
    sent.push_back(r.I32(0));
    return true;
  };
  // Drain returns how many records it wrote: two here, with record 3 refused and kept at the head.
  EXPECT_EQ(q.Drain(writer), 2);
  EXPECT_EQ(q.Size(), 3u);
  QueuedMessage head;
  // Front gives 1 and fills head while the queue holds something, and 0 once it is empty.
  ASSERT_EQ(q.Front(head), 1);
  EXPECT_EQ(head.record.I32(0), 3);
  q.PushBack(Make(MSG_SELECT_CLASS, LinkArgs(6)), 4);
  room = 100;
  // Records 3, 4 and 5 and the newly pushed 6 go out in order, four in all.
  EXPECT_EQ(q.Drain(writer), 4);
  EXPECT_EQ(sent, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // PopFront on an empty queue gives 0.
  EXPECT_EQ(q.PopFront(), 0);
  EXPECT_EQ(q.Front(head), 0);
}

TEST(LinkDumpTest, RecordsPrintAsText) {
  MessageRecord rec = Make(MSG_ROTATE, LinkArgs(30.0, 'y'));
  // FormatRecord prints the type name, then each named field as name=value, with char fields
  // quoted.
  EXPECT_EQ(FormatRecord(LinkDir::ToVuvuDOD, rec), "MSG_ROTATE angle=30 axis=\"y\"");
  std::vector<LinkArg> args;
  std::string error;
  // A string with an unrecognised token is refused as a whole.
  EXPECT_FALSE(ParseLinkArgs("i:1 x:2", args, error));
  EXPECT_EQ(ParseLinkType(LinkDir::ToRiri3Z, "BACK_DONE"), BACK_DONE);
  // A number that names no BACK type gives -1, the same as an unknown name.
  EXPECT_EQ(ParseLinkType(LinkDir::ToRiri3Z, "36"), -1);
}

TEST(LinkPaletteTableTest, EncodesFieldByField) {
  // Entry i holds value i, red i, green 255 - i and blue i / 2, so each entry's fields are
  // distinct.
  std::vector<PaletteRecord> pal(kPaletteEntries);
  for (int i = 0; i < kPaletteEntries; ++i)
    pal[i] = {i, static_cast<int16_t>(i), static_cast<int16_t>(255 - i), static_cast<int16_t>(i / 2)};
  std::string bytes = EncodePaletteTable(pal.data());
  // Each entry takes 10 bytes (an int32 and three int16), 1910 bytes for the whole table.
  ASSERT_EQ(bytes.size(), 1910u);
  MessageRecord rec;
  ASSERT_EQ(BuildRecord(LinkDir::ToVuvuDOD, MSG_PALETTE,
                        LinkArgs(LinkBytes{bytes.data(), bytes.size()}, 2, 14, -1), rec),
            BuildResult::Ok);
  // The word at payload offset 0 before the table is set to 1, though no argument gives it.
  EXPECT_EQ(rec.I32(0), 1);
  std::vector<PaletteRecord> back(kPaletteEntries);
  DecodePaletteTable(rec, 4, back.data());
  EXPECT_EQ(back[190].value, 190);
  // Green of entry 190 is 255 - 190 = 65.
  EXPECT_EQ(back[190].green, 65);
  // Entry 1: value 1, red 1, green 254, blue 0, each little-endian.
  EXPECT_EQ(HexBytes(rec.Payload() + 4 + 10, 10), "010000000100fe000000");
}

} // namespace

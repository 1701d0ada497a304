// The operator option records and the option dialogs' number rules, judged
// against Python's struct module and hand tables.
#include "link/optionrecords.h"
#include "riri3z/options/optionkit.h"
#include "tests/riri3z/options/pystruct.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

std::vector<uint8_t> Encode(const OptionRecord_c& r, size_t size) {
  std::vector<uint8_t> out(size, 0);
  r.Encode(out.data());
  return out;
}

TEST(OptionRecords, EncodeMatchesPythonStructPerOperator) {
  struct Case {
    const OptionTable* table;
    std::vector<double> values;
    const char* python;
  };
  const Case cases[] = {
      {&kIsoOptionTable, {0, -1, -1, -1, 12.5, 16}, "struct.pack('<iiiifi',0,-1,-1,-1,12.5,16)"},
      {&kContourOptionTable, {FLT_MAX, FLT_MAX, FLT_MAX}, "struct.pack('<fff',F,F,F)"},
      {&kColFieldOptionTable, {10.0, 1, 7, 16}, "struct.pack('<fiii',10.0,1,7,16)"},
      {&kRefLineOptionTable,
       {100, 0, 1, 2, -2, 0.5, FLT_MAX, FLT_MAX, FLT_MAX},
       "struct.pack('<9f',100,0,1,2,-2,0.5,F,F,F)"},
      {&kArrowOptionTable,
       {1, 0, 1, 2.5, 1, 1, 0.25, 0, -3, 1, 1, 2, 1},
       "struct.pack('<iiifffffffiii',1,0,1,2.5,1,1,0.25,0,-3,1,1,2,1)"},
      {&kStreamOptionTable, {1, 1, 1, 2147483647}, "struct.pack('<fffi',1,1,1,2147483647)"},
      {&kShapeOptionTable,
       {-1, 1.5, FLT_MAX, -FLT_MAX, 10, -10, 0, 3},
       "struct.pack('<iffffffi',-1,1.5,F,-F,10,-10,0,3)"},
      {&kLabelOptionTable,
       {1, -10, 10, 0, FLT_MAX, -FLT_MAX, 1, 0, 1, 5},
       "struct.pack('<ffffffiiii',1,-10,10,0,F,-F,1,0,1,5)"},
      {&kParticleOptionTable, {1, 100, FLT_MAX, -FLT_MAX}, "struct.pack('<ifff',1,100,F,-F)"},
  };
  for (const Case& c : cases) {
    OptionRecord_c r(*c.table);
    for (size_t i = 0; i < c.values.size(); ++i) r.Set(static_cast<int>(i), c.values[i]);
    std::vector<uint8_t> want = PyBytes(std::string(c.python) + ".ljust(52,b'\\0')");
    EXPECT_EQ(Encode(r, kOptionRecordBytes), want) << c.table->name;
    EXPECT_EQ(r.Extent(), static_cast<int>(c.values.size()) * 4) << c.table->name;
    // And back: every field as written.
    OptionRecord_c back(*c.table);
    back.Decode(want.data());
    EXPECT_TRUE(back == r) << c.table->name;
  }
}

TEST(OptionRecords, TablesHaveNoOverlapsAndFitTheirRecords) {
  for (const OptionTable* t : AllOptionTables()) {
    std::vector<int> owner(kReplyRecordBytes, -1);
    for (int i = 0; i < t->count; ++i) {
      const OptionField& f = t->fields[i];
      int width = f.type == OptionFieldType::Text ? f.width : 4;
      ASSERT_LE(f.offset + width, kReplyRecordBytes) << t->name << " " << f.name;
      for (int b = f.offset; b < f.offset + width; ++b) {
        EXPECT_EQ(owner[static_cast<size_t>(b)], -1) << t->name << " " << f.name << " overlaps at " << b;
        owner[static_cast<size_t>(b)] = i;
      }
    }
  }
  // Replies with an embedded option record end where the 843 bytes end or
  // before.
  EXPECT_EQ(kRefLineReplyOptionsAt + OptionRecord_c(kRefLineOptionTable).Extent(), kReplyRecordBytes);
  EXPECT_EQ(kStreamReplyOptionsAt + OptionRecord_c(kStreamOptionTable).Extent(), 52);
}

TEST(OptionRecords, ReplyTextsStopAtTheirFieldWidth) {
  // The x axis text fills all 257 bytes without a NUL and runs straight
  // into the y text: it must read as exactly 257 characters.
  std::vector<uint8_t> reply(kReplyRecordBytes, 0);
  std::memset(reply.data() + 24, 'x', 257);
  std::memcpy(reply.data() + 281, "Meters", 6);
  OptionRecord_c r(kRefLineReplyTable);
  r.Decode(reply.data());
  EXPECT_EQ(r.Text(reflinereply::XText), std::string(257, 'x'));
  EXPECT_EQ(r.Text(reflinereply::YText), "Meters");
  EXPECT_EQ(r.Text(reflinereply::ZText), "");
  // The reply layout as Python packs it.
  std::vector<uint8_t> py = PyBytes("struct.pack('<6f257s257s257s3i',1,2,3,-1,-2,-3,b'Degrees Longitude',"
                                    "b'Degrees Latitude',b'Meters',1,1,0)");
  ASSERT_EQ(py.size(), 807u);
  r.Decode(py.data());
  EXPECT_EQ(r.F(reflinereply::ZMin), -3.0f);
  EXPECT_EQ(r.Text(reflinereply::XText), "Degrees Longitude");
  EXPECT_EQ(r.Text(reflinereply::ZText), "Meters");
  EXPECT_EQ(r.I(reflinereply::ZEnabled), 0);
  EXPECT_EQ(r.I(reflinereply::YEnabled), 1);
}

// The receiving side: a record read from the words of MSG_SET_OPTIONS is
// the record read from its bytes, and writing it again gives every number
// field its bytes back, signalling NaNs and negative zeros included.
TEST(OptionRecords, NumberFieldsRoundTripBitForBitFromWordsAndBytes) {
  const uint32_t patterns[] = {0x7FA00001u, 0xFFC12345u, 0x80000000u, 0x00000001u,
                               0x7F7FFFFFu, 0xFF800000u, 0x3FC00000u, 0xDEADBEEFu};
  for (const OptionTable* table : AllOptionTables()) {
    SCOPED_TRACE(table->name);
    std::vector<uint8_t> bytes(kReplyRecordBytes, 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
      const uint32_t w = patterns[(i / 4) % (sizeof patterns / sizeof patterns[0])];
      bytes[i] = static_cast<uint8_t>(w >> (8 * (i % 4)));
    }
    OptionRecord_c fromBytes(*table);
    fromBytes.Decode(bytes.data());
    std::vector<uint8_t> out(kReplyRecordBytes, 0);
    fromBytes.Encode(out.data());
    for (int f = 0; f < table->count; ++f) {
      const OptionField& field = table->fields[f];
      if (field.type == OptionFieldType::Text) continue;
      EXPECT_EQ(0, std::memcmp(&out[field.offset], &bytes[field.offset], 4)) << field.name;
      if (field.type == OptionFieldType::F32) {
        const float v = fromBytes.F(f);
        EXPECT_EQ(0, std::memcmp(&v, &bytes[field.offset], 4)) << field.name;
      }
    }
    if (fromBytes.Extent() > kOptionRecordBytes) continue;
    std::vector<uint32_t> words(kOptionRecordBytes / 4);
    for (size_t w = 0; w < words.size(); ++w)
      words[w] = static_cast<uint32_t>(bytes[4 * w]) | static_cast<uint32_t>(bytes[4 * w + 1]) << 8 |
                 static_cast<uint32_t>(bytes[4 * w + 2]) << 16 |
                 static_cast<uint32_t>(bytes[4 * w + 3]) << 24;
    OptionRecord_c fromWords(*table);
    fromWords.DecodeWords(words.data());
    std::vector<uint8_t> again(kReplyRecordBytes, 0);
    fromWords.Encode(again.data());
    EXPECT_EQ(again, out);
  }
}

TEST(OptionKit, NumberTexts) {
  struct Case {
    float value;
    const char* ref;    // width 15, six decimals or exponent
    const char* option; // width 10
    const char* distortion;
  };
  // Written by Python's %-formatting from the rules, thresholds as float32.
  const Case cases[] = {
      {0.0f, "       0.000000", "  0.000000", "      0.0000 "},
      {123456.0f, "   1.234560e+05", "1.2346e+05", " 1.2346E+05 "},
      {12345.6f, "   12345.599609", "1.2346e+04", " 1.2346E+04 "},
      {5e-05f, "       0.000050", "5.0000e-05", " 5.0000E-05 "},
      {5e-07f, "   5.000000e-07", "5.0000e-07", " 5.0000E-07 "},
      {0.0001f, "       0.000100", "  0.000100", "      0.0001 "},
      {1000.0f, "    1000.000000", "1000.000000", "   1000.0000 "},
      {1000.5f, "    1000.500000", "1.0005e+03", "   1000.5000 "},
      {10.0f, "      10.000000", " 10.000000", "     10.0000 "},
      {-100001.0f, "  -1.000010e+05", "-1.0000e+05", " -1.0000E+05 "},
      {9999.9f, "    9999.900391", "9.9999e+03", "   9999.9004 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatRefValue(c.value), c.ref) << c.value;
    EXPECT_EQ(FormatOptionValue(c.value), c.option) << c.value;
    EXPECT_EQ(FormatDistortion(c.value), c.distortion) << c.value;
  }
  EXPECT_EQ(TransparencyText(16), "Transparency Level = 16 ");
}

TEST(OptionKit, LevelCountCheckInFloat32) {
  struct Case {
    float high, low, interval;
    bool usable;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {100, 0, 1, true},             // 101 levels: the most accepted
      {100, 0, 0.99f, false},        // 102.01
      {0, 100, -1, true},            // order and sign do not matter
      {0, 0, 0, true},               // empty fields: 0/0 is not refused
      {1, 0, 0, false},              // division by zero: |inf| > 101
      {1000, 0, 0.001f, false},      // 10^6 levels
      {3e38f, -3e38f, 1e38f, false}, // the difference overflows
      {1e-30f, 0, 1e15f, false},     // the quotient underflows
      {nan, 0, 1, true},             // not a number is not refused either
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LevelCountUsable(c.high, c.low, c.interval), c.usable)
        << c.high << " " << c.low << " " << c.interval;
  }
}

} // namespace

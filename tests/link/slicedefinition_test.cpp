/*
 * Checks the 48-byte slice definition block carried inside MSG_CREATE_OBJECT.
 * EncodeSliceDefinition packs a SliceDefinitionWords into unpadded little-endian bytes, and
 * DecodeSliceDefinition reads them back. SliceDefinitionRows describes the same layout row by row,
 * and it must agree with the catalogue's "definition" field.
 */
#include "link/msgcatalog.h"
#include "link/slicedefinition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Two lowercase hex digits per byte; b holds two digits plus the terminator.
std::string Hex(const uint8_t* p, int n) {
  std::string s;
  char b[3];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// Expected bytes from Python: struct.pack('<iiidiiidd', 5, 2, 3, -1.0, 1, 60,
// -7, 1.5707963267948966, -0.25).
TEST(SliceDefinition, BytesMatchAPackedLittleEndianLayout) {
  SliceDefinitionWords w;
  w.action = 5;
  w.plane.axis = 2;
  w.plane.kind = 3;
  w.plane.position = -1.0;
  w.plane.reset = 1;
  w.plane.cellsU = 60;
  // -7 shows up in the expected bytes as f9ffffff, its two's complement in little-endian order.
  w.plane.cellsV = -7;
  w.plane.pitch = 1.5707963267948966;
  w.plane.yaw = -0.25;
  uint8_t b[kSliceDefinitionBytes];
  EncodeSliceDefinition(w, b);
  EXPECT_EQ(Hex(b, kSliceDefinitionBytes),
            "050000000200000003000000000000000000f0bf010000003c000000f9ffffff182d4454fb21"
            "f93f000000000000d0bf");
}

TEST(SliceDefinition, RowsCoverTheFortyEightBytesInOrderAndMatchTheCatalogue) {
  size_t n = 0;
  const SliceDefinitionRow* rows = SliceDefinitionRows(&n);
  int at = 0;
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(rows[i].offset, at) << rows[i].name;
    // A real advances the offset by 8 and anything else by 4, so each row must start where the
    // previous one ended, with no padding.
    at += rows[i].real ? 8 : 4;
  }
  EXPECT_EQ(at, kSliceDefinitionBytes);
  // The unaligned reals at payload offsets 280, 300 and 308.
  EXPECT_EQ(kSliceDefinitionPayloadOffset + rows[3].offset, 280);
  EXPECT_EQ(kSliceDefinitionPayloadOffset + rows[7].offset, 300);
  EXPECT_EQ(kSliceDefinitionPayloadOffset + rows[8].offset, 308);
  const MessageSpec* row = FindSpec(LinkDir::ToVuvuDOD, MSG_CREATE_OBJECT);
  ASSERT_NE(row, nullptr);
  // The catalogue's field must cover exactly the same bytes as the block.
  const FieldSpec* def = FindField(*row, "definition");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->offset, kSliceDefinitionPayloadOffset);
  EXPECT_EQ(def->width, kSliceDefinitionBytes);
}

TEST(SliceDefinition, RoundTripKeepsEveryValueIncludingExtremes) {
  // NaN is left out because it never compares equal to itself.
  const double reals[] = {0.0,
                          -0.0,
                          500.0,
                          -500.0,
                          6.283,
                          std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::infinity()};
  const int32_t ints[] = {0, 1, -1, INT32_MAX, INT32_MIN};
  for (double d : reals)
    for (int32_t i : ints) {
      SliceDefinitionWords w;
      w.action = i;
      // ~i gives each case a second distinct pattern; for example ~0 is -1 and ~INT32_MIN is
      // INT32_MAX.
      w.plane.axis = ~i;
      w.plane.kind = 4;
      w.plane.position = d;
      w.plane.reset = i;
      w.plane.cellsU = i;
      w.plane.cellsV = 2;
      w.plane.pitch = -d;
      w.plane.yaw = d;
      uint8_t b[kSliceDefinitionBytes];
      EncodeSliceDefinition(w, b);
      SliceDefinitionWords r = DecodeSliceDefinition(b);
      EXPECT_EQ(r.action, w.action);
      EXPECT_EQ(r.plane.axis, w.plane.axis);
      EXPECT_EQ(r.plane.kind, 4);
      EXPECT_EQ(r.plane.reset, i);
      EXPECT_EQ(r.plane.cellsU, i);
      EXPECT_EQ(r.plane.cellsV, 2);
      // The sign bit is checked apart from the value because -0.0 == 0.0, so the equality test
      // alone would miss a lost sign.
      EXPECT_EQ(std::signbit(r.plane.position), std::signbit(d));
      EXPECT_EQ(r.plane.position, d);
      EXPECT_EQ(r.plane.pitch, -d);
      EXPECT_EQ(r.plane.yaw, d);
    }
}

} // namespace

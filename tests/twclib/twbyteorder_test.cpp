/*
 * Checks the tw byte-order helpers by reading fixed byte patterns in both orders and by writing
 * values and reading them back. The integer checks look at the first and last byte to see which
 * end gets the most significant byte. Signed and floating values are compared as bit patterns, so
 * signed zero, the extremes and a denormal must survive unchanged.
 */
#include "twClib/twbyteorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(ByteOrderTest, FieldsReadBackAsWrittenInBothOrders) {
  const uint8_t le[4] = {0x78, 0x56, 0x34, 0x12};
  const uint8_t be[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(tw::GetLE32(le), 0x12345678u);
  EXPECT_EQ(tw::GetBE32(be), 0x12345678u);
  // The 16-bit reads take the first two bytes of the same buffers: 78 56 little-endian and 12 34
  // big-endian.
  EXPECT_EQ(tw::GetLE16(le), 0x5678u);
  EXPECT_EQ(tw::GetBE16(be), 0x1234u);

  uint8_t out[8] = {};
  tw::PutLE32(out, 0xfedcba98u);
  EXPECT_EQ(out[0], 0x98);
  EXPECT_EQ(out[3], 0xfe);
  tw::PutBE32(out, 0xfedcba98u);
  EXPECT_EQ(out[0], 0xfe);
  EXPECT_EQ(out[3], 0x98);
  // The 64-bit writes reuse the 8-byte buffer, of which the 32-bit writes touched only the first
  // four bytes.
  tw::PutLE64(out, 0x0102030405060708ull);
  EXPECT_EQ(out[0], 0x08);
  EXPECT_EQ(out[7], 0x01);
  EXPECT_EQ(tw::GetLE64(out), 0x0102030405060708ull);
  tw::PutBE64(out, 0x0102030405060708ull);
  EXPECT_EQ(out[0], 0x01);
  EXPECT_EQ(out[7], 0x08);
  EXPECT_EQ(tw::GetBE64(out), 0x0102030405060708ull);
}

TEST(ByteOrderTest, SignedAndFloatingFieldsKeepTheirBits) {
  const struct {
    int32_t i;
    float f;
    double d;
  } rows[] = {{-1, -0.0f, -0.0},
              {std::numeric_limits<int32_t>::min(), 3.5f, 1e300},
              {std::numeric_limits<int32_t>::max(), std::numeric_limits<float>::denorm_min(), 1.0 / 3.0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.i);
    uint8_t b[8] = {};
    tw::PutLE32(b, static_cast<uint32_t>(row.i));
    EXPECT_EQ(tw::GetLEI32(b), row.i);
    tw::PutBE32(b, static_cast<uint32_t>(row.i));
    EXPECT_EQ(tw::GetBEI32(b), row.i);
    tw::PutLEF32(b, row.f);
    // Comparing bits matters because -0.0 == 0.0 would let a lost sign pass.
    EXPECT_EQ(tw::FloatToBits(tw::GetLEF32(b)), tw::FloatToBits(row.f));
    tw::PutBEF32(b, row.f);
    EXPECT_EQ(tw::FloatToBits(tw::GetBEF32(b)), tw::FloatToBits(row.f));
    tw::PutLEF64(b, row.d);
    EXPECT_EQ(tw::DoubleToBits(tw::GetLEF64(b)), tw::DoubleToBits(row.d));
    tw::PutBEF64(b, row.d);
    EXPECT_EQ(tw::DoubleToBits(tw::GetBEF64(b)), tw::DoubleToBits(row.d));
    // After the big-endian double write, the first byte holds the top eight bits: the sign and the
    // high exponent bits.
    EXPECT_EQ(b[0], static_cast<uint8_t>(tw::DoubleToBits(row.d) >> 56)); // sign and exponent first
  }
  uint8_t h[2];
  tw::PutLE16(h, 0x8001);
  // Read as signed 16 bits, 0x8001 is 32769 - 65536 = -32767.
  EXPECT_EQ(tw::GetLEI16(h), -32767);
  tw::PutBE16(h, 0x8001);
  EXPECT_EQ(h[0], 0x80);
  EXPECT_EQ(tw::GetBEI16(h), -32767);
}

} // namespace

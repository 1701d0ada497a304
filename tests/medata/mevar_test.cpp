/*
 * Checks the typed variable records and their size arithmetic: which values each type counts as
 * valid, when AllocateSpace keeps or replaces the frame buffer, and how ConfigureWrite and the
 * indexer's Stuff place a box of values. Buffer_c, MEBoxValues and MEBufferBytes refuse any size
 * they cannot hold whole. Records are set up by hand, without a scheme, so fields such as numDims
 * and slots are written directly, and MEMakeVarRecord is checked to choose the record class.
 */
#include "medata/mevar.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "mefixture.h"

namespace {

// memcpy keeps the exact bit pattern, so the two double rows differ only in their last bit.
double FromBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

TEST(MEVarTest, ValidityPerType) {
  MEFloatVar_c f;
  MEDoubleVar_c d;
  MEShortVar_c s;
  MELongVar_c l;
  MEByteVar_c b;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each value goes to the record of its own type. For floats, NaN and infinity are refused
  // besides the fill, while the negated fill is an ordinary value; for shorts -32767 is refused
  // and -32768, just below it, is kept.
  const struct {
    const char* what;
    const MEVar_c& var;
    const void* value;
    int valid;
  } rows[] = {
      {"float fill", f, new float(9.96921e+36f), 0},
      {"float NaN", f, new float(nan), 0},
      {"float above max", f, new float(std::numeric_limits<float>::infinity()), 0},
      {"float negated fill", f, new float(-9.96921e+36f), 1},
      {"float plain", f, new float(1.5f), 1},
      {"netCDF double fill", d, new double(FromBits(0x479E000000000000ull)), 1},
      {"library double fill", d, new double(FromBits(0x479E000000000001ull)), 0},
      {"double NaN", d, new double(std::nan("")), 0},
      {"short fill", s, new int16_t(-32767), 0},
      {"short plain", s, new int16_t(-32768), 1},
      {"long fill", l, new int32_t(-2147483647), 0},
      {"byte 255", b, new unsigned char(255), 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.var.IsValueValid(r.value), r.valid);
  }
  for (const auto& r : rows) ::operator delete(const_cast<void*>(r.value));
  // A range set later never makes the short fill valid.
  const int16_t low = -32768, high = 0;
  // The range -32768 to 0 holds -32767, yet the fill check still refuses it.
  s.SetValidMin(&low);
  s.SetValidMax(&high);
  const int16_t fill = -32767;
  EXPECT_EQ(s.IsValueValid(&fill), 0);
}

TEST(MEVarTest, AllocateSpaceKeepsOnlyALargerBuffer) {
  MEFloatVar_c var;
  var.numDims = 1;
  // A fresh buffer is filled with the float fill; a request equal to the capacity also gives a
  // new, refilled buffer.
  ASSERT_EQ(var.AllocateSpace(5), 1);
  EXPECT_EQ(var.GetBufferSize(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(var.Values()[i], 9.96921e+36f);
  const float seven = 7.0f;
  var.Set(0, &seven);
  const float* kept = var.Values();
  // Equal to the capacity: a new buffer.
  ASSERT_EQ(var.AllocateSpace(5), 1);
  EXPECT_EQ(var.Values()[0], 9.96921e+36f);
  var.Set(0, &seven);
  kept = var.Values();
  // Below the capacity: the old buffer with its values.
  ASSERT_EQ(var.AllocateSpace(4), 1);
  EXPECT_EQ(var.Values(), kept);
  EXPECT_EQ(var.Values()[0], 7.0f);
}

TEST(MEVarTest, ConfigureWriteRewritesNegativeLastIndices) {
  // Without a scheme every dimension has length 1; the rewrite is what counts.
  MEFloatVar_c var;
  var.numDims = 2;
  var.slots[0] = 1;
  var.slots[1] = 1;
  const int first[5] = {0, 0, 0, 0, 0};
  // A last index of -1 is rewritten to 0, the end of a length-1 axis, and each count comes out as
  // 1.
  int last[5] = {0, -1, 0, 0, 0};
  long start[2], count[2];
  EXPECT_EQ(var.ConfigureWrite(0, first, last, start, count), 1);
  EXPECT_EQ(last[1], 0);
  EXPECT_EQ(count[0], 1);
  EXPECT_EQ(count[1], 1);
}

TEST(MEVarTest, BufferDataFillsTheBoxOfAFullFrame) {
  MEFloatVar_c var;
  var.numDims = 2;
  var.dimIds[0] = 7;
  var.dimIds[1] = 8;
  ASSERT_EQ(var.AllocateSpace(20), 1);
  // Without a scheme BufferData cannot know lengths; drive the copier directly.
  const int low[2] = {2, 0}, high[2] = {4, 2}, lengths[2] = {4, 5};
  const float source[4] = {1, 2, 3, 4};
  ASSERT_NE(var.indexer, nullptr);
  EXPECT_EQ(var.indexer->Stuff(low, high, lengths, source), 1);
  EXPECT_EQ(var.Values()[10], 1.0f);
  EXPECT_EQ(var.Values()[11], 2.0f);
  EXPECT_EQ(var.Values()[15], 3.0f);
  EXPECT_EQ(var.Values()[16], 4.0f);
  EXPECT_EQ(var.Values()[12], 9.96921e+36f);
}

TEST(MEVarTest, StuffAcceptsTheSpareValueAndNothingBeyond) {
  MEShortVar_c var;
  var.numDims = 1;
  ASSERT_EQ(var.AllocateSpace(4), 1);
  const int16_t source[2] = {5, 6};
  const int lengths[1] = {10};
  // The axis of length 10 allows index 5, so only the buffer limits. Index 4 of a 4-value
  // allocation is accepted, but a box reaching index 5 makes the whole call return -1.
  const int atCapacity[2] = {4, 5};
  EXPECT_EQ(var.indexer->Stuff(&atCapacity[0], &atCapacity[1], lengths, source), 1);
  EXPECT_EQ(var.Values()[4], 5);
  const int beyond[2] = {4, 6};
  EXPECT_EQ(var.indexer->Stuff(&beyond[0], &beyond[1], lengths, source), -1);
}

TEST(MEVarTest, ScratchBufferGrowsToTheNextMultipleOfEight) {
  Buffer_c buffer;
  // Sizes grow to the next multiple of eight above the request: 8 becomes 16 and 17 becomes 24,
  // while 10 fits the 16 bytes held and returns the same block.
  void* block = buffer.Allocate(8);
  EXPECT_EQ(buffer.Size(), 16);
  EXPECT_EQ(buffer.Allocate(10), block);
  buffer.Allocate(17);
  EXPECT_EQ(buffer.Size(), 24);
}

// A request a block cannot grow to is refused whole: the allocator is asked
// for the whole size (rounded up), or not at all when no allocator could
// give it, and the smaller block the buffer had never comes back.
TEST(MEVarTest, ScratchBufferRefusesWhatItCannotHoldWhole) {
  const std::size_t big = std::size_t(1) << 31; // 1024 x 1024 x 512 floats
  // 2^31 rounds to 2^31 + 8 and 2^32 + 16 to 2^32 + 24. MEMaxBufferBytes - 1 rounds to
  // MEMaxBufferBytes, the largest size ever asked. MEMaxBufferBytes itself or SIZE_MAX would round
  // past it, so they are refused without asking.
  const struct {
    const char* what;
    std::size_t bytes;
    std::size_t asked; // 0: the allocator is not asked
  } rows[] = {
      {"2^31 bytes", big, big + 8},
      {"2^32 + 16 bytes", (big << 1) + 16, (big << 1) + 24},
      {"the largest block", MEMaxBufferBytes - 1, MEMaxBufferBytes},
      {"beyond the largest block", MEMaxBufferBytes, 0},
      {"the largest size there is", SIZE_MAX, 0},
  };
  mefixture::SmallBuffers blocks;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Buffer_c buffer;
    void* small = buffer.Allocate(16);
    ASSERT_NE(small, nullptr);
    blocks.Clear();
    EXPECT_EQ(buffer.Allocate(r.bytes), nullptr);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Block(), nullptr);
    if (r.asked) {
      EXPECT_EQ(blocks.Asked(), std::vector<std::size_t>{r.asked});
    } else {
      EXPECT_TRUE(blocks.Asked().empty());
    }
  }
}

TEST(MEVarTest, BoxAndByteCountsAreKeptWholeOrRefused) {
  std::size_t values = 0, bytes = 0;
  const int first[3] = {0, 0, 0};
  const int last[3] = {1023, 1023, 511};
  // 1024 x 1024 x 512 = 2^29 values; as 4-byte floats that is 2^31 bytes, plus the 40 extra.
  ASSERT_TRUE(MEBoxValues(first, last, 3, values));
  EXPECT_EQ(values, std::size_t(1) << 29);
  ASSERT_TRUE(MEBufferBytes(values, sizeof(float), 40, bytes));
  EXPECT_EQ(bytes, (std::size_t(1) << 31) + 40);
  // Bounds in either order; the widest axis an int allows.
  const int reversed[2] = {9, 5};
  const int forward[2] = {5, 9};
  ASSERT_TRUE(MEBoxValues(reversed, forward, 2, values));
  EXPECT_EQ(values, 25u);
  const int low[3] = {INT_MIN, INT_MIN, INT_MIN};
  const int high[3] = {INT_MAX, INT_MAX, INT_MAX};
  // One axis from INT_MIN to INT_MAX holds 2^32 values, which size_t takes here; three such axes,
  // 2^96, overflow and are refused.
  ASSERT_TRUE(MEBoxValues(low, high, 1, values));
  EXPECT_EQ(values, std::size_t(1) << 32);
  EXPECT_FALSE(MEBoxValues(low, high, 3, values));
  EXPECT_FALSE(MEBufferBytes(SIZE_MAX / 2, 4, 0, bytes));
  EXPECT_FALSE(MEBufferBytes(1, 4, SIZE_MAX, bytes));
}

TEST(MEVarTest, FrameBufferOfMoreValuesThanCanBeHadIsRefused) {
  MEDoubleVar_c var;
  var.numDims = 1;
  ASSERT_EQ(var.AllocateSpace(4), 1);
  // The refused request also drops the 4-value buffer: afterwards the size is 0 and the buffer
  // null.
  EXPECT_EQ(var.AllocateSpace(MEMaxBufferBytes), -1);
  EXPECT_EQ(var.GetBufferSize(), 0u);
  EXPECT_EQ(var.buffer, nullptr);
}

TEST(MEVarTest, CopyVarCopiesTheDescriptionNotTheBuffer) {
  MEFloatVar_c source;
  source.name = "temp";
  source.varIndex = 3;
  source.ncVarId = 9;
  source.classFlags = 1039;
  source.numDims = 3;
  source.dimIds[2] = 1;
  source.slots[2] = 1;
  source.frameFlags = 1;
  source.AllocateSpace(4);
  const float fill = 1.0f;
  source.SetFillValue(&fill);
  MEScalar_c copy;
  // The description (name, index, class flags, slots) is copied across record classes; frameFlags,
  // the buffer and the fill are not, so the copy keeps the float fill.
  copy.CopyVar(&source);
  EXPECT_EQ(copy.name, "temp");
  EXPECT_EQ(copy.varIndex, 3);
  EXPECT_EQ(copy.classFlags, 1039u);
  EXPECT_EQ(copy.slots[2], 1);
  EXPECT_EQ(copy.frameFlags, 0u);
  EXPECT_EQ(copy.GetBufferSize(), 0);
  EXPECT_EQ(copy.fill, 9.96921e+36f);
}

TEST(MEVarTest, RecordsAreMadeByClassAndType) {
  // MEClassMaskCondition, MEClassVector and MEClassScalar pick their own records; with 128 or 64
  // the second number picks the typed record, and 10 picks none.
  EXPECT_NE(dynamic_cast<MEMaskCondition_c*>(MEMakeVarRecord(MEClassMaskCondition | 32, 3).get()), nullptr);
  EXPECT_NE(dynamic_cast<MEVector_c*>(MEMakeVarRecord(MEClassVector, 3).get()), nullptr);
  EXPECT_NE(dynamic_cast<MEScalar_c*>(MEMakeVarRecord(MEClassScalar, 5).get()), nullptr);
  EXPECT_NE(dynamic_cast<MEByteVar_c*>(MEMakeVarRecord(128, 2).get()), nullptr);
  EXPECT_NE(dynamic_cast<MEDoubleVar_c*>(MEMakeVarRecord(64, 6).get()), nullptr);
  EXPECT_EQ(MEMakeVarRecord(64, 10).get(), nullptr);
}

} // namespace

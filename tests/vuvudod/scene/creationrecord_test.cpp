// The head of MSG_CREATE_OBJECT's record through the link catalogue's row:
// the bytes where riri3Z's side puts them, names read and written with
// their width, and the definition after the head left alone.
#include "vuvudod/scene/creationrecord.h"

#include "link/msgcatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a signed 32-bit value from four bytes, lowest first. The top byte is widened to uint32_t
// before the shift by 24, so a byte of 0x80 or more cannot shift into an int's sign bit. For
// example, bytes FE FF FF FF give -2.
int32_t LittleEndianAt(const std::vector<uint8_t>& r, int at) {
  return static_cast<int32_t>(r[at] | r[at + 1] << 8 | r[at + 2] << 16 |
                              static_cast<uint32_t>(r[at + 3]) << 24);
}

TEST(CreationRecord, TheHeadLiesWhereTheCatalogueSaysAndTheDefinitionStays) {
  // The catalogue's payload size for this message must equal the record size, so the buffer filled
  // below is exactly one link row.
  EXPECT_EQ(PayloadSize(LinkDir::ToVuvuDOD, MSG_CREATE_OBJECT), kCreateObjectRecordSize);
  struct Case {
    std::string name, read;
  } cases[] = {{"Iso", "Iso"},
               {std::string(256, 'n'), std::string(256, 'n')},
               {std::string(300, 'm'), std::string(256, 'm')},
               {"", ""}};
  // A 256-character name fills the name field with no terminator, 300 characters are cut to 256,
  // and an empty name leaves all 256 bytes zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    // Filling with 0xEE shows which bytes Write touched: the zero padding after the name, and
    // nothing from byte 268 on.
    std::vector<uint8_t> record(kCreateObjectRecordSize, 0xEE);
    CreationRecord_c head;
    head.name = c.name;
    head.objectType = 4;
    head.classId = -2;
    head.schemeId = 0x01020304;
    head.Write(record.data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()), c.read.size()), c.read);
    for (size_t n = c.read.size(); n < 256; ++n) ASSERT_EQ(record[n], 0) << n;
    EXPECT_EQ(LittleEndianAt(record, 256), 4);
    EXPECT_EQ(LittleEndianAt(record, 260), -2);
    // Checking byte 264 alone proves the low byte comes first, not just that the value survives.
    EXPECT_EQ(record[264], 0x04);
    EXPECT_EQ(LittleEndianAt(record, 264), 0x01020304);
    for (int n = 268; n < kCreateObjectRecordSize; ++n) ASSERT_EQ(record[n], 0xEE) << n;
    const CreationRecord_c read = CreationRecord_c::Read(record.data());
    EXPECT_EQ(read.name, c.read);
    EXPECT_EQ(read.objectType, 4);
    EXPECT_EQ(read.classId, -2);
    EXPECT_EQ(read.schemeId, 0x01020304);
  }
}

} // namespace

/*
 * Exercises AsciiFile_c, the text file reader, together with the helpers ConvertStringToType and
 * GetVarTypeSize and the DataFileTable_c registry. Each test writes its files into a fresh TempDir
 * and opens a new AsciiFile_c, so reads start at the file's first byte. As the tests use the type
 * codes, 2 reads text, 3 an int16_t, 4 an int32_t and 5 a float. Standard output is captured
 * around calls that print, either to check the message or to keep the run quiet.
 */
#include "medata/medatafile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mefixture.h"

namespace {

TEST(MEDataFileTest, ConversionsAndSizes) {
  int32_t l = 0;
  float f = 0;
  // "12.5" read as type 4 stores 12 in the int32_t, with the fraction dropped; as type 5 it stores
  // 12.5f.
  ConvertStringToType("12.5", 4, &l);
  ConvertStringToType("12.5", 5, &f);
  EXPECT_EQ(l, 12);
  EXPECT_EQ(f, 12.5f);
  testing::internal::CaptureStdout();
  // An unknown type code only prints a message; l is not checked afterwards.
  ConvertStringToType("1", 9, &l);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Type not recognized\n");
  // Pairs of {type code, bytes}; for example, code 3 takes 2 bytes and codes 6 and 7 take 8.
  const int sizes[][2] = {{1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 4}, {6, 8}, {7, 8}};
  for (const auto& s : sizes) EXPECT_EQ(GetVarTypeSize(s[0]), s[1]) << s[0];
}

TEST(MEDataFileTest, ValuesAreSeparatedByRunsOfSeparatorsAndNewlines) {
  mefixture::TempDir dir;
  // "1, 2,,3" yields 1, 2, 3: a comma followed by a space and a doubled comma each count as a
  // single break. The two files differ only in the final newline.
  mefixture::WriteText(dir.File("a.txt"), "1, 2,,3\n4\n");
  mefixture::WriteText(dir.File("b.txt"), "1, 2,,3\n4");
  for (const char* name : {"a.txt", "b.txt"}) {
    SCOPED_TRACE(name);
    AsciiFile_c file("t", dir.File(name).c_str());
    ASSERT_EQ(file.State(), 1);
    int32_t values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(file.ReadValue(4, &values[i]), 1);
    testing::internal::CaptureStdout();
    // The fourth value is 4 in a.txt, but in b.txt, which lacks the trailing newline, the read
    // returns -1 and prints where it stopped.
    const int last = file.ReadValue(4, &values[3]);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[2], 3);
    if (std::string(name) == "a.txt") {
      EXPECT_EQ(last, 1);
      EXPECT_EQ(values[3], 4);
    } else {
      EXPECT_EQ(last, -1);
      EXPECT_NE(out.find("-- Unable to read further (position"), std::string::npos);
    }
  }
}

TEST(MEDataFileTest, LinesAndValuesArePositioned) {
  mefixture::TempDir dir;
  mefixture::WriteText(dir.File("c.txt"), "a b c\nd e f\ng h i\n");
  AsciiFile_c file("t", dir.File("c.txt").c_str());
  EXPECT_EQ(file.GoToLine(2), 12);
  EXPECT_EQ(file.GoToLine(1), 6);
  EXPECT_EQ(file.GoToLine(2), 12);
  // 14 is the offset of "h" (g at 12, space at 13), the word ReadValue then returns.
  EXPECT_EQ(file.GoToValue(1, 1), 14);
  char word[8] = {0};
  EXPECT_EQ(file.ReadValue(2, word), 1);
  EXPECT_STREQ(word, "h");
  testing::internal::CaptureStdout();
  // Out-of-range positions return -1 and print; the output is captured only to keep the run quiet.
  EXPECT_EQ(file.GoToValue(5, 1), -1);
  EXPECT_EQ(file.GoToLine(9), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(file.GoToLine(0), 0);
  EXPECT_GT(file.ScanToString("e"), 0);
  // Backing up to "b" returns 2, its offset in "a b c".
  EXPECT_EQ(file.BackUpToWord("b"), 2);
}

TEST(MEDataFileTest, SeparatorsAndTable) {
  mefixture::TempDir dir;
  mefixture::WriteText(dir.File("d.txt"), "1;2\n");
  AsciiFile_c file("t", dir.File("d.txt").c_str());
  EXPECT_EQ(file.AddSeperator(','), 1);
  EXPECT_EQ(file.AddSeperator(';'), 1);
  EXPECT_EQ(file.IsSeperator(';'), 1);
  EXPECT_EQ(file.RemoveSeperator(';'), 1);
  // ';' was already removed, so removing it again returns -1.
  EXPECT_EQ(file.RemoveSeperator(';'), -1);

  DataFileTable_c table;
  // Add returns the new entry, or null when it is refused.
  ASSERT_NE(table.Add("one", dir.File("d.txt").c_str(), "ASCII"), nullptr);
  ASSERT_NE(table.Add("d.txt", dir.File("d.txt").c_str(), "ASCII"), nullptr);
  testing::internal::CaptureStdout();
  // Both Adds naming other.txt return null. Their printed output is captured only to keep it out
  // of the log.
  EXPECT_EQ(table.Add("one", "other.txt", "ASCII"), nullptr);
  EXPECT_EQ(table.Add("x", "other.txt", "binary"), nullptr);
  testing::internal::GetCapturedStdout();
  // A tag wins over a file name.
  EXPECT_EQ(table.GetDataFile("d.txt"), table.GetDataFile(1));
  // The full path finds entry 0, the one registered under the tag "one".
  EXPECT_EQ(table.GetDataFile(dir.File("d.txt").c_str()), table.GetDataFile(0));
  testing::internal::CaptureStderr();
  EXPECT_EQ(table.GetDataFile(5), nullptr);
  // An index with no entry prints its message to stderr and returns null.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "DataFile 5 not defined.\n");
}

TEST(MEDataFileTest, TextValuesStayInsideTheirSlots) {
  // Words up to the longest a file may hold, read as text into slots
  // surrounded by guard bytes that no read may touch.
  mefixture::TempDir dir;
  // 255 characters is the longest word the file holds; it appears on both lines.
  const std::string longest(255, 'w');
  mefixture::WriteText(dir.File("w.txt"), "ab " + longest + " c\n" + longest + " xy\n");
  constexpr char kGuard = 'G';
  const struct {
    const char* what;
    std::size_t slot; // bytes the read may write
    std::string want; // what they hold afterwards
    // Captureless lambdas convert to this plain function pointer.
    int (*read)(AsciiFile_c&, char*);
  } rows[] = {
      {"bunch", 3, "awc",
       [](AsciiFile_c& f, char* out) {
         const int values[3] = {0, 1, 2};
         // Values 0, 1 and 2 of the first line, read as text one byte each: the first characters
         // of "ab", the long word and "c".
         return f.ReadThisBunchAscii(3, values, 2, out);
       }},
      {"bunch with widths", 2, "wx",
       [](AsciiFile_c& f, char* out) {
         f.GoToLine(1);
         const int values[2] = {0, 1};
         const int widths[2] = {200, 2};
         return f.ReadNoSpaceBunchAscii(2, values, widths, 2, out);
       }},
      {"every other", 2, "aw",
       [](AsciiFile_c& f, char* out) { return f.ReadEverySoOftenAscii(2, 1, 2, out); }},
      {"one value", 1, "a", [](AsciiFile_c& f, char* out) { return f.ReadValue(2, out); }},
      {"word into a field", 8, std::string("ab\0\0\0\0\0\0", 8),
       [](AsciiFile_c& f, char* out) { return f.ReadValue(2, out, 8); }},
      {"long word cut to its field", 8, "wwwwwwww",
       [](AsciiFile_c& f, char* out) {
         f.GoToValue(1, 0);
         return f.ReadValue(2, out, 8);
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    AsciiFile_c file("t", dir.File("w.txt").c_str());
    // 16 guard bytes on each side of the slot; the read starts at memory[16].
    std::string memory(16 + r.slot + 16, kGuard);
    testing::internal::CaptureStdout();
    const int result = r.read(file, &memory[16]);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(memory.substr(16, r.slot), r.want);
    EXPECT_EQ(memory.substr(0, 16), std::string(16, kGuard));
    EXPECT_EQ(memory.substr(16 + r.slot), std::string(16, kGuard));
  }
}

TEST(MEDataFileTest, NullDestinationsAreRefusedWhereValuesWouldBeStored) {
  mefixture::TempDir dir;
  mefixture::WriteText(dir.File("n.txt"), "7 8 9\n");
  const int values[2] = {0, 1};
  const struct {
    const char* what;
    int (*read)(AsciiFile_c&, const int* values);
    int result; // -1 refused; 1 for a read of no values, which needs no room
  } rows[] = {
      {"value", [](AsciiFile_c& f, const int*) { return f.ReadValue(4, nullptr); }, -1},
      {"bytes", [](AsciiFile_c& f, const int*) { return f.Read(2, 1, nullptr); }, -1},
      {"every other byte",
       [](AsciiFile_c& f, const int*) { return f.ReadEverySoOftenBinary(2, 1, 2, nullptr); }, -1},
      {"every other value",
       [](AsciiFile_c& f, const int*) { return f.ReadEverySoOftenAscii(2, 2, 4, nullptr); }, -1},
      {"bunch", [](AsciiFile_c& f, const int* v) { return f.ReadThisBunchAscii(2, v, 4, nullptr); }, -1},
      {"bunch without its indices",
       [](AsciiFile_c& f, const int*) {
         int32_t out[2];
         // The destination is real, but the indices and widths are null; that is also refused.
         return f.ReadNoSpaceBunchAscii(2, nullptr, nullptr, 4, out);
       },
       -1},
      {"no bytes", [](AsciiFile_c& f, const int*) { return f.Read(0, 1, nullptr); }, 1},
      {"no values", [](AsciiFile_c& f, const int*) { return f.ReadEverySoOftenAscii(0, 1, 4, nullptr); }, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    AsciiFile_c file("t", dir.File("n.txt").c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.read(file, values), r.result);
    const std::string out = testing::internal::GetCapturedStdout();
    // The message is printed exactly when the call is refused.
    EXPECT_EQ(out.find("Passed NULL pointer for requested value") != std::string::npos, r.result < 0) << out;
    // Nothing was read: the file still begins at its first value.
    int32_t first = 0;
    // Reading 7 afterwards shows that the refused call consumed nothing.
    EXPECT_EQ(file.ReadValue(4, &first), 1);
    EXPECT_EQ(first, 7);
  }
}

TEST(MEDataFileTest, NumbersNeedTheirRoom) {
  // A number is written only where it fits; one beyond float is infinite.
  unsigned char bytes[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  // Type 6 needs 8 bytes (see GetVarTypeSize), but only 4 are offered, so all eight bytes keep
  // their 7.
  ConvertStringToType("12", 6, bytes, 4);
  for (unsigned char b : bytes) EXPECT_EQ(b, 7);
  float f = 0;
  // 1e300 is beyond float's range and converts to infinity.
  ConvertStringToType("1e300", 5, &f);
  EXPECT_TRUE(std::isinf(f));
  int16_t s = 0;
  // Trailing non-digits are ignored: "-7x" stores -7.
  ConvertStringToType("-7x", 3, &s);
  EXPECT_EQ(s, -7);
}

} // namespace

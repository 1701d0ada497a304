#include "medata/medatafile.h"

#include <gtest/gtest.h>

#include "mefixture.h"

namespace {

TEST(MEDataFileTest, ConversionsAndSizes) {
  int32_t l = 0;
  float f = 0;
  ConvertStringToType("12.5", 4, &l);
  ConvertStringToType("12.5", 5, &f);
  EXPECT_EQ(l, 12);
  EXPECT_EQ(f, 12.5f);
  testing::internal::CaptureStdout();
  ConvertStringToType("1", 9, &l);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Type not recognized\n");
  const int sizes[][2] = {{1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 4}, {6, 8}, {7, 8}};
  for (const auto& s : sizes) EXPECT_EQ(GetVarTypeSize(s[0]), s[1]) << s[0];
}

TEST(MEDataFileTest, ValuesAreSeparatedByRunsOfSeparatorsAndNewlines) {
  mefixture::TempDir dir;
  mefixture::WriteText(dir.File("a.txt"), "1, 2,,3\n4\n");
  mefixture::WriteText(dir.File("b.txt"), "1, 2,,3\n4");
  for (const char* name : {"a.txt", "b.txt"}) {
    SCOPED_TRACE(name);
    AsciiFile_c file("t", dir.File(name).c_str());
    ASSERT_EQ(file.State(), 1);
    int32_t values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(file.ReadValue(4, &values[i]), 1);
    testing::internal::CaptureStdout();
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
  EXPECT_EQ(file.GoToValue(1, 1), 14);
  char word[8] = {0};
  EXPECT_EQ(file.ReadValue(2, word), 1);
  EXPECT_STREQ(word, "h");
  testing::internal::CaptureStdout();
  EXPECT_EQ(file.GoToValue(5, 1), -1);
  EXPECT_EQ(file.GoToLine(9), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(file.GoToLine(0), 0);
  EXPECT_GT(file.ScanToString("e"), 0);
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
  EXPECT_EQ(file.RemoveSeperator(';'), -1);

  DataFileTable_c table;
  ASSERT_NE(table.Add("one", dir.File("d.txt").c_str(), "ASCII"), nullptr);
  ASSERT_NE(table.Add("d.txt", dir.File("d.txt").c_str(), "ASCII"), nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(table.Add("one", "other.txt", "ASCII"), nullptr);
  EXPECT_EQ(table.Add("x", "other.txt", "binary"), nullptr);
  testing::internal::GetCapturedStdout();
  // A tag wins over a file name.
  EXPECT_EQ(table.GetDataFile("d.txt"), table.GetDataFile(1));
  EXPECT_EQ(table.GetDataFile(dir.File("d.txt").c_str()), table.GetDataFile(0));
  testing::internal::CaptureStderr();
  EXPECT_EQ(table.GetDataFile(5), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "DataFile 5 not defined.\n");
}

} // namespace

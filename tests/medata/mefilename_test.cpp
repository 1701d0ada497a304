/*
 * Pins the names that the file-name helpers build and take apart. These are scheme data file names
 * and data set names in the long and short forms, the parse back from a scheme name, the replacing
 * of unusual characters in names, and the fixed-width field helpers. Each case is a table row
 * traced by its expected name.
 */
#include "medata/mefilename.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MEFileNameTest, WorkedSchemeNames) {
  // Long form gives dotted names, and up to version 3 the scheme type appears as "Grid". From
  // version 5 the file and step numbers show one higher: file 0, step 4 gives "wind.1.5". Short
  // form pads or cuts the base to six characters with '_', adds a two-digit file number and a
  // three-digit step, and widens for larger numbers, as 100 and 1000 show. With no file part the
  // base pads to eight and the max-min step becomes MXM.
  const struct {
    int longForm, version, file, step;
    const char* name;
  } rows[] = {
      {1, 3, 0, 4, "wind.Grid.0.4"},
      {1, 3, 0, MENoNamePart, "wind.Grid.0"},
      {1, 5, 0, 4, "wind.1.5"},
      {1, 5, 2, MEMaxMinStep, "wind.3.MaxMin"},
      {0, 3, 1, 4, "wind__01.004"},
      {0, 5, 1, 4, "wind__02.005"},
      {0, 5, MENoNamePart, MEMaxMinStep, "wind____.MXM"},
      {0, 3, MENoNamePart, MEMaxMinStep, "wind____.MXM"},
      {0, 3, 100, 1000, "wind__100.1000"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string out;
    EXPECT_EQ(FormatSchemeFileName(out, r.longForm, "wind", r.file, r.step, "Gridded", r.version), 1);
    EXPECT_EQ(out, r.name);
  }
  std::string out;
  // "longschemename" is cut to "longsc" before the file number 03 and step 007.
  EXPECT_EQ(FormatSchemeFileName(out, 0, "longschemename", 3, 7, "Gridded", 3), 1);
  EXPECT_EQ(out, "longsc03.007");
  // An empty scheme name fails with -1.
  EXPECT_EQ(FormatSchemeFileName(out, 1, "", 0, 4, "Gridded", 3), -1);
  // The scheme type "Discrete" is shortened to "Disc".
  EXPECT_EQ(FormatSchemeFileName(out, 1, "st", 0, MENoNamePart, "Discrete", 3), 1);
  EXPECT_EQ(out, "st.Disc.0");
}

TEST(MEFileNameTest, DataSetNames) {
  // Long form adds ".DeDOR" from version 5 and ".DeDor" in version 4, and a name with its own
  // extension, such as run1.nc, keeps it. Short form pads the base to eight with '_' and uses
  // ".MRF", turning "nc" into ".nc_".
  const struct {
    int longForm, version;
    const char* path;
    const char* name;
  } rows[] = {
      {1, 5, "C:\\DATA\\run1", "C:\\DATA\\run1.DeDOR"},
      {1, 4, "C:\\DATA\\run1", "C:\\DATA\\run1.DeDor"},
      {1, 5, "run1.nc", "run1.nc"},
      {0, 5, "C:\\DATA\\run1.DeDOR", "C:\\DATA\\run1____.MRF"},
      {0, 5, "run1", "run1____.MRF"},
      {0, 5, "model.nc", "model___.nc_"},
      // Only the name is regularised: the directory stays as given.
      {1, 5, "C:\\MY DATA\\run1", "C:\\MY DATA\\run1.DeDOR"},
      {1, 5, "runs\\x y\\Run X", "runs\\x y\\Run_X.DeDOR"},
      {0, 5, "runs\\x y\\Run X", "runs\\x y\\Run_X___.MRF"},
      {1, 5,
       "-runs\\donn\xc3\xa9"
       "es\\-\xc3\xa9t\xc3\xa9",
       "-runs\\donn\xc3\xa9"
       "es\\_--t--.DeDOR"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    std::string out;
    EXPECT_EQ(FormatDeDORFileName(out, r.longForm, r.path, r.version), 1);
    EXPECT_EQ(out, r.name);
  }
  std::string out;
  // An empty or null path fails with -1.
  EXPECT_EQ(FormatDeDORFileName(out, 1, "", 5), -1);
  EXPECT_EQ(FormatDeDORFileName(out, 1, nullptr, 5), -1);
  // A deep directory goes into the short form whole.
  const std::string deep = "\\" + std::string(700, 'd') + "\\";
  // The 700-character directory is carried whole into the short form.
  EXPECT_EQ(FormatDeDORFileName(out, 0, (deep + "run1").c_str(), 5), 1);
  EXPECT_EQ(out, deep + "run1____.MRF");
}

TEST(MEFileNameTest, UnformattingNames) {
  const struct {
    // The base drops the last numeric part. In version 5 the file number is read one lower:
    // "wind.3.MaxMin" gives file 2. A name with no numbers gives file 0, and its step depends on
    // the version: -1 for 5, 0 for -3.
    const char* name;
    int version;
    const char* base;
    int file, step;
  } rows[] = {
      {"wind.Grid.0.4", 3, "wind.Grid.0", 0, 4},
      {"wind.3.MaxMin", 5, "wind.3", 2, MEMaxMinStep},
      {"model.nc", 5, "model", 0, -1},
      {"model.nc", -3, "model", 0, 0},
      {"plain", 5, "plain", 0, 0},
      // Numbers longer than any file or step number stop at a bound.
      {"w.99999999999999999999.77777777777777", 5, "w.99999999999999999999", 999999999, 999999999},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string base;
    int file = -99, step = -99, longForm = 0;
    // Every row here reports the long form.
    EXPECT_EQ(UnformatSchemeFileName(r.name, r.version, base, &file, &step, &longForm), 1);
    EXPECT_EQ(base, r.base);
    EXPECT_EQ(file, r.file);
    EXPECT_EQ(step, r.step);
    EXPECT_EQ(longForm, 1);
  }
}

TEST(MEFileNameTest, Regularization) {
  // The leading '-', the space and the tab each become '_', and the byte \x80 becomes '-'. An
  // empty name fails with -1.
  std::string text = "-a b\tc\x80";
  EXPECT_EQ(RegularizeName(text), 1);
  EXPECT_EQ(text, "_a_b_c-");
  std::string empty;
  EXPECT_EQ(RegularizeName(empty), -1);
}

TEST(MEFileNameTest, FieldHelpers) {
  // strncmpi compares up to n characters ignoring case and returns 0 on a match. It returns -1
  // even for equal strings shorter than n.
  EXPECT_EQ(strncmpi("DeDOR", "DEDOR", 3), 0);
  EXPECT_EQ(strncmpi("Me", "DEDOR", 3), -1);
  EXPECT_EQ(strncmpi("ab", "ab", 3), -1);
  char field[8];
  std::memset(field, 'X', sizeof field);
  // fstr fills exactly n bytes, padding with the fill character, and leaves byte 6 untouched. A
  // source longer than the field is cut so the last byte is NUL: "abcdefgh" into 4 gives "abc\0".
  fstr(field, "abc", '\0', 6);
  EXPECT_EQ(std::memcmp(field, "abc\0\0\0", 6), 0);
  EXPECT_EQ(field[6], 'X');
  fstr(field, "abcdefgh", '-', 4);
  EXPECT_EQ(std::memcmp(field, "abc\0", 4), 0);
  char out[16];
  // cstr copies the text without its trailing spaces, so an all-space text gives "".
  cstr(out, "name   ");
  EXPECT_STREQ(out, "name");
  cstr(out, "    ");
  EXPECT_STREQ(out, "");
  char padded[8] = "ab";
  // fcstr pads the field with spaces to length 5 in place, replacing the NUL after "ab".
  fcstr(padded, 5);
  EXPECT_EQ(std::memcmp(padded, "ab   ", 5), 0);
}

} // namespace

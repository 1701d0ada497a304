// The descriptive texts a scheme keeps twice: as an attribute of its header in
// the data-set file and as a global attribute of its base data file. One row
// per text serves both the getters and the setters, so the two sides cannot
// name a text differently.
#ifndef MEDATA_MEHEADERTEXT_H
#define MEDATA_MEHEADERTEXT_H

enum MEHeaderText : int { MEHeaderDataClass, MEHeaderSource, MEHeaderModel, MEHeaderDescription };

struct MEHeaderTextRow {
  MEHeaderText text;
  // Attribute on the header variable of the data-set file.
  const char* headerName;
  // Global attribute of the base data file (and of a floating scheme's file).
  const char* baseName;
  // Readers take the base data file's copy rather than the header's.
  bool readFromBase;
  // Entry of a failed setter; null: the library sets the text only at creation.
  const char* setFailure;
};

inline constexpr MEHeaderTextRow MEHeaderTexts[] = {
    {MEHeaderDataClass, "DataClass", "DataClass", false, nullptr},
    {MEHeaderSource, "SchemeSource", "Source", false, "Unable to SetSource"},
    {MEHeaderModel, "SchemeModel", "Model", false, "Unable to SetModel"},
    {MEHeaderDescription, "Description", "Description", true, "Unable to Change Description"},
};

// The texts index the table.
constexpr bool MEHeaderTextsInOrder() {
  for (int i = 0; i < static_cast<int>(sizeof MEHeaderTexts / sizeof MEHeaderTexts[0]); ++i)
    if (MEHeaderTexts[i].text != i) return false;
  return true;
}
static_assert(MEHeaderTextsInOrder(), "one row per MEHeaderText, in its order");

#endif

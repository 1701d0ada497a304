// The descriptive texts a writer sets on a scheme: each goes to the header in
// the data-set file and to the base data file, under the data set's lock, and
// reads back through its getter; ncdump judges both files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "medata/medataset.h"
#include "medata/megrid.h"
#include "medata/mescheme.h"
#include "mefixture.h"

namespace {

struct Text {
  const char* what;
  int (*set)(MEScheme&, const char*);
  const char* (*get)(MEScheme&);
  const char* headerName; // on the header variable "Scheme-0"
  const char* baseName;   // global attribute of the base data file
  const char* failure;    // entry of a refused write
};

const Text kTexts[] = {
    {"description", [](MEScheme& s, const char* t) { return s.Describe(t, 0); },
     [](MEScheme& s) { return s.GetDescription(); }, "Description", "Description",
     "Unable to Change Description"},
    {"source", [](MEScheme& s, const char* t) { return s.SetSource(t); },
     [](MEScheme& s) { return s.GetSource(); }, "SchemeSource", "Source", "Unable to SetSource"},
    {"model", [](MEScheme& s, const char* t) { return s.SetModel(t); },
     [](MEScheme& s) { return s.GetModel(); }, "SchemeModel", "Model", "Unable to SetModel"},
};

std::string Newest(const MEScheme& s) {
  std::string text;
  if (s.Is_Err()) s.GetErr(text);
  return text;
}

// True when ncdump lists `name = "value"` (a global when `name` starts with ':').
bool Lists(const std::string& file, const std::string& name, const std::string& value) {
  return mefixture::DumpHeader(file).find(name + " = \"" + value + "\"") != std::string::npos;
}

TEST(MESchemeWriteTest, HeaderTextsGoToBothFilesUnderTheLock) {
  for (const Text& t : kTexts) {
    SCOPED_TRACE(t.what);
    mefixture::TempDir dir;
    {
      MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
      MEScheme* s = ds.CreateGrid("wind", "wind", 3, 2, 1, "Meteorology", "first source", "first model");
      ASSERT_NE(s, nullptr);
      ASSERT_EQ(s->SetCoordSystem(1), 1);
      ASSERT_EQ(s->EndDefine(), 1);
      const std::string before = t.get(*s);

      // Another program is changing the data set: the text waits for it and
      // is refused, both copies unchanged.
      mefixture::WriteText(dir.File("run1.DeDOR.LOCK"), "");
      {
        mefixture::SleepCounter sleeps;
        EXPECT_EQ(t.set(*s, "while locked"), -1);
        EXPECT_GT(sleeps.Count(), 0);
      }
      EXPECT_EQ(Newest(*s), t.failure);
      EXPECT_EQ(t.get(*s), before);
      std::remove(dir.File("run1.DeDOR.LOCK").c_str());

      s->KillErr(-9);
      EXPECT_EQ(t.set(*s, nullptr), -1);
      EXPECT_EQ(Newest(*s), "Model Passed as NULL");
      EXPECT_EQ(t.set(*s, "second text"), 1) << Newest(*s);
      EXPECT_STREQ(t.get(*s), "second text");
    }
    EXPECT_TRUE(Lists(dir.File("run1.DeDOR"), std::string("Scheme-0:") + t.headerName, "second text"));
    EXPECT_TRUE(Lists(dir.File("wind.1.1"), std::string(":") + t.baseName, "second text"));
    EXPECT_FALSE(Lists(dir.File("run1.DeDOR"), std::string("Scheme-0:") + t.headerName, "while locked"));

    // A scheme opened for reading keeps its texts.
    MEDataSet ds(dir.File("run1.DeDOR").c_str(), 2);
    MEGrid grid;
    ASSERT_EQ(ds.OpenScheme("wind", &grid), 1) << Newest(grid);
    EXPECT_STREQ(t.get(grid), "second text");
    EXPECT_EQ(t.set(grid, "read only"), -1);
    EXPECT_EQ(Newest(grid), "File Read Only");
  }
}

TEST(MESchemeWriteTest, DescribeAppendsAfterABlank) {
  mefixture::TempDir dir;
  MEDataSet ds(dir.File("run1").c_str(), "now", "Test Org", 1);
  MEScheme* s = ds.CreateGrid("wind", "wind", 3, 2, 1, nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Describe("ridge", 0), 1);
  ASSERT_EQ(s->Describe("model", 1), 1);
  EXPECT_STREQ(s->GetDescription(), "ridge model");
}

} // namespace

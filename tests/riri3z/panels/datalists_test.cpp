#include "riri3z/panels/datalists.h"
#include "tests/riri3z/panels/linkcapture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A list box that keeps what it was given.
class RecordingBox : public ListBoxView_c {
public:
  void Clear() override {
    items.clear();
    selected = -1;
    ++clears;
  }
  void SetRepaint(bool) override {}
  void Append(const std::string& t) override { items.push_back(t); }
  void SelectItem(int i) override { selected = i; }
  std::vector<std::string> items;
  int selected = -1;
  int clears = 0;
};

// The objects dialog's side: on every Redraw it walks the selected path, as
// the real one does, and reads every list on it.
class WalkingHook : public ObjectTypeHook_c {
public:
  explicit WalkingHook(const FileList_c** files) : files_(files) {}
  void Redraw() override {
    ++redraws;
    if (DataSetList_c* d = GetCurrentDataSetList(*files_)) {
      for (int i = 0; i < d->Count(); ++i) seen += d->NameAt(i).size() + d->KindAt(i);
    }
  }
  // Dropping a data set's objects redraws the object list of the current
  // data set, which walks the tree too.
  void RemoveDataSetObjects(int32_t id) override {
    removed.push_back(id);
    if (DataSetList_c* d = GetCurrentDataSetList(*files_)) seen += d->Count();
  }
  int redraws = 0;
  size_t seen = 0;
  std::vector<int32_t> removed;

private:
  const FileList_c** files_;
};

class DataListsTest : public LinkCapture {};

TEST_F(DataListsTest, SelectionRulesAndTheMessagesTheySend) {
  DataList_c* none = nullptr;
  FileList_c files;
  files.Add("a", 0);
  ClassesList_c* classes = files.ClassesListAt(0);
  ASSERT_NE(classes, none);
  classes->Add("c1", 10);
  classes->Add("c2", 11);
  classes->Add("dup", 10); // an id already present changes nothing
  EXPECT_EQ(classes->Count(), 2);
  EXPECT_EQ(classes->NameAt(0), "c1");
  EXPECT_TRUE(Sent().empty()); // adding selects nothing

  struct Step {
    int32_t id;
    int result;
    int selected;
    int32_t sent;
  };
  const Step steps[] = {
      {-1, 1, -1, -1}, // nothing selected, unknown id: 1, sends -1
      {11, 1, 1, 11},  //
      {11, 1, 1, 11},  // again: 1 and sent again
      {99, 0, 1, 11},  // unknown while selected: 0, stays
      {10, 1, 0, 10},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(classes->Select(s.id), s.result) << s.id;
    EXPECT_EQ(classes->Selected(), s.selected) << s.id;
    ExpectSame(Sent(), Expect({{MSG_SELECT_CLASS, {s.sent}}}));
  }
}

TEST_F(DataListsTest, OutOfRangeLookupsGiveNone) {
  FileList_c files;
  files.Add("f", 3);
  ClassesList_c* c = files.ClassesListAt(0);
  c->Add("k", 5);
  DataSetList_c* d = c->DataSetListAt(0);
  d->AddDataSet("grid", 7, 1);
  for (int i : {-1, 1, 1000}) {
    EXPECT_EQ(d->IdAt(i), -1);
    EXPECT_EQ(d->KindAt(i), -1);
    EXPECT_EQ(d->NameAt(i), "");
    EXPECT_EQ(d->ScalarListAt(i), nullptr);
    EXPECT_EQ(files.ClassesListAt(i), nullptr);
  }
  EXPECT_EQ(d->KindAt(0), 1);
  // Nothing selected: every path lookup is none.
  EXPECT_EQ(GetSelectedClassesList(&files), nullptr);
  EXPECT_EQ(GetCurrentDataSetList(&files), nullptr);
  EXPECT_EQ(GetCurrentScalarList(nullptr), nullptr);
  EXPECT_EQ(FindClassesListOfFile(&files, 4), nullptr);
  EXPECT_EQ(FindClassesListOfFile(&files, 3), c);
  EXPECT_EQ(FindDataSetListOfClass(&files, 5), d);
  EXPECT_EQ(FindDataSetListOfClass(&files, 6), nullptr);
  EXPECT_EQ(FindScalarListOfDataSet(&files, 7), d->ScalarListAt(0));
  EXPECT_EQ(FindVectorListOfDataSet(&files, 7), d->VectorListAt(0));
  EXPECT_EQ(FindVectorListOfDataSet(&files, 8), nullptr);
}

TEST_F(DataListsTest, RemovingTheLastEntrySendsTheEmptySelection) {
  FileList_c files;
  files.Add("f", 0);
  files.Select(0);
  ClassesList_c* c = files.ClassesListAt(0);
  c->Add("k", 1);
  DataSetList_c* d = c->DataSetListAt(0);
  d->AddDataSet("g", 2, 1);
  ScalarList_c* s = d->ScalarListAt(0);
  VectorList_c* v = d->VectorListAt(0);
  s->Add("temperature", 1);
  s->Add("pressure", 2);
  v->Add("wind", 1);
  s->Select(2);
  v->Select(1);
  Sent();
  EXPECT_EQ(s->Remove(2), 1); // the first remaining is selected
  EXPECT_EQ(s->Remove(1), 1);
  EXPECT_EQ(s->Remove(1), 0); // unknown: still re-selects and sends
  EXPECT_EQ(v->Remove(1), 1);
  EXPECT_EQ(s->Selected(), -1);
  ExpectSame(Sent(), Expect({{MSG_SELECT_SCALAR, {"temperature"}},
                             {MSG_SELECT_SCALAR, {""}},
                             {MSG_SELECT_SCALAR, {""}},
                             {MSG_SELECT_VECTOR, {""}}}));
  // A scalar name of more than 63 characters fills the whole 64-byte field.
  std::string longName(80, 'n');
  s->Add(longName, 9);
  s->Select(9);
  std::vector<MessageRecord> got = Sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Text(0, 64), longName.substr(0, 64));
}

TEST_F(DataListsTest, RedrawFillsTheBoxesDownTheSelectedPathAndLogsAMissingBox) {
  RecordingBox fileBox, classBox, setBox, scalarBox;
  FileList_c files(&fileBox);
  files.Add("one", 0);
  files.Add("two", 1);
  files.ClassesListAt(1)->SetListBox(&classBox);
  files.ClassesListAt(1)->Add("k", 4);
  DataSetList_c* d = files.ClassesListAt(1)->DataSetListAt(0);
  // The data-set list has no box: the line is written and the scalars drawn.
  d->AddDataSet("g", 8, 0);
  d->ScalarListAt(0)->SetListBox(&scalarBox);
  d->ScalarListAt(0)->Add("t", 1);
  files.Select(1);
  files.ClassesListAt(1)->Select(4);
  d->Select(8);
  d->ScalarListAt(0)->Select(1);
  files.Redraw();
  EXPECT_EQ(fileBox.items, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(fileBox.selected, 1);
  EXPECT_EQ(classBox.items, std::vector<std::string>{"k"});
  EXPECT_EQ(scalarBox.items, std::vector<std::string>{"t"});
  EXPECT_EQ(scalarBox.selected, 0);
  EXPECT_EQ(setBox.clears, 0);
}

TEST_F(DataListsTest, RemovingAFileEmptiesTheListOneByOneAndRedrawsTheObjectsSafely) {
  // The hook walks the tree while the file's lists are being destroyed; the
  // removed sub-lists must already be out of the tree (run under ASan).
  const FileList_c* view = nullptr;
  WalkingHook hook(&view);
  auto files = std::make_unique<FileList_c>();
  view = files.get();
  files->SetObjectTypeList(&hook);
  for (int f = 0; f < 3; ++f) {
    files->Add("file" + std::to_string(f), f);
    ClassesList_c* c = files->ClassesListAt(f);
    EXPECT_EQ(c->ObjectTypeList(), &hook);
    for (int k = 0; k < 2; ++k) {
      c->Add("class", 100 * f + k);
      DataSetList_c* d = c->DataSetListAt(k);
      EXPECT_EQ(d->ObjectTypeList(), &hook);
      d->AddDataSet("grid", 1000 * f + 10 * k, 1);
      d->AddDataSet("points", 1000 * f + 10 * k + 1, 0);
      d->Select(1000 * f + 10 * k);
    }
    c->Select(100 * f);
  }
  files->Select(2);
  Sent();
  hook.removed.clear();
  // Remove the selected file (as Unload does) while the hook looks.
  EXPECT_EQ(files->Remove(2), 1);
  std::sort(hook.removed.begin(), hook.removed.end());
  EXPECT_EQ(hook.removed, (std::vector<int32_t>{2000, 2001, 2010, 2011}));
  EXPECT_EQ(files->Selected(), 0);
  EXPECT_EQ(files->IdAt(0), 0);
  // Then all of them, always the selected one.
  int guard = 0;
  while (files->Selected() >= 0 && guard++ < 10) files->Remove(files->SelectedId());
  EXPECT_EQ(files->Count(), 0);
  EXPECT_EQ(hook.removed.size(), 12u);
  files.reset();
  view = nullptr;
}

TEST_F(DataListsTest, SelectingADataSetRedrawsTheObjectsAndSendsTheScheme) {
  const FileList_c* view = nullptr;
  WalkingHook hook(&view);
  FileList_c files;
  view = &files;
  files.SetObjectTypeList(&hook);
  files.Add("f", 0);
  files.Select(0);
  files.ClassesListAt(0)->Add("k", 1);
  files.ClassesListAt(0)->Select(1);
  DataSetList_c* d = files.ClassesListAt(0)->DataSetListAt(0);
  d->AddDataSet("g", 5, 1);
  Sent();
  int before = hook.redraws;
  d->Select(5);
  EXPECT_EQ(hook.redraws, before + 1);
  ExpectSame(Sent(), Expect({{MSG_SELECT_SCHEME, {5}}}));
  // Scalar and vector lists never notify.
  d->ScalarListAt(0)->Add("t", 1);
  d->ScalarListAt(0)->Select(1);
  EXPECT_EQ(hook.redraws, before + 1);
}

} // namespace

/*
 * Tests DataTree_c, which fills five list boxes and asks yes/no questions through a callback,
 * against a captured link. A load is checked on disk first and either refused with a popup or sent
 * as MSG_LOAD. vuvuDOD's announcements then build the tree, and the load's end shows the lists and
 * sends the shown selections again. Box records what the tree writes into each list, so the lists
 * can be read without a display. The fixture's question callback records each question and can run
 * code while the question is open.
 */
#include "riri3z/panels/datatree.h"
#include "tests/riri3z/panels/linkcapture.h"
#include "tests/tempdir.h"
#include "twClib/twstring.h"

#include <string>
#include <vector>

namespace {

// Records what the tree writes into a list box: Clear drops the rows and the selection, Append
// adds a row, SelectItem keeps the index, and repaint requests are ignored.
class Box : public ListBoxView_c {
public:
  void Clear() override {
    items.clear();
    selected = -1;
  }
  void SetRepaint(bool) override {}
  void Append(const std::string& t) override { items.push_back(t); }
  void SelectItem(int i) override { selected = i; }
  std::vector<std::string> items;
  int selected = -1;
};

class DataTreeTest : public LinkCapture {
protected:
  void SetUp() override {
    LinkCapture::SetUp();
    // The tests read the boxes in this order: box_[0] holds files, 1 classes, 2 data sets, 3
    // scalars and 4 vectors.
    ListBoxView_c* boxes[DataTree_c::kBoxCount] = {&box_[0], &box_[1], &box_[2], &box_[3], &box_[4]};
    // Records each question as "text|title" and runs duringQuestion_ if it is set, so a test can
    // change the tree while the question is open. It then returns answer_; false stops an Unload.
    tree_ = std::make_unique<DataTree_c>(boxes, [this](const std::string& text, const std::string& title) {
      questions_.push_back(text + "|" + title);
      if (duringQuestion_) duringQuestion_();
      return answer_;
    });
  }
  void TearDown() override {
    // The tree is destroyed before LinkCapture::TearDown resets the link it sends through.
    tree_.reset();
    LinkCapture::TearDown();
  }
  std::string NetCdf(const std::string& name) {
    // Writes 64 bytes, the four header bytes followed by 60 zero bytes, which the tree accepts as
    // a loadable file.
    return dir_.Write(name, std::string("CDF\x01") + std::string(60, '\0'));
  }
  // The announcements of one file: one class, one grid data set, two
  // scalars, one vector.
  void Announce(int32_t file, int32_t cls, int32_t scheme, const std::string& tag) {
    tree_->OnClassAdded(Back(BACK_CLASS_ADDED, {"class " + tag, file, cls}));
    // Each child names its parent's id: the scheme names the class, and the variables name the
    // scheme. The scalar's second field ("ta") is what the scalar box lists and what
    // MSG_SELECT_SCALAR carries.
    tree_->OnSchemeAdded(Back(BACK_SCHEME_ADDED, {"set " + tag, cls, scheme, 1}));
    tree_->OnScalarAdded(Back(BACK_SCALAR_ADDED, {"T " + tag, "t" + tag, "K", scheme, 1}));
    tree_->OnScalarAdded(Back(BACK_SCALAR_ADDED, {"P " + tag, "p" + tag, "Pa", scheme, 2}));
    tree_->OnVectorAdded(Back(BACK_VECTOR_ADDED, {"wind" + tag, scheme, 1}));
  }
  TempDir dir_;
  Box box_[DataTree_c::kBoxCount];
  std::unique_ptr<DataTree_c> tree_;
  std::vector<std::string> questions_;
  bool answer_ = true;
  std::function<void()> duringQuestion_;
};

TEST_F(DataTreeTest, RefusedFilesSendNothingAndUseNoId) {
  // A 300-character name makes the path too long; the expected text comes from
  // FileNameTooLongText.
  std::string longPath = dir_.Path() + "/" + std::string(300, 'a');
  struct Row {
    std::string path;
    std::string text;
  };
  // The refused cases are a missing file, a file whose header is of no known type, a too-long
  // path, and a directory whose header cannot be read. Each must raise exactly one popup at level
  // 0.
  const Row rows[] = {
      {dir_.Path() + "/gone.nc", "Unable to open '" + dir_.Path() + "/gone.nc' - No such file or directory"},
      {dir_.Write("t.txt", std::string(100, 't')), "'" + dir_.Path() + "/t.txt' is not a known file type"},
      {longPath, FileNameTooLongText(longPath)},
      {dir_.Path(), "Unable to read header for file '" + dir_.Path() + "'"},
  };
  for (const Row& r : rows) {
    // Messages are cleared for each row, so the size check counts only this row's popup.
    twstubs::ClearMessages();
    EXPECT_EQ(tree_->LoadDataFile(r.path), -1);
    auto m = twstubs::Messages();
    ASSERT_EQ(m.size(), 1u) << r.path;
    EXPECT_TRUE(m[0].popup);
    EXPECT_EQ(m[0].level, 0);
    EXPECT_EQ(m[0].text, r.text);
  }
  // A refused load sends nothing, uses no file id (the next one is still 0), lists nothing and
  // leaves no busy period open.
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(tree_->PeekNextFileId(), 0);
  EXPECT_EQ(tree_->Files()->Count(), 0);
  EXPECT_EQ(BusyDepth(), 0);
}

TEST_F(DataTreeTest, LoadSendsTheFullPathAndFillsTheListsFromTheAnnouncements) {
  std::string path = NetCdf("sample.nc");
  // The first accepted load gets id 0 and opens one busy period, which stays open until
  // BACK_LOADED arrives for that id.
  EXPECT_EQ(tree_->LoadDataFile(path), 0);
  EXPECT_EQ(BusyDepth(), 1);
  ExpectSame(Sent(), Expect({{MSG_LOAD, {2, path, 0}}}));
  Announce(0, 7, 70, "a");
  // Every accepted announcement sends a selection. The scalar selection stays on the first scalar,
  // so adding 'pa' sends 'ta' again.
  ExpectSame(Sent(), Expect({{MSG_SELECT_CLASS, {7}},
                             {MSG_SELECT_SCHEME, {70}},
                             {MSG_SELECT_SCALAR, {"ta"}},
                             {MSG_SELECT_SCALAR, {"ta"}},
                             {MSG_SELECT_VECTOR, {"winda"}}}));
  // Unknown parents are ignored.
  tree_->OnClassAdded(Back(BACK_CLASS_ADDED, {"x", 5, 8}));
  // File 5, class 99 and scheme 999 were never announced, so these four rows are neither stored
  // nor selected.
  tree_->OnSchemeAdded(Back(BACK_SCHEME_ADDED, {"x", 99, 71, 1}));
  tree_->OnScalarAdded(Back(BACK_SCALAR_ADDED, {"x", "x", "x", 999, 3}));
  tree_->OnVectorAdded(Back(BACK_VECTOR_ADDED, {"x", 999, 3}));
  EXPECT_TRUE(Sent().empty());
  // BACK_LOADED for file 0 with status 1 closes the busy period and fills the boxes from the
  // stored tree.
  tree_->OnLoaded(Back(BACK_LOADED, {0, 1}));
  EXPECT_EQ(BusyDepth(), 0);
  EXPECT_EQ(box_[0].items, std::vector<std::string>{"sample.nc"});
  EXPECT_EQ(box_[1].items, std::vector<std::string>{"class a"});
  EXPECT_EQ(box_[2].items, std::vector<std::string>{"set a"});
  EXPECT_EQ(box_[3].items, (std::vector<std::string>{"ta", "pa"}));
  EXPECT_EQ(box_[4].items, std::vector<std::string>{"winda"});
  // Row 0 of the scalar box is selected, matching the 'ta' selection sent earlier.
  EXPECT_EQ(box_[3].selected, 0);
  // The load's end sends the shown selections again.
  ExpectSame(Sent(), Expect({{MSG_SELECT_CLASS, {7}},
                             {MSG_SELECT_SCHEME, {70}},
                             {MSG_SELECT_SCALAR, {"ta"}},
                             {MSG_SELECT_VECTOR, {"winda"}}}));
}

TEST_F(DataTreeTest, ASecondLoadLeavesTheFirstFileShownAndVuvuDODTold) {
  tree_->LoadDataFile(NetCdf("one.nc"));
  Announce(0, 1, 10, "1");
  tree_->OnLoaded(Back(BACK_LOADED, {0, 1}));
  tree_->LoadDataFile(NetCdf("two.nc"));
  Announce(1, 2, 20, "2");
  // Drops the selections sent by the second file's announcements, so only what the load's end
  // sends is checked.
  Sent();
  tree_->OnLoaded(Back(BACK_LOADED, {1, 1}));
  EXPECT_EQ(box_[0].items, (std::vector<std::string>{"one.nc", "two.nc"}));
  // Row 0 stays selected in the file box, so the class box still shows file one's class and not
  // 'class 2'.
  EXPECT_EQ(box_[0].selected, 0);
  EXPECT_EQ(box_[1].items, std::vector<std::string>{"class 1"});
  // vuvuDOD's current class, scheme and variables are the shown ones again.
  ExpectSame(Sent(), Expect({{MSG_SELECT_CLASS, {1}},
                             {MSG_SELECT_SCHEME, {10}},
                             {MSG_SELECT_SCALAR, {"t1"}},
                             {MSG_SELECT_VECTOR, {"wind1"}}}));
}

TEST_F(DataTreeTest, AFailedLoadRemovesTheFileAndEndsTheBusyState) {
  tree_->LoadDataFile(NetCdf("one.nc"));
  tree_->LoadDataFile(NetCdf("bad.nc"));
  // Two loads in flight keep two busy periods open, and each BACK_LOADED closes one.
  EXPECT_EQ(BusyDepth(), 2);
  Sent();
  // Status 0 for file 1 removes it from the file box and the files table; file 0's busy period
  // stays open.
  tree_->OnLoaded(Back(BACK_LOADED, {1, 0}));
  EXPECT_EQ(BusyDepth(), 1);
  EXPECT_EQ(box_[0].items, std::vector<std::string>{"one.nc"});
  EXPECT_EQ(tree_->Files()->FindIndex(1), -1);
}

// Once vuvuDOD has ended a load is refused with a box: nothing is listed,
// sent or waited for.
TEST_F(DataTreeTest, ALoadAfterVuvuDODHasEndedIsRefused) {
  // Closing the test's end and ticking the link lets riri3Z see the child as gone before the load
  // is tried.
  vuvudod_.Close();
  CommTick();
  ASSERT_TRUE(ChildGone());
  twstubs::ClearMessages();
  // The load is refused with -1: no busy period opens, no row is listed, and only the popup is
  // raised.
  EXPECT_EQ(tree_->LoadDataFile(NetCdf("one.nc")), -1);
  EXPECT_EQ(BusyDepth(), 0);
  EXPECT_TRUE(box_[0].items.empty());
  std::vector<twstubs::MessageCall> m = twstubs::Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_TRUE(m[0].popup);
  EXPECT_EQ(m[0].text, "Load Data File needs vuvuDOD, which has ended.\nStart riri3Z again to go on.");
}

TEST_F(DataTreeTest, UnloadAsksAndSendsForTheFileItAskedAbout) {
  tree_->LoadDataFile(NetCdf("one.nc"));
  Announce(0, 1, 10, "1");
  tree_->LoadDataFile(NetCdf("two.nc"));
  Announce(1, 2, 20, "2");
  // Both loads end after both have announced, and one.nc stays the selected row that Unload asks
  // about.
  tree_->OnLoaded(Back(BACK_LOADED, {0, 1}));
  tree_->OnLoaded(Back(BACK_LOADED, {1, 1}));
  Sent();
  // With answer_ false the question is asked once and nothing is sent.
  answer_ = false;
  tree_->Unload();
  EXPECT_EQ(questions_, std::vector<std::string>{"Unload 'one.nc'|File Unload"});
  EXPECT_TRUE(Sent().empty());
  answer_ = true;
  tree_->Unload();
  auto sent = Sent();
  ASSERT_FALSE(sent.empty());
  // MSG_UNLOAD carries 2 and the id of the file asked about, 0; the selection records follow it.
  ExpectSame({sent[0]}, Expect({{MSG_UNLOAD, {2, 0}}}));
  EXPECT_EQ(box_[0].items, std::vector<std::string>{"two.nc"});
  EXPECT_EQ(box_[1].items, std::vector<std::string>{"class 2"});
  // The rest re-sends the new file's selections.
  ExpectSame(std::vector<MessageRecord>(sent.begin() + 1, sent.end()),
             Expect({{MSG_SELECT_CLASS, {2}},
                     {MSG_SELECT_SCHEME, {20}},
                     {MSG_SELECT_SCALAR, {"t2"}},
                     {MSG_SELECT_VECTOR, {"wind2"}}}));
}

TEST_F(DataTreeTest, AFileThatGoesWhileTheQuestionIsOpenIsNotUnloaded) {
  tree_->LoadDataFile(NetCdf("one.nc"));
  tree_->LoadDataFile(NetCdf("two.nc"));
  Sent();
  // The nested loop delivers the first file's failed load meanwhile.
  duringQuestion_ = [this] { tree_->OnLoaded(Back(BACK_LOADED, {0, 0})); };
  tree_->Unload();
  duringQuestion_ = nullptr;
  for (const MessageRecord& r : Sent()) EXPECT_NE(r.Type(), MSG_UNLOAD);
  EXPECT_EQ(box_[0].items, std::vector<std::string>{"two.nc"});
  // Nothing selected: Unload does nothing at all.
  tree_->RemoveAllDataFiles();
  questions_.clear();
  tree_->Unload();
  EXPECT_TRUE(questions_.empty());
}

// A configuration's reset removes every file: the boxes show nothing of
// them afterwards, as after an unload, and a later load starts afresh.
TEST_F(DataTreeTest, RemovingAllFilesEmptiesEveryBox) {
  tree_->LoadDataFile(NetCdf("one.nc"));
  Announce(0, 1, 10, "1");
  tree_->LoadDataFile(NetCdf("two.nc"));
  Announce(1, 2, 20, "2");
  tree_->OnLoaded(Back(BACK_LOADED, {0, 1}));
  tree_->OnLoaded(Back(BACK_LOADED, {1, 1}));
  ASSERT_EQ(box_[3].items, (std::vector<std::string>{"t1", "p1"}));
  Sent();
  // The reset empties all five boxes and leaves no file selected.
  tree_->RemoveAllDataFiles();
  for (int b = 0; b < DataTree_c::kBoxCount; ++b) {
    SCOPED_TRACE(b);
    EXPECT_TRUE(box_[b].items.empty());
  }
  EXPECT_EQ(tree_->Files()->Selected(), -1);
  questions_.clear();
  // With no file selected, Unload asks nothing and sends nothing.
  tree_->Unload();
  EXPECT_TRUE(questions_.empty());
  EXPECT_TRUE(Sent().empty());
  tree_->LoadDataFile(NetCdf("three.nc"));
  // The announcements name file 2 and still fill the lists, so the next id carries on after the
  // reset rather than starting again at 0.
  Announce(2, 3, 30, "3");
  tree_->OnLoaded(Back(BACK_LOADED, {2, 1}));
  EXPECT_EQ(box_[0].items, std::vector<std::string>{"three.nc"});
  EXPECT_EQ(box_[3].items, (std::vector<std::string>{"t3", "p3"}));
}

} // namespace
